#pragma once

#include "platform/services.h"
#include "state/dashboard_state.h"

#include <QWidget>

class QStackedLayout;

namespace veyra {

class Controller;

// Shows the page for the controller's phase: progress while starting, the client file and
// sign-in pages while either is missing, the dashboard when ready.
class RootView : public QWidget {
    Q_OBJECT
public:
    explicit RootView(Controller* cubit, QWidget* parent = nullptr);
    // The pages use the platform's file dialogs; Qt's own stand in when none is registered.
    RootView(Controller* cubit, PlatformRegistry platform, QWidget* parent = nullptr);
    Phase shownPhase() const { return shown_; }
    QWidget* currentPage() const;

private:
    void follow(const DashboardState& state);
    QWidget* pageFor(Phase phase);

    Controller* cubit_;
    PlatformRegistry platform_;
    QStackedLayout* stack_;
    Phase shown_ = Phase::starting;
    bool hasPage_ = false;
};

} // namespace veyra
