#pragma once

#include "platform/services.h"

namespace veyra::host {

class QtFileDialogs final : public FileDialogs {
public:
    std::optional<QString> openFile(const QString& title, const QString& filter) override;
    std::optional<QString> saveFile(const QString& title, const QString& suggestedName) override;
};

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
