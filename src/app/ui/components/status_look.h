#pragma once

#include "data/model/models.h"

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace veyra {

// The status vocabulary as the widgets draw it.
QString statusLabel(AppStatus status);
QColor statusColor(AppStatus status); // through style::toneColor
QString statusHelp(AppStatus status);
// The status icon in the status colour, centred in `rect`.
void paintStatusIcon(QPainter& painter, const QRectF& rect, AppStatus status);

} // namespace veyra
