#pragma once

#include "data/history/history_store.h"
#include "data/model/models.h"
#include "data/store/settings.h"
#include "figures/history_figures.h"
#include "figures/range.h"
#include "state/dashboard_state.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>
#include <optional>
#include <vector>

namespace veyra {

class History;
class RangeLoader;

// What the screens see of the controller: the current state, its announcements and the
// user's actions. Views hold a Controller*, so tests drive them with a scripted one.
class Controller : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual const DashboardState& state() const = 0;
    // Whether a signed-in client exists (false while a stored sign-in could not be restored).
    virtual bool hasClient() const = 0;

    // Runs one refresh when signed in and none is running; completes when it has ended.
    virtual QCoro::Task<> refresh() = 0;
    virtual QCoro::Task<> signIn() = 0;
    virtual QCoro::Task<> signOut() = 0;
    virtual QCoro::Task<> resetClient() = 0;
    // A rejected file becomes the message; other failures pass to the caller.
    virtual QCoro::Task<> importClient(QString text) = 0;
    // Absent on success, else the message to show; nothing is stored then.
    virtual QCoro::Task<std::optional<QString>> connectAppStore(AscCredentials key) = 0;
    virtual QCoro::Task<> disconnectAppStore() = 0;
    // Puts back the key the last disconnection removed (kept in memory only, for this run).
    // False when there is none to put back.
    virtual QCoro::Task<bool> undoDisconnectAppStore() { co_return false; }

    virtual QCoro::Task<> setBuckets(std::vector<QString> names) = 0;
    virtual QCoro::Task<> setNotifications(bool on) = 0;
    virtual QCoro::Task<> setReadConsole(bool on) = 0;
    virtual QCoro::Task<> setLanguage(QString language) = 0;
    virtual QCoro::Task<> setStatusOverride(QString appId, std::optional<AppStatus> status) = 0;

    // Publishes a reply and records it in the snapshot; failures pass to the caller.
    virtual QCoro::Task<> reply(QString appId, QString reviewId, QString text) = 0;
    virtual QCoro::Task<std::optional<QString>> sampleReport(QString package, ErrorIssue issue) = 0;

    // Every kept review that matches, newest first (from the history); failures pass to the caller.
    virtual QCoro::Task<std::vector<FoundReview>> searchReviews(ReviewSearch query) {
        Q_UNUSED(query);
        co_return std::vector<FoundReview>();
    }
    // A review's earlier versions, oldest first.
    virtual QCoro::Task<std::vector<ReviewVersion>> reviewVersions(QString appId, QString reviewId) {
        Q_UNUSED(appId);
        Q_UNUSED(reviewId);
        co_return std::vector<ReviewVersion>();
    }
    // Ids of an app's reviews that changed after they had a reply.
    virtual QCoro::Task<std::vector<Text>> changedAfterReply(QString appId) {
        Q_UNUSED(appId);
        co_return std::vector<Text>();
    }

    // An app's kept reviews from `from` on, newest first, read on the history's worker; none
    // without a history. Failures pass to the caller.
    virtual QCoro::Task<std::vector<Review>> keptReviews(QString appId, DateTime from);

    // For a range the history serves (Range::fromHistory): the snapshot shown over it, when made
    // for the current snapshot and history; null until loadRange has made it.
    virtual std::shared_ptr<const RangedSnapshot> rangedSnapshot(Range range) const;
    // Makes it: every app's days of the range in one read of the history, joined with the current
    // snapshot off the UI thread; without a history, the snapshot alone. Failures pass to the caller.
    virtual QCoro::Task<std::shared_ptr<const RangedSnapshot>> loadRange(Range range);

Q_SIGNALS:
    void stateChanged(const veyra::DashboardState& state);
    // A running refresh finished another app. Only state().progress changed, so views need not
    // redraw the rest; stateChanged follows when the refresh ends.
    void progressChanged(int done, int total);
    // The user clicked a notification about this app: show its page.
    void appRequested(const QString& appId);

protected:
    // The history long ranges read; none by default.
    virtual std::shared_ptr<History> rangeHistory() const { return nullptr; }

private:
    std::shared_ptr<RangeLoader> ranges() const;
    mutable std::shared_ptr<RangeLoader> ranges_;
};

} // namespace veyra
