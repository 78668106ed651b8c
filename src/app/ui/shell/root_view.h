#pragma once

#include "data/http/endpoints.h"
#include "platform/services.h"
#include "state/dashboard_state.h"

#include <QWidget>
#include <memory>

class QStackedLayout;

namespace veyra {

class Controller;
struct SetupMemory;

// What the root shows. With cached data an expired sign-in keeps the dashboard (a bar offers the
// sign-in there), and so does the sign-in started from that bar; the setup guide is for a
// missing client, an explicit sign-out, and a first start without data.
enum class RootPage { progress, setup, shell };
RootPage rootPageFor(const DashboardState& state, RootPage shown);

// Shows the page for the controller's phase: progress while starting, the client file and
// sign-in pages while either is missing, the dashboard when ready.
class RootView : public QWidget {
    Q_OBJECT
public:
    explicit RootView(Controller* cubit, QWidget* parent = nullptr);
    // The pages use the platform's file dialogs; Qt's own stand in when none is registered.
    // `setup` keeps the guide's step across a rebuild of the tree (a language change).
    RootView(Controller* cubit, PlatformRegistry platform, Endpoints endpoints = {},
             std::shared_ptr<SetupMemory> setup = nullptr, QWidget* parent = nullptr);
    Phase shownPhase() const { return phase_; }
    RootPage shownPage() const { return shown_; }
    QWidget* currentPage() const;

Q_SIGNALS:
    // The shell asked for the settings page (its button or shortcut).
    void settingsRequested();

private:
    void follow(const DashboardState& state);
    QWidget* pageFor(RootPage page);

    Controller* cubit_;
    PlatformRegistry platform_;
    Endpoints endpoints_;
    std::shared_ptr<SetupMemory> setup_;
    QStackedLayout* stack_;
    Phase phase_ = Phase::starting;
    RootPage shown_ = RootPage::progress;
    bool hasPage_ = false;
};

} // namespace veyra
