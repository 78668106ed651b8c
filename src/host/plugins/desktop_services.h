#pragma once

#include "platform/services.h"

namespace veyra::host {

class AppVersionInfo final : public VersionInfo {
public:
    QString version() const override;
};

// Opens only http and https addresses in the default browser.
class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QString& url) override;
};

} // namespace veyra::host
