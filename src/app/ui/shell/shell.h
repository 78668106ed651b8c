#pragma once

#include "data/http/endpoints.h"
#include "figures/history_figures.h"
#include "figures/metrics.h"
#include "figures/range.h"
#include "platform/services.h"
#include "state/dashboard_state.h"
#include "ui/overview/overview_rules.h"
#include "ui/search/search_page.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace veyra {

class Controller;
class NoticeBar;
struct NoticeBarData;

// Where the user is in the shell: what a rebuild of the window (another language) puts back.
struct ShellPlace {
    Range range = Range::d28;
    QString openApp;
    int tab = 0; // the app page's tab
    std::optional<int> stars;
    bool unanswered = false;
    bool changedAfterReply = false;
    AppSort sort = AppSort::revenue;
    bool cards = true;
    std::optional<AppStatus> filter;
    QString search;
    int scroll = 0; // the overview's or the reviews list's
    bool searchPage = false;
    search::SearchForm searchForm;
};

// The bar under the top bar: a signed-out session over cached data, or the last refresh's
// failure; empty text when there is nothing to say.
NoticeBarData shellNotice(const DashboardState& state);
class OverviewPage;
class Sidebar;
class TopBar;

// The ready phase's window content: the sidebar, the top bar and the open page (the overview
// or one app's page). It owns the range and the open app, and makes one Metrics per rebuild.
class Shell : public QWidget {
    Q_OBJECT
public:
    // `endpoints` give the store hosts of an app page's "Open in store".
    explicit Shell(Controller* controller, PlatformRegistry platform = {}, Endpoints endpoints = {},
                   QWidget* parent = nullptr);

    // The range the page shows; the one picked may still be loading from the history.
    Range range() const { return range_; }
    Range pickedRange() const { return wanted_; }
    // The picked range's days are being read from the history.
    bool loadingRange() const { return loading_ && loadingRange_ == wanted_; }
    const QString& openApp() const { return open_; }
    // The app whose page is shown: the open one while the snapshot has it.
    QString shownApp() const;
    const std::shared_ptr<const Metrics>& metrics() const { return metrics_; }

    Sidebar* sidebar() const { return sidebar_; }
    OverviewPage* overview() const;
    QWidget* page() const { return page_; }
    bool showsFirstFetch() const;
    ShellPlace place() const;
    void restore(const ShellPlace& place);

public Q_SLOTS:
    void open(const QString& appId);
    // The review search page, its field focused.
    void openSearch();
    // The app's reviews tab, unfiltered, at this review (written at atMicros), the range widened
    // when only the history holds it.
    void openReview(const QString& appId, const QString& reviewId, qint64 atMicros);
    void setRange(veyra::Range range);
    void rebuild();

Q_SIGNALS:
    void settingsRequested();

private:
    void showPage(const AppData* app, bool noBuckets);
    void installShortcuts();
    void exportShown();
    // Starts reading the picked range from the history unless that read runs already.
    void askRange(const SnapshotPtr& snapshot);
    QCoro::Task<> loadRange(Range range, SnapshotPtr snapshot);

    Controller* controller_;
    PlatformRegistry platform_;
    Range range_ = Range::d28;
    Range wanted_ = Range::d28;
    // The picked long range over the snapshot it was made for, and the read under way.
    std::shared_ptr<const RangedSnapshot> ranged_;
    Range rangedRange_ = Range::year;
    std::weak_ptr<const Snapshot> rangedBase_;
    bool loading_ = false;
    Range loadingRange_ = Range::year;
    std::weak_ptr<const Snapshot> loadingBase_;
    QString open_;
    bool searching_ = false;
    std::shared_ptr<const Metrics> metrics_;
    Endpoints endpoints_;

    QStackedWidget* stack_;
    QWidget* firstFetch_;
    QLabel* firstText_;
    QLabel* firstError_;
    QPushButton* tryAgain_;
    QWidget* main_;
    Sidebar* sidebar_;
    TopBar* topBar_;
    NoticeBar* notice_;
    QWidget* slot_;
    QWidget* page_ = nullptr;
    QString pageApp_; // the app the page was made for; empty for the overview
};

} // namespace veyra
