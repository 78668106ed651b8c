#pragma once

#include "data/model/models.h"

#include <array>
#include <cstdint>
#include <optional>

namespace veyra {

// How many of the reviews carry 1..5 stars (index 0 is one star); other ratings are counted
// nowhere.
std::array<std::int64_t, 5> starCounts(const List<Review>& reviews);
inline std::array<std::int64_t, 5> starCounts(const AppData& app) {
    return starCounts(app.reviews);
}

// The mean rating (1 star and up) of the reviews written from `from` on; none without one.
std::optional<double> averageStars(const List<Review>& reviews, DateTime from);

} // namespace veyra
