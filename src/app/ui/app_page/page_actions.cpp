#include "ui/app_page/page_actions.h"

#include "data/refresh/friendly_error.h"
#include "l10n.h"
#include "state/controller.h"
#include "ui/app_page/dialogs.h"
#include "ui/app_page/reply_book.h"
#include "ui/components/confirm.h"
#include "ui/components/run_action.h"

#include <QCoro/QCoroSignal>
#include <memory>

namespace veyra::app_page {

QCoro::Task<> replyToReview(Controller* controller, QPointer<QWidget> parent, QString appId, Review review,
                            Toast toast) {
    if (!parent) co_return;
    auto& book = ReplyBook::instance();
    const QString reviewId = review.id.toQString();
    if (book.isSending(appId, reviewId)) co_return;

    QPointer<ReplyDialog> dialog =
        new ReplyDialog(review.text.toQString(), book.draft(appId, reviewId), parent);
    auto end = std::make_unique<DialogEnd>(dialog);
    dialog->open();
    auto ended = qCoro(end.get(), &DialogEnd::ended);
    const int result = co_await ended;
    if (!dialog) co_return;
    const QString text = dialog->replyText();
    const QString typed = dialog->typedText();
    dialog->deleteLater();
    if (result != QDialog::Accepted || text.isEmpty()) {
        // Closed with text typed (Escape, Close): the draft waits for the next Reply.
        if (!typed.trimmed().isEmpty()) book.keepDraft(appId, reviewId, typed);
        co_return;
    }
    if (!book.begin(appId, reviewId)) co_return;

    // The window, not the page: a failure is told even after the user moved to another app.
    QPointer<QWidget> window = parent->window();
    ShowFailure failed = [toast](const QString& message) {
        toast(t("Gönderilemedi: ", "Couldn't send: ") + message);
    };
    auto sending = runAction(controller->reply(appId, reviewId, text), window, nullptr, std::move(failed));
    const bool sent = co_await sending;
    book.end(appId, reviewId);
    if (!sent) {
        book.keepDraft(appId, reviewId, typed);
    } else {
        book.dropDraft(appId, reviewId);
        book.published(appId, reviewId, text);
        toast(t("Cevap yayınlandı.", "Reply published."));
    }
}

QCoro::Task<> showSampleReport(Controller* controller, QPointer<QWidget> parent, QString appId,
                               ErrorIssue issue) {
    if (!parent) co_return;
    auto request = controller->sampleReport(appId, issue);
    QPointer<SampleReportDialog> dialog = new SampleReportDialog(issue.cause.toQString(), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    std::optional<QString> report;
    std::optional<QString> failure;
    try {
        report = co_await request;
    } catch (const std::exception& e) {
        failure = friendlyError(e);
    }
    if (!dialog) co_return;
    if (failure)
        dialog->showFailure(*failure);
    else
        dialog->showReport(report);
}

} // namespace veyra::app_page
