// A second Veyra on a data directory another holds shows the first window and ends; the
// first window's side answers only the one line it expects.
#include "data/store/data_dir_lock.h"
#include "single_instance.h"

#include <QApplication>
#include <QDir>
#include <QFuture>
#include <QLocalSocket>
#include <QMainWindow>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace veyra;
using namespace veyra::host;

class SingleInstanceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void namesFollowTheDirectory() {
        QTemporaryDir tmp;
        const QString a = tmp.path() + QStringLiteral("/a");
        QCOMPARE(instanceName(a), instanceName(tmp.path() + QStringLiteral("/b/../a/")));
        QVERIFY(instanceName(a) != instanceName(tmp.path() + QStringLiteral("/b")));
        QVERIFY(instanceName(a).startsWith(QStringLiteral("veyra-")));
    }

    // The real program, started on a directory this test holds as the first window would.
    void secondVeyraRaisesTheFirstWindow() {
        QTemporaryDir home;
        const QString dir = home.path() + QStringLiteral("/Veyra");
        DataDirLock lock(dir);
        QCOMPARE(lock.acquire(), DataDirLock::Outcome::held);
        QMainWindow first;
        first.show();
        QVERIFY(QTest::qWaitForWindowExposed(&first));
        first.showMinimized();
        QTRY_VERIFY(first.isMinimized());
        InstanceServer server;
        QVERIFY(server.listen(instanceName(dir)));
        connect(&server, &InstanceServer::raiseRequested, &first, [&first] { bringToFront(&first); });

        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(VEYRA_HOST_BIN), {});
        QVERIFY(second.waitForStarted());
        // This event loop answers it.
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 60000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QVERIFY2(second.exitCode() == 0, second.readAllStandardError().constData());
        QTRY_VERIFY(!first.isMinimized());
        QVERIFY(first.isVisible());
        QTRY_VERIFY(first.isActiveWindow());
        // It wrote nothing there: the lock file is all the directory holds.
        QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QLatin1String(DataDirLock::fileName)});
    }

    void askingWithoutAListenerFails() {
        QTemporaryDir tmp;
        QVERIFY(!askToRaise(instanceName(tmp.path()), 500));
    }

    // A socket a crashed run left behind is taken over by the next holder.
    void staleSocketIsReplaced() {
        QTemporaryDir tmp;
        const QString name = instanceName(tmp.path());
        // What a crash leaves: the socket file, nobody listening on it.
        const QByteArray path = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + name);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        QVERIFY(size_t(path.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
        QVERIFY(QFile::exists(QString::fromLocal8Bit(path)));
        QVERIFY(!askToRaise(name, 500));

        InstanceServer server;
        QVERIFY(server.listen(name));
        QSignalSpy raised(&server, &InstanceServer::raiseRequested);
        // Asked from another thread: this one's event loop answers.
        QFuture<bool> asked = QtConcurrent::run([name] { return askToRaise(name); });
        QTRY_VERIFY(asked.isFinished());
        QVERIFY(asked.result());
        QCOMPARE(raised.count(), 1);
    }

    // Anything but the one line is dropped, unanswered and without effect.
    void otherTalkIsDropped_data() {
        QTest::addColumn<QByteArray>("said");
        QTest::newRow("other line") << QByteArray("hello\n");
        QTest::newRow("long") << QByteArray(4096, 'x');
    }
    void otherTalkIsDropped() {
        QFETCH(QByteArray, said);
        QTemporaryDir tmp;
        InstanceServer server;
        QVERIFY(server.listen(instanceName(tmp.path())));
        QSignalSpy raised(&server, &InstanceServer::raiseRequested);
        QLocalSocket peer;
        peer.connectToServer(server.serverName());
        QVERIFY(peer.waitForConnected(3000));
        peer.write(said);
        QVERIFY(peer.waitForBytesWritten(3000));
        QTRY_COMPARE(peer.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(peer.readAll(), QByteArray());
        QCOMPARE(raised.count(), 0);
    }
};

QTEST_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
