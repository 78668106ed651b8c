#pragma once

#include "platform/services.h"

#include <QPointer>

class QSystemTrayIcon;

namespace veyra::host {

// Notifications as system-tray messages, where there is no freedesktop notification
// service (macOS, Windows). Without a tray `initialize` gives false and nothing is posted.
class TrayNotifications final : public Notifications {
public:
    TrayNotifications();
    ~TrayNotifications() override;
    QCoro::Task<bool> initialize() override;
    QCoro::Task<bool> requestPermission() override;
    QCoro::Task<> post(int id, QString title, QString body) override;

private:
    QSystemTrayIcon* tray_ = nullptr;
};

} // namespace veyra::host
