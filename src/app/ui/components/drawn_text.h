#pragma once

#include <QFont>
#include <QRectF>
#include <QString>
#include <Qt>
#include <vector>

class QPainter;
class QColor;

namespace veyra {

// One text a painted widget draws: where (in the widget's coordinates), in which font, and
// whether it may be shortened with an ellipsis. Figures, status labels and headings may not:
// a layout that cannot give them their width is wrong, and tests ask for this list to say so.
struct DrawnText {
    QRectF rect;
    QString text;
    QFont font;
    bool mayElide = false;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;

    // The width the text needs in its font.
    double needed() const;
    bool fits() const { return needed() <= rect.width() + 0.5; }
};

// A painted widget that can say what it will draw. Painting draws exactly this list.
class DrawsTexts {
public:
    virtual ~DrawsTexts() = default;
    virtual std::vector<DrawnText> drawnTexts() const = 0;
};

// Draws `d` in `ink`, with an ellipsis when it does not fit.
void drawText(QPainter& p, const DrawnText& d, const QColor& ink);

} // namespace veyra
