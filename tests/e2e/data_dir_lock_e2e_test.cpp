// Two programs on one data directory, for real: veyra-dev refreshes against the sandbox
// while another holds the directory.
#include "data/repository.h"
#include "data/store/data_dir_lock.h"
#include "dev_process.h"
#include "kit/await.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <algorithm>

using veyra::DataDirLock;
using veyra::test::DevRun;
using veyra::test::DevSetup;

namespace {

// English texts whatever the machine's language.
QProcessEnvironment english() {
    QProcessEnvironment env;
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    return env;
}

// Starts veyra-dev and comes back once it holds the directory.
bool startHolding(QProcess& process, const QStringList& args, const QString& lockFile) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(english());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VEYRA_DEV_BIN), args);
    if (!process.waitForStarted()) return false;
    // The sandbox answers from this event loop meanwhile.
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(lockFile) && process.state() == QProcess::Running && waited.elapsed() < 60000)
        QTest::qWait(10);
    return process.state() == QProcess::Running && QFile::exists(lockFile);
}

} // namespace

class DataDirLockE2eTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void oneRefreshAtATimeAndACrashedOneLetsGo() {
        veyra::sandbox::SandboxOptions slow;
        slow.latencyMs = 150; // the first refresh lasts seconds
        DevSetup setup(slow);
        QVERIFY(setup.start());
        const QString lockFile = setup.data + QLatin1Char('/') + QLatin1String(DataDirLock::fileName);

        QProcess first;
        QVERIFY(startHolding(first, setup.firstRefreshArgs(), lockFile));
        const DevRun second = veyra::test::runDev(setup.refreshArgs(), english());
        QCOMPARE(second.exitCode, 3);
        QVERIFY2(second.err.startsWith(QStringLiteral("veyra-dev: Another Veyra is using ") + setup.data +
                                       QStringLiteral(" (veyra-dev, process ") +
                                       QString::number(first.processId()) + QLatin1Char(')')),
                 qPrintable(second.err));
        QCOMPARE(second.out, QString());
        QCOMPARE(first.state(), QProcess::Running); // turned away at once, not after waiting

        QTRY_VERIFY_WITH_TIMEOUT(first.state() == QProcess::NotRunning, 120000);
        QCOMPARE(first.exitCode(), 0);
        QVERIFY(!QFile::exists(lockFile)); // released at its end
        const auto files = veyra::test::await(veyra::LocalFiles::openAt(setup.data));
        const auto stored = veyra::test::await(std::make_shared<veyra::Repository>(files)->cached());
        QVERIFY(stored);
        const QByteArray written = veyra::test::await(files->readUtf8(QStringLiteral("snapshot.json")));

        // Killed in the middle of a refresh: its lock file stays, and the next run takes over.
        QProcess crashed;
        setup.sandbox.clearLog();
        QVERIFY(startHolding(crashed, setup.refreshArgs(), lockFile));
        QTRY_VERIFY_WITH_TIMEOUT(
            std::any_of(setup.sandbox.log().begin(), setup.sandbox.log().end(),
                        [](const auto& r) { return r.service == QLatin1String("reporting"); }),
            60000);
        crashed.kill();
        QVERIFY(crashed.waitForFinished());
        QVERIFY(QFile::exists(lockFile));
        QCOMPARE(veyra::test::await(files->readUtf8(QStringLiteral("snapshot.json"))), written);
        const DevRun next = veyra::test::runDev(setup.refreshArgs(), english());
        QVERIFY2(next.exitCode == 0, qPrintable(next.out + next.err));
    }

    // The window, the refresh and the review search refuse a directory another program holds.
    void busyDirectoryIsRefused_data() {
        QTest::addColumn<QString>("mode");
        QTest::newRow("refresh") << "refresh";
        QTest::newRow("window") << "window";
        QTest::newRow("search") << "search";
    }
    void busyDirectoryIsRefused() {
        QFETCH(QString, mode);
        DevSetup setup;
        QVERIFY(setup.start());
        DataDirLock held(setup.data);
        QCOMPARE(held.acquire(), DataDirLock::Outcome::held);
        QStringList args = setup.firstRefreshArgs();
        if (mode == QLatin1String("window")) args.removeAll(QStringLiteral("--refresh"));
        if (mode == QLatin1String("search"))
            args = {QStringLiteral("--data-dir"), setup.data, QStringLiteral("--search"),
                    QStringLiteral("crash")};
        QProcessEnvironment env = english();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const DevRun run = veyra::test::runDev(args, env);
        QCOMPARE(run.exitCode, 3);
        // (The window's platform may warn first.)
        QVERIFY2(run.err.contains(QStringLiteral("veyra-dev: Another Veyra is using ") + setup.data +
                                  QStringLiteral(" (data_dir_lock_e2e_test, process ")),
                 qPrintable(run.err));
        // Nothing was written: not even the client it was given.
        QVERIFY(!QFile::exists(setup.data + QStringLiteral("/client.json")));
        QVERIFY(!QFile::exists(setup.data + QStringLiteral("/snapshot.json")));
        QVERIFY(!QFile::exists(setup.data + QStringLiteral("/history.sqlite")));
        QCOMPARE(setup.sandbox.log().size(), size_t(0));
    }
};

QTEST_GUILESS_MAIN(DataDirLockE2eTest)
#include "data_dir_lock_e2e_test.moc"
