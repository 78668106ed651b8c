#pragma once

#include "data/model/models.h"

#include <optional>
#include <vector>

namespace veyra {

// One version's user-perceived rates over a span, weighted by each day's users.
struct VersionRates {
    Text versionCode;
    std::optional<double> crashRate;
    std::optional<double> anrRate;
    std::optional<std::int64_t> users; // the largest day's, as the API rounds them

    friend bool operator==(const VersionRates&, const VersionRates&) = default;
};

// Versions with a day from `from` on, newest (largest code) first, at most `keep`.
std::vector<VersionRates> versionRatesSince(const List<VersionVitalsDay>& days, DateTime from,
                                            std::size_t keep = 5);

// The mean of the daily average ratings of the days in [from, to); nothing without one.
std::optional<double> meanDailyRating(const List<RatingDay>& days, DateTime from, DateTime to);

// How far the mean daily rating of the `periodDays` up to `today` (local midnight, excluded)
// lies below that of the same span before it; nothing when either span has no rating.
std::optional<double> ratingDrop(const List<RatingDay>& days, DateTime today, int periodDays);

// A drop this large is worth an alert.
inline constexpr double ratingDropAlert = 0.2;

} // namespace veyra
