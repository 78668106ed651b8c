#include "ui/components/status_look.h"

#include "figures/status_info.h"
#include "ui/style/icons.h"

namespace veyra {

QString statusLabel(AppStatus status) {
    return statusInfo(status).label;
}

QColor statusColor(AppStatus status) {
    return QColor(QRgb(statusInfo(status).color));
}

QString statusHelp(AppStatus status) {
    return statusInfo(status).help;
}

void paintStatusIcon(QPainter& painter, const QRectF& rect, AppStatus status) {
    const StatusInfo info = statusInfo(status);
    style::icons::paint(painter, rect, info.icon, QColor(QRgb(info.color)));
}

} // namespace veyra
