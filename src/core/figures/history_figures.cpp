#include "figures/history_figures.h"

#include <algorithm>
#include <unordered_set>

namespace veyra {

namespace {

std::int64_t microsOf(DateTime day) {
    return day.microsSinceEpoch();
}

struct PairHash {
    std::size_t operator()(const std::pair<std::int64_t, Text>& k) const {
        return std::hash<std::int64_t>{}(k.first) * 31 + std::hash<Text>{}(k.second);
    }
};

// The snapshot's days with the kept days it lacks, by day. `key` tells days apart.
template <class T, class Key, class Hash = std::hash<Key>>
List<T> joined(const List<T>& current, const std::vector<T>& kept, Key (*key)(const T&),
               DateTime from = DateTime::fromMicros(0)) {
    if (kept.empty()) return current;
    std::unordered_set<Key, Hash> held;
    held.reserve(current.size());
    for (const T& d : current)
        held.insert(key(d));
    std::vector<T> out;
    out.reserve(current.size() + kept.size());
    for (const T& d : kept)
        if (!(d.day < from) && !held.contains(key(d))) out.push_back(d);
    if (out.empty()) return current;
    out.insert(out.end(), current.begin(), current.end());
    std::stable_sort(out.begin(), out.end(), [](const T& a, const T& b) { return a.day < b.day; });
    return List<T>(std::move(out));
}

template <class T> std::int64_t byDay(const T& d) {
    return microsOf(d.day);
}
std::pair<std::int64_t, Text> proceedsKey(const ProceedsDay& d) {
    return {microsOf(d.day), d.currency};
}
std::pair<std::int64_t, Text> revenueKey(const RevenueDay& d) {
    return {microsOf(d.day), d.admobAppId};
}

void earliest(std::optional<DateTime>& first, DateTime t) {
    if (!first || t < *first) first = t;
}

template <class T> void earliestOf(std::optional<DateTime>& first, const List<T>& days) {
    if (!days.empty()) earliest(first, days.front().day);
}

} // namespace

RangedSnapshot withHistory(const SnapshotPtr& snapshot, const HistorySpan& span,
                           std::optional<DateTime> appsFrom) {
    const DateTime from = appsFrom.value_or(DateTime::fromMicros(0));
    auto made = std::make_shared<Snapshot>(*snapshot);
    RangedSnapshot out;
    out.revenueSince = span.revenueSince;
    std::vector<AppData> apps;
    apps.reserve(snapshot->apps.size());
    for (const AppData& current : snapshot->apps) {
        AppData app = current;
        if (auto it = span.apps.find(app.app.id); it != span.apps.end()) {
            const KeptAppDays& kept = it->second;
            app.installs =
                joined<InstallDay, std::int64_t>(app.installs, kept.installs, &byDay<InstallDay>, from);
            app.vitals = joined<VitalsDay, std::int64_t>(app.vitals, kept.vitals, &byDay<VitalsDay>, from);
            app.ratingDays =
                joined<RatingDay, std::int64_t>(app.ratingDays, kept.ratings, &byDay<RatingDay>, from);
            app.proceeds = joined<ProceedsDay, std::pair<std::int64_t, Text>, PairHash>(
                app.proceeds, kept.proceeds, &proceedsKey, from);
        }
        earliestOf(out.firstDay, app.installs);
        earliestOf(out.firstDay, app.vitals);
        earliestOf(out.firstDay, app.ratingDays);
        earliestOf(out.firstDay, app.proceeds);
        for (const Review& r : app.reviews)
            earliest(out.firstDay, r.time);
        apps.push_back(std::move(app));
    }
    made->apps = List<AppData>(std::move(apps));
    made->revenue = joined<RevenueDay, std::pair<std::int64_t, Text>, PairHash>(snapshot->revenue,
                                                                                span.revenue, &revenueKey);
    // By AdMob app, then by day: summing per app then looks each app up once per run of days.
    std::vector<RevenueDay> revenue = made->revenue.vec();
    std::stable_sort(revenue.begin(), revenue.end(), [](const RevenueDay& a, const RevenueDay& b) {
        return a.admobAppId.view() < b.admobAppId.view();
    });
    made->revenue = List<RevenueDay>(std::move(revenue));
    for (const RevenueDay& d : made->revenue)
        earliest(out.firstDay, d.day);
    out.snapshot = std::move(made);
    return out;
}

} // namespace veyra
