/*
 * Keeps one top-level page, the progress page, the setup guide or the shell, matching the
 * controller's phase. Every stateChanged goes through follow, which asks rootPageFor for the
 * wanted kind and builds a new page only when the kind differs. Each SetupScreen gets the same
 * SetupMemory, so its step and ticks survive a rebuild.
 */
#include "ui/shell/root_view.h"

#include "state/controller.h"
#include "ui/setup/setup_screen.h"
#include "ui/shell/shell.h"
#include "ui/shell/widget_file_dialogs.h"
#include "ui/style/theme.h"

#include <QProgressBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace veyra {

namespace {

QWidget* progressPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* bar = new QProgressBar;
    bar->setRange(0, 0); // busy indicator
    bar->setTextVisible(false);
    bar->setFixedWidth(160);
    layout->addStretch();
    layout->addWidget(bar, 0, Qt::AlignCenter);
    layout->addStretch();
    return page;
}

} // namespace

// The shown page matters only while signing in: with a snapshot, a sign-in begun from the shell
// stays in the shell, while one begun from the guide stays in the guide.
RootPage rootPageFor(const DashboardState& state, RootPage shown) {
    switch (state.phase) {
    case Phase::starting:
        return RootPage::progress;
    case Phase::needsClient:
        return RootPage::setup;
    case Phase::ready:
        return RootPage::shell;
    case Phase::needsSignIn:
        // A sign-out the user asked for carries no message: the guide shows the sign-in.
        return state.snapshot && state.message ? RootPage::shell : RootPage::setup;
    case Phase::signingIn:
        return state.snapshot && shown == RootPage::shell ? RootPage::shell : RootPage::setup;
    }
    // Reached only for a phase outside the listed values.
    return RootPage::progress;
}

RootView::RootView(Controller* cubit, QWidget* parent)
    : RootView(cubit, PlatformRegistry{}, Endpoints{}, nullptr, parent) {}

RootView::RootView(Controller* cubit, PlatformRegistry platform, Endpoints endpoints,
                   std::shared_ptr<SetupMemory> setup, QWidget* parent)
    : QWidget(parent), cubit_(cubit), platform_(std::move(platform)), endpoints_(std::move(endpoints)),
      setup_(setup ? std::move(setup) : std::make_shared<SetupMemory>()), stack_(new QStackedLayout(this)) {
    // Every page is built from platform_, so each one gets a dialog service even when the platform
    // gives none.
    if (!platform_.fileDialogs) platform_.fileDialogs = std::make_shared<WidgetFileDialogs>();
    connect(cubit_, &Controller::stateChanged, this, &RootView::follow);
    // The current state is applied at once so a page is shown before the first change arrives.
    follow(cubit_->state());
}

QWidget* RootView::currentPage() const {
    return stack_->currentWidget();
}

// Each call builds a new, parentless widget; adding it to the stack gives it an owner.
QWidget* RootView::pageFor(RootPage kind) {
    QWidget* page = nullptr;
    switch (kind) {
    case RootPage::progress:
        page = progressPage();
        page->setObjectName(QStringLiteral("page-starting"));
        break;
    case RootPage::setup:
        page = new SetupScreen(cubit_, platform_, endpoints_, setup_);
        page->setObjectName(QStringLiteral("page-setup"));
        break;
    case RootPage::shell: {
        auto* shell = new Shell(cubit_, platform_, endpoints_);
        // Re-emitted so the view's owner hears settings requests from whichever shell is current.
        connect(shell, &Shell::settingsRequested, this, &RootView::settingsRequested);
        page = shell;
        page->setObjectName(QStringLiteral("page-ready"));
        break;
    }
    }
    return page;
}

void RootView::follow(const DashboardState& state) {
    phase_ = state.phase;
    // The setup guide and the shell follow their own changes; a page is made only when the
    // kind of page changes.
    const RootPage wanted = rootPageFor(state, shown_);
    // hasPage_ covers the first call, when shown_ still holds its default and the stack is empty.
    if (hasPage_ && wanted == shown_) return;
    QWidget* old = stack_->currentWidget();
    QWidget* page = pageFor(wanted);
    // The new page becomes current before the old one is removed, so the stack never falls back to
    // a different widget.
    stack_->addWidget(page);
    stack_->setCurrentWidget(page);
    if (old) {
        stack_->removeWidget(old);
        // follow may run inside a signal raised by the old page's own action, so it is deleted
        // later, once the event loop has control again.
        old->deleteLater();
    }
    shown_ = wanted;
    hasPage_ = true;
}

} // namespace veyra
