#include "ui/overview/overview_rules.h"

#include "figures/format.h"
#include "figures/proceeds.h"
#include "figures/status_info.h"
#include "l10n.h"
#include "ui/shell/sidebar_model.h"

#include <algorithm>

namespace veyra {

const std::array<AppSort, 4>& appSorts() {
    static const std::array<AppSort, 4> all{AppSort::revenue, AppSort::installs, AppSort::crash,
                                            AppSort::name};
    return all;
}

QString sortLabel(AppSort sort) {
    switch (sort) {
    case AppSort::revenue:
        return t("Kazanca göre", "By revenue");
    case AppSort::installs:
        return t("Yüklemeye göre", "By installs");
    case AppSort::crash:
        return t("Çökmeye göre", "By crash rate");
    case AppSort::rating:
        return t("Puana göre", "By rating");
    case AppSort::name:
        break;
    }
    return t("Ada göre", "By name");
}

StatusCounts statusCounts(const Metrics& m) {
    StatusCounts counts{};
    for (const AppData& app : m.snapshot().apps)
        ++counts[size_t(m.status(app))];
    return counts;
}

std::optional<AppStatus> effectiveFilter(std::optional<AppStatus> stored, const StatusCounts& counts) {
    if (stored && counts[size_t(*stored)] > 0) return stored;
    return std::nullopt;
}

std::vector<const AppData*> tableRows(const Metrics& m, std::optional<AppStatus> filter, AppSort sort) {
    struct Row {
        const AppData* app;
        double key = 0;
        int rank = 0;
        QString name;
    };
    std::vector<Row> rows;
    for (const AppData& app : m.snapshot().apps) {
        const AppStatus status = m.status(app);
        if (filter && status != *filter) continue;
        Row r{&app};
        switch (sort) {
        case AppSort::revenue: {
            r.key = m.revenueFor(app.app.id.view()).earnings;
            const auto& order = statusOrder();
            r.rank = int(std::find(order.begin(), order.end(), status) - order.begin());
            break;
        }
        case AppSort::installs:
            r.key = double(m.installSum(app));
            break;
        case AppSort::crash:
            r.key = m.crashRate(app).value_or(-1);
            break;
        case AppSort::name:
            r.name = app.app.title.toQString().toLower();
            break;
        case AppSort::rating:
            r.key = shownRating(m, app).value_or(-1);
            break;
        }
        rows.push_back(std::move(r));
    }
    std::stable_sort(rows.begin(), rows.end(), [sort](const Row& a, const Row& b) {
        if (sort == AppSort::name) return a.name < b.name; // by character code, no collation
        if (a.key != b.key) return a.key > b.key;
        return sort == AppSort::revenue && a.rank < b.rank;
    });
    std::vector<const AppData*> out;
    out.reserve(rows.size());
    for (const Row& r : rows)
        out.push_back(r.app);
    return out;
}

int gridColumns(int width, int figuresWidth) {
    int columns = std::clamp(width / std::max(style::appCard.minWidth, figuresWidth), 1, 6);
    // The gaps come out of the cards: one column fewer when that leaves the figures short.
    while (columns > 1 && cardWidth(width, columns) < figuresWidth)
        --columns;
    return columns;
}

int cardWidth(int width, int columns) {
    return (width - (columns - 1) * cardGap) / columns;
}

QString appSubtitle(const Metrics& m, const AppData& app) {
    if (auto release = m.latestRelease(app); release && release->name)
        return QStringLiteral("v") + release->name->toQString() + rolloutSuffix(app);
    if (app.app.bundleId) return app.app.bundleId->toQString() + rolloutSuffix(app);
    return app.app.id.toQString() + rolloutSuffix(app);
}

QString rolloutSuffix(const AppData& app) {
    // Production first, in track order.
    for (const TrackRelease& r : newestPerTrack(app.releases))
        if (const auto label = rolloutLabel(r)) return QStringLiteral(" · ") + *label;
    return {};
}

std::optional<double> shownRating(const Metrics& m, const AppData& app) {
    if (app.storeRating) return app.storeRating->average;
    return m.avgStars(app);
}

QString playOnlyCount(const AppData& app, std::optional<std::int64_t> value) {
    return app.app.platform == StorePlatform::ios ? QStringLiteral("—") : fmtInt(value);
}

QString ratingText(std::optional<double> stars) {
    if (!stars) return QStringLiteral("—");
    return QStringLiteral("★ ") + fmtDecimal(*stars, 1);
}

AppFigures appFigures(const Metrics& m, const AppData& app) {
    AppFigures f;
    const QString currency = m.snapshot().currency.toQString();
    const RevenueTotals revenue = m.revenueFor(app.app.id.view());
    const std::vector<CurrencyAmount> proceeds = storeProceeds(m, app);
    f.revenue = revenue.earnings == 0 ? QStringLiteral("—") : fmtMoney(currency, revenue.earnings);
    f.earned = revenue.earnings > 0;
    f.proceeds = moneyList(proceeds);
    const auto ecpm = revenue.ecpm();
    f.ecpm = ecpm ? fmtMoney(currency, *ecpm) : QStringLiteral("—");
    f.installs = app.installs.empty() ? QStringLiteral("—") : fmtInt(m.installSum(app));
    f.active = playOnlyCount(app, m.activeDevices(app));
    f.crash = m.crashRate(app);
    f.anr = m.anrRate(app);
    const auto stars = shownRating(m, app);
    f.rating = ratingText(stars);
    f.rated = stars.has_value();
    return f;
}

bool aboveThreshold(const Metrics& m, const AppData& app) {
    return m.crashRate(app).value_or(0) >= crashThreshold || m.anrRate(app).value_or(0) >= anrThreshold;
}

} // namespace veyra
