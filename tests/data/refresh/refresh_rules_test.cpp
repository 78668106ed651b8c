/*
 * Checks the refresh rules one at a time, away from any network or repository: review merging
 * (directly and on a worker), the status derived for an app, the fallback of Play apps and AdMob
 * values to a previous snapshot, the dropping of marks for apps now live, and sorting by title.
 * Most checks pair a `_data` slot that fills a table with a slot that reads one row through
 * QFETCH. The helpers keep rows short: reviews placed at whole seconds, and marks written as
 * "id:status" text and compared back in the same form.
 */
#include "data/refresh/refresh_steps.h"
#include "data/refresh/review_merge.h"
#include "data/refresh/status_derivation.h"
#include "kit/await.h"
#include "kit/records.h"

#include <QTest>
#include <QTimer>

using namespace veyra;
using test::app;
using test::idsOf;
using test::playApp;

// QTest can only hold these types in data-table columns and hand them to QFETCH once they are
// registered as metatypes.
Q_DECLARE_METATYPE(veyra::Listed)
Q_DECLARE_METATYPE(veyra::AppStatus)
Q_DECLARE_METATYPE(std::optional<veyra::AppStatus>)

namespace {

// The time is given in seconds and widened to microseconds (100 becomes 100000000), so in the
// tests review order follows the secs argument alone; the second argument of test::review is
// always 0 here.
Review reviewAt(const char* id, std::int64_t secs, const char* text) {
    return test::review(id, 0, QString::fromUtf8(text), DateTime::fromMicros(secs * 1000000));
}

// "id:status" items joined by ","; "" is no mark.
OrderedMap<AppStatus> marksOf(const QString& text) {
    OrderedMap<AppStatus> marks;
    // SkipEmptyParts turns the empty string into an empty map. The status lookup is dereferenced
    // without a check, so every row must use a known status name.
    for (const QString& item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(QLatin1Char(':'));
        marks.append(Text(parts[0]), *appStatusFromName(parts[1].toStdString()));
    }
    return marks;
}

// Writes the marks back in map order in the same "id:status" form, so an empty map gives "", which
// the table uses for "every mark ends".
QString marksText(const OrderedMap<AppStatus>& marks) {
    QStringList items;
    for (const auto& [id, status] : marks)
        items << id.toQString() + QLatin1Char(':') + QString::fromLatin1(appStatusName(status));
    return items.join(QLatin1Char(','));
}

} // namespace

class RefreshRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Stored reviews are a(100), b(300) and c(50); fresh ones are b(300, edited) and d(200). The
    // fresh b replaces the stored one, and c stays even though the fresh list lacks it. Sorting by
    // time gives b, d, a, c.
    void mergeKeepsStoredAndTakesFresh() {
        Review changed = reviewAt("b", 300, "now good");
        changed.stars = 5;
        changed.reply = "Thanks";
        const std::vector<Review> stored{reviewAt("a", 100, "old"), reviewAt("b", 300, "bad"),
                                         reviewAt("c", 50, "gone")};
        const std::vector<Review> fresh{changed, reviewAt("d", 200, "new")};

        const auto merged = mergeReviews(stored, fresh);
        QCOMPARE(idsOf(merged), QStringList({"b", "d", "a", "c"}));
        // The whole fresh record wins, stars and reply included, not only its text.
        QCOMPARE(merged[0], changed);

        // Nothing fresh: the stored ones, newest first.
        const std::vector<Review> unsorted{reviewAt("x", 1, ""), reviewAt("y", 3, ""), reviewAt("z", 2, "")};
        // The result is sorted even when one side is empty, whichever side that is: y(3), z(2),
        // x(1).
        QCOMPARE(idsOf(mergeReviews(unsorted, {})), QStringList({"y", "z", "x"}));
        QCOMPARE(idsOf(mergeReviews({}, unsorted)), QStringList({"y", "z", "x"}));
    }

    // The same merge on a worker: the caller's event loop turns while a long list merges.
    void mergeOfALongListLeavesTheEventLoopFree() {
        // The stored list is built newest first: s0 at 1000000 down to s199999 at 800001.
        std::vector<Review> stored;
        for (int i = 0; i < 200000; ++i)
            stored.push_back(reviewAt(qPrintable(QStringLiteral("s%1").arg(i)), 1000000 - i, "stored"));
        // s7 is edited to the newest time, so it moves to the front. "new" (1500000) comes second,
        // and the count is 200000 + 1 because s7 replaces its stored copy.
        Review changed = reviewAt("s7", 2000000, "edited");
        const std::vector<Review> fresh{changed, reviewAt("new", 1500000, "new")};
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
        // A zero-interval timer fires each time the event loop turns, so ticks > 0 shows that the
        // loop ran while the merge was awaited.
        ticker.start(0);
        const List<Review> merged = test::await(mergeReviewsAsync(List<Review>(stored), fresh));
        ticker.stop();
        QVERIFY(ticks > 0);
        QCOMPARE(merged.size(), std::size_t(200001));
        QCOMPARE(merged[0], changed);
        QCOMPARE(merged[1].id, Text("new"));
        QCOMPARE(merged[2].id, Text("s0"));
        QCOMPARE(merged.back().id, Text("s199999"));
    }

    // Each row gives the store listing, the previous status, the track releases, the suspension
    // flag and the status expected.
    void deriveStatus_data() {
        QTest::addColumn<Listed>("listed");
        QTest::addColumn<std::optional<AppStatus>>("previous");
        QTest::addColumn<QString>("releases"); // "none", or track:status items joined by ","
        QTest::addColumn<bool>("suspended");
        QTest::addColumn<AppStatus>("status");

        using S = AppStatus;
        using P = std::optional<AppStatus>;
        // An in-progress production release leads to pending (row "production in progress"). For
        // an app that was live and is now unlisted, it still ends at removed.
        const QString prodLive = QStringLiteral("production:inProgress");
        // A listing of yes outranks everything, even suspension and a previous status of removed.
        QTest::newRow("listed beats all")
            << Listed::yes << P(S::removed) << QStringLiteral("none") << true << S::live;
        // When the page gives no answer (unknown), suspension alone is enough to make the app
        // removed.
        QTest::newRow("suspended") << Listed::unknown << P(S::live) << QStringLiteral("none") << true
                                   << S::removed;
        QTest::newRow("was live, now 404, new releases")
            << Listed::no << P(S::live) << prodLive << false << S::removed;
        QTest::newRow("was removed, still 404")
            << Listed::no << P(S::removed) << QStringLiteral("internal:completed") << false << S::removed;
        QTest::newRow("production in progress") << Listed::no << P() << prodLive << false << S::pending;
        QTest::newRow("production completed after testing")
            << Listed::no << P(S::testing) << QStringLiteral("beta:completed,production:completed") << false
            << S::pending;
        QTest::newRow("internal testing only")
            << Listed::no << P(S::draft) << QStringLiteral("internal:completed,production:draft") << false
            << S::testing;
        QTest::newRow("halted production is a draft")
            << Listed::no << P() << QStringLiteral("production:halted") << false << S::draft;
        // "" means a release list that is present but empty, which gives draft. "none" means no
        // list at all, so the status falls back to the previous one (testing), or to unknown when
        // nothing came before.
        QTest::newRow("empty release list is a draft")
            << Listed::no << P(S::pending) << QStringLiteral("") << false << S::draft;
        QTest::newRow("not listed, no releases")
            << Listed::no << P(S::testing) << QStringLiteral("none") << false << S::testing;
        // Listed unknown with a previous status keeps that status, even when the releases would
        // point elsewhere.
        QTest::newRow("page failed keeps previous")
            << Listed::unknown << P(S::pending) << prodLive << false << S::pending;
        QTest::newRow("nothing known")
            << Listed::unknown << P() << QStringLiteral("none") << false << S::unknown;
        QTest::newRow("not listed, nothing known")
            << Listed::no << P() << QStringLiteral("none") << false << S::unknown;
    }
    void deriveStatus() {
        QFETCH(Listed, listed);
        QFETCH(std::optional<AppStatus>, previous);
        QFETCH(QString, releases);
        QFETCH(bool, suspended);
        QFETCH(AppStatus, status);

        std::vector<TrackRelease> list;
        // "none" becomes a null pointer, meaning the releases are not known. "" becomes a pointer
        // to an empty vector. The two are tested as separate cases.
        if (releases != QLatin1String("none")) {
            for (const QString& item : releases.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const QStringList parts = item.split(QLatin1Char(':'));
                // Only the track name and its status are filled; the remaining two fields stay
                // empty.
                list.push_back(TrackRelease{parts[0], parts[1], std::nullopt, {}});
            }
        }
        const AppStatus got = veyra::deriveStatus(
            listed, previous, releases == QLatin1String("none") ? nullptr : &list, suspended);
        // The statuses are compared by name, so a failing row prints readable names.
        QCOMPARE(appStatusName(got), appStatusName(status));
    }

    // A list that was fetched wins. If the fetch failed, the previous Play apps are used in their
    // stored order (com.z before com.a, not sorted), and the iOS app "123" is left out. With no
    // previous snapshot the result is empty.
    void playAppsFallBackToPrevious_data() {
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("withPrevious");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("listed wins over previous") << true << true << QStringList({"com.new"});
        QTest::newRow("list failed: previous Play apps in their order")
            << false << true << QStringList({"com.z", "com.a"});
        QTest::newRow("list failed, first run") << false << false << QStringList();
    }
    void playAppsFallBackToPrevious() {
        QFETCH(bool, listed);
        QFETCH(bool, withPrevious);
        QFETCH(QStringList, ids);
        const Snapshot previous =
            test::snapshotOf({app("com.z", "Zeta"), app("123", "Iota", AppStatus::live, StorePlatform::ios),
                              app("com.a", "beta")});
        std::optional<std::vector<PlayApp>> list;
        if (listed) list = std::vector<PlayApp>{playApp("com.new", "New")};
        QCOMPARE(idsOf(playAppsToAssemble(list, withPrevious ? &previous : nullptr)), ids);
    }

    // The apps com.a and com.c are live. A mark on a live app ends. "" means every mark ended.
    // "unchanged" means the function reported that nothing ended, which is not the same as an
    // empty map.
    void endedMarks_data() {
        QTest::addColumn<QString>("marks");
        QTest::addColumn<QString>("kept"); // "unchanged" when nothing ended
        // com.a is live, so its rejected mark ends. com.b is only pending, so its mark stays.
        QTest::newRow("marked app found live") << "com.a:rejected,com.b:testing"
                                               << "com.b:testing";
        QTest::newRow("every mark ends") << "com.c:removed,com.a:pending"
                                         << "";
        QTest::newRow("marks of apps not live stay") << "com.b:draft"
                                                     << "unchanged";
        QTest::newRow("no marks") << ""
                                  << "unchanged";
    }
    void endedMarks() {
        QFETCH(QString, marks);
        QFETCH(QString, kept);
        const std::vector<AppData> apps{app("com.a", "A", AppStatus::live),
                                        app("com.b", "B", AppStatus::pending),
                                        app("com.c", "C", AppStatus::live)};
        // Only apps whose status is live are kept, in input order, so com.b (pending) is skipped.
        const std::vector<Text> live = liveIds(apps);
        QCOMPARE(live, (std::vector<Text>{"com.a", "com.c"}));
        const auto left = withoutEndedMarks(marksOf(marks), live);
        // An empty optional result stands for "nothing ended" and is printed as "unchanged".
        QCOMPARE(left ? marksText(*left) : QStringLiteral("unchanged"), kept);
    }

    // Ignoring case, "Alpha" and "alpha" are equal, so they keep their input order 3 then 4.
    // "beta" sorts before "Zeta".
    void sortedByTitleIgnoresCase() {
        std::vector<AppData> apps{app("1", "beta"), app("2", "Zeta"), app("3", "Alpha"), app("4", "alpha"),
                                  app("5", "Çay")};
        // Equal titles keep their order; a letter outside ASCII sorts after z, as QString compares.
        QCOMPARE(idsOf(sortedByTitle(std::move(apps))), QStringList({"3", "4", "1", "2", "5"}));
        // An empty input gives an empty result.
        QVERIFY(sortedByTitle({}).empty());
    }

    void admobFallsBackFieldByField_data() {
        QTest::addColumn<bool>("fetched");
        QTest::addColumn<QString>("fetchedCurrency");
        QTest::addColumn<bool>("withPrevious");
        QTest::addColumn<QStringList>("apps");
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("currency");
        // A fetched currency is used as it is.
        QTest::newRow("fetched") << true << "EUR" << true << QStringList{"new"} << 1 << "EUR";
        // A fetched result with an empty currency falls back to the previous currency, TRY. With
        // no previous snapshot it falls back to USD.
        QTest::newRow("fetched without currency keeps the previous one")
            << true << "" << true << QStringList{"new"} << 1 << "TRY";
        QTest::newRow("fetched without currency, first run")
            << true << "" << false << QStringList{"new"} << 1 << "USD";
        // A failed fetch takes each value from the previous snapshot: app "old", two revenue days
        // and TRY. On a first run the result is empty, with 0 days and USD.
        QTest::newRow("failed: previous values") << false << "" << true << QStringList{"old"} << 2 << "TRY";
        QTest::newRow("failed, first run") << false << "" << false << QStringList() << 0 << "USD";
    }
    void admobFallsBackFieldByField() {
        QFETCH(bool, fetched);
        QFETCH(QString, fetchedCurrency);
        QFETCH(bool, withPrevious);
        QFETCH(QStringList, apps);
        QFETCH(int, days);
        QFETCH(QString, currency);
        Snapshot previous;
        previous.admobApps = {AdMobApp{"old", "Old", std::nullopt}};
        previous.revenue = {RevenueDay{test::march(1), "old"}, RevenueDay{test::march(2), "old"}};
        previous.currency = "TRY";
        std::optional<AdMobResult> result;
        if (fetched)
            result = AdMobResult{{AdMobApp{"new", "New", std::nullopt}},
                                 {RevenueDay{test::march(3), "new"}},
                                 Text(fetchedCurrency)};
        // The output starts with a currency that no row expects, so each row proves the field was
        // written.
        Snapshot out;
        out.currency = "XXX"; // always replaced
        takeAdMob(out, result, withPrevious ? &previous : nullptr);
        QCOMPARE(idsOf(out.admobApps), apps);
        QCOMPARE(int(out.revenue.size()), days);
        QCOMPARE(out.currency.toQString(), currency);
        // On a fallback the revenue list is expected to share its storage with the previous one
        // rather than be rebuilt.
        if (!fetched && withPrevious) QVERIFY(out.revenue.sharesWith(previous.revenue));
    }
};

// Runs the slots without a GUI application. The .moc include is needed because the Q_OBJECT class
// is defined in this .cpp file.
QTEST_GUILESS_MAIN(RefreshRulesTest)
#include "refresh_rules_test.moc"
