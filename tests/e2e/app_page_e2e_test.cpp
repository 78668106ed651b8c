// The app page's reply against the sandbox through the real controller, in the real window.

#include "e2e/harness.h"
#include "kit/children.h"
#include "l10n.h"
#include "ui/app_page/app_page.h"
#include "ui/app_page/dialogs.h"
#include "ui/app_page/reply_book.h"
#include "ui/app_page/reviews_list.h"
#include "ui/components/image_loader.h"
#include "ui/components/toast.h"
#include "ui/shell/shell.h"
#include "ui/shell/sidebar.h"
#include "ui/shell/sidebar_model.h"
#include "ui/shell/veyra_app.h"

#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace veyra;
using namespace veyra::app_page;

namespace {

struct Window {
    e2e::Harness h;
    QMainWindow window;
    ToastArea* toasts = nullptr;
    Shell* shell = nullptr;
    AppPage* page = nullptr;
    QString appId;
    QString reviewId;

    Window() {
        L10n::setLang(AppLang::en);
        h.signIn();
        window.resize(1200, 800);
        window.setCentralWidget(new VeyraApp(h.cubit.get(), h.platform));
        toasts = new ToastArea(&window);
        window.show();
    }

    // Opens the first Play app with an unanswered review on its reviews tab, unanswered only.
    bool openUnanswered() {
        for (const AppData& a : h.cubit->state().snapshot->apps) {
            if (a.app.platform != StorePlatform::android) continue;
            for (const Review& r : a.reviews)
                if (!r.reply) {
                    appId = a.app.id.toQString();
                    reviewId = r.id.toQString();
                    break;
                }
            if (!appId.isEmpty()) break;
        }
        shell = window.findChild<Shell*>();
        if (!shell || appId.isEmpty()) return false;
        shell->open(appId);
        page = qobject_cast<AppPage*>(shell->page());
        if (!page) return false;
        page->setTab(AppPage::reviews);
        reviews()->setUnansweredOnly(true);
        return true;
    }

    int row() const {
        const ReviewsModel* m = reviews()->model();
        for (int i = 0; i < m->rowCount(); ++i)
            if (m->review(i).id == Text(reviewId)) return i;
        return -1;
    }

    int badge() const {
        const SidebarModel& m = shell->sidebar()->model();
        for (int i = 0; i < m.rowCount(); ++i) {
            const QModelIndex index = m.index(i);
            if (m.data(index, SidebarModel::AppIdRole).toString() == appId)
                return m.data(index, SidebarModel::BadgeRole).toInt();
        }
        return -1;
    }

    void clickReply() {
        ReviewsView* view = reviews()->findChild<ReviewsView*>();
        const QModelIndex index = view->model()->index(row(), 0);
        view->scrollTo(index);
        const ReviewCardLayout l =
            layoutReviewCard(reviews()->model()->review(row()), view->viewport()->width(),
                             reviewCardFonts(view->font()), reviews()->model()->historyLine(row()));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(index).topLeft() + l.button.center());
    }

    ReviewsTab* reviews() const { return test::child<ReviewsTab>(page, "reviewsTab"); }

    ReplyDialog* dialog() const {
        for (int waited = 0; waited < 5000; waited += 10) {
            if (auto* d = page->findChild<ReplyDialog*>(); d && d->isVisible()) return d;
            QTest::qWait(10);
        }
        return nullptr;
    }
};

} // namespace

class AppPageE2eTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Icons still loading when the program ends would leave their reads suspended for good.
    void cleanup() { QTRY_COMPARE(ImageLoader::instance().pending(), 0); }

    void replyIsPublishedAndShown() {
        Window w;
        QVERIFY(w.openUnanswered());
        const int before = w.badge();
        QVERIFY(before > 0);
        QVERIFY(w.row() >= 0);
        w.clickReply();
        ReplyDialog* dialog = w.dialog();
        QVERIFY(dialog);
        QTest::keyClicks(test::child<QPlainTextEdit>(dialog, "replyField"),
                         QStringLiteral("  Thanks, fixed in 1.5!  "));
        test::child<QPushButton>(dialog, "publishReply")->click();
        QTRY_COMPARE_WITH_TIMEOUT(w.toasts->current(), QStringLiteral("Reply published."), 10000);
        // The new snapshot shows the reply: the card left the unanswered list and the badge dropped.
        QTRY_COMPARE(w.row(), -1);
        QCOMPARE(w.badge(), before - 1);
        w.reviews()->setUnansweredOnly(false);
        const ReviewsModel* m = w.reviews()->model();
        QVERIFY(w.row() >= 0);
        QCOMPARE(m->review(w.row()).reply, std::optional<Text>(Text("Thanks, fixed in 1.5!")));
    }

    void refusedReplyKeepsTextAndBlocksASecondClick() {
        Window w;
        QVERIFY(w.openUnanswered());
        const int before = w.badge();
        // The store no longer knows the review: it refuses the reply.
        for (auto& app : w.h.sandbox.account().apps())
            std::erase_if(app.reviews, [&](const auto& r) { return r.id == w.reviewId; });
        w.h.sandbox.setLatency(300);
        w.clickReply();
        ReplyDialog* dialog = w.dialog();
        QVERIFY(dialog);
        QTest::keyClicks(test::child<QPlainTextEdit>(dialog, "replyField"), QStringLiteral("We are on it"));
        test::child<QPushButton>(dialog, "publishReply")->click();
        QTRY_VERIFY(ReplyBook::instance().isSending(w.appId, w.reviewId));
        // A second click while sending opens nothing.
        w.clickReply();
        QTest::qWait(50);
        QVERIFY(!w.page->findChild<ReplyDialog*>() || !w.page->findChild<ReplyDialog*>()->isVisible());

        QTRY_VERIFY_WITH_TIMEOUT(w.toasts->current().startsWith(QStringLiteral("Couldn't send: ")), 10000);
        QVERIFY2(w.toasts->current().contains(QStringLiteral("Review not found")),
                 qPrintable(w.toasts->current()));
        QVERIFY(w.row() >= 0);
        QCOMPARE(w.reviews()->model()->review(w.row()).reply, std::nullopt);
        QCOMPARE(w.badge(), before);
        w.clickReply();
        dialog = w.dialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->typedText(), QStringLiteral("We are on it"));
        dialog->reject();
    }
};

QTEST_MAIN(AppPageE2eTest)
#include "app_page_e2e_test.moc"
