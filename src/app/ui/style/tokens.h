#pragma once

#include <QColor>
#include <QFont>
#include <QtGlobal>

// The design tokens: every colour, type size, spacing, radius and duration the screens use.
// Widgets read these; none sets a colour or a size of its own by literal.
namespace veyra::style {

namespace color {
inline const QColor background{0x0D, 0x11, 0x17};
inline const QColor panel{0x16, 0x1B, 0x22};
inline const QColor raised{0x1C, 0x23, 0x30}; // placeholders, tooltips
inline const QColor border{0x2A, 0x32, 0x40}; // borders and chart grid
inline const QColor muted{0x8B, 0x94, 0x9E};  // labels, notes, empty texts
inline const QColor text{0xE6, 0xED, 0xF3};
inline const QColor good{0x3F, 0xB9, 0x50}; // rising, revenue, Google Play
inline const QColor warn{0xD2, 0x99, 0x22}; // close to a threshold; filled stars
inline const QColor bad{0xF8, 0x51, 0x49};  // at or above a threshold, falling, errors
inline const QColor info{0x58, 0xA6, 0xFF}; // installs chart, links, focus

// Status colours come from the figures as 0xRRGGBB.
inline QColor rgb(quint32 value) {
    return QColor::fromRgb(QRgb(0xFF000000u | (value & 0xFFFFFFu)));
}
// The same colour at an opacity (0..1).
inline QColor alpha(QColor c, qreal opacity) {
    c.setAlphaF(float(opacity));
    return c;
}
} // namespace color

// Type sizes in logical pixels.
namespace type {
inline constexpr int axis = 11;    // chart axis labels
inline constexpr int small = 12;   // notes, change lines, tooltips
inline constexpr int body = 13;    // labels, panel titles, body text
inline constexpr int heading = 17; // section headings
inline constexpr int title = 22;   // page titles
inline constexpr int value = 26;   // KPI values
} // namespace type

namespace space {
inline constexpr int xs = 4;
inline constexpr int s = 8;
inline constexpr int m = 12;
inline constexpr int l = 16; // panel padding
inline constexpr int xl = 24;
} // namespace space

namespace radius {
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
