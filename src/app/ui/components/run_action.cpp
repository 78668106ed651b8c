#include "ui/components/run_action.h"

#include "data/refresh/friendly_error.h"
#include "ui/components/toast.h"

#include <optional>

namespace veyra {

QCoro::Task<bool> runAction(QCoro::Task<> action, QPointer<QWidget> where, QPointer<QWidget> trigger,
                            ShowFailure show) {
    // A trigger already disabled by someone else stays so afterwards.
    const bool disable = trigger && trigger->isEnabled();
    if (disable) trigger->setEnabled(false);
    std::optional<QString> failure;
    try {
        co_await action;
    } catch (const std::exception& e) {
        failure = friendlyError(e);
    }
    if (disable && trigger) trigger->setEnabled(true);
    if (failure && where) {
        if (show)
            show(*failure);
        else
            ToastArea::post(where, *failure);
    }
    co_return !failure;
}

} // namespace veyra
