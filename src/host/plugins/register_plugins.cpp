#include "plugins/register_plugins.h"

#include "plugins/dbus_notifications.h"
#include "plugins/desktop_services.h"
#include "plugins/tray_notifications.h"
#include "ui/widget_file_dialogs.h"

namespace veyra::host {

void RegisterGeneratedPlugins(PlatformRegistry& registry) {
    registry.fileDialogs = std::make_shared<WidgetFileDialogs>();
#ifdef Q_OS_LINUX
    registry.notifications = std::make_shared<DBusNotifications>();
#else
    registry.notifications = std::make_shared<TrayNotifications>();
#endif
    registry.versionInfo = std::make_shared<AppVersionInfo>();
    registry.urlOpener = std::make_shared<DesktopUrlOpener>();
}

} // namespace veyra::host
