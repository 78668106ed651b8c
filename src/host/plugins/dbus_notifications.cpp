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

// Receives the server's signal for the notifier (a D-Bus signal needs a slot).
class ActionReceiver : public QObject {
    Q_OBJECT
public:
    explicit ActionReceiver(std::function<void(uint, const QString&)> handle) : handle_(std::move(handle)) {}
public Q_SLOTS:
    void invoked(uint id, const QString& action) { handle_(id, action); }

private:
    std::function<void(uint, const QString&)> handle_;
};

DBusNotifications::DBusNotifications(QDBusConnection bus)
    : bus_(std::move(bus)),
      receiver_(new ActionReceiver([this](uint id, const QString& action) { invoked(id, action); })) {}

DBusNotifications::~DBusNotifications() {
    delete receiver_;
}

void DBusNotifications::invoked(uint serverId, const QString& action) {
    const auto it = posted_.constFind(serverId);
    if (it == posted_.constEnd() || action != QLatin1String("default") || !activated_) return;
    activated_(*it);
}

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
        actions_ = !reply.isError() && reply.value().contains(QStringLiteral("actions"));
        bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), receiver_,
                     SLOT(invoked(uint, QString)));
    }
    co_return available_;
}

QCoro::Task<bool> DBusNotifications::requestPermission() {
    co_return available_;
}

QCoro::Task<> DBusNotifications::post(int id, QString title, QString body) {
    if (!available_) co_return;
    QDBusMessage msg = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // Review texts are plain text: a server that renders markup must not interpret them.
    const QString plainBody = markup_ ? body.toHtmlEscaped() : body;
    // A click opens the app's page: the "default" action, shown by servers as the bubble itself.
    const QStringList actions =
        actions_ ? QStringList{QStringLiteral("default"), QStringLiteral("Veyra")} : QStringList();
    msg << QStringLiteral("Veyra") << uint(0) << QString() << title << plainBody << actions << QVariantMap()
        << int(-1);
    QDBusPendingReply<uint> reply = bus_.asyncCall(msg, 5000);
    co_await reply;
    if (!reply.isError()) posted_.insert(reply.value(), id);
}

} // namespace veyra::host

#include "dbus_notifications.moc"
