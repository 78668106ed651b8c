#include "data/refresh/notifier.h"
#include "kit/await.h"
#include "kit/private_bus.h"
#include "l10n.h"
#include "plugins/dbus_notifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTest>

using namespace veyra;

namespace {

// Stands in for the desktop's notification server and records what it is asked.
class FakeServerObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        uint replaces;
        QString summary, body;
    };
    QList<Call> notes;
    QStringList capabilities{QStringLiteral("body")};
    int infoCalls = 0;

public Q_SLOTS:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout) {
        Q_UNUSED(app);
        Q_UNUSED(icon);
        Q_UNUSED(actions);
        Q_UNUSED(hints);
        Q_UNUSED(timeout);
        notes.append({replaces, summary, body});
        return uint(notes.size());
    }
    QStringList GetCapabilities() { return capabilities; }
    QString GetServerInformation(QString& vendor, QString& version, QString& spec) {
        ++infoCalls;
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        spec = QStringLiteral("1.2");
        return QStringLiteral("fake");
    }
};

} // namespace

class DBusNotifierTest : public QObject {
    Q_OBJECT

    test::PrivateBus daemon_;
    int connections_ = 0;

    QDBusConnection bus() {
        return QDBusConnection::connectToBus(daemon_.address(),
                                             QStringLiteral("veyra-test-%1").arg(++connections_));
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(daemon_.start()); }
    void init() { L10n::setLang(AppLang::en); }

    void postsThroughTheDesktopService() {
        QDBusConnection serverBus = bus();
        QVERIFY(serverBus.isConnected());
        FakeServerObject server;
        QVERIFY(serverBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                         QDBusConnection::ExportAllSlots));
        QVERIFY(serverBus.registerService(QStringLiteral("org.freedesktop.Notifications")));

        const auto notifier =
            std::make_shared<SystemNotifier>(std::make_shared<host::DBusNotifications>(bus()));
        test::await(notifier->init());
        QVERIFY(notifier->enabled());
        QCOMPARE(server.infoCalls, 1);

        test::await(notifier->show({Alert{QStringLiteral("Alpha is live 🎉"),
                                          QStringLiteral("The app now shows up."), QStringLiteral("com.a")},
                                    Alert{QStringLiteral("Beta: 2 new reviews"), QStringLiteral("★5 ★2"),
                                          QStringLiteral("com.b")}}));
        QCOMPARE(server.notes.size(), 2);
        QCOMPARE(server.notes[0].summary, QStringLiteral("Alpha is live 🎉"));
        QCOMPARE(server.notes[0].body, QStringLiteral("The app now shows up."));
        QCOMPARE(server.notes[1].summary, QStringLiteral("Beta: 2 new reviews"));
        QCOMPARE(server.notes[1].body, QStringLiteral("★5 ★2"));
        for (const auto& n : server.notes)
            QCOMPARE(n.replaces, 0u); // every alert is a new notification
        QCOMPARE(notifier->nextId(), 2);

        // Seven alerts: three and the summary.
        std::vector<Alert> seven(7,
                                 Alert{QStringLiteral("t"), QStringLiteral("<b>b</b>"), QStringLiteral("x")});
        server.capabilities << QStringLiteral("body-markup");
        const auto markup =
            std::make_shared<SystemNotifier>(std::make_shared<host::DBusNotifications>(bus()));
        test::await(markup->init());
        test::await(markup->show(seven));
        QCOMPARE(server.notes.size(), 6);
        QCOMPARE(server.notes[4].body, QStringLiteral("&lt;b&gt;b&lt;/b&gt;")); // review text never renders
        QCOMPARE(server.notes[5].summary, QStringLiteral("+4 more changes"));
        QCOMPARE(markup->nextId(), 4);

        serverBus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        serverBus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }

    void noServiceMeansOff() {
        const auto notifier =
            std::make_shared<SystemNotifier>(std::make_shared<host::DBusNotifications>(bus()));
        test::await(notifier->init());
        QVERIFY(!notifier->enabled());
        test::await(notifier->show({Alert{QStringLiteral("a"), QStringLiteral("b"), std::nullopt}}));
        QCOMPARE(notifier->nextId(), 0);
    }
};

QTEST_GUILESS_MAIN(DBusNotifierTest)
#include "dbus_notifier_test.moc"
