#include "ui/components/platform_badge.h"

#include "ui/components/accessible.h"
#include "ui/style/tokens.h"

#include <QPainter>
#include <QPainterPath>

namespace veyra {

namespace {

// Our own small figures, drawn in a unit square (0..1) and scaled into place.
QPainterPath androidFigure() {
    QPainterPath p;
    // Head: a half disc with a flat chin.
    p.moveTo(0.14, 0.56);
    p.arcTo(QRectF(0.14, 0.22, 0.72, 0.68), 180, -180);
    p.closeSubpath();
    // Antennae.
    QPainterPath ant;
    ant.moveTo(0.30, 0.20);
    ant.lineTo(0.38, 0.33);
    ant.moveTo(0.70, 0.20);
    ant.lineTo(0.62, 0.33);
    QPainterPathStroker st;
    st.setWidth(0.06);
    st.setCapStyle(Qt::RoundCap);
    p = p.united(st.createStroke(ant));
    // Eyes, cut out.
    QPainterPath eyes;
    eyes.addEllipse(QPointF(0.36, 0.45), 0.045, 0.045);
    eyes.addEllipse(QPointF(0.64, 0.45), 0.045, 0.045);
    p = p.subtracted(eyes);
    // Body below the head.
    QPainterPath body;
    body.addRoundedRect(QRectF(0.14, 0.61, 0.72, 0.30), 0.08, 0.08);
    return p.united(body);
}

QPainterPath appleFigure() {
    QPainterPath body;
    body.addEllipse(QRectF(0.12, 0.28, 0.42, 0.64));
    body.addEllipse(QRectF(0.40, 0.28, 0.42, 0.64));
    QPainterPath fruit;
    fruit.addRoundedRect(QRectF(0.14, 0.36, 0.66, 0.50), 0.2, 0.2);
    body = body.united(fruit);
    // The bite on the right and the dimple on top.
    QPainterPath bite;
    bite.addEllipse(QPointF(0.90, 0.54), 0.14, 0.15);
    bite.addEllipse(QPointF(0.47, 0.24), 0.07, 0.06);
    body = body.subtracted(bite);
    // Leaf.
    QPainterPath leaf;
    leaf.moveTo(0.48, 0.26);
    leaf.cubicTo(0.46, 0.12, 0.56, 0.05, 0.66, 0.04);
    leaf.cubicTo(0.67, 0.16, 0.58, 0.25, 0.48, 0.26);
    return body.united(leaf);
}

} // namespace

PlatformBadge::PlatformBadge(StorePlatform platform, int size, QWidget* parent)
    : QWidget(parent), platform_(platform), size_(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setData(platform);
}

QString PlatformBadge::storeName(StorePlatform platform) {
    return platform == StorePlatform::ios ? QStringLiteral("App Store") : QStringLiteral("Google Play");
}

void PlatformBadge::setData(StorePlatform platform) {
    platform_ = platform;
    setToolTip(storeName(platform));
    setAccessible(this, QAccessible::Graphic, storeName(platform));
    update();
}

void PlatformBadge::paint(QPainter& painter, const QRectF& rect, StorePlatform platform) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(style::color::border, 1));
    painter.setBrush(style::color::background);
    painter.drawEllipse(r);
    const double side = 0.62 * std::min(rect.width(), rect.height());
    const QRectF box(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    const bool ios = platform == StorePlatform::ios;
    QTransform tr;
    tr.translate(box.left(), box.top());
    tr.scale(side, side);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ios ? style::color::text : style::color::good);
    painter.drawPath(tr.map(ios ? appleFigure() : androidFigure()));
    painter.restore();
}

void PlatformBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int s = std::min(width(), height());
    paint(p, QRectF((width() - s) / 2.0, (height() - s) / 2.0, s, s), platform_);
}

} // namespace veyra
