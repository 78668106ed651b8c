#include "figures/metrics.h"

#include "data/refresh/play_assembly.h"
#include "figures/review_counts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <mutex>

namespace veyra {

std::optional<double> RevenueTotals::ecpm() const {
    if (impressions == 0) return std::nullopt;
    return earnings / double(impressions) * 1000;
}

double RevenueTotals::matchRate() const {
    return requests == 0 ? 0.0 : double(matchedRequests) / double(requests);
}

std::optional<double> changeOf(double current, double previous) {
    if (previous == 0) return std::nullopt;
    return (current - previous) / previous;
}

// Revenue in range summed once per window, so each app's figure is a look-up rather than a
// scan of every revenue day.
struct Metrics::RevenueIndex {
    DateTime start;
    RevenueTotals total;
    std::unordered_map<Text, RevenueTotals> byStore;
    OrderedMap<RevenueTotals> unlinked;
};

// One app's figures in one window, each worked out when first asked for.
struct Metrics::WindowApp {
    std::optional<std::int64_t> installs, uninstalls;
    std::optional<std::optional<double>> crash, anr, stars;
};

// What one window of one snapshot sums to: made on first use, kept while the snapshot is shown.
struct Metrics::Window {
    DateTime start;
    int days = 0; // the range's: the period before and the last day follow from it
    std::shared_ptr<const RevenueIndex> revenue;
    std::optional<RevenueTotals> previous;
    std::optional<std::int64_t> installs;
    std::optional<std::vector<DayValue>> daily;
    std::vector<WindowApp> apps; // by the app's index, sized once
};

namespace {

// The figure in `slot` (guarded by `mutex`), made by `make` the first time; `make` runs unlocked.
template <class T, class Make> T remembered(std::mutex& mutex, std::optional<T>* slot, Make make) {
    if (!slot) return make();
    {
        const std::lock_guard lock(mutex);
        if (*slot) return **slot;
    }
    T value = make();
    const std::lock_guard lock(mutex);
    *slot = value;
    return value;
}

// Ranges are switched among a few; the oldest windows beyond these go.
constexpr std::size_t keptWindows = 8;

} // namespace

Metrics::Metrics(SnapshotPtr snapshot, Range range, OrderedMap<AppStatus> overrides, Clock now)
    : snapshot_(std::move(snapshot)), range_(range), overrides_(std::move(overrides)), now_(now),
      links_(linksOf(snapshot_)) {}

std::shared_ptr<Metrics::Links> Metrics::linksOf(const SnapshotPtr& snapshot) {
    // The last two snapshots' links: the shell makes several Metrics per snapshot, one per redraw,
    // and a long range shows the snapshot joined with the history beside the snapshot itself.
    static std::mutex mutex;
    static std::weak_ptr<const Snapshot> lastSnapshot[2];
    static std::shared_ptr<Links> last[2];
    {
        const std::lock_guard lock(mutex);
        for (int i = 0; i < 2; ++i)
            if (last[i] && lastSnapshot[i].lock() == snapshot) return last[i];
    }
    auto links = std::make_shared<Links>();
    std::vector<PlayApp> stores;
    stores.reserve(snapshot->apps.size());
    for (const AppData& a : snapshot->apps)
        stores.push_back(a.app);
    for (const auto& [admob, store] : admobToPackage(snapshot->admobApps, stores))
        links->toStore.emplace(admob, store);
    for (const AdMobApp& a : snapshot->admobApps)
        links->names.try_emplace(a.id, a.name);
    links->unanswered.resize(snapshot->apps.size());
    const std::lock_guard lock(mutex);
    lastSnapshot[1] = std::move(lastSnapshot[0]);
    last[1] = std::move(last[0]);
    lastSnapshot[0] = snapshot;
    last[0] = links;
    return links;
}

DateTime Metrics::start() const {
    const DateTime n = now_().toLocal();
    if (startKnown_ && !(n < startDay_) && n < nextDay_) return start_;
    startDay_ = n.startOfDay();
    const DateFields f = startDay_.fields();
    nextDay_ = DateTime::local(f.year, f.month, f.day + 1);
    start_ = range_ == Range::whole ? firstDay_.value_or(startDay_) : range_.start(n);
    startKnown_ = true;
    return start_;
}

namespace {

template <class T, class When> std::vector<T> since(const List<T>& items, DateTime from, When when) {
    std::vector<T> out;
    for (const T& item : items)
        if (!(when(item) < from)) out.push_back(item);
    return out;
}

std::int64_t wholeNumber(const Text& code) {
    std::int64_t v = 0;
    const auto text = code.view();
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return 0;
    return v;
}

} // namespace

std::int64_t releaseCode(const TrackRelease& release) {
    std::int64_t code = 0;
    for (const Text& c : release.versionCodes)
        code = std::max(code, wholeNumber(c));
    return code;
}

std::vector<InstallDay> Metrics::installs(const AppData& app) const {
    return since(app.installs, start(), [](const InstallDay& d) { return d.day; });
}

std::ptrdiff_t Metrics::indexOf(const AppData& app) const {
    const std::vector<AppData>& apps = snapshot_->apps.vec();
    // By address: an equal record from elsewhere is not taken for the snapshot's own.
    if (apps.empty() || &app < apps.data() || &app >= apps.data() + apps.size()) return -1;
    return &app - apps.data();
}

Metrics::Window& Metrics::window() const {
    const DateTime from = start();
    const int days = range_.days();
    if (window_ && window_->start == from && window_->days == days) return *window_;
    const std::lock_guard lock(links_->mutex);
    std::vector<std::shared_ptr<Window>>& windows = links_->windows;
    const auto seen = std::find_if(windows.begin(), windows.end(),
                                   [&](const auto& w) { return w->start == from && w->days == days; });
    if (seen != windows.end()) {
        window_ = *seen;
    } else {
        if (windows.size() >= keptWindows) windows.erase(windows.begin());
        window_ = std::make_shared<Window>();
        window_->start = from;
        window_->days = days;
        window_->apps.resize(snapshot_->apps.size());
        windows.push_back(window_);
    }
    return *window_;
}

Metrics::WindowApp* Metrics::windowApp(const AppData& app) const {
    const std::ptrdiff_t index = indexOf(app);
    return index < 0 ? nullptr : &window().apps[std::size_t(index)];
}

std::int64_t Metrics::countSum(const AppData& app, std::int64_t InstallDay::*field) const {
    const DateTime from = start();
    std::int64_t sum = 0;
    for (const InstallDay& d : app.installs)
        if (!(d.day < from)) sum = addCounts(sum, d.*field);
    return sum;
}

std::int64_t Metrics::installSum(const AppData& app) const {
    WindowApp* w = windowApp(app);
    return remembered(links_->mutex, w ? &w->installs : nullptr,
                      [&] { return countSum(app, &InstallDay::installs); });
}

std::int64_t Metrics::uninstallSum(const AppData& app) const {
    WindowApp* w = windowApp(app);
    return remembered(links_->mutex, w ? &w->uninstalls : nullptr,
                      [&] { return countSum(app, &InstallDay::uninstalls); });
}

std::int64_t Metrics::installSum() const {
    return remembered(links_->mutex, &window().installs, [&] {
        std::int64_t sum = 0;
        for (const AppData& app : snapshot_->apps)
            sum = addCounts(sum, installSum(app));
        return sum;
    });
}

std::optional<std::int64_t> Metrics::activeDevices(const AppData& app) const {
    if (app.installs.empty()) return std::nullopt;
    return app.installs.back().activeDevices;
}

std::optional<TrackRelease> Metrics::latestRelease(const AppData& app) const {
    const TrackRelease* best = nullptr;
    std::int64_t bestCode = 0;
    auto consider = [&](const TrackRelease& r) {
        const std::int64_t code = releaseCode(r);
        // On equal codes the later release wins, as in the per-track lines: the later entry is the newer
        // state.
        if (!best || bestCode <= code) {
            best = &r;
            bestCode = code;
        }
    };
    for (const TrackRelease& r : app.releases)
        if (r.isProduction()) consider(r);
    if (!best)
        for (const TrackRelease& r : app.releases)
            consider(r);
    if (!best) return std::nullopt;
    return *best;
}

std::vector<VitalsDay> Metrics::vitals(const AppData& app) const {
    return since(app.vitals, start(), [](const VitalsDay& d) { return d.day; });
}

std::optional<double> Metrics::avgRate(const AppData& app, RateOf rate) const {
    const DateTime from = start();
    double weighted = 0, weights = 0;
    for (const VitalsDay& d : app.vitals) {
        if (d.day < from) continue;
        const std::optional<double> r = rate(d);
        if (!r) continue;
        const double weight = d.users ? double(*d.users) : 1.0;
        weights += weight;
        weighted += *r * weight;
    }
    if (weights == 0) return std::nullopt;
    return weighted / weights;
}

std::optional<double> Metrics::crashRateOf(const VitalsDay& d) {
    return d.userCrashRate ? d.userCrashRate : d.crashRate;
}

std::optional<double> Metrics::anrRateOf(const VitalsDay& d) {
    return d.userAnrRate ? d.userAnrRate : d.anrRate;
}

std::optional<double> Metrics::crashRate(const AppData& app) const {
    WindowApp* w = windowApp(app);
    return remembered(links_->mutex, w ? &w->crash : nullptr, [&] { return avgRate(app, &crashRateOf); });
}

std::optional<double> Metrics::anrRate(const AppData& app) const {
    WindowApp* w = windowApp(app);
    return remembered(links_->mutex, w ? &w->anr : nullptr, [&] { return avgRate(app, &anrRateOf); });
}

std::vector<Review> Metrics::reviews(const AppData& app) const {
    return since(app.reviews, start(), [](const Review& r) { return r.time; });
}

std::optional<double> Metrics::avgStars(const AppData& app) const {
    WindowApp* w = windowApp(app);
    return remembered(links_->mutex, w ? &w->stars : nullptr,
                      [&] { return averageStars(app.reviews, start()); });
}

std::int64_t Metrics::unanswered(const AppData& app) const {
    const std::ptrdiff_t index = indexOf(app);
    return remembered(links_->mutex, index < 0 ? nullptr : &links_->unanswered[std::size_t(index)], [&] {
        return std::int64_t(
            std::count_if(app.reviews.begin(), app.reviews.end(), [](const Review& r) { return !r.reply; }));
    });
}

AppStatus Metrics::status(const AppData& app) const {
    if (app.status == AppStatus::live) return AppStatus::live;
    if (const AppStatus* mark = overrides_.find(app.app.id.view())) return *mark;
    return app.status;
}

const Metrics::RevenueIndex& Metrics::revenueIndex() const {
    Window& w = window();
    const std::lock_guard lock(links_->mutex);
    if (w.revenue) return *w.revenue;
    const DateTime from = w.start;
    auto index = std::make_shared<RevenueIndex>();
    index->start = from;
    std::unordered_map<Text, std::size_t> unlinkedAt;
    std::vector<std::pair<Text, RevenueTotals>> unlinked;
    // One look-up per run of days of the same AdMob app (a long range's days come so).
    const Text* runId = nullptr;
    RevenueTotals* runTotals = nullptr; // null: unlinked[runUnlinked]
    std::size_t runUnlinked = 0;
    for (const RevenueDay& d : snapshot_->revenue) {
        if (d.day < from) continue;
        index->total.add(d);
        if (!runId || !(*runId == d.admobAppId)) {
            runId = &d.admobAppId;
            runTotals = nullptr;
            if (auto it = links_->toStore.find(d.admobAppId); it != links_->toStore.end()) {
                runTotals = &index->byStore[it->second];
            } else {
                auto [at, fresh] = unlinkedAt.try_emplace(d.admobAppId, unlinked.size());
                if (fresh) unlinked.emplace_back(d.admobAppId, RevenueTotals{});
                runUnlinked = at->second;
            }
        }
        if (runTotals)
            runTotals->add(d);
        else
            unlinked[runUnlinked].second.add(d);
    }
    for (auto& [id, totals] : unlinked)
        index->unlinked.append(std::move(id), totals);
    w.revenue = std::move(index);
    return *w.revenue;
}

RevenueTotals Metrics::revenueFor(std::string_view storeId) const {
    const RevenueIndex& index = revenueIndex();
    if (auto it = index.byStore.find(Text(storeId)); it != index.byStore.end()) return it->second;
    return {};
}

RevenueTotals Metrics::totals() const {
    return revenueIndex().total;
}

RevenueTotals Metrics::previousTotals() const {
    return remembered(links_->mutex, &window().previous, [&] {
        const DateTime s = start();
        const DateTime p = s.addSecs(-std::int64_t(range_.days()) * 24 * 3600);
        RevenueTotals t;
        for (const RevenueDay& d : snapshot_->revenue)
            if (!(d.day < p) && d.day < s) t.add(d);
        return t;
    });
}

std::optional<RevenueTotals> Metrics::previousPeriod() const {
    if (range_ == Range::whole) return std::nullopt;
    if (range_.fromHistory()) {
        // A daylight-saving change may leave the period's start an hour off the kept midnight.
        const DateTime p = start().addSecs(-std::int64_t(range_.days()) * 24 * 3600 + 2 * 3600);
        if (!revenueSince_ || p < *revenueSince_) return std::nullopt;
    }
    return previousTotals();
}

void Metrics::reachBack(std::optional<DateTime> firstDay, std::optional<DateTime> revenueSince) {
    firstDay_ = firstDay;
    revenueSince_ = revenueSince;
    startKnown_ = false;
}

OrderedMap<RevenueTotals> Metrics::unlinkedRevenue() const {
    return revenueIndex().unlinked;
}

std::vector<Metrics::DayValue> Metrics::dailyEarnings(std::optional<std::string_view> pkg) const {
    // The whole account's line is the overview's, drawn again on every switch back to the range.
    if (!pkg) return remembered(links_->mutex, &window().daily, [&] { return earningsByDay(std::nullopt); });
    return earningsByDay(pkg);
}

std::vector<Metrics::DayValue> Metrics::earningsByDay(std::optional<std::string_view> pkg) const {
    DateTime from = start();
    // A long range's line begins where the kept AdMob days do: days before them are unknown, not 0.
    if (range_.fromHistory() && revenueSince_ && from < *revenueSince_)
        from = revenueSince_->toLocal().startOfDay();
    const DateTime today = now_().toLocal().startOfDay();
    std::optional<DateTime> latest;
    for (const RevenueDay& d : snapshot_->revenue)
        if (!latest || *latest < d.day) latest = d.day;
    const DateTime end = (!latest || today < *latest) ? today : *latest;

    // Keyed by the instant of each local midnight; every key is a midnight, the first one too
    // (a daylight-saving change inside the range leaves the start an hour off midnight).
    std::map<std::int64_t, DayValue> days;
    const DateFields f = from.toLocal().fields();
    for (int i = 0;; ++i) {
        const DateTime day = DateTime::local(f.year, f.month, f.day + i);
        if (end < day) break;
        days.emplace(day.microsSinceEpoch(), DayValue{day, 0.0});
    }
    const Text wanted = pkg ? Text(*pkg) : Text();
    for (const RevenueDay& d : snapshot_->revenue) {
        if (d.day < from) continue;
        if (pkg) {
            auto it = links_->toStore.find(d.admobAppId);
            if (it == links_->toStore.end() || !(it->second == wanted)) continue;
        }
        auto it = days.find(d.day.microsSinceEpoch());
        if (it == days.end() || !(it->second.first == d.day.toLocal())) {
            const DateTime midnight = d.day.toLocal().startOfDay();
            it = days.try_emplace(midnight.microsSinceEpoch(), DayValue{midnight, 0.0}).first;
        }
        it->second.second += d.earnings;
    }
    std::vector<DayValue> out;
    out.reserve(days.size());
    for (auto& [key, value] : days)
        out.push_back(value);
    return out;
}

Text Metrics::admobName(std::string_view admobId) const {
    const Text id(admobId);
    if (auto it = links_->names.find(id); it != links_->names.end()) return it->second;
    return id;
}

std::optional<Text> Metrics::packageOfAdMob(std::string_view admobId) const {
    if (auto it = links_->toStore.find(Text(admobId)); it != links_->toStore.end()) return it->second;
    return std::nullopt;
}

} // namespace veyra
