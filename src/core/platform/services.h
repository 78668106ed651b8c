#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace veyra {

// The four platform services the host registers and App calls.

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // The picked file's path, or absent when cancelled. `filter` like "JSON (*.json)".
    virtual std::optional<QString> openFile(const QString& title, const QString& filter) = 0;
    // The path to write, or absent when cancelled. Offers `suggestedName` in the folder last
    // saved to (this run), else the home folder; `filter` as above, its first pattern's suffix
    // added to a name typed without one.
    virtual std::optional<QString> saveFile(const QString& title, const QString& suggestedName,
                                            const QString& filter) = 0;
};

class Notifications {
public:
    virtual ~Notifications() = default;
    // Prepares the service; false when there is none (notifications then stay off).
    virtual QCoro::Task<bool> initialize() = 0;
    // Asks the user where the platform has such a thing; true elsewhere.
    virtual QCoro::Task<bool> requestPermission() = 0;
    virtual QCoro::Task<> post(int id, QString title, QString body) = 0;
    // Called with a posted notification's id when the user clicks it (the freedesktop "default"
    // action, the tray message's click); services that cannot tell never call it.
    virtual void setActivated(std::function<void(int id)> activated) { Q_UNUSED(activated); }
};

class VersionInfo {
public:
    virtual ~VersionInfo() = default;
    virtual QString version() const = 0; // e.g. "1.4.2", no build number
};

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Opens an http or https address in the browser; anything else is refused (false).
    virtual bool open(const QString& url) = 0;
    // Shows a folder in the file manager: `folderUrl` is the file: URL of an existing local
    // folder, anything else is refused (false). Apart from open() so that no address from
    // outside can reach a file on this computer. Hosts without a file manager refuse.
    virtual bool showFolder(const QString& folderUrl) {
        (void)folderUrl;
        return false;
    }
};

// What RegisterGeneratedPlugins fills and App reads.
struct PlatformRegistry {
    std::shared_ptr<FileDialogs> fileDialogs;
    std::shared_ptr<Notifications> notifications;
    std::shared_ptr<VersionInfo> versionInfo;
    std::shared_ptr<UrlOpener> urlOpener;
};

// True for an absolute http or https URL with a host.
bool isWebUrl(const QString& url);
// True for a file: URL naming a folder that exists on this computer. Only folders: a file's URL
// would open, and so run, whatever the desktop associates with it.
bool isLocalFolderUrl(const QString& url);

} // namespace veyra
