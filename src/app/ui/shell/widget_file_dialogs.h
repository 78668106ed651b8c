#pragma once

#include "platform/services.h"

namespace veyra {

// Qt's own file dialogs: what the host registers, and the fallback when a host has none.
class WidgetFileDialogs final : public FileDialogs {
public:
    std::optional<QString> openFile(const QString& title, const QString& filter) override;
    std::optional<QString> saveFile(const QString& title, const QString& suggestedName) override;
};

} // namespace veyra
