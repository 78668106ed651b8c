#include "ui/components/status_look.h"

#include "figures/status_info.h"
#include "ui/style/icons.h"
#include "ui/style/tones.h"

namespace veyra {

QString statusLabel(AppStatus status) {
    return statusInfo(status).label;
}

QColor statusColor(AppStatus status) {
    return style::toneColor(statusInfo(status).tone);
}

QString statusHelp(AppStatus status) {
    return statusInfo(status).help;
}

void paintStatusIcon(QPainter& painter, const QRectF& rect, AppStatus status) {
    const StatusInfo info = statusInfo(status);
    style::icons::paint(painter, rect, info.icon, style::toneColor(info.tone));
}

} // namespace veyra
