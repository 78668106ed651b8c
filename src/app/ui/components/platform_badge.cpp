#include "ui/components/platform_badge.h"

#include "ui/components/accessible.h"
#include "ui/style/tokens.h"

#include <QPainter>
#include <QPainterPath>

namespace veyra {

namespace {

// Our own small figures, drawn in a 100-unit square and scaled into place. (Boolean path
// operations flatten curves at the path's own scale, so a unit square would give polygons.)
QPainterPath androidFigure() {
    QPainterPath head;
    // A half disc with a flat chin.
    head.moveTo(14, 56);
    head.arcTo(QRectF(14, 22, 72, 68), 180, -180);
    head.closeSubpath();
    QPainterPath antennae;
    antennae.moveTo(30, 18);
    antennae.lineTo(38, 31);
    antennae.moveTo(70, 18);
    antennae.lineTo(62, 31);
    QPainterPathStroker stroke;
    stroke.setWidth(6);
    stroke.setCapStyle(Qt::RoundCap);
    head = head.united(stroke.createStroke(antennae));
    QPainterPath eyes;
    eyes.addEllipse(QPointF(36, 44), 4.5, 4.5);
    eyes.addEllipse(QPointF(64, 44), 4.5, 4.5);
    head = head.subtracted(eyes);
    QPainterPath body;
    body.addRoundedRect(QRectF(14, 61, 72, 30), 8, 8);
    return head.united(body);
}

QPainterPath appleFigure() {
    QPainterPath fruit;
    fruit.addEllipse(QRectF(12, 28, 42, 64));
    fruit.addEllipse(QRectF(40, 28, 42, 64));
    QPainterPath middle;
    middle.addRoundedRect(QRectF(14, 36, 66, 50), 20, 20);
    fruit = fruit.united(middle);
    // The bite on the right and the dimple on top.
    QPainterPath cuts;
    cuts.addEllipse(QPointF(90, 54), 14, 15);
    cuts.addEllipse(QPointF(47, 25), 7, 6);
    fruit = fruit.subtracted(cuts);
    QPainterPath leaf;
    leaf.moveTo(48, 24);
    leaf.cubicTo(46, 12, 56, 4, 66, 3);
    leaf.cubicTo(67, 15, 58, 23, 48, 24);
    return fruit.united(leaf);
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
    tr.scale(side / 100, side / 100);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ios ? style::color::text : style::color::good);
    // Built once: rows of a long list paint many badges.
    static const QPainterPath android = androidFigure();
    static const QPainterPath apple = appleFigure();
    painter.drawPath(tr.map(ios ? apple : android));
    painter.restore();
}

void PlatformBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int s = std::min(width(), height());
    paint(p, QRectF((width() - s) / 2.0, (height() - s) / 2.0, s, s), platform_);
}

} // namespace veyra
