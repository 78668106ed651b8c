#pragma once

#include "data/history/history_ranges.h"
#include "data/model/models.h"

#include <optional>

namespace veyra {

// A snapshot seen over a range the history serves: its day lists reach back from the history.
struct RangedSnapshot {
    SnapshotPtr snapshot;
    // The earliest day of any figure or review it holds; none when it holds none.
    std::optional<DateTime> firstDay;
    // The first AdMob day the history holds: a previous period starting before it is not kept.
    std::optional<DateTime> revenueSince;
};

// The snapshot with every app's installs, vitals, rating and proceeds days and the AdMob days
// joined with the history's: a day the snapshot holds keeps the snapshot's figures, so the
// history only adds the days the snapshot no longer keeps. Apps are the snapshot's. The apps'
// kept days before `appsFrom` are left out: only the AdMob days serve a previous period.
RangedSnapshot withHistory(const SnapshotPtr& snapshot, const HistorySpan& span,
                           std::optional<DateTime> appsFrom = std::nullopt);

} // namespace veyra
