#pragma once

#include "platform/services.h"

namespace veyra::host {

// Registers the native halves of the four platform services, in this order:
// file dialogs, notifications, version info, URL opener.
void RegisterGeneratedPlugins(PlatformRegistry& registry);

// The desktop notifications service of this platform: org.freedesktop.Notifications on the
// session bus on Linux, system-tray messages elsewhere.
std::shared_ptr<Notifications> systemNotifications();

} // namespace veyra::host
