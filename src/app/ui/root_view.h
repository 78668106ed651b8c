#pragma once

#include "state/dashboard_state.h"

#include <QWidget>

class QStackedLayout;

namespace veyra {

class DashboardCubit;

// Shows the page for the controller's phase: progress while starting, the setup guide
// while a client or sign-in is missing, the shell when ready.
class RootView : public QWidget {
    Q_OBJECT
public:
    explicit RootView(DashboardCubit* cubit, QWidget* parent = nullptr);
    Phase shownPhase() const { return shown_; }
    QWidget* currentPage() const;

private:
    void follow(const DashboardState& state);
    QWidget* pageFor(Phase phase);

    DashboardCubit* cubit_;
    QStackedLayout* stack_;
    Phase shown_ = Phase::starting;
    bool hasPage_ = false;
};

} // namespace veyra
