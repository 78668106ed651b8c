#pragma once

#include "platform/services.h"

namespace veyra {

// Qt's own file dialogs: what the host registers, and the fallback when a host has none. One
// instance lives as long as the window, so the folder last saved to is kept for the run.
class WidgetFileDialogs final : public FileDialogs {
public:
    std::optional<QString> openFile(const QString& title, const QString& filter) override;
    std::optional<QString> saveFile(const QString& title, const QString& suggestedName,
                                    const QString& filter) override;

    // Where the next save dialog opens: the folder last saved to, or the home folder.
    QString saveFolder() const;

private:
    QString lastSaveFolder_;
};

} // namespace veyra
