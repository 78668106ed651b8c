#pragma once

#include "data/model/models.h"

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

inline PlayApp playApp(const char* id, const char* title, StorePlatform platform = StorePlatform::android,
                       std::optional<Text> bundleId = std::nullopt) {
    return PlayApp{Text(id), Text(title), platform, std::move(bundleId)};
}

inline AppData app(const char* id, const char* title, AppStatus status = AppStatus::unknown,
                   StorePlatform platform = StorePlatform::android) {
    AppData a;
    a.app = playApp(id, title, platform);
    a.status = status;
    return a;
}

inline Review review(const char* id, DateTime time = {}, QString text = QStringLiteral("text"), int stars = 0,
                     std::optional<Text> reply = std::nullopt) {
    Review r;
    r.id = id;
    r.time = time;
    r.text = Text(text);
    r.stars = stars;
    r.reply = std::move(reply);
    return r;
}

inline Snapshot snapshotOf(std::vector<AppData> apps, DateTime fetchedAt = DateTime::utc(2025, 3, 1)) {
    Snapshot s;
    s.fetchedAt = fetchedAt;
    s.apps = List<AppData>(std::move(apps));
    return s;
}

inline SnapshotPtr sharedSnapshotOf(std::vector<AppData> apps) {
    return std::make_shared<const Snapshot>(snapshotOf(std::move(apps)));
}

// The ids of records in their order, for one-line comparisons.
template <class Records> QStringList idsOf(const Records& records) {
    QStringList ids;
    for (const auto& r : records) {
        if constexpr (requires { r.app.id; })
            ids << r.app.id.toQString();
        else
            ids << r.id.toQString();
    }
    return ids;
}

} // namespace veyra::test
