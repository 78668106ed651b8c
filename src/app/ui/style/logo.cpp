#include "ui/style/logo.h"

#include "ui/style/tokens.h"

#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace veyra::style {

namespace {

class LogoEngine : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        paintLogo(*painter, rect);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode, QIcon::State, qreal scale) override {
        QPixmap pm(size); // device pixels, as QIcon asks
        pm.setDevicePixelRatio(scale);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paintLogo(p, QRectF(QPointF(), QSizeF(size) / scale));
        return pm;
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {{16, 16}, {32, 32}, {64, 64}, {256, 256}};
    }
    QIconEngine* clone() const override { return new LogoEngine; }
};

} // namespace

void paintLogo(QPainter& painter, const QRectF& rect) {
    const double s = std::min(rect.width(), rect.height());
    const QRectF box(rect.center().x() - s / 2, rect.center().y() - s / 2, s, s);
    auto at = [&](double x, double y) { return QPointF(box.left() + x * s, box.top() + y * s); };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient bg(box.topLeft(), box.bottomRight());
    bg.setColorAt(0, color::raised);
    bg.setColorAt(1, color::background);
    painter.setPen(QPen(color::border, std::max(1.0, s / 64)));
    painter.setBrush(bg);
    const double inset = std::max(0.5, s / 128);
    painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), 0.22 * s, 0.22 * s);

    // The V: down to the valley, then up as a chart with one small dip on the way.
    const QPointF pts[] = {at(0.20, 0.26), at(0.43, 0.74), at(0.56, 0.50), at(0.65, 0.58), at(0.80, 0.26)};
    QPainterPath rise;
    rise.moveTo(pts[1]);
    for (int i = 2; i < 5; ++i)
        rise.lineTo(pts[i]);
    QPainterPath area = rise;
    area.lineTo(at(0.80, 0.74));
    area.closeSubpath();
    QLinearGradient fill(at(0, 0.26), at(0, 0.74));
    fill.setColorAt(0, color::alpha(color::good, 0.35));
    fill.setColorAt(1, color::alpha(color::good, 0.0));
    painter.fillPath(area, fill);

    const double w = std::max(1.5, 0.075 * s);
    painter.setPen(QPen(color::info, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(pts[0], pts[1]);
    painter.setPen(QPen(color::good, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(rise);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color::text);
    painter.drawEllipse(pts[4], w * 0.75, w * 0.75);
    painter.restore();
}

QImage logoImage(int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintLogo(p, QRectF(0, 0, pixels, pixels));
    return image;
}

QIcon logoIcon() {
    return QIcon(new LogoEngine);
}

} // namespace veyra::style
