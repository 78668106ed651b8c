#pragma once

#include "data/model/models.h"
#include "state/dashboard_state.h"

#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

// Record builders shared by the tests: only the fields a test looks at are filled.

namespace veyra::test {

// A local midnight in March 2025, the month most fixtures live in.
inline DateTime march(int day) {
    return DateTime::local(2025, 3, day);
}

// Now, `n` whole days back.
inline DateTime daysAgo(int n) {
    return DateTime::now().addSecs(-std::int64_t(n) * 86400);
}

inline PlayApp playApp(const char* id, const char* title, StorePlatform platform = StorePlatform::android,
                       std::optional<Text> bundleId = std::nullopt) {
    return PlayApp{Text(id), Text(title), platform, std::move(bundleId)};
}

inline AppData app(const char* id, const char* title = "App", AppStatus status = AppStatus::unknown,
                   StorePlatform platform = StorePlatform::android) {
    AppData a;
    a.app = playApp(id, title, platform);
    a.status = status;
    return a;
}

inline Review review(const char* id, std::int64_t stars = 0, QString text = QStringLiteral("text"),
                     DateTime time = {}, std::optional<Text> reply = std::nullopt) {
    Review r;
    r.id = id;
    r.stars = stars;
    r.text = Text(text);
    r.time = time;
    r.reply = std::move(reply);
    return r;
}

// A day of user-perceived crash and ANR rates over `users` users.
inline VitalsDay vitalsDay(DateTime day, std::optional<double> userCrash,
                           std::optional<double> userAnr = std::nullopt,
                           std::optional<std::int64_t> users = 100) {
    VitalsDay v;
    v.day = day;
    v.userCrashRate = userCrash;
    v.userAnrRate = userAnr;
    v.users = users;
    return v;
}

inline InstallDay installDay(DateTime day, std::int64_t installs) {
    InstallDay d;
    d.day = day;
    d.installs = installs;
    return d;
}

// A day of AdMob revenue of one AdMob app.
inline RevenueDay earning(const char* admobId, DateTime day, double earnings, std::int64_t impressions = 0) {
    RevenueDay d;
    d.day = day;
    d.admobAppId = Text(admobId);
    d.earnings = earnings;
    d.impressions = impressions;
    return d;
}

// An AdMob app, linked to the store app `storeId` when given.
inline AdMobApp admob(const char* id, const char* name, std::optional<Text> storeId = std::nullopt) {
    return AdMobApp{Text(id), Text(name), std::move(storeId)};
}

inline Snapshot snapshotOf(std::vector<AppData> apps, DateTime fetchedAt = DateTime::utc(2025, 3, 1)) {
    Snapshot s;
    s.fetchedAt = fetchedAt;
    s.apps = List<AppData>(std::move(apps));
    return s;
}

inline SnapshotPtr sharedSnapshotOf(std::vector<AppData> apps,
                                    DateTime fetchedAt = DateTime::utc(2025, 3, 1)) {
    return std::make_shared<const Snapshot>(snapshotOf(std::move(apps), fetchedAt));
}

// The ready phase over these apps, with these status marks.
inline DashboardState readyState(std::vector<AppData> apps, OrderedMap<AppStatus> overrides = {}) {
    DashboardState s;
    s.phase = Phase::ready;
    s.snapshot = sharedSnapshotOf(std::move(apps));
    s.settings.overrides = std::move(overrides);
    return s;
}

// The ids of records (or of what pointers in the list point to) in their order, for one-line
// comparisons: an app's store id, another record's id, a view's appId().
template <class Records> QStringList idsOf(const Records& records) {
    QStringList ids;
    for (const auto& r : records) {
        if constexpr (requires { r->appId(); })
            ids << r->appId();
        else if constexpr (requires { r->app.id; })
            ids << r->app.id.toQString();
        else if constexpr (requires { r.app.id; })
            ids << r.app.id.toQString();
        else
            ids << r.id.toQString();
    }
    return ids;
}

} // namespace veyra::test
