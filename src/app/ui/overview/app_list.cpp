#include "ui/overview/app_list.h"

#include "figures/format.h"
#include "l10n.h"
#include "ui/components/app_icon.h"
#include "ui/components/picture.h"
#include "ui/components/platform_badge.h"
#include "ui/components/rate_text.h"
#include "ui/components/status_chip.h"
#include "ui/components/status_look.h"
#include "ui/style/metrics.h"
#include "ui/style/theme.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace veyra {

namespace {

namespace color = style::color;

constexpr int weights[] = {24, 14, 10, 9, 9, 9, 8, 8, 7};

class RowDelegate : public QStyledItemDelegate {
public:
    explicit RowDelegate(QTableView* view) : QStyledItemDelegate(view), view_(view->viewport()) {}
    QWidget* view_;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (option.state & QStyle::State_MouseOver) p->fillRect(option.rect, color::raised);
        p->setPen(QPen(color::border, 1));
        p->drawLine(option.rect.topLeft(), option.rect.topRight());
        const style::AppListMetrics& m = style::appList;
        const QRect r = option.rect.adjusted(m.padLeft, 0, -m.padRight, 0);
        QFont f = option.font;
        if (index.column() == AppListModel::colApp) {
            const QRect icon(r.left(), r.center().y() - m.icon / 2, m.icon, m.icon);
            const QString title = index.data().toString();
            const QString url = index.data(AppListModel::IconUrlRole).toString();
            AppIcon::paint(
                *p, icon, title,
                pictureFor(url.isEmpty() ? url : appIconAddress(url, m.icon), appIconPixels(m.icon), view_));
            // The store, so apps of one title on both stores are told apart.
            PlatformBadge::paint(*p,
                                 QRectF(icon.right() + 1 - m.badge + m.badgeOverhang,
                                        icon.bottom() + 1 - m.badge + m.badgeOverhang, m.badge, m.badge),
                                 StorePlatform(index.data(AppListModel::PlatformRole).toInt()));
            p->setPen(color::text);
            const QRect text(icon.right() + m.iconGap, r.top() + m.textPad,
                             r.right() - icon.right() - m.iconGap, r.height() - 2 * m.textPad);
            f.setWeight(QFont::DemiBold);
            p->setFont(f);
            p->drawText(QRect(text.left(), text.top(), text.width(), text.height() / 2),
                        Qt::AlignLeft | Qt::AlignVCenter,
                        p->fontMetrics().elidedText(title, Qt::ElideRight, text.width()));
            f = option.font;
            f.setPixelSize(style::type::label);
            p->setFont(f);
            p->setPen(color::muted);
            p->drawText(QRect(text.left(), text.center().y(), text.width(), text.height() / 2),
                        Qt::AlignLeft | Qt::AlignVCenter,
                        p->fontMetrics().elidedText(index.data(AppListModel::SubtitleRole).toString(),
                                                    Qt::ElideRight, text.width()));
        } else if (index.column() == AppListModel::colStatus) {
            const auto status = AppStatus(index.data(AppListModel::StatusRole).toInt());
            QSize size = StatusChip::sizeFor(option.font, status, true);
            size.setWidth(std::min(size.width(), r.width()));
            StatusChip::paint(*p, QRect(QPoint(r.left(), r.center().y() - size.height() / 2), size), status,
                              true);
        } else {
            f.setPixelSize(style::type::small);
            p->setFont(f);
            p->setPen(index.data(Qt::ForegroundRole).value<QColor>());
            p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
                        p->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, r.width()));
        }
        if (option.state & QStyle::State_HasFocus) {
            p->setPen(QPen(color::info, 1));
            p->setBrush(Qt::NoBrush);
            p->drawRect(option.rect.adjusted(0, 0, -1, -1));
        }
        p->restore();
    }
};

} // namespace

std::optional<AppSort> AppListModel::sortOf(int column) {
    switch (column) {
    case colApp:
        return AppSort::name;
    case colRevenue:
        return AppSort::revenue;
    case colInstalls:
        return AppSort::installs;
    case colCrashes:
        return AppSort::crash;
    case colRating:
        return AppSort::rating;
    default:
        return std::nullopt;
    }
}

void AppListModel::setRows(const std::vector<const AppData*>& apps, const Metrics& m, AppSort sort) {
    std::vector<Row> rows;
    rows.reserve(apps.size());
    for (const AppData* a : apps)
        rows.push_back({a->app.id.toQString(), a->app.title.toQString(), appSubtitle(m, *a),
                        a->iconUrl ? a->iconUrl->toQString() : QString(), m.status(*a), appFigures(m, *a),
                        a->app.platform});
    bool same = rows.size() == rows_.size();
    for (size_t i = 0; same && i < rows.size(); ++i)
        same = rows[i].id == rows_[i].id;
    const bool sortChanged = sort != sort_;
    sort_ = sort;
    if (!same) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    rows_ = std::move(rows);
    if (!rows_.empty()) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columns - 1));
    if (sortChanged) Q_EMIT headerDataChanged(Qt::Horizontal, 0, columns - 1);
}

int AppListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int AppListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns);
}

QVariant AppListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const Row& r = rows_[size_t(index.row())];
    const AppFigures& f = r.figures;
    if (role == Qt::AccessibleTextRole && index.column() != colApp) {
        // A dash is no word to a screen reader.
        // Crash and ANR rates say in words what their colour says.
        if (index.column() == colCrashes) return spokenRate(f.crash, crashThreshold);
        if (index.column() == colAnr) return spokenRate(f.anr, anrThreshold);
        const QString shown = data(index, Qt::DisplayRole).toString();
        return shown == QStringLiteral("—") ? t("Veri yok", "No data") : shown;
    }
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        switch (index.column()) {
        case colApp:
            return role == Qt::DisplayRole ? r.title : r.title + QStringLiteral(", ") + r.subtitle;
        case colStatus:
            return statusLabel(r.status);
        case colRevenue:
            return f.revenue;
        case colEcpm:
            return f.ecpm;
        case colInstalls:
            return f.installs;
        case colActive:
            return f.active;
        case colCrashes:
            return fmtPct(f.crash);
        case colAnr:
            return fmtPct(f.anr);
        case colRating:
            return f.rating;
        default:
            return {};
        }
    }
    if (role == Qt::ForegroundRole) {
        switch (index.column()) {
        case colRevenue:
            return f.earned ? color::good : color::muted;
        case colCrashes:
            return rateColor(f.crash, crashThreshold);
        case colAnr:
            return rateColor(f.anr, anrThreshold);
        case colRating:
            return f.rated ? color::warn : color::muted;
        case colEcpm:
        case colInstalls:
        case colActive:
            return color::text;
        default:
            return {};
        }
    }
    if (role == SubtitleRole) return r.subtitle;
    if (role == StatusRole) return int(r.status);
    if (role == AppIdRole) return r.id;
    if (role == IconUrlRole) return r.iconUrl;
    if (role == PlatformRole) return int(r.platform);
    return {};
}

QVariant AppListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    static const std::pair<const char*, const char*> names[] = {
        {"Uygulama", "App"},  {"Durum", "Status"},     {"Kazanç", "Revenue"},
        {"eCPM", "eCPM"},     {"Yükleme", "Installs"}, {"Aktif cihaz", "Active devices"},
        {"Çökme", "Crashes"}, {"ANR", "ANR"},          {"Puan", "Rating"}};
    const bool current = sortOf(section) == sort_;
    switch (role) {
    case Qt::DisplayRole:
        return t(names[section].first, names[section].second) + (current ? QStringLiteral(" ↓") : QString());
    case Qt::AccessibleTextRole: // the arrow is no word to a screen reader
        return t(names[section].first, names[section].second) +
               (current ? t(", azalan sıralı", ", sorted descending") : QString());
    case Qt::ForegroundRole:
        return current ? color::text : color::muted;
    case Qt::FontRole: {
        QFont f;
        f.setPixelSize(style::type::label);
        if (current) f.setWeight(QFont::DemiBold);
        return f;
    }
    case Qt::TextAlignmentRole:
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

AppListView::AppListView(QWidget* parent) : QTableView(parent) {
    setObjectName(QStringLiteral("appList"));
    setAccessibleName(t("Uygulamalar", "Apps"));
    setModel(&model_);
    setItemDelegate(new RowDelegate(this));
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setCursor(Qt::PointingHandCursor);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(rowHeight);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setProperty("bare", true);
    theme::restyle(horizontalHeader()); // its height is read before the list is first shown
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (auto sort = AppListModel::sortOf(section)) Q_EMIT sortPicked(*sort);
    });
    connect(this, &QTableView::clicked, this,
            [this](const QModelIndex& i) { Q_EMIT open(i.data(AppListModel::AppIdRole).toString()); });
    connect(this, &QTableView::activated, this,
            [this](const QModelIndex& i) { Q_EMIT open(i.data(AppListModel::AppIdRole).toString()); });
}

void AppListView::setRows(const std::vector<const AppData*>& apps, const Metrics& m, AppSort sort) {
    model_.setRows(apps, m, sort);
    fitHeight();
}

void AppListView::fitHeight() {
    // The page scrolls, not the list: it is as tall as its rows.
    setFixedHeight(horizontalHeader()->sizeHint().height() + model_.rowCount() * rowHeight + 2);
}

void AppListView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    const int width = viewport()->width();
    int used = 0;
    for (int c = 0; c < AppListModel::columns; ++c) {
        const int w = c == AppListModel::columns - 1 ? width - used : width * weights[c] / 100;
        horizontalHeader()->resizeSection(c, w);
        used += w;
    }
}

} // namespace veyra
