// veyra-dev --refresh posts the alerts of a refresh to org.freedesktop.Notifications on the
// session bus it is given, exactly as the controller computes them.
#include "data/model/models.h"
#include "data/refresh/alerts.h"
#include "data/refresh/notifier.h"
#include "data/store/settings.h"
#include "dev_process.h"
#include "figures/status_info.h"
#include "kit/private_bus.h"
#include "l10n.h"
#include "sandbox/sandbox.h"

#include <QDBusConnection>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <boost/json.hpp>

using namespace veyra;
using veyra::sandbox::Sandbox;

namespace {

// The desktop's notification server, recording what it is asked.
class RecordingServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QList<std::pair<QString, QString>> notes; // summary, body

public Q_SLOTS:
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int) {
        notes.append({summary, body});
        return uint(notes.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
    QString GetServerInformation(QString& vendor, QString& version, QString& spec) {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        spec = QStringLiteral("1.2");
        return QStringLiteral("recording");
    }
};

Snapshot readSnapshot(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return Snapshot::fromJson(file.readAll());
}

bool dropStoredReviews(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = file.readAll();
    file.close();
    boost::json::value snapshot = boost::json::parse(std::string_view(text.constData(), size_t(text.size())));
    for (boost::json::value& app : snapshot.at("apps").as_array())
        app.as_object()["rev"] = boost::json::array();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return file.write(QByteArray::fromStdString(boost::json::serialize(snapshot))) > 0;
}

} // namespace

class DevNotificationsE2eTest : public QObject {
    Q_OBJECT

    test::PrivateBus bus_;

    int run(const QStringList& args) {
        QProcessEnvironment env;
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.address());
        return test::runDev(args, env).exitCode;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(bus_.start()); }

    void secondRefreshPostsTheComputedAlerts() {
        QDBusConnection bus =
            QDBusConnection::connectToBus(bus_.address(), QStringLiteral("recording-server"));
        QVERIFY(bus.isConnected());
        RecordingServer server;
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));

        sandbox::SandboxOptions options;
        options.seed = 11;
        test::DevSetup setup(options);
        QVERIFY(setup.start());
        Sandbox& sandbox = setup.sandbox;
        const QString& data = setup.data;
        const QStringList common = setup.refreshArgs();
        const QString snapshotFile = data + QStringLiteral("/snapshot.json");

        QCOMPARE(run(setup.firstRefreshArgs()), 0);
        QVERIFY(server.notes.isEmpty()); // nothing to compare the first refresh with
        // Stored reviews forgotten: every app's reviews come as new, more than four alerts,
        // so the last ones collapse into a summary.
        QVERIFY(dropStoredReviews(snapshotFile));
        const Snapshot before = readSnapshot(snapshotFile);
        sandbox.evolve();
        QCOMPARE(run(common), 0);
        const Snapshot after = readSnapshot(snapshotFile);

        QFile settingsFile(data + QStringLiteral("/settings.json"));
        QVERIFY(settingsFile.open(QIODevice::ReadOnly));
        const QByteArray settingsText = settingsFile.readAll();
        const Settings settings =
            Settings::decode(std::string_view(settingsText.constData(), size_t(settingsText.size())));
        L10n::setLang(L10n::resolve(settings.language.view()));
        const std::vector<Alert> computed = diffSnapshots(before, after, statusLabel);
        QVERIFY2(computed.size() > 4, qPrintable(QString::number(computed.size())));
        const std::vector<Alert> expected = SystemNotifier::collapse(computed);
        QCOMPARE(server.notes.size(), qsizetype(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            QCOMPARE(server.notes[qsizetype(i)].first, expected[i].title);
            QCOMPARE(server.notes[qsizetype(i)].second, expected[i].body);
        }

        // A bus without the service: notifications are off and the run is as before.
        bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        server.notes.clear();
        sandbox.evolve();
        QCOMPARE(run(common), 0);
        QVERIFY(server.notes.isEmpty());
        bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }
};

QTEST_GUILESS_MAIN(DevNotificationsE2eTest)
#include "dev_notifications_e2e_test.moc"
