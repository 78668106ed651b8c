#include "ui/overview/app_card.h"

#include "figures/format.h"
#include "figures/status_info.h"
#include "l10n.h"
#include "ui/components/app_icon.h"
#include "ui/components/picture.h"
#include "ui/components/platform_badge.h"
#include "ui/components/rate_text.h"
#include "ui/components/status_chip.h"
#include "ui/components/status_look.h"
#include "ui/style/tokens.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace veyra {

namespace color = style::color;

// The banner asks for 640 px wide; a larger answer is kept at that width (twice the banner's height).
const QSize bannerPixels(640, 2 * style::appCard.banner);

namespace {

// What assistive tools read after a card's name: status and the four figures.
QString describeCard(AppStatus status, const AppFigures& f) {
    // A dash is no word to a screen reader.
    auto spoken = [](const QString& v) { return v == QStringLiteral("—") ? t("veri yok", "no data") : v; };
    return statusLabel(status) + QStringLiteral(", ") + t("Kazanç", "Revenue") + QStringLiteral(" ") +
           spoken(f.revenue) + QStringLiteral(", ") + t("Yükleme", "Installs") + QStringLiteral(" ") +
           spoken(f.installs) + QStringLiteral(", ") + t("Çökme", "Crashes") + QStringLiteral(" ") +
           spokenRate(f.crash, crashThreshold) + QStringLiteral(", ") + t("Puan", "Rating") +
           QStringLiteral(" ") + spoken(f.rating) +
           (f.proceeds.isEmpty() ? QString()
                                 : QStringLiteral(", ") + t("Mağaza geliri", "Store proceeds") +
                                       QStringLiteral(" ") + f.proceeds);
}

// A card is a button to assistive tools too: its role, and "press" opens the app.
class CardAccessible : public QAccessibleWidget {
public:
    explicit CardAccessible(AppCard* card) : QAccessibleWidget(card, QAccessible::Button) {}
    QString text(QAccessible::Text kind) const override {
        const auto* card = static_cast<const AppCard*>(widget());
        if (kind == QAccessible::Name) return card->title();
        if (kind == QAccessible::Description) return card->description();
        return QAccessibleWidget::text(kind);
    }
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        auto* card = static_cast<AppCard*>(widget());
        if (name == pressAction())
            Q_EMIT card->clicked(card->appId());
        else
            QAccessibleWidget::doAction(name);
    }
};

// An app whose card is not made (out of view): what its card would say, and its actions. Focus
// makes the card and scrolls to it, so a screen reader can move onto any app.
class CardEntryAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    CardEntryAccessible(CardGrid* grid, int index) : grid_(grid), index_(index) {}

    const AppData* app() const { return grid_ ? grid_->appAt(index_) : nullptr; }
    CardGrid* grid() const { return grid_; }
    int index() const { return index_; }

    bool isValid() const override { return app() != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return grid_ ? grid_->window()->windowHandle() : nullptr; }
    QVector<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation) const override {
        return {};
    }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(grid_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override {
        const AppData* a = app();
        if (!a) return {};
        if (kind == QAccessible::Name) return a->app.title.toQString();
        if (kind == QAccessible::Description) {
            const Metrics& m = *grid_->metrics();
            return describeCard(m.status(*a), appFigures(m, *a));
        }
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect slot = grid_->slotOf(index_);
        return {grid_->mapToGlobal(slot.topLeft()), slot.size()};
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.invisible = !grid_->isVisible();
        s.offscreen = !grid_->visibleRegion().intersects(grid_->slotOf(index_));
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override {
        if (!isValid()) return {};
        return {pressAction(), setFocusAction()};
    }
    void doAction(const QString& name) override {
        const AppData* a = app();
        if (!a) return;
        if (name == pressAction())
            Q_EMIT grid_->open(a->app.id.toQString());
        else if (name == setFocusAction())
            grid_->focusApp(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<CardGrid> grid_;
    int index_;
};

// The grid reads as one button per app, in the apps' order, whether its card is made or not.
class GridAccessible : public QAccessibleWidget {
public:
    explicit GridAccessible(CardGrid* grid) : QAccessibleWidget(grid, QAccessible::Client) {}
    CardGrid* grid() const { return static_cast<CardGrid*>(widget()); }

    int childCount() const override { return grid()->appCount(); }
    QAccessibleInterface* child(int index) const override { return grid()->accessibleEntry(index); }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) return -1;
        if (auto* card = qobject_cast<const AppCard*>(child->object())) return grid()->indexOf(card);
        const auto* entry = dynamic_cast<const CardEntryAccessible*>(child);
        return entry && entry->grid() == grid() && entry->isValid() ? entry->index() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint at = grid()->mapFromGlobal(QPoint(x, y));
        const int count = grid()->appCount();
        for (int i = 0; i < count; ++i) // rows are sorted by top: stop past the point
            if (const QRect slot = grid()->slotOf(i); slot.contains(at))
                return child(i);
            else if (slot.top() > at.y())
                break;
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        auto* card = qobject_cast<AppCard*>(QApplication::focusWidget());
        if (!card || grid()->indexOf(card) < 0) return nullptr;
        return QAccessible::queryAccessibleInterface(card);
    }
};

QAccessibleInterface* cardAccessible(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    if (className == QLatin1String("veyra::AppCard"))
        return new CardAccessible(static_cast<AppCard*>(object));
    if (className == QLatin1String("veyra::CardGrid"))
        return new GridAccessible(static_cast<CardGrid*>(object));
    return nullptr;
}

void installCardAccessible() {
    static const bool registered = [] {
        QAccessible::installFactory(cardAccessible);
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

AppCard::AppCard(QWidget* parent) : QWidget(parent) {
    installCardAccessible();
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(cardHeight);
    setMaximumHeight(cardHeight);
    hover_.setDuration(style::motion::hoverMs);
    hover_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&hover_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        lift_ = v.toDouble();
        update();
    });
}

void AppCard::setData(const AppData& app, std::shared_ptr<const Metrics> m, const CardStatNeeds& needs) {
    // A reused card that shows another app, or new figures, is read anew by assistive tools only
    // when told. The texts are worked out for it only while such a tool listens.
    const bool told = QAccessible::isActive() && app_;
    QString name, spoken;
    if (told) {
        name = title();
        spoken = description();
    }
    app_ = app;
    metrics_ = std::move(m);
    needs_ = needs;
    shown_.reset();
    if (told) {
        if (title() != name) {
            QAccessibleEvent event(this, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        }
        if (description() != spoken) {
            QAccessibleEvent event(this, QAccessible::DescriptionChanged);
            QAccessible::updateAccessibility(&event);
        }
    }
    update();
}

const AppCard::Shown& AppCard::shown() const {
    if (shown_) return *shown_;
    Shown& s = shown_.emplace();
    if (!app_ || !metrics_) return s;
    const AppData& app = *app_;
    const Metrics& m = *metrics_;
    s.id = app.app.id.toQString();
    s.title = app.app.title.toQString();
    s.subtitle = appSubtitle(m, app);
    s.platform = app.app.platform;
    s.status = m.status(app);
    s.figures = appFigures(m, app);
    s.iconUrl = app.iconUrl ? appIconAddress(app.iconUrl->toQString(), 44) : QString();
    s.bannerUrl =
        app.featureUrl ? sizedImage(app.featureUrl->toQString(), QStringLiteral("w640")) : QString();
    return s;
}

QString AppCard::description() const {
    return describeCard(shown().status, shown().figures);
}

void AppCard::setHovered(bool on) {
    if (on == hovered_) return;
    hovered_ = on;
    hover_.stop();
    if (!style::motion::enabled()) { // tests and shots: the end look at once
        lift_ = on ? 1.0 : 0.0;
        update();
        return;
    }
    hover_.setStartValue(lift_);
    hover_.setEndValue(on ? 1.0 : 0.0);
    hover_.start();
    update();
}

void AppCard::enterEvent(QEnterEvent*) {
    setHovered(true);
}

void AppCard::leaveEvent(QEvent*) {
    setHovered(false);
}

void AppCard::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) Q_EMIT clicked(appId());
}

void AppCard::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)
        Q_EMIT clicked(appId());
    else
        QWidget::keyPressEvent(e);
}

AppCardFonts appCardFonts(const QFont& base) {
    auto sized = [&base](int pixelSize, std::optional<QFont::Weight> weight = std::nullopt) {
        QFont f = base;
        f.setPixelSize(pixelSize);
        if (weight) f.setWeight(*weight);
        return f;
    };
    return {sized(style::type::cardTitle, QFont::Bold), sized(style::type::small), sized(style::type::label),
            sized(style::type::cardTitle, QFont::DemiBold)};
}

AppCardLayout layoutAppCard(QSize size, double lift, QSize chip, const CardStatNeeds& needs) {
    const style::AppCardMetrics& m = style::appCard;
    AppCardLayout l;
    l.card = QRectF(QPointF(0, 0), QSizeF(size))
                 .adjusted(m.insetX, m.insetTop - m.rise * lift, -m.insetX, -m.insetBottom - m.rise * lift);
    const QRectF& card = l.card;
    l.banner = QRectF(card.left(), card.top(), card.width(), m.banner);
    l.chip = QRect(int(card.right()) - chip.width() - m.chipRight, int(card.top()) + m.chipTop, chip.width(),
                   chip.height());
    l.chipBacking = QRectF(l.chip).adjusted(-m.chipBacking, -m.chipBacking, m.chipBacking, m.chipBacking);

    l.icon = QRectF(card.left() + m.pad, l.banner.bottom() + m.innerGap, m.icon, m.icon);
    l.badge = QRectF(l.icon.right() - m.badgeOverlap, l.icon.bottom() - m.badgeOverlap, m.badge, m.badge);
    const double textLeft = l.icon.right() + m.innerGap;
    const double textWidth = card.right() - m.pad - textLeft;
    l.title = QRectF(textLeft, l.icon.top() + m.titleTop, textWidth, m.titleHeight);
    l.subtitle = QRectF(textLeft, l.icon.top() + m.subtitleTop, textWidth, m.subtitleHeight);

    const double dividerY = l.icon.bottom() + m.innerGap;
    l.divider = QLineF(card.left() + m.pad, dividerY, card.right() - m.pad, dividerY);
    // Equal cells while every figure fits one; else each its need and a share of the rest.
    const double room = card.width() - 2 * m.pad;
    double equal = room / 4, needed = 0;
    bool fitsEqual = true;
    for (double need : needs) {
        needed += need + m.statGap;
        fitsEqual = fitsEqual && need + m.statGap <= equal;
    }
    const double extra = std::max(0.0, (room - needed) / 4);
    double x = card.left() + m.pad;
    for (int i = 0; i < 4; ++i) {
        const double width = fitsEqual ? equal : needs[size_t(i)] + m.statGap + extra;
        const QRectF cell(x, dividerY + m.statsTop, width - m.statGap, m.statHeight);
        x += width;
        l.statLabels[size_t(i)] = QRectF(cell.left(), cell.top(), cell.width(), m.statLabelHeight);
        l.statValues[size_t(i)] =
            QRectF(cell.left(), cell.top() + m.statValueTop, cell.width(), m.statValueHeight);
    }
    return l;
}

CardStatNeeds cardStatNeeds(const std::vector<const AppData*>& apps, const Metrics& m, const QFont& base) {
    double mostEarned = 0, leastEarned = 0;
    std::int64_t mostInstalls = 0;
    for (const AppData* app : apps) {
        const double earned = m.revenueFor(app->app.id.view()).earnings;
        mostEarned = std::max(mostEarned, earned);
        leastEarned = std::min(leastEarned, earned);
        mostInstalls = std::max(mostInstalls, m.installSum(*app));
    }
    const QString currency = m.snapshot().currency.toQString();
    const AppCardFonts fonts = appCardFonts(base);
    const QFontMetricsF label(fonts.label), value(fonts.value);
    auto need = [&](const QString& name, std::initializer_list<QString> values) {
        double w = label.horizontalAdvance(name);
        for (const QString& v : values)
            w = std::max(w, value.horizontalAdvance(v));
        return std::ceil(w);
    };
    const QString dash = QStringLiteral("—");
    return {
        need(t("Kazanç", "Revenue"), {dash, fmtMoney(currency, mostEarned), fmtMoney(currency, leastEarned)}),
        need(t("Yükleme", "Installs"), {dash, fmtInt(mostInstalls)}),
        need(t("Çökme", "Crashes"), {dash, fmtPct(1.0)}), need(t("Puan", "Rating"), {dash, ratingText(5.0)})};
}

int minCardWidth(const CardStatNeeds& needs) {
    const style::AppCardMetrics& m = style::appCard;
    double width = 2 * (m.pad + m.insetX);
    for (double need : needs)
        width += need + m.statGap;
    return int(std::ceil(width));
}

AppCardLayout AppCard::layout() const {
    return layoutAppCard(size(), lift_, StatusChip::sizeFor(font(), shown().status, true), needs_);
}

void AppCard::paintEvent(QPaintEvent*) {
    const style::AppCardMetrics& m = style::appCard;
    const Shown& shown = this->shown();
    const AppCardLayout l = layout();
    const QColor colour = statusColor(shown.status);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (lift_ > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(color::alpha(color::shadow, m.shadowOpacity * lift_));
        for (int i = m.shadowLayers; i >= 1; --i)
            p.drawRoundedRect(l.card.translated(0, m.shadowDrop * lift_ * i / m.shadowLayers)
                                  .adjusted(-i / 2.0, 0, i / 2.0, i / 2.0),
                              m.radius, m.radius);
    }
    QPainterPath shape;
    shape.addRoundedRect(l.card, m.radius, m.radius);
    const QColor fill = color::mix(color::panel, color::raised, lift_);
    paintBackground(p, l, shape, fill, colour);

    p.setPen(Qt::NoPen);
    p.setBrush(color::alpha(color::shadow, m.chipBackingOpacity));
    p.drawRoundedRect(l.chipBacking, m.radius, m.radius);
    StatusChip::paint(p, l.chip, shown.status, true, font());
    AppIcon::paint(p, l.icon, shown.title,
                   pictureFor(shown.iconUrl, appIconPixels(style::appCard.icon), this));
    PlatformBadge::paint(p, l.badge, shown.platform);
    const std::vector<Inked> all = texts(l);
    for (size_t i = 1; i < all.size(); ++i) // the first, the chip's label, came with the chip
        drawText(p, all[i].text, all[i].ink);
    p.setPen(QPen(color::border, 1));
    p.drawLine(l.divider);

    p.setPen(QPen(hasFocus()  ? color::focus
                  : lift_ > 0 ? color::alpha(colour, m.hoverEdgeOpacity)
                              : color::border,
                  1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

// The card's fill, and the banner: a wash of the status colour, the picture over it, a shade
// under the chip and the identity.
void AppCard::paintBackground(QPainter& p, const AppCardLayout& l, const QPainterPath& shape,
                              const QColor& fill, const QColor& colour) {
    const style::AppCardMetrics& m = style::appCard;
    p.fillPath(shape, fill);
    p.save();
    const QRectF& banner = l.banner;
    // The picture covers the banner and no more: what it has beyond is cut at the banner's edge.
    p.setClipPath(shape);
    p.setClipRect(banner, Qt::IntersectClip);
    QLinearGradient gradient(banner.topLeft(), banner.bottomRight());
    gradient.setColorAt(0, color::alpha(colour, m.bannerTint));
    gradient.setColorAt(1, fill);
    p.fillRect(banner, gradient);
    if (const QImage picture = pictureFor(shown().bannerUrl, bannerPixels, this); !picture.isNull()) {
        // Cover the banner, cropped to its proportions.
        const QSizeF scaled = QSizeF(picture.size()).scaled(banner.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(banner.center().x() - scaled.width() / 2,
                           banner.center().y() - scaled.height() / 2, scaled.width(), scaled.height()),
                    picture);
    }
    QLinearGradient shade(banner.topLeft(), banner.bottomLeft());
    shade.setColorAt(m.shadeFrom, Qt::transparent);
    shade.setColorAt(1, color::alpha(color::shadow, m.shadeOpacity));
    p.fillRect(banner, shade);
    p.restore();
}

// The chip's label, title, subtitle and the four figures, with their colours.
std::vector<AppCard::Inked> AppCard::texts(const AppCardLayout& l) const {
    const Shown& shown = this->shown();
    const AppCardFonts fonts = appCardFonts(font());
    std::vector<Inked> out;
    out.push_back({StatusChip::label(l.chip, shown.status, true, font()), statusColor(shown.status)});
    out.push_back({{l.title, shown.title, fonts.title, true}, color::text});
    out.push_back({{l.subtitle, shown.subtitle, fonts.subtitle, true}, color::muted});
    const Inked stats[] = {
        {{l.statValues[0], shown.figures.revenue, fonts.value},
         shown.figures.earned ? color::good : color::muted},
        {{l.statValues[1], shown.figures.installs, fonts.value},
         shown.figures.installs == QStringLiteral("—") ? color::muted : color::text},
        {{l.statValues[2], fmtPct(shown.figures.crash), fonts.value},
         rateColor(shown.figures.crash, crashThreshold)},
        {{l.statValues[3], shown.figures.rating, fonts.value},
         shown.figures.rated ? color::warn : color::muted},
    };
    const QString labels[] = {t("Kazanç", "Revenue"), t("Yükleme", "Installs"), t("Çökme", "Crashes"),
                              t("Puan", "Rating")};
    for (size_t i = 0; i < 4; ++i) {
        out.push_back({{l.statLabels[i], labels[i], fonts.label}, color::muted});
        out.push_back(stats[i]);
    }
    return out;
}

std::vector<DrawnText> AppCard::drawnTexts() const {
    std::vector<DrawnText> out;
    for (Inked& text : texts(layout()))
        out.push_back(std::move(text.text));
    return out;
}

CardGrid::CardGrid(QWidget* parent) : QWidget(parent) {
    installCardAccessible();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

CardGrid::~CardGrid() {
    forgetEntries();
}

void CardGrid::setApps(const std::vector<const AppData*>& apps, const std::shared_ptr<const Metrics>& m) {
    const bool resized = apps.size() != apps_.size();
    // A stand-in answers for its index: when other apps take the indexes, tools read them anew.
    if (!entries_.empty() &&
        (resized || !std::equal(apps.begin(), apps.end(), apps_.begin(),
                                [](const AppData* a, const AppData* b) { return a->app.id == b->app.id; })))
        forgetEntries();
    apps_ = apps;
    metrics_ = m;
    keepFocusedApp();
    needs_ = cardStatNeeds(apps_, *m, font());
    const int minCard = minCardWidth(needs_);
    for (const auto& [index, card] : live_)
        if (size_t(index) < apps_.size()) card->setData(*apps_[size_t(index)], m, needs_);
    if (resized || minCard != minCard_) {
        minCard_ = minCard;
        updateGeometry();
        place();
    } else {
        fill();
    }
}

// The focused card follows its app to its new place, as a view's current item does; the card
// that stood there is put away (fill makes one again if it is in view).
void CardGrid::keepFocusedApp() {
    const auto focused =
        std::find_if(live_.begin(), live_.end(), [](const auto& e) { return e.second->hasFocus(); });
    if (focused == live_.end()) return;
    AppCard* card = focused->second;
    const Text id(card->appId());
    const auto same = [&](const AppData* a) { return a->app.id == id; };
    if (size_t(focused->first) < apps_.size() && same(apps_[size_t(focused->first)])) return;
    const auto now = std::find_if(apps_.begin(), apps_.end(), same);
    if (now == apps_.end()) return;
    const int index = int(now - apps_.begin());
    live_.erase(focused);
    if (const auto there = live_.find(index); there != live_.end()) {
        spare_.push_back(there->second);
        live_.erase(there);
        spare_.back()->hide();
    }
    live_[index] = card;
    card->setGeometry(slot(index));
}

QStringList CardGrid::appIds() const {
    QStringList ids;
    for (const AppData* app : apps_)
        ids.push_back(app->app.id.toQString());
    return ids;
}

int CardGrid::heightForWidth(int width) const {
    const int columns = gridColumns(width, minCard_);
    const int rows = (int(apps_.size()) + columns - 1) / columns;
    return rows == 0 ? 0 : rows * AppCard::cardHeight + (rows - 1) * cardGap;
}

void CardGrid::resizeEvent(QResizeEvent*) {
    place();
}

// Something above the grid grew or shrank: other rows are in view.
void CardGrid::moveEvent(QMoveEvent*) {
    fill();
}

void CardGrid::showEvent(QShowEvent*) {
    watchScrollArea();
    fill();
}

bool CardGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport_ && event->type() == QEvent::Resize) fill();
    return QWidget::eventFilter(watched, event);
}

// The next card may not exist yet: make it, and let the scroll area bring it into view.
bool CardGrid::focusNextPrevChild(bool next) {
    const int focused = indexOf(qobject_cast<AppCard*>(focusWidget()));
    if (focused >= 0) {
        const int index = focused + (next ? 1 : -1);
        if (index >= 0 && index < appCount()) {
            focusApp(index, next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

AppCard* CardGrid::focusApp(int index, Qt::FocusReason reason) {
    if (index < 0 || index >= appCount()) return nullptr;
    AppCard* card = take(index);
    card->setFocus(reason);
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            area->ensureWidgetVisible(card);
            break;
        }
    fill();
    return card;
}

const AppData* CardGrid::appAt(int index) const {
    return index >= 0 && index < appCount() ? apps_[size_t(index)] : nullptr;
}

AppCard* CardGrid::madeCard(int index) const {
    const auto it = live_.find(index);
    return it == live_.end() ? nullptr : it->second;
}

int CardGrid::indexOf(const AppCard* card) const {
    if (!card) return -1;
    for (const auto& [index, made] : live_)
        if (made == card) return index;
    return -1;
}

QAccessibleInterface* CardGrid::accessibleEntry(int index) const {
    if (!appAt(index)) return nullptr;
    if (AppCard* card = madeCard(index)) return QAccessible::queryAccessibleInterface(card);
    if (const auto it = entries_.find(index); it != entries_.end())
        return QAccessible::accessibleInterface(it->second);
    auto* entry = new CardEntryAccessible(const_cast<CardGrid*>(this), index);
    entries_[index] = QAccessible::registerAccessibleInterface(entry);
    return entry;
}

void CardGrid::forgetEntries() {
    for (const auto& [index, id] : entries_)
        QAccessible::deleteAccessibleInterface(id);
    entries_.clear();
}

// The nearest scroll area whose viewport holds the grid decides what is in view.
void CardGrid::watchScrollArea() {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(w);
        if (!area || !area->viewport()->isAncestorOf(this)) continue;
        if (area->viewport() == viewport_) return;
        if (viewport_) viewport_->removeEventFilter(this);
        viewport_ = area->viewport();
        viewport_->installEventFilter(this);
        connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &CardGrid::fill);
        connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, this, &CardGrid::fill);
        return;
    }
}

QRect CardGrid::viewRect() const {
    if (!viewport_) return rect();
    return QRect(mapFrom(viewport_, QPoint(0, 0)), viewport_->size()).intersected(rect());
}

QRect CardGrid::slot(int index) const {
    const int w = cardWidth(width(), columns_);
    const int row = index / columns_, column = index % columns_;
    return {column * (w + cardGap), row * (AppCard::cardHeight + cardGap), w, AppCard::cardHeight};
}

AppCard* CardGrid::take(int index) {
    if (const auto it = live_.find(index); it != live_.end()) return it->second;
    AppCard* card;
    if (!spare_.empty()) {
        card = spare_.back();
        spare_.pop_back();
    } else {
        card = new AppCard(this);
        connect(card, &AppCard::clicked, this, &CardGrid::open);
    }
    live_[index] = card;
    card->setData(*apps_[size_t(index)], metrics_, needs_);
    card->setGeometry(slot(index));
    card->show();
    return card;
}

void CardGrid::place() {
    columns_ = gridColumns(width(), minCard_);
    setMinimumHeight(heightForWidth(width()));
    for (const auto& [index, card] : live_)
        card->setGeometry(slot(index));
    fill();
}

// Hiding a focused card moves the focus, which may scroll and so ask for another fill: it runs
// after this one rather than inside it.
void CardGrid::fill() {
    if (filling_) {
        fillAgain_ = true;
        return;
    }
    filling_ = true;
    do {
        fillAgain_ = false;
        fillOnce();
    } while (fillAgain_);
    filling_ = false;
}

void CardGrid::fillOnce() {
    if (!viewport_) watchScrollArea();
    const int count = int(apps_.size());
    const int rowStep = AppCard::cardHeight + cardGap;
    // One row beyond each edge, so Tab and the arrows always have a card to move to.
    const QRect view = viewRect().adjusted(0, -rowStep, 0, rowStep);
    int first = 0, last = -1;
    if (!view.isEmpty() && count > 0) {
        first = std::max(0, view.top() / rowStep) * columns_;
        last = std::min(count - 1, (std::max(0, view.bottom()) / rowStep + 1) * columns_ - 1);
    }
    std::vector<AppCard*> gone;
    for (auto it = live_.begin(); it != live_.end();) {
        const auto [index, card] = *it;
        const bool keep =
            index < count && ((index >= first && index <= last) || card->window()->focusWidget() == card);
        if (keep) {
            ++it;
            continue;
        }
        gone.push_back(card);
        it = live_.erase(it);
    }
    spare_.insert(spare_.end(), gone.begin(), gone.end());
    for (AppCard* card : gone)
        card->hide();
    bool changed = !gone.empty();
    for (int i = first; i <= last; ++i)
        if (!live_.contains(i)) {
            take(i);
            changed = true;
        }
    if (!changed && cards_.size() == live_.size()) return;
    cards_.clear();
    for (const auto& [index, card] : live_)
        cards_.push_back(card);
    // Tab goes through the cards in the apps' order, whichever widget shows which app.
    std::vector<AppCard*> chain = cards_;
    chain.insert(chain.end(), spare_.begin(), spare_.end());
    if (chain.empty()) return;
    if (!chainHead_ || std::find(chain.begin(), chain.end(), chainHead_) == chain.end())
        chainHead_ = chain.front();
    QWidget* before = chainHead_->previousInFocusChain();
    if (before != chain.front()) QWidget::setTabOrder(before, chain.front());
    for (size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
    chainHead_ = chain.front();
}

} // namespace veyra
