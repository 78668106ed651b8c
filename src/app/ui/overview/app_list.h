#pragma once

#include "ui/overview/overview_rules.h"
#include "ui/style/metrics.h"

#include <QAbstractTableModel>
#include <QTableView>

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

class AppListView : public QTableView {
    Q_OBJECT
public:
    static constexpr int rowHeight = style::appList.rowHeight;
    explicit AppListView(QWidget* parent = nullptr);
    AppListModel& listModel() { return model_; }
    void setRows(const std::vector<const AppData*>& apps, const Metrics& m, AppSort sort);

Q_SIGNALS:
    void open(const QString& appId);
    void sortPicked(veyra::AppSort sort);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();
    AppListModel model_;
};

} // namespace veyra
