#include "ui/components/elided_label.h"

#include <QPainter>

namespace veyra {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize ElidedLabel::minimumSizeHint() const {
    // Room for an ellipsis and a letter or two.
    return {fontMetrics().horizontalAdvance(QStringLiteral("W…")), QLabel::minimumSizeHint().height()};
}

std::vector<DrawnText> ElidedLabel::drawnTexts() const {
    return {{QRectF(contentsRect()), text(), font(), true, alignment()}};
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
    // Whole, the label paints itself (a selection shows); shortened, it is drawn here.
    if (drawnTexts().front().fits()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    for (const DrawnText& d : drawnTexts())
        drawText(p, d, palette().color(foregroundRole()));
}

} // namespace veyra
