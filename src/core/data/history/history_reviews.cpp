// The history's part for the reviews tab: every kept review of one app from a time on.
#include "data/history/history_store.h"
#include "data/history/sqlite_stmt.h"
#include "data/history/stored_form.h"

namespace veyra {

std::vector<Review> HistoryStore::appReviews(std::string_view appId, DateTime from) const {
    // No index leads from an app to its reviews: one pass over the table, on the history's worker.
    // The app's row is looked up first; as a join the planner walked the table through the review
    // key index instead, 2.5 times slower over a million reviews.
    const QByteArray time = stored::reviewTime("r");
    const QByteArray query =
        "SELECT r.rid, r.author, r.stars, r.text, " + time + ", " + stored::name("r.lang") + ", " +
        stored::name("r.version") + ", " + stored::name("r.device") +
        ", r.reply FROM reviews r WHERE r.app = (SELECT id FROM apps WHERE store_id = ?1)"
        " AND " +
        time + " >= ?2 ORDER BY 5 DESC, r.id DESC";
    sql::Stmt s(db_, query);
    s.bind(1, appId).bind(2, from.microsSinceEpoch());
    std::vector<Review> out;
    while (s.step()) {
        Review r;
        r.id = stored::id(s, 0);
        r.author = Text(s.text(1));
        r.stars = s.integer(2);
        r.text = stored::text(s, 3);
        r.time = DateTime::fromMicros(s.integer(4));
        r.language = s.maybeText(5);
        r.appVersion = s.maybeText(6);
        r.device = s.maybeText(7);
        r.reply = stored::maybeText(s, 8);
        out.push_back(std::move(r));
    }
    return out;
}

} // namespace veyra
