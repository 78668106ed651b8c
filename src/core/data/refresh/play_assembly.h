#pragma once

#include "data/model/models.h"
#include "data/refresh/guard.h"
#include "data/refresh/sources.h"
#include "data/store/settings.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace veyra {

// What every per-app step of one refresh shares. Everything pointed to outlives the steps.
struct PlayAssembly {
    ErrorMap* errors = nullptr;
    const Settings* settings = nullptr;
    const std::unordered_map<Text, AppData>* previous = nullptr; // by package name
    VitalsApi* vitals = nullptr;
    ReviewsApi* reviews = nullptr;
    StatusApi* status = nullptr;
    InstallsFetcher* installs = nullptr; // none without a reports bucket
    RatingsFetcher* ratings = nullptr;   // none without a reports bucket
    DateTime start, end;
    std::function<DateTime()> now = [] { return DateTime::now(); };
    WaitFn wait;
    RetryBudget* retries = nullptr; // the refresh's, shared by every app
};

// Asks every Google source about one app, one call after the other, and builds its record.
// A failing source keeps the previous data for it and is recorded under its own label.
QCoro::Task<AppData> assemblePlayApp(const PlayAssembly& context, PlayApp app);

// Whether the slow, quota-bound console reading is due for an app.
bool shouldReadConsole(bool readConsole, std::optional<DateTime> lastRead, Listed listed, DateTime now);

// AdMob app id -> store id (package name or App Store id): the store link when the AdMob
// app has one, else the first store app whose title key matches its name key.
OrderedMap<Text> admobToPackage(const List<AdMobApp>& admobApps, const std::vector<PlayApp>& storeApps);

// Lower case, only "a"-"z" and "0"-"9" kept.
QString matchKey(const QString& name);

} // namespace veyra
