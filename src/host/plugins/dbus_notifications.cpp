#include "plugins/dbus_notifications.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QCoro/QCoroDBusPendingReply>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>

namespace veyra::host {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

DBusNotifications::DBusNotifications(QDBusConnection bus) : bus_(std::move(bus)) {}

QCoro::Task<bool> DBusNotifications::initialize() {
    if (!bus_.isConnected()) co_return false;
    // Asking the server for its information also starts an activatable one.
    const QDBusMessage msg =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetServerInformation"));
    QDBusPendingCall call = bus_.asyncCall(msg, 5000);
    co_await call;
    available_ = !call.isError();
    if (available_) {
        const QDBusMessage caps =
            QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
        QDBusPendingReply<QStringList> reply = bus_.asyncCall(caps, 5000);
        co_await reply;
        markup_ = !reply.isError() && reply.value().contains(QStringLiteral("body-markup"));
    }
    co_return available_;
}

QCoro::Task<bool> DBusNotifications::requestPermission() {
    co_return available_;
}

QCoro::Task<> DBusNotifications::post(int id, QString title, QString body) {
    Q_UNUSED(id); // the server numbers its own notifications
    if (!available_) co_return;
    QDBusMessage msg = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // Review texts are plain text: a server that renders markup must not interpret them.
    const QString plainBody = markup_ ? body.toHtmlEscaped() : body;
    msg << QStringLiteral("Veyra") << uint(0) << QString() << title << plainBody << QStringList()
        << QVariantMap() << int(-1);
    QDBusPendingCall call = bus_.asyncCall(msg, 5000);
    co_await call;
}

} // namespace veyra::host
