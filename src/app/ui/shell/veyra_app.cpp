#include "ui/shell/veyra_app.h"

#include "state/controller.h"
#include "ui/settings/settings_page.h"
#include "ui/setup/setup_screen.h"
#include "ui/shell/qt_translations.h"
#include "ui/shell/root_view.h"
#include "ui/shell/shell.h"

#include <QStackedLayout>

namespace veyra {

QString VeyraApp::languageKey(const DashboardState& state) {
    return state.settings.language.toQString();
}

VeyraApp::VeyraApp(Controller* cubit, QWidget* parent)
    : VeyraApp(cubit, PlatformRegistry{}, Endpoints{}, parent) {}

VeyraApp::VeyraApp(Controller* cubit, PlatformRegistry platform, Endpoints endpoints, QWidget* parent)
    : QWidget(parent), cubit_(cubit), platform_(std::move(platform)), endpoints_(std::move(endpoints)),
      setup_(std::make_shared<SetupMemory>()), layout_(new QStackedLayout(this)) {
    setWindowTitle(QStringLiteral("Veyra"));
    key_ = languageKey(cubit_->state());
    rebuild();
    connect(cubit_, &Controller::appRequested, this, &VeyraApp::showApp);
    connect(cubit_, &Controller::stateChanged, this, [this](const DashboardState& state) {
        if (state.phase != Phase::ready) closeSettings();
        const QString key = languageKey(state);
        if (key == key_) return;
        key_ = key;
        rebuild();
    });
}

void VeyraApp::rebuild() {
    // Qt's own texts follow before the new tree is made (dialogs, context menus, buttons).
    useQtTranslations(L10n::lang());
    const bool settingsOpen = settings_ != nullptr;
    closeSettings();
    // The new tree opens where the user was: app, tab, range, filters, sort, view, scroll.
    std::optional<ShellPlace> place;
    if (Shell* shell = root_ ? root_->findChild<Shell*>() : nullptr) place = shell->place();
    if (root_) {
        layout_->removeWidget(root_);
        root_->hide();
        root_->deleteLater();
    }
    root_ = new RootView(cubit_, platform_, endpoints_, setup_, this);
    connect(root_, &RootView::settingsRequested, this, &VeyraApp::openSettings);
    layout_->addWidget(root_);
    layout_->setCurrentWidget(root_);
    if (Shell* shell = root_->findChild<Shell*>(); shell && place) shell->restore(*place);
    // A language chosen in the settings redraws them in place.
    if (settingsOpen && cubit_->state().phase == Phase::ready) openSettings();
}

void VeyraApp::showApp(const QString& appId) {
    if (QWidget* w = window()) {
        w->showNormal();
        w->raise();
        w->activateWindow();
    }
    Shell* shell = root_ ? root_->findChild<Shell*>() : nullptr;
    if (!shell) return;
    closeSettings();
    shell->open(appId);
}

void VeyraApp::openSettings() {
    if (settings_) return;
    auto* page = new SettingsPage(cubit_, platform_, endpoints_, this);
    settings_ = page;
    connect(page, &SettingsPage::closeRequested, this, &VeyraApp::closeSettings);
    layout_->addWidget(page);
    layout_->setCurrentWidget(page);
    page->setFocus();
}

void VeyraApp::closeSettings() {
    if (!settings_) return;
    QWidget* page = settings_;
    settings_ = nullptr;
    layout_->removeWidget(page);
    page->hide();
    page->deleteLater();
    // The shell underneath was never touched: it shows again exactly as it was.
    if (root_) layout_->setCurrentWidget(root_);
}

} // namespace veyra
