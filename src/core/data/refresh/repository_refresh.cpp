#include "data/refresh/pooled.h"
#include "data/refresh/refresh_steps.h"
#include "data/repository.h"
#include "l10n.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <exception>
#include <optional>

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

// The error map's entry for a snapshot that was not stored.
Text savedDataKey() {
    return Text(t("Kayıtlı veriler", "Saved data"));
}

std::pair<Text, Text> notSaved(const QString& reason) {
    return {
        savedDataKey(),
        Text(
            t("Yeni veriler kaydedilemedi; önceki dosya olduğu gibi duruyor, veriler bu oturumda bellekte. (",
              "The new data could not be saved; the previous file is unchanged and the data is kept in "
              "memory for this session. (") +
            reason + QLatin1Char(')'))};
}

QCoro::Task<AdMobResult> fetchAdMob(AdMobApi* admob, DateTime start, DateTime end) {
    auto fetching = admob->fetch(start, end);
    co_return co_await fetching;
}

// One Play app, counted when done.
QCoro::Task<AppData> assembleCounted(const PlayAssembly& context, PlayApp app, RefreshProgress* progress) {
    auto assembling = assemblePlayApp(context, std::move(app));
    AppData data = co_await assembling;
    progress->appDone();
    co_return data;
}

} // namespace

QCoro::Task<SnapshotPtr> Repository::refresh(std::shared_ptr<HttpClient> client, SnapshotPtr previous,
                                             RefreshProgress::Listener progressListener) {
    const auto self = shared_from_this();
    if (!sources_) throw NotReady(t("Veri kaynakları hazır değil.", "No data sources are available."));
    // Replies published from here on are carried into this refresh's snapshot.
    struct Running {
        Repository* repository;
        std::multiset<std::uint64_t>::iterator since;
        ~Running() {
            repository->refreshesSince_.erase(since);
            repository->forgetReplies();
        }
    };
    const Running running{this, refreshesSince_.insert(replySeq_)};
    const std::uint64_t since = replySeq_;

    // The 90-day window ending today, the error map, the settings of this moment.
    const DateTime end = DateTime::now().startOfDay();
    const DateTime start = end.addSecs(-windowSecs);
    ErrorMap errors;
    RefreshProgress progress(std::move(progressListener));
    // Sized once the app list is known; the list and AdMob calls before it draw on the base.
    RetryBudget retries(retryBudget(0));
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
        wait_, &retries);

    // The Play app list, else the previous Play apps.
    VitalsApi* vitalsRaw = vitals.get();
    auto appsTask = guard<std::vector<PlayApp>>(
        errors, t("Play uygulama listesi", "Play app list"), [vitalsRaw] { return vitalsRaw->apps(); }, wait_,
        &retries);
    std::optional<std::vector<PlayApp>> listed = co_await appsTask;
    std::vector<PlayApp> playApps = playAppsToAssemble(std::move(listed), previous.get());
    // The App Store apps are not listed yet: the previous snapshot's count stands in for them.
    int iosBefore = 0;
    if (previous)
        iosBefore = int(std::count_if(previous->apps.begin(), previous->apps.end(),
                                      [](const AppData& a) { return a.app.platform == StorePlatform::ios; }));
    retries.add(int(playApps.size()) + iosBefore);
    progress.listed(int(playApps.size()));

    // AdMob ends beside the app list: it never runs alongside the per-app work.
    std::optional<AdMobResult> admobResult = co_await admobTask;

    // Install sources, one per reports bucket.
    std::unique_ptr<InstallsFetcher> installs;
    std::unique_ptr<RatingsFetcher> ratings;
    if (settings.buckets.empty()) {
        errors.set(Text(t("Yüklemeler", "Installs")),
                   Text(t("Rapor kovası ayarlanmadı (Ayarlar → Yükleme raporları).",
                          "No reports bucket set (Settings → Install reports).")));
    } else {
        std::vector<QString> buckets;
        for (const auto& b : settings.buckets)
            buckets.push_back(b.toQString());
        installs = sources_->installs(authed, buckets);
        ratings = sources_->ratings(authed, buckets);
    }

    // The public store pages go over a plain client.
    std::unique_ptr<HttpClient> plain = sources_->plainClient();
    ClosesClient closesPlain{plain.get()};
    std::unique_ptr<StatusApi> status = sources_->status(authed, *plain);

    // The App Store part runs beside the Play apps: another service, so neither waits out the
    // other's failures. It starts first and is always awaited before anything it points to goes.
    AppStoreContext storeContext;
    storeContext.errors = &errors;
    storeContext.previous = previous;
    storeContext.previousApps = &previousApps;
    storeContext.start = start;
    storeContext.end = end;
    storeContext.wait = wait_;
    storeContext.retries = &retries;
    storeContext.progress = &progress;
    std::optional<QCoro::Task<AppStoreResult>> appStoreRun;
    if (appStore_) appStoreRun.emplace(appStore_(storeContext));

    // Every Play app, four at a time.
    PlayAssembly context;
    context.errors = &errors;
    context.settings = &settings;
    context.previous = &previousApps;
    context.vitals = vitals.get();
    context.reviews = reviews.get();
    context.status = status.get();
    context.installs = installs.get();
    context.ratings = ratings.get();
    context.start = start;
    context.end = end;
    context.wait = wait_;
    context.retries = &retries;
    const PlayAssembly* ctx = &context;
    RefreshProgress* counter = &progress;
    std::vector<AppData> apps;
    std::exception_ptr playFailure;
    try {
        auto assembling = pooled<PlayApp, AppData>(
            playApps, [ctx, counter](const PlayApp& app) { return assembleCounted(*ctx, app, counter); });
        apps = co_await assembling;

        // Ended manual marks, applied to the settings as stored now, so a change the user saved
        // during the refresh is kept.
        const std::vector<Text> live = liveIds(apps);
        if (!live.empty()) {
            auto pruning = changeSettings([live](const Settings& stored) -> std::optional<Settings> {
                auto kept = withoutEndedMarks(stored.overrides, live);
                if (!kept) return std::nullopt;
                return stored.copyWith({.overrides = std::move(*kept)});
            });
            try {
                co_await pruning;
            } catch (const FileError&) {
                // The marks stay until a refresh can write; the snapshot's store says why.
            }
        }
    } catch (...) {
        playFailure = std::current_exception();
    }

    // The store pages are done; the App Store part has its own clients.
    plain->close();
    closesPlain.client = nullptr;

    AppStoreResult appStore;
    if (appStoreRun) appStore = co_await *appStoreRun;
    if (playFailure) std::rethrow_exception(playFailure);

    // Play and App Store apps in one list by title.
    for (auto& app : appStore.apps)
        apps.push_back(std::move(app));
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->fetchedAt = DateTime::now();
    snapshot->apps = List<AppData>(sortedByTitle(std::move(apps)));
    takeAdMob(*snapshot, std::move(admobResult), previous.get());
    // What the report import after the last refresh could not import; tried again below.
    for (auto& [source, text] : std::exchange(backfillFailures_, {}))
        errors.set(std::move(source), std::move(text));
    snapshot->errors = std::move(errors);
    snapshot->iosSales = std::move(appStore.sales);

    // Stored before it is handed on: what the screen shows is on disk. A snapshot that would not
    // read back or that the disk refuses is shown but not stored; the error map says so.
    auto committing = commit([this, snapshot, since](const SnapshotPtr&) {
        carryReplies(*snapshot, since);
        return snapshot;
    });
    SnapshotPtr done = co_await committing;
    if (!history_) co_return done;
    // The history only adds: its failure leaves the stored snapshot as it is and is said in the
    // error map of the snapshot shown.
    auto recording = history_->record(done);
    try {
        co_await recording;
    } catch (const HistoryError& e) {
        auto shown = std::make_shared<Snapshot>(*done);
        shown->errors.set(Text(t("Geçmiş", "History")), Text(e.text()));
        if (latest_ == done) latest_ = shown;
        co_return SnapshotPtr(std::move(shown));
    }
    // Years of reports are read after the refresh is stored, never holding it up.
    std::vector<QString> buckets;
    for (const auto& b : settings.buckets)
        buckets.push_back(b.toQString());
    startBackfill(client, done, std::move(buckets), start);
    co_return done;
}

void Repository::carryReplies(Snapshot& snapshot, std::uint64_t since) const {
    std::vector<const RecordedReply*> carried;
    for (const auto& r : replies_)
        if (r.seq > since) carried.push_back(&r);
    if (carried.empty()) return;
    std::vector<AppData> apps;
    apps.reserve(snapshot.apps.size());
    for (const auto& data : snapshot.apps) {
        const bool replied = std::any_of(carried.begin(), carried.end(),
                                         [&](const RecordedReply* r) { return r->app == data.app.id; });
        if (!replied) {
            apps.push_back(data);
            continue;
        }
        std::vector<Review> reviews;
        reviews.reserve(data.reviews.size());
        for (const auto& review : data.reviews) {
            const RecordedReply* last = nullptr; // the latest reply to a review wins
            for (const RecordedReply* r : carried)
                if (r->app == data.app.id && r->review == review.id) last = r;
            reviews.push_back(last ? review.withReply(last->text) : review);
        }
        apps.push_back(data.withReviews(List<Review>(std::move(reviews))));
    }
    snapshot.apps = List<AppData>(std::move(apps));
}

void Repository::forgetReplies() {
    // Kept only while a refresh that started before them runs.
    const std::uint64_t oldest = refreshesSince_.empty() ? replySeq_ : *refreshesSince_.begin();
    std::erase_if(replies_, [oldest](const RecordedReply& r) { return r.seq <= oldest; });
}

QCoro::Task<SnapshotPtr>
Repository::commit(std::function<std::shared_ptr<Snapshot>(const SnapshotPtr& newest)> make) {
    const auto self = shared_from_this();
    auto taking = snapshotTurns_.take();
    const Turns::Turn turn = co_await taking;
    std::shared_ptr<Snapshot> next = make(latest_);
    auto storing = storeFresh(next);
    const std::optional<std::pair<Text, Text>> refused = co_await storing;
    if (refused) next->errors.set(refused->first, refused->second);
    latest_ = next;
    co_return SnapshotPtr(std::move(next));
}

QCoro::Task<SnapshotPtr> Repository::withReply(SnapshotPtr snapshot, QString appId, QString reviewId,
                                               QString text) {
    const auto self = shared_from_this();
    const Text app(appId), review(reviewId), reply(text);
    // A refresh running now fetched its reviews before this reply: it carries it.
    if (!refreshesSince_.empty()) replies_.push_back({++replySeq_, app, review, reply});
    auto committing = commit([snapshot, app, review, reply](const SnapshotPtr& newest) {
        const SnapshotPtr& base = newest ? newest : snapshot;
        std::vector<AppData> apps;
        apps.reserve(base->apps.size());
        for (const auto& data : base->apps) {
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
        auto updated = std::make_shared<Snapshot>(base->withApps(List<AppData>(std::move(apps))));
        // A save that failed before is tried again now: its note goes unless it fails again.
        updated->errors.remove(savedDataKey().view());
        return updated;
    });
    SnapshotPtr done = co_await committing;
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
                // Without its copy the damaged file is not replaced.
                try {
                    auto keeping = files_->keepDamaged(name, std::move(*bytes));
                    co_await keeping;
                } catch (const FileError& e) {
                    co_return notSaved(e.text());
                }
            }
        }
    }
    std::optional<std::pair<Text, Text>> refused;
    try {
        auto storing = storeSnapshot(std::move(snapshot));
        co_await storing;
        storedReadable_ = true;
    } catch (const SnapshotNotReadable& e) {
        refused.emplace(savedDataKey(),
                        Text(t("Yeni veriler geri okunamadığı için kaydedilmedi; önceki dosya korundu. (",
                               "The new data was not saved because it did not read back; the previous file "
                               "was kept. (") +
                             e.text() + QLatin1Char(')')));
    } catch (const FileError& e) {
        // A read-only or full disk: the old file stays, the new data lives on in memory.
        refused = notSaved(e.text());
    }
    co_return refused;
}

} // namespace veyra
