#include "plugins/desktop_services.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

namespace veyra::host {

QString AppVersionInfo::version() const {
    return QCoreApplication::applicationVersion();
}

bool DesktopUrlOpener::open(const QString& url) {
    if (!isWebUrl(url)) return false;
    return QDesktopServices::openUrl(QUrl(url));
}

bool DesktopUrlOpener::showFolder(const QString& folderUrl) {
    if (!isLocalFolderUrl(folderUrl)) return false;
    return QDesktopServices::openUrl(QUrl(folderUrl, QUrl::StrictMode));
}

} // namespace veyra::host
