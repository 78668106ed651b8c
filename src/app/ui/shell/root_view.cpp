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

static bool isSetupPhase(Phase phase) {
    return phase == Phase::needsClient || phase == Phase::needsSignIn || phase == Phase::signingIn;
}

RootView::RootView(Controller* cubit, QWidget* parent)
    : RootView(cubit, PlatformRegistry{}, Endpoints{}, nullptr, parent) {}

RootView::RootView(Controller* cubit, PlatformRegistry platform, Endpoints endpoints,
                   std::shared_ptr<SetupMemory> setup, QWidget* parent)
    : QWidget(parent), cubit_(cubit), platform_(std::move(platform)), endpoints_(std::move(endpoints)),
      setup_(setup ? std::move(setup) : std::make_shared<SetupMemory>()), stack_(new QStackedLayout(this)) {
    if (!platform_.fileDialogs) platform_.fileDialogs = std::make_shared<WidgetFileDialogs>();
    connect(cubit_, &Controller::stateChanged, this, &RootView::follow);
    follow(cubit_->state());
}

QWidget* RootView::currentPage() const {
    return stack_->currentWidget();
}

QWidget* RootView::pageFor(Phase phase) {
    QWidget* page = nullptr;
    switch (phase) {
    case Phase::starting:
        page = progressPage();
        break;
    case Phase::needsClient:
    case Phase::needsSignIn:
    case Phase::signingIn:
        page = new SetupScreen(cubit_, platform_, endpoints_, setup_);
        page->setObjectName(QStringLiteral("page-setup"));
        return page;
    case Phase::ready: {
        auto* shell = new Shell(cubit_, platform_, endpoints_);
        connect(shell, &Shell::settingsRequested, this, &RootView::settingsRequested);
        page = shell;
        break;
    }
    }
    page->setObjectName(QStringLiteral("page-") + phaseName(phase));
    return page;
}

void RootView::follow(const DashboardState& state) {
    // Only the phase matters here; the setup guide follows its own sub-phases.
    // The setup guide stays through its three phases and follows them itself.
    if (hasPage_ && (state.phase == shown_ || (isSetupPhase(state.phase) && isSetupPhase(shown_)))) {
        shown_ = state.phase;
        return;
    }
    QWidget* old = stack_->currentWidget();
    QWidget* page = pageFor(state.phase);
    stack_->addWidget(page);
    stack_->setCurrentWidget(page);
    if (old) {
        stack_->removeWidget(old);
        old->deleteLater();
    }
    shown_ = state.phase;
    hasPage_ = true;
}

} // namespace veyra
