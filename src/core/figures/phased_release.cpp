#include "figures/phased_release.h"

#include "l10n.h"

#include <algorithm>

namespace veyra {

QString phasedReleaseText(const std::optional<PhasedRelease>& phased, const QString& shownVersion) {
    if (!phased || !(phased->active() || phased->paused())) return {};
    const QString version = phased->version.toQString();
    const QString prefix = version == shownVersion ? QString() : version + QStringLiteral(": ");
    if (phased->paused()) return prefix + t("aşamalı yayın duraklatıldı", "phased release paused");
    // Apple gives no day before the first one starts.
    const int day = int(std::clamp<std::int64_t>(phased->day, 1, phasedReleaseDays));
    return prefix + t(QStringLiteral("aşamalı yayın, %2 günün %1. günü"),
                      QStringLiteral("phased release, day %1 of %2"))
                        .arg(day)
                        .arg(phasedReleaseDays);
}

} // namespace veyra
