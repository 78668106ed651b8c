#pragma once

#include "platform/services.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <functional>
#include <memory>

namespace veyra::host {

// Desktop notifications over org.freedesktop.Notifications. Without the service
// `initialize` gives false and nothing is posted.
class DBusNotifications final : public Notifications {
public:
    explicit DBusNotifications(QDBusConnection bus = QDBusConnection::sessionBus());
    ~DBusNotifications() override;
    QCoro::Task<bool> initialize() override;
    QCoro::Task<bool> requestPermission() override; // the desktop has no such step
    QCoro::Task<> post(int id, QString title, QString body) override;
    void setActivated(std::function<void(int id)> activated) override { activated_ = std::move(activated); }

private:
    // The server's ActionInvoked signal; only our own notifications' "default" action counts.
    void invoked(uint serverId, const QString& action);

    QDBusConnection bus_;
    bool available_ = false;
    bool markup_ = false;
    bool actions_ = false; // the server shows actions (a click is the "default" one)
    std::function<void(int)> activated_;
    QHash<uint, int> posted_; // the server's id -> ours
    QObject* receiver_ = nullptr;
};

} // namespace veyra::host
