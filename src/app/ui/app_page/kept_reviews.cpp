#include "ui/app_page/kept_reviews.h"

#include "data/http/failure.h"
#include "figures/review_counts.h"
#include "l10n.h"
#include "state/controller.h"
#include "ui/app_page/reply_book.h"
#include "ui/components/toast.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <unordered_set>

namespace veyra::app_page {

List<Review> withKeptReviews(const List<Review>& snapshot, const std::vector<Review>& kept) {
    std::unordered_set<Text> held;
    held.reserve(snapshot.size());
    for (const Review& r : snapshot)
        held.insert(r.id);
    std::vector<Review> all;
    for (const Review& r : kept)
        if (!held.contains(r.id)) all.push_back(r);
    if (all.empty()) return snapshot;
    all.insert(all.end(), snapshot.begin(), snapshot.end());
    std::stable_sort(all.begin(), all.end(),
                     [](const Review& a, const Review& b) { return b.time < a.time; });
    return List<Review>(std::move(all));
}

ReviewsSummary summarizeShown(const List<Review>& shown, DateTime from) {
    return {averageStars(shown, from), starCounts(shown), std::int64_t(shown.size())};
}

KeptReviews::KeptReviews(QString appId, Controller* controller, QWidget* toastAt)
    : QObject(toastAt), appId_(std::move(appId)), controller_(controller), toastAt_(toastAt) {}

DateTime KeptReviews::from() const {
    // "All" reaches before the first day kept: imported reviews may be older than any figure.
    return range_ == Range::whole ? DateTime::fromMicros(0) : start_;
}

void KeptReviews::setSource(List<Review> snapshot, Range range, DateTime rangeStart) {
    const bool sameRange = range == range_;
    const bool same = snapshot.sharesWith(snapshot_) && sameRange;
    snapshot_ = std::move(snapshot);
    range_ = range;
    start_ = rangeStart;
    if (same) return;
    ++asked_;
    loading_ = false;
    if (sameRange && kept_) {
        // New data over the same range (a refresh, a reply): joined at once with what the history
        // gave last, so the list never falls back to the snapshot's alone; then read again.
        kept_ = std::make_shared<const std::vector<Review>>(withPublished(*kept_));
        merged_ = merge(snapshot_, *kept_, start_);
    } else {
        // Another range: the snapshot's reviews until the history answers for it.
        merged_.reset();
        kept_.reset();
    }
    if (open_) read();
}

KeptReviews::Merged KeptReviews::merge(const List<Review>& snapshot, const std::vector<Review>& kept,
                                       DateTime averageFrom) {
    Merged m{withKeptReviews(snapshot, kept), {}};
    m.summary = summarizeShown(m.reviews, averageFrom);
    return m;
}

std::vector<Review> KeptReviews::withPublished(std::vector<Review> kept) const {
    // A reply published to a review only the history holds is not in the snapshot: kept for the run.
    const ReplyBook& book = ReplyBook::instance();
    for (Review& r : kept)
        if (!r.reply)
            if (const auto reply = book.published(appId_, r.id.toQString())) r.reply = Text(*reply);
    return kept;
}

void KeptReviews::setOpen(bool open) {
    if (open == open_) return;
    open_ = open;
    // Opening the tab again tries a read that failed.
    if (open && !merged_ && !loading_) read();
}

void KeptReviews::read() {
    if (!controller_) return;
    loading_ = true;
    Q_EMIT changed();
    readLater(++asked_);
}

QCoro::Task<> KeptReviews::readLater(quint64 asked) {
    QPointer<KeptReviews> self(this);
    const List<Review> snapshot = snapshot_;
    const DateTime from = this->from();
    const DateTime averageFrom = start_;
    std::vector<Review> kept;
    try {
        auto reading = controller_->keptReviews(appId_, from);
        kept = co_await reading;
    } catch (const std::exception& e) {
        if (!self || asked != asked_) co_return;
        loading_ = false;
        ToastArea::post(toastAt_, t("Önceki yorumlar okunamadı: ", "Couldn't read the earlier reviews: ") +
                                      failureText(e));
        Q_EMIT changed();
        co_return;
    }
    if (!self || asked != asked_) co_return;
    auto shared = std::make_shared<const std::vector<Review>>(withPublished(std::move(kept)));
    if (kept_ && merged_ && *kept_ == *shared) {
        // Nothing new in the history: the list shown stays as it is.
        loading_ = false;
        Q_EMIT changed();
        co_return;
    }
    // Thousands of reviews: merged and summed off the UI thread.
    auto merging =
        QtConcurrent::run([snapshot, shared, averageFrom] { return merge(snapshot, *shared, averageFrom); });
    Merged merged = co_await merging;
    if (!self || asked != asked_) co_return;
    loading_ = false;
    kept_ = std::move(shared);
    merged_ = std::move(merged);
    Q_EMIT changed();
}

} // namespace veyra::app_page
