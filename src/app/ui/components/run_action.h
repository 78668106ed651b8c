#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace veyra {

// Where a failed action says why: an error box, a message line. Empty: a toast.
using ShowFailure = std::function<void(const QString& message)>;

// The one way the screens run a controller action. `trigger` (may be null) is disabled while
// the action runs, so a second click cannot start it twice. A failure is shown as a toast in
// `where`'s window, or handed to `show`; it is never swallowed. Nothing is shown once `where`
// is gone. True when the action succeeded.
QCoro::Task<bool> runAction(QCoro::Task<> action, QPointer<QWidget> where,
                            QPointer<QWidget> trigger = nullptr, ShowFailure show = {});

} // namespace veyra
