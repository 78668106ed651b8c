#pragma once

#include "data/history/history.h"
#include "figures/range.h"
#include "state/controller.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QMainWindow;

namespace veyra {

class VeyraApp;

// A controller that only shows a given state: every action is refused without effect. For
// headless renders of the window from stored data (no sign-in, no network).
class StillController final : public Controller {
    Q_OBJECT
public:
    explicit StillController(DashboardState state, QObject* parent = nullptr);
    const DashboardState& state() const override { return state_; }
    // A still of the signed-in window: nothing offers a new sign-in.
    bool hasClient() const override { return true; }
    // Replaces the state and announces it, as the real controller would.
    void setState(DashboardState state);

    QCoro::Task<> refresh() override;
    QCoro::Task<> signIn() override;
    QCoro::Task<> signOut() override;
    QCoro::Task<> resetClient() override;
    QCoro::Task<> importClient(QString text) override;
    QCoro::Task<std::optional<QString>> connectAppStore(AscCredentials key) override;
    QCoro::Task<> disconnectAppStore() override;
    QCoro::Task<> setBuckets(std::vector<QString> names) override;
    QCoro::Task<> setNotifications(bool on) override;
    QCoro::Task<> setReadConsole(bool on) override;
    QCoro::Task<> setLanguage(QString language) override;
    QCoro::Task<> setStatusOverride(QString appId, std::optional<AppStatus> status) override;
    QCoro::Task<> reply(QString appId, QString reviewId, QString text) override;
    QCoro::Task<std::optional<QString>> sampleReport(QString package, ErrorIssue issue) override;
    // Searches the data directory's history when one is given; none by default.
    void setHistory(std::shared_ptr<History> history) { history_ = std::move(history); }
    QCoro::Task<std::vector<FoundReview>> searchReviews(ReviewSearch query) override;
    QCoro::Task<std::vector<ReviewVersion>> reviewVersions(QString appId, QString reviewId) override;
    QCoro::Task<std::vector<Text>> changedAfterReply(QString appId) override;
    QCoro::Task<std::vector<Review>> keptReviews(QString appId, DateTime from) override;
    QCoro::Task<std::shared_ptr<const RangedSnapshot>> loadRange(Range range) override;
    // Questions to the history not answered yet.
    int searching() const { return searching_; }

protected:
    std::shared_ptr<History> rangeHistory() const override { return history_; }

private:
    template <class R> QCoro::Task<R> counted(std::function<QCoro::Task<R>(History&)> ask);

    DashboardState state_;
    std::shared_ptr<History> history_;
    int searching_ = 0;
};

// What a page setup gets to put the window in its state.
struct ShotContext {
    QMainWindow* window = nullptr;
    VeyraApp* app = nullptr;
    StillController* controller = nullptr;
    Range range = Range::d28;
    QString argument; // the text after "NAME:" ("com.example.app:reviews" for "app:…"), may be empty
};

// Puts the window in the page's state. Returns an error text for an argument it cannot show
// (an unknown store id, tab or step), empty on success.
using ShotSetup = std::function<QString(ShotContext&)>;

// The pages `veyra-dev --shot PAGE` knows. PAGE is "NAME" or "NAME:ARGUMENT"; every page is
// registered in shots/shot_registrations.cpp.
bool registerShotPage(const QString& name, ShotSetup setup);
// The setup for a PAGE argument (looked up by the part before the first ':'), and the argument.
std::optional<std::pair<ShotSetup, QString>> shotPage(const QString& page);
QStringList shotPageNames();

} // namespace veyra
