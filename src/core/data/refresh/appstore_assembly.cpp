#include "data/refresh/appstore_assembly.h"

#include "data/model/counts.h"
#include "data/refresh/pooled.h"
#include "data/refresh/review_merge.h"
#include "l10n.h"

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <optional>

namespace veyra {

namespace {

// A source call of the App Store part, guarded like every source call of a refresh.
template <class T>
QCoro::Task<std::optional<T>> guarded(const AppStoreContext& in, QString name,
                                      std::function<QCoro::Task<T>()> operation) {
    return guard<T>(*in.errors, std::move(name), std::move(operation), in.wait, in.retries);
}

// The local midnight of a plain day key ("2025-03-07"); nothing for any other text.
std::optional<DateTime> dayOfKey(const Text& key) {
    const std::optional<DateTime> d = DateTime::parse(key.view());
    if (!d || dayKeyOf(*d) != key || d->startOfDay() != *d) return std::nullopt;
    return d;
}

DateTime nextDay(DateTime midnight) {
    const DateFields f = midnight.fields();
    return DateTime::local(f.year, f.month, f.day + 1);
}

DateTime previousDay(DateTime midnight) {
    const DateFields f = midnight.fields();
    return DateTime::local(f.year, f.month, f.day - 1);
}

// The first local midnight at or after `t`. A window start 90 × 24 hours before midnight
// is an hour off midnight when the clocks changed in between.
DateTime midnightFrom(DateTime t) {
    const DateTime day = t.toLocal().startOfDay();
    return day < t ? nextDay(day) : day;
}

// Everything but the reviews, which are merged on a worker.
AppData assemble(const AscApp& app, const AppData* previous,
                 const std::optional<std::vector<AscVersion>>& versions, InstallsResult installs) {
    AppData data;
    data.app = PlayApp{Text(app.id), Text(app.name), StorePlatform::ios, Text(app.bundleId)};
    if (versions) {
        std::vector<QString> states;
        std::vector<TrackRelease> releases;
        for (const AscVersion& v : *versions) {
            states.push_back(v.state);
            if (releases.size() < 2)
                releases.push_back(TrackRelease{"appstore", Text(v.state), Text(v.versionString), {}});
        }
        data.status = statusFromAppStore(states);
        data.releases = List<TrackRelease>(std::move(releases));
    } else if (previous) {
        data.status = previous->status;
        data.releases = previous->releases;
    } else {
        data.status = AppStatus::unknown;
    }
    if (previous) data.iconUrl = previous->iconUrl;
    data.installs = List<InstallDay>(std::move(installs.daily));
    data.countries = List<CountryInstalls>(std::move(installs.countries));
    return data;
}

// One app: its versions, then its reviews, then its record.
QCoro::Task<AppData> buildApp(AppStoreApi* source, const AppStoreContext* inputs, const SalesByDay* sales,
                              AscApp app) {
    const AppStoreContext& in = *inputs;
    const AppData* previous = nullptr;
    if (in.previousApps)
        if (auto it = in.previousApps->find(Text(app.id)); it != in.previousApps->end())
            previous = &it->second;
    const QString id = app.id;
    auto versioning =
        guarded<std::vector<AscVersion>>(in, t("App Store sürümleri · ", "App Store versions · ") + app.name,
                                         [source, id] { return source->versions(id); });
    const std::optional<std::vector<AscVersion>> versions = co_await versioning;
    auto reading =
        guarded<std::vector<Review>>(in, t("App Store yorumları · ", "App Store reviews · ") + app.name,
                                     [source, id] { return source->reviews(id); });
    std::optional<std::vector<Review>> reviews = co_await reading;
    AppData data = assemble(app, previous, versions, iosInstalls(*sales, Text(id), in.start, in.end));
    auto merging = mergeReviewsAsync(previous ? previous->reviews : List<Review>(),
                                     reviews ? std::move(*reviews) : std::vector<Review>());
    data.reviews = co_await merging;
    co_return data;
}

} // namespace

Text dayKeyOf(DateTime day) {
    return dayKey(day);
}

std::vector<DateTime> salesDaysToFetch(const SalesByDay& stored, DateTime first, DateTime last) {
    std::vector<DateTime> days;
    const DateTime lastDay = last.toLocal().startOfDay();
    const DateTime recent = previousDay(lastDay);
    for (DateTime d = midnightFrom(first); d <= last; d = nextDay(d))
        if (d >= recent || !stored.contains(dayKeyOf(d).view())) days.push_back(d);
    return days;
}

InstallsResult iosInstalls(const SalesByDay& sales, const Text& appId, DateTime start, DateTime end) {
    InstallsResult out;
    std::map<Text, std::int64_t> byCountry;
    for (const auto& [key, rows] : sales) {
        const std::optional<DateTime> d = dayOfKey(key);
        if (!d || *d < start || *d > end) continue;
        std::int64_t units = 0;
        for (const IosSale& row : rows) {
            if (row.appleId != appId) continue;
            units = addCounts(units, row.units);
            std::int64_t& country = byCountry[row.country];
            country = addCounts(country, row.units);
        }
        out.daily.push_back(InstallDay{*d, units, 0, 0});
    }
    std::stable_sort(out.daily.begin(), out.daily.end(),
                     [](const InstallDay& a, const InstallDay& b) { return a.day < b.day; });
    for (const auto& [country, installs] : byCountry)
        out.countries.push_back(CountryInstalls{country, installs, 0});
    std::stable_sort(
        out.countries.begin(), out.countries.end(),
        [](const CountryInstalls& a, const CountryInstalls& b) { return a.installs > b.installs; });
    return out;
}

AppStatus statusFromAppStore(const std::vector<QString>& states) {
    static const QStringList live = {QStringLiteral("READY_FOR_SALE"),
                                     QStringLiteral("READY_FOR_DISTRIBUTION")};
    static const QStringList pending = {QStringLiteral("WAITING_FOR_REVIEW"),
                                        QStringLiteral("IN_REVIEW"),
                                        QStringLiteral("PENDING_APPLE_RELEASE"),
                                        QStringLiteral("PENDING_DEVELOPER_RELEASE"),
                                        QStringLiteral("PROCESSING_FOR_APP_STORE"),
                                        QStringLiteral("PROCESSING_FOR_DISTRIBUTION"),
                                        QStringLiteral("WAITING_FOR_EXPORT_COMPLIANCE"),
                                        QStringLiteral("ACCEPTED")};
    static const QStringList rejected = {QStringLiteral("REJECTED"), QStringLiteral("METADATA_REJECTED"),
                                         QStringLiteral("INVALID_BINARY"), QStringLiteral("NOT_APPLICABLE")};
    static const QStringList removed = {QStringLiteral("REMOVED_FROM_SALE"),
                                        QStringLiteral("DEVELOPER_REMOVED_FROM_SALE"),
                                        QStringLiteral("REPLACED_WITH_NEW_VERSION")};
    // A live older version keeps the app live while a newer one is in review.
    for (const QString& s : states)
        if (live.contains(s)) return AppStatus::live;
    if (states.empty()) return AppStatus::draft;
    const QString& newest = states.front();
    if (pending.contains(newest)) return AppStatus::pending;
    if (rejected.contains(newest)) return AppStatus::rejected;
    if (removed.contains(newest)) return AppStatus::removed;
    return AppStatus::draft;
}

namespace {

QCoro::Task<AppData> buildCounted(AppStoreApi* source, const AppStoreContext* in, const SalesByDay* sales,
                                  AscApp app) {
    auto building = buildApp(source, in, sales, std::move(app));
    AppData built = co_await building;
    if (in->progress) in->progress->appDone();
    co_return built;
}

} // namespace

QCoro::Task<AppStoreResult> assembleAppStore(AppStoreApi& api, Text vendor, const AppStoreContext& in) {
    const SalesByDay stored = in.previous ? in.previous->iosSales : SalesByDay();

    // The app list, else the App Store apps of the previous snapshot, so a short outage
    // does not make them vanish.
    AppStoreApi* source = &api;
    auto listing = guarded<std::vector<AscApp>>(in, t("App Store uygulama listesi", "App Store app list"),
                                                [source] { return source->apps(); });
    std::optional<std::vector<AscApp>> listed = co_await listing;
    std::vector<AscApp> apps;
    if (listed) {
        apps = std::move(*listed);
    } else if (in.previous) {
        for (const AppData& app : in.previous->apps)
            if (app.app.platform == StorePlatform::ios)
                apps.push_back(AscApp{app.app.id.toQString(), app.app.title.toQString(),
                                      app.app.bundleId ? app.app.bundleId->toQString() : QString()});
    }

    // Downloads: the missing days and the two newest, then pruned to the window.
    SalesByDay sales = stored;
    if (!vendor.empty()) {
        const std::vector<DateTime> days =
            salesDaysToFetch(stored, in.start, previousDay(in.end.toLocal().startOfDay()));
        const AppStoreContext* inputs = &in;
        using Day = std::optional<std::optional<std::vector<IosSale>>>;
        auto fetching = pooled<DateTime, Day>(days, [source, inputs](const DateTime& day) {
            return guarded<std::optional<std::vector<IosSale>>>(
                *inputs, t("App Store indirmeleri", "App Store downloads"),
                [source, day] { return source->salesDay(day); });
        });
        std::vector<Day> fetched = co_await fetching;
        // Applied in day order, whatever order the answers came in.
        for (std::size_t i = 0; i < days.size(); ++i)
            if (fetched[i] && *fetched[i])
                sales.set(dayKeyOf(days[i]), List<IosSale>(std::move(**fetched[i])));
        // Pruned to the window and kept in day order: a missing day filled late takes its place.
        std::vector<SalesByDay::Entry> entries;
        for (const auto& entry : sales) {
            const std::optional<DateTime> d = dayOfKey(entry.first);
            if (!d || *d >= in.start) entries.push_back(entry);
        }
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        SalesByDay kept;
        for (auto& [key, rows] : entries)
            kept.append(std::move(key), std::move(rows));
        sales = std::move(kept);
    }

    // Apps, four at a time; within one app the calls go one after the other.
    const AppStoreContext* inputs = &in;
    const SalesByDay* salesRef = &sales;
    if (in.progress) in.progress->listed(int(apps.size()));
    auto building = pooled<AscApp, AppData>(apps, [source, inputs, salesRef](const AscApp& app) {
        return buildCounted(source, inputs, salesRef, app);
    });
    std::vector<AppData> built = co_await building;
    co_return AppStoreResult{std::move(built), std::move(sales)};
}

QCoro::Task<AppStoreResult> runAppStore(Repository& repository, const AppStoreApiFactory& factory,
                                        const AppStoreContext& in) {
    std::optional<AscCredentials> key;
    try {
        auto loading = repository.storedAscCredentials();
        key = co_await loading;
    } catch (const AscKeyUnreadable& e) {
        // A damaged key file is no disconnection: the App Store apps keep their last data,
        // as when the App Store cannot be reached.
        in.errors->set(Text(QStringLiteral("App Store Connect")), Text(e.text()));
        AppStoreResult kept{{}, in.previous ? in.previous->iosSales : SalesByDay()};
        if (in.previous)
            for (const AppData& app : in.previous->apps)
                if (app.app.platform == StorePlatform::ios) kept.apps.push_back(app);
        co_return kept;
    }
    if (!key) co_return AppStoreResult{{}, in.previous ? in.previous->iosSales : SalesByDay()};
    const std::unique_ptr<AppStoreApi> api = factory(*key);
    auto assembling = assembleAppStore(*api, key->vendor, in);
    co_return co_await assembling;
}

AppStoreStep appStoreStep(Repository& repository, AppStoreApiFactory factory) {
    return [&repository, factory = std::move(factory)](const AppStoreContext& context) {
        return runAppStore(repository, factory, context);
    };
}

} // namespace veyra
