#include "data/refresh/status_labels.h"

#include "l10n.h"

namespace veyra {

QString statusLabel(AppStatus status) {
    switch (status) {
    case AppStatus::live:
        return t("Yayında", "Live");
    case AppStatus::pending:
        return t("İncelemede", "In review");
    case AppStatus::rejected:
        return t("Reddedildi", "Rejected");
    case AppStatus::removed:
        return t("Kaldırıldı", "Removed");
    case AppStatus::testing:
        return t("Test", "Testing");
    case AppStatus::draft:
        return t("Taslak", "Draft");
    case AppStatus::notLive:
        return t("Mağazada değil", "Not on store");
    case AppStatus::unknown:
        return t("Bilinmiyor", "Unknown");
    }
    return t("Bilinmiyor", "Unknown");
}

} // namespace veyra
