#include "figures/status_info.h"

#include "figures/format.h"
#include "figures/metrics.h"
#include "l10n.h"

#include <algorithm>
#include <cmath>

namespace veyra {

namespace {

QString releaseStatusLabel(std::string_view s) {
    if (s == "completed") return t("gönderildi", "sent");
    if (s == "inProgress") return t("kademeli dağıtımda", "rolling out");
    if (s == "halted") return t("durduruldu", "halted");
    if (s == "draft") return t("taslak", "draft");
    if (s == "READY_FOR_SALE" || s == "READY_FOR_DISTRIBUTION") return t("satışta", "on sale");
    if (s == "WAITING_FOR_REVIEW") return t("inceleme bekliyor", "waiting for review");
    if (s == "IN_REVIEW") return t("incelemede", "in review");
    if (s == "PENDING_DEVELOPER_RELEASE")
        return t("onaylandı, yayınlamanı bekliyor", "approved, waiting for you to release");
    if (s == "REJECTED" || s == "METADATA_REJECTED" || s == "INVALID_BINARY")
        return t("reddedildi", "rejected");
    if (s == "PREPARE_FOR_SUBMISSION") return t("hazırlanıyor", "preparing");
    if (s == "DEVELOPER_REMOVED_FROM_SALE" || s == "REMOVED_FROM_SALE")
        return t("satıştan kaldırıldı", "removed from sale");
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

} // namespace

StatusInfo statusInfo(AppStatus status) {
    switch (status) {
    case AppStatus::live:
        return {t("Yayında", "Live"), StatusTone::good, QStringLiteral("check_circle"),
                t("Mağazada herkese açık.", "Public on the store.")};
    case AppStatus::pending:
        return {t("İncelemede", "In review"), StatusTone::info, QStringLiteral("hourglass_empty"),
                t("Üretim sürümü gönderildi ama mağazada henüz görünmüyor. Google inceleme durumunu API'de "
                  "vermediği için ret veya yayından kaldırmadan ayırt edilemez: öyleyse sağdaki \"Durumu "
                  "düzelt\" ile işaretle.",
                  "A production release was sent but the app isn't on the store yet. Google's API doesn't "
                  "expose review state, so this can't be told apart from a rejection or unpublishing: if so, "
                  "mark it with \"Fix status\" on the right.")};
    case AppStatus::rejected:
        return {
            t("Reddedildi", "Rejected"), StatusTone::bad, QStringLiteral("do_not_disturb_on"),
            t("Senin işaretin; uygulama yayına girince kendiliğinden kalkar. Sebep: Play Console → "
              "Politika durumu.",
              "Your mark; it clears itself once the app goes live. Reason: Play Console → Policy status.")};
    case AppStatus::removed:
        return {t("Kaldırıldı", "Removed"), StatusTone::warn, QStringLiteral("remove_circle_outline"),
                t("Mağazada değil: askıya alındı ya da yayından kaldırıldı. Sebep: Play Console → Politika "
                  "durumu.",
                  "Not on the store: suspended or unpublished. Reason: Play Console → Policy status.")};
    case AppStatus::testing:
        return {t("Test", "Testing"), StatusTone::accent, QStringLiteral("science"),
                t("Yalnızca test kanallarında (dahili / kapalı / açık test).",
                  "Only on testing tracks (internal / closed / open).")};
    case AppStatus::draft:
        return {t("Taslak", "Draft"), StatusTone::muted, QStringLiteral("edit_note"),
                t("Henüz gönderilmiş bir sürüm yok.", "No release has been sent yet.")};
    case AppStatus::notLive:
        return {t("Mağazada değil", "Not on store"), StatusTone::muted, QStringLiteral("visibility_off"),
                t("Mağazada görünmüyor. Ayrıntılı durum için Ayarlar → \"Sürüm durumunu Play Console'dan "
                  "oku\"yu aç.",
                  "Not visible on the store. For details turn on Settings → \"Read release status from Play "
                  "Console\".")};
    case AppStatus::unknown:
        break;
    }
    return {t("Bilinmiyor", "Unknown"), StatusTone::muted, QStringLiteral("help"),
            t("Durum alınamadı; yenilemeyi dene.", "Couldn't get the status; try refreshing.")};
}

QString statusLabel(AppStatus status) {
    return statusInfo(status).label;
}

QString iosStatusHelp(AppStatus status) {
    switch (status) {
    case AppStatus::live:
        return t("App Store'da satışta.", "On sale on the App Store.");
    case AppStatus::pending:
        return t("Apple incelemesinde ya da onaylandı ve yayınlanmayı bekliyor.",
                 "In Apple review, or approved and waiting to be released.");
    case AppStatus::rejected:
        return t("Apple reddetti. Sebep: App Store Connect → Uygulama İnceleme.",
                 "Rejected by Apple. Reason: App Store Connect → App Review.");
    case AppStatus::removed:
        return t("App Store'dan kaldırıldı.", "Removed from the App Store.");
    case AppStatus::draft:
        return t("Henüz incelemeye gönderilmedi.", "Not submitted for review yet.");
    default:
        return statusInfo(status).help;
    }
}

QString trackLabel(std::string_view track) {
    if (track == "production") return t("Üretim", "Production");
    if (track == "beta") return t("Açık test", "Open testing");
    if (track == "alpha") return t("Kapalı test", "Closed testing");
    if (track == "internal") return t("Dahili test", "Internal testing");
    if (track == "appstore") return QStringLiteral("App Store");
    return QString::fromUtf8(track.data(), qsizetype(track.size()));
}

int trackRank(std::string_view track) {
    if (track == "production") return 0;
    if (track == "beta") return 1;
    if (track == "alpha") return 2;
    if (track == "internal") return 3;
    return 99;
}

QString releaseLabel(const TrackRelease& release) {
    QString text = trackLabel(release.track.view()) + QStringLiteral(" · ");
    text += release.name ? release.name->toQString() : QStringLiteral("?");
    if (!release.versionCodes.empty()) {
        QStringList codes;
        for (const Text& c : release.versionCodes)
            codes << c.toQString();
        text += QStringLiteral(" (") + codes.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    const std::optional<QString> rollout = rolloutLabel(release);
    return text + QStringLiteral(" · ") + (rollout ? *rollout : releaseStatusLabel(release.status.view()));
}

std::optional<QString> rolloutLabel(const TrackRelease& release) {
    if (!release.userFraction) return std::nullopt;
    const bool halted = release.status == "halted";
    if (!halted && release.status != "inProgress") return std::nullopt;
    // Whole percents as such, small stages to one decimal ("0.5 %").
    const double pct = std::round(*release.userFraction * 1000) / 10;
    const QString n = fmtDecimal(pct, pct == std::floor(pct) ? 0 : 1);
    if (halted) return t("%" + n + " düzeyinde durduruldu", "halted at " + n + " %");
    return t("%" + n + " kullanıcıya dağıtılıyor", "rolling out to " + n + " %");
}

std::vector<TrackRelease> newestPerTrack(const List<TrackRelease>& releases) {
    std::vector<TrackRelease> kept;
    for (const TrackRelease& r : releases) {
        auto it =
            std::find_if(kept.begin(), kept.end(), [&](const TrackRelease& k) { return k.track == r.track; });
        if (it == kept.end())
            kept.push_back(r);
        else if (!(releaseCode(r) < releaseCode(*it)))
            *it = r;
    }
    std::stable_sort(kept.begin(), kept.end(), [](const TrackRelease& a, const TrackRelease& b) {
        return trackRank(a.track.view()) < trackRank(b.track.view());
    });
    return kept;
}

} // namespace veyra
