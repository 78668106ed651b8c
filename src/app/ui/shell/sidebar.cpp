/*
 * Builds the shell's left column: the logo, the Overview and Search-reviews buttons, an app filter
 * field, a list of apps grouped by status, and an update banner. setContent takes the apps,
 * selection, update and search flag from the shell; rebuild turns them, with the filter text and
 * the folded groups, into rows through sidebarRows and hands them to the model. A delegate paints
 * every row and keeps a picture of any look painted twice. Clicks, Return and the key filters on
 * the list and field fold groups or emit open, searchReviews and openUrl, which the shell acts on.
 */
#include "ui/shell/sidebar.h"

#include "l10n.h"
#include "ui/components/accessible.h"
#include "ui/components/accessible_list.h"
#include "ui/components/app_icon.h"
#include "ui/components/picture.h"
#include "ui/components/platform_badge.h"
#include "ui/components/status_look.h"
#include "ui/style/icons.h"
#include "ui/style/logo.h"
#include "ui/style/metrics.h"

#include <QAction>
#include <QCache>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPaintEngine>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

namespace veyra {

namespace {

namespace color = style::color;

// Everything a painted row shows: rows that look the same are drawn once.
struct RowLook {
    // picture is the icon image's cacheKey, size the row's rectangle and ratio the device pixel
    // ratio, so two rows with equal looks produce the same pixels.
    int kind = 0;
    QString text;
    int status = 0, count = 0, badge = 0, platform = 0;
    bool expanded = false, warn = false, selected = false, hovered = false;
    qint64 picture = 0;
    QSize size;
    qreal ratio = 1;
    QFont font;
    bool operator==(const RowLook&) const = default;
};

// Hashes exactly the fields operator== compares, so equal looks hash alike, as QCache and seen_
// need.
size_t qHash(const RowLook& l, size_t seed = 0) {
    return qHashMulti(seed, l.kind, l.text, l.status, l.count, l.badge, l.platform, l.expanded, l.warn,
                      l.selected, l.hovered, l.picture, l.size.width(), l.size.height(), l.ratio, l.font);
}

// Paints group headers and app items; nothing in the list is a widget.
class SidebarDelegate : public QStyledItemDelegate {
public:
    // The viewport is kept for iconOf, which passes it to pictureFor.
    explicit SidebarDelegate(QListView* view) : QStyledItemDelegate(view), view_(view->viewport()) {}
    QWidget* view_;
    // Drawn rows, by what they show (cost in KiB), kept once a look is painted a second time. A
    // range switch moves warning markers on many rows, and switching back shows them as they
    // were: shaping the titles again cost more than the rest of the list. The window's first
    // frame keeps nothing.
    mutable QCache<RowLook, QPixmap> drawn_{4096};
    // Hashes of looks painted once; a second paint of the same hash stores a picture. It is
    // cleared past 4096 entries to bound its size.
    mutable QSet<size_t> seen_;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        // App rows and group headings take their heights from the style metrics; a no-match row is
        // given the heading height.
        const int kind = index.data(SidebarModel::KindRole).toInt();
        return {0, kind == SidebarRow::app ? style::sidebar.itemHeight : style::sidebar.groupHeight};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const style::SidebarMetrics& m = style::sidebar;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect.marginsRemoved(m.rowInset);
        const int kind = index.data(SidebarModel::KindRole).toInt();
        // The no-match line is painted directly every time and never cached.
        if (kind == SidebarRow::noMatch) {
            p->setPen(color::muted);
            p->drawText(r.adjusted(m.pad, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                        index.data().toString());
        } else {
            // The icon is fetched before the look is built so its cacheKey is part of the key; a
            // row whose image changes never reuses an old picture.
            const QImage picture = kind == SidebarRow::app ? iconOf(index) : QImage();
            RowLook look{kind,
                         index.data().toString(),
                         index.data(SidebarModel::StatusRole).toInt(),
                         index.data(SidebarModel::CountRole).toInt(),
                         index.data(SidebarModel::BadgeRole).toInt(),
                         index.data(SidebarModel::PlatformRole).toInt(),
                         index.data(SidebarModel::ExpandedRole).toBool(),
                         index.data(SidebarModel::WarnRole).toBool(),
                         index.data(SidebarModel::SelectedRole).toBool(),
                         bool(option.state & QStyle::State_MouseOver),
                         picture.cacheKey(),
                         option.rect.size(),
                         p->paintEngine()->paintDevice()->devicePixelRatio(),
                         option.font};
            const auto paintRow = [&](QPainter* to) {
                if (kind == SidebarRow::group)
                    paintGroup(to, option, index, r);
                else
                    paintApp(to, option, index, r, picture);
            };
            const size_t print = qHash(look);
            // Three cases: a cached picture is blitted; a first paint goes straight to the screen
            // and is only noted; a second paint renders to a pixmap, shows it and keeps it.
            if (const QPixmap* kept = drawn_.object(look)) {
                p->drawPixmap(option.rect.topLeft(), *kept);
            } else if (!seen_.contains(print)) {
                if (seen_.size() > 4096) seen_.clear();
                seen_.insert(print);
                paintRow(p);
            } else {
                // The pixmap is sized in device pixels: a 240×36 row at ratio 2 becomes 480×72,
                // and the translate moves the row's rectangle to the pixmap's origin.
                QPixmap drawn((QSizeF(look.size) * look.ratio).toSize());
                drawn.setDevicePixelRatio(look.ratio);
                drawn.fill(Qt::transparent);
                QPainter rp(&drawn);
                rp.setRenderHint(QPainter::Antialiasing);
                rp.translate(-option.rect.topLeft());
                paintRow(&rp);
                rp.end();
                p->drawPixmap(option.rect.topLeft(), drawn);
                // Four bytes a pixel, rounded up by one so that no cost is zero: 480×72×4/1024 =
                // 135, plus 1 gives 136.
                const qsizetype kib = qsizetype(drawn.width()) * drawn.height() * 4 / 1024 + 1;
                drawn_.insert(look, new QPixmap(drawn), kib);
            }
        }
        // The focus ring is drawn after the cache, outside RowLook, so focus moving never
        // invalidates a kept picture.
        if (option.state & QStyle::State_HasFocus) { // the current row, in the focus ring's colour
            p->setPen(QPen(color::focus, 1));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), m.rowRadius, m.rowRadius);
        }
        p->restore();
    }

    // Status icon, name in the status colour, the count and the fold arrow.
    static void paintGroup(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index,
                           const QRect& r) {
        const style::SidebarMetrics& m = style::sidebar;
        const auto status = AppStatus(index.data(SidebarModel::StatusRole).toInt());
        if (option.state & QStyle::State_MouseOver) {
            p->setPen(Qt::NoPen);
            p->setBrush(color::raised);
            p->drawRoundedRect(r, m.rowRadius, m.rowRadius);
        }
        QFont font = option.font;
        font.setPixelSize(style::type::label);
        font.setWeight(QFont::DemiBold);
        p->setFont(font);
        QRect text = r.adjusted(m.pad, 0, -m.pad, 0);
        paintStatusIcon(*p,
                        QRectF(text.left(), text.center().y() - m.statusIcon / 2, m.statusIcon, m.statusIcon),
                        status);
        p->setPen(statusColor(status));
        text.setLeft(text.left() + m.groupTextIndent);
        const QString count = QString::number(index.data(SidebarModel::CountRole).toInt());
        const QString arrow =
            index.data(SidebarModel::ExpandedRole).toBool() ? QStringLiteral("▴") : QStringLiteral("▾");
        p->drawText(
            text.adjusted(0, 0, -m.countRoom, 0), Qt::AlignLeft | Qt::AlignVCenter,
            p->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, text.width() - m.countRoom));
        p->setPen(color::muted);
        p->drawText(text.adjusted(0, 0, -m.arrowRoom, 0), Qt::AlignRight | Qt::AlignVCenter, count);
        p->drawText(text, Qt::AlignRight | Qt::AlignVCenter, arrow);
    }

    // Icon with the status dot, title, and at the right the unanswered badge and the warning.
    QImage iconOf(const QModelIndex& index) const {
        const int size = style::sidebar.icon;
        const QString url = index.data(SidebarModel::IconUrlRole).toString();
        // An app without an icon URL passes the empty string rather than building a sized address
        // from it.
        return pictureFor(url.isEmpty() ? url : appIconAddress(url, size), appIconPixels(size), view_);
    }

    // Markers are placed from the right edge leftwards: the badge first, then the warning, and the
    // title takes the width that is left; `right` moves left past each marker drawn.
    void paintApp(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index, const QRect& r,
                  const QImage& picture) const {
        const style::SidebarMetrics& m = style::sidebar;
        const auto status = AppStatus(index.data(SidebarModel::StatusRole).toInt());
        const bool selected = index.data(SidebarModel::SelectedRole).toBool();
        if (selected || (option.state & QStyle::State_MouseOver)) {
            p->setPen(Qt::NoPen);
            p->setBrush(selected ? color::selected : color::raised);
            p->drawRoundedRect(r, m.rowRadius, m.rowRadius);
        }
        // Icon placeholder with the first letter, then the status dot at its lower right.
        const QRect icon(r.left() + m.pad, r.center().y() - m.icon / 2, m.icon, m.icon);
        const QString title = index.data().toString();
        AppIcon::paint(*p, icon, title, picture);
        const QRect dot(icon.right() - m.dot + m.dotOverhang, icon.bottom() - m.dot + m.dotOverhang, m.dot,
                        m.dot);
        p->setPen(QPen(color::panel, m.dotRing));
        p->setBrush(statusColor(status));
        p->drawEllipse(dot);

        int right = r.right() - m.pad;
        QFont font = option.font;
        font.setPixelSize(style::type::label);
        font.setWeight(QFont::DemiBold);
        p->setFont(font);
        const int badge = index.data(SidebarModel::BadgeRole).toInt();
        if (badge > 0) {
            const QString n = QString::number(badge);
            // The pill is at least badgeMinWidth wide and grows with the text for long counts.
            const int w = std::max(m.badgeMinWidth, p->fontMetrics().horizontalAdvance(n) + m.badgeTextPad);
            const QRect pill(right - w + 1, r.center().y() - m.badgeHeight / 2, w, m.badgeHeight);
            p->setPen(Qt::NoPen);
            p->setBrush(color::info);
            p->drawRoundedRect(pill, m.badgeHeight / 2, m.badgeHeight / 2);
            p->setPen(color::background);
            p->drawText(pill, Qt::AlignCenter, n);
            right = pill.left() - m.badgeGap;
        }
        if (index.data(SidebarModel::WarnRole).toBool()) {
            const QRect warn(right - m.warnIcon, r.center().y() - m.warnIcon / 2, m.warnIcon, m.warnIcon);
            style::icons::paint(*p, warn, style::icons::warning, color::bad);
            right = warn.left() - m.warnGap;
        }
        font = option.font;
        font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
        p->setFont(font);
        p->setPen(color::text);
        QRect label(icon.right() + m.labelGap, r.top(), right - icon.right() - m.labelGap, r.height());
        // The store's badge right after the title, so apps of one title on both stores differ.
        const QString shownTitle =
            p->fontMetrics().elidedText(title, Qt::ElideRight, label.width() - m.platformGap - m.platform);
        label.setWidth(p->fontMetrics().horizontalAdvance(shownTitle));
        p->drawText(label, Qt::AlignLeft | Qt::AlignVCenter, shownTitle);
        PlatformBadge::paint(*p,
                             QRectF(label.right() + 1 + m.platformGap, r.center().y() + 1 - m.platform / 2.0,
                                    m.platform, m.platform),
                             StorePlatform(index.data(SidebarModel::PlatformRole).toInt()));
    }

    // The hit test follows paintApp's right-to-left order but uses the fixed badgeTip, badgeStep
    // and warnTip widths from the metrics rather than each pill's measured width.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        const style::SidebarMetrics& m = style::sidebar;
        // The markers explain themselves; the rest of the row shows the whole title.
        if (index.data(SidebarModel::KindRole).toInt() == SidebarRow::app) {
            const int x = event->pos().x();
            const int badge = index.data(SidebarModel::BadgeRole).toInt();
            int right = option.rect.right() - m.rowInset.right() - m.pad;
            if (badge > 0) {
                // Anything right of the badge's band shows the badge tip; the warning tip needs
                // the pointer inside its own band, between right - warnTip and right.
                if (x > right - m.badgeTip) {
                    QToolTip::showText(event->globalPos(), t("Cevaplanmamış yorum", "Unanswered reviews"),
                                       view);
                    return true;
                }
                right -= m.badgeStep;
            }
            if (index.data(SidebarModel::WarnRole).toBool() && x > right - m.warnTip && x <= right) {
                QToolTip::showText(
                    event->globalPos(),
                    t("Çökme/ANR oranı Play eşiğinin üstünde", "Crash/ANR rate above Play's threshold"),
                    view);
                return true;
            }
        }
        // Any other spot, and every non-app row, falls back to the base delegate's tooltip.
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
};

} // namespace

// Children are created in the initializer list and placed top to bottom; the fixed width comes
// from the sidebar metrics.
Sidebar::Sidebar(QWidget* parent)
    : QWidget(parent), overview_(new QPushButton), searchReviews_(new QPushButton), search_(new QLineEdit),
      list_(new QListView), banner_(new QPushButton) {
    setObjectName(QStringLiteral("sidebar"));
    const style::SidebarMetrics& m = style::sidebar;
    setFixedWidth(m.width);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(m.margins);
    layout->setSpacing(m.spacing);

    auto* header = new QHBoxLayout;
    auto* logo = new QLabel;
    logo->setFixedSize(m.logo, m.logo);
    // The logo is drawn at twice its size with ratio 2, so it stays sharp on high-density screens.
    QImage mark = style::logoImage(2 * m.logo);
    mark.setDevicePixelRatio(2);
    logo->setPixmap(QPixmap::fromImage(mark));
    header->addWidget(logo);
    auto* name = new QLabel(QStringLiteral("Veyra"));
    name->setObjectName(QStringLiteral("productName"));
    QFont nameFont = name->font();
    nameFont.setPixelSize(style::type::heading);
    nameFont.setWeight(QFont::Bold);
    name->setFont(nameFont);
    header->addWidget(name, 1);
    layout->addLayout(header);

    overview_->setObjectName(QStringLiteral("overviewItem"));
    overview_->setText(t("Genel bakış", "Overview"));
    overview_->setIcon(style::icons::icon(style::icons::dashboard, color::muted));
    overview_->setAccessibleName(t("Genel bakış", "Overview"));
    overview_->setCheckable(true);
    setChoiceRole(overview_, QAccessible::Link); // it opens a page; read as one, not as a check box
    overview_->setFlat(true);
    overview_->setProperty("navItem", true);
    overview_->setCursor(Qt::PointingHandCursor);
    // A click toggles a checkable button; the page shown decides what is marked.
    connect(overview_, &QPushButton::clicked, this, [this] {
        // The click has just toggled the check; this puts it back to match the current page, and
        // the shell's rebuild then calls setContent, which marks it again.
        overview_->setChecked(selected_.isEmpty() && !searching_);
        Q_EMIT open(QString());
    });
    layout->addWidget(overview_);
    QPushButton* searchReviews = searchReviews_;
    searchReviews->setText(t("Yorumlarda ara", "Search reviews"));
    searchReviews->setObjectName(QStringLiteral("searchReviewsItem"));
    searchReviews->setIcon(style::icons::icon(style::icons::search, color::muted));
    searchReviews->setToolTip(QStringLiteral("Ctrl+Shift+F"));
    searchReviews->setCheckable(true);
    setChoiceRole(searchReviews, QAccessible::Link);
    searchReviews->setFlat(true);
    searchReviews->setProperty("navItem", true);
    searchReviews->setCursor(Qt::PointingHandCursor);
    connect(searchReviews, &QPushButton::clicked, this, [this] {
        // Same as the Overview button: the check follows the search flag, not the click.
        searchReviews_->setChecked(searching_);
        Q_EMIT Sidebar::searchReviews();
    });
    layout->addWidget(searchReviews);

    search_->setPlaceholderText(t("Uygulama ara", "Search apps"));
    search_->setAccessibleName(t("Uygulama ara", "Search apps"));
    search_->setClearButtonEnabled(true); // shows only while there is text
    search_->addAction(
        new QAction(style::icons::icon(style::icons::search, color::muted), t("Ara", "Search"), search_),
        QLineEdit::LeadingPosition);
    // The filter below catches Escape and Down while the field has focus.
    search_->installEventFilter(this);
    // Typing refilters locally through rebuild, without going through the shell.
    connect(search_, &QLineEdit::textChanged, this, &Sidebar::rebuild);
    layout->addWidget(search_);

    list_->setObjectName(QStringLiteral("sidebarList"));
    list_->setAccessibleName(t("Uygulamalar", "Apps"));
    // The list uses model_, a member, by address.
    list_->setModel(&model_);
    list_->setItemDelegate(new SidebarDelegate(list_));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMouseTracking(true);
    // App rows and group headings differ in height, so sizes cannot be uniform.
    list_->setUniformItemSizes(false);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->viewport()->setAutoFillBackground(false);
    list_->setCursor(Qt::PointingHandCursor);
    // Read as a list whose items say they are focused only while it has focus.
    setAccessibleList(
        list_, {[this](int row) {
                    const SidebarRow& r = model_.row(row);
                    if (r.kind == SidebarRow::group)
                        return QStringList{r.expanded ? t("Daralt", "Collapse") : t("Genişlet", "Expand")};
                    return r.kind == SidebarRow::app ? QStringList{t("Aç", "Open")} : QStringList();
                },
                [this](int row, const QString&) { activate(model_.index(row)); },
                {}});
    // A click activates any row, so clicking a heading folds it, unlike Return below.
    connect(list_, &QListView::clicked, this, &Sidebar::activate);
    // Return opens an app; on a group heading it does nothing (Left and Right fold and unfold),
    // so a group never folds unnoticed.
    connect(list_, &QListView::activated, this, [this](const QModelIndex& index) {
        if (index.isValid() && model_.row(index.row()).kind != SidebarRow::group) activate(index);
    });
    // The filter below turns Left and Right on a heading into folding.
    list_->installEventFilter(this);
    layout->addWidget(list_, 1);

    banner_->setObjectName(QStringLiteral("updateBanner"));
    banner_->setCursor(Qt::PointingHandCursor);
    banner_->hide();
    // The banner emits the update's URL only while an update is held.
    connect(banner_, &QPushButton::clicked, this, [this] {
        if (update_) Q_EMIT openUrl(update_->url);
    });
    layout->addWidget(banner_);
    // Top to bottom, as they stand.
    setTabOrder(overview_, search_);
    setTabOrder(search_, list_);
    setTabOrder(list_, banner_);
}

void Sidebar::setContent(std::vector<SidebarApp> apps, const QString& selected,
                         std::optional<UpdateInfo> update, bool searching) {
    // The shell passes the shown app's id as selected; it is empty for the overview and the search
    // page.
    apps_ = std::move(apps);
    selected_ = selected;
    // The search item is marked only when no app is selected, so an app page always wins.
    searching_ = searching && selected.isEmpty();
    // Marked as a selected app row is: checked, semi-bold, its icon in the accent.
    const auto mark = [](QPushButton* item, const char* icon, bool picked) {
        item->setChecked(picked);
        QFont font = item->font();
        font.setWeight(picked ? QFont::DemiBold : QFont::Normal);
        item->setFont(font);
        item->setIcon(style::icons::icon(icon, picked ? color::info : color::muted));
    };
    mark(overview_, style::icons::dashboard, selected.isEmpty() && !searching_);
    mark(searchReviews_, style::icons::search, searching_);
    // The banner changes only when the update info differs or the banner's visibility disagrees
    // with it, so an unchanged update costs nothing on each rebuild.
    if (update != update_ || banner_->isHidden() == bool(update)) {
        update_ = std::move(update);
        if (update_) {
            banner_->setText(t("Yeni sürüm: ", "New version: ") + update_->version + QStringLiteral("\n") +
                             t("İndirmek için tıkla", "Click to download"));
            banner_->setIcon(style::icons::icon(style::icons::update, color::info));
            banner_->setAccessibleName(t("Yeni sürüm: ", "New version: ") + update_->version);
        }
        banner_->setVisible(bool(update_));
    }
    // Rebuilding keeps the typed filter and the folded groups, which only the sidebar holds.
    rebuild();
}

void Sidebar::rebuild() {
    // The typed filter and the folded statuses decide which rows exist; the model also gets the
    // apps and the selected id.
    std::vector<SidebarRow> rows = sidebarRows(apps_, search_->text(), collapsed_);
    model_.setContent(apps_, std::move(rows), selected_);
}

// Flips the status in the folded set and rebuilds.
void Sidebar::toggle(AppStatus status) {
    if (collapsed_.contains(status))
        collapsed_.remove(status);
    else
        collapsed_.insert(status);
    rebuild();
}

void Sidebar::activate(const QModelIndex& index) {
    if (!index.isValid()) return;
    // The row is copied, not referenced, because toggle rebuilds the model's rows.
    const SidebarRow row = model_.row(index.row());
    if (row.kind == SidebarRow::group) {
        toggle(row.status);
        // Folding removes or adds only rows below the heading, so the heading keeps its row index;
        // clamping to the last row keeps the index valid in any case.
        list_->setCurrentIndex(model_.index(std::min(index.row(), model_.rowCount() - 1)));
    } else if (const SidebarApp* app = model_.appAt(index.row())) {
        Q_EMIT open(app->id);
    }
}

bool Sidebar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const QModelIndex current = list_->currentIndex();
        if ((key == Qt::Key_Left || key == Qt::Key_Right) && current.isValid() &&
            model_.row(current.row()).kind == SidebarRow::group) {
            const AppStatus status = model_.row(current.row()).status;
            // Right only unfolds a folded group and Left only folds an open one: for a folded
            // group, Right makes both sides true and the group toggles; a second Right leaves it
            // unfolded.
            if (collapsed_.contains(status) == (key == Qt::Key_Right)) toggle(status);
            list_->setCurrentIndex(model_.index(std::min(current.row(), model_.rowCount() - 1)));
            // The key is consumed so the list view does not also move the current row.
            return true;
        }
    }
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Escape is consumed only when there is text to clear; with an empty field the key goes on
        // unhandled.
        if (key->key() == Qt::Key_Escape && !search_->text().isEmpty()) {
            search_->clear();
            return true;
        }
        // Focus moves to the list even when no app row exists; the current row then stays as it
        // was.
        if (key->key() == Qt::Key_Down) {
            // To the first app, past the group headings.
            list_->setFocus();
            for (int i = 0; i < model_.rowCount(); ++i)
                if (model_.row(i).kind == SidebarRow::app) {
                    list_->setCurrentIndex(model_.index(i));
                    break;
                }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace veyra
