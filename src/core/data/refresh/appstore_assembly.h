#pragma once

#include "data/appstore/appstore_api.h"
#include "data/model/models.h"
#include "data/refresh/app_store_step.h"
#include "data/refresh/sources.h"
#include "data/repository.h"
#include "data/store/settings.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <unordered_map>
#include <vector>

namespace veyra {

// App Store download rows by day key, as kept in Snapshot::iosSales.
using SalesByDay = OrderedMap<List<IosSale>>;

// The day key of the local calendar date.
Text dayKeyOf(DateTime day);

// The local midnights from `first` to `last` whose report is still wanted: the last two
// days always (Apple may still amend them), older ones only while `stored` lacks them.
// Oldest first.
std::vector<DateTime> salesDaysToFetch(const SalesByDay& stored, DateTime first, DateTime last);

// One app's daily downloads (oldest first) and its downloads by country (most first) from
// the stored rows of the days between `start` and `end`.
InstallsResult iosInstalls(const SalesByDay& sales, const Text& appId, DateTime start, DateTime end);

// The in-app proceeds of the days whose report came in this refresh, oldest first.
using FetchedProceeds = std::vector<std::pair<DateTime, std::vector<InAppProceeds>>>;

// One app's in-app proceeds: the previous days not fetched again and, for the app's SKU,
// the fetched ones, all from `start` on, oldest first. Without a SKU (the app list failed)
// the previous days stay as they were.
List<ProceedsDay> iosProceeds(const List<ProceedsDay>& previous, const QString& sku,
                              const FetchedProceeds& fetched, DateTime start);

// The phased release of the newest version that has one under way or behind it.
std::optional<PhasedRelease> phasedReleaseOf(const std::vector<AscVersion>& versions);

// The status of an App Store app from the states of its versions, newest first.
AppStatus statusFromAppStore(const std::vector<QString>& states);

// Asks App Store Connect for the apps, their versions and reviews and the missing sales
// days, and builds the iOS apps and the download rows of the new snapshot. Every call is
// guarded on its own; a failed one keeps the previous data for it.
QCoro::Task<AppStoreResult> assembleAppStore(AppStoreApi& api, Text vendor, const AppStoreContext& context);

// The App Store part of a refresh: with a stored key, an API from `factory` (dropped, and
// so closed, at the end also when a step fails) and assembleAppStore; without one no apps,
// and the stored download rows stay as they are.
QCoro::Task<AppStoreResult> runAppStore(Repository& repository, const AppStoreApiFactory& factory,
                                        const AppStoreContext& context);

// runAppStore as the refresh's App Store step. The step must not outlive `repository`.
AppStoreStep appStoreStep(Repository& repository, AppStoreApiFactory factory);

} // namespace veyra
