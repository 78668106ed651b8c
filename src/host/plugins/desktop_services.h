#pragma once

#include "platform/services.h"

namespace veyra::host {

class AppVersionInfo final : public VersionInfo {
public:
    QString version() const override;
};

// Opens only http and https addresses in the default browser, and local folders in the file
// manager.
class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QString& url) override;
    bool showFolder(const QString& folderUrl) override;
};

} // namespace veyra::host
