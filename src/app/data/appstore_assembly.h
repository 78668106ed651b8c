#pragma once

#include "data/appstore_api.h"
#include "data/models.h"
#include "data/repository.h"
#include "data/settings.h"
#include "data/sources.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <unordered_map>
#include <vector>

namespace veyra {

// App Store download rows by day key, as kept in Snapshot::iosSales.
using SalesByDay = OrderedMap<List<IosSale>>;

// stored reviews, fresh reviews: the merged list.
using ReviewMerge = std::function<List<Review>(const List<Review>&, const List<Review>&)>;

// What the App Store part of a refresh reads. Everything pointed to outlives the step.
struct AppStoreInputs {
    OrderedMap<Text>* errors = nullptr;                              // the refresh's failures
    SnapshotPtr previous;                                            // may be null
    const std::unordered_map<Text, AppData>* previousApps = nullptr; // by app id, all platforms
    DateTime start, end;                                             // the refresh's window
    std::function<QCoro::Task<>(int ms)> wait;                       // between attempts
    ReviewMerge mergeReviews;
};

struct AppStoreAssembled {
    std::vector<AppData> apps; // in the order of the account's app list
    SalesByDay sales;
};

// The day key of the local calendar date.
Text dayKeyOf(DateTime day);

// The local midnights from `first` to `last` whose report is still wanted: the last two
// days always (Apple may still amend them), older ones only while `stored` lacks them.
// Oldest first.
std::vector<DateTime> salesDaysToFetch(const SalesByDay& stored, DateTime first, DateTime last);

// One app's daily downloads (oldest first) and its downloads by country (most first) from
// the stored rows of the days between `start` and `end`.
InstallsResult iosInstalls(const SalesByDay& sales, const Text& appId, DateTime start, DateTime end);

// The status of an App Store app from the states of its versions, newest first.
AppStatus statusFromAppStore(const std::vector<QString>& states);

// Asks App Store Connect for the apps, their versions and reviews and the missing sales
// days, and builds the iOS apps and the download rows of the new snapshot. Every call is
// guarded on its own; a failed one keeps the previous data for it.
QCoro::Task<AppStoreAssembled> assembleAppStore(AppStoreApi& api, Text vendor, const AppStoreInputs& inputs);

// The App Store part of a refresh: with a stored key, an API from `factory` (dropped, and
// so closed, at the end also when a step fails) and assembleAppStore; without one no apps,
// and the stored download rows stay as they are.
QCoro::Task<AppStoreAssembled> runAppStore(Repository& repository, const AppStoreApiFactory& factory,
                                           const AppStoreInputs& inputs);

} // namespace veyra
