#pragma once

#include "data/model/models.h"

#include <QString>
#include <optional>

namespace veyra {

// Apple releases a phased update over seven days.
inline constexpr int phasedReleaseDays = 7;

// What the App Store line adds for a phased release under way: "phased release, day 3 of 7",
// or that it is paused; the version is named when it is not `shownVersion`. Empty when no
// release is under way or paused.
QString phasedReleaseText(const std::optional<PhasedRelease>& phased, const QString& shownVersion = {});

} // namespace veyra
