// The data directory's lock between real processes: one holder at a time, taken over when
// its holder crashed, released when it ends.
#include "data/store/data_dir_lock.h"
#include "l10n.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace veyra;
using Outcome = DataDirLock::Outcome;

namespace {

// A child that tries the lock; it holds it (when it got it) until its input closes or it dies.
struct Child {
    QProcess process;
    QString said;

    explicit Child(const QString& dir) {
        process.start(QStringLiteral(VEYRA_TEST_HELPERS "/lock_holder_child"), {dir});
        if (process.waitForStarted() && process.waitForReadyRead(30000))
            said = QString::fromUtf8(process.readLine()).trimmed();
    }
    ~Child() {
        if (process.state() == QProcess::NotRunning) return;
        process.closeWriteChannel();
        if (!process.waitForFinished(10000)) process.kill();
        process.waitForFinished();
    }
};

} // namespace

class DataDirLockTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { L10n::setLang(AppLang::en); }

    void oneHolderAtATimeAndACrashedOneIsTakenOver() {
        QTemporaryDir tmp;
        const QString dir = tmp.path() + QStringLiteral("/data");
        const QString lockFile = dir + QLatin1Char('/') + QLatin1String(DataDirLock::fileName);

        auto first = std::make_unique<Child>(dir);
        QCOMPARE(first->said, QStringLiteral("held"));
        {
            DataDirLock mine(dir);
            QCOMPARE(mine.acquire(), Outcome::busy);
            const QString pid = QString::number(first->process.processId());
            QCOMPARE(mine.holder(), QStringLiteral("lock_holder_child, process ") + pid);
            QCOMPARE(directoryBusyText(mine), QStringLiteral("Another Veyra is using ") + dir +
                                                  QStringLiteral(" (lock_holder_child, process ") + pid +
                                                  QStringLiteral(")."));
            // Ending normally releases it.
            first.reset();
            QVERIFY(!QFile::exists(lockFile));
            QCOMPARE(mine.acquire(), Outcome::held);
            Child second(dir);
            QCOMPARE(second.said, QStringLiteral("busy"));
        }
        QVERIFY(!QFile::exists(lockFile));

        // Killed while holding it: the lock file stays, and the next program takes it over.
        Child crashed(dir);
        QCOMPARE(crashed.said, QStringLiteral("held"));
        crashed.process.kill();
        QVERIFY(crashed.process.waitForFinished());
        QVERIFY(QFile::exists(lockFile));
        DataDirLock next(dir);
        QCOMPARE(next.acquire(), Outcome::held);
        Child after(dir);
        QCOMPARE(after.said, QStringLiteral("busy"));
    }

    void makesAMissingDirectoryOwnerOnly() {
        QTemporaryDir tmp;
        const QString dir = tmp.path() + QStringLiteral("/a/Veyra");
        DataDirLock lock(dir);
        QCOMPARE(lock.acquire(), Outcome::held);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(dir).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0700u);
        QCOMPARE(lock.acquire(), Outcome::held); // asking again while holding it
    }

    // Nobody can write there, so nobody needs the lock: the program goes on without it.
    void readOnlyDirectoryIsUnavailable() {
        if (::geteuid() == 0) QSKIP("file modes do not bind root");
        QTemporaryDir tmp;
        QVERIFY(::chmod(QFile::encodeName(tmp.path()).constData(), 0500) == 0);
        DataDirLock lock(tmp.path());
        QCOMPARE(lock.acquire(), Outcome::unavailable);
        QVERIFY(lock.reason().contains(QLatin1String(DataDirLock::fileName)));
        QVERIFY(::chmod(QFile::encodeName(tmp.path()).constData(), 0700) == 0);
    }
};

QTEST_GUILESS_MAIN(DataDirLockTest)
#include "data_dir_lock_test.moc"
