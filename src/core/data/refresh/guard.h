#pragma once

#include "data/model/models.h"
#include "data/refresh/friendly_error.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

namespace veyra {

// The failures of one refresh by readable source name; becomes Snapshot::errors.
using ErrorMap = OrderedMap<Text>;

// Waits the given milliseconds without blocking the event loop. Tests hand in their own.
using WaitFn = std::function<QCoro::Task<>(int ms)>;
QCoro::Task<> timerWait(int ms);

// Whether a failure with this status is worth another attempt: overload and server trouble.
inline bool retryable(std::optional<int> status) {
    return status && (*status == 429 || *status >= 500);
}

// Runs one source call. Overloaded or unreachable services get three attempts with
// waits of 1.5 s and 3 s; the last failure (or any other at once) is stored friendly
// under `name` and gives nothing, so one source never spoils the rest of a refresh.
// `errors` and `wait` must outlive the returned task.
template <class T>
QCoro::Task<std::optional<T>> guard(ErrorMap& errors, QString name, std::function<QCoro::Task<T>()> operation,
                                    const WaitFn& wait) {
    int delayMs = 1500;
    for (int attempt = 1;; ++attempt) {
        std::exception_ptr failure;
        try {
            auto running = operation();
            co_return co_await running;
        } catch (...) {
            failure = std::current_exception();
        }
        if (attempt < 3 && retryable(failureStatus(failure))) {
            auto waiting = wait ? wait(delayMs) : timerWait(delayMs);
            co_await waiting;
            delayMs *= 2;
            continue;
        }
        errors.set(Text(name), Text(friendlyError(failure)));
        co_return std::nullopt;
    }
}

} // namespace veyra
