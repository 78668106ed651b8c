#pragma once

#include "data/model/models.h"
#include "data/refresh/sources.h"

#include <optional>
#include <vector>

// The pure steps of a refresh, kept apart from the I/O that feeds them.

namespace veyra {

// The Play apps to assemble: the listed ones, else (the list failed) the previous
// snapshot's Play apps, so their data is carried over instead of vanishing.
std::vector<PlayApp> playAppsToAssemble(std::optional<std::vector<PlayApp>> listed, const Snapshot* previous);

// The ids of the apps found live.
std::vector<Text> liveIds(const std::vector<AppData>& apps);

// The manual status marks without those of apps now found live (a mark ends once the app
// is live); nothing when no mark ended.
std::optional<OrderedMap<AppStatus>> withoutEndedMarks(const OrderedMap<AppStatus>& marks,
                                                       const std::vector<Text>& live);

// One list by title compared in lower case; equal titles keep their order.
std::vector<AppData> sortedByTitle(std::vector<AppData> apps);

// AdMob apps, revenue and currency of a new snapshot: the fetched ones, else the previous
// snapshot's; the currency falls back to the previous one, then to USD.
void takeAdMob(Snapshot& out, std::optional<AdMobResult> fetched, const Snapshot* previous);

} // namespace veyra
