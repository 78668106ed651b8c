#include "data/refresh/refresh_steps.h"

#include <algorithm>

namespace veyra {

std::vector<PlayApp> playAppsToAssemble(std::optional<std::vector<PlayApp>> listed,
                                        const Snapshot* previous) {
    if (listed) return std::move(*listed);
    std::vector<PlayApp> apps;
    if (previous)
        for (const auto& app : previous->apps)
            if (app.app.platform != StorePlatform::ios) apps.push_back(app.app);
    return apps;
}

std::vector<Text> liveIds(const std::vector<AppData>& apps) {
    std::vector<Text> live;
    for (const auto& app : apps)
        if (app.status == AppStatus::live) live.push_back(app.app.id);
    return live;
}

std::optional<OrderedMap<AppStatus>> withoutEndedMarks(const OrderedMap<AppStatus>& marks,
                                                       const std::vector<Text>& live) {
    OrderedMap<AppStatus> kept = marks;
    bool changed = false;
    for (const auto& id : live)
        changed = kept.remove(id.view()) || changed;
    if (!changed) return std::nullopt;
    return kept;
}

std::vector<AppData> sortedByTitle(std::vector<AppData> apps) {
    std::vector<std::pair<QString, std::size_t>> order;
    order.reserve(apps.size());
    for (std::size_t i = 0; i < apps.size(); ++i)
        order.emplace_back(apps[i].app.title.toQString().toLower(), i);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<AppData> sorted;
    sorted.reserve(apps.size());
    for (const auto& [title, i] : order)
        sorted.push_back(std::move(apps[i]));
    return sorted;
}

void takeAdMob(Snapshot& out, std::optional<AdMobResult> fetched, const Snapshot* previous) {
    if (fetched) {
        out.admobApps = List<AdMobApp>(std::move(fetched->apps));
        out.revenue = List<RevenueDay>(std::move(fetched->days));
    } else if (previous) {
        out.admobApps = previous->admobApps;
        out.revenue = previous->revenue;
    }
    if (fetched && !fetched->currency.empty())
        out.currency = fetched->currency;
    else if (previous && !previous->currency.empty())
        out.currency = previous->currency;
    else
        out.currency = "USD";
}

} // namespace veyra
