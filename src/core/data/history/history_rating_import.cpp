#include "data/history/history_store.h"
#include "l10n.h"

#include <sqlite3.h>

namespace veyra {

void HistoryStore::importRatingDays(std::string_view appId, std::string_view title,
                                    const std::vector<RatingDay>& days) {
    if (days.empty()) return;
    write([&] {
        const std::int64_t row = appRow(appId, title, false);
        // A day a refresh wrote came from the same report, read more recently: it stays.
        static constexpr char sql[] = "INSERT INTO rating_days(app, day, daily, total) VALUES(?1, ?2, ?3, ?4)"
                                      " ON CONFLICT(app, day) DO NOTHING";
        sqlite3_stmt* s = nullptr;
        const auto check = [&](int rc) {
            if (rc == SQLITE_OK || rc == SQLITE_DONE) return;
            const QString text =
                t("Geçmiş veritabanı: ", "History database: ") + QString::fromUtf8(sqlite3_errmsg(db_));
            sqlite3_finalize(s);
            const int primary = rc & 0xff;
            if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) throw HistoryDamaged(text);
            throw HistoryError(text);
        };
        check(sqlite3_prepare_v2(db_, sql, int(sizeof sql - 1), &s, nullptr));
        const auto average = [&](int i, std::optional<double> v) {
            check(v ? sqlite3_bind_double(s, i, *v) : sqlite3_bind_null(s, i));
        };
        for (const RatingDay& d : days) {
            check(sqlite3_bind_int64(s, 1, row));
            check(sqlite3_bind_int64(s, 2, d.day.microsSinceEpoch()));
            average(3, d.dailyAverage);
            average(4, d.totalAverage);
            check(sqlite3_step(s));
            check(sqlite3_reset(s));
        }
        sqlite3_finalize(s);
    });
}

} // namespace veyra
