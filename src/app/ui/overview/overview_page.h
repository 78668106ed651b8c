#pragma once

#include "figures/metrics.h"
#include "ui/overview/overview_rules.h"

#include <QWidget>
#include <memory>
#include <optional>

class QButtonGroup;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QHBoxLayout;
class QGridLayout;

namespace veyra {

class AppListView;
class BucketEditor;
class CardGrid;
class Controller;
class DayLineChart;
class EmptyNote;
class Kpi;
class KpiRow;

// The page the shell shows when no app is open: four headline figures, the daily earnings,
// the install-report setup card, the apps as cards or a list, and unclaimed AdMob revenue.
// It keeps only the table's sort, mode and filter.
class OverviewPage : public QWidget {
    Q_OBJECT
public:
    explicit OverviewPage(Controller* controller, QWidget* parent = nullptr);

    void setData(std::shared_ptr<const Metrics> metrics, bool noBuckets);

    AppSort sort() const { return sort_; }
    bool cardsMode() const { return cards_; }
    std::optional<AppStatus> storedFilter() const { return filter_; }
    void setSort(AppSort sort);
    void setCardsMode(bool cards);
    // Puts back a filter kept from an earlier page (a rebuild in another language).
    void setStoredFilter(std::optional<AppStatus> filter);
    // What a chip click does: the selected one clears, another sets, "All" (none) clears.
    void clickChip(std::optional<AppStatus> status);

    // For tests and the tour: what is on the page.
    const std::vector<const AppData*>& rows() const { return rows_; }
    QList<QToolButton*> chips() const;

Q_SIGNALS:
    void open(const QString& appId);
    // The setup card's "Open page": Play Console's statistics download page.
    void openReportsPage();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refill();
    void placeChips(); // in rows that wrap at the panel's width
    void fillChips(const StatusCounts& counts, std::optional<AppStatus> effective);

    Controller* controller_;
    std::shared_ptr<const Metrics> metrics_;
    AppSort sort_ = AppSort::revenue;
    bool cards_ = true;
    std::optional<AppStatus> filter_;
    std::vector<const AppData*> rows_;

    DayLineChart* chart_;
    QWidget* setupCard_;
    BucketEditor* buckets_;
    QToolButton* sortButton_;
    QToolButton* cardsButton_;
    QToolButton* listButton_;
    QButtonGroup* modes_ = nullptr;
    QWidget* chipBox_;
    std::vector<QToolButton*> chipList_;
    CardGrid* grid_;
    AppListView* list_;
    EmptyNote* empty_;
    QWidget* unlinked_;
    QVBoxLayout* unlinkedRows_;
    QWidget* unlinkedLines_ = nullptr; // painted: name and money per line
    KpiRow* kpis_;
    Kpi* proceeds_;
};

} // namespace veyra
