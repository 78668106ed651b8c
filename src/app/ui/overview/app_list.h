#pragma once

#include "ui/components/drawn_text.h"
#include "ui/overview/overview_rules.h"
#include "ui/style/metrics.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QTableView>
#include <array>

namespace veyra {

// The overview's list mode: one row per app, nine columns, painted by a delegate.
class AppListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        colApp,
        colStatus,
        colRevenue,
        colEcpm,
        colInstalls,
        colActive,
        colCrashes,
        colAnr,
        colRating,
        columns
    };
    enum Role { SubtitleRole = Qt::UserRole + 1, StatusRole, AppIdRole, IconUrlRole, PlatformRole };

    using QAbstractTableModel::QAbstractTableModel;

    // Resets only when the apps or their order changed; otherwise announces new values.
    void setRows(const std::vector<const AppData*>& apps, const Metrics& m, AppSort sort);
    // The order the column sorts by, if any.
    static std::optional<AppSort> sortOf(int column);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Row {
        QString id, title, subtitle, iconUrl;
        AppStatus status;
        AppFigures figures;
        StorePlatform platform = StorePlatform::android;
    };
    std::vector<Row> rows_;
    AppSort sort_ = AppSort::revenue;
};

// Column widths for `width`: each column its share by the weights 24:14:10:9:9:9:8:8:7, but
// never below what it needs (`needs`); the app column gives way first (titles elide), then
// eCPM, active devices, ANR and rating are dropped (width 0) until the rest fit.
std::array<int, AppListModel::columns> listColumnWidths(int width,
                                                        const std::array<int, AppListModel::columns>& needs);

// The heading row: headings painted with the cells' padding, numbers' headings at the right.
class AppListHeader : public QHeaderView, public DrawsTexts {
    Q_OBJECT
public:
    explicit AppListHeader(QWidget* parent = nullptr);
    std::vector<DrawnText> drawnTexts() const override;
    // The heading of `section` as drawn in `rect`.
    DrawnText heading(int section, const QRect& rect) const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

class AppListView : public QTableView, public DrawsTexts {
    Q_OBJECT
public:
    static constexpr int rowHeight = style::appList.rowHeight;
    explicit AppListView(QWidget* parent = nullptr);
    AppListModel& listModel() { return model_; }
    void setRows(const std::vector<const AppData*>& apps, const Metrics& m, AppSort sort);
    std::vector<DrawnText> drawnTexts() const override;

Q_SIGNALS:
    void open(const QString& appId);
    void sortPicked(veyra::AppSort sort);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();
    void fitColumns();
    std::array<int, AppListModel::columns> needs() const;
    AppListModel model_;
    AppListHeader* header_;
};

} // namespace veyra
