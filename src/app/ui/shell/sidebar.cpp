#include "ui/shell/sidebar.h"

#include "l10n.h"
#include "ui/components/app_icon.h"
#include "ui/components/picture.h"
#include "ui/components/status_look.h"
#include "ui/style/icons.h"
#include "ui/style/logo.h"
#include "ui/style/theme.h"

#include <QAction>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

namespace veyra {

namespace {

constexpr int groupHeight = 30;
constexpr int itemHeight = 34;
constexpr int iconSize = 22;
constexpr int dotSize = 9;

// Paints group headers and app items; nothing in the list is a widget.
class SidebarDelegate : public QStyledItemDelegate {
public:
    explicit SidebarDelegate(QListView* view) : QStyledItemDelegate(view), view_(view->viewport()) {}
    QWidget* view_;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const int kind = index.data(SidebarModel::KindRole).toInt();
        return {0, kind == SidebarRow::app ? itemHeight : groupHeight};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect.adjusted(6, 1, -6, -1);
        const int kind = index.data(SidebarModel::KindRole).toInt();
        const auto status = AppStatus(index.data(SidebarModel::StatusRole).toInt());
        const QColor colour = statusColor(status);
        const bool focused = option.state & QStyle::State_HasFocus;
        QFont font = option.font;
        if (kind == SidebarRow::noMatch) {
            p->setPen(theme::muted);
            p->drawText(r.adjusted(8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
        } else if (kind == SidebarRow::group) {
            if (option.state & QStyle::State_MouseOver) {
                p->setPen(Qt::NoPen);
                p->setBrush(theme::raised);
                p->drawRoundedRect(r, 6, 6);
            }
            font.setPixelSize(11);
            font.setWeight(QFont::DemiBold);
            p->setFont(font);
            QRect text = r.adjusted(8, 0, -8, 0);
            paintStatusIcon(*p, QRectF(text.left(), text.center().y() - 7, 14, 14), status);
            p->setPen(colour);
            text.setLeft(text.left() + 20);
            const QString count = QString::number(index.data(SidebarModel::CountRole).toInt());
            const QString arrow =
                index.data(SidebarModel::ExpandedRole).toBool() ? QStringLiteral("▴") : QStringLiteral("▾");
            p->drawText(
                text.adjusted(0, 0, -40, 0), Qt::AlignLeft | Qt::AlignVCenter,
                p->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, text.width() - 40));
            p->setPen(theme::muted);
            p->drawText(text.adjusted(0, 0, -18, 0), Qt::AlignRight | Qt::AlignVCenter, count);
            p->drawText(text, Qt::AlignRight | Qt::AlignVCenter, arrow);
        } else {
            const bool selected = index.data(SidebarModel::SelectedRole).toBool();
            if (selected || (option.state & QStyle::State_MouseOver)) {
                p->setPen(Qt::NoPen);
                p->setBrush(selected ? theme::raised.lighter(125) : theme::raised);
                p->drawRoundedRect(r, 6, 6);
            }
            // Icon placeholder with the first letter, then the status dot at its lower right.
            const QRect icon(r.left() + 8, r.center().y() - iconSize / 2, iconSize, iconSize);
            const QString title = index.data().toString();
            const QString url = index.data(SidebarModel::IconUrlRole).toString();
            AppIcon::paint(*p, icon, title,
                           pictureFor(url.isEmpty() ? url : appIconAddress(url, iconSize),
                                      appIconPixels(iconSize), view_));
            const QRect dot(icon.right() - dotSize + 3, icon.bottom() - dotSize + 3, dotSize, dotSize);
            p->setPen(QPen(theme::panel, 2));
            p->setBrush(colour);
            p->drawEllipse(dot);

            int right = r.right() - 8;
            font.setPixelSize(11);
            font.setWeight(QFont::DemiBold);
            p->setFont(font);
            const int badge = index.data(SidebarModel::BadgeRole).toInt();
            if (badge > 0) {
                const QString n = QString::number(badge);
                const int w = std::max(18, p->fontMetrics().horizontalAdvance(n) + 10);
                const QRect pill(right - w + 1, r.center().y() - 8, w, 16);
                p->setPen(Qt::NoPen);
                p->setBrush(theme::blue);
                p->drawRoundedRect(pill, 8, 8);
                p->setPen(theme::background);
                p->drawText(pill, Qt::AlignCenter, n);
                right = pill.left() - 6;
            }
            if (index.data(SidebarModel::WarnRole).toBool()) {
                const QRect warn(right - 14, r.center().y() - 7, 14, 14);
                style::icons::paint(*p, warn, style::icons::warning, theme::red);
                right = warn.left() - 4;
            }
            font = option.font;
            font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
            p->setFont(font);
            p->setPen(theme::text);
            const QRect label(icon.right() + 10, r.top(), right - icon.right() - 10, r.height());
            p->drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                        p->fontMetrics().elidedText(title, Qt::ElideRight, label.width()));
        }
        if (focused) {
            p->setPen(QPen(theme::blue, 1));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        }
        p->restore();
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        // The markers explain themselves; the rest of the row shows the whole title.
        if (index.data(SidebarModel::KindRole).toInt() == SidebarRow::app) {
            const int x = event->pos().x();
            const QRect r = option.rect.adjusted(6, 1, -14, -1);
            const int badge = index.data(SidebarModel::BadgeRole).toInt();
            int right = r.right();
            if (badge > 0) {
                if (x > right - 24) {
                    QToolTip::showText(event->globalPos(), t("Cevaplanmamış yorum", "Unanswered reviews"),
                                       view);
                    return true;
                }
                right -= 30;
            }
            if (index.data(SidebarModel::WarnRole).toBool() && x > right - 16 && x <= right) {
                QToolTip::showText(
                    event->globalPos(),
                    t("Çökme/ANR oranı Play eşiğinin üstünde", "Crash/ANR rate above Play's threshold"),
                    view);
                return true;
            }
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
};

} // namespace

Sidebar::Sidebar(QWidget* parent)
    : QWidget(parent), overview_(new QPushButton), search_(new QLineEdit), list_(new QListView),
      banner_(new QPushButton) {
    setObjectName(QStringLiteral("sidebar"));
    setFixedWidth(270);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 14, 12, 12);
    layout->setSpacing(8);

    auto* header = new QHBoxLayout;
    auto* logo = new QLabel;
    logo->setFixedSize(28, 28);
    QImage mark = style::logoImage(56);
    mark.setDevicePixelRatio(2);
    logo->setPixmap(QPixmap::fromImage(mark));
    header->addWidget(logo);
    auto* name = new QLabel(QStringLiteral("Veyra"));
    name->setObjectName(QStringLiteral("productName"));
    QFont nameFont = name->font();
    nameFont.setPixelSize(17);
    nameFont.setWeight(QFont::Bold);
    name->setFont(nameFont);
    header->addWidget(name, 1);
    layout->addLayout(header);

    overview_->setObjectName(QStringLiteral("overviewItem"));
    overview_->setText(t("Genel bakış", "Overview"));
    overview_->setIcon(style::icons::icon(style::icons::dashboard, theme::muted));
    overview_->setAccessibleName(t("Genel bakış", "Overview"));
    overview_->setCheckable(true);
    overview_->setFlat(true);
    overview_->setStyleSheet(QStringLiteral("text-align: left; padding-left: 10px;"));
    overview_->setCursor(Qt::PointingHandCursor);
    connect(overview_, &QPushButton::clicked, this, [this] {
        overview_->setChecked(selected_.isEmpty());
        Q_EMIT open(QString());
    });
    layout->addWidget(overview_);

    search_->setPlaceholderText(t("Uygulama ara", "Search apps"));
    search_->setAccessibleName(t("Uygulama ara", "Search apps"));
    search_->setClearButtonEnabled(true); // shows only while there is text
    search_->addAction(
        new QAction(style::icons::icon(style::icons::search, theme::muted), QString(), search_),
        QLineEdit::LeadingPosition);
    search_->installEventFilter(this);
    connect(search_, &QLineEdit::textChanged, this, &Sidebar::rebuild);
    layout->addWidget(search_);

    list_->setObjectName(QStringLiteral("sidebarList"));
    list_->setAccessibleName(t("Uygulamalar", "Apps"));
    list_->setModel(&model_);
    list_->setItemDelegate(new SidebarDelegate(list_));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMouseTracking(true);
    list_->setUniformItemSizes(false);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->viewport()->setAutoFillBackground(false);
    list_->setCursor(Qt::PointingHandCursor);
    connect(list_, &QListView::clicked, this, &Sidebar::activate);
    connect(list_, &QListView::activated, this, &Sidebar::activate);
    layout->addWidget(list_, 1);

    banner_->setObjectName(QStringLiteral("updateBanner"));
    banner_->setCursor(Qt::PointingHandCursor);
    banner_->hide();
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
                         std::optional<UpdateInfo> update) {
    apps_ = std::move(apps);
    selected_ = selected;
    overview_->setChecked(selected.isEmpty());
    overview_->setIcon(
        style::icons::icon(style::icons::dashboard, selected.isEmpty() ? theme::blue : theme::muted));
    if (update != update_ || banner_->isHidden() == bool(update)) {
        update_ = std::move(update);
        if (update_) {
            banner_->setText(t("Yeni sürüm: ", "New version: ") + update_->version + QStringLiteral("\n") +
                             t("İndirmek için tıkla", "Click to download"));
            banner_->setIcon(style::icons::icon(style::icons::update, theme::blue));
            banner_->setAccessibleName(t("Yeni sürüm: ", "New version: ") + update_->version);
        }
        banner_->setVisible(bool(update_));
    }
    rebuild();
}

void Sidebar::rebuild() {
    std::vector<SidebarRow> rows = sidebarRows(apps_, search_->text(), collapsed_);
    model_.setContent(apps_, std::move(rows), selected_);
}

void Sidebar::toggle(AppStatus status) {
    if (collapsed_.contains(status))
        collapsed_.remove(status);
    else
        collapsed_.insert(status);
    rebuild();
}

void Sidebar::activate(const QModelIndex& index) {
    if (!index.isValid()) return;
    const SidebarRow row = model_.row(index.row());
    if (row.kind == SidebarRow::group) {
        toggle(row.status);
        list_->setCurrentIndex(model_.index(std::min(index.row(), model_.rowCount() - 1)));
    } else if (const SidebarApp* app = model_.appAt(index.row())) {
        Q_EMIT open(app->id);
    }
}

bool Sidebar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && !search_->text().isEmpty()) {
            search_->clear();
            return true;
        }
        if (key->key() == Qt::Key_Down) {
            list_->setFocus();
            if (!list_->currentIndex().isValid()) list_->setCurrentIndex(model_.index(0));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace veyra
