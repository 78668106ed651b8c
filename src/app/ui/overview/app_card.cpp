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
#include "ui/style/theme.h"
#include "ui/style/tokens.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace veyra {

namespace {

// The banner asks for 640 px wide; a larger answer is kept at that width (twice the banner's height).
const QSize bannerPixels(640, 2 * AppCard::bannerHeight);

QColor withAlpha(QColor c, double a) {
    c.setAlphaF(float(a));
    return c;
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

QAccessibleInterface* cardAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("veyra::AppCard") && object && object->isWidgetType())
        return new CardAccessible(static_cast<AppCard*>(object));
    return nullptr;
}

} // namespace

AppCard::AppCard(QWidget* parent) : QWidget(parent) {
    static const bool registered = [] {
        QAccessible::installFactory(cardAccessible);
        return true;
    }();
    Q_UNUSED(registered);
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

void AppCard::setData(const AppData& app, std::shared_ptr<const Metrics> m) {
    app_ = app;
    metrics_ = std::move(m);
    shown_.reset();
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
    const Shown& s = shown();
    // A dash is no word to a screen reader.
    auto spoken = [](const QString& v) { return v == QStringLiteral("—") ? t("veri yok", "no data") : v; };
    return statusLabel(s.status) + QStringLiteral(", ") + t("Kazanç", "Revenue") + QStringLiteral(" ") +
           spoken(s.figures.revenue) + QStringLiteral(", ") + t("Yükleme", "Installs") + QStringLiteral(" ") +
           spoken(s.figures.installs) + QStringLiteral(", ") + t("Çökme", "Crashes") + QStringLiteral(" ") +
           spoken(fmtPct(s.figures.crash)) + QStringLiteral(", ") + t("Puan", "Rating") +
           QStringLiteral(" ") + spoken(s.figures.rating);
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

void AppCard::paintEvent(QPaintEvent*) {
    const Shown& shown = this->shown();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = statusColor(shown.status);
    // Room for the lift and the shadow inside the widget.
    const QRectF card = QRectF(rect()).adjusted(0.5, 2.5 - 2 * lift_, -0.5, -6.5 - 2 * lift_ + 2);
    if (lift_ > 0) {
        for (int i = 6; i >= 1; --i) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(Qt::black, 0.35 * lift_ / 10));
            p.drawRoundedRect(card.translated(0, 8 * lift_ * i / 6).adjusted(-i / 2.0, 0, i / 2.0, i / 2.0),
                              12, 12);
        }
    }
    QPainterPath shape;
    shape.addRoundedRect(card, 12, 12);
    const QColor base = theme::panel;
    const QColor lighter = theme::raised;
    const QColor background = QColor::fromRgbF(base.redF() + (lighter.redF() - base.redF()) * lift_,
                                               base.greenF() + (lighter.greenF() - base.greenF()) * lift_,
                                               base.blueF() + (lighter.blueF() - base.blueF()) * lift_);
    p.fillPath(shape, background);

    p.save();
    p.setClipPath(shape);
    const QRectF banner(card.left(), card.top(), card.width(), bannerHeight);
    QLinearGradient gradient(banner.topLeft(), banner.bottomRight());
    gradient.setColorAt(0, withAlpha(colour, 0.28));
    gradient.setColorAt(1, background);
    p.fillRect(banner, gradient);
    if (const QImage picture = pictureFor(shown.bannerUrl, bannerPixels, this); !picture.isNull()) {
        // Cover the banner, cropped to its proportions.
        const QSizeF scaled = QSizeF(picture.size()).scaled(banner.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(banner.center().x() - scaled.width() / 2,
                           banner.center().y() - scaled.height() / 2, scaled.width(), scaled.height()),
                    picture);
    }
    QLinearGradient shade(banner.topLeft(), banner.bottomLeft());
    shade.setColorAt(0.45, Qt::transparent);
    shade.setColorAt(1, withAlpha(Qt::black, 0.8));
    p.fillRect(banner, shade);
    p.restore();

    // The chip at the top right on a dark rounded backing.
    const QSize chip = StatusChip::sizeFor(font(), shown.status, true);
    const QRect chipRect(int(card.right()) - chip.width() - 12, int(card.top()) + 10, chip.width(),
                         chip.height());
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(Qt::black, 0.55));
    p.drawRoundedRect(QRectF(chipRect).adjusted(-3, -3, 3, 3), 12, 12);
    StatusChip::paint(p, chipRect, shown.status, true);

    // Identity: icon with the platform badge, title, subtitle.
    const QRectF icon(card.left() + 14, banner.bottom() + 12, 44, 44);
    AppIcon::paint(p, icon, shown.title, pictureFor(shown.iconUrl, appIconPixels(44), this));
    PlatformBadge::paint(p, QRectF(icon.right() - 12, icon.bottom() - 12, 18, 18), shown.platform);
    QFont f;

    const QRectF texts(icon.right() + 12, icon.top(), card.right() - icon.right() - 26, icon.height());
    f = font();
    f.setPixelSize(14);
    f.setWeight(QFont::Bold);
    p.setFont(f);
    p.setPen(theme::text);
    p.drawText(QRectF(texts.left(), texts.top() + 2, texts.width(), 20), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(shown.title, Qt::ElideRight, int(texts.width())));
    f = font();
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(theme::muted);
    p.drawText(QRectF(texts.left(), texts.top() + 24, texts.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(shown.subtitle, Qt::ElideRight, int(texts.width())));

    const double dividerY = icon.bottom() + 12;
    p.setPen(QPen(theme::border, 1));
    p.drawLine(QPointF(card.left() + 14, dividerY), QPointF(card.right() - 14, dividerY));

    struct Stat {
        QString label, value;
        QColor colour;
    };
    const Stat stats[] = {
        {t("Kazanç", "Revenue"), shown.figures.revenue, shown.figures.earned ? theme::green : theme::muted},
        {t("Yükleme", "Installs"), shown.figures.installs,
         shown.figures.installs == QStringLiteral("—") ? theme::muted : theme::text},
        {t("Çökme", "Crashes"), fmtPct(shown.figures.crash), rateColor(shown.figures.crash, crashThreshold)},
        {t("Puan", "Rating"), shown.figures.rating, shown.figures.rated ? theme::amber : theme::muted},
    };
    const double statWidth = (card.width() - 28) / 4;
    for (int i = 0; i < 4; ++i) {
        const QRectF cell(card.left() + 14 + i * statWidth, dividerY + 10, statWidth - 6, 40);
        f = font();
        f.setPixelSize(11);
        p.setFont(f);
        p.setPen(theme::muted);
        p.drawText(QRectF(cell.left(), cell.top(), cell.width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(stats[i].label, Qt::ElideRight, int(cell.width())));
        f.setPixelSize(14);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(stats[i].colour);
        p.drawText(QRectF(cell.left(), cell.top() + 18, cell.width(), 20), Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(stats[i].value, Qt::ElideRight, int(cell.width())));
    }

    const QColor edge = lift_ > 0 ? withAlpha(colour, 0.5) : theme::border;
    p.setPen(QPen(hasFocus() ? theme::blue : edge, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

CardGrid::CardGrid(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CardGrid::setApps(const std::vector<const AppData*>& apps, const std::shared_ptr<const Metrics>& m) {
    const bool resized = apps.size() != cards_.size();
    while (cards_.size() > apps.size()) {
        delete cards_.back();
        cards_.pop_back();
    }
    while (cards_.size() < apps.size()) {
        auto* card = new AppCard(this);
        connect(card, &AppCard::clicked, this, &CardGrid::open);
        card->show();
        cards_.push_back(card);
    }
    for (size_t i = 0; i < apps.size(); ++i)
        cards_[i]->setData(*apps[i], m);
    if (resized) {
        updateGeometry();
        place();
    }
}

int CardGrid::heightForWidth(int width) const {
    const int columns = gridColumns(width);
    const int rows = (int(cards_.size()) + columns - 1) / columns;
    return rows == 0 ? 0 : rows * AppCard::cardHeight + (rows - 1) * cardGap;
}

void CardGrid::resizeEvent(QResizeEvent*) {
    place();
}

void CardGrid::place() {
    columns_ = gridColumns(width());
    const int w = cardWidth(width(), columns_);
    for (size_t i = 0; i < cards_.size(); ++i) {
        const int row = int(i) / columns_, column = int(i) % columns_;
        cards_[i]->setGeometry(column * (w + cardGap), row * (AppCard::cardHeight + cardGap), w,
                               AppCard::cardHeight);
    }
    setMinimumHeight(heightForWidth(width()));
}

} // namespace veyra
