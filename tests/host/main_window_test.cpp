#include "kit/await.h"
#include "main_window.h"
#include "plugins/tray_notifications.h"
#include "ui/shell/root_view.h"
#include "ui/shell/veyra_app.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

using veyra::host::MainWindow;

class MainWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QApplication::setApplicationName(QStringLiteral("VeyraHostTest"));
    }

    void geometryRule() {
        QScreen* primary = QGuiApplication::primaryScreen();
        QVERIFY(primary);
        QCOMPARE(MainWindow::initialGeometry(primary, QGuiApplication::screens()),
                 primary->availableGeometry());
        QCOMPARE(MainWindow::initialGeometry(nullptr, QGuiApplication::screens()),
                 QGuiApplication::screens().first()->availableGeometry());
        QVERIFY(!MainWindow::initialGeometry(nullptr, {}).has_value());
    }

    void windowFillsScreenWithMinimumAndRunsApp() {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.minimumSize(), QSize(1000, 640));
        const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(window.frameGeometry().topLeft(), avail.topLeft());
        const QMargins m = window.windowHandle()->frameMargins();
        QCOMPARE(window.width(), std::max(avail.width() - m.left() - m.right(), 1000));
        QCOMPARE(window.height(), std::max(avail.height() - m.top() - m.bottom(), 640));
        QCOMPARE(window.windowTitle(), QStringLiteral("Veyra"));
        QVERIFY(window.platform().fileDialogs && window.platform().notifications &&
                window.platform().versionInfo && window.platform().urlOpener);
        // App's main puts the root view in the window once the file store is open.
        QTRY_VERIFY(qobject_cast<veyra::VeyraApp*>(window.centralWidget()));
    }

    void urlOpenerRefusesNonWebAddresses_data() {
        QTest::addColumn<QString>("url");
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd");
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)");
        QTest::newRow("relative") << QStringLiteral("/usr/bin/xterm");
        QTest::newRow("empty") << QString();
    }
    void urlOpenerRefusesNonWebAddresses() {
        QFETCH(QString, url);
        MainWindow window;
        QVERIFY(!window.platform().urlOpener->open(url));
        QVERIFY(!veyra::isWebUrl(url));
        QVERIFY(veyra::isWebUrl(QStringLiteral("https://play.google.com/store/apps/details?id=a.b")));
        // "Show in folder" takes nothing but a local folder either: no file, no web address.
        QVERIFY(!window.platform().urlOpener->showFolder(url));
        QVERIFY(!window.platform().urlOpener->showFolder(QStringLiteral("https://example.com/")));
        QVERIFY(!veyra::isLocalFolderUrl(url));
    }

    void localFolderUrls_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("folder");
        QTest::newRow("folder") << QUrl::fromLocalFile(QDir::tempPath()).toString() << true;
        QTest::newRow("file") << QUrl::fromLocalFile(QCoreApplication::applicationFilePath()).toString()
                              << false;
        QTest::newRow("missing") << QStringLiteral("file:///no/such/veyra/folder") << false;
        QTest::newRow("remote host") << QStringLiteral("file://example.com/tmp") << false;
        QTest::newRow("bare path") << QDir::tempPath() << false;
        QTest::newRow("web") << QStringLiteral("https://example.com/tmp") << false;
    }
    void localFolderUrls() {
        QFETCH(QString, url);
        QFETCH(bool, folder);
        QCOMPARE(veyra::isLocalFolderUrl(url), folder);
    }

    // Where there is no tray (here: the offscreen platform) notifications stay off quietly.
    void trayNotificationsWithoutTrayStayOff() {
        veyra::host::TrayNotifications tray;
        QVERIFY(!veyra::test::await(tray.initialize()));
        QVERIFY(!veyra::test::await(tray.requestPermission()));
        veyra::test::await(tray.post(0, QStringLiteral("Title"), QStringLiteral("Body")));
    }

    void closingTheWindowQuits() {
        auto* window = new MainWindow;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        QTimer::singleShot(200, window, &QWidget::close);
        QTimer::singleShot(20000, qApp, [] { QCoreApplication::exit(99); }); // never quit
        QCOMPARE(QApplication::exec(), 0);
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
