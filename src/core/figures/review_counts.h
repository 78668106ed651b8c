#pragma once

#include "data/model/models.h"

#include <array>
#include <cstdint>

namespace veyra {

// How many of all stored reviews carry 1..5 stars (index 0 is one star); other ratings are
// counted nowhere.
std::array<std::int64_t, 5> starCounts(const AppData& app);

} // namespace veyra
