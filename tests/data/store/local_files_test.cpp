#include "data/store/local_files.h"
#include "kit/await.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace veyra;

class LocalFilesTest : public QObject {
    Q_OBJECT
    QTemporaryDir tmp_;
    std::shared_ptr<LocalFiles> files_;

    static mode_t modeOf(const QString& path) {
        struct stat st {};
        stat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 0777;
    }

private Q_SLOTS:
    void init() { files_ = test::await(LocalFiles::openAt(tmp_.path() + QStringLiteral("/a/b/Veyra"))); }

    void opensAndCreatesDirectory() {
        QVERIFY(QFileInfo(files_->directory()).isDir());
        // A directory it creates is owner-only; one that exists keeps its mode.
        QCOMPARE(modeOf(files_->directory()), mode_t(0700));
        const QString existing = tmp_.path() + QStringLiteral("/shared");
        QVERIFY(QDir().mkdir(existing));
        QVERIFY(::chmod(QFile::encodeName(existing).constData(), 0755) == 0);
        test::await(LocalFiles::openAt(existing));
        QCOMPARE(modeOf(existing), mode_t(0755));
        QCOMPARE(files_->path(QStringLiteral("x.json")), files_->directory() + QStringLiteral("/x.json"));
    }

    void roundTripsTurkishText() {
        QVERIFY(!test::await(files_->tryRead(QStringLiteral("never.json"))).has_value());
        const QString text = QStringLiteral("ığüşöç İĞÜŞÖÇ 🚀");
        test::await(files_->write(QStringLiteral("t.json"), text));
        QCOMPARE(test::await(files_->tryRead(QStringLiteral("t.json"))).value(), text);
        QCOMPARE(test::await(files_->read(QStringLiteral("t.json"))), text);
    }

    void readFailures() {
        QVERIFY_THROWS_EXCEPTION(FileError, test::await(files_->read(QStringLiteral("missing.json"))));
        QFile bad(files_->path(QStringLiteral("bad.json")));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("\xff\xfe broken \xc3");
        bad.close();
        QVERIFY_THROWS_EXCEPTION(FileError, test::await(files_->tryRead(QStringLiteral("bad.json"))));
    }

    void deleteMissingSucceeds() {
        test::await(files_->remove(QStringLiteral("nothing.json")));
        test::await(files_->write(QStringLiteral("d.json"), QStringLiteral("x")));
        QVERIFY(test::await(files_->exists(QStringLiteral("d.json"))));
        test::await(files_->remove(QStringLiteral("d.json")));
        QVERIFY(!test::await(files_->exists(QStringLiteral("d.json"))));
    }

    void secondWriteWinsAndNoTmpRemains() {
        test::await(files_->write(QStringLiteral("w.json"), QStringLiteral("first")));
        test::await(files_->write(QStringLiteral("w.json"), QStringLiteral("second")));
        QCOMPARE(test::await(files_->read(QStringLiteral("w.json"))), QStringLiteral("second"));
        QVERIFY(!QFile::exists(files_->path(QStringLiteral("w.json.tmp"))));
    }

    void overlappingWritesLandInArrivalOrder() {
        std::vector<QCoro::Task<>> writes;
        for (int i = 0; i < 20; ++i)
            writes.push_back(files_->write(QStringLiteral("o.json"), QString(100000 + i, QChar(u'a' + i))));
        for (auto& w : writes)
            test::await(std::move(w));
        const QString last = test::await(files_->read(QStringLiteral("o.json")));
        QCOMPARE(last.size(), 100019);
        QCOMPARE(last.at(0), QChar(u'a' + 19));
    }

    void restrictedFileIsOwnerOnlyFromFirstByte() {
        // A leftover world-readable .tmp must not leak the secret while it is written.
        QFile old(files_->path(QStringLiteral("token.json.tmp")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        old.close();
        test::await(
            files_->write(QStringLiteral("token.json"), QStringLiteral("secret"), Access::restricted));
        QCOMPARE(modeOf(files_->path(QStringLiteral("token.json"))), mode_t(0600));

        test::await(files_->write(QStringLiteral("plain.json"), QStringLiteral("x")));
        test::await(files_->restrict(QStringLiteral("plain.json")));
        QCOMPARE(modeOf(files_->path(QStringLiteral("plain.json"))), mode_t(0600));
        test::await(files_->restrict(QStringLiteral("absent.json"))); // ignored
    }

    void utf8Validation_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::newRow("ascii") << QByteArray("plain text, long enough to use the fast path") << true;
        QTest::newRow("turkish") << QStringLiteral("şığ").toUtf8() << true;
        QTest::newRow("emoji") << QStringLiteral("🚀").toUtf8() << true;
        QTest::newRow("overlong") << QByteArray("\xc0\xaf") << false;
        QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << false;
        QTest::newRow("truncated") << QByteArray("abc\xe2\x82") << false;
        QTest::newRow("above max") << QByteArray("\xf4\x90\x80\x80") << false;
        QTest::newRow("stray continuation") << QByteArray("\x80") << false;
    }
    void utf8Validation() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QCOMPARE(isValidUtf8(bytes), valid);
    }

    // Each damage gets its own copy; only the newest few stay, and a copy under the old
    // fixed name is left alone.
    void damagedCopiesKeepTheNewestFew() {
        test::await(files_->writeUtf8(QStringLiteral("snapshot.damaged.json"), "from an older version"));
        QStringList names;
        for (int i = 0; i < keptDamagedCopies + 2; ++i)
            names << test::await(files_->keepDamaged(QStringLiteral("snapshot.json"), QByteArray::number(i)));
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size());
        static const QRegularExpression form(QStringLiteral("^snapshot\\.damaged-\\d{8}T\\d{9}Z\\.json$"));
        for (const QString& name : names)
            QVERIFY2(form.match(name).hasMatch(), qPrintable(name));
        QStringList sorted = names;
        sorted.sort();
        QCOMPARE(sorted, names); // the names sort by time

        QStringList left = QDir(files_->directory())
                               .entryList({QStringLiteral("snapshot.damaged*")}, QDir::Files, QDir::Name);
        QCOMPARE(left, names.mid(2) + QStringList{QStringLiteral("snapshot.damaged.json")});
        for (int i = 2; i < names.size(); ++i)
            QCOMPARE(test::await(files_->readUtf8(names[i])), QByteArray::number(i));

        // Settings keep their own copies.
        const QString settings = test::await(files_->keepDamaged(QStringLiteral("settings.json"), "{"));
        QVERIFY(settings.startsWith(QStringLiteral("settings.damaged-")));
        QCOMPARE(QDir(files_->directory()).entryList({QStringLiteral("snapshot.damaged-*")}).size(),
                 keptDamagedCopies);
    }

    // A writer killed at random moments leaves the target whole: old or new, never mixed.
    void killedWriterLeavesWholeFile() {
        QTemporaryDir dir;
        const QString target = dir.path() + QStringLiteral("/data.json");
        const QString a(200000, QChar(u'a'));
        const QString b(300000, QChar(u'ş'));
        auto* rng = QRandomGenerator::global();
        for (int round = 0; round < 25; ++round) {
            QProcess child;
            child.start(QStringLiteral(VEYRA_TEST_HELPERS "/file_writer_child"), {dir.path()});
            QVERIFY(child.waitForStarted());
            QVERIFY(child.waitForReadyRead(30000)); // the first write is complete
            QTest::qWait(int(rng->bounded(40)));
            child.kill();
            child.waitForFinished();
            QFile f(target);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString content = QString::fromUtf8(f.readAll());
            QVERIFY2(content == a || content == b,
                     qPrintable(QStringLiteral("torn file of %1").arg(content.size())));
        }
    }
};

QTEST_GUILESS_MAIN(LocalFilesTest)
#include "local_files_test.moc"
