// The history's part for long ranges: the rating and proceeds days it keeps beside the app
// and AdMob days, and reading every app's days over a range in one pass per table.
#include "data/history/history_store.h"
#include "data/history/sqlite_stmt.h"

namespace veyra {

namespace {

using sql::exec;
using sql::Stmt;

// Keys and signatures of written rows (HistoryStore::written_), apart from the other tables' by
// their seeds.
std::uint64_t step(std::uint64_t h, std::uint64_t v) {
    // Folds v into h with an xor, a multiply, and h's own high bits added back, so the order of
    // steps changes the result.
    return (h ^ v) * 0x100000001b3ULL + (h >> 29);
}
std::uint64_t step(std::uint64_t h, std::optional<double> v) {
    // A missing value is folded in as a fixed constant instead of being skipped, so it still takes
    // up its position in the chain.
    return v ? step(h, std::hash<double>{}(*v)) : step(h, std::uint64_t(0x7f4a7c159e3779b9ULL));
}
std::uint64_t step(std::uint64_t h, std::string_view v) {
    // The length is folded in after the string's hash.
    return step(step(h, std::hash<std::string_view>{}(v)), v.size());
}

// The app of consecutive rows: looked up only when the app changes.
class AppRows {
public:
    // Keeps one lookup result per run of rows with the same app id, which works because every
    // query using it is ordered by a.id.
    explicit AppRows(HistorySpan& span) : span_(span) {}
    KeptAppDays& of(std::int64_t row, std::string_view storeId) {
        // The null check covers the first call, before any row has been seen.
        if (row != row_ || !current_) {
            row_ = row;
            // operator[] creates the app's entry the first time its store id appears.
            current_ = &span_.apps[Text(storeId)];
        }
        return *current_;
    }

private:
    HistorySpan& span_;
    std::int64_t row_ = -1;
    KeptAppDays* current_ = nullptr;
};

} // namespace

void HistoryStore::addRangeTables() {
    // IMMEDIATE takes the write lock at once, so the version check and the schema change form a
    // single step.
    exec(db_, "BEGIN IMMEDIATE");
    try {
        // Asked again inside the transaction: another program may have moved it on meanwhile.
        Stmt version(db_, "PRAGMA user_version");
        version.step();
        // Only a version-1 database is upgraded. Version 2 is left as it is, and so is any other
        // version.
        if (version.integer(0) == 1) {
            exec(db_,
                 "CREATE TABLE IF NOT EXISTS rating_days(app INTEGER, day INTEGER, daily REAL, total REAL,"
                 " PRIMARY KEY(app, day)) WITHOUT ROWID;"
                 "CREATE TABLE IF NOT EXISTS proceeds_days(app INTEGER, day INTEGER, currency TEXT,"
                 " units INTEGER, proceeds REAL, PRIMARY KEY(app, day, currency)) WITHOUT ROWID;"
                 "PRAGMA user_version=2");
        }
        exec(db_, "COMMIT");
    } catch (...) {
        // The rollback's result is ignored, so the exception that caused it is the one that is
        // rethrown.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// written_ maps each row key to the signature last written for it, so a day whose values are
// unchanged across refreshes issues no SQL. A statement is prepared only when its list has rows.
void HistoryStore::recordRangeDays(std::int64_t row, const AppData& app) {
    if (!app.ratingDays.empty()) {
        Stmt rating(db_, "INSERT INTO rating_days(app, day, daily, total) VALUES(?1, ?2, ?3, ?4)"
                         " ON CONFLICT(app, day) DO UPDATE SET daily=excluded.daily, total=excluded.total");
        for (const RatingDay& d : app.ratingDays) {
            const std::uint64_t key =
                step(step(0x7a71d5ULL, std::uint64_t(row)), std::uint64_t(d.day.microsSinceEpoch()));
            const std::uint64_t sig = step(step(0, d.dailyAverage), d.totalAverage);
            auto [it, fresh] = written_.try_emplace(key, sig);
            // try_emplace stores the signature on the first sighting. When the key was already
            // present with an equal signature, the row is skipped. For example, the same day with
            // the same two averages in a second refresh is skipped.
            if (!fresh && it->second == sig) continue;
            it->second = sig;
            rating.bind(1, row)
                .bind(2, d.day.microsSinceEpoch())
                .bind(3, d.dailyAverage)
                .bind(4, d.totalAverage)
                .run();
        }
    }
    if (!app.proceeds.empty()) {
        Stmt proceeds(db_, "INSERT INTO proceeds_days(app, day, currency, units, proceeds)"
                           " VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(app, day, currency) DO UPDATE SET"
                           " units=excluded.units, proceeds=excluded.proceeds");
        for (const ProceedsDay& d : app.proceeds) {
            const std::uint64_t key =
                step(step(step(0x9c0eedULL, std::uint64_t(row)), std::uint64_t(d.day.microsSinceEpoch())),
                     d.currency.view());
            const std::uint64_t sig =
                step(step(0, std::uint64_t(d.units)), std::optional<double>(d.proceeds));
            auto [it, fresh] = written_.try_emplace(key, sig);
            if (!fresh && it->second == sig) continue;
            it->second = sig;
            proceeds.bind(1, row)
                .bind(2, d.day.microsSinceEpoch())
                .bind(3, d.currency.view())
                .bind(4, d.units);
            proceeds.bind(5, std::optional<double>(d.proceeds)).run();
        }
    }
}

HistorySpan HistoryStore::span(DateTime from) const {
    HistorySpan out;
    out.from = from;
    const std::int64_t since = from.microsSinceEpoch();
    // Each app's rows are one seek into its primary key, already by day.
    {
        Stmt q(db_,
               "SELECT a.id, a.store_id, d.day, d.installs, d.uninstalls, d.devices, d.crash, d.user_crash,"
               " d.anr, d.user_anr, d.users FROM apps a JOIN app_days d ON d.app = a.id AND d.day >= ?1"
               " ORDER BY a.id, d.day");
        q.bind(1, since);
        AppRows apps(out);
        while (q.step()) {
            KeptAppDays& kept = apps.of(q.integer(0), q.text(1));
            const DateTime day = DateTime::fromMicros(q.integer(2));
            // An install row is kept only when installs are present. Its other two counts are read
            // as integers.
            if (!q.isNull(3)) kept.installs.push_back({day, q.integer(3), q.integer(4), q.integer(5)});
            // A vitals row is kept when crash, ANR or users is present. A row with only installs
            // therefore adds no vitals day.
            if (!q.isNull(6) || !q.isNull(8) || !q.isNull(10))
                kept.vitals.push_back({day, q.maybe<double>(6), q.maybe<double>(7), q.maybe<double>(8),
                                       q.maybe<double>(9), q.maybe<std::int64_t>(10)});
        }
    }
    {
        Stmt q(db_, "SELECT a.id, a.store_id, d.day, d.daily, d.total FROM apps a JOIN rating_days d"
                    " ON d.app = a.id AND d.day >= ?1 ORDER BY a.id, d.day");
        q.bind(1, since);
        AppRows apps(out);
        while (q.step())
            apps.of(q.integer(0), q.text(1))
                .ratings.push_back(
                    {DateTime::fromMicros(q.integer(2)), q.maybe<double>(3), q.maybe<double>(4)});
    }
    {
        Stmt q(db_, "SELECT a.id, a.store_id, d.day, d.currency, d.units, d.proceeds FROM apps a JOIN"
                    " proceeds_days d ON d.app = a.id AND d.day >= ?1 ORDER BY a.id, d.day, d.currency");
        q.bind(1, since);
        AppRows apps(out);
        while (q.step())
            apps.of(q.integer(0), q.text(1))
                .proceeds.push_back(
                    {DateTime::fromMicros(q.integer(2)), Text(q.text(3)), q.integer(4), q.real(5)});
    }
    {
        Stmt q(db_,
               "SELECT admob, day, earnings, impressions, requests, matched FROM admob_days WHERE day >= ?1");
        q.bind(1, since);
        while (q.step())
            out.revenue.push_back({DateTime::fromMicros(q.integer(1)), Text(q.text(0)), q.real(2),
                                   q.integer(3), q.integer(4), q.integer(5)});
    }
    {
        // Covers the whole table, not just days from `from`, so the caller learns how far back the
        // AdMob days go. It stays unset when the table is empty.
        Stmt q(db_, "SELECT min(day) FROM admob_days");
        if (q.step() && !q.isNull(0)) out.revenueSince = DateTime::fromMicros(q.integer(0));
    }
    return out;
}

} // namespace veyra
