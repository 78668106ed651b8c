#include "ui/root_view.h"

#include "state/dashboard_cubit.h"
#include "ui/theme.h"

#include <QLabel>
#include <QProgressBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace veyra {

namespace {

QWidget* progressPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("page-starting"));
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

// Stands in for the setup guide and the shell until they exist.
QWidget* phasePage(Phase phase) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("page-") + phaseName(phase));
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(phaseName(phase));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return page;
}


} // namespace

RootView::RootView(DashboardCubit* cubit, QWidget* parent)
    : QWidget(parent), cubit_(cubit), stack_(new QStackedLayout(this)) {
    connect(cubit_, &DashboardCubit::stateChanged, this, &RootView::follow);
    follow(cubit_->state());
}

QWidget* RootView::currentPage() const { return stack_->currentWidget(); }

QWidget* RootView::pageFor(Phase phase) {
    if (phase == Phase::starting) return progressPage();
    return phasePage(phase);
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
