#include "data/refresh/pooled.h"
#include "data/refresh/refresh_steps.h"
#include "data/repository.h"
#include "l10n.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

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
    if (!sources_) throw NotReady(t("Veri kaynakları hazır değil.", "No data sources are available."));

    // The 90-day window ending today, the error map, the settings of this moment.
    const DateTime end = DateTime::now().startOfDay();
    const DateTime start = end.addSecs(-windowSecs);
    ErrorMap errors;
    auto reading = this->settings();
    const Settings settings = co_await reading;

    // Sources on the signed-in client; the previous apps by id.
    HttpClient& authed = *client;
    std::unique_ptr<VitalsApi> vitals = sources_->vitals(authed);
    std::unique_ptr<ReviewsApi> reviews = sources_->reviews(authed);
    std::unordered_map<Text, AppData> previousApps;
    if (previous)
        for (const auto& app : previous->apps)
            previousApps.emplace(app.app.id, app);

    // AdMob runs beside the app list.
    std::unique_ptr<AdMobApi> admob = sources_->admob(authed);
    AdMobApi* admobRaw = admob.get();
    auto admobTask = guard<AdMobResult>(
        errors, QStringLiteral("AdMob"), [admobRaw, start, end] { return fetchAdMob(admobRaw, start, end); },
        wait_);

    // The Play app list, else the previous Play apps.
    VitalsApi* vitalsRaw = vitals.get();
    auto appsTask = guard<std::vector<PlayApp>>(
        errors, t("Play uygulama listesi", "Play app list"), [vitalsRaw] { return vitalsRaw->apps(); },
        wait_);
    std::optional<std::vector<PlayApp>> listed = co_await appsTask;
    std::vector<PlayApp> playApps = playAppsToAssemble(std::move(listed), previous.get());

    // AdMob ends beside the app list: it never runs alongside the per-app work.
    std::optional<AdMobResult> admobResult = co_await admobTask;

    // Install sources, one per reports bucket.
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

    // The public store pages go over a plain client.
    std::unique_ptr<HttpClient> plain = sources_->plainClient();
    ClosesClient closesPlain{plain.get()};
    std::unique_ptr<StatusApi> status = sources_->status(authed, *plain);

    // Every Play app, four at a time.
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

    // Ended manual marks, applied to the settings as stored now, so a change the user saved
    // during the refresh is kept.
    const std::vector<Text> live = liveIds(apps);
    if (!live.empty()) {
        auto rereading = this->settings();
        Settings stored = co_await rereading;
        if (auto kept = withoutEndedMarks(stored.overrides, live)) {
            auto saving = saveSettings(stored.copyWith({.overrides = std::move(*kept)}));
            co_await saving;
        }
    }

    // The store pages are done; the App Store part has its own clients.
    plain->close();
    closesPlain.client = nullptr;

    // App Store.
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

    // Play and App Store apps in one list by title.
    for (auto& app : appStore.apps)
        apps.push_back(std::move(app));
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->fetchedAt = DateTime::now();
    snapshot->apps = List<AppData>(sortedByTitle(std::move(apps)));
    takeAdMob(*snapshot, std::move(admobResult), previous.get());
    snapshot->errors = std::move(errors);
    snapshot->iosSales = std::move(appStore.sales);

    // Stored before it is handed on: what the screen shows is on disk.
    SnapshotPtr done = std::move(snapshot);
    auto storing = storeFresh(done);
    co_await storing;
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
    SnapshotPtr updated =
        std::make_shared<const Snapshot>(snapshot->withApps(List<AppData>(std::move(apps))));
    auto storing = storeFresh(updated);
    co_await storing;
    co_return updated;
}

QCoro::Task<> Repository::storeFresh(SnapshotPtr snapshot) {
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
    auto storing = storeSnapshot(std::move(snapshot));
    co_await storing;
    storedReadable_ = true;
}

} // namespace veyra
