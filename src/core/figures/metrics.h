#pragma once

#include "data/model/counts.h"
#include "data/model/models.h"
#include "figures/range.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace veyra {

// Summed AdMob figures of a set of revenue days; counts saturate as the refresh's do.
struct RevenueTotals {
    double earnings = 0; // in Snapshot::currency
    std::int64_t impressions = 0;
    std::int64_t requests = 0;
    std::int64_t matchedRequests = 0;

    template <class Days> static RevenueTotals of(const Days& days) {
        RevenueTotals t;
        for (const RevenueDay& d : days)
            t.add(d);
        return t;
    }
    void add(const RevenueDay& d) {
        earnings += d.earnings;
        impressions = addCounts(impressions, d.impressions);
        requests = addCounts(requests, d.requests);
        matchedRequests = addCounts(matchedRequests, d.matchedRequests);
    }

    // Earnings per 1000 impressions; absent without impressions.
    std::optional<double> ecpm() const;
    // matchedRequests ÷ requests; 0 without requests.
    double matchRate() const;

    friend bool operator==(const RevenueTotals&, const RevenueTotals&) = default;
};

// The largest version code as a whole number (one that is not counts as 0); 0 without codes.
std::int64_t releaseCode(const TrackRelease& release);

// (current − previous) ÷ previous; absent when previous is 0.
std::optional<double> changeOf(double current, double previous);

// One snapshot seen through one range and the user's status marks: every figure a page shows
// that the snapshot does not store. Cheap to make; the shell makes one per redraw. "In range"
// is Range::contains of the element's date, read against the clock at each call.
class Metrics {
public:
    using Clock = DateTime (*)();
    using RateOf = std::optional<double> (*)(const VitalsDay&);
    using DayValue = std::pair<DateTime, double>;

    Metrics(SnapshotPtr snapshot, Range range, OrderedMap<AppStatus> overrides = {},
            Clock now = &DateTime::now);

    const Snapshot& snapshot() const { return *snapshot_; }
    const SnapshotPtr& snapshotPtr() const { return snapshot_; }
    Range range() const { return range_; }
    const OrderedMap<AppStatus>& overrides() const { return overrides_; }
    DateTime now() const { return now_(); }
    // range().start() against this Metrics' clock.
    DateTime start() const;
    bool inRange(DateTime t) const { return !(t < start()); }

    std::vector<InstallDay> installs(const AppData& app) const;
    // In-range sums; they stop at the int64 limits (addCounts) rather than wrap.
    std::int64_t installSum(const AppData& app) const;
    std::int64_t uninstallSum(const AppData& app) const;
    // installSum of every app of the snapshot.
    std::int64_t installSum() const;
    // Of the last stored install day, whatever the range.
    std::optional<std::int64_t> activeDevices(const AppData& app) const;
    std::optional<TrackRelease> latestRelease(const AppData& app) const;

    std::vector<VitalsDay> vitals(const AppData& app) const;
    // Weighted by each day's users (1 when unknown); absent without weight.
    std::optional<double> avgRate(const AppData& app, RateOf rate) const;
    std::optional<double> crashRate(const AppData& app) const;
    std::optional<double> anrRate(const AppData& app) const;
    // A day's user-perceived rate, or the plain one when that is absent.
    static std::optional<double> crashRateOf(const VitalsDay& d);
    static std::optional<double> anrRateOf(const VitalsDay& d);

    std::vector<Review> reviews(const AppData& app) const;
    std::optional<double> avgStars(const AppData& app) const;
    // Of all reviews, not only those in range.
    std::int64_t unanswered(const AppData& app) const;

    // The status the app is shown under: a mark by hand never hides a live app.
    AppStatus status(const AppData& app) const;

    RevenueTotals revenueFor(std::string_view storeId) const;
    RevenueTotals totals() const;
    RevenueTotals previousTotals() const;
    // The revenue of the period before the range where the data holds it: 7, 28 and 90 days
    // always (as previousTotals), a year when the history holds the year before, the whole
    // history never.
    std::optional<RevenueTotals> previousPeriod() const;
    // For ranges the history serves: the first day the data holds (where the whole history
    // starts) and the first AdMob day the history holds. Set before the Metrics is shared.
    void reachBack(std::optional<DateTime> firstDay, std::optional<DateTime> revenueSince);
    // AdMob app id -> totals of in-range revenue no store app claims, in order of first appearance.
    OrderedMap<RevenueTotals> unlinkedRevenue() const;
    // One (local midnight, earnings) per day from the range's start to the latest revenue day
    // (or today), oldest first; with `pkg`, only the revenue of that store app.
    std::vector<DayValue> dailyEarnings(std::optional<std::string_view> pkg = std::nullopt) const;

    Text admobName(std::string_view admobId) const;
    std::optional<Text> packageOfAdMob(std::string_view admobId) const;

private:
    struct RevenueIndex;
    struct Window;
    struct WindowApp;
    const RevenueIndex& revenueIndex() const;
    // The figures of the window that starts at start(), shared by every Metrics over this snapshot.
    Window& window() const;
    // The app's figures in that window; null for an app record that is not the snapshot's own.
    WindowApp* windowApp(const AppData& app) const;
    std::ptrdiff_t indexOf(const AppData& app) const;
    std::int64_t countSum(const AppData& app, std::int64_t InstallDay::*field) const;
    std::vector<DayValue> earningsByDay(std::optional<std::string_view> pkg) const;
    // The AdMob links and names of one snapshot, made once per snapshot and shared by every
    // Metrics over it (a range switch makes a new Metrics, never new links); with them, the
    // figures of the windows seen so far, so switching back to a range redoes nothing.
    struct Links {
        std::unordered_map<Text, Text> toStore;              // AdMob app id -> store id
        std::unordered_map<Text, Text> names;                // AdMob app id -> its first name
        std::mutex mutex;                                    // guards what follows
        std::vector<std::shared_ptr<Window>> windows;        // the latest last
        std::vector<std::optional<std::int64_t>> unanswered; // by app index
    };
    static std::shared_ptr<Links> linksOf(const SnapshotPtr& snapshot);

    SnapshotPtr snapshot_;
    Range range_;
    OrderedMap<AppStatus> overrides_;
    Clock now_;
    std::shared_ptr<Links> links_;
    std::optional<DateTime> firstDay_, revenueSince_;
    // Caches keyed by the day they were made on, so the window still moves at midnight.
    mutable DateTime startDay_, nextDay_, start_;
    mutable bool startKnown_ = false;
    mutable std::shared_ptr<Window> window_;
};

} // namespace veyra
