#include "data/refresh/pooled.h"
#include "data/repository.h"
#include "l10n.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <unordered_set>

namespace veyra {

namespace {

constexpr std::int64_t windowSecs = 90LL * 24 * 3600;

// Closes a client the refresh made, on every way out.
struct ClosesClient {
    HttpClient* client;
    ~ClosesClient() {
        if (client) client->close();
    }
};

QCoro::Task<AdMobResult> fetchAdMob(AdMobApi* admob, DateTime start, DateTime end) {
    auto fetching = admob->fetch(start, end);
    co_return co_await fetching;
}

} // namespace

QCoro::Task<SnapshotPtr> Repository::refresh(std::shared_ptr<HttpClient> client, SnapshotPtr previous) {
    const auto self = shared_from_this();
    if (!sources_) throw Failure(t("Veri kaynakları hazır değil.", "No data sources are available."));

    // 1-3: window, error map, settings of this moment.
    const DateTime end = DateTime::now().startOfDay();
    const DateTime start = end.addSecs(-windowSecs);
    ErrorMap errors;
    auto reading = this->settings();
    const Settings settings = co_await reading;

    // 4: sources on the signed-in client; the previous apps by id.
    HttpClient& authed = *client;
    std::unique_ptr<VitalsApi> vitals = sources_->vitals(authed);
    std::unique_ptr<ReviewsApi> reviews = sources_->reviews(authed);
    std::unordered_map<Text, AppData> previousApps;
    if (previous)
        for (const auto& app : previous->apps)
            previousApps.emplace(app.app.id, app);

    // 5: AdMob beside the app list.
    std::unique_ptr<AdMobApi> admob = sources_->admob(authed);
    AdMobApi* admobRaw = admob.get();
    auto admobTask = guard<AdMobResult>(
        errors, QStringLiteral("AdMob"), [admobRaw, start, end] { return fetchAdMob(admobRaw, start, end); },
        wait_);

    // 6: the Play app list, else the previous Play apps.
    VitalsApi* vitalsRaw = vitals.get();
    auto appsTask = guard<std::vector<PlayApp>>(
        errors, t("Play uygulama listesi", "Play app list"), [vitalsRaw] { return vitalsRaw->apps(); },
        wait_);
    std::optional<std::vector<PlayApp>> listed = co_await appsTask;
    std::vector<PlayApp> playApps;
    if (listed) {
        playApps = std::move(*listed);
    } else if (previous) {
        for (const auto& app : previous->apps)
            if (app.app.platform != StorePlatform::ios) playApps.push_back(app.app);
    }

    // 7.
    std::optional<AdMobResult> admobResult = co_await admobTask;

    // 8: install sources.
    std::unique_ptr<InstallsFetcher> installs;
    if (settings.buckets.empty()) {
        errors.set(Text(t("Yüklemeler", "Installs")),
                   Text(t("Rapor kovası ayarlanmadı (Ayarlar → Yükleme raporları).",
                          "No reports bucket set (Settings → Install reports).")));
    } else {
        std::vector<QString> buckets;
        for (const auto& b : settings.buckets)
            buckets.push_back(b.toQString());
        installs = sources_->installs(authed, buckets);
    }

    // 9: the public store pages go over a plain client.
    std::unique_ptr<HttpClient> plain = sources_->plainClient();
    ClosesClient closesPlain{plain.get()};
    std::unique_ptr<StatusApi> status = sources_->status(authed, *plain);

    // 10: every Play app, four at a time.
    PlayAssembly context;
    context.errors = &errors;
    context.settings = &settings;
    context.previous = &previousApps;
    context.vitals = vitals.get();
    context.reviews = reviews.get();
    context.status = status.get();
    context.installs = installs.get();
    context.start = start;
    context.end = end;
    context.wait = wait_;
    const PlayAssembly* ctx = &context;
    auto assembling =
        pooled<PlayApp, AppData>(playApps, [ctx](const PlayApp& app) { return assemblePlayApp(*ctx, app); });
    std::vector<AppData> apps = co_await assembling;

    // 11: a manual mark ends once the app is found live, applied to the settings as stored
    // now, so a change the user saved during the refresh is kept.
    std::vector<Text> live;
    for (const auto& app : apps)
        if (app.status == AppStatus::live) live.push_back(app.app.id);
    if (!live.empty()) {
        auto rereading = this->settings();
        Settings stored = co_await rereading;
        OrderedMap<AppStatus> overrides = stored.overrides;
        bool changed = false;
        for (const auto& id : live)
            changed = overrides.remove(id.view()) || changed;
        if (changed) {
            auto saving = saveSettings(stored.copyWith({.overrides = std::move(overrides)}));
            co_await saving;
        }
    }

    // 12.
    plain->close();
    closesPlain.client = nullptr;

    // 13: App Store.
    AppStoreResult appStore;
    if (appStore_) {
        AppStoreContext storeContext;
        storeContext.errors = &errors;
        storeContext.previous = previous;
        storeContext.previousApps = &previousApps;
        storeContext.start = start;
        storeContext.end = end;
        storeContext.wait = wait_;
        auto running = appStore_(storeContext);
        appStore = co_await running;
    }

    // 14: one list by title, compared in lower case.
    for (auto& app : appStore.apps)
        apps.push_back(std::move(app));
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

    // 15: AdMob values one by one from the previous snapshot when the fetch failed.
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->fetchedAt = DateTime::now();
    snapshot->apps = List<AppData>(std::move(sorted));
    if (admobResult) {
        snapshot->admobApps = List<AdMobApp>(std::move(admobResult->apps));
        snapshot->revenue = List<RevenueDay>(std::move(admobResult->days));
    } else if (previous) {
        snapshot->admobApps = previous->admobApps;
        snapshot->revenue = previous->revenue;
    }
    if (admobResult && !admobResult->currency.empty())
        snapshot->currency = admobResult->currency;
    else if (previous && !previous->currency.empty())
        snapshot->currency = previous->currency;
    else
        snapshot->currency = "USD";
    snapshot->errors = std::move(errors);
    snapshot->iosSales = std::move(appStore.sales);

    // 16. A snapshot that would not read back is shown but not stored; the error map says so.
    auto storing = storeFresh(snapshot);
    const std::optional<std::pair<Text, Text>> refused = co_await storing;
    if (refused) snapshot->errors.set(refused->first, refused->second);
    SnapshotPtr done = std::move(snapshot);
    co_return done;
}

QCoro::Task<SnapshotPtr> Repository::withReply(SnapshotPtr snapshot, QString appId, QString reviewId,
                                               QString text) {
    const auto self = shared_from_this();
    const Text app(appId), review(reviewId), reply(text);
    std::vector<AppData> apps;
    apps.reserve(snapshot->apps.size());
    for (const auto& data : snapshot->apps) {
        if (data.app.id != app) {
            apps.push_back(data);
            continue;
        }
        std::vector<Review> reviews;
        reviews.reserve(data.reviews.size());
        for (const auto& r : data.reviews)
            reviews.push_back(r.id == review ? r.withReply(reply) : r);
        apps.push_back(data.withReviews(List<Review>(std::move(reviews))));
    }
    auto updated = std::make_shared<Snapshot>(snapshot->withApps(List<AppData>(std::move(apps))));
    auto storing = storeFresh(updated);
    const std::optional<std::pair<Text, Text>> refused = co_await storing;
    if (refused) updated->errors.set(refused->first, refused->second);
    SnapshotPtr done = std::move(updated);
    co_return done;
}

QCoro::Task<std::optional<std::pair<Text, Text>>> Repository::storeFresh(SnapshotPtr snapshot) {
    const auto self = shared_from_this();
    const QString name = QString::fromLatin1(snapshotFile);
    if (!storedReadable_) {
        // A stored file that cannot be read holds reviews the API will never list again:
        // keep its bytes beside it before the first write replaces it.
        std::optional<QByteArray> bytes;
        try {
            auto reading = files_->tryReadBytes(name);
            bytes = co_await reading;
        } catch (const Failure&) {
            // Not even its bytes can be read; nothing to keep.
        }
        if (bytes) {
            auto checking = QtConcurrent::run([b = *bytes]() {
                if (!isValidUtf8(b)) return false;
                try {
                    Snapshot::fromJson(b);
                    return true;
                } catch (...) {
                    return false;
                }
            });
            const bool readable = co_await checking;
            if (!readable) {
                auto keeping = files_->writeUtf8(QString::fromLatin1(damagedSnapshotFile), std::move(*bytes));
                co_await keeping;
            }
        }
    }
    std::optional<std::pair<Text, Text>> refused;
    try {
        auto storing = storeSnapshot(std::move(snapshot));
        co_await storing;
        storedReadable_ = true;
    } catch (const SnapshotNotReadable& e) {
        refused.emplace(Text(t("Kayıtlı veriler", "Saved data")),
                        Text(t("Yeni veriler geri okunamadığı için kaydedilmedi; önceki dosya korundu. (",
                               "The new data was not saved because it did not read back; the previous file "
                               "was kept. (") +
                             e.text() + QLatin1Char(')')));
    }
    co_return refused;
}

} // namespace veyra
