#include "data/http/failure.h"
#include "data/repository.h"
#include "kit/await.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace veyra;
using veyra::test::await;

class RepositoryTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::shared_ptr<LocalFiles> files_;
    std::shared_ptr<Repository> repo_;

    void put(const QString& name, const QByteArray& bytes) {
        QFile f(files_->path(name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray get(const QString& name) {
        QFile f(files_->path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    void init() {
        QVERIFY(dir_.isValid());
        for (const char* name : {"settings.json", "asc.json", "snapshot.json"})
            QFile::remove(dir_.filePath(name));
        files_ = await(LocalFiles::openAt(dir_.path()));
        repo_ = std::make_shared<Repository>(files_);
    }

    void settingsDefaultsWithoutFile() {
        QCOMPARE(await(repo_->settings()), Settings{});
        const Settings s = await(repo_->settings());
        QVERIFY(s.buckets.empty() && s.overrides.empty() && s.readConsole && s.notifications);
        QCOMPARE(s.language, Text("system"));
    }

    void legacyBucketIsSavedAsBuckets() {
        put("settings.json", R"({"bucket":"  pubsite_prod_rev_1  ","readConsole":false})");
        const Settings s = await(repo_->settings());
        QCOMPARE(s.buckets, std::vector<Text>{"pubsite_prod_rev_1"});
        await(repo_->saveSettings(s.copyWith({.language = Text("tr")})));
        QCOMPARE(get("settings.json"),
                 QByteArray(R"({"buckets":["pubsite_prod_rev_1"],"overrides":{},)"
                            R"("readConsole":false,"notifications":true,"language":"tr"})"));
        QCOMPARE(await(repo_->settings()).language, Text("tr"));
    }

    void damagedSettingsFail() {
        put("settings.json", R"({"readConsole":"yes"})");
        QVERIFY_THROWS_EXCEPTION(FormatError, await(repo_->settings()));
        put("settings.json", "not json");
        QVERIFY_THROWS_EXCEPTION(FormatError, await(repo_->settings()));
    }

    void ascKeyIsOwnerOnly() {
        QCOMPARE(await(repo_->ascCredentials()), std::nullopt);
        const AscCredentials key{"issuer", "KEY",
                                 "-----BEGIN PRIVATE KEY-----\nMIG\n-----END PRIVATE KEY-----", "851"};
        await(repo_->saveAsc(key));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(files_->path("asc.json")).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
        QCOMPARE(await(repo_->ascCredentials()), std::optional(key));
        put("asc.json.tmp", "{\"p8\":\"left by a crash\"}");
        await(repo_->clearAsc());
        QVERIFY(!QFile::exists(files_->path("asc.json")));
        QVERIFY(!QFile::exists(files_->path("asc.json.tmp")));
        QCOMPARE(await(repo_->ascCredentials()), std::nullopt);
        await(repo_->clearAsc()); // nothing to remove is fine
    }

    void damagedAscReadsAsNoKey_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("no p8") << QByteArray(R"({"issuer":"i","key":"k","vendor":"1"})");
        QTest::newRow("not JSON") << QByteArray("{\"issuer\":");
        QTest::newRow("an array") << QByteArray("[]");
        QTest::newRow("vendor a number") << QByteArray(R"({"issuer":"i","key":"k","p8":"p","vendor":1})");
    }
    void damagedAscReadsAsNoKey() {
        QFETCH(QByteArray, content);
        put("asc.json", content);
        QCOMPARE(await(repo_->ascCredentials()), std::nullopt);
    }

    void ascWithoutVendor() {
        put("asc.json", R"({"issuer":"i","key":"k","p8":"p"})");
        QCOMPARE(await(repo_->ascCredentials()), std::optional(AscCredentials{"i", "k", "p", ""}));
    }

    void cachedSnapshot() {
        QVERIFY(!await(repo_->cached()));
        Snapshot s;
        s.fetchedAt = DateTime::utc(2025, 3, 7, 12);
        // Large enough to be read in several pieces.
        std::vector<Review> reviews(3000, Review{.id = "r", .author = "Şule Işık", .text = "Çok güzel ğ 🎯"});
        s.apps = {
            AppData{.app = {.id = "com.a", .title = "Ağ"}, .status = AppStatus::live, .reviews = reviews}};
        s.errors.set("AdMob", "HTTP 403");
        await(repo_->storeSnapshot(std::make_shared<const Snapshot>(s)));
        QCOMPARE(get("snapshot.json"), s.toJson());
        const SnapshotPtr back = await(repo_->cached());
        QVERIFY(back);
        QVERIFY(*back == s);
    }

    void damagedSnapshotReadsAsAbsent_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not JSON") << QByteArray("{\"at\":\"2025");
        QTest::newRow("bad review time") << QByteArray(
            R"({"at":"2025-01-01","apps":[{"app":{"p":"x","t":"y"},"rev":[{"id":"r","a":"n","s":5,"t":"x","tm":"?"}]}]})");
        QTest::newRow("not UTF-8") << QByteArray("{\"at\":\"2025-01-01\",\"cur\":\"\xff\"}");
        QTest::newRow("not UTF-8 in a later piece")
            << "{\"at\":\"2025-01-01\",\"x\":\"" + QByteArray(200000, 'a') + "\xff\"}";
    }
    void damagedSnapshotReadsAsAbsent() {
        QFETCH(QByteArray, content);
        put("snapshot.json", content);
        QVERIFY(!await(repo_->cached()));
        QCOMPARE(get("snapshot.json"), content); // left for the next refresh to replace
    }
};

QTEST_GUILESS_MAIN(RepositoryTest)
#include "repository_test.moc"
