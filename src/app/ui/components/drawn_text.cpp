#include "ui/components/drawn_text.h"

#include <QFontMetricsF>
#include <QPainter>

namespace veyra {

double DrawnText::needed() const {
    return QFontMetricsF(font).horizontalAdvance(text);
}

void drawText(QPainter& p, const DrawnText& d, const QColor& ink) {
    p.setFont(d.font);
    p.setPen(ink);
    const QFontMetricsF fm(d.font);
    const QString shown = fm.horizontalAdvance(d.text) <= d.rect.width() + 0.5
                              ? d.text
                              : fm.elidedText(d.text, Qt::ElideRight, d.rect.width());
    p.drawText(d.rect, int(d.align), shown);
}

} // namespace veyra
