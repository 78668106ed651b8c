#pragma once

#include <QColor>

class QApplication;

namespace veyra::theme {

// Every colour and size of the screens lives here.
inline const QColor background{0x0D, 0x11, 0x17};
inline const QColor panel{0x16, 0x1B, 0x22};
inline const QColor raised{0x1C, 0x23, 0x30};
inline const QColor border{0x2A, 0x32, 0x40};
inline const QColor muted{0x8B, 0x94, 0x9E};
inline const QColor text{0xE6, 0xED, 0xF3};
inline const QColor green{0x3F, 0xB9, 0x50};
inline const QColor amber{0xD2, 0x99, 0x22};
inline const QColor red{0xF8, 0x51, 0x49};
inline const QColor blue{0x58, 0xA6, 0xFF};

inline constexpr int radius = 8;
inline constexpr int spacing = 12;
inline constexpr int fontSize = 13;

// Fusion style, one dark palette and one stylesheet for the whole program.
void apply(QApplication& app);

} // namespace veyra::theme
