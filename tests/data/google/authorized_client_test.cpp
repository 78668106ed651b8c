#include "data/google/authorized_client.h"
#include "data/http/network_client.h"
#include "kit/await.h"
#include "kit/fake_server.h"

#include <QTest>

using namespace veyra;
using test::FakeResponse;
using test::RecordedRequest;

namespace {

const QByteArray tokenPath = "/token";
const QByteArray apiPath = "/v1/apps";

} // namespace

// The token endpoint hands out "access-1", "access-2", ... with the lifetimes given.
class AuthorizedClientTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakeServer> server_;
    std::shared_ptr<AuthorizedClient> client_;
    QList<int> lifetimes_; // seconds, one per renewal; the last repeats
    int issued_ = 0;
    int tokenDelayMs_ = 0;

    void serveTokens() {
        server_->route("POST", tokenPath, [this](const RecordedRequest&) {
            const int lifetime = lifetimes_.value(issued_, lifetimes_.isEmpty() ? 3599 : lifetimes_.last());
            ++issued_;
            FakeResponse r = FakeResponse::json(
                QStringLiteral(R"({"access_token":"access-%1","expires_in":%2,"token_type":"Bearer"})")
                    .arg(issued_)
                    .arg(lifetime)
                    .toUtf8());
            r.delayMs = tokenDelayMs_;
            return r;
        });
    }
    QUrl api() const { return QUrl(server_->baseUrl() + QString::fromLatin1(apiPath)); }
    int tokenCalls() const { return server_->count("POST", tokenPath); }
    QList<QByteArray> bearers() const {
        QList<QByteArray> out;
        for (const auto& r : server_->requests())
            if (r.path == QString::fromLatin1(apiPath)) out << r.header("Authorization");
        return out;
    }

private Q_SLOTS:
    void init() {
        server_ = std::make_unique<test::FakeServer>();
        lifetimes_.clear();
        issued_ = 0;
        tokenDelayMs_ = 0;
        client_ = AuthorizedClient::create(
            std::make_unique<NetworkClient>(), OAuthClientId{QStringLiteral("id"), QStringLiteral("secret")},
            QUrl(server_->baseUrl() + QString::fromLatin1(tokenPath)), QStringLiteral("1//R"));
        server_->route("GET", apiPath, FakeResponse::json("{}"));
    }

    void cleanup() {
        client_->close();
        client_.reset();
        server_.reset();
    }

    void renewsAStaleTokenBeforeTheRequest() {
        // The first token is inside the renewal margin; the second lasts.
        lifetimes_ = {int(AuthorizedClient::renewMargin.count()) - 10, 3599};
        serveTokens();
        for (int i = 0; i < 3; ++i)
            QCOMPARE(test::await(client_->get(api())).status, 200);
        QCOMPARE(tokenCalls(), 2);
        QCOMPARE(bearers(), (QList<QByteArray>{"Bearer access-1", "Bearer access-2", "Bearer access-2"}));
        // A caller's own Authorization header never goes out instead of ours.
        test::await(client_->get(api(), {}, {{"authorization", "Bearer other"}}));
        QCOMPARE(bearers().last(), QByteArray("Bearer access-2"));
    }

    void unauthorizedRenewsOnceAndRetriesOnce_data() {
        QTest::addColumn<bool>("secondAccepted");
        QTest::newRow("renewed token accepted") << true;
        QTest::newRow("still unauthorized") << false;
    }

    void unauthorizedRenewsOnceAndRetriesOnce() {
        QFETCH(bool, secondAccepted);
        serveTokens();
        server_->route("GET", apiPath, [secondAccepted](const RecordedRequest& r) {
            const bool ok = secondAccepted && r.header("Authorization") == "Bearer access-2";
            return ok ? FakeResponse::json("{}") : FakeResponse::json(R"({"error":{"code":401}})", 401);
        });
        const HttpResponse response = test::await(client_->get(api()));
        QCOMPARE(response.status, secondAccepted ? 200 : 401);
        QCOMPARE(tokenCalls(), 2);
        QCOMPARE(bearers(), (QList<QByteArray>{"Bearer access-1", "Bearer access-2"}));
    }

    void concurrentRequestsShareOneRenewal() {
        tokenDelayMs_ = 150;
        serveTokens();
        std::vector<QCoro::Task<HttpResponse>> tasks;
        for (int i = 0; i < 4; ++i)
            tasks.push_back(client_->get(api()));
        for (auto& task : tasks)
            QCOMPARE(test::await(std::move(task)).status, 200);
        QCOMPARE(tokenCalls(), 1);
        QCOMPARE(bearers(), QList<QByteArray>(4, QByteArray("Bearer access-1")));

        // The same when a 401 hits several requests that left with one token.
        server_->clearRecords();
        server_->route("GET", apiPath, [](const RecordedRequest& r) {
            return r.header("Authorization") == "Bearer access-1" ? FakeResponse::json("{}", 401)
                                                                  : FakeResponse::json("{}");
        });
        tasks.clear();
        for (int i = 0; i < 3; ++i)
            tasks.push_back(client_->get(api()));
        for (auto& task : tasks)
            QCOMPARE(test::await(std::move(task)).status, 200);
        QCOMPARE(tokenCalls(), 1);
    }

    void refusedRenewalIsDistinct_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("refusal");
        QTest::newRow("invalid_grant")
            << 400 << QByteArray(R"({"error":"invalid_grant","error_description":"Bad."})") << true;
        QTest::newRow("invalid_client 401") << 401 << QByteArray(R"({"error":"invalid_client"})") << true;
        QTest::newRow("400 without OAuth error") << 400 << QByteArray("<html>bad</html>") << false;
        QTest::newRow("503") << 503 << QByteArray(R"({"error":"temporarily_unavailable"})") << false;
    }

    void refusedRenewalIsDistinct() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, refusal);
        FakeResponse answer = FakeResponse::json(body, status);
        answer.delayMs = 100;
        server_->route("POST", tokenPath, answer);
        // Two requests waiting on the same renewal both see its failure.
        std::vector<QCoro::Task<HttpResponse>> tasks;
        tasks.push_back(client_->get(api()));
        tasks.push_back(client_->get(api()));
        for (auto& task : tasks) {
            try {
                test::await(std::move(task));
                QFAIL("a request went out without a token");
            } catch (const TokenRefused& e) {
                QVERIFY(refusal);
                QCOMPARE(e.status(), status);
            } catch (const HttpStatusError& e) {
                QVERIFY(!refusal);
                QCOMPARE(e.status(), status);
            }
        }
        QCOMPARE(tokenCalls(), 1);
        QCOMPARE(bearers().size(), 0);
    }

    void closedClientSendsNothing() {
        serveTokens();
        client_->close();
        QVERIFY_THROWS_EXCEPTION(ConnectionError, test::await(client_->get(api())));
        QCOMPARE(server_->requests().size(), 0);
    }
};

QTEST_GUILESS_MAIN(AuthorizedClientTest)
#include "authorized_client_test.moc"
