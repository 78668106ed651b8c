/*
 * Checks how a history of older days widens the ranges computed over a snapshot. A fixed clock
 * anchors every day: ninetyDays builds a snapshot of 90 days at 1 install and 1.0 earned a day,
 * keptSince builds a history span at 2 a day reaching a chosen number of days back, and
 * withHistory joins the two before Metrics sums a range over the result. Other tests open
 * HistoryStore on a hand-built first-schema sqlite file to check its migration, write and read
 * back rating and proceeds days, and check when RangeLoader's cache keeps a loaded range and when
 * it drops it.
 */
#include "data/history/history.h"
#include "figures/history_figures.h"
#include "figures/metrics.h"
#include "kit/await.h"
#include "kit/records.h"
#include "state/range_loader.h"

#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

using namespace veyra;

namespace {

// Every day and every "now" in this file counts from this fixed local midnight, so results do not
// move with the wall clock, except in the loader test, which reads back from the wall clock's
// today.
const DateTime midnight = DateTime::local(2025, 3, 10);
DateTime fixedNow() {
    // Noon of the fixed day: later than every day(k) with k ≥ 0. It is handed to snapshots and
    // Metrics as now.
    return midnight.addSecs(12 * 3600);
}
// The local midnight `k` whole days before the fixed day, as ranges count back.
DateTime day(int k) {
    // k = 1 is the day before the fixed day; day(0) would be the fixed day itself.
    return midnight.addSecs(-std::int64_t(k) * 86400);
}

// One app and its AdMob app: the snapshot keeps 90 days at 1 a day.
SnapshotPtr ninetyDays() {
    AppData a = test::app("com.a", "Alpha", AppStatus::live);
    std::vector<InstallDay> installs;
    std::vector<RevenueDay> revenue;
    // Oldest first, from k = 90 down to 1, so the lists run forward in time; the fixed day itself
    // has no entry.
    for (int k = 90; k >= 1; --k) {
        installs.push_back(test::installDay(day(k), 1));
        // Each revenue day earns 1.0 with 10 impressions, which the year test counts as 90.0 and
        // 900 over the snapshot's days.
        revenue.push_back(test::earning("ca-1", day(k), 1.0, 10));
    }
    a.installs = List<InstallDay>(std::move(installs));
    Snapshot s = test::snapshotOf({a}, fixedNow());
    // Ties the AdMob app ca-1 to the package com.a, the key the tests later pass to revenueFor.
    s.admobApps = {test::admob("ca-1", "Alpha", Text("com.a"))};
    s.revenue = List<RevenueDay>(std::move(revenue));
    return std::make_shared<const Snapshot>(std::move(s));
}

// What the history keeps from `oldest` days back: 2 a day, the snapshot's days included.
HistorySpan keptSince(int oldest) {
    HistorySpan span;
    // from lies two years back whatever oldest is; the kept days themselves start only at
    // day(oldest).
    span.from = day(730);
    KeptAppDays& kept = span.apps[Text("com.a")];
    // Days oldest..1 overlap the snapshot's days 90..1 whenever oldest ≥ 90, at a different figure
    // (2 against 1), so a test can tell whose figure a joined day carries.
    for (int k = oldest; k >= 1; --k) {
        kept.installs.push_back(test::installDay(day(k), 2));
        span.revenue.push_back(test::earning("ca-1", day(k), 2.0, 20));
    }
    // The first kept AdMob day; the tests expect daily earnings to begin here when it is later
    // than the range's start.
    span.revenueSince = day(oldest);
    return span;
}

Metrics over(const RangedSnapshot& ranged, Range range) {
    Metrics m(ranged.snapshot, range, {}, &fixedNow);
    // reachBack hands the joined result's first day and first AdMob day to the Metrics; the year
    // and whole checks depend on it.
    m.reachBack(ranged.firstDay, ranged.revenueSince);
    return m;
}

void exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    // Fails the current test with sqlite's message, or "?" when none is given. The text is copied
    // before sqlite3_free releases it, and QFAIL returns from this void helper, not from the
    // calling test.
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const QByteArray text(error ? error : "?");
        sqlite3_free(error);
        QFAIL(text.constData());
    }
}

int userVersion(const QString& path) {
    sqlite3* db = nullptr;
    // Opened read-only, so reading the version cannot change the file.
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr);
    sqlite3_step(s);
    const int v = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return v;
}

} // namespace

class HistoryRangesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void yearSumsHistoryDaysAndComparesWhenTheYearBeforeIsKept_data() {
        // oldest = 730 keeps days 366–730, the whole year before the year; 729 misses the oldest
        // of them, and 90 keeps nothing the snapshot does not already have.
        QTest::addColumn<int>("oldest");
        QTest::addColumn<bool>("compared");
        QTest::newRow("two whole years kept") << 730 << true;
        QTest::newRow("a day short of the year before") << 729 << false;
        QTest::newRow("only the snapshot's days") << 90 << false;
    }
    void yearSumsHistoryDaysAndComparesWhenTheYearBeforeIsKept() {
        QFETCH(int, oldest);
        QFETCH(bool, compared);
        const RangedSnapshot ranged = withHistory(ninetyDays(), keptSince(oldest));
        const Metrics year = over(ranged, Range::year);
        const AppData& a = year.snapshot().apps[0];
        // Days 1–90 are the snapshot's (1 a day), the older ones of the year the history's (2).
        const int older = std::min(oldest, 365) - 90;
        // For oldest = 730: older = 365 − 90 = 275, so installs are 90 + 550 = 640, earnings 640.0
        // and impressions 900 + 5500 = 6400; for oldest = 90, older is 0 and only the snapshot
        // counts.
        QCOMPARE(year.installSum(a), std::int64_t(90 + 2 * older));
        QCOMPARE(year.totals().earnings, 90.0 + 2.0 * older);
        QCOMPARE(year.revenueFor("com.a").impressions, std::int64_t(900 + 20 * older));
        // From the year's start, or the first kept AdMob day when later (unknown days are not 0),
        // to the last earning day.
        QCOMPARE(int(year.dailyEarnings().size()), std::min(oldest, 365));
        QCOMPARE(year.dailyEarnings().front().first, day(std::min(oldest, 365)));
        // The earlier year, days 366–730, lies wholly in the history at 2.0 a day, giving 730.0.
        // With one of those days missing (oldest = 729) there is no comparison at all, not a
        // partial one.
        const std::optional<RevenueTotals> before = year.previousPeriod();
        QCOMPARE(before.has_value(), compared);
        if (compared) QCOMPARE(before->earnings, 2.0 * 365);
        // The snapshot's own ranges do not change with a history behind them.
        const Metrics d90(ranged.snapshot, Range::d90, {}, &fixedNow);
        // d90 is built over the joined snapshot without reachBack. Its 90 days carry the
        // snapshot's figure of 1, and the test expects its comparison in every row, oldest = 90
        // included.
        QCOMPARE(d90.installSum(a), std::int64_t(90));
        QVERIFY(d90.previousPeriod().has_value());
    }

    void wholeHistoryStartsAtTheFirstKeptDayAndHasNoComparison() {
        const RangedSnapshot ranged = withHistory(ninetyDays(), keptSince(500));
        // firstDay is the oldest kept day, 500 back, not the span's from of 730 back.
        QCOMPARE(ranged.firstDay, std::optional<DateTime>(day(500)));
        const Metrics all = over(ranged, Range::whole);
        QCOMPARE(all.start(), day(500));
        // 90 snapshot days at 1 plus the 410 older history days at 2: 90 + 820 = 910.
        QCOMPARE(all.installSum(all.snapshot().apps[0]), std::int64_t(90 + 2 * 410));
        QCOMPARE(all.dailyEarnings().front().first, day(500));
        // One entry per day from day(500) through day(1): 500 entries.
        QCOMPARE(int(all.dailyEarnings().size()), 500);
        // The whole range has nothing before it to compare against.
        QVERIFY(!all.previousPeriod());
    }

    void aFirstSchemaDatabaseGainsTheNewTablesAndKeepsItsRows() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        {
            sqlite3* db = nullptr;
            QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
            // The first schema as its writers left it.
            exec(db,
                 "CREATE TABLE meta(key TEXT PRIMARY KEY, value) WITHOUT ROWID;"
                 "CREATE TABLE apps(id INTEGER PRIMARY KEY, store_id TEXT NOT NULL UNIQUE, title TEXT, ios "
                 "INTEGER);"
                 "CREATE TABLE app_days(app INTEGER, day INTEGER, installs INTEGER, uninstalls INTEGER,"
                 " devices INTEGER, crash REAL, user_crash REAL, anr REAL, user_anr REAL, users INTEGER,"
                 " PRIMARY KEY(app, day)) WITHOUT ROWID;"
                 "CREATE TABLE admob_days(admob TEXT, day INTEGER, earnings REAL, impressions INTEGER,"
                 " requests INTEGER, matched INTEGER, PRIMARY KEY(admob, day)) WITHOUT ROWID;"
                 "CREATE TABLE reviews(id INTEGER PRIMARY KEY, app INTEGER NOT NULL, key INTEGER NOT NULL "
                 "UNIQUE,"
                 " rid TEXT NOT NULL, author TEXT, stars INTEGER, text TEXT, time INTEGER, lang TEXT,"
                 " version TEXT, device TEXT, reply TEXT, sig INTEGER, changed INTEGER NOT NULL DEFAULT 0);"
                 "CREATE TABLE review_versions(review INTEGER, seen INTEGER, stars INTEGER, text TEXT,"
                 " time INTEGER, reply TEXT, PRIMARY KEY(review, seen)) WITHOUT ROWID;"
                 "CREATE VIRTUAL TABLE review_fts USING fts5(body, content='',"
                 " tokenize='unicode61 remove_diacritics 2');"
                 "PRAGMA user_version=1;");
            // meta's refresh value and the day columns hold microseconds since the epoch, which
            // the reads below expect back. QString::arg fills all three %2 markers with day(600).
            const QByteArray rows =
                QStringLiteral("INSERT INTO meta VALUES('refresh', %1);"
                               "INSERT INTO apps VALUES(1, 'com.a', 'Alpha', 0);"
                               "INSERT INTO app_days(app, day, installs, uninstalls, devices)"
                               " VALUES(1, %2, 7, 1, 50);"
                               "INSERT INTO admob_days VALUES('ca-1', %2, 3.5, 40, 50, 45);"
                               "INSERT INTO reviews(id, app, key, rid, stars, text, time)"
                               " VALUES(1, 1, 99, 'r1', 4, 'old words', %2);"
                               "INSERT INTO review_fts(rowid, body) VALUES(1, 'old words');")
                    .arg(fixedNow().microsSinceEpoch())
                    .arg(day(600).microsSinceEpoch())
                    .toUtf8();
            exec(db, rows.constData());
            sqlite3_close(db);
        }
        // The first open migrates the file and must keep every row; the second open of the
        // migrated file must read the same rows.
        for (int opened = 0; opened < 2; ++opened) { // the second open finds it done
            auto store = HistoryStore::open(path);
            // A span from day(700) takes in the rows at day(600).
            const HistorySpan span = store->span(day(700));
            QCOMPARE(span.apps.size(), std::size_t(1));
            const KeptAppDays& kept = span.apps.at(Text("com.a"));
            QCOMPARE(kept.installs.size(), std::size_t(1));
            QCOMPARE(kept.installs[0].installs, std::int64_t(7));
            QCOMPARE(span.revenue.size(), std::size_t(1));
            // The only AdMob row is at day(600), so that is where revenueSince starts.
            QCOMPARE(span.revenueSince, std::optional<DateTime>(day(600)));
            ReviewSearch q;
            q.text = QStringLiteral("words");
            // The review is found by a word of its indexed text, so after migration the full-text
            // index still answers.
            QCOMPARE(store->search(q).size(), std::size_t(1));
            // lastRefresh is read from meta's refresh row.
            QCOMPARE(store->lastRefresh(), std::optional<DateTime>(fixedNow()));
        }
        // After both opens the file carries the current schema number.
        QCOMPARE(userVersion(path), HistoryStore::currentSchema);
    }

    void ratingAndProceedsDaysAreKeptAndReadBack() {
        QTemporaryDir dir;
        auto store = HistoryStore::open(dir.filePath(QStringLiteral("history.sqlite")));
        AppData a = test::app("com.a", "Alpha", AppStatus::live);
        // day(400) has a daily rating and a total; day(3) has only the total.
        a.ratingDays = {RatingDay{day(400), 4.5, 4.2}, RatingDay{day(3), std::nullopt, 4.3}};
        AppData ios = test::app("1234", "Beta", AppStatus::live, StorePlatform::ios);
        // Two currencies on one day are two rows; the test expects all three proceeds days back.
        ios.proceeds = {ProceedsDay{day(400), Text("EUR"), 3, 2.1},
                        ProceedsDay{day(400), Text("USD"), 1, 0.7},
                        ProceedsDay{day(2), Text("EUR"), -1, -0.7}};
        store->record(test::snapshotOf({a, ios}, fixedNow()));
        // A later refresh changes a day: the new figures replace the old.
        a.ratingDays = {RatingDay{day(3), 3.0, 4.25}};
        // The second refresh lists only day(3): the rating the first refresh wrote for day(400)
        // must survive.
        store->record(test::snapshotOf({a, ios}, fixedNow().addSecs(3600)));

        // A span from the epoch reads everything kept.
        const HistorySpan all = store->span(DateTime::fromMicros(0));
        const KeptAppDays& alpha = all.apps.at(Text("com.a"));
        QCOMPARE(alpha.ratings.size(), std::size_t(2));
        QCOMPARE(alpha.ratings[0], (RatingDay{day(400), 4.5, 4.2}));
        // Ratings come back oldest first, and day(3) carries the second refresh's figures.
        QCOMPARE(alpha.ratings[1], (RatingDay{day(3), 3.0, 4.25}));
        const KeptAppDays& beta = all.apps.at(Text("1234"));
        QCOMPARE(beta.proceeds.size(), std::size_t(3));
        QCOMPARE(beta.proceeds[1].currency, Text("USD"));
        QCOMPARE(beta.proceeds[2].units, std::int64_t(-1));
        // No AdMob day was recorded, so no revenue start is known.
        QVERIFY(!all.revenueSince); // no AdMob day kept

        // From 30 days back, only day(3)'s rating and day(2)'s proceeds remain.
        const HistorySpan recent = store->span(day(30));
        QCOMPARE(recent.apps.at(Text("com.a")).ratings.size(), std::size_t(1));
        QCOMPARE(recent.apps.at(Text("1234")).proceeds.size(), std::size_t(1));
    }

    void theSnapshotKeepsItsOwnDaysWhenJoined() {
        const SnapshotPtr snapshot = ninetyDays();
        // Covers days 100..1, while the snapshot covers 90..1.
        HistorySpan span = keptSince(100);
        const RangedSnapshot ranged = withHistory(snapshot, span);
        const AppData& a = ranged.snapshot->apps[0];
        // Days 1–90 are in both, so the join holds 100 days, not 190.
        QCOMPARE(a.installs.size(), std::size_t(100));
        for (std::size_t i = 1; i < a.installs.size(); ++i)
            QVERIFY(a.installs[i - 1].day < a.installs[i].day);
        QCOMPARE(a.installs.back().installs, std::int64_t(1)); // the snapshot's figure, not the history's
        QCOMPARE(a.installs.front().installs, std::int64_t(2));
        QCOMPARE(ranged.snapshot->revenue.size(), std::size_t(100));
        // The joined snapshot shares its reviews list with the original rather than holding
        // another.
        QVERIFY(a.reviews.sharesWith(snapshot->apps[0].reviews));
    }

    void loadedRangesAreKeptUntilTheHistoryOrSnapshotChanges() {
        QTemporaryDir dir;
        const SnapshotPtr snapshot = ninetyDays();
        // The history reads the current snapshot through this callback.
        auto history = std::make_shared<History>(dir.path(), [snapshot] { return snapshot; });
        auto loader = std::make_shared<RangeLoader>([history] { return history; });
        // Nothing is cached before the first load.
        QVERIFY(!loader->cached(Range::year, snapshot));
        const auto first = test::await(loader->load(Range::year, snapshot));
        QVERIFY(first);
        QCOMPARE(loader->cached(Range::year, snapshot), first);
        // The cache is per range: a loaded year says nothing of the whole range.
        QVERIFY(!loader->cached(Range::whole, snapshot));
        // The fresh history adds no days yet, so the year holds the snapshot's 90.
        QCOMPARE(first->snapshot->apps[0].installs.size(), std::size_t(90));

        // A refresh written to the history: what was loaded is older than what is kept.
        Snapshot next = *snapshot;
        AppData a = next.apps[0];
        // The loader reads back from the wall clock's today.
        a.installs = {test::installDay(DateTime::now().toLocal().startOfDay().addSecs(-200 * 86400), 9)};
        next.apps = {a};
        test::await(history->record(std::make_shared<const Snapshot>(next)));
        // Recording into the history drops the cached year, though the snapshot passed in is the
        // same.
        QVERIFY(!loader->cached(Range::year, snapshot));
        const auto second = test::await(loader->load(Range::year, snapshot));
        // The snapshot's 90 days plus the one recorded day, 200 days back from today.
        QCOMPARE(second->snapshot->apps[0].installs.size(), std::size_t(91));
        QCOMPARE(loader->cached(Range::year, snapshot), second);
        // A fresh ninetyDays() holds equal figures in other lists, and the cache does not answer
        // for it.
        QVERIFY(!loader->cached(Range::year, ninetyDays())); // other day lists

        // A reply changes the reviews only: the year is there at once, with the reply.
        const AppData& shown = snapshot->apps[0];
        const auto replied = std::make_shared<const Snapshot>(snapshot->withApps(
            {shown.withReviews({test::review("r1", 5, QStringLiteral("good"), day(1), Text("thanks"))})}));
        // The replied snapshot differs only in its reviews. The cached year is reused without a
        // load, with the new reviews put in.
        const auto again = loader->cached(Range::year, replied);
        QVERIFY(again);
        QCOMPARE(again->snapshot->apps[0].reviews[0].reply, MaybeText(Text("thanks")));
        // The install days are the same storage as the second load's, not a new join.
        QVERIFY(again->snapshot->apps[0].installs.sharesWith(second->snapshot->apps[0].installs));
        QCOMPARE(loader->cached(Range::year, replied), again);
    }
};

// Runs the tests with a core application only, no GUI.
QTEST_GUILESS_MAIN(HistoryRangesTest)
#include "history_ranges_test.moc"
