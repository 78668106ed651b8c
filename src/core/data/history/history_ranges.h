#pragma once

#include "data/model/models.h"

#include <optional>
#include <unordered_map>
#include <vector>

namespace veyra {

// One app's kept days, oldest first.
struct KeptAppDays {
    std::vector<InstallDay> installs;
    std::vector<VitalsDay> vitals;
    std::vector<RatingDay> ratings;
    std::vector<ProceedsDay> proceeds;
};

// Every app's kept days from one day on, read for ranges longer than the snapshot keeps.
struct HistorySpan {
    DateTime from;
    std::unordered_map<Text, KeptAppDays> apps; // by store id
    std::vector<RevenueDay> revenue;
    // The first AdMob day the history holds at all, also before `from`.
    std::optional<DateTime> revenueSince;
};

} // namespace veyra
