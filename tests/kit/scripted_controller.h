#pragma once

#include "state/controller.h"

#include <QStringList>

namespace veyra::test {

// A controller whose state the test sets: views under test see exactly that state, and
// the actions they start are recorded by name instead of being carried out.
class ScriptedController final : public Controller {
public:
    bool signedIn = false;
    QStringList calls;

    const DashboardState& state() const override { return state_; }
    bool hasClient() const override { return signedIn; }

    // Announces the state with these changes, as the real controller does.
    void show(DashboardState::Changes changes) {
        state_ = state_.copyWith(std::move(changes));
        Q_EMIT stateChanged(state_);
    }

    QCoro::Task<> refresh() override { return record("refresh"); }
    QCoro::Task<> signIn() override { return record("signIn"); }
    QCoro::Task<> signOut() override { return record("signOut"); }
    QCoro::Task<> resetClient() override { return record("resetClient"); }
    QCoro::Task<> importClient(QString) override { return record("importClient"); }
    QCoro::Task<std::optional<QString>> connectAppStore(AscCredentials) override {
        calls << QStringLiteral("connectAppStore");
        co_return std::nullopt;
    }
    QCoro::Task<> disconnectAppStore() override { return record("disconnectAppStore"); }
    QCoro::Task<> setBuckets(std::vector<QString>) override { return record("setBuckets"); }
    QCoro::Task<> setNotifications(bool) override { return record("setNotifications"); }
    QCoro::Task<> setReadConsole(bool) override { return record("setReadConsole"); }
    QCoro::Task<> setLanguage(QString) override { return record("setLanguage"); }
    QCoro::Task<> setStatusOverride(QString, std::optional<AppStatus>) override {
        return record("setStatusOverride");
    }
    QCoro::Task<> reply(QString, QString, QString) override { return record("reply"); }
    QCoro::Task<std::optional<QString>> sampleReport(QString, ErrorIssue) override {
        calls << QStringLiteral("sampleReport");
        co_return std::nullopt;
    }

private:
    QCoro::Task<> record(const char* name) {
        calls << QString::fromLatin1(name);
        co_return;
    }

    DashboardState state_;
};

} // namespace veyra::test
