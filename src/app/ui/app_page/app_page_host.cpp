/*
 * Connects AppPage to the shell and to the shot-page registry. One process-wide Endpoints value is
 * replaced by setStoreEndpoints and read by storeEndpoints; each page built through shellHooks
 * copies it when made, so a later set reaches only pages made afterwards.
 */
#include "ui/app_page/app_page_host.h"

#include "ui/app_page/app_page.h"
#include "ui/shots/shot_pages.h"

#include <QMainWindow>

namespace veyra::app_page {
namespace {

Endpoints& hosts() {
    static Endpoints endpoints;
    return endpoints;
}

// "app:STOREID[:revenue|installs|stability|reviews]"
QString shotApp(ShotContext& c) {
    QString id = c.argument;
    AppPage::Tab tab = AppPage::revenue;
    static const QStringList tabs{QStringLiteral("revenue"), QStringLiteral("installs"),
                                  QStringLiteral("stability"), QStringLiteral("reviews")};
    // Only text after the last colon names a tab, and the list order must match AppPage::Tab:
    // "com.x:reviews" gives id "com.x" and index 3, reviews; with no colon the whole argument is
    // the id and the tab stays revenue.
    const qsizetype colon = id.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        const qsizetype index = tabs.indexOf(id.mid(colon + 1));
        if (index < 0) return QStringLiteral("unknown app page tab: ") + id.mid(colon + 1);
        tab = AppPage::Tab(index);
        id = id.left(colon);
    }
    auto* shell = c.window->findChild<Shell*>();
    if (!shell) return QStringLiteral("the window shows no shell");
    bool known = false;
    for (const AppData& a : c.controller->state().snapshot->apps)
        known = known || a.app.id == Text(id);
    if (!known) return QStringLiteral("no app with the store id ") + id;
    // The range is set before opening so the new page is built against it.
    shell->setRange(c.range);
    shell->open(id);
    auto* page = qobject_cast<AppPage*>(shell->page());
    if (!page) return QStringLiteral("the shell shows no app page");
    page->setTab(tab);
    return {};
}

// Registers during static initialization; the flag itself is never read.
const bool registered = registerShotPage(QStringLiteral("app"), shotApp);

} // namespace

void setStoreEndpoints(const Endpoints& endpoints) {
    hosts() = endpoints;
}

const Endpoints& storeEndpoints() {
    return hosts();
}

Shell::AppPageHooks shellHooks(Controller* controller, PlatformRegistry platform) {
    Shell::AppPageHooks hooks;
    hooks.make = [controller, platform](const QString& id) -> QWidget* {
        auto* page = new AppPage({controller, platform.urlOpener, storeEndpoints()}, id);
        page->setObjectName(QStringLiteral("appPage"));
        page->setProperty("appId", id);
        return page;
    };
    hooks.update = [](QWidget* page, const AppData&, std::shared_ptr<const Metrics> metrics) {
        // Null metrics or a widget that is not an AppPage leave the page unchanged.
        if (auto* p = qobject_cast<AppPage*>(page); p && metrics) p->setData(std::move(metrics));
    };
    return hooks;
}

} // namespace veyra::app_page
