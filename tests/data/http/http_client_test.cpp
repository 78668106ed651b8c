#include "data/http/endpoints.h"
#include "data/http/network_client.h"
#include "kit/await.h"
#include "kit/fake_server.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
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

    // A stall fails by the whole-request limit when one is set, else by silence; a plain call
    // gives up after the short silence, not the long one kept for downloads.
    void stallBecomesConnectionFailureWithinTimeout_data() {
        QTest::addColumn<int>("totalMs");
        QTest::addColumn<int>("idleMs"); // 0: the default
        QTest::addColumn<int>("atLeastMs");
        QTest::newRow("whole-request limit") << 300 << 20000 << 300;
        QTest::newRow("silence") << 0 << 300 << 300;
        QTest::newRow("default silence is short") << 0 << 0 << HttpRequest::shortSilenceMs;
        QTest::newRow("a download that never begins")
            << 0 << HttpRequest::longSilenceMs << HttpRequest::shortSilenceMs;
    }
    void stallBecomesConnectionFailureWithinTimeout() {
        QFETCH(int, totalMs);
        QFETCH(int, idleMs);
        QFETCH(int, atLeastMs);
        FakeServer server;
        server.route("GET", "/slow", FakeResponse::stall());
        NetworkClient client;
        HttpRequest req;
        req.url = QUrl(server.baseUrl() + QStringLiteral("/slow"));
        req.timeoutMs = totalMs;
        if (idleMs) req.idleTimeoutMs = idleMs;
        QElapsedTimer clock;
        clock.start();
        try {
            test::await(client.send(req));
            QFAIL("no failure");
        } catch (const ConnectionError& e) {
            QCOMPARE(e.kind(), ConnectionError::Kind::timeout);
        }
        // Coarse timers may fire up to 5 % early.
        QVERIFY2(clock.elapsed() >= atLeastMs * 9 / 10, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(clock.elapsed() < atLeastMs + 4000, qPrintable(QString::number(clock.elapsed())));
    }

    // Once a service has left a call without any answer, its next calls that would wait the
    // short silence for their answer to begin wait only the shorter one after a stall; another
    // service, and a call that may take long before it answers (the AdMob report), keep theirs.
    void serviceThatStalledGetsShorterSilence() {
        FakeServer stalled, other;
        stalled.route("GET", "/slow", FakeResponse::stall());
        other.route("GET", "/slow", FakeResponse::stall());
        NetworkClient client;
        const auto cutAfter = [&client](const FakeServer& server, int answerStartMs, int totalMs) {
            HttpRequest req;
            req.url = QUrl(server.baseUrl() + QStringLiteral("/slow"));
            req.timeoutMs = totalMs;
            if (answerStartMs) req.idleTimeoutMs = req.answerStartTimeoutMs = answerStartMs;
            QElapsedTimer clock;
            clock.start();
            try {
                test::await(client.send(req));
            } catch (const ConnectionError& e) {
                if (e.kind() != ConnectionError::Kind::timeout) return qint64(-1);
            }
            return clock.elapsed();
        };
        // Coarse timers may fire up to 5 % early; a busy machine may fire them late, but the
        // shorter silence must still end before the short one would.
        const auto near = [](qint64 ms, int limit, int late) {
            return ms >= limit * 9 / 10 && ms < limit + late;
        };
        const qint64 first = cutAfter(stalled, 0, 0);
        QVERIFY2(near(first, HttpRequest::shortSilenceMs, 4000), qPrintable(QString::number(first)));
        const qint64 again = cutAfter(stalled, 0, 0);
        QVERIFY2(near(again, HttpRequest::silenceAfterStallMs,
                      HttpRequest::shortSilenceMs * 9 / 10 - HttpRequest::silenceAfterStallMs),
                 qPrintable(QString::number(again)));
        const qint64 elsewhere = cutAfter(other, 0, 0);
        QVERIFY2(near(elsewhere, HttpRequest::shortSilenceMs, 4000), qPrintable(QString::number(elsewhere)));
        // Cut by its whole-request limit, not by the shorter silence.
        const qint64 longStart = cutAfter(stalled, HttpRequest::longSilenceMs, 4500);
        QVERIFY2(near(longStart, 4500, 4000), qPrintable(QString::number(longStart)));
    }

    // A download that keeps flowing is never cut by the silence limit, however long it runs,
    // and once its answer has begun the shorter limit on the answer's start no longer applies.
    void flowingDownloadIsNotCut_data() {
        QTest::addColumn<int>("chunks");
        QTest::addColumn<int>("everyMs");
        QTest::newRow("2.5 s in all, never 1.5 s silent") << 25 << 100;
        QTest::newRow("pauses longer than the start limit") << 3 << 700;
    }
    void flowingDownloadIsNotCut() {
        QFETCH(int, chunks);
        QFETCH(int, everyMs);
        NetworkClient client;
        HttpRequest req;
        req.idleTimeoutMs = 1500;
        req.answerStartTimeoutMs = 300;
        TricklingServer trickle(chunks, 100, everyMs, true);
        req.url = QUrl(trickle.url());
        const HttpResponse resp = test::await(client.send(req));
        QCOMPARE(resp.body.size(), chunks * 100);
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

    // An answer without a length (chunked: endless, or just too long) is cut at the cap, and
    // however long this thread is busy, the network thread reads only a bounded way ahead of
    // it: the bytes that came in stay near the cap, not near what the server could send.
    void chunkedAnswerStopsAtTheCap_data() {
        QTest::addColumn<qint64>("offered"); // negative: endless
        QTest::addColumn<int>("busyMs");     // this thread blocked that long every 10 ms
        QTest::newRow("endless") << qint64(-1) << 0;
        QTest::newRow("endless, busy thread") << qint64(-1) << 300;
        QTest::newRow("1 GiB, busy thread") << (qint64(1) << 30) << 300;
    }
    void chunkedAnswerStopsAtTheCap() {
        QFETCH(qint64, offered);
        QFETCH(int, busyMs);
        QByteArray piece;
        while (piece.size() < (64 << 10))
            piece += "{\"row\":{\"n\":1}},";
        test::ServerThread flood([&](FakeServer& s) {
            s.route("GET", "/report", FakeResponse::chunkedStream("[", piece, offered));
        });
        constexpr qint64 cap = qint64(2) << 20;
        NetworkClient client;
        HttpRequest req;
        req.url = QUrl(flood.server().baseUrl() + QStringLiteral("/report"));
        req.maxBodyBytes = cap;
        QTimer busy;
        QObject::connect(&busy, &QTimer::timeout, [busyMs] { QThread::msleep(busyMs); });
        if (busyMs > 0) busy.start(10);
        try {
            test::await(client.send(req));
            QFAIL("no failure");
        } catch (const ConnectionError& e) {
            QCOMPARE(e.kind(), ConnectionError::Kind::tooLarge);
            QVERIFY(e.text().contains(QStringLiteral("larger than 2 MiB")));
        }
        busy.stop();
        const qint64 sent = flood.server().chunkedBytesSent();
        qInfo("%lld bytes sent against a cap of %lld", sent, cap);
        // The rest is what the sockets of both ends buffer and one read-ahead.
        QVERIFY2(sent < cap + (qint64(16) << 20), qPrintable(QString::number(sent)));
    }

    // Chunked or not, an answer of exactly the cap is whole.
    void chunkedAnswerAtTheCapIsWhole() {
        constexpr qint64 cap = qint64(1) << 20;
        FakeServer server;
        server.route("GET", "/fits",
                     FakeResponse::chunkedStream("[", QByteArray(4000, ' '), cap, "text/plain"));
        NetworkClient client;
        HttpRequest req;
        req.url = QUrl(server.baseUrl() + QStringLiteral("/fits"));
        req.maxBodyBytes = cap;
        const HttpResponse resp = test::await(client.send(req));
        QCOMPARE(resp.body.size(), cap);
        QVERIFY(resp.body.startsWith("[    "));
    }

    // With a sink, a 2xx body goes there as it arrives (and counts against the cap); other
    // answers stay whole; what the sink throws fails the request with that failure.
    void bodySinkTakesTheAnswerAsItArrives() {
        FakeServer server;
        server.route("GET", "/ok", FakeResponse::chunkedStream("[", "1,", 200001, "text/plain", "1]"));
        server.route("GET", "/denied", FakeResponse::json("{\"error\":\"no\"}", 403));
        NetworkClient client;
        HttpRequest req;
        QByteArray seen;
        int pieces = 0;
        req.bodySink = [&](QByteArrayView piece) {
            seen.append(piece);
            ++pieces;
        };
        req.url = QUrl(server.baseUrl() + QStringLiteral("/ok"));
        HttpResponse resp = test::await(client.send(req));
        QCOMPARE(resp.status, 200);
        QVERIFY(resp.body.isEmpty());
        QCOMPARE(seen.size(), 200003);
        QVERIFY(seen.startsWith("[1,1,") && seen.endsWith("1,1]"));
        QVERIFY(pieces > 1);

        seen.clear();
        req.url = QUrl(server.baseUrl() + QStringLiteral("/denied"));
        resp = test::await(client.send(req));
        QCOMPARE(resp.status, 403);
        QCOMPARE(resp.body, QByteArray("{\"error\":\"no\"}"));
        QVERIFY(seen.isEmpty());

        req.url = QUrl(server.baseUrl() + QStringLiteral("/ok"));
        req.maxBodyBytes = 100000;
        QVERIFY_THROWS_EXCEPTION(ConnectionError, test::await(client.send(req)));
        QVERIFY(seen.size() <= 100000);

        req.maxBodyBytes = HttpRequest::maxJsonBody;
        req.bodySink = [](QByteArrayView) { throw FormatError(QStringLiteral("not a report")); };
        try {
            test::await(client.send(req));
            QFAIL("no failure");
        } catch (const FormatError& e) {
            QCOMPARE(e.text(), QStringLiteral("not a report"));
        }
    }

    // A request that carries a secret anywhere follows no redirect to another origin, of any
    // kind; within its origin it still does, and a plain request goes anywhere.
    void secretsNeverLeaveTheOrigin_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("marked");
        for (const int status : {302, 307, 308}) {
            const QByteArray s = QByteArray::number(status);
            QTest::newRow(s + " Authorization") << QByteArray("GET") << status << QByteArray("Authorization")
                                                << QString() << QByteArray() << false;
            QTest::newRow(s + " authorization, lower case")
                << QByteArray("GET") << status << QByteArray("authorization") << QString() << QByteArray()
                << false;
            QTest::newRow(s + " form body") << QByteArray("POST") << status << QByteArray() << QString()
                                            << QByteArray("client_secret=s&refresh_token=r") << false;
            QTest::newRow(s + " key in the query") << QByteArray("GET") << status << QByteArray()
                                                   << QStringLiteral("key") << QByteArray() << false;
            QTest::newRow(s + " access_token in the query")
                << QByteArray("GET") << status << QByteArray() << QStringLiteral("access_token")
                << QByteArray() << false;
            QTest::newRow(s + " marked by the caller")
                << QByteArray("GET") << status << QByteArray() << QString() << QByteArray() << true;
        }
    }
    void secretsNeverLeaveTheOrigin() {
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        QFETCH(QByteArray, header);
        QFETCH(QString, query);
        QFETCH(QByteArray, body);
        QFETCH(bool, marked);
        FakeServer home, elsewhere;
        elsewhere.setFallback([](const test::RecordedRequest&) { return FakeResponse::text("landed"); });
        home.route(method, "/here", FakeResponse::text("home"));
        const auto movedTo = [status](const QString& to) {
            FakeResponse r = FakeResponse::text("moved", status);
            r.headers.emplace_back("Location", to.toUtf8());
            return r;
        };
        home.route(method, "/away", movedTo(elsewhere.baseUrl() + QStringLiteral("/stolen")));
        home.route(method, "/near", movedTo(home.baseUrl() + QStringLiteral("/here")));

        NetworkClient client;
        HttpRequest req;
        req.method = method;
        req.url = QUrl(home.baseUrl() + QStringLiteral("/away"));
        if (!header.isEmpty()) req.headers.emplace_back(header, "Bearer secret-token");
        if (!query.isEmpty()) req.query.emplace_back(query, QStringLiteral("secret-token"));
        if (!body.isEmpty()) req.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
        req.body = body;
        req.carriesSecret = marked;
        QVERIFY(req.keepsToOrigin());
        try {
            test::await(client.send(req));
            QFAIL("the redirect was followed");
        } catch (const ConnectionError& e) {
            QCOMPARE(e.kind(), ConnectionError::Kind::redirectRefused);
        }
        QCOMPARE(elsewhere.requests().size(), 0);

        // Within the origin the redirect is followed.
        req.url = QUrl(home.baseUrl() + QStringLiteral("/near"));
        if (status != 302 || method == "GET") {
            const HttpResponse near = test::await(client.send(req));
            QCOMPARE(near.status, 200);
            QCOMPARE(near.body, QByteArray("home"));
        }

        // Without the secret the same redirect leads away.
        HttpRequest plain;
        plain.url = QUrl(home.baseUrl() + QStringLiteral("/away"));
        if (method == "GET") {
            QVERIFY(!plain.keepsToOrigin());
            QCOMPARE(test::await(client.send(plain)).body, QByteArray("landed"));
            QCOMPARE(elsewhere.requests().size(), 1);
            QVERIFY(elsewhere.requests()[0].header("authorization").isEmpty());
        }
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
