#include "figures/play_figures.h"

#include <algorithm>

namespace veyra {

namespace {

qlonglong codeNumber(const Text& code) {
    bool ok = false;
    const qlonglong n = code.toQString().toLongLong(&ok);
    return ok ? n : -1;
}

struct Sum {
    double weights = 0, value = 0;
    void add(std::optional<double> v, double weight) {
        if (!v) return;
        weights += weight;
        value += *v * weight;
    }
    std::optional<double> mean() const {
        if (weights <= 0) return std::nullopt;
        return value / weights;
    }
};

} // namespace

std::vector<VersionRates> versionRatesSince(const List<VersionVitalsDay>& days, DateTime from,
                                            std::size_t keep) {
    struct Acc {
        Text code;
        Sum crash, anr;
        std::optional<std::int64_t> users;
    };
    std::vector<Acc> accs;
    for (const VersionVitalsDay& d : days) {
        if (d.day < from) continue;
        auto it =
            std::find_if(accs.begin(), accs.end(), [&](const Acc& a) { return a.code == d.versionCode; });
        if (it == accs.end()) {
            accs.push_back({d.versionCode});
            it = accs.end() - 1;
        }
        const double weight = d.users ? double(*d.users) : 1.0;
        it->crash.add(d.userCrashRate, weight);
        it->anr.add(d.userAnrRate, weight);
        if (d.users && (!it->users || *d.users > *it->users)) it->users = d.users;
    }
    std::stable_sort(accs.begin(), accs.end(), [](const Acc& a, const Acc& b) {
        const qlonglong na = codeNumber(a.code), nb = codeNumber(b.code);
        return na != nb ? na > nb : b.code.view() < a.code.view();
    });
    if (accs.size() > keep) accs.resize(keep);
    std::vector<VersionRates> out;
    out.reserve(accs.size());
    for (const Acc& a : accs)
        out.push_back({a.code, a.crash.mean(), a.anr.mean(), a.users});
    return out;
}

std::optional<double> meanDailyRating(const List<RatingDay>& days, DateTime from, DateTime to) {
    double sum = 0;
    int n = 0;
    for (const RatingDay& d : days) {
        if (d.day < from || !(d.day < to) || !d.dailyAverage) continue;
        sum += *d.dailyAverage;
        ++n;
    }
    if (n == 0) return std::nullopt;
    return sum / n;
}

std::optional<double> ratingDrop(const List<RatingDay>& days, DateTime today, int periodDays) {
    const std::int64_t span = std::int64_t(periodDays) * 24 * 3600;
    const DateTime start = today.addSecs(-span);
    const auto now = meanDailyRating(days, start, today);
    const auto before = meanDailyRating(days, start.addSecs(-span), start);
    if (!now || !before) return std::nullopt;
    return *before - *now;
}

} // namespace veyra
