// The reviews tab over the history: the kept and imported reviews of the range beside the
// snapshot's, read when the tab is open.
#include "data/history/history.h"
#include "figures/metrics.h"
#include "kit/await.h"
#include "kit/children.h"
#include "kit/records.h"
#include "kit/scripted_controller.h"
#include "l10n.h"
#include "ui/app_page/app_page.h"
#include "ui/app_page/app_page_logic.h"
#include "ui/app_page/kept_reviews.h"
#include "ui/app_page/reply_book.h"
#include "ui/app_page/reviews_list.h"
#include "ui/components/toast.h"
#include "ui/style/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace veyra;
using namespace veyra::app_page;

namespace {

using test::review;

constexpr const char* appId = "com.example.kept";

DateTime daysAgo(int days) {
    return DateTime::now().addSecs(-std::int64_t(days) * 24 * 3600);
}

QStringList idsOf(const ReviewsModel& model) {
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids << model.review(row).id.toQString();
    return ids;
}

// A history that kept an earlier refresh (a review since left out of the snapshot, and an older
// form of one the snapshot still holds) and imported the reports (a month of last year, a row
// without a review link).
struct Fixture {
    QTemporaryDir dir;
    std::shared_ptr<History> history;
    test::ScriptedController controller;
    AppData current;

    Fixture() {
        history = std::make_shared<History>(dir.path(), [] { return SnapshotPtr(); });
        AppData earlier =
            test::app(appId, "Kept")
                .withReviews({review("gp:kept", 3, QStringLiteral("Kept since spring"), daysAgo(200)),
                              review("gp:both", 2, QStringLiteral("Crashes on start"), daysAgo(3))});
        // Another app's review is never listed.
        AppData other = test::app("com.example.other")
                            .withReviews({review("gp:other", 2, QStringLiteral("Other app"), daysAgo(1))});
        test::await(history->record(test::sharedSnapshotOf({earlier, other})));
        test::await(history->importReports(
            appId, QStringLiteral("Kept"),
            {review("report:1700000000000", 1, QStringLiteral("From a report"), daysAgo(400)),
             review("gp:imported", 4, QStringLiteral("Imported last month"), daysAgo(20))},
            {}, 2));
        current =
            test::app(appId, "Kept")
                .withReviews({review("gp:fresh", 5, QStringLiteral("Fresh"), daysAgo(0)),
                              review("gp:both", 5, QStringLiteral("Fixed now"), daysAgo(2), Text("Thanks"))});
        controller.history = history;
        controller.setState(test::readyState({current}));
    }

    void show(AppPage& page, Range range) {
        page.setData(std::make_shared<const Metrics>(controller.state().snapshot, range));
    }
};

} // namespace

class KeptReviewsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        L10n::setLang(AppLang::en);
        theme::apply(*qApp);
    }

    void merge() {
        const List<Review> snapshot{review("b", 5, "new", daysAgo(1)), review("d", 3, "x", daysAgo(5))};
        // Nothing new: the snapshot's own list, shared.
        QVERIFY(withKeptReviews(snapshot, {review("b", 1, "old", daysAgo(1))}).sharesWith(snapshot));
        const List<Review> merged =
            withKeptReviews(snapshot, {review("a", 4, "a", daysAgo(0)), review("b", 1, "old", daysAgo(1)),
                                       review("c", 2, "c", daysAgo(3))});
        QStringList ids;
        for (const Review& r : merged)
            ids << r.id.toQString();
        QCOMPARE(ids, (QStringList{"a", "b", "c", "d"}));
        QCOMPARE(merged[1].text.toQString(), QStringLiteral("new"));
        // The average covers the range, the bars the whole list.
        const ReviewsSummary s = summarizeShown(merged, daysAgo(2));
        QCOMPARE(s.average, std::optional<double>(4.5));
        QCOMPARE(s.counts, (std::array<std::int64_t, 5>{0, 1, 1, 1, 1}));
        QCOMPARE(s.total, 4);
    }

    void rangesReadTheirReviews_data() {
        QTest::addColumn<int>("days");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("counts"); // 5 stars first
        QTest::newRow("28 days") << 28 << QStringList{"gp:fresh", "gp:both", "gp:imported"}
                                 << QStringList{"2", "1", "0", "0", "0"};
        QTest::newRow("1 year") << 365 << QStringList{"gp:fresh", "gp:both", "gp:imported", "gp:kept"}
                                << QStringList{"2", "1", "1", "0", "0"};
        QTest::newRow("all") << 0
                             << QStringList{"gp:fresh", "gp:both", "gp:imported", "gp:kept",
                                            "report:1700000000000"}
                             << QStringList{"2", "1", "1", "0", "1"};
    }
    void rangesReadTheirReviews() {
        QFETCH(int, days);
        QFETCH(QStringList, ids);
        QFETCH(QStringList, counts);
        Fixture f;
        AppPage page(AppPageServices{&f.controller, nullptr, {}}, QString::fromLatin1(appId));
        page.resize(900, 700);
        const Range range = *Range::ofDays(days);
        f.show(page, range);
        ReviewsTab* tab = page.reviewsTab();
        // Not read before the tab opens.
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(f.controller.argsOf(QStringLiteral("keptReviews")).isEmpty());
        page.setTab(AppPage::reviews);
        QCOMPARE(f.controller.argsOf(QStringLiteral("keptReviews")).size(), 1);
        QTRY_COMPARE(idsOf(*tab->model()), ids);
        QVERIFY(!tab->loadingKept());
        // The snapshot's form of a review in both.
        const Review& both = tab->model()->review(1);
        QCOMPARE(both.text.toQString(), QStringLiteral("Fixed now"));
        QCOMPARE(both.stars, 5);
        QCOMPARE(tab->barCounts(), counts);

        // Filters apply to every shown review.
        tab->setUnansweredOnly(true);
        QCOMPARE(tab->model()->rowCount(), ids.size() - 1);
        tab->setUnansweredOnly(false);
        tab->setStarFilter(4);
        QCOMPARE(idsOf(*tab->model()), QStringList{"gp:imported"});
    }

    // A long list from the history replaces the painted rows only once its cards are measured:
    // the snapshot's rows stay shown (with the mark) until the whole list takes their place.
    void longListReplacesTheRowsOnceMeasured() {
        Fixture f;
        std::vector<Review> many;
        for (int i = 0; i < 300; ++i)
            many.push_back(review(qPrintable(QStringLiteral("gp:old%1").arg(i)), 1 + i % 5,
                                  QStringLiteral("Kept review number %1").arg(i), daysAgo(30 + i)));
        test::await(f.history->importReports(appId, QStringLiteral("Kept"), many, {}, 1));
        AppPage page(AppPageServices{&f.controller, nullptr, {}}, QString::fromLatin1(appId));
        page.resize(900, 700);
        f.show(page, Range::whole);
        page.show();
        ReviewsTab* tab = page.reviewsTab();
        QList<int> shown;
        connect(tab->model(), &QAbstractItemModel::modelReset, this,
                [&] { shown << tab->model()->rowCount(); });
        page.setTab(AppPage::reviews);
        QCOMPARE(tab->model()->rowCount(), 2);
        QVERIFY(tab->loadingKept());
        QTRY_VERIFY(!tab->loadingKept());
        QCOMPARE(tab->model()->rowCount(), 305);
        QCOMPARE(shown.last(), 305);
        for (int count : shown)
            QVERIFY2(count == 2 || count == 305, qPrintable(QString::number(count)));
        QVERIFY(!test::child<QLabel>(&page, "loadingKept")->isVisible());
        QTRY_VERIFY(tab->view()->indexAt(QPoint(20, 20)).isValid());
    }

    // A report's row without a review link has no Reply: not painted, not an action, no key.
    void reportReviewHasNoReply() {
        Fixture f;
        AppPage page(AppPageServices{&f.controller, nullptr, {}}, QString::fromLatin1(appId));
        page.resize(900, 700);
        f.show(page, Range::whole);
        page.show();
        page.setTab(AppPage::reviews);
        ReviewsTab* tab = page.reviewsTab();
        QTRY_COMPARE(tab->model()->rowCount(), 5);
        const int report = int(idsOf(*tab->model()).indexOf("report:1700000000000"));
        const int imported = int(idsOf(*tab->model()).indexOf("gp:imported"));
        QVERIFY(!canAnswer(tab->model()->review(report)));
        QVERIFY(!tab->view()->canReply(report));
        QVERIFY(tab->view()->canReply(imported));
        const ReviewCardFonts fonts = reviewCardFonts(tab->view()->font());
        const ReviewCardLayout l = layoutReviewCard(tab->model()->review(report), 600, fonts);
        QVERIFY(l.button.isEmpty());
        QVERIFY(l.reply.isEmpty());
        QCOMPARE(reviewCardHeight(tab->model()->review(report), 600, fonts), l.height);
        QVERIFY(!layoutReviewCard(tab->model()->review(imported), 600, fonts).button.isEmpty());

        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(tab->view());
        QVERIFY(list);
        auto actionsOf = [&](int row) {
            QAccessibleInterface* item = list->child(row);
            return item && item->actionInterface() ? item->actionInterface()->actionNames() : QStringList();
        };
        QVERIFY(!actionsOf(report).contains(QStringLiteral("Reply")));
        QVERIFY(actionsOf(report).contains(QStringLiteral("Copy text")));
        QVERIFY(actionsOf(imported).contains(QStringLiteral("Reply")));

        QSignalSpy asked(tab->view(), &ReviewsView::replyRequested);
        tab->view()->setCurrentIndex(tab->model()->index(report));
        QTest::keyClick(tab->view(), Qt::Key_Return);
        QCOMPARE(asked.count(), 0);
    }

    // While the history is read the snapshot's reviews show with a loading mark; a range switch
    // reads again and only the latest read is shown; a failed read is a toast over the
    // snapshot's list.
    void loadingSwitchingAndFailure() {
        Fixture f;
        QWidget window;
        new ToastArea(&window);
        auto* page =
            new AppPage(AppPageServices{&f.controller, nullptr, {}}, QString::fromLatin1(appId), &window);
        window.resize(900, 700);
        page->resize(900, 700);
        f.show(*page, Range::d28);
        window.show();
        ReviewsTab* tab = page->reviewsTab();
        auto* mark = test::child<QLabel>(page, "loadingKept");
        f.controller.hold(QStringLiteral("keptReviews"));
        page->setTab(AppPage::reviews);
        QVERIFY(tab->loadingKept());
        QVERIFY(mark->isVisible());
        QCOMPARE(mark->text(), QStringLiteral("Loading earlier reviews…"));
        QCOMPARE(idsOf(*tab->model()), (QStringList{"gp:fresh", "gp:both"}));

        // Switched to "All" before the first read ended: that read is dropped.
        f.show(*page, Range::whole);
        QCOMPARE(f.controller.waiting(QStringLiteral("keptReviews")), 2);
        f.controller.release(QStringLiteral("keptReviews"));
        QTRY_VERIFY(!tab->loadingKept());
        QCOMPARE(tab->model()->rowCount(), 5);
        QVERIFY(!mark->isVisible());
        const QStringList asked = f.controller.argsOf(QStringLiteral("keptReviews"));
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked[1], QStringLiteral("%1|1970-01-01").arg(appId));

        // The same data and range again: nothing read.
        f.show(*page, Range::whole);
        QCOMPARE(f.controller.argsOf(QStringLiteral("keptReviews")).size(), 2);

        f.controller.fail(QStringLiteral("keptReviews"), HistoryError(QStringLiteral("disk I/O error")));
        f.show(*page, Range::year);
        QTRY_COMPARE(ToastArea::of(page)->current(),
                     QStringLiteral("Couldn't read the earlier reviews: disk I/O error"));
        QVERIFY(!tab->loadingKept());
        QCOMPARE(idsOf(*tab->model()), (QStringList{"gp:fresh", "gp:both"}));
        QCOMPARE(f.controller.argsOf(QStringLiteral("keptReviews")).size(), 3);

        // Opening the tab again tries once more.
        f.controller.succeed(QStringLiteral("keptReviews"));
        page->setTab(AppPage::revenue);
        page->setTab(AppPage::reviews);
        QTRY_COMPARE(tab->model()->rowCount(), 4);

        // New data over the same range keeps the joined list while the history is read again,
        // and a reply published to a review only the history holds shows on it.
        ReplyBook::instance().published(QString::fromLatin1(appId), QStringLiteral("gp:imported"),
                                        QStringLiteral("Thanks!"));
        f.controller.hold(QStringLiteral("keptReviews"));
        f.controller.setState(test::readyState({f.current.withReviews(
            List<Review>(std::vector<Review>(f.current.reviews.begin(), f.current.reviews.end())))}));
        f.show(*page, Range::year);
        QVERIFY(tab->loadingKept());
        QCOMPARE(tab->model()->rowCount(), 4);
        const int imported = int(idsOf(*tab->model()).indexOf("gp:imported"));
        QCOMPARE(tab->model()->review(imported).reply, MaybeText(Text("Thanks!")));
        QVERIFY(!tab->view()->canReply(imported));
        f.controller.release(QStringLiteral("keptReviews"));
        QTRY_VERIFY(!tab->loadingKept());
        QCOMPARE(idsOf(*tab->model()), (QStringList{"gp:fresh", "gp:both", "gp:imported", "gp:kept"}));
    }
};

QTEST_MAIN(KeptReviewsTest)
#include "kept_reviews_test.moc"
