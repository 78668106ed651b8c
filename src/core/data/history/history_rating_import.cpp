#include "data/history/history_store.h"
#include "data/history/sqlite_stmt.h"

namespace veyra {

void HistoryStore::importRatingDays(std::string_view appId, std::string_view title,
                                    const std::vector<RatingDay>& days) {
    if (days.empty()) return;
    write([&] {
        const std::int64_t row = appRow(appId, title, false);
        // A day a refresh wrote came from the same report, read more recently: it stays.
        sql::Stmt s(db_, "INSERT INTO rating_days(app, day, daily, total) VALUES(?1, ?2, ?3, ?4)"
                         " ON CONFLICT(app, day) DO NOTHING");
        for (const RatingDay& d : days)
            s.bind(1, row)
                .bind(2, d.day.microsSinceEpoch())
                .bind(3, d.dailyAverage)
                .bind(4, d.totalAverage)
                .run();
    });
}

} // namespace veyra
