#pragma once

#include "figures/metrics.h"
#include "ui/overview_rules.h"

#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QHBoxLayout;

namespace veyra {

class AppListView;
class BucketEditor;
class CardGrid;
class Controller;
class EarningsChart;
class Figure;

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
    // What a chip click does: the selected one clears, another sets, "All" (none) clears.
    void clickChip(std::optional<AppStatus> status);

    // For tests and the tour: what is on the page.
    const std::vector<const AppData*>& rows() const { return rows_; }
    CardGrid* grid() const { return grid_; }
    AppListView* list() const { return list_; }
    QWidget* setupCard() const { return setupCard_; }
    QWidget* unlinkedPanel() const { return unlinked_; }
    QLabel* emptyNote() const { return empty_; }
    const std::vector<Figure*>& figures() const { return kpis_; }
    QList<QToolButton*> chips() const;

Q_SIGNALS:
    void open(const QString& appId);

private:
    void refill();
    void fillChips(const StatusCounts& counts, std::optional<AppStatus> effective);

    Controller* controller_;
    std::shared_ptr<const Metrics> metrics_;
    AppSort sort_ = AppSort::revenue;
    bool cards_ = true;
    std::optional<AppStatus> filter_;
    std::vector<const AppData*> rows_;

    std::vector<Figure*> kpis_;
    EarningsChart* chart_;
    QWidget* setupCard_;
    BucketEditor* buckets_;
    QToolButton* sortButton_;
    QToolButton* cardsButton_;
    QToolButton* listButton_;
    QHBoxLayout* chipRow_;
    CardGrid* grid_;
    AppListView* list_;
    QLabel* empty_;
    QWidget* unlinked_;
    QVBoxLayout* unlinkedRows_;
};

// One headline figure: label, value and either the change or a note.
class Figure : public QWidget {
    Q_OBJECT
public:
    explicit Figure(QWidget* parent = nullptr);
    void setData(const QString& label, const QString& value, const QColor& valueColour,
                 std::optional<double> change, const QString& note);
    QString valueText() const;
    QString lineText() const;

private:
    QLabel* label_;
    QLabel* value_;
    QLabel* line_;
};

// The daily earnings as a green line with money labels.
class EarningsChart : public QWidget {
    Q_OBJECT
public:
    explicit EarningsChart(QWidget* parent = nullptr);
    void setData(std::vector<Metrics::DayValue> days, QString currency);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<Metrics::DayValue> days_;
    QString currency_;
};

} // namespace veyra
