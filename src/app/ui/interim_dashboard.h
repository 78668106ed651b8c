#pragma once

#include "data/model/models.h"
#include "state/dashboard_state.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QVBoxLayout;

namespace veyra {

class Controller;

// A plain dashboard for the ready phase: a top bar with Refresh, the time of the last fetch,
// the week's AdMob earnings and the failed sources, above a sortable table of the apps with
// their figures of the last 7 days.
class InterimDashboard : public QWidget {
    Q_OBJECT
public:
    // The table's columns, in order.
    enum Column { title, platform, status, installs, crashRate, anrRate, reviews, columnCount };

    explicit InterimDashboard(Controller* cubit, QWidget* parent = nullptr);
    QTableWidget* table() const { return table_; }

private:
    void follow(const DashboardState& state);
    void showSnapshot(const SnapshotPtr& snapshot, const Settings& settings);
    void fillErrors(const Snapshot& snapshot);

    Controller* cubit_;
    QPushButton* refresh_;
    QProgressBar* busy_;
    QLabel* fetched_;
    QLabel* earnings_;
    QLabel* signedOut_;
    QPushButton* signInAgain_;
    QPushButton* failed_;
    QWidget* errors_;
    QVBoxLayout* errorList_;
    QStackedWidget* body_;
    QProgressBar* emptyBusy_;
    QLabel* emptyTitle_;
    QLabel* emptyNote_;
    QLabel* emptyMessage_;
    QTableWidget* table_;
    SnapshotPtr shown_;
    OrderedMap<AppStatus> shownOverrides_;
    bool hasShown_ = false;
};

} // namespace veyra
