#pragma once

#include "data/history/history_ranges.h"
#include "data/http/failure.h"
#include "data/model/models.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;

namespace veyra {

namespace sql {
class Stmt;
}

class IndexTerms;

// The history database could not be opened, read or written (the disk is full, the file is
// locked or unreadable). Nothing of the failed write was kept.
class HistoryError : public Failure {
public:
    using Failure::Failure;
};

// The history file is not a database or is corrupt: it has to be set aside and rebuilt.
class HistoryDamaged : public HistoryError {
public:
    using HistoryError::HistoryError;
};

// What a review search asks for. Empty lists and absent values filter nothing.
struct ReviewSearch {
    QString text;
    std::vector<int> stars;
    std::optional<QString> appId;
    std::optional<StorePlatform> store;
    std::optional<bool> answered;
    std::optional<DateTime> from, to;
    int limit = 50;
};

// A kept review as search finds it, newest first.
struct FoundReview {
    Text appId;
    StorePlatform platform = StorePlatform::android;
    Review review;
    bool changed = false; // has earlier versions

    friend bool operator==(const FoundReview&, const FoundReview&) = default;
};

// An earlier form of a review, as it was until a refresh saw it change.
struct ReviewVersion {
    std::int64_t stars = 0;
    Text text;
    DateTime time;
    MaybeText reply;

    friend bool operator==(const ReviewVersion&, const ReviewVersion&) = default;
};

// One app's kept days, by day, oldest first, for ranges longer than the snapshot keeps.
struct HistoryDays {
    std::vector<InstallDay> installs;
    std::vector<VitalsDay> vitals;
};

// The history database: every refresh's days and every review version, beside the snapshot.
// Blocking calls: one thread uses it at a time (History runs them on its own worker).
class HistoryStore {
public:
    static constexpr const char* fileName = "history.sqlite";
    // The schema version (user_version) a database has once opened.
    static constexpr int currentSchema = 11;

    // Opens or creates the database at `path`, in WAL mode. HistoryDamaged when the file is
    // not a usable database.
    static std::unique_ptr<HistoryStore> open(const QString& path);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // When the last recorded snapshot was fetched; none before the first.
    std::optional<DateTime> lastRefresh() const;
    // Adds a refresh in one transaction: days upserted, reviews added, a changed review's
    // former text, stars and reply kept as a version. All or nothing.
    void record(const Snapshot& snapshot);

    // Adds what the reports buckets hold of one app, once (imported() names it afterwards):
    // reviews not kept yet are added; a kept review the report shows in an older, different
    // form gets that form as an earlier version, and one it shows in a newer form is updated
    // with the kept form as a version; install days the history lacks are filled. All or nothing.
    void importReports(std::string_view appId, std::string_view title, const std::vector<Review>& reviews,
                       const std::vector<InstallDay>& installs, int files, DateTime at);
    // Rating days of an app's older report months, in one transaction: a day already kept (a
    // refresh wrote it) keeps its figures (history_rating_import.cpp).
    void importRatingDays(std::string_view appId, std::string_view title, const std::vector<RatingDay>& days);
    // Store ids of the apps whose reports were imported.
    std::vector<Text> imported() const;

    std::vector<FoundReview> search(const ReviewSearch& query) const;
    // Earlier versions of a review, oldest first.
    std::vector<ReviewVersion> versions(std::string_view appId, std::string_view reviewId) const;
    // Ids of an app's reviews that changed after they had a reply.
    std::vector<Text> changedAfterReply(std::string_view appId) const;
    // An app's kept reviews whose time is `from` or later, newest first (history_reviews.cpp).
    std::vector<Review> appReviews(std::string_view appId, DateTime from) const;
    HistoryDays days(std::string_view appId, DateTime from, DateTime to) const;
    // AdMob earnings per day between `from` and `to` for these AdMob apps (all when empty).
    std::vector<RevenueDay> revenue(const std::vector<Text>& admobIds, DateTime from, DateTime to) const;
    // Every app's days and every AdMob day from `from` on, one query per table (history_ranges.cpp).
    HistorySpan span(DateTime from) const;

    // Moves a damaged database (and its journal) aside as history.damaged-STAMP.sqlite, keeping
    // the newest three such copies; gives the name it was kept under.
    static QString setAside(const QString& path);

private:
    explicit HistoryStore(sqlite3* db);
    void createSchema();
    // Runs `body` in one transaction: all of it kept, or none of it and what this run remembers
    // of the rows forgotten.
    void write(const std::function<void()>& body);
    // Schema 1 → 2: the rating and proceeds days; every kept row stays (history_ranges.cpp).
    void addRangeTables();
    // A refresh's rating and proceeds days, inside record's transaction (history_ranges.cpp).
    void recordRangeDays(std::int64_t row, const AppData& app);
    // Schema step: the table of report imports.
    static void migrateReportImports(sqlite3* db, std::int64_t from);
    // Schema step: the word index without per-review sizes.
    static void migrateSlimIndex(sqlite3* db, std::int64_t from);
    // Schema step: the index's words beside it (IndexTerms).
    static void addIndexTerms(sqlite3* db, std::int64_t from);
    // Schema step: reviews without the unread key column and its index.
    static void dropReviewKeys(sqlite3* db, std::int64_t from);
    // Schema step: review ids, texts and replies in their stored forms.
    static void packReviews(sqlite3* db, std::int64_t from);
    // Schema step: languages, app versions and devices as ids of `review_names`.
    static void nameReviewFields(sqlite3* db, std::int64_t from);
    // Schema step: review times kept by their row (stored::keptTime).
    static void keepTimesByRow(sqlite3* db, std::int64_t from);
    // Schema step: review row ids of seconds × 16 (stored::firstRow), the index rebuilt.
    static void shortenRowIds(sqlite3* db, std::int64_t from);
    // Schema step: shorter review signatures, no changed flag.
    static void slimReviewRows(sqlite3* db, std::int64_t from);
    // After schema steps: gives the file's free pages back to the disk when they are a quarter
    // of it or more, and moves a file of smaller pages to the current page size.
    void compact();
    // Adds a review's text to the word index under its row.
    void addToIndex(std::int64_t row, const Text& text);
    std::int64_t appRow(const AppData& app);
    std::int64_t appRow(std::string_view id, std::string_view title, bool ios);
    void loadReviews();
    // The stars, text, time and reply a kept review has now.
    ReviewVersion keptForm(std::int64_t row);
    // A kept review as a report shows it (see importReports).
    void importKnown(std::int64_t row, const Review& review);
    void recordApp(std::int64_t row, const AppData& app, DateTime seen);
    // Records a review seen before; gives false for a new one, left to insertNew.
    bool recordKnown(std::int64_t app, const Review& review, DateTime seen);
    void insertNew(std::int64_t app, const Review& review);
    // Binds a language, app version or device as its id in `review_names` (added when new);
    // none stays NULL.
    // Keeps `form` as an earlier version of the review in `row`, seen at `seen`.
    void keepVersion(std::int64_t row, DateTime seen, const ReviewVersion& form);
    // The word index lists the review in `row` under `now` instead of `was`.
    void reindex(std::int64_t row, const Text& was, const Text& now);
    // Binds a review's kept form (author, stars, text, time, language, version, device, reply,
    // signature: the column order of both the insert and the update) from parameter `at` on.
    void bindForm(sql::Stmt& s, int at, std::int64_t row, const Review& review, std::uint64_t sig);
    void bindName(sql::Stmt& s, int i, const MaybeText& name);

    sqlite3* db_;
    // Statements used per row, prepared once.
    struct Prepared;
    std::unique_ptr<Prepared> prepared_;
    std::unique_ptr<IndexTerms> terms_;
    // What this run last wrote or read per key, so unchanged rows are not written again.
    std::unordered_map<std::uint64_t, std::uint64_t> written_;
    struct KeptReview {
        std::int64_t row;
        std::uint64_t sig;
    };
    std::unordered_map<std::uint64_t, KeptReview> reviews_;
    bool reviewsLoaded_ = false;
    std::unordered_map<std::string, std::int64_t> names_;
    bool namesLoaded_ = false;
    std::unordered_map<std::string, std::int64_t> apps_;
};

} // namespace veyra
