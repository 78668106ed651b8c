#pragma once

#include "platform/services.h"

#include <QDBusConnection>

namespace veyra::host {

// Desktop notifications over org.freedesktop.Notifications. Without the service
// `initialize` gives false and nothing is posted.
class DBusNotifications final : public Notifications {
public:
    explicit DBusNotifications(QDBusConnection bus = QDBusConnection::sessionBus());
    QCoro::Task<bool> initialize() override;
    QCoro::Task<bool> requestPermission() override; // the desktop has no such step
    QCoro::Task<> post(int id, QString title, QString body) override;

private:
    QDBusConnection bus_;
    bool available_ = false;
    bool markup_ = false;
};

} // namespace veyra::host
