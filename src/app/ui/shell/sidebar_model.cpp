#include "ui/shell/sidebar_model.h"

#include "l10n.h"
#include "ui/components/status_look.h"

namespace veyra {

const std::vector<AppStatus>& statusOrder() {
    static const std::vector<AppStatus> order{AppStatus::rejected, AppStatus::removed, AppStatus::pending,
                                              AppStatus::live,     AppStatus::testing, AppStatus::draft,
                                              AppStatus::notLive,  AppStatus::unknown};
    return order;
}

std::vector<SidebarRow> sidebarRows(const std::vector<SidebarApp>& apps, const QString& search,
                                    const QSet<AppStatus>& collapsed) {
    const QString query = search.trimmed().toLower();
    const bool active = !query.isEmpty();
    std::vector<std::vector<int>> groups(statusOrder().size());
    bool any = false;
    for (size_t i = 0; i < apps.size(); ++i) {
        const SidebarApp& a = apps[i];
        if (active && !a.title.toLower().contains(query) && !a.id.toLower().contains(query)) continue;
        const auto at = std::find(statusOrder().begin(), statusOrder().end(), a.status);
        groups[size_t(at - statusOrder().begin())].push_back(int(i));
        any = true;
    }
    std::vector<SidebarRow> rows;
    if (!any) {
        rows.push_back(SidebarRow{});
        return rows;
    }
    for (size_t g = 0; g < groups.size(); ++g) {
        if (groups[g].empty()) continue;
        const AppStatus status = statusOrder()[g];
        const bool expanded = active || !collapsed.contains(status);
        rows.push_back({SidebarRow::group, status, int(groups[g].size()), expanded, -1});
        if (!expanded) continue;
        for (int i : groups[g])
            rows.push_back({SidebarRow::app, status, 0, false, i});
    }
    return rows;
}

void SidebarModel::setContent(std::vector<SidebarApp> apps, std::vector<SidebarRow> rows, QString selected) {
    if (rows != rows_ || apps.size() != apps_.size()) {
        beginResetModel();
        apps_ = std::move(apps);
        rows_ = std::move(rows);
        selected_ = std::move(selected);
        endResetModel();
        return;
    }
    // Same structure: new values into the rows that show them, and only those repaint (a range
    // switch moves a warning marker or two, not the whole list).
    std::vector<int> changed;
    for (int i = 0; i < int(rows_.size()); ++i) {
        const SidebarRow& r = rows_[size_t(i)];
        if (r.kind != SidebarRow::app) continue;
        const SidebarApp& before = apps_[size_t(r.appIndex)];
        const SidebarApp& now = apps[size_t(r.appIndex)];
        if (!(before == now) || (before.id == selected_) != (now.id == selected)) changed.push_back(i);
    }
    apps_ = std::move(apps);
    selected_ = std::move(selected);
    for (int i : changed)
        Q_EMIT dataChanged(index(i), index(i));
}

const SidebarApp* SidebarModel::appAt(int i) const {
    if (i < 0 || size_t(i) >= rows_.size() || rows_[size_t(i)].kind != SidebarRow::app) return nullptr;
    return &apps_[size_t(rows_[size_t(i)].appIndex)];
}

int SidebarModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

Qt::ItemFlags SidebarModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    if (rows_[size_t(index.row())].kind == SidebarRow::noMatch) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant SidebarModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || size_t(index.row()) >= rows_.size()) return {};
    const SidebarRow& r = rows_[size_t(index.row())];
    const SidebarApp* a = appAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        if (r.kind == SidebarRow::group) return statusLabel(r.status).toUpper();
        if (a) return a->title;
        return t("Eşleşen uygulama yok", "No matching apps");
    case Qt::AccessibleTextRole:
        if (r.kind == SidebarRow::group)
            return statusLabel(r.status) + QStringLiteral(", ") + QString::number(r.count) +
                   QStringLiteral(", ") + (r.expanded ? t("açık", "expanded") : t("kapalı", "collapsed"));
        if (a) {
            QString text = a->title + QStringLiteral(", ") + statusLabel(r.status);
            if (a->warn)
                text += QStringLiteral(", ") +
                        t("Çökme/ANR oranı Play eşiğinin üstünde", "Crash/ANR rate above Play's threshold");
            if (a->unanswered > 0)
                text += QStringLiteral(", ") + QString::number(a->unanswered) + QStringLiteral(" ") +
                        t("cevaplanmamış yorum", "unanswered reviews");
            return text;
        }
        return t("Eşleşen uygulama yok", "No matching apps");
    case Qt::ToolTipRole:
        return a ? QVariant(a->title) : QVariant();
    case KindRole:
        return int(r.kind);
    case StatusRole:
        return int(r.status);
    case CountRole:
        return r.count;
    case ExpandedRole:
        return r.expanded;
    case AppIdRole:
        return a ? QVariant(a->id) : QVariant();
    case IconUrlRole:
        return a && a->iconUrl ? QVariant(*a->iconUrl) : QVariant();
    case WarnRole:
        return a && a->warn;
    case BadgeRole:
        return a ? a->unanswered : 0;
    case SelectedRole:
        return a && a->id == selected_;
    case PlatformRole:
        return a ? int(a->platform) : int(StorePlatform::android);
    default:
        return {};
    }
}

} // namespace veyra
