#pragma once

#include "data/model/models.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace veyra {
class Controller;
}

namespace veyra::app_page {

// Shows a transient message in the window's toast area.
using Toast = std::function<void(const QString&)>;

// The reply dialog for `review`, then the controller's reply with the trimmed text and a toast
// either way. A failure keeps the typed text for the next attempt; a review with a reply on
// its way is not sent again. The dialog belongs to `parent` and goes with it.
QCoro::Task<> replyToReview(Controller* controller, QPointer<QWidget> parent, QString appId, Review review,
                            Toast toast);

// Asks for the issue's sample report at once and shows it in a dialog that opens without
// waiting; closing the dialog first drops the result.
QCoro::Task<> showSampleReport(Controller* controller, QPointer<QWidget> parent, QString appId,
                               ErrorIssue issue);

} // namespace veyra::app_page
