#include "data/refresh/review_merge.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <unordered_map>

namespace veyra {

std::vector<Review> mergeReviews(const std::vector<Review>& stored, const std::vector<Review>& fresh) {
    std::vector<Review> merged;
    merged.reserve(stored.size() + fresh.size());
    std::unordered_map<Text, std::size_t> byId;
    for (const auto* list : {&stored, &fresh}) {
        for (const Review& r : *list) {
            const auto [it, added] = byId.emplace(r.id, merged.size());
            if (added)
                merged.push_back(r);
            else
                merged[it->second] = r;
        }
    }
    std::stable_sort(merged.begin(), merged.end(),
                     [](const Review& a, const Review& b) { return a.time > b.time; });
    return merged;
}

QCoro::Task<List<Review>> mergeReviewsAsync(List<Review> stored, std::vector<Review> fresh) {
    auto merging = QtConcurrent::run([stored = std::move(stored), fresh = std::move(fresh)] {
        return List<Review>(mergeReviews(stored.vec(), fresh));
    });
    co_return co_await merging;
}

} // namespace veyra
