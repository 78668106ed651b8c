#include "data/refresh/alerts.h"

#include "data/refresh/play_alerts.h"
#include "figures/format.h"
#include "figures/metrics.h"
#include "l10n.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace veyra {

namespace {

constexpr int maxReviewChars = 120;

// Cut by characters, not UTF-16 units: a review full of emoji must not end in half a pair.
QString cutReview(const QString& text) {
    const QString trimmed = text.trimmed();
    const QList<uint> chars = trimmed.toUcs4();
    if (chars.size() <= maxReviewChars) return trimmed;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), maxReviewChars) +
           QStringLiteral("…");
}

std::optional<Alert> statusAlert(const QString& title, AppStatus was, AppStatus now,
                                 const StatusLabeller& label) {
    if (was == now || was == AppStatus::unknown || now == AppStatus::unknown) return std::nullopt;
    Alert a;
    if (now == AppStatus::live) {
        a.title = title + t(" yayında 🎉", " is live 🎉");
        a.body = t("Uygulama artık Google Play'de görünüyor.", "The app now shows up on Google Play.");
    } else if (now == AppStatus::removed) {
        a.title = title + t(" mağazadan kalktı", " left the store");
        a.body = t("Askıya alınmış ya da yayından kaldırılmış olabilir. Play Console → Politika durumu.",
                   "It may be suspended or unpublished. Play Console → Policy status.");
    } else {
        a.title = title + t(": durum değişti", ": status changed");
        a.body = label(was) + QStringLiteral(" → ") + label(now);
    }
    return a;
}

std::optional<Alert> reviewsAlert(const QString& title, const std::vector<Review>& fresh) {
    if (fresh.empty()) return std::nullopt;
    const QString count = QString::number(fresh.size());
    Alert a;
    a.title = title + QStringLiteral(": ") + count +
              t(" yeni yorum", fresh.size() == 1 ? " new review" : " new reviews");
    if (fresh.size() == 1) {
        a.body = QStringLiteral("★") + QString::number(fresh[0].stars) + QStringLiteral(" · ") +
                 cutReview(fresh[0].text.toQString());
    } else {
        QStringList marks;
        for (const Review& r : fresh)
            marks << QStringLiteral("★") + QString::number(r.stars);
        a.body = marks.join(QLatin1Char(' '));
    }
    return a;
}

std::optional<Alert> thresholdAlert(const QString& title, const AppData& was, const AppData& now,
                                    const QString& metric, double threshold,
                                    std::optional<double> (*select)(const VitalsDay&)) {
    const std::optional<double> rateNow = recentRate(now.vitals, select);
    const std::optional<double> rateWas = recentRate(was.vitals, select);
    if (!rateNow || *rateNow < threshold || (rateWas && *rateWas >= threshold)) return std::nullopt;
    Alert a;
    a.title = title + QStringLiteral(": ") + metric + t(" oranı eşiğin üstünde", " rate above threshold");
    const QString rate = fmtPct(*rateNow), limit = fmtPct(threshold);
    a.body =
        t(rate + QStringLiteral(" (Play eşiği ") + limit + QStringLiteral("). Kararlılık sekmesine bak."),
          rate + QStringLiteral(" (Play threshold ") + limit + QStringLiteral("). See the Stability tab."));
    return a;
}

} // namespace

std::optional<double> recentRate(const List<VitalsDay>& days,
                                 const std::function<std::optional<double>(const VitalsDay&)>& select) {
    std::vector<const VitalsDay*> newest;
    newest.reserve(days.size());
    for (const auto& d : days)
        newest.push_back(&d);
    std::stable_sort(newest.begin(), newest.end(),
                     [](const VitalsDay* a, const VitalsDay* b) { return a->day > b->day; });
    if (newest.size() > 7) newest.resize(7);
    double weights = 0, sum = 0;
    for (const VitalsDay* d : newest) {
        const std::optional<double> value = select(*d);
        if (!value) continue;
        const double weight = d->users ? double(*d->users) : 1.0;
        weights += weight;
        sum += *value * weight;
    }
    if (weights == 0) return std::nullopt;
    return sum / weights;
}

NewReviews newReviews(const Snapshot& before, const Snapshot& after) {
    std::unordered_map<Text, const AppData*> was;
    for (const auto& app : before.apps)
        was.emplace(app.app.id, &app);
    NewReviews out;
    for (const auto& now : after.apps) {
        auto it = was.find(now.app.id);
        if (it == was.end()) continue;
        std::unordered_set<Text> known;
        known.reserve(it->second->reviews.size());
        for (const auto& r : it->second->reviews)
            known.insert(r.id);
        std::vector<Review> fresh;
        for (const auto& r : now.reviews)
            if (!known.contains(r.id)) fresh.push_back(r);
        if (!fresh.empty()) out.emplace(now.app.id, std::move(fresh));
    }
    return out;
}

std::vector<Alert> diffSnapshots(const Snapshot& before, const Snapshot& after, const StatusLabeller& label) {
    return diffSnapshots(before, after, label, newReviews(before, after));
}

std::vector<Alert> diffSnapshots(const Snapshot& before, const Snapshot& after, const StatusLabeller& label,
                                 const NewReviews& fresh) {
    static const std::vector<Review> none;
    std::unordered_map<Text, const AppData*> was;
    for (const auto& app : before.apps)
        was.emplace(app.app.id, &app);
    std::vector<Alert> alerts;
    for (const auto& now : after.apps) {
        auto it = was.find(now.app.id);
        if (it == was.end()) continue;
        const AppData& old = *it->second;
        const QString title = now.app.title.toQString();
        std::optional<Alert> found[] = {
            statusAlert(title, old.status, now.status, label),
            reviewsAlert(title, fresh.contains(now.app.id) ? fresh.at(now.app.id) : none),
            thresholdAlert(title, old, now, t("Çökme", "Crash"), crashThreshold, &Metrics::crashRateOf),
            thresholdAlert(title, old, now, QStringLiteral("ANR"), anrThreshold, &Metrics::anrRateOf),
        };
        for (auto& a : found) {
            if (!a) continue;
            a->appId = now.app.id.toQString();
            alerts.push_back(std::move(*a));
        }
        for (Alert& a : playAlerts(title, old, now, before.fetchedAt, after.fetchedAt)) {
            a.appId = now.app.id.toQString();
            alerts.push_back(std::move(a));
        }
    }
    return alerts;
}

} // namespace veyra
