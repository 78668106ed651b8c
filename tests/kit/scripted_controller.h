#pragma once

#include "data/history/history.h"
#include "data/http/failure.h"
#include "state/controller.h"

#include <QStringList>
#include <concepts>
#include <coroutine>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace veyra::test {

// A controller whose state the test sets: views under test see exactly that state, and the
// actions they start are recorded instead of being carried out.
//
// Every call lands in `calls`, in order: its kind alone when the action takes nothing
// ("refresh"), else its kind and its arguments joined by "|" ("setBuckets:a|b",
// "notifications:1", "reply:app|review|text", "setStatusOverride:app|live", "app|" for no
// mark). The kinds are refresh, signIn, signOut, resetClient, importClient, connectAppStore
// (issuer|key|vendor|p8), disconnectAppStore, setBuckets, notifications, readConsole, language,
// setStatusOverride, reply and sampleReport (package|issue id).
//
// After it is recorded a call of a held kind waits for release(), then a kind scripted to fail
// throws its failure, else the kind's effect (if any) runs; connectAppStore answers
// `connectAnswer` and sampleReport `reportAnswer`.
class ScriptedController final : public Controller {
public:
    // What a succeeding call does, given its arguments: usually a change of state through show().
    using Effect = std::function<void(const QStringList& args)>;

    bool signedIn = false;
    QStringList calls;
    std::optional<QString> connectAnswer; // the refusal connectAppStore returns; absent: accepted
    std::optional<QString> reportAnswer;  // the sample report; absent: none found

    explicit ScriptedController(DashboardState initial = {});
    ~ScriptedController() override;

    const DashboardState& state() const override { return state_; }
    bool hasClient() const override { return signedIn; }

    // Announces the state with these changes, as the real controller does.
    void show(DashboardState::Changes changes);
    // Announces this whole state.
    void setState(DashboardState state);

    // The arguments of every call of `kind` in order, each joined by "|" as in `calls`.
    QStringList argsOf(const QString& kind) const;

    // The effect of each later call of `kind` that succeeds (replacing an earlier one).
    void on(const QString& kind, Effect effect);
    // Gives connectAppStore, disconnectAppStore, setBuckets, setStatusOverride and reply the
    // state changes the real controller makes when they succeed.
    void followActions();

    // Every later call of `kind` throws `failure`, until succeed(kind).
    template <std::derived_from<Failure> F> void fail(const QString& kind, F failure) {
        failures_[kind] = std::make_exception_ptr(std::move(failure));
    }
    void succeed(const QString& kind) { failures_.erase(kind); }

    // Later calls of `kind` wait until release(kind), which lets every waiting one go on (in
    // the order they came) and stops holding the kind.
    void hold(const QString& kind);
    void release(const QString& kind);
    // The calls waiting now, of `kind` or of any kind.
    int waiting(const QString& kind = {}) const;

    QCoro::Task<> refresh() override;
    QCoro::Task<> signIn() override;
    QCoro::Task<> signOut() override;
    QCoro::Task<> resetClient() override;
    QCoro::Task<> importClient(QString text) override;
    QCoro::Task<std::optional<QString>> connectAppStore(AscCredentials key) override;
    QCoro::Task<> disconnectAppStore() override;
    QCoro::Task<> setBuckets(std::vector<QString> names) override;
    QCoro::Task<> setNotifications(bool on) override;
    QCoro::Task<> setReadConsole(bool on) override;
    QCoro::Task<> setLanguage(QString language) override;
    QCoro::Task<> setStatusOverride(QString appId, std::optional<AppStatus> status) override;
    QCoro::Task<> reply(QString appId, QString reviewId, QString text) override;
    QCoro::Task<std::optional<QString>> sampleReport(QString package, ErrorIssue issue) override;
    // Recorded as "searchReviews:TEXT"; answers `searchAnswer` filtered to reviews whose text
    // holds every typed word (case-insensitive), at most `limit`.
    QCoro::Task<std::vector<FoundReview>> searchReviews(ReviewSearch query) override;
    std::vector<FoundReview> searchAnswer;
    // Recorded as "reviewVersions:APP|REVIEW"; answers versionsAnswer[REVIEW] (none when absent).
    QCoro::Task<std::vector<ReviewVersion>> reviewVersions(QString appId, QString reviewId) override;
    std::map<QString, std::vector<ReviewVersion>> versionsAnswer;
    // Recorded as "changedAfterReply:APP"; answers `changedAnswer`.
    QCoro::Task<std::vector<Text>> changedAfterReply(QString appId) override;
    std::vector<Text> changedAnswer;
    // Recorded as "keptReviews:APP|yyyy-MM-dd" (the local day of `from`); then the real reading
    // from `history` (none: no reviews).
    QCoro::Task<std::vector<Review>> keptReviews(QString appId, DateTime from) override;
    // Recorded as "loadRange:DAYS"; then the real loading from `history` (none: the snapshot alone).
    QCoro::Task<std::shared_ptr<const RangedSnapshot>> loadRange(Range range) override;
    std::shared_ptr<History> history;

protected:
    std::shared_ptr<History> rangeHistory() const override { return history; }

private:
    struct Waiter {
        QString kind;
        std::coroutine_handle<> handle;
    };
    // Suspends the calling action until release() resumes it.
    struct Gate {
        ScriptedController* owner;
        QString kind;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { owner->waiters_.push_back({kind, h}); }
        void await_resume() const noexcept {}
    };

    // Records the call, then waits, fails or takes effect as scripted for its kind.
    QCoro::Task<> act(QString kind, std::optional<QStringList> args);

    DashboardState state_;
    std::map<QString, Effect> effects_;
    std::map<QString, std::exception_ptr> failures_;
    QStringList held_;
    std::vector<Waiter> waiters_;
};

} // namespace veyra::test
