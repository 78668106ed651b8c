/*
 * Checks StoreLookup in two layers: parse is fed canned lookup bodies and its fields compared, or
 * it must throw FormatError, while lookup runs against a FakeServer through a real NetworkClient.
 * TimedClient sits between StoreLookup and NetworkClient and stamps each send, so the spacing
 * between outgoing requests is measured apart from how fast the server answers. The failure cases
 * build the lookup with 0 and 300 as the last two arguments, so that a stalled answer must surface
 * as ConnectionError within the test's 5 s bound.
 */
#include "data/appstore/store_lookup.h"
#include "data/http/network_client.h"
#include "kit/await.h"
#include "kit/fake_server.h"
#include "l10n.h"

#include <QElapsedTimer>
#include <QTest>

using namespace veyra;
using veyra::test::FakeResponse;
using veyra::test::FakeServer;
using veyra::test::RecordedRequest;

namespace {

// One result with rating, count and both artwork sizes; the listed row expects the 512 artwork to
// win over the 100 one and the rating to pass through unrounded.
const QByteArray listed = "{\"resultCount\":1,\"results\":[{\"trackId\":64123,\"averageUserRating\":4.56789,"
                          "\"userRatingCount\":2345,"
                          "\"artworkUrl100\":\"https://is1.example/a/"
                          "100x100bb.jpg\",\"artworkUrl512\":\"https://is1.example/a/512x512bb.jpg\"}]}";

// Notes when each request leaves.
class TimedClient : public HttpClient {
public:
    // The clock starts here, so each entry in starts counts milliseconds since this wrapper was
    // built; only the gaps between entries are used.
    explicit TimedClient(HttpClient& inner) : inner_(inner) { clock_.start(); }
    QCoro::Task<HttpResponse> send(HttpRequest request) override {
        // Stamped before the request is handed on, so the time is when StoreLookup released it,
        // not when NetworkClient or the server got to it.
        starts.push_back(clock_.elapsed());
        return inner_.send(std::move(request));
    }
    void close() override { inner_.close(); }
    std::vector<qint64> starts;

private:
    // Held by reference: the wrapped client must outlive this wrapper, which the declaration order
    // in paced ensures.
    HttpClient& inner_;
    QElapsedTimer clock_;
};

} // namespace

class StoreLookupTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { L10n::setLang(AppLang::en); }

    void parse_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("found");
        QTest::addColumn<double>("average"); // -1: none
        QTest::addColumn<qint64>("count");   // -1: none
        QTest::addColumn<QString>("artwork");
        QTest::newRow("listed") << listed << true << 4.56789 << qint64(2345)
                                << "https://is1.example/a/512x512bb.jpg";
        QTest::newRow("not listed in that storefront")
            << QByteArray("{\"resultCount\":0,\"results\":[]}") << false << -1.0 << qint64(-1) << "";
        // Only the 100 px artwork and no rating fields: the listing is still found, with the small
        // artwork as fallback and both numbers absent.
        QTest::newRow("no ratings yet, small artwork only")
            << QByteArray("{\"results\":[{\"artworkUrl100\":\"http://127.0.0.1:9/img/icon/1-100.png\"}]}")
            << true << -1.0 << qint64(-1) << "http://127.0.0.1:9/img/icon/1-100.png";
        // A rating of 7, a negative count and artwork URLs with file: and javascript: schemes must
        // all come out absent, while the listing itself is still found.
        QTest::newRow("odd values are left out")
            << QByteArray("{\"results\":[{\"averageUserRating\":7,\"userRatingCount\":-3,"
                          "\"artworkUrl512\":\"file:///etc/passwd\",\"artworkUrl100\":\"javascript:x\"}]}")
            << true << -1.0 << qint64(-1) << "";
        // A count written as 12.0 is accepted as the integer 12, and the integral rating 3 as 3.0.
        QTest::newRow("count as a whole double")
            << QByteArray("{\"results\":[{\"averageUserRating\":3,\"userRatingCount\":12.0}]}") << true << 3.0
            << qint64(12) << "";
    }
    void parse() {
        QFETCH(QByteArray, body);
        QFETCH(bool, found);
        QFETCH(double, average);
        QFETCH(qint64, count);
        QFETCH(QString, artwork);
        const std::optional<StoreListing> got = StoreLookup::parse(body);
        QCOMPARE(got.has_value(), found);
        if (!got) return;
        // value_or(-1) maps an absent field onto the -1 that the data rows use for none.
        QCOMPARE(got->average.value_or(-1), average);
        QCOMPARE(got->count.value_or(-1), count);
        QCOMPARE(got->artworkUrl, artwork);
    }

    void badAnswers_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("html") << QByteArray("<html>");
        QTest::newRow("no results") << QByteArray("{\"resultCount\":1}");
        QTest::newRow("result not an object") << QByteArray("{\"results\":[1]}");
    }
    void badAnswers() {
        QFETCH(QByteArray, body);
        // Unlike the resultCount 0 row in parse, which gives an empty optional, these bodies are
        // malformed and must throw.
        QVERIFY_THROWS_EXCEPTION(FormatError, StoreLookup::parse(body));
    }

    // Requests leave at least the spacing apart, however many callers ask at once, and ask the
    // storefront of the given country. Starts are timed where they leave: when they reach the
    // server also depends on the machine's load, which the spacing cannot govern.
    void paced() {
        FakeServer server;
        server.route("GET", "/lookup", FakeResponse::text(listed, 200, "text/javascript; charset=utf-8"));
        NetworkClient network;
        TimedClient client(network);
        // The 200 given here is matched against gaps of at least 199 ms below.
        StoreLookup lookup(client, server.baseUrl(), 200);
        std::vector<QCoro::Task<std::optional<StoreListing>>> calls;
        // All four calls are started before any is awaited, so they are pending together and only
        // the pacing keeps their sends apart.
        for (const char* country : {"DE", "", "tr", "x1"})
            calls.push_back(lookup.lookup(QStringLiteral("64123"), QString::fromLatin1(country)));
        for (auto& call : calls)
            QVERIFY(test::await(std::move(call)).has_value());
        QCOMPARE(client.starts.size(), size_t(4));
        for (size_t i = 1; i < client.starts.size(); ++i)
            QVERIFY2(client.starts[i] - client.starts[i - 1] >= 199,
                     qPrintable(QString::number(client.starts[i] - client.starts[i - 1])));
        QStringList storefronts;
        for (const RecordedRequest& r : server.requests()) {
            QCOMPARE(r.queryValue(QStringLiteral("id")), QStringLiteral("64123"));
            storefronts << r.queryValue(QStringLiteral("country"));
        }
        // Traced per call: DE becomes de, tr stays tr, and both the empty code and x1 fall back to
        // us; this relies on the server recording requests in the order they were sent.
        QCOMPARE(storefronts, (QStringList{"de", "us", "tr", "us"}));
    }

    void failures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("stall");
        QTest::newRow("503") << 503 << false;
        QTest::newRow("403") << 403 << false;
        // The status 0 is never used: a stalled server sends no status at all.
        QTest::newRow("no answer in time") << 0 << true;
    }
    void failures() {
        QFETCH(int, status);
        QFETCH(bool, stall);
        FakeServer server;
        server.route("GET", "/lookup", stall ? FakeResponse::stall() : FakeResponse::text("busy", status));
        NetworkClient client;
        // No spacing, so the single call goes out at once, and 300 as the last argument; the
        // stalled row must end before the 5 s checked below.
        StoreLookup lookup(client, server.baseUrl(), 0, 300);
        QElapsedTimer clock;
        clock.start();
        try {
            test::await(lookup.lookup(QStringLiteral("1"), QStringLiteral("us")));
            QFAIL("no failure");
        } catch (const HttpStatusError& e) {
            QVERIFY(!stall);
            QCOMPARE(e.status(), status);
        } catch (const ConnectionError&) {
            QVERIFY(stall);
            QVERIFY(clock.elapsed() < 5000);
        }
    }
};

QTEST_GUILESS_MAIN(StoreLookupTest)
#include "store_lookup_test.moc"
