#include "ui/root_view.h"

#include "state/controller.h"
#include "ui/client_page.h"
#include "ui/shell.h"
#include "ui/sign_in_page.h"
#include "ui/theme.h"
#include "ui/widget_file_dialogs.h"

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

RootView::RootView(Controller* cubit, QWidget* parent) : RootView(cubit, PlatformRegistry{}, parent) {}

RootView::RootView(Controller* cubit, PlatformRegistry platform, QWidget* parent)
    : QWidget(parent), cubit_(cubit), platform_(std::move(platform)), stack_(new QStackedLayout(this)) {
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
        page = new ClientPage(cubit_, platform_.fileDialogs);
        break;
    case Phase::needsSignIn:
    case Phase::signingIn:
        page = new SignInPage(cubit_, phase == Phase::signingIn);
        break;
    case Phase::ready:
        page = new Shell(cubit_, platform_);
        break;
    }
    page->setObjectName(QStringLiteral("page-") + phaseName(phase));
    return page;
}

void RootView::follow(const DashboardState& state) {
    // Only the phase matters here; the setup guide follows its own sub-phases.
    if (hasPage_ && state.phase == shown_) return;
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
