#include "plugins/desktop_services.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QUrl>

namespace veyra::host {

std::optional<QString> QtFileDialogs::openFile(const QString& title, const QString& filter) {
    const QString path =
        QFileDialog::getOpenFileName(QApplication::activeWindow(), title, QDir::homePath(), filter);
    if (path.isEmpty()) return std::nullopt;
    return path;
}

std::optional<QString> QtFileDialogs::saveFile(const QString& title, const QString& suggestedName) {
    const QString path = QFileDialog::getSaveFileName(QApplication::activeWindow(), title,
                                                      QDir::home().filePath(suggestedName));
    if (path.isEmpty()) return std::nullopt;
    return path;
}

QString AppVersionInfo::version() const {
    return QCoreApplication::applicationVersion();
}

bool DesktopUrlOpener::open(const QString& url) {
    if (!isWebUrl(url)) return false;
    return QDesktopServices::openUrl(QUrl(url));
}

} // namespace veyra::host
