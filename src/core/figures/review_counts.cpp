#include "figures/review_counts.h"

#include "data/model/counts.h"

namespace veyra {

std::array<std::int64_t, 5> starCounts(const List<Review>& reviews) {
    std::array<std::int64_t, 5> counts{};
    for (const Review& r : reviews)
        if (r.stars >= 1 && r.stars <= 5) ++counts[std::size_t(r.stars - 1)];
    return counts;
}

std::optional<double> averageStars(const List<Review>& reviews, DateTime from) {
    std::int64_t sum = 0, count = 0;
    for (const Review& r : reviews) {
        if (r.time < from || r.stars < 1) continue;
        sum = addCounts(sum, r.stars);
        ++count;
    }
    if (count == 0) return std::nullopt;
    return double(sum) / double(count);
}

} // namespace veyra
