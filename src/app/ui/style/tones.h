#pragma once

#include "figures/status_info.h"

#include <QColor>
#include <QString>
#include <array>

// The one map from a status tone to its colour: every status colour on screen comes through it.
namespace veyra::style {

inline constexpr std::array<StatusTone, 6> statusTones{StatusTone::good,   StatusTone::info,
                                                       StatusTone::bad,    StatusTone::warn,
                                                       StatusTone::accent, StatusTone::muted};

QColor toneColor(StatusTone tone);
// The value of the `tone` property that the style sheet's selectors match ("good", "muted", ...).
QString toneName(StatusTone tone);

} // namespace veyra::style
