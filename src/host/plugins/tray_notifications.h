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
    void setActivated(std::function<void(int id)> activated) override { activated_ = std::move(activated); }

private:
    QSystemTrayIcon* tray_ = nullptr;
    std::function<void(int)> activated_;
    int last_ = -1;
};

} // namespace veyra::host
