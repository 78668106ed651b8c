#include "plugins/register_plugins.h"

#include "plugins/dbus_notifications.h"
#include "plugins/desktop_services.h"
#include "plugins/tray_notifications.h"
#include "ui/shell/widget_file_dialogs.h"

namespace veyra::host {

std::shared_ptr<Notifications> systemNotifications() {
#ifdef Q_OS_LINUX
    return std::make_shared<DBusNotifications>();
#else
    return std::make_shared<TrayNotifications>();
#endif
}

void RegisterGeneratedPlugins(PlatformRegistry& registry) {
    registry.fileDialogs = std::make_shared<WidgetFileDialogs>();
    registry.notifications = systemNotifications();
    registry.versionInfo = std::make_shared<AppVersionInfo>();
    registry.urlOpener = std::make_shared<DesktopUrlOpener>();
}

} // namespace veyra::host
