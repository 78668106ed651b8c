#pragma once

#include "platform/services.h"

namespace veyra::host {

// Registers the native halves of the four platform services, in this order:
// file dialogs, notifications, version info, URL opener.
void RegisterGeneratedPlugins(PlatformRegistry& registry);

} // namespace veyra::host
