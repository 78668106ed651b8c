#include "data/history/history_store.h"

#include "data/history/index_terms.h"
#include "data/history/search_text.h"
#include "data/history/sqlite_stmt.h"
#include "data/history/stored_form.h"
#include "l10n.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <sqlite3.h>

namespace veyra {

namespace {

// A typed word stands for the index words it starts when there are at most this many.
constexpr int expandedWords = 32;

// Pages of a million short rows and index blocks: less of each is left over than of 4 KB ones.
constexpr int pageSize = 16384;

using sql::exec;
using sql::fail;
using sql::Stmt;

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    return (h ^ v) * 0x100000001b3ULL + (h >> 29);
}
std::uint64_t mix(std::uint64_t h, std::string_view s) {
    return mix(mix(h, std::hash<std::string_view>{}(s)), s.size());
}
std::uint64_t mix(std::uint64_t h, const MaybeText& s) {
    return s ? mix(h, s->view()) : mix(h, std::uint64_t(0x9e3779b97f4a7c15ULL));
}
template <class T> std::uint64_t mix(std::uint64_t h, const std::optional<T>& v) {
    if (!v) return mix(h, std::uint64_t(0x7f4a7c159e3779b9ULL));
    std::uint64_t bits = 0;
    static_assert(sizeof(T) == sizeof(bits));
    std::memcpy(&bits, &*v, sizeof bits);
    return mix(h, bits);
}

// Stored, so it must not change between runs or library versions: FNV-1a.
std::uint64_t reviewKey(std::int64_t app, std::string_view id) {
    std::uint64_t h = 0xcbf29ce484222325ULL ^ std::uint64_t(app);
    for (const char c : id)
        h = (h ^ std::uint8_t(c)) * 0x100000001b3ULL;
    return h;
}

// 47 bits: kept in six bytes (a record's six-byte integers are signed), where 64 took eight.
// Two different forms of a review share one with a chance of 1 in 1.4 × 10^14.
std::uint64_t reviewSig(const Review& r) {
    std::uint64_t h = mix(0x84222325cbf29ce4ULL, std::uint64_t(r.stars));
    h = mix(h, r.text.view());
    h = mix(h, std::uint64_t(r.time.microsSinceEpoch()));
    h = mix(h, r.reply);
    h = mix(h, r.author.view());
    h = mix(h, r.language);
    h = mix(h, r.appVersion);
    return mix(h, r.device) >> 17;
}

QByteArray utf8(const QString& s) {
    return s.toUtf8();
}

} // namespace

std::unique_ptr<HistoryStore> HistoryStore::open(const QString& path) {
    sqlite3* db = nullptr;
    const QByteArray native = QFile::encodeName(path);
    const int rc =
        sqlite3_open_v2(native.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    std::unique_ptr<HistoryStore> store(new HistoryStore(db));
    if (rc != SQLITE_OK) fail(db, rc);
    // The user's reviews: owner-only like the other files of the directory.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    sqlite3_busy_timeout(db, 2000);
    // Takes effect for a new file only; an older one gets it when it is next copied (compact).
    exec(db, ("PRAGMA page_size=" + std::to_string(pageSize)).c_str());
    exec(db, "PRAGMA journal_mode=WAL");
    exec(db, "PRAGMA synchronous=FULL");
    exec(db, "PRAGMA foreign_keys=OFF");
    // The journal of a large first write is not kept at its size.
    exec(db, "PRAGMA journal_size_limit=8388608");
    stored::addFunctions(db);
    store->createSchema();
    store->prepared_ = std::make_unique<Prepared>(db);
    store->terms_ = std::make_unique<IndexTerms>(db);
    return store;
}

struct HistoryStore::Prepared {
    explicit Prepared(sqlite3* db)
        : taken(db, "SELECT 1 FROM reviews WHERE id=?1"),
          insert(db, "INSERT INTO reviews(id, app, rid, author, stars, text, time, lang, version, device,"
                     " reply, sig) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)"),
          index(db, "INSERT INTO review_fts(rowid, body) VALUES(?1, ?2)"),
          unindex(db, "INSERT INTO review_fts(review_fts, rowid, body) VALUES('delete', ?1, ?2)"),
          old(db, "SELECT stars, text, time, reply FROM reviews WHERE id=?1"),
          version(db, "INSERT OR REPLACE INTO review_versions(review, seen, stars, text, time, reply)"
                      " VALUES(?1, ?2, ?3, ?4, ?5, ?6)"),
          update(db,
                 "UPDATE reviews SET author=?2, stars=?3, text=?4, time=?5, lang=?6, version=?7, device=?8,"
                 " reply=?9, sig=?10 WHERE id=?1"),
          addName(db, "INSERT INTO review_names(text) VALUES(?1) ON CONFLICT(text) DO UPDATE SET"
                      " text=excluded.text RETURNING id") {}
    Stmt taken, insert, index, unindex, old, version, update, addName;
};

HistoryStore::HistoryStore(sqlite3* db) : db_(db) {}

HistoryStore::~HistoryStore() {
    prepared_.reset();
    terms_.reset();
    sqlite3_close_v2(db_);
}

namespace {

// One schema step in its own transaction, taken only from `from` (checked again inside it, so
// two openers never run a step twice) to `from + 1`.
void schemaStep(sqlite3* db, std::int64_t from, const std::function<void()>& body) {
    exec(db, "BEGIN IMMEDIATE");
    try {
        Stmt version(db, "PRAGMA user_version");
        version.step();
        const std::int64_t found = version.integer(0);
        version.reset();
        if (found == from) {
            body();
            exec(db, ("PRAGMA user_version=" + std::to_string(from + 1)).c_str());
        }
        exec(db, "COMMIT");
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void schemaStep(sqlite3* db, std::int64_t from, const char* sql) {
    schemaStep(db, from, [db, sql] { exec(db, sql); });
}

// 0 -> 1: the first schema.
void createFirstSchema(sqlite3* db) {
    schemaStep(
        db, 0,
        "CREATE TABLE meta(key TEXT PRIMARY KEY, value) WITHOUT ROWID;"
        "CREATE TABLE apps(id INTEGER PRIMARY KEY, store_id TEXT NOT NULL UNIQUE, title TEXT, ios "
        "INTEGER);"
        "CREATE TABLE app_days(app INTEGER, day INTEGER, installs INTEGER, uninstalls INTEGER, "
        "devices INTEGER,"
        " crash REAL, user_crash REAL, anr REAL, user_anr REAL, users INTEGER,"
        " PRIMARY KEY(app, day)) WITHOUT ROWID;"
        "CREATE TABLE admob_days(admob TEXT, day INTEGER, earnings REAL, impressions INTEGER,"
        " requests INTEGER, matched INTEGER, PRIMARY KEY(admob, day)) WITHOUT ROWID;"
        "CREATE TABLE reviews(id INTEGER PRIMARY KEY, app INTEGER NOT NULL, key INTEGER NOT NULL UNIQUE,"
        " rid TEXT NOT NULL, author TEXT, stars INTEGER, text TEXT, time INTEGER, lang TEXT,"
        " version TEXT, device TEXT, reply TEXT, sig INTEGER, changed INTEGER NOT NULL DEFAULT 0);"
        "CREATE TABLE review_versions(review INTEGER, seen INTEGER, stars INTEGER, text TEXT, time "
        "INTEGER,"
        " reply TEXT, PRIMARY KEY(review, seen)) WITHOUT ROWID;"
        "CREATE VIRTUAL TABLE review_fts USING fts5(body, content='',"
        " tokenize='unicode61 remove_diacritics 2');");
}

} // namespace

void HistoryStore::migrateReportImports(sqlite3* db, std::int64_t from) {
    // Which apps the reports buckets were imported for, so it happens once per app.
    schemaStep(db, from,
               "CREATE TABLE IF NOT EXISTS imports(app INTEGER PRIMARY KEY, at INTEGER NOT NULL,"
               " reviews INTEGER NOT NULL, days INTEGER NOT NULL, files INTEGER NOT NULL)");
}

namespace {

// A new word index `name` over every kept text.
void indexAll(sqlite3* db, const char* name) {
    exec(db, QByteArray("CREATE VIRTUAL TABLE ") + name +
                 " USING fts5(body, content='', columnsize=0, tokenize='unicode61 remove_diacritics 2')");
    Stmt all(db, "SELECT id, text FROM reviews ORDER BY id");
    Stmt add(db, QByteArray("INSERT INTO ") + name + "(rowid, body) VALUES(?1, ?2)");
    while (all.step())
        add.bind(1, all.integer(0)).bind(2, utf8(indexedText(stored::text(all, 1).toQString()))).run();
}

} // namespace

void HistoryStore::migrateSlimIndex(sqlite3* db, std::int64_t from) {
    // The word index without its per-review sizes: searches are never ranked. Positions stay:
    // without them (detail=none) a search of two common words took ten times longer.
    // Rebuilt from the kept texts; every review row stays.
    schemaStep(db, from, [db] {
        indexAll(db, "review_words");
        exec(db, "DROP TABLE review_fts; ALTER TABLE review_words RENAME TO review_fts");
    });
}

void HistoryStore::addIndexTerms(sqlite3* db, std::int64_t from) {
    // The words of the index, read from the index itself (see IndexTerms).
    schemaStep(db, from,
               "CREATE TABLE review_terms(term TEXT PRIMARY KEY) WITHOUT ROWID;"
               "CREATE VIRTUAL TABLE temp.review_vocab USING fts5vocab(main, review_fts, row);"
               "INSERT INTO review_terms SELECT term FROM temp.review_vocab;"
               "DROP TABLE temp.review_vocab");
}

void HistoryStore::dropReviewKeys(sqlite3* db, std::int64_t from) {
    // The review key and its unique index went unread: the writer finds kept reviews in the map
    // it reads once (loadReviews). A UNIQUE column cannot be dropped in place: the table is
    // copied, rows and ids as they were.
    schemaStep(db, from,
               "CREATE TABLE reviews_new(id INTEGER PRIMARY KEY, app INTEGER NOT NULL, rid TEXT NOT NULL,"
               " author TEXT, stars INTEGER, text TEXT, time INTEGER, lang TEXT, version TEXT, device TEXT,"
               " reply TEXT, sig INTEGER, changed INTEGER NOT NULL DEFAULT 0);"
               "INSERT INTO reviews_new SELECT id, app, rid, author, stars, text, time, lang, version,"
               " device, reply, sig, changed FROM reviews ORDER BY id;"
               "DROP TABLE reviews;"
               "ALTER TABLE reviews_new RENAME TO reviews");
}

void HistoryStore::packReviews(sqlite3* db, std::int64_t from) {
    // Ids, texts and replies in their stored forms (stored_form.h), in copied tables so the file
    // can give the old pages back.
    schemaStep(
        db, from,
        "CREATE TABLE reviews_new(id INTEGER PRIMARY KEY, app INTEGER NOT NULL, rid NOT NULL,"
        " author TEXT, stars INTEGER, text, time INTEGER, lang TEXT, version TEXT, device TEXT,"
        " reply, sig INTEGER, changed INTEGER NOT NULL DEFAULT 0);"
        "INSERT INTO reviews_new SELECT id, app, packed_id(rid), author, stars, packed_text(text), time,"
        " lang, version, device, packed_text(reply), sig, changed FROM reviews ORDER BY id;"
        "DROP TABLE reviews;"
        "ALTER TABLE reviews_new RENAME TO reviews;"
        "CREATE TABLE versions_new(review INTEGER, seen INTEGER, stars INTEGER, text, time INTEGER,"
        " reply, PRIMARY KEY(review, seen)) WITHOUT ROWID;"
        "INSERT INTO versions_new SELECT review, seen, stars, packed_text(text), time,"
        " packed_text(reply) FROM review_versions;"
        "DROP TABLE review_versions;"
        "ALTER TABLE versions_new RENAME TO review_versions");
}

void HistoryStore::nameReviewFields(sqlite3* db, std::int64_t from) {
    // Languages, app versions and devices repeat across reviews: each row keeps a small id of
    // its text. The most common get the smallest ids (below 128 one byte, 1 none).
    schemaStep(
        db, from,
        "CREATE TABLE review_names(id INTEGER PRIMARY KEY, text TEXT NOT NULL UNIQUE);"
        "INSERT INTO review_names(text) SELECT v FROM (SELECT lang AS v FROM reviews UNION ALL"
        " SELECT version FROM reviews UNION ALL SELECT device FROM reviews) WHERE v IS NOT NULL"
        " GROUP BY v ORDER BY count(*) DESC, v;"
        "CREATE TABLE reviews_new(id INTEGER PRIMARY KEY, app INTEGER NOT NULL, rid NOT NULL,"
        " author TEXT, stars INTEGER, text, time INTEGER, lang INTEGER, version INTEGER, device INTEGER,"
        " reply, sig INTEGER, changed INTEGER NOT NULL DEFAULT 0);"
        "INSERT INTO reviews_new SELECT r.id, r.app, r.rid, r.author, r.stars, r.text, r.time, l.id, v.id,"
        " d.id, r.reply, r.sig, r.changed FROM reviews r LEFT JOIN review_names l ON l.text = r.lang"
        " LEFT JOIN review_names v ON v.text = r.version LEFT JOIN review_names d ON d.text = r.device"
        " ORDER BY r.id;"
        "DROP TABLE reviews;"
        "ALTER TABLE reviews_new RENAME TO reviews");
}

void HistoryStore::keepTimesByRow(sqlite3* db, std::int64_t from) {
    // Times as their distance from the row id's second (stored::keptTime).
    schemaStep(
        db, from,
        "CREATE TABLE reviews_new(id INTEGER PRIMARY KEY, app INTEGER NOT NULL, rid NOT NULL,"
        " author TEXT, stars INTEGER, text, time INTEGER, lang INTEGER, version INTEGER, device INTEGER,"
        " reply, sig INTEGER, changed INTEGER NOT NULL DEFAULT 0);"
        "INSERT INTO reviews_new SELECT id, app, rid, author, stars, text, time - (id >> 10) * 1000000,"
        " lang, version, device, reply, sig, changed FROM reviews ORDER BY id;"
        "DROP TABLE reviews;"
        "ALTER TABLE reviews_new RENAME TO reviews");
}

void HistoryStore::shortenRowIds(sqlite3* db, std::int64_t from) {
    // Row ids from seconds × 1024 to seconds × 16 (stored::firstRow): the index keeps a gap
    // between row ids per word and review, and those gaps shrink. Every review keeps its place:
    // each takes its second's first id or, when that is not above the one before, the next.
    // Times follow their rows; the index is rebuilt from the kept texts.
    schemaStep(db, from, [db] {
        exec(db, "CREATE TEMP TABLE row_map(old INTEGER PRIMARY KEY, new INTEGER NOT NULL)");
        {
            Stmt all(db, "SELECT id FROM reviews ORDER BY id");
            Stmt add(db, "INSERT INTO temp.row_map(old, new) VALUES(?1, ?2)");
            std::int64_t last = std::numeric_limits<std::int64_t>::min();
            while (all.step()) {
                const std::int64_t old = all.integer(0);
                last = std::max((old >> 10) * 16, last + 1);
                add.bind(1, old).bind(2, last).run();
            }
        }
        exec(db,
             "CREATE TABLE reviews_new(id INTEGER PRIMARY KEY, app INTEGER NOT NULL, rid NOT NULL,"
             " author TEXT, stars INTEGER, text, time INTEGER, lang INTEGER, version INTEGER, device INTEGER,"
             " reply, sig INTEGER, changed INTEGER NOT NULL DEFAULT 0);"
             "INSERT INTO reviews_new SELECT m.new, r.app, r.rid, r.author, r.stars, r.text,"
             " r.time + (r.id >> 10) * 1000000 - (m.new >> 4) * 1000000, r.lang, r.version, r.device,"
             " r.reply, r.sig, r.changed FROM reviews r JOIN temp.row_map m ON m.old = r.id ORDER BY m.new;"
             "DROP TABLE reviews;"
             "ALTER TABLE reviews_new RENAME TO reviews;"
             "CREATE TABLE versions_new(review INTEGER, seen INTEGER, stars INTEGER, text, time INTEGER,"
             " reply, PRIMARY KEY(review, seen)) WITHOUT ROWID;"
             "INSERT INTO versions_new SELECT coalesce(m.new, v.review), v.seen, v.stars, v.text, v.time,"
             " v.reply FROM review_versions v LEFT JOIN temp.row_map m ON m.old = v.review;"
             "DROP TABLE review_versions;"
             "ALTER TABLE versions_new RENAME TO review_versions;"
             "DROP TABLE temp.row_map;"
             "DROP TABLE review_fts");
        indexAll(db, "review_fts");
    });
}

void HistoryStore::slimReviewRows(sqlite3* db, std::int64_t from) {
    // Signatures in 47 bits (reviewSig: the same bits of the one kept), and no `changed` flag:
    // a review has changed when it has versions.
    schemaStep(
        db, from,
        "CREATE TABLE reviews_new(id INTEGER PRIMARY KEY, app INTEGER NOT NULL, rid NOT NULL,"
        " author TEXT, stars INTEGER, text, time INTEGER, lang INTEGER, version INTEGER, device INTEGER,"
        " reply, sig INTEGER);"
        "INSERT INTO reviews_new SELECT id, app, rid, author, stars, text, time, lang, version, device,"
        " reply, (sig >> 17) & 140737488355327 FROM reviews ORDER BY id;"
        "DROP TABLE reviews;"
        "ALTER TABLE reviews_new RENAME TO reviews");
}

void HistoryStore::createSchema() {
    Stmt version(db_, "PRAGMA user_version");
    version.step();
    const std::int64_t found = version.integer(0);
    version.reset();
    if (found == currentSchema) return;
    if (found > currentSchema)
        throw HistoryDamaged(
            t("Geçmiş veritabanı bu sürümden değil.", "History database of another version."));
    // Each step keeps every row of the one before.
    createFirstSchema(db_);
    addRangeTables(); // 1 -> 2
    migrateReportImports(db_, 2);
    migrateSlimIndex(db_, 3);
    addIndexTerms(db_, 4);
    dropReviewKeys(db_, 5);
    packReviews(db_, 6);
    nameReviewFields(db_, 7);
    keepTimesByRow(db_, 8);
    shortenRowIds(db_, 9);
    slimReviewRows(db_, 10);
    // A copied table leaves its old pages free inside the file: given back once.
    if (found < currentSchema) compact();
}

void HistoryStore::compact() {
    const auto pragma = [this](const char* sql) {
        Stmt s(db_, sql);
        s.step();
        return s.integer(0);
    };
    if (pragma("PRAGMA page_size") < pageSize) {
        // Only a copy outside WAL mode takes another page size.
        exec(db_, "PRAGMA journal_mode=DELETE");
        exec(db_, ("PRAGMA page_size=" + std::to_string(pageSize)).c_str());
        try {
            exec(db_, "VACUUM");
        } catch (...) {
            sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
            throw;
        }
        exec(db_, "PRAGMA journal_mode=WAL");
    } else if (pragma("PRAGMA freelist_count") * 4 > pragma("PRAGMA page_count")) {
        exec(db_, "VACUUM");
    }
}

std::optional<DateTime> HistoryStore::lastRefresh() const {
    Stmt s(db_, "SELECT value FROM meta WHERE key='refresh'");
    if (!s.step()) return std::nullopt;
    return DateTime::fromMicros(s.integer(0));
}

void HistoryStore::write(const std::function<void()>& body) {
    exec(db_, "BEGIN IMMEDIATE");
    try {
        body();
        if (terms_) terms_->save();
        exec(db_, "COMMIT");
        // Back to a small journal after a large write; a busy reader only postpones it.
        sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        if (terms_) terms_->drop();
        // What this run remembers of the rows went with the transaction: read again next time.
        written_.clear();
        reviews_.clear();
        names_.clear();
        namesLoaded_ = false;
        apps_.clear();
        reviewsLoaded_ = false;
        throw;
    }
}

void HistoryStore::record(const Snapshot& snapshot) {
    write([&] {
        loadReviews();
        std::vector<std::pair<std::int64_t, const Review*>> fresh;
        for (const AppData& app : snapshot.apps) {
            const std::int64_t row = appRow(app);
            recordApp(row, app, snapshot.fetchedAt);
            recordRangeDays(row, app);
            for (const Review& r : app.reviews)
                if (!recordKnown(row, r, snapshot.fetchedAt)) fresh.emplace_back(row, &r);
        }
        // Oldest first: rows then append to the table and the index instead of splitting pages.
        std::stable_sort(fresh.begin(), fresh.end(),
                         [](const auto& a, const auto& b) { return a.second->time < b.second->time; });
        for (const auto& [row, r] : fresh)
            insertNew(row, *r);

        Stmt admob(db_, "INSERT INTO admob_days(admob, day, earnings, impressions, requests, matched)"
                        " VALUES(?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(admob, day) DO UPDATE SET"
                        " earnings=excluded.earnings, impressions=excluded.impressions,"
                        " requests=excluded.requests, matched=excluded.matched");
        for (const RevenueDay& d : snapshot.revenue) {
            const std::uint64_t key =
                mix(mix(0x51ed27ULL, d.admobAppId.view()), std::uint64_t(d.day.microsSinceEpoch()));
            std::uint64_t sig = mix(std::uint64_t(d.impressions), std::optional<double>(d.earnings));
            sig = mix(mix(sig, std::uint64_t(d.requests)), std::uint64_t(d.matchedRequests));
            auto [it, fresh] = written_.try_emplace(key, sig);
            if (!fresh && it->second == sig) continue;
            it->second = sig;
            admob.bind(1, d.admobAppId.view()).bind(2, d.day.microsSinceEpoch()).bind(3, d.earnings);
            admob.bind(4, d.impressions).bind(5, d.requests).bind(6, d.matchedRequests).run();
        }
        Stmt meta(db_, "INSERT INTO meta(key, value) VALUES('refresh', ?1)"
                       " ON CONFLICT(key) DO UPDATE SET value=excluded.value");
        meta.bind(1, snapshot.fetchedAt.microsSinceEpoch()).run();
    });
}

void HistoryStore::loadReviews() {
    if (reviewsLoaded_) return;
    Stmt all(db_, "SELECT id, app, rid, sig FROM reviews");
    while (all.step())
        reviews_[reviewKey(all.integer(1), stored::id(all, 2).view())] = {all.integer(0),
                                                                          std::uint64_t(all.integer(3))};
    reviewsLoaded_ = true;
}

std::int64_t HistoryStore::appRow(const AppData& app) {
    return appRow(app.app.id.view(), app.app.title.view(), app.app.platform == StorePlatform::ios);
}

std::int64_t HistoryStore::appRow(std::string_view appId, std::string_view title, bool ios) {
    const std::string id(appId);
    if (const auto it = apps_.find(id); it != apps_.end()) return it->second;
    Stmt upsert(db_, "INSERT INTO apps(store_id, title, ios) VALUES(?1, ?2, ?3) ON CONFLICT(store_id)"
                     " DO UPDATE SET title=excluded.title RETURNING id");
    upsert.bind(1, appId).bind(2, title).bind(3, std::int64_t(ios));
    upsert.step();
    const std::int64_t row = upsert.integer(0);
    apps_.emplace(id, row);
    return row;
}

void HistoryStore::importReports(std::string_view appId, std::string_view title,
                                 const std::vector<Review>& reviews, const std::vector<InstallDay>& installs,
                                 int files, DateTime at) {
    write([&] {
        loadReviews();
        const std::int64_t row = appRow(appId, title, false);
        std::vector<const Review*> fresh;
        for (const Review& r : reviews) {
            if (reviews_.contains(reviewKey(row, r.id.view())))
                importKnown(row, r);
            else
                fresh.push_back(&r);
        }
        std::stable_sort(fresh.begin(), fresh.end(),
                         [](const Review* a, const Review* b) { return a->time < b->time; });
        for (const Review* r : fresh)
            insertNew(row, *r);
        // Days a refresh wrote stay as written: the reports only fill what is missing.
        Stmt days(db_,
                  "INSERT INTO app_days(app, day, installs, uninstalls, devices) VALUES(?1, ?2, ?3, ?4, ?5)"
                  " ON CONFLICT(app, day) DO UPDATE SET installs=coalesce(installs, excluded.installs),"
                  " uninstalls=coalesce(uninstalls, excluded.uninstalls),"
                  " devices=coalesce(devices, excluded.devices)");
        for (const InstallDay& d : installs) {
            days.bind(1, row).bind(2, d.day.startOfDay().microsSinceEpoch()).bind(3, d.installs);
            days.bind(4, d.uninstalls).bind(5, d.activeDevices).run();
        }
        Stmt done(db_,
                  "INSERT OR REPLACE INTO imports(app, at, reviews, days, files) VALUES(?1, ?2, ?3, ?4, ?5)");
        done.bind(1, row).bind(2, at.microsSinceEpoch()).bind(3, std::int64_t(reviews.size()));
        done.bind(4, std::int64_t(installs.size())).bind(5, std::int64_t(files)).run();
    });
}

ReviewVersion HistoryStore::keptForm(std::int64_t row) {
    Stmt& old = prepared_->old;
    old.bind(1, row);
    if (!old.step()) {
        old.reset();
        throw HistoryDamaged(t("Geçmiş veritabanı: yorum eksik.", "History database: a review is missing."));
    }
    ReviewVersion form{old.integer(0), stored::text(old, 1), stored::reviewTime(row, old.integer(2)),
                       stored::maybeText(old, 3)};
    old.reset();
    return form;
}

void HistoryStore::keepVersion(std::int64_t row, DateTime seen, const ReviewVersion& form) {
    Stmt& v = prepared_->version;
    stored::bindText(v.bind(1, row).bind(2, seen.microsSinceEpoch()).bind(3, form.stars), 4,
                     form.text.view());
    stored::bindText(v.bind(5, form.time.microsSinceEpoch()), 6, form.reply);
    v.run();
}

void HistoryStore::reindex(std::int64_t row, const Text& was, const Text& now) {
    if (was == now) return;
    prepared_->unindex.bind(1, row).bind(2, utf8(indexedText(was.toQString()))).run();
    addToIndex(row, now);
}

void HistoryStore::importKnown(std::int64_t row, const Review& r) {
    const KeptReview& kept = reviews_.at(reviewKey(row, r.id.view()));
    const ReviewVersion was = keptForm(kept.row);
    if (was.stars == r.stars && was.text == r.text && was.reply == r.reply) return;
    if (r.time <= was.time) {
        // The report holds the review as it was before the form kept: an earlier version,
        // dated by its own time so it sorts before every version a refresh saw.
        keepVersion(kept.row, r.time, {r.stars, r.text, r.time, r.reply});
        return;
    }
    // Edited after the history last saw it: the report's form becomes the kept one. Author,
    // device and the rest stay as the reviews API gave them; reports have coarser ones.
    keepVersion(kept.row, r.time, was);
    reindex(kept.row, was.text, r.text);
    const std::uint64_t sig = reviewSig(r);
    Stmt update(db_, "UPDATE reviews SET stars=?2, text=?3, time=?4, reply=?5, sig=?6 WHERE id=?1");
    stored::bindText(update.bind(1, kept.row).bind(2, r.stars), 3, r.text.view());
    stored::bindText(update.bind(4, stored::keptTime(kept.row, r.time)), 5, r.reply);
    update.bind(6, std::int64_t(sig)).run();
    reviews_[reviewKey(row, r.id.view())].sig = sig;
}

std::vector<Text> HistoryStore::imported() const {
    Stmt s(db_, "SELECT a.store_id FROM imports i JOIN apps a ON a.id = i.app");
    std::vector<Text> out;
    while (s.step())
        out.emplace_back(s.text(0));
    return out;
}

void HistoryStore::recordApp(std::int64_t row, const AppData& app, DateTime seen) {
    Stmt installs(db_,
                  "INSERT INTO app_days(app, day, installs, uninstalls, devices) VALUES(?1, ?2, ?3, ?4, ?5)"
                  " ON CONFLICT(app, day) DO UPDATE SET installs=excluded.installs,"
                  " uninstalls=excluded.uninstalls, devices=excluded.devices");
    for (const InstallDay& d : app.installs) {
        const std::uint64_t key =
            mix(mix(0x1a57a11ULL, std::uint64_t(row)), std::uint64_t(d.day.microsSinceEpoch()));
        const std::uint64_t sig =
            mix(mix(std::uint64_t(d.installs), std::uint64_t(d.uninstalls)), std::uint64_t(d.activeDevices));
        auto [it, fresh] = written_.try_emplace(key, sig);
        if (!fresh && it->second == sig) continue;
        it->second = sig;
        installs.bind(1, row).bind(2, d.day.microsSinceEpoch()).bind(3, d.installs).bind(4, d.uninstalls);
        installs.bind(5, d.activeDevices).run();
    }
    Stmt vitals(
        db_, "INSERT INTO app_days(app, day, crash, user_crash, anr, user_anr, users)"
             " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(app, day) DO UPDATE SET crash=excluded.crash,"
             " user_crash=excluded.user_crash, anr=excluded.anr, user_anr=excluded.user_anr,"
             " users=excluded.users");
    for (const VitalsDay& d : app.vitals) {
        const std::uint64_t key =
            mix(mix(0x717a15ULL, std::uint64_t(row)), std::uint64_t(d.day.microsSinceEpoch()));
        std::uint64_t sig = mix(mix(0, d.crashRate), d.userCrashRate);
        sig = mix(mix(mix(sig, d.anrRate), d.userAnrRate), d.users);
        auto [it, fresh] = written_.try_emplace(key, sig);
        if (!fresh && it->second == sig) continue;
        it->second = sig;
        vitals.bind(1, row).bind(2, d.day.microsSinceEpoch()).bind(3, d.crashRate).bind(4, d.userCrashRate);
        vitals.bind(5, d.anrRate).bind(6, d.userAnrRate).bind(7, d.users).run();
    }
    Q_UNUSED(seen);
}

void HistoryStore::addToIndex(std::int64_t row, const Text& text) {
    const QByteArray indexed = utf8(indexedText(text.toQString()));
    prepared_->index.bind(1, row).bind(2, indexed).run();
    terms_->add({indexed.constData(), std::size_t(indexed.size())});
}

void HistoryStore::insertNew(std::int64_t app, const Review& r) {
    Prepared& p = *prepared_;
    const std::uint64_t key = reviewKey(app, r.id.view());
    if (reviews_.contains(key)) return; // listed twice in one snapshot
    const std::uint64_t sig = reviewSig(r);
    // Row ids follow the review's time, so the index lists newest first without sorting.
    std::int64_t id = stored::firstRow(r.time);
    while (p.taken.bind(1, id).step()) {
        p.taken.reset();
        ++id;
    }
    p.taken.reset();
    stored::bindId(p.insert.bind(1, id).bind(2, app), 3, r.id.view());
    bindForm(p.insert, 4, id, r, sig);
    p.insert.run();
    addToIndex(id, r.text);
    reviews_.emplace(key, KeptReview{id, sig});
}

void HistoryStore::bindForm(Stmt& s, int at, std::int64_t row, const Review& r, std::uint64_t sig) {
    stored::bindText(s.bind(at, r.author.view()).bind(at + 1, r.stars), at + 2, r.text.view());
    s.bind(at + 3, stored::keptTime(row, r.time));
    bindName(s, at + 4, r.language);
    bindName(s, at + 5, r.appVersion);
    bindName(s, at + 6, r.device);
    stored::bindText(s, at + 7, r.reply);
    s.bind(at + 8, std::int64_t(sig));
}

void HistoryStore::bindName(Stmt& s, int i, const MaybeText& name) {
    if (!name) {
        s.bindNull(i);
        return;
    }
    if (!namesLoaded_) {
        Stmt all(db_, "SELECT id, text FROM review_names");
        while (all.step())
            names_.emplace(all.text(1), all.integer(0));
        namesLoaded_ = true;
    }
    std::string key(name->view());
    auto it = names_.find(key);
    if (it == names_.end()) {
        Stmt& add = prepared_->addName;
        add.bind(1, name->view());
        add.step();
        const std::int64_t id = add.integer(0);
        add.reset();
        it = names_.emplace(std::move(key), id).first;
    }
    s.bind(i, it->second);
}

bool HistoryStore::recordKnown(std::int64_t app, const Review& r, DateTime seen) {
    const auto kept = reviews_.find(reviewKey(app, r.id.view()));
    if (kept == reviews_.end()) return false;
    const std::uint64_t sig = reviewSig(r);
    if (kept->second.sig == sig) return true;
    Prepared& p = *prepared_;
    const std::int64_t id = kept->second.row;
    const ReviewVersion was = keptForm(id);
    // A copy older than the form kept (a report read later held a newer edit) never replaces it.
    if (r.time < was.time) {
        kept->second.sig = sig;
        return true;
    }
    if (was.stars != r.stars || was.text != r.text || was.reply != r.reply) keepVersion(id, seen, was);
    reindex(id, was.text, r.text);
    bindForm(p.update.bind(1, id), 2, id, r, sig);
    p.update.run();
    kept->second.sig = sig;
    return true;
}

std::vector<FoundReview> HistoryStore::search(const ReviewSearch& q) const {
    const std::vector<QString> terms = searchTerms(q.text);
    std::optional<QString> words;
    if (!terms.empty()) {
        words = terms_->query(terms, expandedWords);
        if (!words) return {};
    }
    const QByteArray time = stored::reviewTime("r");
    QByteArray sql = "SELECT a.store_id, a.ios, r.rid, r.author, r.stars, r.text, " + time + ", " +
                     stored::name("r.lang") + ", " + stored::name("r.version") + ", " +
                     stored::name("r.device") +
                     ", r.reply, EXISTS (SELECT 1 FROM review_versions v WHERE v.review = r.id) FROM ";
    sql += terms.empty() ? "reviews r JOIN apps a ON a.id = r.app WHERE 1"
                         : "review_fts f JOIN reviews r ON r.id = f.rowid JOIN apps a ON a.id = r.app"
                           " WHERE review_fts MATCH ?1";
    if (!q.stars.empty()) {
        sql += " AND r.stars IN (";
        for (std::size_t i = 0; i < q.stars.size(); ++i)
            sql += (i ? "," : "") + QByteArray::number(q.stars[i]);
        sql += ")";
    }
    if (q.appId) sql += " AND a.store_id = ?2";
    if (q.store) sql += q.store == StorePlatform::ios ? " AND a.ios = 1" : " AND a.ios = 0";
    if (q.answered) sql += *q.answered ? " AND r.reply IS NOT NULL" : " AND r.reply IS NULL";
    if (q.from) sql += " AND " + time + " >= ?3";
    if (q.to) sql += " AND " + time + " < ?4";
    sql += terms.empty() ? " ORDER BY r.id DESC LIMIT ?5" : " ORDER BY f.rowid DESC LIMIT ?5";
    Stmt s(db_, sql);
    if (words) s.bind(1, utf8(*words));
    if (q.appId) s.bind(2, utf8(*q.appId));
    if (q.from) s.bind(3, q.from->microsSinceEpoch());
    if (q.to) s.bind(4, q.to->microsSinceEpoch());
    s.bind(5, std::int64_t(std::max(q.limit, 0)));
    std::vector<FoundReview> out;
    while (s.step()) {
        FoundReview f;
        f.appId = Text(s.text(0));
        f.platform = s.integer(1) ? StorePlatform::ios : StorePlatform::android;
        f.review.id = stored::id(s, 2);
        f.review.author = Text(s.text(3));
        f.review.stars = s.integer(4);
        f.review.text = stored::text(s, 5);
        f.review.time = DateTime::fromMicros(s.integer(6));
        f.review.language = s.maybeText(7);
        f.review.appVersion = s.maybeText(8);
        f.review.device = s.maybeText(9);
        f.review.reply = stored::maybeText(s, 10);
        f.changed = s.integer(11) != 0;
        out.push_back(std::move(f));
    }
    return out;
}

std::vector<ReviewVersion> HistoryStore::versions(std::string_view appId, std::string_view reviewId) const {
    Stmt s(db_,
           "SELECT v.stars, v.text, v.time, v.reply FROM review_versions v JOIN reviews r ON r.id = v.review"
           " JOIN apps a ON a.id = r.app WHERE a.store_id = ?1 AND r.rid = ?2 ORDER BY v.seen");
    stored::bindId(s.bind(1, appId), 2, reviewId);
    std::vector<ReviewVersion> out;
    while (s.step())
        out.push_back(
            {s.integer(0), stored::text(s, 1), DateTime::fromMicros(s.integer(2)), stored::maybeText(s, 3)});
    return out;
}

std::vector<Text> HistoryStore::changedAfterReply(std::string_view appId) const {
    // A version that had a reply followed by another text or stars (the next version or now).
    // Texts are compared as read back: the same text may be stored in another form.
    Stmt s(db_,
           "SELECT r.rid FROM reviews r JOIN apps a ON a.id = r.app WHERE a.store_id = ?1"
           " AND EXISTS (SELECT 1 FROM review_versions v WHERE v.review = r.id AND v.reply IS NOT NULL AND"
           " (v.stars != r.stars OR plain(v.text) != plain(r.text) OR EXISTS (SELECT 1 FROM"
           " review_versions w WHERE w.review = r.id AND w.seen > v.seen AND (w.stars != v.stars OR"
           " plain(w.text) != plain(v.text)))))");
    s.bind(1, appId);
    std::vector<Text> out;
    while (s.step())
        out.push_back(stored::id(s, 0));
    return out;
}

HistoryDays HistoryStore::days(std::string_view appId, DateTime from, DateTime to) const {
    Stmt s(db_, "SELECT d.day, d.installs, d.uninstalls, d.devices, d.crash, d.user_crash, d.anr, d.user_anr,"
                " d.users FROM app_days d JOIN apps a ON a.id = d.app WHERE a.store_id = ?1 AND d.day >= ?2"
                " AND d.day < ?3 ORDER BY d.day");
    s.bind(1, appId).bind(2, from.microsSinceEpoch()).bind(3, to.microsSinceEpoch());
    HistoryDays out;
    while (s.step()) {
        const DateTime day = DateTime::fromMicros(s.integer(0));
        if (!s.isNull(1)) out.installs.push_back({day, s.integer(1), s.integer(2), s.integer(3)});
        if (!s.isNull(4) || !s.isNull(6) || !s.isNull(8))
            out.vitals.push_back({day, s.maybe<double>(4), s.maybe<double>(5), s.maybe<double>(6),
                                  s.maybe<double>(7), s.maybe<std::int64_t>(8)});
    }
    return out;
}

std::vector<RevenueDay> HistoryStore::revenue(const std::vector<Text>& admobIds, DateTime from,
                                              DateTime to) const {
    Stmt s(db_, "SELECT admob, day, earnings, impressions, requests, matched FROM admob_days"
                " WHERE day >= ?1 AND day < ?2 ORDER BY day");
    s.bind(1, from.microsSinceEpoch()).bind(2, to.microsSinceEpoch());
    std::vector<RevenueDay> out;
    while (s.step()) {
        const Text id(s.text(0));
        if (!admobIds.empty() && std::find(admobIds.begin(), admobIds.end(), id) == admobIds.end()) continue;
        out.push_back(
            {DateTime::fromMicros(s.integer(1)), id, s.real(2), s.integer(3), s.integer(4), s.integer(5)});
    }
    return out;
}

QString HistoryStore::setAside(const QString& path) {
    const QFileInfo info(path);
    const QString dir = info.absolutePath();
    const QString prefix = info.completeBaseName() + QStringLiteral(".damaged-");
    const QString ext = QLatin1Char('.') + info.suffix();
    QDateTime at = QDateTime::currentDateTimeUtc();
    QString kept;
    for (;;) {
        kept = prefix + at.toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz'Z'")) + ext;
        if (!QFileInfo::exists(dir + QLatin1Char('/') + kept)) break;
        at = at.addMSecs(1);
    }
    const QString target = dir + QLatin1Char('/') + kept;
    if (!QFile::rename(path, target))
        throw HistoryError(
            t("Bozuk geçmiş dosyası kenara alınamadı: ", "Cannot set the damaged history file aside: ") +
            path);
    // The journal belongs to the damaged file: kept with it, so a fresh database does not read it.
    for (const char* journal : {"-wal", "-shm"}) {
        const QString j = path + QLatin1String(journal);
        if (QFileInfo::exists(j) && !QFile::rename(j, target + QLatin1String(journal))) QFile::remove(j);
    }
    QStringList copies;
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(QRegularExpression::escape(prefix) +
                                                                         QStringLiteral("\\d{8}T\\d{9}Z") +
                                                                         QRegularExpression::escape(ext)));
    for (const QString& entry : QDir(dir).entryList(QDir::Files))
        if (pattern.match(entry).hasMatch()) copies << entry;
    copies.sort();
    for (qsizetype i = 0; i + 3 < copies.size(); ++i)
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(dir + QLatin1Char('/') + copies[i] + QLatin1String(suffix));
    return kept;
}

} // namespace veyra
