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

#include <QFontMetricsF>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <cmath>

namespace veyra {

namespace {

namespace color = style::color;

constexpr int weights[] = {24, 14, 10, 9, 9, 9, 8, 8, 7};
// Dropped in this order when the numbers would not fit otherwise.
constexpr AppListModel::Column dropOrder[] = {AppListModel::colEcpm, AppListModel::colActive,
                                              AppListModel::colAnr, AppListModel::colRating};
// The title's least room before the app column gives no more.
constexpr int leastTitle = 80;

bool isNumber(int column) {
    return column >= AppListModel::colRevenue;
}

// A cell's content area.
QRect cellInside(const QRect& cell) {
    const style::AppListMetrics& m = style::appList;
    return cell.adjusted(m.padLeft, 0, -m.padRight, 0);
}

QRect chipIn(const QRect& inside, AppStatus status, const QFont& base) {
    const QSize size = StatusChip::sizeFor(base, status, true);
    return QRect(QPoint(inside.left(), inside.center().y() - size.height() / 2), size);
}

QFont numberFont(const QFont& base) {
    QFont f = base;
    f.setPixelSize(style::type::small);
    return f;
}

struct CellText {
    DrawnText text;
    QColor ink;
};

// The texts of one cell as drawn: the app's title and subtitle (which may elide), the status
// chip's label, or the cell's figure at the right.
std::vector<CellText> cellTexts(const QRect& cell, const QModelIndex& index, const QFont& base) {
    const style::AppListMetrics& m = style::appList;
    const QRect r = cellInside(cell);
    if (index.column() == AppListModel::colApp) {
        const int left = r.left() + m.icon + m.iconGap;
        const QRect text(left, r.top() + m.textPad, r.right() - left, r.height() - 2 * m.textPad);
        QFont title = base;
        title.setWeight(QFont::DemiBold);
        QFont small = base;
        small.setPixelSize(style::type::label);
        return {{{QRectF(text.left(), text.top(), text.width(), text.height() / 2), index.data().toString(),
                  title, true},
                 color::text},
                {{QRectF(text.left(), text.center().y(), text.width(), text.height() / 2),
                  index.data(AppListModel::SubtitleRole).toString(), small, true},
                 color::muted}};
    }
    if (index.column() == AppListModel::colStatus) {
        const auto status = AppStatus(index.data(AppListModel::StatusRole).toInt());
        return {{StatusChip::label(chipIn(r, status, base), status, true, base), statusColor(status)}};
    }
    return {{{QRectF(r), index.data().toString(), numberFont(base), false, Qt::AlignRight | Qt::AlignVCenter},
             index.data(Qt::ForegroundRole).value<QColor>()}};
}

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
        const QRect r = cellInside(option.rect);
        if (index.column() == AppListModel::colApp) {
            const QRect icon(r.left(), r.center().y() - m.icon / 2, m.icon, m.icon);
            const QString url = index.data(AppListModel::IconUrlRole).toString();
            AppIcon::paint(
                *p, icon, index.data().toString(),
                pictureFor(url.isEmpty() ? url : appIconAddress(url, m.icon), appIconPixels(m.icon), view_));
            // The store, so apps of one title on both stores are told apart.
            PlatformBadge::paint(*p,
                                 QRectF(icon.right() + 1 - m.badge + m.badgeOverhang,
                                        icon.bottom() + 1 - m.badge + m.badgeOverhang, m.badge, m.badge),
                                 StorePlatform(index.data(AppListModel::PlatformRole).toInt()));
        }
        if (index.column() == AppListModel::colStatus) {
            const auto status = AppStatus(index.data(AppListModel::StatusRole).toInt());
            StatusChip::paint(*p, chipIn(r, status, option.font), status, true, option.font);
        } else {
            for (const CellText& text : cellTexts(option.rect, index, option.font))
                drawText(*p, text.text, text.ink);
        }
        if (option.state & QStyle::State_HasFocus) { // the current row, in the focus ring's colour
            p->setPen(QPen(color::focus, 1));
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
        if (index.column() == colRevenue && !f.proceeds.isEmpty())
            return f.revenue + QStringLiteral(", ") + t("mağaza geliri", "store proceeds") +
                   QStringLiteral(" ") + f.proceeds;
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
    if (role == Qt::ToolTipRole && index.column() == colRevenue && !f.proceeds.isEmpty())
        return t("Mağaza geliri: ", "Store proceeds: ") + f.proceeds;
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
    case Qt::TextAlignmentRole: // numbers line up at the right, their headings with them
        return int((isNumber(section) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    default:
        return {};
    }
}

std::array<int, AppListModel::columns> listColumnWidths(int width,
                                                        const std::array<int, AppListModel::columns>& needs) {
    constexpr int n = AppListModel::columns;
    std::array<bool, n> shown;
    shown.fill(true);
    std::array<double, n> w{};
    for (int dropped = 0;; ++dropped) {
        if (dropped > 0) shown[size_t(dropOrder[dropped - 1])] = false;
        int weightSum = 0;
        for (int c = 0; c < n; ++c)
            weightSum += shown[size_t(c)] ? weights[c] : 0;
        double over = -width, slack = 0;
        for (int c = 0; c < n; ++c) {
            const size_t i = size_t(c);
            w[i] = shown[i] ? std::max(double(width) * weights[c] / weightSum, double(needs[i])) : 0;
            over += w[i];
            slack += shown[i] ? w[i] - needs[i] : 0;
        }
        if (over <= slack || dropped == int(std::size(dropOrder))) {
            // What the needs took comes out of the room above the others' needs, evenly.
            if (over > 0 && slack > 0)
                for (int c = 0; c < n; ++c)
                    if (shown[size_t(c)]) w[size_t(c)] -= over * (w[size_t(c)] - needs[size_t(c)]) / slack;
            break;
        }
    }
    std::array<int, n> out{};
    int used = 0;
    for (int c = 1; c < n; ++c) {
        out[size_t(c)] = int(std::floor(w[size_t(c)]));
        used += out[size_t(c)];
    }
    out[0] = std::max(0, width - used); // the app column takes what rounding left over
    return out;
}

AppListHeader::AppListHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

DrawnText AppListHeader::heading(int section, const QRect& rect) const {
    QFont font = model()->headerData(section, orientation(), Qt::FontRole).value<QFont>();
    font = font.resolve(this->font());
    return {QRectF(cellInside(rect)), model()->headerData(section, orientation(), Qt::DisplayRole).toString(),
            font, false,
            Qt::Alignment(model()->headerData(section, orientation(), Qt::TextAlignmentRole).toInt())};
}

void AppListHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    painter->save();
    drawText(*painter, heading(logicalIndex, rect),
             model()->headerData(logicalIndex, orientation(), Qt::ForegroundRole).value<QColor>());
    painter->restore();
}

std::vector<DrawnText> AppListHeader::drawnTexts() const {
    std::vector<DrawnText> out;
    if (!model()) return out;
    for (int c = 0; c < count(); ++c)
        if (!isSectionHidden(c))
            out.push_back(heading(c, QRect(sectionViewportPosition(c), 0, sectionSize(c), height())));
    return out;
}

AppListView::AppListView(QWidget* parent) : QTableView(parent) {
    setObjectName(QStringLiteral("appList"));
    setAccessibleName(t("Uygulamalar", "Apps"));
    header_ = new AppListHeader(this);
    setHorizontalHeader(header_);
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
    fitColumns();
}

std::array<int, AppListModel::columns> AppListView::needs() const {
    const style::AppListMetrics& m = style::appList;
    const int pads = m.padLeft + m.padRight;
    std::array<int, AppListModel::columns> need{};
    need[AppListModel::colApp] = pads + m.icon + m.iconGap + leastTitle;
    const QFontMetricsF numbers(numberFont(font()));
    for (int c = 0; c < AppListModel::columns; ++c) {
        const DrawnText head = header_->heading(c, QRect());
        double w = head.needed();
        for (int r = 0; r < model_.rowCount() && c != AppListModel::colApp; ++r) {
            const QModelIndex index = model_.index(r, c);
            w = std::max(
                w, c == AppListModel::colStatus
                       ? double(StatusChip::sizeFor(
                                    font(), AppStatus(index.data(AppListModel::StatusRole).toInt()), true)
                                    .width())
                       : numbers.horizontalAdvance(index.data().toString()));
        }
        need[size_t(c)] = std::max(need[size_t(c)], pads + int(std::ceil(w)));
    }
    return need;
}

void AppListView::fitColumns() {
    const auto widths = listColumnWidths(viewport()->width(), needs());
    for (int c = 0; c < AppListModel::columns; ++c) {
        setColumnHidden(c, widths[size_t(c)] == 0);
        if (widths[size_t(c)] > 0) header_->resizeSection(c, widths[size_t(c)]);
    }
}

std::vector<DrawnText> AppListView::drawnTexts() const {
    std::vector<DrawnText> out;
    const QPoint offset = viewport()->pos();
    for (int r = 0; r < model_.rowCount(); ++r)
        for (int c = 0; c < AppListModel::columns; ++c) {
            if (isColumnHidden(c)) continue;
            const QModelIndex index = model_.index(r, c);
            for (CellText& text : cellTexts(visualRect(index), index, font())) {
                text.text.rect.translate(offset);
                out.push_back(std::move(text.text));
            }
        }
    return out;
}

void AppListView::fitHeight() {
    // The page scrolls, not the list: it is as tall as its rows.
    setFixedHeight(horizontalHeader()->sizeHint().height() + model_.rowCount() * rowHeight + 2);
}

void AppListView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    fitColumns();
}

} // namespace veyra
