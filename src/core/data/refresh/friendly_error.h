#pragma once

#include <QString>
#include <exception>
#include <optional>

namespace veyra {

// The text the user sees for a failure: a disabled API, a missing permission and a
// connection failure get an explanation in front of the failure's own text.
QString friendlyError(const std::exception& e);
QString friendlyError(const std::exception_ptr& e);

// The HTTP status a failure stands for, as the retry guard reads it: the status of an
// HTTP or Google failure, 503 for a connection failure, nothing otherwise.
std::optional<int> failureStatus(const std::exception_ptr& e);
// Whether a failure is a call that gave up waiting for its answer.
bool timedOut(const std::exception_ptr& e);
// Whether the call never reached its service: the connection was refused or the host not found.
bool unreachable(const std::exception_ptr& e);

} // namespace veyra
