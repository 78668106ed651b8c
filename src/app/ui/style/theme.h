#pragma once

#include "ui/style/tokens.h"

class QApplication;

namespace veyra::theme {

// The first pages' names for the tokens in ui/style/tokens.h.
inline const QColor& background = style::color::background;
inline const QColor& panel = style::color::panel;
inline const QColor& raised = style::color::raised;
inline const QColor& border = style::color::border;
inline const QColor& muted = style::color::muted;
inline const QColor& text = style::color::text;
inline const QColor& green = style::color::good;
inline const QColor& amber = style::color::warn;
inline const QColor& red = style::color::bad;
inline const QColor& blue = style::color::info;

inline constexpr int radius = style::radius::control;
inline constexpr int spacing = style::space::m;
inline constexpr int fontSize = style::type::body;

// Fusion style, one dark palette and the one stylesheet for the whole program.
void apply(QApplication& app);

} // namespace veyra::theme
