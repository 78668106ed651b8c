#include "state/controller.h"

#include "state/range_loader.h"

namespace veyra {

std::shared_ptr<RangeLoader> Controller::ranges() const {
    // The loader outlives a read it started; it asks this controller only before waiting.
    if (!ranges_) ranges_ = std::make_shared<RangeLoader>([this] { return rangeHistory(); });
    return ranges_;
}

std::shared_ptr<const RangedSnapshot> Controller::rangedSnapshot(Range range) const {
    const SnapshotPtr& snapshot = state().snapshot;
    return snapshot ? ranges()->cached(range, snapshot) : nullptr;
}

QCoro::Task<std::shared_ptr<const RangedSnapshot>> Controller::loadRange(Range range) {
    const SnapshotPtr snapshot = state().snapshot;
    if (!snapshot) co_return std::shared_ptr<const RangedSnapshot>();
    auto loading = ranges()->load(range, snapshot);
    co_return co_await loading;
}

QCoro::Task<std::vector<Review>> Controller::keptReviews(QString appId, DateTime from) {
    const std::shared_ptr<History> history = rangeHistory();
    if (!history) co_return std::vector<Review>();
    auto reading = history->appReviews(std::move(appId), from);
    co_return co_await reading;
}

} // namespace veyra
