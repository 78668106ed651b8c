#pragma once

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QtGlobal>

// The design tokens: every colour, type size, spacing, radius and duration the screens use.
// Widgets read these; none sets a colour or a size of its own by literal.
namespace veyra::style {

namespace color {
inline const QColor background{0x0D, 0x11, 0x17};
inline const QColor panel{0x16, 0x1B, 0x22};
inline const QColor raised{0x1C, 0x23, 0x30};       // placeholders, tooltips, hovered rows
inline const QColor selected = raised.lighter(125); // the selected row of a list
inline const QColor border{0x2A, 0x32, 0x40};       // borders and chart grid
inline const QColor muted{0x8B, 0x94, 0x9E};        // labels, notes, empty texts
inline const QColor text{0xE6, 0xED, 0xF3};
inline const QColor good{0x3F, 0xB9, 0x50};   // rising, revenue, Google Play
inline const QColor warn{0xD2, 0x99, 0x22};   // close to a threshold; filled stars
inline const QColor bad{0xF8, 0x51, 0x49};    // at or above a threshold, falling, errors
inline const QColor info{0x58, 0xA6, 0xFF};   // installs chart, links, picked controls
inline const QColor accent{0xA3, 0x71, 0xF7}; // the testing status
inline const QColor focus{0x3D, 0xDB, 0xD9};  // the keyboard focus ring: a hue no picked look uses
inline const QColor shadow{0x00, 0x00, 0x00}; // shadows and shades over pictures, always at an opacity

// The same colour at an opacity (0..1).
inline QColor alpha(QColor c, qreal opacity) {
    c.setAlphaF(float(opacity));
    return c;
}
// From `from` (at 0) to `to` (at 1), opaque.
inline QColor mix(const QColor& from, const QColor& to, qreal at) {
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * at),
                            float(from.greenF() + (to.greenF() - from.greenF()) * at),
                            float(from.blueF() + (to.blueF() - from.blueF()) * at));
}
} // namespace color

// Type sizes in logical pixels.
namespace type {
inline constexpr int badge = 10;     // counts on an icon
inline constexpr int axis = 11;      // chart axis labels
inline constexpr int label = 11;     // labels over figures, panel titles, column heads, footnotes
inline constexpr int small = 12;     // notes, change lines, tooltips, subtitles
inline constexpr int body = 13;      // labels, panel titles, body text
inline constexpr int cardTitle = 14; // a card's title and figures
inline constexpr int dialogTitle = 16;
inline constexpr int heading = 17;      // section headings, the product name
inline constexpr int title = 22;        // page titles
inline constexpr int compactTitle = 18; // page titles in a narrow top bar: an app's name keeps its room
inline constexpr int value = 26;        // KPI values
// In points: the platform's fixed-width font, for crash reports.
inline constexpr int reportPoints = 12;
} // namespace type

namespace space {
inline constexpr int xxs = 2; // a title and the line under it
inline constexpr int xs = 4;
inline constexpr int s = 8;
inline constexpr int item = 10; // between the items of a bar or of a framed panel
inline constexpr int m = 12;
inline constexpr int tile = 14; // between cards, and between figures side by side
inline constexpr int l = 16;    // panel padding
inline constexpr int xl = 24;
} // namespace space

// Margins of whole areas (left, top, right, bottom).
namespace inset {
inline constexpr QMargins page{24, 20, 24, 24};  // the overview's column
inline constexpr QMargins panel{18, 14, 18, 16}; // the overview's framed panels
inline constexpr QMargins topBar{20, 12, 16, 12};
} // namespace inset

// Heights of controls that stand side by side, frame included.
namespace size {
inline constexpr int control = 30;            // segments (range, view) and menu buttons
inline constexpr int topBarShortRanges = 900; // a top bar narrower names the ranges short
} // namespace size

namespace radius {
inline constexpr int bar = 2;     // thin progress lines
inline constexpr int tag = 5;     // words drawn as keys inside a line of text
inline constexpr int row = 6;     // list rows, chart tooltips
inline constexpr int control = 8; // buttons, fields, error box
inline constexpr int card = 12;   // panels and cards
} // namespace radius

namespace motion {
inline constexpr int chartMs = 150; // chart data transition, linear
inline constexpr int hoverMs = 140; // card hover, ease-out
inline constexpr int pageMs = 220;  // page transition, fade and slide
// The one switch for every animation; off in tests and screenshots.
bool enabled();
void setEnabled(bool on);
} // namespace motion

// Fonts: the application's family at a size and weight. `figures` picks a family whose digits
// all have the same advance, for values that line up in columns or change in place.
QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);
QFont figureFont(int pixelSize, QFont::Weight weight = QFont::Normal);
// The family of figureFont (registered from the system; tested to have tabular digits).
QString figureFamily();

} // namespace veyra::style
