#include "data/http/network_client.h"
#include "data/refresh/update_check.h"
#include "kit/await.h"
#include "kit/fake_server.h"

#include <QElapsedTimer>
#include <QTest>

using namespace veyra;
using test::FakeResponse;
using test::FakeServer;

class UpdateCheckTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newer_data() {
        QTest::addColumn<QString>("published");
        QTest::addColumn<QString>("running");
        QTest::addColumn<bool>("newer");
        QTest::newRow("numeric, not text") << "1.4.10"
                                           << "1.4.9" << true;
        QTest::newRow("build number ignored") << "1.5.0+12"
                                              << "1.5.0" << false;
        QTest::newRow("missing piece is 0") << "1.5"
                                            << "1.5.0" << false;
        QTest::newRow("fourth number ignored") << "1.5.0.7"
                                               << "1.5.0" << false;
        QTest::newRow("major smaller") << "2.0.0"
                                       << "10.0.0" << false;
        QTest::newRow("minor") << "1.6.0"
                               << "1.5.9" << true;
        QTest::newRow("older") << "1.4.0"
                               << "1.5.0" << false;
        QTest::newRow("piece not a number") << "1.x.1"
                                            << "1.0.0" << true;
        QTest::newRow("running has build") << "1.5.1"
                                           << "1.5.0+99" << true;
    }
    void newer() {
        QFETCH(QString, published);
        QFETCH(QString, running);
        QFETCH(bool, newer);
        QCOMPARE(isNewer(published, running), newer);
    }

    void documents_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("version"); // empty: no update
        QTest::newRow("update")
            << 200 << QByteArray("{\"version\":\"1.5.0\",\"url\":\"https://veyra.app/d\",\"notes\":\"x\"}")
            << "1.5.0";
        QTest::newRow("without notes")
            << 200 << QByteArray("{\"version\":\"1.5.0\",\"url\":\"https://veyra.app/d\"}") << "1.5.0";
        QTest::newRow("same version")
            << 200 << QByteArray("{\"version\":\"1.4.2\",\"url\":\"https://veyra.app/d\"}") << "";
        QTest::newRow("no url") << 200 << QByteArray("{\"version\":\"1.5.0\"}") << "";
        QTest::newRow("numeric notes")
            << 200 << QByteArray("{\"version\":\"1.5.0\",\"url\":\"https://veyra.app/d\",\"notes\":3}") << "";
        QTest::newRow("numeric version")
            << 200 << QByteArray("{\"version\":2,\"url\":\"https://veyra.app/d\"}") << "";
        QTest::newRow("not a web address")
            << 200 << QByteArray("{\"version\":\"1.5.0\",\"url\":\"file:///etc/passwd\"}") << "";
        QTest::newRow("not an object") << 200 << QByteArray("[\"1.5.0\"]") << "";
        QTest::newRow("not json") << 200 << QByteArray("<html>") << "";
        QTest::newRow("not 200") << 404
                                 << QByteArray("{\"version\":\"1.5.0\",\"url\":\"https://veyra.app/d\"}")
                                 << "";
    }
    void documents() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, version);
        FakeServer server;
        server.route("GET", "/site/version.json", FakeResponse::json(body, status));
        NetworkClient client;
        const auto update = test::await(
            checkForUpdate(client, QStringLiteral("1.4.2"), server.baseUrl() + QStringLiteral("/site/")));
        QCOMPARE(server.count("GET", "/site/version.json"), 1);
        if (version.isEmpty()) {
            QVERIFY(!update);
        } else {
            QVERIFY(update);
            QCOMPARE(update->version, version);
            QCOMPARE(update->url, QStringLiteral("https://veyra.app/d"));
        }
    }

    void silentServerGivesUpWithinLimit() {
        FakeServer server;
        server.route("GET", "/version.json", FakeResponse::stall());
        NetworkClient client;
        QElapsedTimer clock;
        clock.start();
        const auto update = test::await(
            checkForUpdate(client, QStringLiteral("1.0.0"), server.baseUrl() + QStringLiteral("/"), 300));
        QVERIFY(!update);
        QVERIFY(clock.elapsed() >= 250);
        QVERIFY(clock.elapsed() < 5000);
    }
};

QTEST_GUILESS_MAIN(UpdateCheckTest)
#include "update_check_test.moc"
