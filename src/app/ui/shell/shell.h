#pragma once

#include "figures/metrics.h"
#include "figures/range.h"
#include "platform/services.h"
#include "state/dashboard_state.h"

#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace veyra {

class Controller;
class OverviewPage;
class Sidebar;
class TopBar;

// The ready phase's window content: the sidebar, the top bar and the open page (the overview
// or one app's page). It owns the range and the open app, and makes one Metrics per rebuild.
class Shell : public QWidget {
    Q_OBJECT
public:
    // How the shell hosts an app's page: `make` builds the page for a store id (a new one for
    // every other app), `update` hands it the app and the figures at every rebuild.
    struct AppPageHooks {
        std::function<QWidget*(const QString& appId)> make;
        std::function<void(QWidget* page, const AppData& app, std::shared_ptr<const Metrics> metrics)> update;
    };
    // What the top bar's Export button does with the shown app (null on the overview).
    using ExportAction = std::function<void(const AppData* app, std::shared_ptr<const Metrics> metrics)>;

    explicit Shell(Controller* controller, PlatformRegistry platform = {}, QWidget* parent = nullptr);

    void setAppPageHooks(AppPageHooks hooks);
    void setExportAction(ExportAction action) { export_ = std::move(action); }

    Range range() const { return range_; }
    const QString& openApp() const { return open_; }
    // The app whose page is shown: the open one while the snapshot has it.
    QString shownApp() const;
    const std::shared_ptr<const Metrics>& metrics() const { return metrics_; }

    Sidebar* sidebar() const { return sidebar_; }
    TopBar* topBar() const { return topBar_; }
    OverviewPage* overview() const;
    QWidget* page() const { return page_; }
    bool showsFirstFetch() const;
    QLabel* firstFetchText() const { return firstText_; }
    QLabel* firstFetchError() const { return firstError_; }
    QPushButton* tryAgainButton() const { return tryAgain_; }

public Q_SLOTS:
    void open(const QString& appId);
    void setRange(veyra::Range range);
    void rebuild();

Q_SIGNALS:
    void settingsRequested();

private:
    void showPage(const AppData* app, bool noBuckets);
    void installShortcuts();

    Controller* controller_;
    PlatformRegistry platform_;
    Range range_ = Range::d28;
    QString open_;
    std::shared_ptr<const Metrics> metrics_;
    AppPageHooks hooks_;
    ExportAction export_;

    QStackedWidget* stack_;
    QWidget* firstFetch_;
    QLabel* firstText_;
    QLabel* firstError_;
    QPushButton* tryAgain_;
    QWidget* main_;
    Sidebar* sidebar_;
    TopBar* topBar_;
    QWidget* slot_;
    QWidget* page_ = nullptr;
    QString pageApp_; // the app the page was made for; empty for the overview
};

} // namespace veyra
