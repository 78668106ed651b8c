#include "figures/review_counts.h"

namespace veyra {

std::array<std::int64_t, 5> starCounts(const AppData& app) {
    std::array<std::int64_t, 5> counts{};
    for (const Review& r : app.reviews)
        if (r.stars >= 1 && r.stars <= 5) ++counts[std::size_t(r.stars - 1)];
    return counts;
}

} // namespace veyra
