#include "plugins/register_plugins.h"

#include "plugins/dbus_notifications.h"
#include "plugins/desktop_services.h"

namespace veyra::host {

void RegisterGeneratedPlugins(PlatformRegistry& registry) {
    registry.fileDialogs = std::make_shared<QtFileDialogs>();
    registry.notifications = std::make_shared<DBusNotifications>();
    registry.versionInfo = std::make_shared<AppVersionInfo>();
    registry.urlOpener = std::make_shared<DesktopUrlOpener>();
}

} // namespace veyra::host
