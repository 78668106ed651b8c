#include "ui/settings/toggle_switch.h"

#include "ui/style/tokens.h"

#include <QPainter>

namespace veyra {

using namespace veyra::style;

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

QSize ToggleSwitch::sizeHint() const {
    return {40, 22};
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal r = track.height() / 2;
    p.setPen(hasFocus() ? QPen(color::info, 1) : QPen(isChecked() ? color::good : color::border, 1));
    p.setBrush(isChecked() ? color::alpha(color::good, 0.85) : color::raised);
    p.drawRoundedRect(track, r, r);
    const qreal knob = track.height() - 6;
    const qreal x = isChecked() ? track.right() - 3 - knob : track.left() + 3;
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? color::text : color::muted);
    p.drawEllipse(QRectF(x, track.top() + 3, knob, knob));
}

} // namespace veyra
