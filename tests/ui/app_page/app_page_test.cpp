#include "data/history/history_store.h"
#include "data/http/failure.h"
#include "figures/format.h"
#include "figures/metrics.h"
#include "figures/review_counts.h"
#include "kit/await.h"
#include "kit/children.h"
#include "kit/records.h"
#include "kit/scripted_controller.h"
#include "l10n.h"
#include "state/controller.h"
#include "ui/app_page/app_page.h"
#include "ui/app_page/app_page_logic.h"
#include "ui/app_page/dialogs.h"
#include "ui/app_page/page_actions.h"
#include "ui/app_page/play_parts.h"
#include "ui/app_page/reply_book.h"
#include "ui/app_page/reviews_list.h"
#include "ui/app_page/status_strip.h"
#include "ui/components/day_line_chart.h"
#include "ui/components/empty_note.h"
#include "ui/components/kpi.h"
#include "ui/components/panel.h"
#include "ui/components/rate_text.h"
#include "ui/style/theme.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoro/QCoroSignal>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <functional>
#include <memory>
#include <stdexcept>

using namespace veyra;
using namespace veyra::app_page;

namespace {

using test::review;

// An hour ago: inside every range.
const DateTime recent = DateTime::now().addSecs(-3600);

// A Play app in review with these reviews.
AppData notesApp(const char* id, std::vector<Review> reviews = {}) {
    return test::app(id, "Notes", AppStatus::pending).withReviews(std::move(reviews));
}

// The reply dialog's parts.
QPlainTextEdit* field(ReplyDialog* dialog) {
    return test::child<QPlainTextEdit>(dialog, "replyField");
}
QPushButton* publish(ReplyDialog* dialog) {
    return test::child<QPushButton>(dialog, "publishReply");
}

// The content of a scrolling tab of the page, and its reviews tab.
QWidget* tabContent(AppPage* page, const char* name) {
    return test::child<QScrollArea>(page, name)->widget();
}
ReviewsTab* reviewsOf(AppPage* page) {
    return test::child<ReviewsTab>(page, "reviewsTab");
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
        const List<Review> reviews{review("a", 5), review("b", 3), review("c", 3, "x", {}, Text("ok")),
                                   review("d", 4, "y", {}, Text("ok")), review("e", 3)};
        const auto got =
            app_page::visibleReviews(reviews, stars ? std::optional<int>(stars) : std::nullopt, unanswered);
        QCOMPARE(QList<int>(got.begin(), got.end()), rows);
        // An id set narrows the same rows further; an empty one leaves none.
        const QSet<QString> ids{QStringLiteral("c"), QStringLiteral("e"), QStringLiteral("gone")};
        const auto narrowed = app_page::visibleReviews(
            reviews, stars ? std::optional<int>(stars) : std::nullopt, unanswered, &ids);
        QList<int> expected;
        for (int row : rows)
            if (row == 2 || row == 4) expected << row;
        QCOMPARE(QList<int>(narrowed.begin(), narrowed.end()), expected);
        const QSet<QString> none;
        QVERIFY(app_page::visibleReviews(reviews, std::nullopt, false, &none).empty());
    }

    void reviewHistoryLine_data() {
        QTest::addColumn<QList<int>>("earlier"); // stars of the earlier versions, oldest first
        QTest::addColumn<bool>("replied");       // the last earlier version had a reply
        QTest::addColumn<int>("hoursLater");     // the current version after the last earlier one
        QTest::addColumn<int>("stars");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("tr");
        QTest::newRow("none") << QList<int>{} << false << 0 << 4 << QString() << QString();
        QTest::newRow("after a reply")
            << QList<int>{1} << true << 72 << 4 << QStringLiteral("★1 → ★4 after your reply, 3 days later")
            << QStringLiteral("Yanıtından 3 gün sonra ★1 → ★4");
        QTest::newRow("no reply, one day")
            << QList<int>{5} << false << 30 << 2 << QStringLiteral("★5 → ★2, 1 day later")
            << QStringLiteral("1 gün sonra ★5 → ★2");
        QTest::newRow("same day, repeats folded") << QList<int>{1, 1, 3} << true << 5 << 3
                                                  << QStringLiteral("★1 → ★3 after your reply, the same day")
                                                  << QStringLiteral("Yanıtından sonra aynı gün ★1 → ★3");
        QTest::newRow("text only") << QList<int>{4} << true << 240 << 4
                                   << QStringLiteral("Edited after your reply, 10 days later")
                                   << QStringLiteral("Yanıtından 10 gün sonra düzenlendi");
        QTest::newRow("older than the one before")
            << QList<int>{2} << false << -48 << 5 << QStringLiteral("★2 → ★5, the same day")
            << QStringLiteral("Aynı gün ★2 → ★5");
    }
    void reviewHistoryLine() {
        QFETCH(QList<int>, earlier);
        QFETCH(bool, replied);
        QFETCH(int, hoursLater);
        QFETCH(int, stars);
        QFETCH(QString, en);
        QFETCH(QString, tr);
        const DateTime before = DateTime::utc(2026, 3, 1, 12);
        std::vector<ReviewVersion> versions;
        for (int i = 0; i < earlier.size(); ++i)
            versions.push_back(
                {earlier[i], Text("old"), before.addSecs(3600 * (i - earlier.size() + 1)),
                 replied && i == earlier.size() - 1 ? MaybeText(Text("Thanks")) : MaybeText()});
        const Review current = review("r", stars, "new", before.addSecs(3600 * hoursLater));
        QCOMPARE(app_page::reviewHistoryLine(versions, current), en);
        L10n::setLang(AppLang::tr);
        const QString inTurkish = app_page::reviewHistoryLine(versions, current);
        L10n::setLang(AppLang::en);
        QCOMPARE(inTurkish, tr);
    }

    void starCountsIgnoreOutOfScaleRatings() {
        const AppData app =
            notesApp("p", {review("a", 5), review("b", 5), review("c", 1), review("d", 0), review("e", 6)});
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
        QVERIFY(field(&dialog)->hasFocus() || QApplication::focusWidget() == field(&dialog) ||
                dialog.focusWidget() == field(&dialog));

        QTest::keyClicks(field(&dialog), QStringLiteral("   "));
        publish(&dialog)->click();
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), 0);

        field(&dialog)->setPlainText(QString(349, QLatin1Char('a')));
        field(&dialog)->moveCursor(QTextCursor::End);
        QTest::keyClicks(field(&dialog), QStringLiteral("bc"));
        QCOMPARE(dialog.typedText(), QString(349, QLatin1Char('a')) + QLatin1Char('b'));
        // Typing in the middle of a full field changes nothing.
        field(&dialog)->moveCursor(QTextCursor::Start);
        QTest::keyClicks(field(&dialog), QStringLiteral("x"));
        QCOMPARE(dialog.typedText(), QString(349, QLatin1Char('a')) + QLatin1Char('b'));
        bool counted = false;
        for (auto* l : dialog.findChildren<QLabel*>())
            counted = counted || l->text() == QStringLiteral("350 / 350");
        QVERIFY(counted);
        // A paste past the limit is cut too.
        field(&dialog)->setPlainText(QString(400, QLatin1Char('z')));
        QCOMPARE(dialog.typedText().size(), 350);

        field(&dialog)->setPlainText(QStringLiteral("  Thanks!  "));
        publish(&dialog)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.replyText(), QStringLiteral("Thanks!"));
    }

    void replyPublishesTrimmedTextAndToasts() {
        test::ScriptedController c;
        c.followActions();
        c.setState(test::readyState({notesApp("app.ok", {review("r1", 4)})}));
        QWidget parent;
        QStringList toasts;
        replyToReview(&c, &parent, QStringLiteral("app.ok"), review("r1", 4),
                      [&](const QString& m) { toasts << m; });
        auto* dialog = waitForChild<ReplyDialog>(&parent);
        QVERIFY(dialog);
        QTest::keyClicks(field(dialog), QStringLiteral("  Thank you  "));
        publish(dialog)->click();
        QTRY_COMPARE(toasts, QStringList{QStringLiteral("Reply published.")});
        QCOMPARE(c.argsOf("reply"), QStringList{QStringLiteral("app.ok|r1|Thank you")});
        QVERIFY(!ReplyBook::instance().isSending(QStringLiteral("app.ok"), QStringLiteral("r1")));
        QCOMPARE(ReplyBook::instance().draft(QStringLiteral("app.ok"), QStringLiteral("r1")), QString());
    }

    void failedReplyKeepsTextAndBlocksASecondSend() {
        test::ScriptedController c;
        c.setState(test::readyState({notesApp("app.fail", {review("r1", 2)})}));
        c.followActions();
        c.hold("reply");
        c.fail("reply", Failure(QStringLiteral("Review not found.")));
        QWidget parent;
        QStringList toasts;
        auto toast = [&](const QString& m) { toasts << m; };
        const QString app = QStringLiteral("app.fail"), id = QStringLiteral("r1");
        replyToReview(&c, &parent, app, review("r1", 2), toast);
        auto* dialog = waitForChild<ReplyDialog>(&parent);
        QVERIFY(dialog);
        QTest::keyClicks(field(dialog), QStringLiteral("Sorry about that "));
        publish(dialog)->click();
        QTRY_VERIFY(ReplyBook::instance().isSending(app, id));
        QTRY_VERIFY(!parent.findChild<ReplyDialog*>());

        // A second Reply while the first is on its way opens nothing and sends nothing.
        replyToReview(&c, &parent, app, review("r1", 2), toast);
        QTest::qWait(50);
        QVERIFY(!parent.findChild<ReplyDialog*>());
        QCOMPARE(c.argsOf("reply").size(), 1);

        c.release("reply");
        QTRY_COMPARE(toasts, QStringList{QStringLiteral("Couldn't send: Review not found.")});
        QVERIFY(!ReplyBook::instance().isSending(app, id));

        // The next attempt offers what was typed; this one succeeds.
        c.succeed("reply");
        replyToReview(&c, &parent, app, review("r1", 2), toast);
        dialog = waitForChild<ReplyDialog>(&parent);
        QVERIFY(dialog);
        QCOMPARE(dialog->typedText(), QStringLiteral("Sorry about that "));
        publish(dialog)->click();
        QTRY_COMPARE(toasts.size(), 2);
        QCOMPARE(toasts.last(), QStringLiteral("Reply published."));
        QCOMPARE(c.argsOf("reply").last(), QStringLiteral("app.fail|r1|Sorry about that"));
        QCOMPARE(ReplyBook::instance().draft(app, id), QString());
    }

    // Escape with text typed keeps it for the next Reply; Ctrl+Enter publishes it.
    void escapedReplyKeepsItsDraftAndCtrlEnterPublishes() {
        test::ScriptedController c;
        c.followActions();
        c.setState(test::readyState({notesApp("app.esc", {review("r1", 3)})}));
        QWidget parent;
        parent.show();
        QStringList toasts;
        auto toast = [&](const QString& m) { toasts << m; };
        const QString app = QStringLiteral("app.esc"), id = QStringLiteral("r1");
        replyToReview(&c, &parent, app, review("r1", 3), toast);
        auto* dialog = waitForChild<ReplyDialog>(&parent);
        QVERIFY(dialog);
        QTest::keyClicks(field(dialog), QStringLiteral("Half a thought"));
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(!parent.findChild<ReplyDialog*>());
        QCOMPARE(ReplyBook::instance().draft(app, id), QStringLiteral("Half a thought"));
        QVERIFY(c.argsOf("reply").isEmpty());

        replyToReview(&c, &parent, app, review("r1", 3), toast);
        dialog = waitForChild<ReplyDialog>(&parent);
        QVERIFY(dialog);
        QCOMPARE(dialog->typedText(), QStringLiteral("Half a thought"));
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QTest::keyClick(field(dialog), Qt::Key_Return, Qt::ControlModifier);
        QTRY_COMPARE(toasts, QStringList{QStringLiteral("Reply published.")});
        QCOMPARE(c.argsOf("reply"), QStringList{QStringLiteral("app.esc|r1|Half a thought")});
    }

    void cancelledOrOrphanedReplyDialogSendsNothing() {
        test::ScriptedController c;
        c.setState(test::readyState({notesApp("app.c", {review("r1", 2)})}));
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
        QTest::keyClicks(field(dialog), QStringLiteral("typed"));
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
        QVERIFY(c.argsOf("reply").isEmpty());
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
        c.hold("sampleReport");
        if (outcome == 2) c.fail("sampleReport", Failure(QStringLiteral("Quota exceeded")));
        if (outcome == 0) c.reportAnswer = shown;
        ErrorIssue issue;
        issue.id = "apps/p/errorIssues/7";
        issue.cause = "NullPointerException in Main";
        QWidget parent;
        showSampleReport(&c, &parent, QStringLiteral("p"), issue);
        // Asked at once; the dialog is open and waiting before the answer.
        QCOMPARE(c.argsOf("sampleReport"), QStringList{QStringLiteral("p|apps/p/errorIssues/7")});
        auto* dialog = waitForChild<SampleReportDialog>(&parent);
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->isWaiting());
        c.release("sampleReport");
        QTRY_VERIFY(!dialog->isWaiting());
        QCOMPARE(dialog->shownText(), shown);
    }

    void sampleReportClosedBeforeItsAnswer() {
        test::ScriptedController c;
        c.reportAnswer = QStringLiteral("trace");
        c.hold("sampleReport");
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
        c.release("sampleReport");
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
        AppData app = notesApp("123");
        app.app.platform = platform ? StorePlatform::ios : StorePlatform::android;
        app.status = AppStatus(derived);
        test::ScriptedController c;
        OrderedMap<AppStatus> marks;
        if (mark >= 0) marks.set("123", AppStatus(mark));
        c.setState(test::readyState({app}, marks));
        StatusStrip strip;
        strip.setData(app, Metrics(c.state().snapshot, Range::d28, c.state().settings.overrides));
        strip.show();
        QCOMPARE(strip.accessibleDescription().section(QStringLiteral(". "), 0, 0), chip);
        QVERIFY2(strip.helpText().startsWith(helpStart), qPrintable(strip.helpText()));
        QCOMPARE(test::child<QToolButton>(&strip, "fixStatus")->isVisible(), menu);
        QCOMPARE(test::child<QPushButton>(&strip, "openInStore")->isVisible(), !menu);
        if (!menu) return;
        QCOMPARE(test::child<QAction>(&strip, "markAutomatic")->text(),
                 QStringLiteral("Automatic (In review)"));
        QCOMPARE(test::child<QAction>(&strip, "markAutomatic")->isEnabled(), automaticEnabled);
        QCOMPARE(test::child<QAction>(&strip, "markRejected")->isChecked(), mark == int(AppStatus::rejected));
        QVERIFY(!test::child<QAction>(&strip, "markRemoved")->isChecked());
    }

    void statusStripReleaseLines() {
        AppData app = notesApp("p");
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

    // An App Store app's proceeds beside AdMob's earnings, with the note on currencies; the
    // App Store line with its phased release and the store's rating.
    void appStoreProceedsPhasesAndRating() {
        const DateTime day = DateTime::now().startOfDay().addSecs(-2 * 86400);
        AppData app = notesApp("64");
        app.app.platform = StorePlatform::ios;
        app.releases = List<TrackRelease>{{"appstore", "READY_FOR_SALE", Text("1.4"), {}}};
        app.proceeds =
            List<ProceedsDay>{{day, "USD", 3, 2.97}, {day, "EUR", 2, 13.98}, {day, "USD", -1, -0.99}};
        app.phasedRelease = PhasedRelease{"1.4", "ACTIVE", 3};
        app.storeRating = StoreRating{4.56, 2345, day};
        auto page = pageFor(app);
        QWidget* revenue = tabContent(page.get(), "revenueTab");
        QStringList kpis;
        for (const Kpi* k : revenue->findChildren<Kpi*>())
            kpis << k->data().label + QStringLiteral(": ") + k->data().value;
        QCOMPARE(kpis.size(), 6);
        QCOMPARE(kpis[0], QStringLiteral("Estimated earnings: $0.00"));
        QCOMPARE(kpis.mid(4), (QStringList{"Store proceeds · EUR: €13.98", "Store proceeds · USD: $1.98"}));
        QVERIFY(test::child<QLabel>(revenue, "currencyNote")
                    ->text()
                    .startsWith("Veyra does not convert currencies"));

        StatusStrip strip;
        strip.setData(app, Metrics(std::make_shared<Snapshot>(), Range::d28));
        QCOMPARE(strip.releaseLines(), (QStringList{"App Store · 1.4 · on sale · phased release, day 3 of 7",
                                                    "App Store: ★ 4.6 · 2,345 ratings"}));

        // One currency sits beside AdMob's earnings and needs no note; no proceeds, no figure.
        app.proceeds = List<ProceedsDay>{{day, "USD", 3, 2.97}};
        page = pageFor(app);
        const auto single = tabContent(page.get(), "revenueTab")->findChildren<Kpi*>();
        QCOMPARE(single.size(), 5);
        QCOMPARE(single[1]->data().value, QStringLiteral("$2.97"));
        QCOMPARE(single[1]->data().note, std::optional<QString>(QStringLiteral("3 in-app sales")));
        QVERIFY(!tabContent(page.get(), "revenueTab")->findChild<QLabel*>("currencyNote"));
        app.proceeds = {};
        page = pageFor(app);
        for (const Kpi* k : tabContent(page.get(), "revenueTab")->findChildren<Kpi*>())
            QVERIFY(!k->data().label.startsWith(QStringLiteral("Store proceeds")));
    }

    void statusStripMarksGoToTheController() {
        AppData app = notesApp("p");
        test::ScriptedController c;
        c.followActions();
        c.setState(test::readyState({app}));
        StatusStrip strip;
        QObject::connect(&strip, &StatusStrip::markChosen, &c, [&](std::optional<AppStatus> s) {
            c.setStatusOverride(QStringLiteral("p"), s);
            strip.setData(app, Metrics(c.state().snapshot, Range::d28, c.state().settings.overrides));
        });
        strip.setData(app, Metrics(c.state().snapshot, Range::d28, c.state().settings.overrides));
        test::child<QAction>(&strip, "markRejected")->trigger();
        QCOMPARE(strip.shownStatus(), AppStatus::rejected);
        QVERIFY(test::child<QAction>(&strip, "markAutomatic")->isEnabled());
        test::child<QAction>(&strip, "markAutomatic")->trigger();
        QCOMPARE(strip.shownStatus(), AppStatus::pending);
        QCOMPARE(c.argsOf("setStatusOverride"),
                 (QStringList{QStringLiteral("p|rejected"), QStringLiteral("p|")}));
    }

    // The list measures every row by its height alone; it must be the whole card's.
    void rowHeightIsTheCardsHeight_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reply"); // empty: none
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("history"); // the line about earlier versions
        const QString longText = QStringLiteral("Crashes every time I open the settings. ").repeated(12);
        const QString line = QStringLiteral("★1 → ★4 after your reply, 3 days later");
        QTest::newRow("short, unanswered") << QStringLiteral("Great") << QString() << 600 << QString();
        QTest::newRow("rating only") << QString() << QString() << 600 << QString();
        QTest::newRow("long, answered")
            << longText << QStringLiteral("Thanks, fixed in 2.1 ").repeated(8) << 600 << QString();
        QTest::newRow("long, narrow") << longText << QString() << 120 << QString();
        QTest::newRow("with history") << QStringLiteral("Great") << QStringLiteral("Thanks") << 600 << line;
        QTest::newRow("with history, narrow") << longText << QString() << 120 << line;
    }
    void rowHeightIsTheCardsHeight() {
        QFETCH(QString, text);
        QFETCH(QString, reply);
        QFETCH(int, width);
        QFETCH(QString, history);
        Review r =
            review("r", 3, "", recent, reply.isEmpty() ? std::nullopt : std::optional<Text>(Text(reply)));
        r.text = Text(text);
        const ReviewCardFonts fonts = reviewCardFonts(QApplication::font());
        const ReviewCardLayout l = layoutReviewCard(r, width, fonts, history);
        QCOMPARE(reviewCardHeight(r, width, fonts, history), l.height);
        // The line sits between the first line and the text, and only when there is one.
        QCOMPARE(l.history.isEmpty(), history.isEmpty());
        if (!history.isEmpty()) {
            QVERIFY(l.history.top() > l.stars.bottom());
            QVERIFY(l.text.top() > l.history.bottom());
        }
    }

    // Past filterAtOnce reviews the rows and the summary are made on a worker; only the latest
    // filters and data ever show, and the empty note never stands in while rows are on their way.
    void longListsAreFilteredAndSummedOnAWorker() {
        auto many = [](int count, std::function<int(int)> stars) {
            std::vector<Review> reviews;
            for (int i = 0; i < count; ++i)
                reviews.push_back(review(qPrintable(QStringLiteral("r%1").arg(i)), stars(i), "x", recent,
                                         i % 3 ? std::nullopt : std::optional<Text>(Text("ok"))));
            return reviews;
        };
        const int count = 30000;
        QVERIFY(std::size_t(count) > ReviewsModel::filterAtOnce);
        test::ScriptedController c;
        auto page = std::make_unique<AppPage>(AppPageServices{&c, nullptr, {}}, QStringLiteral("p"));
        auto show = [&](const AppData& a) {
            c.setState(test::readyState({a}));
            page->setData(std::make_shared<const Metrics>(c.state().snapshot, Range::d28));
        };
        show(notesApp("p", many(count, [](int i) { return 1 + i % 5; })));
        page->setTab(AppPage::reviews);
        ReviewsTab* tab = page->reviewsTab();
        QVERIFY(tab->model()->filtering());
        QVERIFY(!tab->showsEmptyNote());
        QTRY_COMPARE(tab->model()->rowCount(), count);
        QTRY_COMPARE(tab->barCounts(), (QStringList{"6000", "6000", "6000", "6000", "6000"}));
        QCOMPARE(tab->averageText(), QStringLiteral("3.0"));

        const auto settled = [] {
            QThreadPool::globalInstance()->waitForDone();
            QTest::qWait(50);
        };
        tab->setStarFilter(5);
        tab->setStarFilter(1);
        tab->setUnansweredOnly(true);
        settled();
        QVERIFY(!tab->model()->filtering());
        QCOMPARE(tab->model()->rowCount(), 4000);
        for (int row : {0, 1999, 3999}) {
            QCOMPARE(tab->model()->review(row).stars, 1);
            QVERIFY(!tab->model()->review(row).reply);
        }

        // New data, then newer data at once: the newer rows and figures stay.
        tab->setUnansweredOnly(false);
        tab->setStarFilter(std::nullopt);
        show(notesApp("p", many(count, [](int) { return 5; })));
        show(notesApp("p", many(count + 5, [](int) { return 2; })));
        settled();
        QCOMPARE(tab->model()->rowCount(), count + 5);
        QCOMPARE(tab->model()->review(0).stars, 2);
        QCOMPARE(tab->barCounts(), (QStringList{"0", "0", "0", "30005", "0"}));
        QCOMPARE(tab->averageText(), QStringLiteral("2.0"));
    }

    void reviewCardClicksAndRatingOnly() {
        ReviewsView view;
        ReviewsModel model(QStringLiteral("app.cards"));
        model.setReviews(List<Review>{review("r1", 5, ""), review("r2", 4, "Great", {}, Text("Thanks"))});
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

    // A card paints at once; its history line comes with the history's answer, asked once per
    // review, and grows the row.
    void reviewCardShowsItsHistoryWhenItArrives() {
        test::ScriptedController c;
        const DateTime now = DateTime::now();
        c.versionsAnswer[QStringLiteral("r2")] = {
            {1, Text("Crashes"), now.addSecs(-3 * 86400 - 60), Text("Fixed")}};
        c.hold(QStringLiteral("reviewVersions"));
        ReviewsView view;
        ReviewsModel model(QStringLiteral("app.h"), nullptr, &c);
        model.setReviews(List<Review>{review("r1", 5, "Fine", now), review("r2", 4, "Works now", now)});
        view.setReviewsModel(&model);
        view.resize(600, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_COMPARE(c.waiting(QStringLiteral("reviewVersions")), 2);
        const int plainHeight = view.visualRect(model.index(1)).height();
        QVERIFY(model.historyLine(1).isEmpty());
        view.viewport()->repaint();
        QCOMPARE(c.argsOf(QStringLiteral("reviewVersions")),
                 (QStringList{QStringLiteral("app.h|r1"), QStringLiteral("app.h|r2")}));

        c.release(QStringLiteral("reviewVersions"));
        const QString line = QStringLiteral("★1 → ★4 after your reply, 3 days later");
        QTRY_COMPARE(model.historyLine(1), line);
        QVERIFY(model.historyLine(0).isEmpty());
        const ReviewCardFonts fonts = reviewCardFonts(view.font());
        QTRY_COMPARE(view.visualRect(model.index(1)).height(),
                     layoutReviewCard(model.review(1), view.viewport()->width(), fonts, line).height);
        QVERIFY(view.visualRect(model.index(1)).height() > plainHeight);
        QVERIFY(model.data(model.index(1), Qt::AccessibleDescriptionRole).toString().startsWith(line));
        view.viewport()->repaint();
        QCOMPARE(c.argsOf(QStringLiteral("reviewVersions")).size(), 2);

        // New data asks again; a failed answer keeps the line shown.
        c.fail(QStringLiteral("reviewVersions"), HistoryError(QStringLiteral("disk full")));
        model.setReviews(List<Review>{review("r1", 5, "Fine", now), review("r2", 4, "Works now", now)});
        view.viewport()->repaint();
        QTRY_COMPARE(c.argsOf(QStringLiteral("reviewVersions")).size(), 4);
        QCOMPARE(model.historyLine(1), line);
    }

    // "Changed after a reply" shows the reviews the history names, keeps the rows shown until
    // it answers, lives through new data and says when the history could not be read.
    void changedAfterReplyFilter() {
        test::ScriptedController c;
        c.changedAnswer = {Text("b"), Text("c")};
        auto page = std::make_unique<AppPage>(AppPageServices{&c, nullptr, {}}, QStringLiteral("p"));
        AppData app = notesApp("p", {review("a", 3), review("b", 3, "x", {}, Text("ok")), review("c", 5)});
        auto show = [&](const AppData& a) {
            c.setState(test::readyState({a}));
            page->setData(std::make_shared<const Metrics>(c.state().snapshot, Range::d28));
        };
        show(app);
        page->setTab(AppPage::reviews);
        ReviewsTab* tab = reviewsOf(page.get());
        QVERIFY(c.argsOf(QStringLiteral("changedAfterReply")).isEmpty());
        c.hold(QStringLiteral("changedAfterReply"));
        auto* chip = test::child<QPushButton>(page.get(), "changedAfterReply");
        QCOMPARE(chip->text(), QStringLiteral("Changed after a reply"));
        chip->click();
        QVERIFY(tab->changedOnly());
        QCOMPARE(c.argsOf(QStringLiteral("changedAfterReply")), QStringList{QStringLiteral("p")});
        QCOMPARE(tab->model()->rowCount(), 3);
        QVERIFY(!tab->showsEmptyNote());
        c.release(QStringLiteral("changedAfterReply"));
        QTRY_COMPARE(tab->model()->rowCount(), 2);
        QCOMPARE(tab->model()->review(0).id.toQString(), QStringLiteral("b"));
        tab->setStarFilter(5);
        QCOMPARE(tab->model()->rowCount(), 1);
        QCOMPARE(tab->model()->review(0).id.toQString(), QStringLiteral("c"));

        // A refresh asks again and shows the new answer.
        c.changedAnswer = {Text("a")};
        tab->setStarFilter(std::nullopt);
        show(notesApp("p", {review("a", 3), review("b", 3), review("d", 1)}));
        QTRY_COMPARE(tab->model()->rowCount(), 1);
        QCOMPARE(tab->model()->review(0).id.toQString(), QStringLiteral("a"));
        QCOMPARE(c.argsOf(QStringLiteral("changedAfterReply")).size(), 2);

        c.fail(QStringLiteral("changedAfterReply"), HistoryError(QStringLiteral("disk I/O error")));
        show(notesApp("p", {review("a", 2)}));
        QTRY_VERIFY(tab->showsEmptyNote());
        QCOMPARE(test::child<EmptyNote>(page.get(), "noReviews")->text(),
                 QStringLiteral("Couldn't read the history: disk I/O error"));
        chip->click();
        QVERIFY(!tab->changedOnly());
        QCOMPARE(tab->model()->rowCount(), 1);
        QVERIFY(!tab->showsEmptyNote());
    }

    // A card's buttons are its item's actions for a screen reader; the item says it is focused
    // only while the list has focus; the menu key opens the current card's menu.
    void reviewItemsOfferTheirButtonsAsActions() {
        QWidget window;
        auto* other = new QPushButton(QStringLiteral("Elsewhere"), &window);
        auto* view = new ReviewsView(&window);
        ReviewsModel model(QStringLiteral("app.items"));
        Review first = review("r1", 2, "Slow", recent);
        first.author = "Ada";
        model.setReviews(List<Review>{first, review("r2", 4, "Great", recent, Text("Thanks")),
                                      review("r3", 5, "", recent)});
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
            VitalsDay d = test::vitalsDay(day.addSecs(-back * 86400), user, std::nullopt, std::nullopt);
            d.crashRate = plain;
            return d;
        };
        AppData app = notesApp("p");
        app.vitals = List<VitalsDay>{vitals(3, 0.01, 0.5), vitals(2, std::nullopt, 0.02),
                                     vitals(1, std::nullopt, std::nullopt)};
        auto page = pageFor(app);
        const auto charts = tabContent(page.get(), "stabilityTab")->findChildren<DayLineChart*>();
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
        QVERIFY(tabContent(page.get(), "stabilityTab")->findChildren<DayLineChart*>().isEmpty());
        const auto notes = tabContent(page.get(), "stabilityTab")->findChildren<EmptyNote*>();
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
        auto page = pageFor(notesApp("p"), errors);
        const auto notes = tabContent(page.get(), "installsTab")->findChildren<EmptyNote*>();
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
        AppData app = notesApp("p");
        app.installs = List<InstallDay>{InstallDay{DateTime::now().startOfDay(), 3, 1, 9}};
        std::vector<CountryInstalls> countries{{"TR", first, 0}};
        for (int i = 1; i < 20; ++i)
            countries.push_back({Text(QStringLiteral("C%1").arg(i)), first ? 100 : 0, 0});
        app.countries = std::move(countries);
        auto page = pageFor(app);
        const auto bars = tabContent(page.get(), "installsTab")->findChildren<FillBar*>();
        QCOMPARE(bars.size(), 15);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(bars[i]->fill(), first ? fills[i] : 0.0);
        QCOMPARE(countryFill(5, 0), 1.0); // the divisor is at least 1
    }

    void reviewsSummaryCountsAllButAveragesTheRange() {
        const DateTime old = DateTime::now().addSecs(-200LL * 86400);
        Review stale = review("old", 1);
        stale.time = old;
        AppData app = notesApp("p", {review("a", 4, "fine", recent), review("b", 5, "fine", recent), stale});
        auto page = pageFor(app);
        ReviewsTab* tab = reviewsOf(page.get());
        QCOMPARE(tab->averageText(), QStringLiteral("4.5"));
        QCOMPARE(tab->shownStars(), 5); // 4.5 rounds up
        QCOMPARE(tab->barCounts(), (QStringList{"1", "1", "0", "0", "1"}));
        QCOMPARE(tab->model()->rowCount(), 3);

        // Nothing rated in the range: "—" and no star, the bars still count the stored ones.
        app = notesApp("p", {stale});
        page = pageFor(app);
        QCOMPARE(reviewsOf(page.get())->averageText(), QStringLiteral("—"));
        QCOMPARE(reviewsOf(page.get())->shownStars(), 0);
        QCOMPARE(reviewsOf(page.get())->barFills(), (std::vector<double>{0, 0, 0, 0, 1}));
    }

    void storeRatingAndItsDailyChart() {
        const DateTime today = DateTime::now().startOfDay();
        AppData app = notesApp("p", {review("a", 2, "meh", recent)});
        app.storeRating = StoreRating{4.372, std::nullopt, today.addSecs(-86400)};
        app.ratingDays = List<RatingDay>{{today.addSecs(-40 * 86400LL), 1.0, 4.3},
                                         {today.addSecs(-3 * 86400LL), 4.5, 4.37},
                                         {today.addSecs(-2 * 86400LL), std::nullopt, 4.37},
                                         {today.addSecs(-86400), 3.5, 4.372}};
        auto page = pageFor(app);
        ReviewsTab* tab = reviewsOf(page.get());
        tab->resize(900, 800);
        QResizeEvent tall(tab->size(), {});
        QCoreApplication::sendEvent(tab, &tall);
        // Beside the review average, the store's, with two decimals and its day.
        QCOMPARE(tab->averageText(), QStringLiteral("2.0"));
        QCOMPARE(test::child<QLabel>(tab, "storeRating")->text(), QStringLiteral("4.37"));
        QCOMPARE(test::child<QLabel>(tab, "storeRatingDay")->text(),
                 "Store rating · " + fmtDate(today.addSecs(-86400)));
        QVERIFY(test::child<QLabel>(tab, "storeRating")->isVisibleTo(tab));
        // The range's daily averages only: the 40-day-old one and the day without ratings are out.
        auto* chartPanel = test::child<Panel>(tab, "ratingChart");
        QVERIFY(chartPanel->isVisibleTo(tab));
        std::vector<double> values;
        for (const DayPoint& p : chartPanel->findChild<DayLineChart*>()->data().points)
            values.push_back(p.value);
        QCOMPARE(values, (std::vector<double>{4.5, 3.5}));
        // A short tab keeps the summary, the chips and the reviews, and lets the chart go.
        tab->resize(900, 420);
        QResizeEvent shortTab(tab->size(), {});
        QCoreApplication::sendEvent(tab, &shortTab);
        QVERIFY(!chartPanel->isVisibleTo(tab));
        QVERIFY(test::child<QLabel>(tab, "storeRating")->isVisibleTo(tab));
        tab->resize(900, 800);
        QCoreApplication::sendEvent(tab, &tall);
        QVERIFY(chartPanel->isVisibleTo(tab));

        // Without a rating report: neither.
        page = pageFor(notesApp("p", {review("a", 2, "meh", recent)}));
        QVERIFY(
            !test::child<QLabel>(reviewsOf(page.get()), "storeRating")->isVisibleTo(reviewsOf(page.get())));
        QVERIFY(
            !test::child<Panel>(reviewsOf(page.get()), "ratingChart")->isVisibleTo(reviewsOf(page.get())));
    }

    // The countries with the most rated days, by name in the interface language, with their
    // store average; hidden without a country report.
    void ratingsByCountry_data() {
        QTest::addColumn<bool>("turkish");
        QTest::addColumn<QStringList>("averages");
        QTest::addColumn<QString>("title");
        QTest::newRow("en") << false << QStringList{"4.41", "3.90", "4.05", "4.60"} << "BY COUNTRY · ";
        QTest::newRow("tr") << true << QStringList{"4.41", "3.90", "4.05", "4.60"} << "ÜLKELERE GÖRE · ";
    }
    void ratingsByCountry() {
        QFETCH(bool, turkish);
        QFETCH(QStringList, averages);
        QFETCH(QString, title);
        L10n::setLang(turkish ? AppLang::tr : AppLang::en);
        // In the stored order (most rated days first); the fifth is left out.
        QStringList lines;
        const QStringList codes{"TR", "DE", "US", "JP"};
        for (int i = 0; i < codes.size(); ++i)
            lines << countryName(codes[i]) + u' ' + averages[i];
        QCOMPARE(countryName("DE"), turkish ? QStringLiteral("Almanya") : QStringLiteral("Germany"));
        const DateTime day = DateTime::now().startOfDay().addSecs(-86400);
        AppData app = notesApp("p", {review("a", 2, "meh", recent)});
        app.ratingCountries = List<CountryRating>{{"TR", day, 4.41, 20},
                                                  {"DE", day.addSecs(-86400), 3.9, 9},
                                                  {"US", day, 4.05, 9},
                                                  {"JP", day, 4.6, 3},
                                                  {"FR", day, 4.0, 1}};
        auto page = pageFor(app);
        ReviewsTab* tab = reviewsOf(page.get());
        auto* block = tab->findChild<app_page::CountryRatingsBlock*>(QStringLiteral("countryRatings"));
        QVERIFY(block && block->isVisibleTo(tab));
        QCOMPARE(block->lines(), lines);
        QCOMPARE(test::child<QLabel>(block, "countryRatingsTitle")->text(), title + fmtDate(day));
        L10n::setLang(AppLang::en);

        page = pageFor(notesApp("p", {review("a", 2, "meh", recent)}));
        QVERIFY(!reviewsOf(page.get())
                     ->findChild<app_page::CountryRatingsBlock*>()
                     ->isVisibleTo(reviewsOf(page.get())));
    }

    void versionTableRolloutAndErrorsPeriod() {
        const DateTime day = DateTime::now().startOfDay().addSecs(-2 * 86400);
        AppData app = notesApp("p");
        std::vector<VersionVitalsDay> versions;
        for (int code = 100; code <= 106; ++code)
            versions.push_back({day, Text(QString::number(code)), code == 106 ? 0.02 : 0.002, 0.001, 50});
        app.versionVitals = List<VersionVitalsDay>(std::move(versions));
        app.releases = {TrackRelease{"production", "inProgress", Text("1.6"), {Text("106")}, 0.25}};
        app.issuesSince = DateTime::local(2025, 1, 1);
        auto page = pageFor(app);
        QWidget* stability = tabContent(page.get(), "stabilityTab");
        auto* table = test::child<Panel>(stability, "versionRates");
        // Five newest, the newest first, named by its release when one carries the code.
        const auto rates = table->findChildren<RateText*>();
        QCOMPARE(rates.size(), 10);
        QCOMPARE(rates[0]->data().rate, std::optional<double>(0.02));
        QCOMPARE(rates[0]->data().threshold, 0.0109);
        QCOMPARE(rates[1]->data().threshold, 0.0047);
        // The names are the first column under the headings (the users' counts start with "1" too).
        QStringList names;
        auto* grid = qobject_cast<QGridLayout*>(table->child()->layout());
        QVERIFY(grid);
        for (int row = 1; row < grid->rowCount(); ++row)
            if (QLayoutItem* item = grid->itemAtPosition(row, 0))
                names << static_cast<QLabel*>(item->widget())->text();
        QCOMPARE(names, (QStringList{"1.6 (106)", "105", "104", "103", "102"}));
        // The errors panel says the span searched.
        QStringList titles;
        for (Panel* p : stability->findChildren<Panel*>())
            titles << p->title().value_or(QString());
        const QString span =
            fmtDate(DateTime::local(2025, 1, 1)) + QStringLiteral(" – ") + fmtDate(DateTime{});
        QVERIFY2(titles.contains("TOP ERRORS (" + span + ")"), qPrintable(titles.join(" | ")));
        // The status strip's release line.
        StatusStrip strip;
        strip.setData(app, Metrics(std::make_shared<Snapshot>(), Range::d28));
        QCOMPARE(strip.releaseLines(), QStringList{"Production · 1.6 (106) · rolling out to 25 %"});

        // Issues of a snapshot from before the window was sent: the API's last day.
        app.issuesSince.reset();
        app.versionVitals = {};
        page = pageFor(app);
        stability = tabContent(page.get(), "stabilityTab");
        QVERIFY(!stability->findChild<Panel*>(QStringLiteral("versionRates")));
        titles.clear();
        for (Panel* p : stability->findChildren<Panel*>())
            titles << p->title().value_or(QString());
        QVERIFY(titles.contains(QStringLiteral("TOP ERRORS (last 24 hours)")));
    }

    void reviewFiltersLiveThroughNewDataNotThroughOtherTabs() {
        AppData app = notesApp("p", {review("a", 3), review("b", 3, "x", {}, Text("done")), review("c", 5)});
        test::ScriptedController c;
        auto page = std::make_unique<AppPage>(AppPageServices{&c, nullptr, {}}, QStringLiteral("p"));
        auto show = [&](const AppData& a) {
            c.setState(test::readyState({a}));
            page->setData(std::make_shared<const Metrics>(c.state().snapshot, Range::d28));
        };
        show(app);
        QCOMPARE(page->tab(), AppPage::revenue);
        page->setTab(AppPage::reviews);
        ReviewsTab* tab = reviewsOf(page.get());
        tab->setStarFilter(3);
        tab->setUnansweredOnly(true);
        QCOMPARE(tab->model()->rowCount(), 1);
        show(app); // a refresh
        QCOMPARE(page->tab(), AppPage::reviews);
        QCOMPARE(tab->model()->rowCount(), 1);
        // Every review answered with the flag on: the note about Play's 7 days.
        tab->setStarFilter(5);
        app = notesApp("p", {review("c", 5, "x", {}, Text("done"))});
        show(app);
        QVERIFY(tab->showsEmptyNote());
        page->setTab(AppPage::stability);
        page->setTab(AppPage::reviews);
        QCOMPARE(tab->model()->starFilter(), std::nullopt);
        QVERIFY(!tab->model()->unansweredOnly());
        QVERIFY(!tab->showsEmptyNote());
    }

    // Under the window's look the reply box shows five whole lines. Last: it applies the look.
    void replyBoxIsFiveLinesTall() {
        theme::apply(*qApp);
        QWidget parent;
        ReplyDialog dialog(QString(), QString(), &parent);
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QPlainTextEdit* box = field(&dialog);
        const QFontMetrics fm(box->font());
        const int inside = box->viewport()->height() - 2 * int(box->document()->documentMargin());
        QVERIFY2(inside >= 5 * fm.lineSpacing() && inside < 6 * fm.lineSpacing(),
                 qPrintable(QStringLiteral("%1 px for lines of %2").arg(inside).arg(fm.lineSpacing())));
    }
};

QTEST_MAIN(AppPageTest)
#include "app_page_test.moc"
