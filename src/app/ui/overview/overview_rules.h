#pragma once

#include "figures/metrics.h"
#include "ui/components/rate_text.h" // Play's thresholds
#include "ui/style/metrics.h"

#include <QColor>
#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace veyra {

// The orders of the overview's app table, in menu order.
enum class AppSort { revenue, installs, crash, name, rating };
const std::array<AppSort, 4>& appSorts();
QString sortLabel(AppSort sort);

// Apps per effective status, indexed by AppStatus.
using StatusCounts = std::array<int, 8>;
StatusCounts statusCounts(const Metrics& m);
// The stored filter while some app has that status, else none ("all"); the stored one stays.
std::optional<AppStatus> effectiveFilter(std::optional<AppStatus> stored, const StatusCounts& counts);
// The table's apps: snapshot order, filtered, then sorted (the sort is stable).
std::vector<const AppData*> tableRows(const Metrics& m, std::optional<AppStatus> filter, AppSort sort);

// The cards grid: floor(width ÷ 290) columns, 1..6, with 14 between cards; fewer when the cards'
// figures need more than that leaves them (`figuresWidth`, the narrowest card they fit).
inline constexpr int cardGap = style::appCard.gap;
int gridColumns(int width, int figuresWidth = 0);
int cardWidth(int width, int columns);

// The line under an app's title: "v" + the latest release's name, else the bundle id, else the id.
QString appSubtitle(const Metrics& m, const AppData& app);

// What a row or a card shows of one app, as texts.
struct AppFigures {
    QString revenue; // AdMob money, or "—" for none
    bool earned = false;
    // Store proceeds by currency ("€40.89 + $12.30"), "" for none. Kept out of the revenue
    // figure: several currencies side by side would not fit a card's or a row's cell whole.
    QString proceeds;
    QString ecpm;     // money, or "—" without impressions
    QString installs; // "—" without install data
    QString active;   // "—" when absent
    std::optional<double> crash;
    std::optional<double> anr;
    QString rating; // "★ 4.3" or "—"
    bool rated = false;
};
AppFigures appFigures(const Metrics& m, const AppData& app);
// "★ 4.3" with a point in both languages.
// A count the App Store does not report (active devices, uninstalls): "—" for an App Store app,
// never a 0 it did not say.
QString playOnlyCount(const AppData& app, std::optional<std::int64_t> value);
QString ratingText(std::optional<double> stars);
// The rating an app shows: the store's when it has one, else the average of the range's reviews.
std::optional<double> shownRating(const Metrics& m, const AppData& app);
// The card's subtitle: the version (or id), then a staged rollout's share.
QString rolloutSuffix(const AppData& app);

// The sidebar's warning: crash or ANR rate at or above Play's threshold over the range.
bool aboveThreshold(const Metrics& m, const AppData& app);

} // namespace veyra
