#include "data/http/failure.h"
#include "figures/metrics.h"
#include "figures/review_counts.h"
#include "kit/await.h"
#include "l10n.h"
#include "state/controller.h"
#include "ui/app_page/app_page.h"
#include "ui/app_page/app_page_logic.h"
#include "ui/app_page/dialogs.h"
#include "ui/app_page/page_actions.h"
#include "ui/app_page/reply_book.h"
#include "ui/app_page/reviews_list.h"
#include "ui/app_page/status_strip.h"
#include "ui/components/day_line_chart.h"
#include "ui/components/empty_note.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoro/QCoroSignal>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>
#include <stdexcept>

namespace veyra::test {

// A controller whose replies and sample reports wait until the test lets them end, with the
// outcome the test chose. Everything else does nothing.
class ScriptedController : public Controller {
    Q_OBJECT
public:
    DashboardState current;
    QStringList replies;                // "app|review|text" per call
    QStringList marks;                  // "app|status" per call, "app|" for none
    QStringList sampleCalls;            // "app|issue"
    bool holdReplies = false;           // a reply waits for release()
    std::function<void()> replyOutcome; // throws to fail; absent: success, recorded in the state
    bool holdReports = false;
    std::function<std::optional<QString>()> reportOutcome = [] { return std::optional<QString>("trace"); };

    void show(DashboardState s) {
        current = std::move(s);
        Q_EMIT stateChanged(current);
    }
    void release() { Q_EMIT released(); }

    const DashboardState& state() const override { return current; }
    bool hasClient() const override { return true; }
    QCoro::Task<> refresh() override { co_return; }
    QCoro::Task<> signIn() override { co_return; }
    QCoro::Task<> signOut() override { co_return; }
    QCoro::Task<> resetClient() override { co_return; }
    QCoro::Task<> importClient(QString) override { co_return; }
    QCoro::Task<std::optional<QString>> connectAppStore(AscCredentials) override { co_return std::nullopt; }
    QCoro::Task<> disconnectAppStore() override { co_return; }
    QCoro::Task<> setBuckets(std::vector<QString>) override { co_return; }
    QCoro::Task<> setNotifications(bool) override { co_return; }
    QCoro::Task<> setReadConsole(bool) override { co_return; }
    QCoro::Task<> setLanguage(QString) override { co_return; }

    QCoro::Task<> setStatusOverride(QString appId, std::optional<AppStatus> status) override {
        marks << appId + QStringLiteral("|") +
                     (status ? QString::fromUtf8(appStatusName(*status).data()) : QString());
        auto overrides = current.settings.overrides;
        if (status)
            overrides.set(Text(appId), *status);
        else
            overrides.remove(Text(appId).view());
        show(current.copyWith({.settings = current.settings.copyWith({.overrides = overrides})}));
        co_return;
    }

    QCoro::Task<> reply(QString appId, QString reviewId, QString text) override {
        replies << appId + QStringLiteral("|") + reviewId + QStringLiteral("|") + text;
        if (holdReplies) {
            auto wait = qCoro(this, &ScriptedController::released);
            co_await wait;
        }
        if (replyOutcome) replyOutcome();
        // Success: the review carries the reply in a new snapshot.
        if (!current.snapshot) co_return;
        std::vector<AppData> apps;
        for (const AppData& a : current.snapshot->apps) {
            if (a.app.id != Text(appId)) {
                apps.push_back(a);
                continue;
            }
            std::vector<Review> reviews;
            for (const Review& r : a.reviews)
                reviews.push_back(r.id == Text(reviewId) ? r.withReply(Text(text)) : r);
            apps.push_back(a.withReviews(std::move(reviews)));
        }
        show(current.copyWith(
            {.snapshot = std::make_shared<const Snapshot>(current.snapshot->withApps(std::move(apps)))}));
    }

    QCoro::Task<std::optional<QString>> sampleReport(QString package, ErrorIssue issue) override {
        sampleCalls << package + QStringLiteral("|") + issue.id.toQString();
        if (holdReports) {
            auto wait = qCoro(this, &ScriptedController::released);
            co_await wait;
        }
        co_return reportOutcome();
    }

Q_SIGNALS:
    void released();
};

} // namespace veyra::test

using namespace veyra;
using namespace veyra::app_page;

namespace {

Review review(const char* id, int stars, const char* text = "fine",
              std::optional<Text> reply = std::nullopt) {
    Review r;
    r.id = id;
    r.author = "Ada";
    r.stars = stars;
    r.text = text;
    r.time = DateTime::now().addSecs(-3600);
    r.reply = std::move(reply);
    return r;
}

AppData playApp(const char* id, std::vector<Review> reviews = {}) {
    AppData a;
    a.app = PlayApp{id, "Notes", StorePlatform::android, std::nullopt};
    a.status = AppStatus::pending;
    a.reviews = std::move(reviews);
    return a;
}

DashboardState stateWith(std::vector<AppData> apps, OrderedMap<AppStatus> overrides = {}) {
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->apps = std::move(apps);
    DashboardState s;
    s.phase = Phase::ready;
    s.snapshot = snapshot;
    s.settings.overrides = std::move(overrides);
    return s;
}

// The child once it exists (the flows open their dialogs from a coroutine), or null.
template <class T> T* waitForChild(QWidget* parent) {
    for (int waited = 0; waited < 5000; waited += 10) {
        if (T* found = parent->findChild<T*>()) return found;
        QTest::qWait(10);
    }
    return nullptr;
}

std::unique_ptr<AppPage> pageFor(const AppData& app, OrderedMap<Text> errors = {}) {
    static test::ScriptedController controller;
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->apps = std::vector<AppData>{app};
    snapshot->errors = std::move(errors);
    auto page = std::make_unique<AppPage>(AppPageServices{&controller, nullptr, {}}, app.app.id.toQString());
    page->setData(std::make_shared<const Metrics>(snapshot, Range::d28));
    return page;
}

} // namespace

class AppPageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { L10n::setLang(AppLang::en); }

    void storePageUrl_data() {
        QTest::addColumn<int>("platform");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("url");
        QTest::newRow("play") << 0 << "com.example.notes"
                              << "https://play.google.com/store/apps/details?id=com.example.notes";
        QTest::newRow("app store") << 1 << "1234567"
                                   << "https://apps.apple.com/app/id1234567";
        // A hostile id stays one query value, and a non-numeric App Store id opens nothing.
        QTest::newRow("play id with delimiters")
            << 0 << "a&b=c/../d"
            << "https://play.google.com/store/apps/details?id=a%26b%3Dc%2F..%2Fd";
        QTest::newRow("app store id not numeric") << 1 << "12/../evil"
                                                  << "";
    }
    void storePageUrl() {
        QFETCH(int, platform);
        QFETCH(QString, id);
        QFETCH(QString, url);
        const PlayApp app{Text(id), "X", platform ? StorePlatform::ios : StorePlatform::android,
                          std::nullopt};
        QCOMPARE(app_page::storePageUrl(app, Endpoints{}), url);
    }

    void visibleReviews_data() {
        QTest::addColumn<int>("stars");
        QTest::addColumn<bool>("unanswered");
        QTest::addColumn<QList<int>>("rows");
        QTest::newRow("all") << 0 << false << QList<int>{0, 1, 2, 3, 4};
        QTest::newRow("3 stars") << 3 << false << QList<int>{1, 2, 4};
        QTest::newRow("3 stars unanswered") << 3 << true << QList<int>{1, 4};
        QTest::newRow("unanswered") << 0 << true << QList<int>{0, 1, 4};
        QTest::newRow("1 star, none stored") << 1 << false << QList<int>{};
    }
    void visibleReviews() {
        QFETCH(int, stars);
        QFETCH(bool, unanswered);
        QFETCH(QList<int>, rows);
        const List<Review> reviews{review("a", 5), review("b", 3), review("c", 3, "x", Text("ok")),
                                   review("d", 4, "y", Text("ok")), review("e", 3)};
        const auto got =
            app_page::visibleReviews(reviews, stars ? std::optional<int>(stars) : std::nullopt, unanswered);
        QCOMPARE(QList<int>(got.begin(), got.end()), rows);
    }

    void starCountsIgnoreOutOfScaleRatings() {
        const AppData app =
            playApp("p", {review("a", 5), review("b", 5), review("c", 1), review("d", 0), review("e", 6)});
        const auto counts = starCounts(app);
        QCOMPARE(counts[4], 2);
        QCOMPARE(counts[0], 1);
        QCOMPARE(counts[1] + counts[2] + counts[3], 0);
    }

    void replyDialogLimitsAndIgnoresBlank() {
        QWidget parent;
        ReplyDialog dialog(QString(), QString(), &parent);
        dialog.open();
        // An empty review is quoted as two quotes with nothing between them.
        bool quoted = false;
        for (auto* l : dialog.findChildren<QLabel*>())
            quoted = quoted || l->text() == QStringLiteral("\"\"");
        QVERIFY(quoted);
        QVERIFY(dialog.field()->hasFocus() || QApplication::focusWidget() == dialog.field() ||
                dialog.focusWidget() == dialog.field());

        QTest::keyClicks(dialog.field(), QStringLiteral("   "));
        dialog.publishButton()->click();
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), 0);

        dialog.field()->setPlainText(QString(349, QLatin1Char('a')));
        dialog.field()->moveCursor(QTextCursor::End);
        QTest::keyClicks(dialog.field(), QStringLiteral("bc"));
        QCOMPARE(dialog.typedText(), QString(349, QLatin1Char('a')) + QLatin1Char('b'));
        // Typing in the middle of a full field changes nothing.
        dialog.field()->moveCursor(QTextCursor::Start);
        QTest::keyClicks(dialog.field(), QStringLiteral("x"));
        QCOMPARE(dialog.typedText(), QString(349, QLatin1Char('a')) + QLatin1Char('b'));
        bool counted = false;
        for (auto* l : dialog.findChildren<QLabel*>())
            counted = counted || l->text() == QStringLiteral("350 / 350");
        QVERIFY(counted);
        // A paste past the limit is cut too.
        dialog.field()->setPlainText(QString(400, QLatin1Char('z')));
        QCOMPARE(dialog.typedText().size(), 350);

        dialog.field()->setPlainText(QStringLiteral("  Thanks!  "));
        dialog.publishButton()->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.replyText(), QStringLiteral("Thanks!"));
    }

    void replyPublishesTrimmedTextAndToasts() {
        test::ScriptedController c;
        c.show(stateWith({playApp("app.ok", {review("r1", 4)})}));
        QWidget parent;
        QStringList toasts;
        replyToReview(&c, &parent, QStringLiteral("app.ok"), review("r1", 4),
                      [&](const QString& m) { toasts << m; });
        auto* dialog = waitForChild<ReplyDialog>(&parent);
        QVERIFY(dialog);
        QTest::keyClicks(dialog->field(), QStringLiteral("  Thank you  "));
        dialog->publishButton()->click();
        QTRY_COMPARE(toasts, QStringList{QStringLiteral("Reply published.")});
        QCOMPARE(c.replies, QStringList{QStringLiteral("app.ok|r1|Thank you")});
        QVERIFY(!ReplyBook::instance().isSending(QStringLiteral("app.ok"), QStringLiteral("r1")));
        QCOMPARE(ReplyBook::instance().draft(QStringLiteral("app.ok"), QStringLiteral("r1")), QString());
    }

    void failedReplyKeepsTextAndBlocksASecondSend() {
        test::ScriptedController c;
        c.show(stateWith({playApp("app.fail", {review("r1", 2)})}));
        c.holdReplies = true;
        c.replyOutcome = [] { throw Failure(QStringLiteral("Review not found.")); };
        QWidget parent;
        QStringList toasts;
        auto toast = [&](const QString& m) { toasts << m; };
        const QString app = QStringLiteral("app.fail"), id = QStringLiteral("r1");
        replyToReview(&c, &parent, app, review("r1", 2), toast);
        auto* dialog = waitForChild<ReplyDialog>(&parent);
        QVERIFY(dialog);
        QTest::keyClicks(dialog->field(), QStringLiteral("Sorry about that "));
        dialog->publishButton()->click();
        QTRY_VERIFY(ReplyBook::instance().isSending(app, id));
        QTRY_VERIFY(!parent.findChild<ReplyDialog*>());

        // A second Reply while the first is on its way opens nothing and sends nothing.
        replyToReview(&c, &parent, app, review("r1", 2), toast);
        QTest::qWait(50);
        QVERIFY(!parent.findChild<ReplyDialog*>());
        QCOMPARE(c.replies.size(), 1);

        c.release();
        QTRY_COMPARE(toasts, QStringList{QStringLiteral("Couldn't send: Review not found.")});
        QVERIFY(!ReplyBook::instance().isSending(app, id));

        // The next attempt offers what was typed; this one succeeds.
        c.holdReplies = false;
        c.replyOutcome = nullptr;
        replyToReview(&c, &parent, app, review("r1", 2), toast);
        dialog = waitForChild<ReplyDialog>(&parent);
        QVERIFY(dialog);
        QCOMPARE(dialog->typedText(), QStringLiteral("Sorry about that "));
        dialog->publishButton()->click();
        QTRY_COMPARE(toasts.size(), 2);
        QCOMPARE(toasts.last(), QStringLiteral("Reply published."));
        QCOMPARE(c.replies.last(), QStringLiteral("app.fail|r1|Sorry about that"));
        QCOMPARE(ReplyBook::instance().draft(app, id), QString());
    }

    void cancelledOrOrphanedReplyDialogSendsNothing() {
        test::ScriptedController c;
        c.show(stateWith({playApp("app.c", {review("r1", 2)})}));
        QStringList toasts;
        QWidget parent;
        bool ended = false;
        auto run = [&]() -> QCoro::Task<> {
            co_await replyToReview(&c, &parent, QStringLiteral("app.c"), review("r1", 2),
                                   [&](const QString& m) { toasts << m; });
            ended = true;
        };
        run();
        auto* dialog = waitForChild<ReplyDialog>(&parent);
        QVERIFY(dialog);
        QTest::keyClicks(dialog->field(), QStringLiteral("typed"));
        dialog->reject();
        QTRY_VERIFY(ended);

        // The page goes away with its dialog open: the flow ends without acting.
        auto* page = new QWidget;
        ended = false;
        auto orphan = [&]() -> QCoro::Task<> {
            co_await replyToReview(&c, page, QStringLiteral("app.c"), review("r1", 2),
                                   [&](const QString& m) { toasts << m; });
            ended = true;
        };
        orphan();
        QVERIFY(waitForChild<ReplyDialog>(page));
        delete page;
        QTRY_VERIFY(ended);
        QVERIFY(c.replies.isEmpty());
        QVERIFY(toasts.isEmpty());
    }

    void sampleReport_data() {
        QTest::addColumn<int>("outcome"); // 0 report, 1 none, 2 failure
        QTest::addColumn<QString>("shown");
        QTest::newRow("report") << 0 << "java.lang.NullPointerException\n  at a.b(C.java:1)";
        QTest::newRow("none") << 1 << "No sample report found.";
        QTest::newRow("failure") << 2 << "Quota exceeded";
    }
    void sampleReport() {
        QFETCH(int, outcome);
        QFETCH(QString, shown);
        test::ScriptedController c;
        c.holdReports = true;
        c.reportOutcome = [&]() -> std::optional<QString> {
            if (outcome == 2) throw Failure(QStringLiteral("Quota exceeded"));
            if (outcome == 1) return std::nullopt;
            return shown;
        };
        ErrorIssue issue;
        issue.id = "apps/p/errorIssues/7";
        issue.cause = "NullPointerException in Main";
        QWidget parent;
        showSampleReport(&c, &parent, QStringLiteral("p"), issue);
        // Asked at once; the dialog is open and waiting before the answer.
        QCOMPARE(c.sampleCalls, QStringList{QStringLiteral("p|apps/p/errorIssues/7")});
        auto* dialog = waitForChild<SampleReportDialog>(&parent);
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->isWaiting());
        c.release();
        QTRY_VERIFY(!dialog->isWaiting());
        QCOMPARE(dialog->shownText(), shown);
    }

    void sampleReportClosedBeforeItsAnswer() {
        test::ScriptedController c;
        c.holdReports = true;
        QWidget parent;
        bool ended = false;
        auto run = [&]() -> QCoro::Task<> {
            co_await showSampleReport(&c, &parent, QStringLiteral("p"), ErrorIssue{});
            ended = true;
        };
        run();
        auto* dialog = waitForChild<SampleReportDialog>(&parent);
        QVERIFY(dialog);
        QPointer<SampleReportDialog> guard = dialog;
        dialog->reject();
        QTRY_VERIFY(guard.isNull());
        c.release();
        QTRY_VERIFY(ended);
    }

    void statusStrip_data() {
        QTest::addColumn<int>("platform");
        QTest::addColumn<int>("derived");
        QTest::addColumn<int>("mark"); // -1 none
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("helpStart");
        QTest::addColumn<bool>("menu");
        QTest::addColumn<bool>("automaticEnabled");
        const int none = -1, pending = int(AppStatus::pending), live = int(AppStatus::live),
                  rejected = int(AppStatus::rejected);
        QTest::newRow("in review, no mark") << 0 << pending << none << "In review"
                                            << "A production release was sent" << true << false;
        QTest::newRow("marked rejected") << 0 << pending << rejected << "Rejected"
                                         << "Your mark" << true << true;
        QTest::newRow("live hides a mark") << 0 << live << rejected << "Live"
                                           << "Public on the store." << false << false;
        QTest::newRow("app store in review") << 1 << pending << none << "In review"
                                             << "In Apple review, or approved" << false << false;
    }
    void statusStrip() {
        QFETCH(int, platform);
        QFETCH(int, derived);
        QFETCH(int, mark);
        QFETCH(QString, chip);
        QFETCH(QString, helpStart);
        QFETCH(bool, menu);
        QFETCH(bool, automaticEnabled);
        AppData app = playApp("123");
        app.app.platform = platform ? StorePlatform::ios : StorePlatform::android;
        app.status = AppStatus(derived);
        test::ScriptedController c;
        OrderedMap<AppStatus> marks;
        if (mark >= 0) marks.set("123", AppStatus(mark));
        c.show(stateWith({app}, marks));
        StatusStrip strip;
        strip.setData(app, Metrics(c.current.snapshot, Range::d28, c.current.settings.overrides));
        strip.show();
        QCOMPARE(strip.accessibleDescription().section(QStringLiteral(". "), 0, 0), chip);
        QVERIFY2(strip.helpText().startsWith(helpStart), qPrintable(strip.helpText()));
        QCOMPARE(strip.fixButton()->isVisible(), menu);
        QCOMPARE(strip.storeButton()->isVisible(), !menu);
        if (!menu) return;
        QCOMPARE(strip.automaticAction()->text(), QStringLiteral("Automatic (In review)"));
        QCOMPARE(strip.automaticAction()->isEnabled(), automaticEnabled);
        QCOMPARE(strip.rejectedAction()->isChecked(), mark == int(AppStatus::rejected));
        QVERIFY(!strip.removedAction()->isChecked());
    }

    void statusStripReleaseLines() {
        AppData app = playApp("p");
        auto rel = [](const char* track, const char* name, std::vector<Text> codes,
                      const char* status = "completed") {
            TrackRelease r;
            r.track = track;
            r.status = status;
            if (*name) r.name = Text(name);
            r.versionCodes = std::move(codes);
            return r;
        };
        app.releases = List<TrackRelease>{
            rel("nightly", "n1", {"3"}, "weird"), rel("production", "1.1", {"58"}), rel("internal", "", {}),
            rel("production", "1.0", {"57"}), rel("beta", "b2", {"9"}, "inProgress")};
        StatusStrip strip;
        auto snapshot = std::make_shared<Snapshot>();
        strip.setData(app, Metrics(snapshot, Range::d28));
        QCOMPARE(strip.releaseLines(), (QStringList{QStringLiteral("Production · 1.1 (58) · sent"),
                                                    QStringLiteral("Open testing · b2 (9) · rolling out"),
                                                    QStringLiteral("Internal testing · ? · sent"),
                                                    QStringLiteral("nightly · n1 (3) · weird")}));
    }

    void statusStripMarksGoToTheController() {
        AppData app = playApp("p");
        test::ScriptedController c;
        c.show(stateWith({app}));
        StatusStrip strip;
        QObject::connect(&strip, &StatusStrip::markChosen, &c, [&](std::optional<AppStatus> s) {
            c.setStatusOverride(QStringLiteral("p"), s);
            strip.setData(app, Metrics(c.current.snapshot, Range::d28, c.current.settings.overrides));
        });
        strip.setData(app, Metrics(c.current.snapshot, Range::d28, c.current.settings.overrides));
        strip.rejectedAction()->trigger();
        QCOMPARE(strip.shownStatus(), AppStatus::rejected);
        QVERIFY(strip.automaticAction()->isEnabled());
        strip.automaticAction()->trigger();
        QCOMPARE(strip.shownStatus(), AppStatus::pending);
        QCOMPARE(c.marks, (QStringList{QStringLiteral("p|rejected"), QStringLiteral("p|")}));
    }

    void reviewCardClicksAndRatingOnly() {
        ReviewsView view;
        ReviewsModel model(QStringLiteral("app.cards"));
        model.setReviews(List<Review>{review("r1", 5, ""), review("r2", 4, "Great", Text("Thanks"))});
        view.setReviewsModel(&model);
        view.resize(600, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(model.data(model.index(0), Qt::DisplayRole).toString(), QStringLiteral("(rating only)"));
        QVERIFY(model.data(model.index(1), Qt::AccessibleDescriptionRole)
                    .toString()
                    .contains(QStringLiteral("Your reply: Thanks")));

        QSignalSpy asked(&view, &ReviewsView::replyRequested);
        const ReviewCardLayout l =
            layoutReviewCard(model.review(0), view.viewport()->width(), reviewCardFonts(view.font()));
        const QPoint button = view.visualRect(model.index(0)).topLeft() + l.button.center();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, button);
        QCOMPARE(asked.count(), 1);
        QCOMPARE(asked.at(0).at(0).toInt(), 0);
        // Outside the button nothing is asked.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                          view.visualRect(model.index(0)).topLeft() + l.text.center());
        QCOMPARE(asked.count(), 1);
        // While a reply is on its way the button does nothing.
        QVERIFY(ReplyBook::instance().begin(QStringLiteral("app.cards"), QStringLiteral("r1")));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, button);
        QCOMPARE(asked.count(), 1);
        ReplyBook::instance().end(QStringLiteral("app.cards"), QStringLiteral("r1"));
    }

    // A card's buttons are its item's actions for a screen reader; the item says it is focused
    // only while the list has focus; the menu key opens the current card's menu.
    void reviewItemsOfferTheirButtonsAsActions() {
        QWidget window;
        auto* other = new QPushButton(QStringLiteral("Elsewhere"), &window);
        auto* view = new ReviewsView(&window);
        ReviewsModel model(QStringLiteral("app.items"));
        model.setReviews(List<Review>{review("r1", 2, "Slow"), review("r2", 4, "Great", Text("Thanks")),
                                      review("r3", 5, "")});
        view->setReviewsModel(&model);
        view->setGeometry(0, 40, 600, 400);
        window.resize(600, 440);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->childCount(), 3);
        const QString reply = QStringLiteral("Reply"), copy = QStringLiteral("Copy text");
        auto item = [&](int row) { return list->child(row); };
        QCOMPARE(item(0)->role(), QAccessible::ListItem);
        QVERIFY2(item(0)->text(QAccessible::Name).startsWith(QStringLiteral("2 stars, Ada, ")),
                 qPrintable(item(0)->text(QAccessible::Name)));
        QCOMPARE(item(0)->text(QAccessible::Description), QStringLiteral("Slow"));
        QCOMPARE(item(0)->actionInterface()->actionNames(), (QStringList{reply, copy}));
        QCOMPARE(item(1)->actionInterface()->actionNames(), QStringList{copy});  // answered
        QCOMPARE(item(2)->actionInterface()->actionNames(), QStringList{reply}); // rating only
        QCOMPARE(list->indexOfChild(item(2)), 2);

        QSignalSpy asked(view, &ReviewsView::replyRequested);
        item(2)->actionInterface()->doAction(reply);
        QCOMPARE(asked.count(), 1);
        QCOMPARE(asked.at(0).at(0).toInt(), 2);
        item(1)->actionInterface()->doAction(reply); // not offered: nothing
        QCOMPARE(asked.count(), 1);
        item(0)->actionInterface()->doAction(copy);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Slow"));

        view->setCurrentIndex(model.index(0));
        other->setFocus();
        QVERIFY(QTest::qWaitFor([&] { return other->hasFocus(); }));
        QVERIFY(!item(0)->state().focused);
        view->setFocus();
        QVERIFY(QTest::qWaitFor([&] { return view->hasFocus(); }));
        QVERIFY(item(0)->state().focused);
        QCOMPARE(list->focusChild(), item(0));

        // From the keyboard: Return replies, the menu key offers Reply and Copy text.
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(asked.count(), 2);
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(0, 0));
        QApplication::sendEvent(view, &menuKey);
        auto* menu = view->findChild<QMenu*>();
        QVERIFY(menu);
        QStringList offered;
        for (QAction* a : menu->actions())
            offered << a->text();
        QCOMPARE(offered, (QStringList{reply, copy}));
        menu->actions().at(0)->trigger();
        QCOMPARE(asked.count(), 3);
        QCOMPARE(asked.at(2).at(0).toInt(), 0);
        menu->close();

        // New rows make new items.
        model.setFilter(5, false);
        QCOMPARE(list->childCount(), 1);
        QVERIFY(list->child(0)->text(QAccessible::Name).startsWith(QStringLiteral("5 stars")));
    }

    void issueTileSaysItsKindAndOpensFromAnAction() {
        ErrorIssue anr;
        anr.type = "ANR";
        anr.cause = "Input dispatching timed out";
        ErrorIssue crash = anr;
        crash.type = "CRASH";
        IssueTile anrTile(anr), crashTile(crash);
        QCOMPARE(QAccessible::queryAccessibleInterface(&anrTile)->text(QAccessible::Name),
                 QStringLiteral("ANR: Input dispatching timed out"));
        QCOMPARE(QAccessible::queryAccessibleInterface(&crashTile)->text(QAccessible::Name),
                 QStringLiteral("Crash: Input dispatching timed out"));
        QSignalSpy opened(&anrTile, &IssueTile::clicked);
        QAccessibleActionInterface* actions =
            QAccessible::queryAccessibleInterface(&anrTile)->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QStringLiteral("Open the sample report")));
        actions->doAction(QStringLiteral("Open the sample report"));
        QCOMPARE(opened.count(), 1);
    }

    void stabilityTab() {
        const DateTime day = DateTime::now().startOfDay().addSecs(-2 * 86400);
        auto vitals = [&](int back, std::optional<double> user, std::optional<double> plain) {
            VitalsDay d;
            d.day = day.addSecs(-back * 86400);
            d.userCrashRate = user;
            d.crashRate = plain;
            return d;
        };
        AppData app = playApp("p");
        app.vitals = List<VitalsDay>{vitals(3, 0.01, 0.5), vitals(2, std::nullopt, 0.02),
                                     vitals(1, std::nullopt, std::nullopt)};
        auto page = pageFor(app);
        const auto charts = page->column(AppPage::stability)->findChildren<DayLineChart*>();
        QCOMPARE(charts.size(), 2);
        // The user-perceived rate, else the plain one; a day with neither is left out.
        std::vector<double> values;
        for (const DayPoint& p : charts[0]->data().points)
            values.push_back(p.value);
        QCOMPARE(values, (std::vector<double>{0.01, 0.02}));
        QCOMPARE(charts[0]->data().threshold, std::optional<double>(0.0109));
        QCOMPARE(charts[1]->data().threshold, std::optional<double>(0.0047));

        // An App Store app shows only the note, even with vitals stored.
        app.app.platform = StorePlatform::ios;
        page = pageFor(app);
        QVERIFY(page->column(AppPage::stability)->findChildren<DayLineChart*>().isEmpty());
        const auto notes = page->column(AppPage::stability)->findChildren<EmptyNote*>();
        QCOMPARE(notes.size(), 1);
        QVERIFY(
            notes[0]->text().startsWith(QStringLiteral("The App Store Connect API has no iOS crash data.")));
    }

    void installsNotes_data() {
        QTest::addColumn<QString>("errorKey");
        QTest::addColumn<QString>("note");
        QTest::newRow("no error") << ""
                                  << "No install report yet.";
        QTest::newRow("english key") << "Install reports"
                                     << "Couldn't get install data";
        QTest::newRow("turkish key") << "Yükleme raporları"
                                     << "Couldn't get install data";
        QTest::newRow("other source") << "Reviews"
                                      << "No install report yet.";
    }
    void installsNotes() {
        QFETCH(QString, errorKey);
        QFETCH(QString, note);
        OrderedMap<Text> errors;
        if (!errorKey.isEmpty()) errors.set(Text(errorKey), Text("failed"));
        auto page = pageFor(playApp("p"), errors);
        const auto notes = page->column(AppPage::installs)->findChildren<EmptyNote*>();
        QCOMPARE(notes.size(), 1);
        QVERIFY2(notes[0]->text().startsWith(note), qPrintable(notes[0]->text()));
    }

    void countryBars_data() {
        QTest::addColumn<int>("first");
        QTest::addColumn<QList<double>>("fills"); // of the first three
        QTest::newRow("first largest") << 200 << QList<double>{1.0, 0.5, 0.5};
        QTest::newRow("first zero") << 0 << QList<double>{0.0, 1.0, 1.0};
    }
    void countryBars() {
        QFETCH(int, first);
        QFETCH(QList<double>, fills);
        AppData app = playApp("p");
        app.installs = List<InstallDay>{InstallDay{DateTime::now().startOfDay(), 3, 1, 9}};
        std::vector<CountryInstalls> countries{{"TR", first, 0}};
        for (int i = 1; i < 20; ++i)
            countries.push_back({Text(QStringLiteral("C%1").arg(i)), first ? 100 : 0, 0});
        app.countries = std::move(countries);
        auto page = pageFor(app);
        const auto bars = page->column(AppPage::installs)->findChildren<FillBar*>();
        QCOMPARE(bars.size(), 15);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(bars[i]->fill(), first ? fills[i] : 0.0);
        QCOMPARE(countryFill(5, 0), 1.0); // the divisor is at least 1
    }

    void reviewsSummaryCountsAllButAveragesTheRange() {
        const DateTime old = DateTime::now().addSecs(-200LL * 86400);
        Review stale = review("old", 1);
        stale.time = old;
        AppData app = playApp("p", {review("a", 4), review("b", 5), stale});
        auto page = pageFor(app);
        ReviewsTab* tab = page->reviewsTab();
        QCOMPARE(tab->averageText(), QStringLiteral("4.5"));
        QCOMPARE(tab->shownStars(), 5); // 4.5 rounds up
        QCOMPARE(tab->barCounts(), (QStringList{"1", "1", "0", "0", "1"}));
        QCOMPARE(tab->model()->rowCount(), 3);

        // Nothing rated in the range: "—" and no star, the bars still count the stored ones.
        app = playApp("p", {stale});
        page = pageFor(app);
        QCOMPARE(page->reviewsTab()->averageText(), QStringLiteral("—"));
        QCOMPARE(page->reviewsTab()->shownStars(), 0);
        QCOMPARE(page->reviewsTab()->barFills(), (std::vector<double>{0, 0, 0, 0, 1}));
    }

    void reviewFiltersLiveThroughNewDataNotThroughOtherTabs() {
        AppData app = playApp("p", {review("a", 3), review("b", 3, "x", Text("done")), review("c", 5)});
        test::ScriptedController c;
        auto page = std::make_unique<AppPage>(AppPageServices{&c, nullptr, {}}, QStringLiteral("p"));
        auto show = [&](const AppData& a) {
            c.show(stateWith({a}));
            page->setData(std::make_shared<const Metrics>(c.current.snapshot, Range::d28));
        };
        show(app);
        QCOMPARE(page->tab(), AppPage::revenue);
        page->setTab(AppPage::reviews);
        ReviewsTab* tab = page->reviewsTab();
        tab->setStarFilter(3);
        tab->setUnansweredOnly(true);
        QCOMPARE(tab->model()->rowCount(), 1);
        show(app); // a refresh
        QCOMPARE(page->tab(), AppPage::reviews);
        QCOMPARE(tab->model()->rowCount(), 1);
        // Every review answered with the flag on: the note about Play's 7 days.
        tab->setStarFilter(5);
        app = playApp("p", {review("c", 5, "x", Text("done"))});
        show(app);
        QVERIFY(tab->showsEmptyNote());
        page->setTab(AppPage::stability);
        page->setTab(AppPage::reviews);
        QCOMPARE(tab->model()->starFilter(), std::nullopt);
        QVERIFY(!tab->model()->unansweredOnly());
        QVERIFY(!tab->showsEmptyNote());
    }
};

QTEST_MAIN(AppPageTest)
#include "app_page_test.moc"
