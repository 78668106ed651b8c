#include "data/refresh/play_assembly.h"

#include "data/refresh/review_merge.h"
#include "data/refresh/status_derivation.h"
#include "data/refresh/title_index.h"
#include "l10n.h"

namespace veyra {

namespace {

constexpr std::int64_t weekSecs = 7 * 24 * 3600;
constexpr std::int64_t sixHoursSecs = 6 * 3600;

QString label(const char* tr, const char* en, const Text& title) {
    return t(tr, en) + title.toQString();
}

// The console reading, where a suspended app is an answer and not a failure.
QCoro::Task<std::optional<ConsoleInfo>> consoleUnlessSuspended(StatusApi* status, QString package,
                                                               bool* suspended) {
    try {
        auto reading = status->console(package);
        co_return co_await reading;
    } catch (const AppSuspended&) {
        *suspended = true;
        co_return std::nullopt;
    }
}

template <class T> List<T> listOf(std::vector<T> items) {
    return List<T>(std::move(items));
}

} // namespace

bool shouldReadConsole(bool readConsole, std::optional<DateTime> lastRead, Listed listed, DateTime now) {
    if (!readConsole) return false;
    if (!lastRead) return true;
    const std::int64_t age = now.secsSinceEpoch() - lastRead->secsSinceEpoch();
    return age >= (listed == Listed::yes ? weekSecs : sixHoursSecs);
}

QString matchKey(const QString& name) {
    QString key;
    for (const QChar c : name.toLower())
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) key += c;
    return key;
}

OrderedMap<Text> admobToPackage(const List<AdMobApp>& admobApps, const std::vector<PlayApp>& storeApps) {
    // A title without a Latin letter or digit has an empty key, which every name starts with:
    // it would catch every unlinked AdMob app, so it takes no part (the index leaves it out).
    std::vector<std::string> keys;
    keys.reserve(storeApps.size());
    for (const auto& app : storeApps)
        keys.push_back(matchKey(app.title.toQString()).toStdString());
    const TitleIndex titles(keys);
    // Entries in order of first appearance; a repeated AdMob id takes the later store id in place.
    std::vector<std::pair<Text, Text>> entries;
    std::unordered_map<Text, std::size_t> at;
    auto put = [&](const Text& admob, const Text& store) {
        auto [it, fresh] = at.try_emplace(admob, entries.size());
        if (fresh)
            entries.emplace_back(admob, store);
        else
            entries[it->second].second = store;
    };
    for (const auto& admob : admobApps) {
        if (admob.storeId) {
            put(admob.id, *admob.storeId);
            continue;
        }
        const std::string key = matchKey(admob.name.toQString()).toStdString();
        if (const auto i = titles.firstMatch(key)) put(admob.id, storeApps[*i].id);
    }
    OrderedMap<Text> map;
    for (auto& [admob, store] : entries)
        map.append(std::move(admob), std::move(store));
    return map;
}

QCoro::Task<AppData> assemblePlayApp(const PlayAssembly& c, PlayApp app) {
    const QString package = app.id.toQString();
    const Text title = app.title;
    const AppData* previous = nullptr;
    if (auto it = c.previous->find(app.id); it != c.previous->end()) previous = &it->second;

    AppData data;
    data.app = std::move(app);
    data.status = AppStatus::unknown;

    // Store page.
    StatusApi* status = c.status;
    auto storeTask = guard<StorePage>(
        *c.errors, label("Mağaza sayfası · ", "Store page · ", title),
        [status, package] { return status->storePage(package); }, c.wait, c.retries);
    const std::optional<StorePage> page = co_await storeTask;
    const Listed listed = page ? page->listed : Listed::unknown;

    // Console, when due.
    bool suspended = false;
    const std::optional<DateTime> lastRead = previous ? previous->consoleCheckedAt : std::nullopt;
    const bool due = shouldReadConsole(c.settings->readConsole, lastRead, listed, c.now());
    std::optional<ConsoleInfo> console;
    if (due) {
        bool* flag = &suspended;
        auto consoleTask = guard<std::optional<ConsoleInfo>>(
            *c.errors, label("Sürümler · ", "Releases · ", title),
            [status, package, flag] { return consoleUnlessSuspended(status, package, flag); }, c.wait,
            c.retries);
        std::optional<std::optional<ConsoleInfo>> read = co_await consoleTask;
        if (read) console = std::move(*read);
    }

    if (console || suspended)
        data.consoleCheckedAt = c.now();
    else if (previous)
        data.consoleCheckedAt = previous->consoleCheckedAt;
    if (console)
        data.releases = listOf(console->releases);
    else if (previous)
        data.releases = previous->releases;
    if (console && console->iconUrl)
        data.iconUrl = console->iconUrl;
    else if (page && page->iconUrl)
        data.iconUrl = page->iconUrl;
    else if (previous)
        data.iconUrl = previous->iconUrl;
    if (console && console->featureUrl)
        data.featureUrl = console->featureUrl;
    else if (previous)
        data.featureUrl = previous->featureUrl;

    // Status.
    const std::optional<AppStatus> previousStatus =
        previous ? std::optional<AppStatus>(previous->status) : std::nullopt;
    if (!c.settings->readConsole) {
        if (listed == Listed::yes)
            data.status = AppStatus::live;
        else if (listed == Listed::no)
            data.status = AppStatus::notLive;
        else
            data.status = previousStatus.value_or(AppStatus::unknown);
    } else {
        // This run's releases (an empty list means a draft), else the previous ones. A stored
        // empty list cannot tell "never read" from "no releases", so it counts as none: a
        // console that keeps failing must not turn an app into a draft.
        const std::vector<TrackRelease>* releases = nullptr;
        if (console)
            releases = &console->releases;
        else if (previous && !previous->releases.empty())
            releases = &previous->releases.vec();
        const bool deemedSuspended = suspended || (!due && previousStatus == AppStatus::removed);
        data.status = deriveStatus(listed, previousStatus, releases, deemedSuspended);
    }

    // Store ratings, from the same buckets. Their files are read one after the other beside the
    // install reports, so they add no step to the app's chain of calls and no burst of downloads
    // that would queue the other apps' calls behind the per-host connection limit. Awaited below
    // on every path: the task points into this frame.
    std::optional<QCoro::Task<std::optional<RatingsResult>>> ratingsTask;
    if (RatingsFetcher* ratings = c.ratings) {
        const DateTime start = c.start, end = c.end;
        ratingsTask.emplace(guard<RatingsResult>(
            *c.errors, label("Puanlar · ", "Ratings · ", title),
            [ratings, package, start, end] { return ratings->fetch(package, start, end); }, c.wait,
            c.retries));
    }

    // Installs, only with a reports bucket.
    if (InstallsFetcher* installs = c.installs) {
        const DateTime start = c.start, end = c.end;
        auto installsTask = guard<InstallsResult>(
            *c.errors, label("Yüklemeler · ", "Installs · ", title),
            [installs, package, start, end] { return installs->fetch(package, start, end); }, c.wait,
            c.retries);
        std::optional<InstallsResult> result = co_await installsTask;
        if (result) {
            data.installs = listOf(std::move(result->daily));
            data.countries = listOf(std::move(result->countries));
        } else if (previous) {
            data.installs = previous->installs;
            data.countries = previous->countries;
        }
    } else if (previous) {
        data.installs = previous->installs;
        data.countries = previous->countries;
    }

    if (ratingsTask) {
        std::optional<RatingsResult> result = co_await *ratingsTask;
        if (result) {
            data.ratingDays = listOf(std::move(result->days));
            data.storeRating = result->latest;
            data.ratingCountries = listOf(std::move(result->countries));
        } else if (previous) {
            data.ratingDays = previous->ratingDays;
            data.storeRating = previous->storeRating;
            data.ratingCountries = previous->ratingCountries;
        }
    } else if (previous) {
        data.ratingDays = previous->ratingDays;
        data.storeRating = previous->storeRating;
        data.ratingCountries = previous->ratingCountries;
    }

    // Daily rates, per version and error issues.
    VitalsApi* vitals = c.vitals;
    {
        const DateTime start = c.start, end = c.end;
        auto ratesTask = guard<std::vector<VitalsDay>>(
            *c.errors, label("Kararlılık · ", "Stability · ", title),
            [vitals, package, start, end] { return vitals->rates(package, start, end); }, c.wait, c.retries);
        std::optional<std::vector<VitalsDay>> rates = co_await ratesTask;
        if (rates)
            data.vitals = listOf(std::move(*rates));
        else if (previous)
            data.vitals = previous->vitals;
    }
    {
        const DateTime start = c.start, end = c.end;
        auto versionsTask = guard<std::vector<VersionVitalsDay>>(
            *c.errors, label("Sürüm oranları · ", "Version rates · ", title),
            [vitals, package, start, end] { return vitals->versionRates(package, start, end); }, c.wait,
            c.retries);
        std::optional<std::vector<VersionVitalsDay>> versions = co_await versionsTask;
        if (versions)
            data.versionVitals = listOf(std::move(*versions));
        else if (previous)
            data.versionVitals = previous->versionVitals;
    }
    {
        // The whole window, up to now: the API's default is only the last 24 hours.
        const DateTime since = c.start, until = c.now();
        auto issuesTask = guard<std::vector<ErrorIssue>>(
            *c.errors, label("Hatalar · ", "Errors · ", title),
            [vitals, package, since, until] { return vitals->issues(package, since, until); }, c.wait,
            c.retries);
        std::optional<std::vector<ErrorIssue>> issues = co_await issuesTask;
        if (issues) {
            data.issues = listOf(std::move(*issues));
            data.issuesSince = since;
        } else if (previous) {
            data.issues = previous->issues;
            data.issuesSince = previous->issuesSince;
        }
    }

    // Reviews: a stored review is never lost, whether the reading worked or not.
    ReviewsApi* reviews = c.reviews;
    auto reviewsTask = guard<std::vector<Review>>(
        *c.errors, label("Yorumlar · ", "Reviews · ", title),
        [reviews, package] { return reviews->recent(package); }, c.wait, c.retries);
    std::optional<std::vector<Review>> fresh = co_await reviewsTask;
    auto merging = mergeReviewsAsync(previous ? previous->reviews : List<Review>(),
                                     fresh ? std::move(*fresh) : std::vector<Review>());
    data.reviews = co_await merging;
    co_return data;
}

} // namespace veyra
