#pragma once

#include "data/http/endpoints.h"
#include "platform/services.h"
#include "state/dashboard_state.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <set>

class QBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace veyra {

class Controller;
class ErrorBox;

namespace setup {
class RailItem;
class ProgressLine;
} // namespace setup

// What the guide remembers while the program runs: the step and the API ticks survive the
// switch between its phases and a language change, and are gone at the next start.
struct SetupMemory {
    int index = 0;
    std::set<int> ticked;
};

// The setup guide: a rail of six steps, the current step's page and, while a client file is
// needed, a footer to move between the steps.
class SetupScreen : public QWidget {
    Q_OBJECT
public:
    SetupScreen(Controller* controller, PlatformRegistry platform, Endpoints endpoints,
                std::shared_ptr<SetupMemory> memory, QWidget* parent = nullptr);

    int index() const { return memory_->index; }
    int shownStep() const { return shown_; }
    // Moves to a client step (kept within 0..4).
    void go(int index);

private:
    void follow(const DashboardState& state);
    void showStep(int step, bool animate);
    QWidget* page(int step);
    QWidget* welcome();
    QWidget* createProject();
    QWidget* enableApis();
    QWidget* consentScreen();
    QWidget* clientFile();
    QWidget* signIn();
    QWidget* buildRail();
    void updateRail();
    void updateFooter();
    void open(const QString& url);
    QCoro::Task<> pickClientJson();
    // Runs a controller action; a failure it passes on shows in the error box.
    QCoro::Task<> run(QCoro::Task<> action, QPointer<QWidget> trigger = nullptr);

    Controller* controller_;
    PlatformRegistry platform_;
    Endpoints endpoints_;
    std::shared_ptr<SetupMemory> memory_;
    Phase phase_ = Phase::needsClient;
    int shown_ = -1;

    std::vector<setup::RailItem*> railItems_;
    setup::ProgressLine* progress_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QPointer<QWidget> page_;
    ErrorBox* error_ = nullptr;
    QWidget* footer_ = nullptr;
    QPushButton* back_ = nullptr;
    QLabel* position_ = nullptr;
    QPushButton* forward_ = nullptr;
    QPushButton* signInButton_ = nullptr;
};

} // namespace veyra
