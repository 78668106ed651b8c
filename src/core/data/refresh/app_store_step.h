#pragma once

#include "data/model/models.h"
#include "data/refresh/guard.h"
#include "data/refresh/progress.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <unordered_map>
#include <vector>

namespace veyra {

// What the refresh hands to its App Store part. Everything pointed to outlives the step.
struct AppStoreContext {
    ErrorMap* errors = nullptr;
    SnapshotPtr previous;                                            // may be null
    const std::unordered_map<Text, AppData>* previousApps = nullptr; // by app id, all platforms
    DateTime start, end;
    WaitFn wait;                         // the refresh's wait between attempts, for guard()
    RetryBudget* retries = nullptr;      // the refresh's, for guard()
    RefreshProgress* progress = nullptr; // told of the listed apps and each one done
};

struct AppStoreResult {
    std::vector<AppData> apps;       // in the order of the account's app list
    OrderedMap<List<IosSale>> sales; // by day key
};

// The App Store part of a refresh; without one the refresh has no App Store apps.
using AppStoreStep = std::function<QCoro::Task<AppStoreResult>(const AppStoreContext&)>;

} // namespace veyra
