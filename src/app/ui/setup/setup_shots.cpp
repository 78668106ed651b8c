// The setup guide and the settings page as `veyra-dev --shot` pages.
#include "ui/settings/settings_page.h"
#include "ui/setup/setup_screen.h"
#include "ui/shell/veyra_app.h"
#include "ui/shots/shot_pages.h"

#include <QMainWindow>

namespace veyra {

namespace {

// "setup:0".."setup:4" without a client file, "setup:5" with one and no sign-in.
QString showSetup(ShotContext& c) {
    bool ok = false;
    const int step = c.argument.isEmpty() ? 0 : c.argument.toInt(&ok);
    if ((!ok && !c.argument.isEmpty()) || step < 0 || step > 5)
        return QStringLiteral("setup takes a step 0..5");
    DashboardState state = c.controller->state();
    state.phase = step == 5 ? Phase::needsSignIn : Phase::needsClient;
    c.controller->setState(state);
    auto* screen = qobject_cast<SetupScreen*>(c.app->root()->currentPage());
    if (!screen) return QStringLiteral("the setup guide is not shown");
    if (step < 5) screen->go(step);
    return {};
}

// "settings" as stored, or "settings:connected" / "settings:form" for either App Store form.
QString showSettings(ShotContext& c) {
    if (!c.argument.isEmpty() && c.argument != QLatin1String("connected") &&
        c.argument != QLatin1String("form"))
        return QStringLiteral("settings takes \"connected\" or \"form\"");
    if (!c.argument.isEmpty()) {
        DashboardState state = c.controller->state();
        state.hasAppStore = c.argument == QLatin1String("connected");
        c.controller->setState(state);
    }
    c.app->openSettings();
    return {};
}

const bool registered = registerShotPage(QStringLiteral("setup"), showSetup) &&
                        registerShotPage(QStringLiteral("settings"), showSettings);

} // namespace

} // namespace veyra
