#include "ui/setup/setup_guide.h"

#include "l10n.h"

#include <QRegularExpression>
#include <algorithm>

namespace veyra::setup {

QString stepTitle(int index) {
    switch (index) {
    case 0:
        return t("Hoş geldin", "Welcome");
    case 1:
        return t("Proje oluştur", "Create a project");
    case 2:
        return t("API'leri aç", "Enable the APIs");
    case 3:
        return t("Onay ekranı", "Consent screen");
    case 4:
        return t("İstemci dosyası", "Client file");
    default:
        return t("Giriş yap", "Sign in");
    }
}

std::vector<Api> apis() {
    // Install reports are read through the Cloud Storage JSON API, whose service name is
    // storage-api (storage.googleapis.com names the whole Cloud Storage product).
    return {
        {QStringLiteral("AdMob API"), t("Gelir", "Revenue"), QStringLiteral("payments"),
         QStringLiteral("admob.googleapis.com")},
        {QStringLiteral("Google Play Android Developer API"), t("Yorumlar, sürümler", "Reviews, releases"),
         QStringLiteral("reviews"), QStringLiteral("androidpublisher.googleapis.com")},
        {QStringLiteral("Google Play Developer Reporting API"), t("Çökme ve ANR", "Crashes and ANRs"),
         QStringLiteral("healing"), QStringLiteral("playdeveloperreporting.googleapis.com")},
        {QStringLiteral("Cloud Storage API"), t("Yükleme raporları", "Install reports"),
         QStringLiteral("cloud"), QStringLiteral("storage-api.googleapis.com")},
    };
}

int clampIndex(int index) {
    return std::clamp(index, 0, lastClientStep);
}

int shownStep(Phase phase, int index) {
    return phase == Phase::needsClient ? clampIndex(index) : signInStep;
}

bool railClickable(Phase phase, int item) {
    return phase == Phase::needsClient && item >= 0 && item <= lastClientStep;
}

Marker marker(int item, int shown) {
    if (item < shown) return Marker::done;
    return item == shown ? Marker::current : Marker::later;
}

double progress(int shown) {
    return double(shown) / signInStep;
}

std::optional<Footer> footer(Phase phase, int index) {
    if (phase != Phase::needsClient) return std::nullopt;
    index = clampIndex(index);
    Footer f;
    f.back = index > 0;
    f.position = t("Adım %1 / %2", "Step %1 of %2").arg(index).arg(signInStep);
    if (index == 0)
        f.forward = t("Başlayalım", "Let's start");
    else if (index < lastClientStep)
        f.forward = t("İleri", "Next");
    return f;
}

std::vector<LinePart> lineParts(const QString& text) {
    static const QRegularExpression mark(QStringLiteral("‹([^›]+)›"));
    std::vector<LinePart> parts;
    qsizetype at = 0;
    for (auto it = mark.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart() > at) parts.push_back({text.mid(at, m.capturedStart() - at), false});
        parts.push_back({m.captured(1), true});
        at = m.capturedEnd();
    }
    if (at < text.size()) parts.push_back({text.mid(at), false});
    return parts;
}

QString unmarked(const QString& text) {
    QString out = text;
    out.replace(QStringLiteral("‹"), QStringLiteral("\"")).replace(QStringLiteral("›"), QStringLiteral("\""));
    return out;
}

QString consoleUrl(const Endpoints& endpoints, const QString& path) {
    return endpoints.cloudConsole + path;
}

} // namespace veyra::setup
