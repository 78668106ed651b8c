#include "state/dashboard_cubit.h"

#include "data/appstore/appstore_connect.h"
#include "data/google/sign_in_required.h"
#include "data/http/network_client.h"
#include "data/refresh/friendly_error.h"
#include "figures/status_info.h"
#include "l10n.h"

#include <QCoro/QCoroFuture>
#include <QNetworkInformation>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace veyra {

DashboardCubit::DashboardCubit(std::shared_ptr<AuthApi> auth, std::shared_ptr<Repository> repository,
                               std::shared_ptr<SystemNotifier> notifier, QString version, Options options,
                               QObject* parent)
    : Controller(parent), auth_(std::move(auth)), repository_(std::move(repository)),
      notifier_(std::move(notifier)), version_(std::move(version)), options_(std::move(options)) {
    timer_.setTimerType(Qt::VeryCoarseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // A tick during a running refresh is dropped by the refresh itself.
        refresh();
    });
    watchNetwork();
    if (notifier_) {
        QPointer<DashboardCubit> self(this);
        notifier_->setOpenApp([self](const QString& appId) {
            if (self) Q_EMIT self->appRequested(appId);
        });
    }
}

DashboardCubit::~DashboardCubit() {
    if (client_) client_->close();
}

void DashboardCubit::emitState(DashboardState next) {
    if (closed_) return;
    state_ = std::move(next);
    Q_EMIT stateChanged(state_);
}

void DashboardCubit::progressTo(RefreshCount count) {
    if (closed_ || !state_.refreshing) return;
    // One figure moved: the state is replaced quietly and only the progress announced.
    state_ = state_.copyWith({.progress = count});
    Q_EMIT progressChanged(count.done, count.total);
}

void DashboardCubit::startTimer() {
    timer_.stop();
    timer_.start(options_.refreshPeriod);
}

void DashboardCubit::dropClient() {
    ++signInEpoch_;
    restorable_ = false;
    timer_.stop();
    if (client_) client_->close();
    client_.reset();
}

QCoro::Task<> DashboardCubit::start() {
    const QPointer<DashboardCubit> alive(this);
    std::optional<QString> failure;

    // A damaged settings file: go on with the defaults, leave the file as it is, say why.
    Settings settings;
    try {
        auto loading = repository_->settings();
        settings = co_await loading;
    } catch (const std::exception& e) {
        failure = friendlyError(e);
    }
    if (!alive) co_return;
    L10n::setLang(L10n::resolve(settings.language.view()));

    auto loadingCache = repository_->cached();
    SnapshotPtr cached = co_await loadingCache;
    if (!alive) co_return;
    bool hasKey = false;
    try {
        auto loadingKey = repository_->ascCredentials();
        hasKey = (co_await loadingKey).has_value();
    } catch (const std::exception& e) {
        if (!failure) failure = friendlyError(e);
    }
    if (!alive) co_return;
    emitChanges({.snapshot = cached, .message = failure, .settings = settings, .hasAppStore = hasKey});

    backgroundChecks();

    try {
        auto checkingClient = auth_->hasClient();
        const bool hasClient = co_await checkingClient;
        if (!hasClient) {
            if (alive) emitChanges({.phase = Phase::needsClient});
            co_return;
        }
        if (!alive) co_return;
        auto checkingToken = auth_->hasToken();
        const bool hasToken = co_await checkingToken;
        if (!hasToken) {
            if (alive) emitChanges({.phase = Phase::needsSignIn});
            co_return;
        }
    } catch (const std::exception& e) {
        // The credential files cannot even be looked at: the setup guide shows why.
        if (alive) emitChanges({.phase = Phase::needsClient, .message = friendlyError(e)});
        co_return;
    }
    if (!alive) co_return;
    // Old data on screen while the sign-in is restored.
    if (cached) emitChanges({.phase = Phase::ready});

    std::shared_ptr<HttpClient> client;
    try {
        auto restoring = auth_->restore();
        client = co_await restoring;
    } catch (const SignInRequired& e) {
        if (alive) emitChanges({.phase = Phase::needsSignIn, .message = e.text()});
        co_return;
    } catch (const std::exception& e) {
        if (!alive) co_return;
        // Typically no network at start: the stored token may still be good, so Refresh, the
        // timer and a returning network try the restore again instead of asking for consent.
        if (cached) {
            restorable_ = true;
            startTimer();
        }
        emitChanges({.phase = cached ? Phase::ready : Phase::needsSignIn, .message = friendlyError(e)});
        co_return;
    }
    if (!alive || closed_) {
        if (client) client->close();
        co_return;
    }
    if (client_) client_->close();
    client_ = std::move(client);
    emitChanges({.phase = Phase::ready, .clearMessage = true});
    startTimer();
    auto refreshing = refresh();
    co_await refreshing;
}

void DashboardCubit::watchNetwork() {
    if (!QNetworkInformation::instance() &&
        !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    auto* info = QNetworkInformation::instance();
    connect(info, &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability r) {
                if (r == QNetworkInformation::Reachability::Online && restorable_) refresh();
            });
}

QCoro::Task<bool> DashboardCubit::restoreAgain() {
    const QPointer<DashboardCubit> alive(this);
    const quint64 epoch = signInEpoch_;
    emitChanges({.refreshing = true});
    std::shared_ptr<HttpClient> client;
    try {
        auto restoring = auth_->restore();
        client = co_await restoring;
    } catch (const SignInRequired& e) {
        if (!alive || epoch != signInEpoch_) co_return false;
        restorable_ = false;
        timer_.stop();
        emitChanges({.phase = Phase::needsSignIn, .refreshing = false, .message = e.text()});
        co_return false;
    } catch (const std::exception& e) {
        if (alive && epoch == signInEpoch_) emitChanges({.refreshing = false, .message = friendlyError(e)});
        co_return false;
    }
    // A sign-in, sign-out or reset meanwhile owns the client now.
    if (!alive || closed_ || epoch != signInEpoch_) {
        if (client) client->close();
        co_return false;
    }
    restorable_ = false;
    client_ = std::move(client);
    emitChanges({.refreshing = false, .clearMessage = true});
    startTimer();
    co_return true;
}

QCoro::Task<> DashboardCubit::backgroundChecks() {
    const QPointer<DashboardCubit> alive(this);
    if (notifier_) {
        auto initializing = notifier_->init();
        co_await initializing;
        if (alive && !notifier_->enabled()) emitChanges({.notificationsAvailable = false});
    }
    if (!alive) co_return;
    std::unique_ptr<HttpClient> plain =
        options_.plainClient ? options_.plainClient() : std::make_unique<NetworkClient>();
    auto checking = checkForUpdate(*plain, version_, options_.website, options_.updateLimitMs);
    std::optional<UpdateInfo> update = co_await checking;
    plain->close();
    if (!alive || closed_) co_return;
    if (update) emitChanges({.update = std::move(update)});
}

QCoro::Task<> DashboardCubit::refresh() {
    if (!client_ && restorable_ && !state_.refreshing && !closed_) {
        const QPointer<DashboardCubit> alive(this);
        auto restoring = restoreAgain();
        const bool restored = co_await restoring;
        if (!restored || !alive) co_return;
    }
    // Tested and set before the first wait: of two refreshes asked at once only one runs.
    if (!client_ || state_.refreshing || closed_) co_return;
    const QPointer<DashboardCubit> alive(this);
    const SnapshotPtr before = state_.snapshot;
    emitChanges({.refreshing = true, .progress = RefreshCount{}});
    try {
        auto refreshing = repository_->refresh(client_, before, [alive](int done, int total) {
            if (alive) alive->progressTo({done, total});
        });
        SnapshotPtr after = co_await refreshing;
        if (!alive) co_return;
        const quint64 epoch = settingsEpoch_;
        auto reading = repository_->settings();
        Settings settings = co_await reading;
        if (!alive) co_return;
        // A change saved during the read is newer than what was read.
        if (epoch != settingsEpoch_) settings = state_.settings;
        // A reply recorded after the refresh ended is on the newest snapshot.
        const SnapshotPtr newest = repository_->latest() ? repository_->latest() : after;
        emitChanges({.snapshot = newest, .refreshing = false, .clearMessage = true, .settings = settings});
        // The settings after the refresh decide: notifications switched off meanwhile post nothing.
        if (before && settings.notifications && notifier_) {
            // Finding the new reviews walks every stored one: on a worker.
            auto finding = QtConcurrent::run([before, after] { return newReviews(*before, *after); });
            const NewReviews fresh = co_await finding;
            if (!alive || !notifier_) co_return;
            auto showing = notifier_->show(diffSnapshots(*before, *after, statusLabel, fresh));
            co_await showing;
        }
    } catch (const std::exception& e) {
        if (!alive) co_return;
        emitChanges({.refreshing = false, .message = friendlyError(e)});
    }
}

QCoro::Task<> DashboardCubit::signIn() {
    const QPointer<DashboardCubit> alive(this);
    const quint64 epoch = ++signInEpoch_;
    restorable_ = false; // the consent decides now
    emitChanges({.phase = Phase::signingIn, .clearMessage = true});
    std::shared_ptr<HttpClient> client;
    try {
        auto signing = auth_->signIn();
        client = co_await signing;
    } catch (const SignInRequired& e) {
        if (alive && epoch == signInEpoch_) emitChanges({.phase = Phase::needsSignIn, .message = e.text()});
        co_return;
    } catch (const std::exception& e) {
        if (alive && epoch == signInEpoch_)
            emitChanges({.phase = Phase::needsSignIn, .message = friendlyError(e)});
        co_return;
    }
    // The user signed out, changed the client or started another sign-in meanwhile: the
    // consent that just arrived belongs to a state that is gone.
    if (!alive || closed_ || epoch != signInEpoch_) {
        if (client) client->close();
        co_return;
    }
    if (client_) client_->close();
    client_ = std::move(client);
    emitChanges({.phase = Phase::ready});
    startTimer();
    auto refreshing = refresh();
    co_await refreshing;
}

QCoro::Task<> DashboardCubit::signOut() {
    const QPointer<DashboardCubit> alive(this);
    dropClient();
    auto signingOut = auth_->signOut();
    co_await signingOut;
    if (alive) emitChanges({.phase = Phase::needsSignIn, .clearMessage = true});
}

QCoro::Task<> DashboardCubit::resetClient() {
    const QPointer<DashboardCubit> alive(this);
    dropClient();
    auto resetting = auth_->reset();
    co_await resetting;
    if (alive) emitChanges({.phase = Phase::needsClient, .clearMessage = true});
}

QCoro::Task<> DashboardCubit::importClient(QString text) {
    const QPointer<DashboardCubit> alive(this);
    try {
        auto importing = auth_->importClientJson(std::move(text));
        co_await importing;
    } catch (const FormatError& e) {
        if (alive) emitChanges({.message = e.text()});
        co_return;
    }
    if (!alive) co_return;
    // A new client always needs a new sign-in.
    dropClient();
    auto signingOut = auth_->signOut();
    co_await signingOut;
    if (alive) emitChanges({.phase = Phase::needsSignIn, .clearMessage = true});
}

QCoro::Task<std::optional<QString>> DashboardCubit::connectAppStore(AscCredentials key) {
    const QPointer<DashboardCubit> alive(this);
    if (!options_.appStore)
        co_return t("App Store Connect bu sürümde kullanılamıyor.",
                    "App Store Connect isn't available in this build.");
    auto checking = checkAppStoreKey(options_.appStore, key);
    std::optional<QString> message = co_await checking;
    if (message || !alive) co_return message;
    auto saving = repository_->saveAsc(std::move(key));
    co_await saving;
    if (!alive) co_return std::nullopt;
    emitChanges({.hasAppStore = true});
    // The new apps arrive with this refresh; the caller does not wait for it.
    refresh();
    co_return std::nullopt;
}

QCoro::Task<> DashboardCubit::disconnectAppStore() {
    const QPointer<DashboardCubit> alive(this);
    // Apple lets a key be downloaded once: keep its bytes for an undo.
    auto taking = repository_->takeAsc();
    std::optional<QByteArray> removed = co_await taking;
    if (!alive) co_return;
    removedAsc_ = std::move(removed);
    emitChanges({.hasAppStore = false});
    auto refreshing = refresh();
    co_await refreshing;
}

QCoro::Task<bool> DashboardCubit::undoDisconnectAppStore() {
    const QPointer<DashboardCubit> alive(this);
    if (!removedAsc_) co_return false;
    const QByteArray bytes = *removedAsc_;
    auto restoring = repository_->restoreAsc(bytes);
    co_await restoring;
    if (!alive) co_return true;
    removedAsc_.reset();
    emitChanges({.hasAppStore = true});
    auto refreshing = refresh();
    co_await refreshing;
    co_return true;
}

QCoro::Task<> DashboardCubit::changeSettings(std::function<Settings(const Settings&)> change, bool refetch) {
    const QPointer<DashboardCubit> alive(this);
    // From the settings as stored in this change's turn, not from the state's copy: a change
    // still being written, or a refresh's pruning of marks, is not undone.
    auto changing = repository_->changeSettings([change = std::move(change)](const Settings& stored) {
        return std::optional<Settings>(change(stored));
    });
    Repository::SettingsChange changed = co_await changing;
    if (!alive) co_return;
    ++settingsEpoch_;
    emitChanges({.settings = std::move(changed.settings), .settingsKeptAside = std::move(changed.keptAside)});
    if (refetch) {
        auto refreshing = refresh();
        co_await refreshing;
    }
}

QCoro::Task<> DashboardCubit::setBuckets(std::vector<QString> names) {
    std::vector<Text> buckets;
    for (const QString& name : names) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty()) buckets.emplace_back(trimmed);
    }
    auto saving = changeSettings(
        [buckets = std::move(buckets)](const Settings& s) { return s.copyWith({.buckets = buckets}); }, true);
    co_await saving;
}

QCoro::Task<> DashboardCubit::setNotifications(bool on) {
    auto saving = changeSettings([on](const Settings& s) { return s.copyWith({.notifications = on}); });
    co_await saving;
}

QCoro::Task<> DashboardCubit::setReadConsole(bool on) {
    auto saving = changeSettings([on](const Settings& s) { return s.copyWith({.readConsole = on}); });
    co_await saving;
}

QCoro::Task<> DashboardCubit::setLanguage(QString language) {
    L10n::setLang(L10n::resolve(QStringView(language)));
    auto saving =
        changeSettings([language](const Settings& s) { return s.copyWith({.language = Text(language)}); });
    co_await saving;
}

QCoro::Task<> DashboardCubit::setStatusOverride(QString appId, std::optional<AppStatus> status) {
    auto saving = changeSettings([appId, status](const Settings& s) {
        OrderedMap<AppStatus> overrides = s.overrides;
        const Text id(appId);
        overrides.remove(id.view());
        if (status) overrides.append(id, *status);
        return s.copyWith({.overrides = std::move(overrides)});
    });
    co_await saving;
}

QCoro::Task<> DashboardCubit::reply(QString appId, QString reviewId, QString text) {
    const QPointer<DashboardCubit> alive(this);
    if (!client_ || !state_.snapshot) throw NotReady(t("Giriş yapılmadı.", "Not signed in."));
    // The sources borrow the client: a sign-out during the wait must not free it under them.
    const std::shared_ptr<HttpClient> client = client_;
    const AppData* app = state_.snapshot->find(appId);
    if (app && app->app.platform == StorePlatform::ios) {
        auto loadingKey = repository_->ascCredentials();
        std::optional<AscCredentials> key = co_await loadingKey;
        if (!key) throw NotReady(t("App Store Connect bağlı değil.", "App Store Connect isn't connected."));
        if (!options_.appStore)
            throw NotReady(t("App Store yorumlarına yanıt henüz desteklenmiyor.",
                             "Replying to App Store reviews isn't supported yet."));
        auto publishing = replyOnAppStore(options_.appStore, std::move(*key), reviewId, text);
        co_await publishing;
    } else {
        const auto sources = repository_->sources();
        if (!sources) throw NotReady(t("Veri kaynakları hazır değil.", "No data sources are available."));
        std::unique_ptr<ReviewsApi> reviews = sources->reviews(*client);
        auto publishing = reviews->reply(appId, reviewId, text);
        co_await publishing;
    }
    if (!alive) co_return;
    // Recorded on the snapshot of this moment: a refresh may have ended meanwhile.
    const SnapshotPtr current = state_.snapshot;
    auto recording = repository_->withReply(current, appId, reviewId, text);
    SnapshotPtr updated = co_await recording;
    if (alive) emitChanges({.snapshot = repository_->latest() ? repository_->latest() : updated});
}

QCoro::Task<std::optional<QString>> DashboardCubit::sampleReport(QString package, ErrorIssue issue) {
    // Borrowed by the source, as in reply().
    const std::shared_ptr<HttpClient> client = client_;
    const auto sources = repository_->sources();
    if (!client || !sources) co_return std::nullopt;
    std::unique_ptr<VitalsApi> vitals = sources->vitals(*client);
    auto reading = vitals->sampleReport(std::move(package), std::move(issue));
    co_return co_await reading;
}

void DashboardCubit::close() {
    dropClient();
    closed_ = true;
}

QCoro::Task<std::vector<FoundReview>> DashboardCubit::searchReviews(ReviewSearch query) {
    const std::shared_ptr<History> history = repository_->history();
    if (!history) co_return std::vector<FoundReview>();
    auto searching = history->search(std::move(query));
    co_return co_await searching;
}

QCoro::Task<std::vector<ReviewVersion>> DashboardCubit::reviewVersions(QString appId, QString reviewId) {
    const std::shared_ptr<History> history = repository_->history();
    if (!history) co_return std::vector<ReviewVersion>();
    auto reading = history->versions(appId, reviewId);
    co_return co_await reading;
}

QCoro::Task<std::vector<Text>> DashboardCubit::changedAfterReply(QString appId) {
    const std::shared_ptr<History> history = repository_->history();
    if (!history) co_return std::vector<Text>();
    auto reading = history->changedAfterReply(appId);
    co_return co_await reading;
}

} // namespace veyra
