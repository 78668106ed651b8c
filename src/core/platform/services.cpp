#include "platform/services.h"

#include <QFileInfo>
#include <QUrl>

namespace veyra {

bool isWebUrl(const QString& url) {
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty()) return false;
    const QString scheme = u.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool isLocalFolderUrl(const QString& url) {
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || !u.isLocalFile()) return false;
    if (!u.host().isEmpty() && u.host() != QLatin1String("localhost")) return false; // a share elsewhere
    const QFileInfo info(u.toLocalFile());
    return info.isAbsolute() && info.isDir();
}

} // namespace veyra
