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

// The further attempts every source call of one refresh may make together, so a service
// that keeps failing cannot hold the whole refresh with its waits.
// Nor is a service that cannot be reached at all (no network, refused connections) waited for:
// after a few such calls in a row, with none that reached its service between them, their
// failures are final at once, so a refresh without a network ends in seconds.
class RetryBudget {
public:
    explicit RetryBudget(int attempts) : left_(attempts) {}
    bool take() {
        if (unreachableInARow_ >= kUnreachableInARow) return false;
        if (left_ <= 0) return false;
        --left_;
        return true;
    }
    void add(int attempts) { left_ += attempts; }
    int left() const { return left_; }
    // Each ended call: whether it reached its service (an answer, even an error status).
    void heard(bool reached) { unreachableInARow_ = reached ? 0 : unreachableInARow_ + 1; }

    static constexpr int kUnreachableInARow = 3;

private:
    int left_;
    int unreachableInARow_ = 0;
};

// Runs one source call. Overloaded or unreachable services get three attempts with
// waits of 1.5 s and 3 s (none after a call that timed out: it has waited already) while
// `retries` (when given) has some left; the last failure (or
// any other at once) is stored friendly under `name` and gives nothing, so one source never
// spoils the rest of a refresh. `errors`, `wait` and `retries` must outlive the returned task.
template <class T>
QCoro::Task<std::optional<T>> guard(ErrorMap& errors, QString name, std::function<QCoro::Task<T>()> operation,
                                    const WaitFn& wait, RetryBudget* retries = nullptr) {
    int delayMs = 1500;
    for (int attempt = 1;; ++attempt) {
        std::exception_ptr failure;
        try {
            auto running = operation();
            T result = co_await running;
            if (retries) retries->heard(true);
            co_return result;
        } catch (...) {
            failure = std::current_exception();
        }
        if (retries) retries->heard(!unreachable(failure));
        if (attempt < 3 && retryable(failureStatus(failure)) && (!retries || retries->take())) {
            if (!timedOut(failure)) {
                auto waiting = wait ? wait(delayMs) : timerWait(delayMs);
                co_await waiting;
            }
            delayMs *= 2;
            continue;
        }
        errors.set(Text(name), Text(friendlyError(failure)));
        co_return std::nullopt;
    }
}

} // namespace veyra
