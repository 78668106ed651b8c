#pragma once

#include "data/history/history_store.h"

#include <QCoro/QCoroTask>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace veyra {

// The history beside "snapshot.json", opened on first use (never at start) and used on a
// worker thread of its own, one call at a time. A new database, and one rebuilt after the
// file was found damaged and set aside, starts from the current snapshot. Nothing here
// reads or writes "snapshot.json". Always held by shared_ptr.
class History : public std::enable_shared_from_this<History> {
public:
    // `current` gives the snapshot a new database starts from (asked on the UI thread).
    History(QString directory, std::function<SnapshotPtr()> current);
    ~History();

    // Adds the refresh; HistoryError when it could not (nothing of it kept).
    QCoro::Task<> record(SnapshotPtr snapshot);
    // Adds an app's report import (HistoryStore::importReports); HistoryError when it could not.
    QCoro::Task<> importReports(QString appId, QString title, std::vector<Review> reviews,
                                std::vector<InstallDay> installs, int files);
    // Adds an app's older rating days (HistoryStore::importRatingDays); HistoryError when it could not.
    QCoro::Task<> importRatingDays(QString appId, QString title, std::vector<RatingDay> days);
    // Store ids of the apps whose reports were imported.
    QCoro::Task<std::vector<Text>> imported();
    QCoro::Task<std::vector<FoundReview>> search(ReviewSearch query);
    QCoro::Task<std::vector<ReviewVersion>> versions(QString appId, QString reviewId);
    QCoro::Task<std::vector<Text>> changedAfterReply(QString appId);
    // An app's kept reviews from `from` on, newest first.
    QCoro::Task<std::vector<Review>> appReviews(QString appId, DateTime from);
    QCoro::Task<HistoryDays> days(QString appId, DateTime from, DateTime to);
    QCoro::Task<std::vector<RevenueDay>> revenue(std::vector<Text> admobIds, DateTime from, DateTime to);
    // Every app's days and every AdMob day from `from` on, in one query per table.
    QCoro::Task<HistorySpan> span(DateTime from);
    // How long the last recorded refresh took on the history's worker, opening (and seeding) a
    // database not yet open included; none before the first.
    std::optional<double> lastRecordMs() const;
    // Goes up with every write, so what was read before a write can be told from what is kept now.
    std::uint64_t generation() const { return generation_.load(); }

    QString path() const;
    // The name a damaged database was set aside under during this run, if one was.
    std::optional<QString> keptAside() const;

private:
    // `took`, when given, receives the nanoseconds the work took on the worker.
    template <class R>
    QCoro::Task<R> run(SnapshotPtr seed, std::function<R(HistoryStore&)> work,
                       std::atomic<std::int64_t>* took = nullptr);
    // On the worker: the open store, made (or remade from `seed`) when needed.
    HistoryStore& store(const SnapshotPtr& seed);
    void rebuild(const SnapshotPtr& seed);

    QString directory_;
    std::function<SnapshotPtr()> current_;
    QThreadPool pool_;
    std::unique_ptr<HistoryStore> store_;
    mutable std::mutex keptMutex_;
    std::optional<QString> keptAside_;
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<std::int64_t> lastRecordNs_{-1};
};

} // namespace veyra
