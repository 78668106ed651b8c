#pragma once

#include "data/appstore/appstore_api.h"
#include "data/google/auth_api.h"
#include "data/http/endpoints.h"
#include "data/refresh/notifier.h"
#include "data/repository.h"
#include "state/controller.h"
#include "state/dashboard_state.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace veyra {

// The one controller: owns the state, replaces it as a whole and announces each new one.
// It decides the phase, owns the signed-in client and the refresh timer, runs refreshes
// and carries out the user's actions. Everything runs on the UI thread.
class DashboardCubit : public Controller {
    Q_OBJECT
public:
    struct Options {
        std::chrono::milliseconds refreshPeriod = std::chrono::hours(3);
        QString website = Endpoints{}.website; // base of "version.json"
        int updateLimitMs = 10000;
        // The plain client of the update check; a NetworkClient when not given.
        std::function<std::unique_ptr<HttpClient>()> plainClient;
        // App Store Connect for key tests and replies (each gets its own API, dropped at its
        // end); without it the App Store cannot be connected.
        AppStoreApiFactory appStore;
    };

    DashboardCubit(std::shared_ptr<AuthApi> auth, std::shared_ptr<Repository> repository,
                   std::shared_ptr<SystemNotifier> notifier, QString version, Options options,
                   QObject* parent = nullptr);
    DashboardCubit(std::shared_ptr<AuthApi> auth, std::shared_ptr<Repository> repository,
                   std::shared_ptr<SystemNotifier> notifier, QString version, QObject* parent = nullptr)
        : DashboardCubit(std::move(auth), std::move(repository), std::move(notifier), std::move(version),
                         Options{}, parent) {}
    ~DashboardCubit() override;

    const DashboardState& state() const override { return state_; }
    bool hasClient() const override { return client_ != nullptr; }
    bool timerActive() const { return timer_.isActive(); }
    const std::shared_ptr<Repository>& repository() const { return repository_; }

    // Loads settings, cache and key, then picks the phase and restores the sign-in.
    QCoro::Task<> start();
    // Runs one refresh when signed in and none is running; completes when it has ended.
    // After a start without network it first restores the stored sign-in.
    QCoro::Task<> refresh() override;
    QCoro::Task<> signIn() override;
    QCoro::Task<> signOut() override;
    QCoro::Task<> resetClient() override;
    // A rejected file becomes the message; other failures pass to the caller.
    QCoro::Task<> importClient(QString text) override;
    // Tries the key with App Store Connect, then stores it and starts a refresh. Absent on
    // success, else the message to show; nothing is stored then.
    QCoro::Task<std::optional<QString>> connectAppStore(AscCredentials key) override;
    QCoro::Task<> disconnectAppStore() override;
    QCoro::Task<bool> undoDisconnectAppStore() override;

    QCoro::Task<> setBuckets(std::vector<QString> names) override;
    QCoro::Task<> setNotifications(bool on) override;
    QCoro::Task<> setReadConsole(bool on) override;
    QCoro::Task<> setLanguage(QString language) override;
    QCoro::Task<> setStatusOverride(QString appId, std::optional<AppStatus> status) override;

    // Publishes a reply and records it in the snapshot; failures pass to the caller.
    QCoro::Task<> reply(QString appId, QString reviewId, QString text) override;
    QCoro::Task<std::optional<QString>> sampleReport(QString package, ErrorIssue issue) override;
    QCoro::Task<std::vector<FoundReview>> searchReviews(ReviewSearch query) override;
    QCoro::Task<std::vector<ReviewVersion>> reviewVersions(QString appId, QString reviewId) override;
    QCoro::Task<std::vector<Text>> changedAfterReply(QString appId) override;

    // Cancels the timer, closes the client; no state is announced afterwards.
    void close();

protected:
    std::shared_ptr<History> rangeHistory() const override { return repository_->history(); }

private:
    void emitState(DashboardState next);
    void progressTo(RefreshCount count);
    void emitChanges(DashboardState::Changes changes) { emitState(state_.copyWith(std::move(changes))); }
    QCoro::Task<> backgroundChecks();
    // Applies a change to the stored settings (see Repository::changeSettings) and shows them.
    QCoro::Task<> changeSettings(std::function<Settings(const Settings&)> change, bool refetch = false);
    void startTimer();
    void dropClient(); // cancels the timer, closes and drops the client
    void watchNetwork();
    // Restores the stored sign-in after a start without network; true when a client exists now.
    QCoro::Task<bool> restoreAgain();

    std::shared_ptr<AuthApi> auth_;
    std::shared_ptr<Repository> repository_;
    std::shared_ptr<SystemNotifier> notifier_;
    QString version_;
    Options options_;
    DashboardState state_;
    std::shared_ptr<HttpClient> client_;
    QTimer timer_;
    bool closed_ = false;
    bool restorable_ = false;              // the start could not restore a sign-in that may still be good
    std::optional<QByteArray> removedAsc_; // the App Store key the last disconnection removed
    quint64 signInEpoch_ = 0;   // a newer sign-in, sign-out, reset or import makes an older sign-in stale
    quint64 settingsEpoch_ = 0; // counts settings changes: a read that overlapped one is older
};

} // namespace veyra
