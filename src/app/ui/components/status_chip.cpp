#include "ui/components/status_chip.h"

#include "ui/components/status_look.h"
#include "ui/style/metrics.h"

#include <QCursor>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <cmath>

namespace veyra {

namespace {

using Metrics = style::StatusChipMetrics;
const Metrics& measures(bool compact) {
    return compact ? style::statusChipCompact : style::statusChip;
}
QFont labelFont(QFont base, bool compact) {
    base.setPointSize(measures(compact).textPoints);
    base.setWeight(QFont::DemiBold);
    return base;
}

} // namespace

StatusChip::StatusChip(AppStatus status, bool compact, QWidget* parent)
    : QWidget(parent), status_(status), compact_(compact) {
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    helpTimer_.setSingleShot(true);
    helpTimer_.setInterval(400);
    connect(&helpTimer_, &QTimer::timeout, this, [this] {
        if (underMouse()) QToolTip::showText(QCursor::pos(), statusHelp(status_), this);
    });
    updateTexts();
}

void StatusChip::setStatus(AppStatus status) {
    if (status == status_) return;
    status_ = status;
    updateTexts();
    updateGeometry();
    update();
}

void StatusChip::updateTexts() {
    setAccessibleName(statusLabel(status_));
    setAccessibleDescription(statusHelp(status_));
}

QSize StatusChip::sizeFor(const QFont& base, AppStatus status, bool compact) {
    const Metrics& m = measures(compact);
    const QFontMetricsF fm(labelFont(base, compact));
    return {m.padX * 2 + m.icon + m.gap + int(std::ceil(fm.horizontalAdvance(statusLabel(status)))),
            m.height};
}

QSize StatusChip::sizeHint() const {
    return sizeFor(font(), status_, compact_);
}

QSize StatusChip::minimumSizeHint() const {
    return sizeHint(); // a status label is never cut
}

DrawnText StatusChip::label(const QRect& rect, AppStatus status, bool compact, const QFont& base) {
    const Metrics& m = measures(compact);
    const int textLeft = rect.left() + m.padX + m.icon + m.gap;
    return {QRectF(textLeft, rect.top(), rect.right() + 1 - m.padX - textLeft, rect.height()),
            statusLabel(status), labelFont(base, compact)};
}

void StatusChip::paint(QPainter& p, const QRect& rect, AppStatus status, bool compact, const QFont& base) {
    const Metrics& m = measures(compact);
    const QColor colour = statusColor(status);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = colour;
    fill.setAlphaF(0.14f);
    QColor outline = colour;
    outline.setAlphaF(0.35f);
    const QRectF pill = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(outline, 1));
    p.setBrush(fill);
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    const QRect icon(rect.left() + m.padX, rect.top() + (rect.height() - m.icon) / 2, m.icon, m.icon);
    paintStatusIcon(p, icon, status);
    drawText(p, label(rect, status, compact, base), colour);
    p.restore();
}

QRect StatusChip::chipRect() const {
    QRect r = rect();
    r.setWidth(std::min(r.width(), sizeHint().width()));
    r.setHeight(measures(compact_).height);
    r.moveTop((height() - r.height()) / 2);
    return r;
}

std::vector<DrawnText> StatusChip::drawnTexts() const {
    return {label(chipRect(), status_, compact_, font())};
}

void StatusChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, chipRect(), status_, compact_, font());
}

bool StatusChip::event(QEvent* event) {
    // The help 400 ms after the pointer arrives, not after the style's own delay.
    switch (event->type()) {
    case QEvent::Enter:
        helpTimer_.start();
        break;
    case QEvent::Leave:
        helpTimer_.stop();
        QToolTip::hideText();
        break;
    case QEvent::ToolTip:
        return true;
    default:
        break;
    }
    return QWidget::event(event);
}

} // namespace veyra
