/*
 * Runs every history read and write on a one-thread pool, so calls reach the HistoryStore one at a
 * time and off the calling thread. Each public method copies its arguments into a job and passes
 * it to run. run opens the store on first use through store(), rebuilds it and retries once after
 * HistoryDamaged, and carries either the value or the caught exception back to the awaiting
 * coroutine. The seed snapshot comes from the current_ callback, which is called on the calling
 * thread before the job is queued. record also bumps generation_ and stores the worker time in
 * lastRecordNs_.
 */
#include "data/history/history.h"

#include <QCoro/QCoroFuture>
#include <QElapsedTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace veyra {

History::History(QString directory, std::function<SnapshotPtr()> current)
    : directory_(std::move(directory)), current_(std::move(current)) {
    // With a single thread the pool works as a queue, so store_ and its database are only ever
    // touched by one job at a time.
    pool_.setMaxThreadCount(1);
    // A negative timeout stops the idle thread from expiring, so every job runs on the same
    // long-lived thread.
    pool_.setExpiryTimeout(-1);
}

History::~History() {
    // Queued jobs capture `this` and use store_, so they must finish before members are destroyed.
    pool_.waitForDone();
}

QString History::path() const {
    return directory_ + QLatin1Char('/') + QLatin1String(HistoryStore::fileName);
}

std::optional<QString> History::keptAside() const {
    const std::lock_guard lock(keptMutex_);
    return keptAside_;
}

void History::rebuild(const SnapshotPtr& seed) {
    // Closes the damaged database before its file is moved aside.
    store_.reset();
    const QString kept = HistoryStore::setAside(path());
    {
        // keptAside() may be called from another thread while the worker sets this.
        const std::lock_guard lock(keptMutex_);
        keptAside_ = kept;
    }
    store_ = HistoryStore::open(path());
    // The new empty database starts from the seed, as a fresh one would.
    if (seed) store_->record(*seed);
    // Anything read before this came from the damaged file.
    ++generation_;
}

HistoryStore& History::store(const SnapshotPtr& seed) {
    if (store_) return *store_;
    try {
        store_ = HistoryStore::open(path());
        // Seeds only a database that holds no refresh yet, so reopening an existing history adds
        // no extra record.
        if (seed && !store_->lastRefresh()) store_->record(*seed);
    } catch (const HistoryDamaged&) {
        rebuild(seed);
    }
    return *store_;
}

std::optional<double> History::lastRecordMs() const {
    const std::int64_t ns = lastRecordNs_.load();
    // -1 is the initial value and means no record has finished yet.
    if (ns < 0) return std::nullopt;
    return double(ns) / 1e6;
}

template <class R>
QCoro::Task<R> History::run(SnapshotPtr seed, std::function<R(HistoryStore&)> work,
                            std::atomic<std::int64_t>* took) {
    // The coroutine frame holds a shared_ptr, so pool_ and store_ outlive the awaited job even if
    // every other owner lets go.
    const auto self = shared_from_this();
    // Exceptions are caught on the worker and rethrown after the co_await, so a failure reaches
    // the caller instead of escaping the pool thread.
    struct Done {
        std::optional<R> value;
        std::exception_ptr failure;
        std::int64_t nanos = 0;
    };
    auto running = QtConcurrent::run(&pool_, [this, seed, work]() -> Done {
        QElapsedTimer clock;
        clock.start();
        try {
            try {
                R value = work(store(seed));
                return {std::move(value), nullptr, clock.nsecsElapsed()};
            } catch (const HistoryDamaged&) {
                // Found damaged in use: set aside, rebuilt, and asked once more.
                rebuild(seed);
                // Retried only once: if the rebuilt store throws again, the outer catch carries
                // that failure back.
                R value = work(*store_);
                return {std::move(value), nullptr, clock.nsecsElapsed()};
            }
        } catch (...) {
            return {std::nullopt, std::current_exception(), clock.nsecsElapsed()};
        }
    });
    Done done = co_await running;
    // Set even when the work failed, and the time includes any opening or rebuilding of the store.
    if (took) *took = done.nanos;
    if (done.failure) std::rethrow_exception(done.failure);
    co_return std::move(*done.value);
}

QCoro::Task<> History::record(SnapshotPtr snapshot) {
    auto running = run<bool>(
        snapshot,
        [snapshot](HistoryStore& s) {
            s.record(*snapshot);
            return true;
        },
        &lastRecordNs_);
    // Also after a failed write: what it left is read again rather than trusted.
    struct Bump {
        std::atomic<std::uint64_t>& generation;
        // A destructor, so the bump happens both when the co_await returns and when it rethrows a
        // failure.
        ~Bump() { ++generation; }
    } bump{generation_};
    co_await running;
}

QCoro::Task<> History::importReports(QString appId, QString title, std::vector<Review> reviews,
                                     std::vector<InstallDay> installs, int files) {
    // std::function needs a copyable callable, and a shared_ptr to const data lets the job be
    // copied without copying both vectors.
    auto shared = std::make_shared<const std::pair<std::vector<Review>, std::vector<InstallDay>>>(
        std::move(reviews), std::move(installs));
    // Taken on the calling thread, so the import is stamped with the time it was asked for, not
    // the time it ran.
    const DateTime at = DateTime::now();
    auto running =
        run<bool>(current_ ? current_() : nullptr, [appId, title, shared, files, at](HistoryStore& s) {
            s.importReports(Text(appId).view(), Text(title).view(), shared->first, shared->second, files, at);
            return true;
        });
    co_await running;
}

QCoro::Task<> History::importRatingDays(QString appId, QString title, std::vector<RatingDay> days) {
    auto shared = std::make_shared<const std::vector<RatingDay>>(std::move(days));
    auto running = run<bool>(current_ ? current_() : nullptr, [appId, title, shared](HistoryStore& s) {
        s.importRatingDays(Text(appId).view(), Text(title).view(), *shared);
        return true;
    });
    co_await running;
}

QCoro::Task<std::vector<Text>> History::imported() {
    // Reads also pass a seed, because the first call of any kind may be the one that creates the
    // database.
    auto running =
        run<std::vector<Text>>(current_ ? current_() : nullptr, [](HistoryStore& s) { return s.imported(); });
    co_return co_await running;
}

QCoro::Task<std::vector<FoundReview>> History::search(ReviewSearch query) {
    auto running = run<std::vector<FoundReview>>(current_ ? current_() : nullptr,
                                                 [query](HistoryStore& s) { return s.search(query); });
    co_return co_await running;
}

QCoro::Task<std::vector<ReviewVersion>> History::versions(QString appId, QString reviewId) {
    auto running =
        run<std::vector<ReviewVersion>>(current_ ? current_() : nullptr, [appId, reviewId](HistoryStore& s) {
            return s.versions(Text(appId).view(), Text(reviewId).view());
        });
    co_return co_await running;
}

QCoro::Task<std::vector<Text>> History::changedAfterReply(QString appId) {
    auto running = run<std::vector<Text>>(current_ ? current_() : nullptr, [appId](HistoryStore& s) {
        return s.changedAfterReply(Text(appId).view());
    });
    co_return co_await running;
}

QCoro::Task<std::vector<Review>> History::appReviews(QString appId, DateTime from) {
    auto running = run<std::vector<Review>>(current_ ? current_() : nullptr, [appId, from](HistoryStore& s) {
        return s.appReviews(Text(appId).view(), from);
    });
    co_return co_await running;
}

QCoro::Task<HistoryDays> History::days(QString appId, DateTime from, DateTime to) {
    auto running = run<HistoryDays>(current_ ? current_() : nullptr, [appId, from, to](HistoryStore& s) {
        return s.days(Text(appId).view(), from, to);
    });
    co_return co_await running;
}

QCoro::Task<std::vector<RevenueDay>> History::revenue(std::vector<Text> admobIds, DateTime from,
                                                      DateTime to) {
    auto running =
        run<std::vector<RevenueDay>>(current_ ? current_() : nullptr, [admobIds, from, to](HistoryStore& s) {
            return s.revenue(admobIds, from, to);
        });
    co_return co_await running;
}

QCoro::Task<HistorySpan> History::span(DateTime from) {
    auto running =
        run<HistorySpan>(current_ ? current_() : nullptr, [from](HistoryStore& s) { return s.span(from); });
    co_return co_await running;
}

} // namespace veyra
