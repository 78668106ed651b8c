// Every page `veyra-dev --shot` can render, in one place.
#include "ui/app_page/app_page.h"
#include "ui/overview/overview_page.h"
#include "ui/search/search_page.h"
#include "ui/settings/settings_page.h"
#include "ui/setup/setup_screen.h"
#include "ui/shell/shell.h"
#include "ui/shell/veyra_app.h"
#include "ui/shots/shot_pages.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace veyra {

namespace {

// "overview[:cards|list][:apps]": the shell's overview at the asked range and view; with "apps",
// scrolled to the app table.
QString showOverview(ShotContext& c) {
    QStringList parts = c.argument.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    const bool toApps = !parts.isEmpty() && parts.back() == QLatin1String("apps");
    if (toApps) parts.removeLast();
    const QString view = parts.value(0);
    if (parts.size() > 1 ||
        (!view.isEmpty() && view != QLatin1String("cards") && view != QLatin1String("list")))
        return QStringLiteral("unknown overview view: ") + c.argument;
    auto* shell = c.window->findChild<Shell*>();
    if (!shell) return QStringLiteral("the window shows no dashboard");
    shell->setRange(c.range);
    OverviewPage* overview = shell->overview();
    if (overview) overview->setCardsMode(view != QLatin1String("list"));
    if (toApps && overview) {
        // Once laid out: the table's place is known only then.
        QTimer::singleShot(0, overview, [overview] {
            auto* scroll = qobject_cast<QScrollArea*>(overview->parentWidget()->parentWidget());
            QWidget* table = overview->findChild<QWidget*>(QStringLiteral("appTable"));
            if (scroll && table) scroll->verticalScrollBar()->setValue(table->y());
        });
    }
    return {};
}

// "app:STOREID[:revenue|installs|stability|reviews]"
QString showApp(ShotContext& c) {
    using app_page::AppPage;
    QString id = c.argument;
    AppPage::Tab tab = AppPage::revenue;
    static const QStringList tabs{QStringLiteral("revenue"), QStringLiteral("installs"),
                                  QStringLiteral("stability"), QStringLiteral("reviews")};
    const qsizetype colon = id.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        const qsizetype index = tabs.indexOf(id.mid(colon + 1));
        if (index < 0) return QStringLiteral("unknown app page tab: ") + id.mid(colon + 1);
        tab = AppPage::Tab(index);
        id = id.left(colon);
    }
    auto* shell = c.window->findChild<Shell*>();
    if (!shell) return QStringLiteral("the window shows no shell");
    if (!c.controller->state().snapshot->find(id)) return QStringLiteral("no app with the store id ") + id;
    shell->setRange(c.range);
    shell->open(id);
    auto* page = qobject_cast<AppPage*>(shell->page());
    if (!page) return QStringLiteral("the shell shows no app page");
    page->setTab(tab);
    return {};
}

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

// "search[:TEXT]": the review search page with TEXT typed.
QString showSearch(ShotContext& c) {
    auto* shell = c.window->findChild<Shell*>();
    if (!shell) return QStringLiteral("the window shows no shell");
    shell->openSearch();
    auto* page = qobject_cast<search::SearchPage*>(shell->page());
    if (!page) return QStringLiteral("the shell shows no search page");
    page->field()->setText(c.argument);
    return {};
}

const bool registered = registerShotPage(QStringLiteral("search"), showSearch) &&
                        registerShotPage(QStringLiteral("overview"), showOverview) &&
                        registerShotPage(QStringLiteral("app"), showApp) &&
                        registerShotPage(QStringLiteral("setup"), showSetup) &&
                        registerShotPage(QStringLiteral("settings"), showSettings);

} // namespace

} // namespace veyra
