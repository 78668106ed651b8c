#pragma once

#include "data/model/models.h"

#include <QAbstractListModel>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace veyra {

// What the sidebar shows of one app, worked out by the shell from its Metrics.
struct SidebarApp {
    QString id;
    QString title;
    std::optional<QString> iconUrl;
    AppStatus status = AppStatus::unknown; // the effective one
    bool warn = false;                     // crash or ANR rate at or above Play's threshold
    int unanswered = 0;
    StorePlatform platform = StorePlatform::android;

    friend bool operator==(const SidebarApp&, const SidebarApp&) = default;
};

// One line of the sidebar's list below the search field.
struct SidebarRow {
    enum Kind { group, app, noMatch };
    Kind kind = noMatch;
    AppStatus status = AppStatus::unknown;
    int count = 0;         // group: apps in it after the search
    bool expanded = false; // group
    int appIndex = -1;     // app: index into the apps

    friend bool operator==(const SidebarRow&, const SidebarRow&) = default;
};

// The order of the status groups, of the overview's chips and of its revenue tie-break.
const std::vector<AppStatus>& statusOrder();

// The rows for `apps` (in snapshot order) under a search text and a set of folded groups.
// A search opens every group with hits; the folded set stays as it is.
std::vector<SidebarRow> sidebarRows(const std::vector<SidebarApp>& apps, const QString& search,
                                    const QSet<AppStatus>& collapsed);

inline size_t qHash(AppStatus s, size_t seed = 0) noexcept {
    return ::qHash(int(s), seed);
}

class SidebarModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        StatusRole,
        CountRole,
        ExpandedRole,
        AppIdRole,
        IconUrlRole,
        WarnRole,
        BadgeRole,
        SelectedRole,
        PlatformRole
    };

    using QAbstractListModel::QAbstractListModel;

    // Resets the rows only when they changed; otherwise announces changed values.
    void setContent(std::vector<SidebarApp> apps, std::vector<SidebarRow> rows, QString selected);
    const SidebarRow& row(int i) const { return rows_[size_t(i)]; }
    const SidebarApp* appAt(int i) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<SidebarApp> apps_;
    std::vector<SidebarRow> rows_;
    QString selected_;
};

} // namespace veyra
