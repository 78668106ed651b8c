#pragma once

#include "data/model/models.h"
#include "figures/range.h"
#include "state/dashboard_state.h"

#include <QWidget>

class QButtonGroup;
class QLabel;
class QToolButton;

namespace veyra {

class AppIcon;
class Spinner;

// Why "Last updated" warns (the last refresh failed, or the data is older than two refresh
// periods); empty when it does not.
QString staleReason(const DashboardState& state, const DateTime& now);

// "Refreshing · 23 of 60 apps"; without listed apps yet only "Refreshing…".
QString refreshProgressText(RefreshCount count);

// The bar above the page: the page's title, the range selector, the failed sources, the time
// of the last fetch and the Refresh, Export and Settings buttons.
class TopBar : public QWidget {
    Q_OBJECT
public:
    explicit TopBar(QWidget* parent = nullptr);

    // `app` is the shown app (null on the overview).
    // Without an app the title names the overview, or the search page when `searchPage`.
    void setData(const AppData* app, Range range, const DashboardState& state, bool searchPage = false);
    QToolButton* rangeButton(Range range) const;
    // Marks the picked range as being read from the history.
    void setRangeLoading(bool loading);
    // The running refresh's progress beside the spinner; hidden when none runs.
    void setProgress(bool refreshing, RefreshCount count);

public Q_SLOTS:
    void showErrors();

protected:
    // A narrow bar names the ranges short ("7d"), leaving the title room.
    void resizeEvent(QResizeEvent* event) override;

Q_SIGNALS:
    void rangePicked(veyra::Range range);
    void refreshClicked();
    void exportClicked();
    void settingsClicked();

private:
    AppIcon* icon_;
    QLabel* title_;
    QLabel* subtitle_;
    QButtonGroup* ranges_;
    Spinner* rangeSpinner_;
    bool shortRanges_ = false;
    QLabel* updatedCaption_ = nullptr;
    QLabel* rangeLoading_;
    QToolButton* failed_;
    QLabel* failedCount_;
    QLabel* updated_;
    QToolButton* refresh_;
    Spinner* spinner_;
    QLabel* progress_;
    OrderedMap<Text> errors_;
};

// A small turning arc that stands for work in progress.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget* parent = nullptr);
    void setSpinning(bool on);

protected:
    void paintEvent(QPaintEvent*) override;
    void timerEvent(QTimerEvent*) override;

private:
    int timer_ = 0;
    int angle_ = 0;
};

} // namespace veyra
