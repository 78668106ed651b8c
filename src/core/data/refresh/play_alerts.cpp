#include "data/refresh/play_alerts.h"

#include "figures/format.h"
#include "figures/metrics.h"
#include "figures/play_figures.h"
#include "figures/status_info.h"
#include "l10n.h"

#include <algorithm>

namespace veyra {

namespace {

constexpr std::int64_t daySecs = 24 * 3600;
constexpr int ratingPeriodDays = 28;

const TrackRelease* sameRelease(const List<TrackRelease>& releases, const TrackRelease& r) {
    for (const TrackRelease& o : releases)
        if (o.track == r.track && o.versionCodes == r.versionCodes && o.name == r.name) return &o;
    return nullptr;
}

void rolloutAlerts(const QString& title, const AppData& was, const AppData& now, std::vector<Alert>& out) {
    for (const TrackRelease& r : newestPerTrack(now.releases)) {
        const std::optional<QString> label = rolloutLabel(r);
        const TrackRelease* before = sameRelease(was.releases, r);
        if (!label || !before) continue;
        const bool halted = r.status == "halted" && before->status != "halted";
        const bool moved = before->userFraction && r.userFraction != before->userFraction;
        if (!halted && !moved) continue;
        Alert a;
        a.title =
            title + QStringLiteral(": ") +
            (halted ? t("dağıtım durduruldu", "rollout halted") : t("dağıtım değişti", "rollout changed"));
        a.body = releaseLabel(r);
        out.push_back(std::move(a));
    }
}

struct RateKind {
    const char* tr;
    const char* en;
    double threshold;
    std::optional<double> VersionRates::*rate;
    std::optional<double> (*appRate)(const VitalsDay&);
};

void versionAlerts(const QString& title, const AppData& was, const AppData& now, DateTime wasAt,
                   DateTime nowAt, std::vector<Alert>& out) {
    static const RateKind kinds[] = {
        {"çökme", "crash", crashThreshold, &VersionRates::crashRate, &Metrics::crashRateOf},
        {"ANR", "ANR", anrThreshold, &VersionRates::anrRate, &Metrics::anrRateOf},
    };
    const auto nowRates =
        versionRatesSince(now.versionVitals, nowAt.toLocal().startOfDay().addSecs(-7 * daySecs));
    const auto wasRates =
        versionRatesSince(was.versionVitals, wasAt.toLocal().startOfDay().addSecs(-7 * daySecs));
    for (const RateKind& k : kinds) {
        const std::optional<double> app = recentRate(now.vitals, k.appRate);
        if (app && *app >= k.threshold) continue; // the app's own alert says it
        for (const VersionRates& v : nowRates) {
            const std::optional<double> rate = v.*k.rate;
            if (!rate || *rate < k.threshold) continue;
            const auto before = std::find_if(wasRates.begin(), wasRates.end(), [&](const VersionRates& o) {
                return o.versionCode == v.versionCode;
            });
            if (before != wasRates.end() && (*before).*k.rate && *((*before).*k.rate) >= k.threshold)
                continue;
            const QString code = v.versionCode.toQString();
            const QString metric = t(k.tr, k.en);
            Alert a;
            a.title = title + QStringLiteral(": ") +
                      t(QStringLiteral("sürüm ") + code + QStringLiteral(" ") + metric +
                            QStringLiteral(" oranı eşiğin üstünde"),
                        QStringLiteral("version ") + code + QStringLiteral(" ") + metric +
                            QStringLiteral(" rate above threshold"));
            const QString r = fmtPct(*rate), limit = fmtPct(k.threshold);
            a.body = t(r + QStringLiteral(" (Play eşiği ") + limit +
                           QStringLiteral("); uygulamanın geneli eşiğin altında. Kararlılık sekmesine bak."),
                       r + QStringLiteral(" (Play threshold ") + limit +
                           QStringLiteral("); the app as a whole is below it. See the Stability tab."));
            out.push_back(std::move(a));
        }
    }
}

void ratingAlert(const QString& title, const AppData& was, const AppData& now, DateTime wasAt, DateTime nowAt,
                 std::vector<Alert>& out) {
    const DateTime today = nowAt.toLocal().startOfDay();
    const std::optional<double> drop = ratingDrop(now.ratingDays, today, ratingPeriodDays);
    if (!drop || *drop < ratingDropAlert) return;
    const std::optional<double> dropBefore =
        ratingDrop(was.ratingDays, wasAt.toLocal().startOfDay(), ratingPeriodDays);
    if (dropBefore && *dropBefore >= ratingDropAlert) return;
    const auto mean = meanDailyRating(now.ratingDays, today.addSecs(-ratingPeriodDays * daySecs), today);
    const QString avg = fmtDecimal(*mean, 2), by = fmtDecimal(*drop, 2);
    Alert a;
    a.title = title + t(": puan düşüyor", ": rating falling");
    a.body =
        t(QStringLiteral("Son 28 günün günlük ortalaması ") + avg + QStringLiteral(", önceki 28 günden ") +
              by + QStringLiteral(" düşük. Yorumlar sekmesine bak."),
          QStringLiteral("Daily average of the last 28 days ") + avg + QStringLiteral(", ") + by +
              QStringLiteral(" below the 28 days before. See the Reviews tab."));
    out.push_back(std::move(a));
}

} // namespace

std::vector<Alert> playAlerts(const QString& title, const AppData& was, const AppData& now, DateTime wasAt,
                              DateTime nowAt) {
    std::vector<Alert> out;
    rolloutAlerts(title, was, now, out);
    versionAlerts(title, was, now, wasAt, nowAt, out);
    ratingAlert(title, was, now, wasAt, nowAt, out);
    return out;
}

} // namespace veyra
