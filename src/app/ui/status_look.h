#pragma once

#include "data/model/models.h"

#include <QColor>
#include <QString>

namespace veyra {

// The status vocabulary as the widgets draw it.
QString statusLabel(AppStatus status);
QColor statusColor(AppStatus status);
QString statusHelp(AppStatus status);
// A glyph that stands for the status where no icon font is at hand.
QString statusGlyph(AppStatus status);

} // namespace veyra
