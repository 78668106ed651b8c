#include "ui/app_page/kept_reviews.h"

#include "data/http/failure.h"
#include "l10n.h"
#include "state/controller.h"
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
    ReviewsSummary s;
    std::int64_t sum = 0, rated = 0;
    for (const Review& r : shown) {
        if (r.stars >= 1 && r.stars <= 5) ++s.counts[std::size_t(r.stars - 1)];
        if (r.stars >= 1 && !(r.time < from)) {
            sum += r.stars;
            ++rated;
        }
    }
    s.total = std::int64_t(shown.size());
    if (rated > 0) s.average = double(sum) / double(rated);
    return s;
}

KeptReviews::KeptReviews(QString appId, Controller* controller, QWidget* toastAt)
    : QObject(toastAt), appId_(std::move(appId)), controller_(controller), toastAt_(toastAt) {}

DateTime KeptReviews::from() const {
    // "All" reaches before the first day kept: imported reviews may be older than any figure.
    return range_ == Range::whole ? DateTime::fromMicros(0) : start_;
}

void KeptReviews::setSource(List<Review> snapshot, Range range, DateTime rangeStart) {
    const bool same = snapshot.sharesWith(snapshot_) && range == range_;
    snapshot_ = std::move(snapshot);
    range_ = range;
    start_ = rangeStart;
    if (same) return;
    // Another range or new data: the snapshot's reviews until the history answers for them.
    ++asked_;
    merged_.reset();
    loading_ = false;
    if (open_) read();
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
    // Thousands of reviews: merged and summed off the UI thread.
    auto merging = QtConcurrent::run([snapshot, kept = std::move(kept), averageFrom] {
        Merged m{withKeptReviews(snapshot, kept), {}};
        m.summary = summarizeShown(m.reviews, averageFrom);
        return m;
    });
    Merged merged = co_await merging;
    if (!self || asked != asked_) co_return;
    loading_ = false;
    merged_ = std::move(merged);
    Q_EMIT changed();
}

} // namespace veyra::app_page
