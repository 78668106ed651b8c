#include "data/http/failure.h"
#include "data/store/settings.h"

#include <QTest>

using namespace veyra;

namespace {
std::vector<Text> texts(std::initializer_list<const char*> items) {
    return {items.begin(), items.end()};
}
} // namespace

class SettingsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reading_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("buckets");
        QTest::addColumn<QStringList>("overrides"); // "id=status", in order
        QTest::addColumn<bool>("readConsole");
        QTest::addColumn<bool>("notifications");
        QTest::addColumn<QString>("language");
        QTest::newRow("empty object")
            << QByteArray("{}") << QStringList() << QStringList() << true << true << "system";
        QTest::newRow("all null")
            << QByteArray(
                   R"({"buckets":null,"bucket":null,"overrides":null,"readConsole":null,"notifications":null,"language":null})")
            << QStringList() << QStringList() << true << true << "system";
        QTest::newRow("legacy bucket trimmed")
            << QByteArray(R"({"bucket":"  pubsite_prod_rev_1 "})") << QStringList{"pubsite_prod_rev_1"}
            << QStringList() << true << true << "system";
        QTest::newRow("legacy bucket already listed")
            << QByteArray(R"({"buckets":["pubsite_prod_rev_1"],"bucket":" pubsite_prod_rev_1"})")
            << QStringList{"pubsite_prod_rev_1"} << QStringList() << true << true << "system";
        QTest::newRow("legacy bucket appended")
            << QByteArray(R"({"bucket":"b","buckets":["a"]})") << QStringList{"a", "b"} << QStringList()
            << true << true << "system";
        QTest::newRow("empty and blank names dropped")
            << QByteArray(R"({"buckets":[""," \t ","  gs-one  ",null]})") << QStringList{"gs-one"}
            << QStringList() << true << true << "system";
        QTest::newRow("non-text names and duplicates")
            << QByteArray(R"({"buckets":[12,"a","a",1.5,true]})")
            << QStringList{"12", "a", "a", "1.5", "true"} << QStringList() << true << true << "system";
        QTest::newRow("overrides keep valid names in order")
            << QByteArray(R"({"overrides":{"z.app":"live","b.app":"sold","a.app":"rejected","c.app":3}})")
            << QStringList() << QStringList{"z.app=live", "a.app=rejected"} << true << true << "system";
        QTest::newRow("flags") << QByteArray(R"({"readConsole":false})") << QStringList() << QStringList()
                               << false << true << "system";
        QTest::newRow("notifications off") << QByteArray(R"({"notifications":false,"language":"tr"})")
                                           << QStringList() << QStringList() << true << false << "tr";
        QTest::newRow("odd language kept") << QByteArray(R"({"language":"de","unknown":[1]})")
                                           << QStringList() << QStringList() << true << true << "de";
    }
    void reading() {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, buckets);
        QFETCH(QStringList, overrides);
        QFETCH(bool, readConsole);
        QFETCH(bool, notifications);
        QFETCH(QString, language);
        const Settings s = Settings::decode(json.toStdString());
        QStringList gotBuckets, gotOverrides;
        for (const Text& b : s.buckets)
            gotBuckets << b.toQString();
        for (const auto& [id, status] : s.overrides)
            gotOverrides << id.toQString() + "=" + QString::fromUtf8(appStatusName(status).data());
        QCOMPARE(gotBuckets, buckets);
        QCOMPARE(gotOverrides, overrides);
        QCOMPARE(s.readConsole, readConsole);
        QCOMPARE(s.notifications, notifications);
        QCOMPARE(s.language.toQString(), language);
        // Written back: the five keys in order, never "bucket", and read again the same.
        const std::string again = s.encode();
        QVERIFY(again.rfind(R"({"buckets":)", 0) == 0);
        QVERIFY(again.find("\"bucket\"") == std::string::npos);
        QCOMPARE(Settings::decode(again), s);
    }

    void badFilesFail_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("not JSON") << QByteArray("{");
        QTest::newRow("not an object") << QByteArray("[]");
        QTest::newRow("readConsole a text") << QByteArray(R"({"readConsole":"false"})");
        QTest::newRow("notifications a number") << QByteArray(R"({"notifications":0})");
        QTest::newRow("buckets an object") << QByteArray(R"({"buckets":{}})");
        QTest::newRow("overrides an array") << QByteArray(R"({"overrides":["live"]})");
        QTest::newRow("language a number") << QByteArray(R"({"language":1})");
        QTest::newRow("bucket a number") << QByteArray(R"({"bucket":1})");
    }
    void badFilesFail() {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(FormatError, Settings::decode(json.toStdString()));
    }

    void writesTheStoredForm() {
        Settings s;
        QCOMPARE(
            s.encode(),
            std::string(
                R"({"buckets":[],"overrides":{},"readConsole":true,"notifications":true,"language":"system"})"));
        OrderedMap<AppStatus> marks;
        marks.set("z", AppStatus::rejected);
        marks.set("a", AppStatus::notLive);
        s = s.copyWith({.buckets = texts({"b1", "ğ"}), .overrides = marks, .notifications = false});
        QCOMPARE(s.encode(),
                 std::string(
                     R"({"buckets":["b1","ğ"],"overrides":{"z":"rejected","a":"notLive"},"readConsole":true,)"
                     R"("notifications":false,"language":"system"})"));
    }

    void copyWithKeepsWhatIsNotGiven() {
        const Settings base =
            Settings::decode(R"({"buckets":["a"],"overrides":{"x":"live"},"language":"en"})");
        const Settings changed = base.copyWith({.readConsole = false});
        QCOMPARE(changed.buckets, base.buckets);
        QCOMPARE(changed.overrides, base.overrides);
        QCOMPARE(changed.language, Text("en"));
        QVERIFY(!changed.readConsole);
        QVERIFY(base.readConsole);
        QCOMPARE(base.copyWith({}), base);
        QCOMPARE(base.copyWith({.buckets = std::vector<Text>{}}).buckets.size(), std::size_t(0));
    }

    void ascCredentials() {
        const AscCredentials c{"iss-1", "KEY1",
                               "-----BEGIN PRIVATE KEY-----\nabc\n-----END PRIVATE KEY-----\n", ""};
        QCOMPARE(c.encode(),
                 std::string(R"({"issuer":"iss-1","key":"KEY1","p8":"-----BEGIN PRIVATE KEY-----\nabc\n)"
                             R"(-----END PRIVATE KEY-----\n","vendor":""})"));
        QCOMPARE(AscCredentials::decode(c.encode()), c);
        QCOMPARE(AscCredentials::decode(R"({"issuer":"i","key":"k","p8":"p"})").vendor, Text(""));
        QCOMPARE(AscCredentials::decode(R"({"issuer":"i","key":"k","p8":"p","vendor":null})").vendor,
                 Text(""));
        QCOMPARE(AscCredentials::decode(R"({"issuer":"i","key":"k","p8":"p","vendor":"8"})").vendor,
                 Text("8"));
        QVERIFY_THROWS_EXCEPTION(FormatError, AscCredentials::decode(R"({"issuer":"i","key":"k"})"));
        QVERIFY_THROWS_EXCEPTION(FormatError, AscCredentials::decode(R"({"issuer":"i","key":"k","p8":5})"));
    }
};

QTEST_GUILESS_MAIN(SettingsTest)
#include "settings_test.moc"
