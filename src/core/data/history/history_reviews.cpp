// The history's part for the reviews tab: every kept review of one app from a time on.
#include "data/history/history_store.h"
#include "l10n.h"

#include <memory>
#include <sqlite3.h>

namespace veyra {

namespace {

[[noreturn]] void readFailed(sqlite3* db) {
    const int rc = sqlite3_extended_errcode(db) & 0xff;
    const QString text =
        t("Geçmiş veritabanı: ", "History database: ") + QString::fromUtf8(sqlite3_errmsg(db));
    if (rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT) throw HistoryDamaged(text);
    throw HistoryError(text);
}

Text columnText(sqlite3_stmt* s, int c) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
    return p ? Text(std::string_view(p, std::size_t(sqlite3_column_bytes(s, c)))) : Text();
}

MaybeText columnMaybe(sqlite3_stmt* s, int c) {
    return sqlite3_column_type(s, c) == SQLITE_NULL ? MaybeText() : MaybeText(columnText(s, c));
}

} // namespace

std::vector<Review> HistoryStore::appReviews(std::string_view appId, DateTime from) const {
    // No index leads from an app to its reviews: one pass over the table, on the history's worker.
    // The app's row is looked up first; as a join the planner walked the table through the review
    // key index instead, 2.5 times slower over a million reviews.
    static constexpr char sql[] =
        "SELECT r.rid, r.author, r.stars, r.text, r.time, r.lang, r.version, r.device, r.reply"
        " FROM reviews r WHERE r.app = (SELECT id FROM apps WHERE store_id = ?1) AND r.time >= ?2"
        " ORDER BY r.time DESC, r.id DESC";
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &raw, nullptr) != SQLITE_OK) readFailed(db_);
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> s(raw, sqlite3_finalize);
    if (sqlite3_bind_text(raw, 1, appId.data(), int(appId.size()), SQLITE_TRANSIENT) != SQLITE_OK ||
        sqlite3_bind_int64(raw, 2, from.microsSinceEpoch()) != SQLITE_OK)
        readFailed(db_);
    std::vector<Review> out;
    for (;;) {
        const int rc = sqlite3_step(raw);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) readFailed(db_);
        Review r;
        r.id = columnText(raw, 0);
        r.author = columnText(raw, 1);
        r.stars = sqlite3_column_int64(raw, 2);
        r.text = columnText(raw, 3);
        r.time = DateTime::fromMicros(sqlite3_column_int64(raw, 4));
        r.language = columnMaybe(raw, 5);
        r.appVersion = columnMaybe(raw, 6);
        r.device = columnMaybe(raw, 7);
        r.reply = columnMaybe(raw, 8);
        out.push_back(std::move(r));
    }
    return out;
}

} // namespace veyra
