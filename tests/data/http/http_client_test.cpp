#include "data/http/endpoints.h"
#include "data/http/network_client.h"
#include "kit/await.h"
#include "kit/fake_server.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace veyra;
using veyra::test::FakeResponse;
using veyra::test::FakeServer;

namespace {

// Answers every connection with a 200 whose body comes in `chunks` pieces of `chunkSize`
// bytes, one every `everyMs`; with `announce` the length is sent ahead, else the end of the
// connection ends the body.
class TricklingServer {
public:
    TricklingServer(int chunks, int chunkSize, int everyMs, bool announce) {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [=, this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n";
            if (announce)
                head += "Content-Length: " + QByteArray::number(qint64(chunks) * chunkSize) + "\r\n";
            socket->write(head + "Connection: close\r\n\r\n");
            auto* timer = new QTimer(socket);
            auto left = std::make_shared<int>(chunks);
            QObject::connect(timer, &QTimer::timeout, socket, [=] {
                if (socket->state() != QAbstractSocket::ConnectedState) return timer->stop();
                socket->write(QByteArray(chunkSize, 'x'));
                written_ += chunkSize;
                if (--*left == 0) {
                    timer->stop();
                    socket->disconnectFromHost();
                }
            });
            timer->start(everyMs);
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/r").arg(server_.serverPort()); }
    qint64 written() const { return written_; }

private:
    QTcpServer server_;
    qint64 written_ = 0;
};

} // namespace

class HttpClientTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void queryEncoding_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("blank") << QStringLiteral("a b") << QByteArray("a%20b");
        QTest::newRow("equals and amp") << QStringLiteral("x=1&y") << QByteArray("x%3D1%26y");
        QTest::newRow("brackets") << QStringLiteral("[1]") << QByteArray("%5B1%5D");
        QTest::newRow("slash and plus") << QStringLiteral("a/b+c") << QByteArray("a%2Fb%2Bc");
        QTest::newRow("turkish") << QStringLiteral("ş") << QByteArray("%C5%9F");
    }
    void queryEncoding() {
        QFETCH(QString, value);
        QFETCH(QByteArray, encoded);
        QCOMPARE(encodeQuery({{QStringLiteral("k"), value}}), "k=" + encoded);

        // The server sees the value exactly as given.
        FakeServer server;
        NetworkClient client;
        auto resp =
            test::await(client.get(QUrl(server.baseUrl() + QStringLiteral("/q")),
                                   {{QStringLiteral("k"), value}, {QStringLiteral("gone"), std::nullopt}}));
        QCOMPARE(resp.status, 404);
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests()[0].queryValue(QStringLiteral("k")), value);
        QCOMPARE(server.requests()[0].query.size(), size_t(1));
    }

    void emptyQueryHasNoQuestionMark() {
        HttpRequest req;
        req.url = QUrl(QStringLiteral("http://127.0.0.1:1/p"));
        req.query = {{QStringLiteral("a"), std::nullopt}};
        QCOMPARE(req.fullUrl().toString(), QStringLiteral("http://127.0.0.1:1/p"));
        QCOMPARE(encodePathSegment(QStringLiteral("stats/installs/a b.csv")),
                 QStringLiteral("stats%2Finstalls%2Fa%20b.csv"));
    }

    void postsBodyAndHeaders() {
        FakeServer server;
        server.route("POST", "/v1/things", FakeResponse::json("{\"ok\":true}", 201));
        NetworkClient client;
        HttpRequest req;
        req.method = "POST";
        req.url = QUrl(server.baseUrl() + QStringLiteral("/v1/things"));
        req.headers = {{"Content-Type", "application/json"}, {"X-Test", "1"}};
        req.body = "{\"b\":1,\"a\":2}";
        const QByteArray body = test::await(client.fetch(req));
        QCOMPARE(body, QByteArray("{\"ok\":true}"));
        const auto& rec = server.requests().at(0);
        QCOMPARE(rec.method, QByteArray("POST"));
        QCOMPARE(rec.body, req.body);
        QCOMPARE(rec.header("x-test"), QByteArray("1"));
    }

    void statusFailureCarriesStatusAndBody_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("404") << 404;
        QTest::newRow("429") << 429;
        QTest::newRow("503") << 503;
    }
    void statusFailureCarriesStatusAndBody() {
        QFETCH(int, status);
        FakeServer server;
        server.route("GET", "/x", FakeResponse::json("{\"error\":\"nope\"}", status));
        NetworkClient client;
        HttpRequest req;
        req.url = QUrl(server.baseUrl() + QStringLiteral("/x"));
        try {
            test::await(client.fetch(req));
            QFAIL("no failure");
        } catch (const HttpStatusError& e) {
            QCOMPARE(e.status(), status);
            QCOMPARE(e.body(), QByteArray("{\"error\":\"nope\"}"));
            QVERIFY(e.text().contains(QString::number(status)));
            QVERIFY(e.text().contains(QStringLiteral("nope")));
        }
    }

    // A stall fails by the whole-request limit when one is set, else by silence.
    void stallBecomesConnectionFailureWithinTimeout_data() {
        QTest::addColumn<int>("totalMs");
        QTest::addColumn<int>("idleMs");
        QTest::newRow("whole-request limit") << 300 << 20000;
        QTest::newRow("silence") << 0 << 300;
    }
    void stallBecomesConnectionFailureWithinTimeout() {
        QFETCH(int, totalMs);
        QFETCH(int, idleMs);
        FakeServer server;
        server.route("GET", "/slow", FakeResponse::stall());
        NetworkClient client;
        HttpRequest req;
        req.url = QUrl(server.baseUrl() + QStringLiteral("/slow"));
        req.timeoutMs = totalMs;
        req.idleTimeoutMs = idleMs;
        QElapsedTimer clock;
        clock.start();
        try {
            test::await(client.send(req));
            QFAIL("no failure");
        } catch (const ConnectionError& e) {
            QCOMPARE(e.kind(), ConnectionError::Kind::timeout);
        }
        QVERIFY(clock.elapsed() < 5000);
    }

    // A download that keeps flowing is never cut by the silence limit, however long it runs.
    void flowingDownloadIsNotCut() {
        NetworkClient client;
        HttpRequest req;
        req.idleTimeoutMs = 1500;
        TricklingServer trickle(25, 100, 100, true); // 2.5 s in all, never 1.5 s silent
        req.url = QUrl(trickle.url());
        const HttpResponse resp = test::await(client.send(req));
        QCOMPARE(resp.body.size(), 2500);
    }

    void bodyPastTheLimitIsAborted_data() {
        QTest::addColumn<bool>("announce");
        QTest::newRow("length announced") << true;
        QTest::newRow("length unknown") << false;
    }
    void bodyPastTheLimitIsAborted() {
        QFETCH(bool, announce);
        // 64 MiB offered against a 1 MiB limit: the reply stops long before the end.
        TricklingServer big(1024, 64 << 10, 5, announce);
        NetworkClient client;
        HttpRequest req;
        req.url = QUrl(big.url());
        req.maxBodyBytes = 1 << 20;
        try {
            test::await(client.send(req));
            QFAIL("no failure");
        } catch (const ConnectionError& e) {
            QCOMPARE(e.kind(), ConnectionError::Kind::tooLarge);
            QVERIFY(e.text().contains(QStringLiteral("larger than 1 MiB")));
        }
        QVERIFY(big.written() < qint64(32) << 20);

        // At the limit it is an answer.
        TricklingServer fits(16, 64 << 10, 1, announce);
        req.url = QUrl(fits.url());
        QCOMPARE(test::await(client.send(req)).body.size(), 1 << 20);
    }

    // Credentials never follow a redirect to another origin; a plain request still does.
    void redirectsKeepCredentialsAtHome() {
        FakeServer home, elsewhere;
        elsewhere.route("GET", "/landing", FakeResponse::text("landed"));
        FakeResponse moved;
        moved.status = 302;
        moved.headers = {{"Location", (elsewhere.baseUrl() + QStringLiteral("/landing")).toUtf8()}};
        home.route("GET", "/api", moved);
        NetworkClient client;
        HttpRequest req;
        req.url = QUrl(home.baseUrl() + QStringLiteral("/api"));
        req.headers = {{"Authorization", "Bearer secret-token"}};
        try {
            test::await(client.send(req));
            QFAIL("no failure");
        } catch (const ConnectionError& e) {
            QCOMPARE(e.kind(), ConnectionError::Kind::redirectRefused);
        }
        for (const auto& r : elsewhere.requests())
            QVERIFY(r.header("authorization").isEmpty());
        QCOMPARE(elsewhere.requests().size(), 0);

        req.headers.clear();
        const HttpResponse plain = test::await(client.send(req));
        QCOMPARE(plain.body, QByteArray("landed"));
        QCOMPARE(elsewhere.requests().size(), 1);
    }

    void droppedAndRefusedConnections() {
        FakeServer server;
        server.route("GET", "/drop", FakeResponse::closeConnection());
        NetworkClient client;
        HttpRequest req;
        req.url = QUrl(server.baseUrl() + QStringLiteral("/drop"));
        QVERIFY_THROWS_EXCEPTION(ConnectionError, test::await(client.send(req)));

        const QString base = server.baseUrl();
        server.shutdown();
        req.url = QUrl(base + QStringLiteral("/gone"));
        QVERIFY_THROWS_EXCEPTION(ConnectionError, test::await(client.send(req)));

        client.close();
        QVERIFY_THROWS_EXCEPTION(ConnectionError, test::await(client.send(req)));
    }

    void endpointsFromJsonKeepsDefaultsForMissingKeys() {
        const Endpoints e =
            Endpoints::fromJson("{\"admob\":\"http://127.0.0.1:9/\",\"website\":\"http://127.0.0.1:9/w/\"}");
        QCOMPARE(e.admob, QStringLiteral("http://127.0.0.1:9/"));
        QCOMPARE(e.website, QStringLiteral("http://127.0.0.1:9/w/"));
        QCOMPARE(e.playReporting, Endpoints{}.playReporting);
        QCOMPARE(Endpoints::fromJson(Endpoints{}.toJson()).appStoreConnect, Endpoints{}.appStoreConnect);
        QVERIFY_THROWS_EXCEPTION(FormatError, Endpoints::fromJson("[1]"));
        QVERIFY_THROWS_EXCEPTION(FormatError, Endpoints::fromJson("{\"admob\":3}"));
    }
};

QTEST_GUILESS_MAIN(HttpClientTest)
#include "http_client_test.moc"
