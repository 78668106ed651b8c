#include "ui/status_look.h"

#include "figures/status_info.h"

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

QString statusGlyph(AppStatus status) {
    switch (status) {
    case AppStatus::live:
        return QStringLiteral("✔");
    case AppStatus::pending:
        return QStringLiteral("⌛");
    case AppStatus::rejected:
        return QStringLiteral("⛔");
    case AppStatus::removed:
        return QStringLiteral("⊖");
    case AppStatus::testing:
        return QStringLiteral("⚗");
    case AppStatus::draft:
        return QStringLiteral("✎");
    case AppStatus::notLive:
        return QStringLiteral("⊘");
    case AppStatus::unknown:
        break;
    }
    return QStringLiteral("?");
}

} // namespace veyra
