#include "state/dashboard_state.h"

namespace veyra {

QString phaseName(Phase phase) {
    switch (phase) {
    case Phase::starting:
        return QStringLiteral("starting");
    case Phase::needsClient:
        return QStringLiteral("needsClient");
    case Phase::needsSignIn:
        return QStringLiteral("needsSignIn");
    case Phase::signingIn:
        return QStringLiteral("signingIn");
    case Phase::ready:
        return QStringLiteral("ready");
    }
    return {};
}

DashboardState DashboardState::copyWith(Changes c) const {
    DashboardState next = *this;
    if (c.phase) next.phase = *c.phase;
    if (c.snapshot) next.snapshot = std::move(c.snapshot);
    if (c.refreshing) next.refreshing = *c.refreshing;
    if (c.progress) next.progress = *c.progress;
    if (c.message) next.message = std::move(c.message);
    if (c.clearMessage) next.message.reset();
    if (c.settings) next.settings = std::move(*c.settings);
    if (c.update) next.update = std::move(c.update);
    if (c.hasAppStore) next.hasAppStore = *c.hasAppStore;
    if (c.notificationsAvailable) next.notificationsAvailable = *c.notificationsAvailable;
    if (c.settingsKeptAside) next.settingsKeptAside = std::move(c.settingsKeptAside);
    return next;
}

} // namespace veyra
