#pragma once

#include <QString>

namespace veyra {

// Every remote base URL the program talks to, with production defaults. Sources
// append the production paths, so a fake server can mirror production exactly.
// No base ends in "/" except `website`.
struct Endpoints {
    QString oauthAuthorize = QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth");
    QString oauthToken = QStringLiteral("https://oauth2.googleapis.com/token");
    QString playReporting = QStringLiteral("https://playdeveloperreporting.googleapis.com");
    QString androidPublisher = QStringLiteral("https://androidpublisher.googleapis.com");
    QString cloudStorage = QStringLiteral("https://storage.googleapis.com");
    QString admob = QStringLiteral("https://admob.googleapis.com");
    QString playStore = QStringLiteral("https://play.google.com");
    QString appStoreConnect = QStringLiteral("https://api.appstoreconnect.apple.com");
    QString appStore = QStringLiteral("https://apps.apple.com");
    // The public App Store lookup service (ratings and artwork; no key).
    QString appStoreLookup = QStringLiteral("https://itunes.apple.com");
    QString cloudConsole = QStringLiteral("https://console.cloud.google.com");
    QString playConsole = QStringLiteral("https://play.google.com");
    QString appStoreConnectWeb = QStringLiteral("https://appstoreconnect.apple.com");
    QString website = QStringLiteral("https://veyra.app/");

    // Reads a JSON object keyed by the field names; keys left out keep their defaults.
    // Throws FormatError for text that is not such an object.
    static Endpoints fromJson(const QByteArray& json);
    QByteArray toJson() const;
};

} // namespace veyra
