#include "data/google/auth.h"
#include "data/http/network_client.h"
#include "kit/await.h"
#include "kit/fake_server.h"
#include "l10n.h"
#include "scripted_browser.h"

#include <QCryptographicHash>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace veyra;
using test::FakeResponse;
using test::RecordedRequest;

namespace {

const QByteArray authorizePath = "/o/oauth2/v2/auth";
const QByteArray tokenPath = "/token";
const QString code = QStringLiteral("4/0Ab-cd_EF");
const QByteArray refusedBody =
    R"({"error":"invalid_grant","error_description":"Token has been expired or revoked."})";

// Google's consent as a redirect back to the app, carrying `state` as received.
test::Handler consent(QString extra) {
    return [extra](const RecordedRequest& r) {
        QUrl back(r.queryValue(QStringLiteral("redirect_uri")));
        back.setQuery(QStringLiteral("state=%1&%2").arg(r.queryValue(QStringLiteral("state")), extra));
        FakeResponse response = FakeResponse::text("moved", 302);
        response.headers.emplace_back("Location", back.toEncoded());
        return response;
    };
}

QByteArray grant(bool withRefresh) {
    return withRefresh ? "{\"access_token\":\"ya29.A\",\"expires_in\":3599,\"refresh_token\":\"1//"
                         "R\",\"token_type\":\"Bearer\"}"
                       : R"({"access_token":"ya29.A","expires_in":3599,"token_type":"Bearer"})";
}

QUrlQuery form(const RecordedRequest& r) {
    return QUrlQuery(QString::fromUtf8(r.body));
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

} // namespace

class AuthTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    std::shared_ptr<LocalFiles> files_;
    std::unique_ptr<test::FakeServer> server_;
    std::shared_ptr<test::ScriptedBrowser> browser_;
    std::shared_ptr<Auth> auth_;

    Endpoints endpoints(const QString& tokenBase) const {
        Endpoints e;
        e.oauthAuthorize = server_->baseUrl() + QString::fromLatin1(authorizePath);
        e.oauthToken = tokenBase + QString::fromLatin1(tokenPath);
        return e;
    }
    void makeAuth(const QString& tokenBase) {
        auth_ = std::make_shared<Auth>(files_, endpoints(tokenBase), browser_,
                                       [] { return std::make_unique<NetworkClient>(); });
    }
    void store(const QString& name, const QString& text) { test::await(files_->write(name, text)); }
    bool has(const QString& name) { return test::await(files_->exists(name)); }
    QList<RecordedRequest> requestsTo(const QByteArray& path) const {
        QList<RecordedRequest> out;
        for (const auto& r : server_->requests())
            if (r.path == QString::fromLatin1(path)) out << r;
        return out;
    }
    // An address where nothing listens: a port the system handed out and took back.
    static QString deadBase() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        return QStringLiteral("http://127.0.0.1:%1").arg(port);
    }

private Q_SLOTS:
    void initTestCase() { L10n::setLang(AppLang::en); }

    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        files_ = test::await(LocalFiles::openAt(dir_->path()));
        server_ = std::make_unique<test::FakeServer>();
        browser_ = std::make_shared<test::ScriptedBrowser>();
        makeAuth(server_->baseUrl());
        store(Auth::clientFile,
              QStringLiteral(R"({"id":"123-abc.apps.googleusercontent.com","secret":"s3cret"})"));
    }

    void cleanup() {
        auth_.reset();
        browser_.reset();
        server_.reset();
    }

    void parseClientJson_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("id");      // empty: rejected
        QTest::addColumn<QString>("message"); // when rejected
        const QString web = QStringLiteral("This is a \"Web application\" client. In Google Cloud create an "
                                           "OAuth client of type \"Desktop app\".");
        const QString missing =
            QStringLiteral("No client_id / client_secret found. Pick the OAuth client JSON "
                           "downloaded from Google Cloud.");
        QTest::newRow("installed")
            << R"({"installed":{"client_id":"i","client_secret":"s","project_id":"p"}})"
            << "i"
            << "";
        QTest::newRow("top level") << R"({"client_id":"t","client_secret":"s"})"
                                   << "t"
                                   << "";
        QTest::newRow("installed and web") << R"({"installed":{"client_id":"i","client_secret":"s"},)"
                                              R"("web":{"client_id":"w","client_secret":"s"}})"
                                           << "" << web;
        QTest::newRow("web only") << R"({"web":{"client_id":"w","client_secret":"s"}})"
                                  << "" << web;
        QTest::newRow("web null") << R"({"web":null,"installed":{"client_id":"i","client_secret":"s"}})"
                                  << "i"
                                  << "";
        QTest::newRow("installed null, top level")
            << R"({"installed":null,"client_id":"t","client_secret":"s"})"
            << "t"
            << "";
        QTest::newRow("numeric secret") << R"({"installed":{"client_id":"i","client_secret":42}})"
                                        << "" << missing;
        QTest::newRow("secret missing") << R"({"installed":{"client_id":"i"}})"
                                        << "" << missing;
        QTest::newRow("installed not an object") << R"({"installed":"i"})"
                                                 << "" << missing;
        QTest::newRow("not JSON") << "{\"installed\": "
                                  << ""
                                  << "The file is not JSON.";
        QTest::newRow("empty") << ""
                               << ""
                               << "The file is not JSON.";
        QTest::newRow("array") << R"([{"client_id":"i","client_secret":"s"}])"
                               << ""
                               << "The file is not a JSON object.";
    }

    void parseClientJson() {
        QFETCH(QString, text);
        QFETCH(QString, id);
        QFETCH(QString, message);
        try {
            const OAuthClientId client = Auth::parseClientJson(text);
            QVERIFY2(!id.isEmpty(), "accepted a file that must be rejected");
            QCOMPARE(client.id, id);
            QCOMPARE(client.secret, std::optional<QString>(QStringLiteral("s")));
        } catch (const FormatError& e) {
            QVERIFY2(id.isEmpty(), qPrintable(e.text()));
            QCOMPARE(e.text(), message);
        }
    }

    void importWritesIdAndSecretOnly() {
        test::await(auth_->importClientJson(
            QStringLiteral(R"({"installed":{"client_id":"i","project_id":"p","client_secret":"s"}})")));
        QCOMPARE(test::await(files_->read(Auth::clientFile)), QStringLiteral(R"({"id":"i","secret":"s"})"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(files_->path(Auth::clientFile)).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
        // A rejected file leaves the stored client as it was.
        QVERIFY_THROWS_EXCEPTION(FormatError, test::await(auth_->importClientJson(QStringLiteral("[]"))));
        QCOMPARE(test::await(files_->read(Auth::clientFile)), QStringLiteral(R"({"id":"i","secret":"s"})"));
    }

    void signInFullFlow_data() {
        QTest::addColumn<QString>("clientJson");
        QTest::addColumn<QString>("secret"); // null: none sent
        QTest::newRow("with secret") << R"({"id":"123-abc.apps.googleusercontent.com","secret":"s3cret"})"
                                     << "s3cret";
        QTest::newRow("secret null") << R"({"id":"123-abc.apps.googleusercontent.com","secret":null})"
                                     << QString();
    }

    void signInFullFlow() {
        QFETCH(QString, clientJson);
        QFETCH(QString, secret);
        store(Auth::clientFile, clientJson);
        server_->route("GET", authorizePath,
                       consent(QStringLiteral("code=") + QUrl::toPercentEncoding(code)));
        server_->route("POST", tokenPath, FakeResponse::json(grant(true)));
        server_->route("GET", "/v1/ping", FakeResponse::json("{}"));

        const auto client = test::await(auth_->signIn());
        QVERIFY(client);

        // The authorization request.
        QCOMPARE(browser_->opened.size(), 1);
        const auto authorize = requestsTo(authorizePath);
        QCOMPARE(authorize.size(), 1);
        const RecordedRequest& a = authorize[0];
        QCOMPARE(a.queryValue(QStringLiteral("client_id")),
                 QStringLiteral("123-abc.apps.googleusercontent.com"));
        const QUrl redirect(a.queryValue(QStringLiteral("redirect_uri")));
        QCOMPARE(redirect.scheme(), QStringLiteral("http"));
        QCOMPARE(redirect.host(), QStringLiteral("127.0.0.1"));
        QVERIFY(redirect.port() > 0);
        QCOMPARE(redirect.path(), QStringLiteral("/"));
        QCOMPARE(a.queryValue(QStringLiteral("response_type")), QStringLiteral("code"));
        QCOMPARE(a.queryValue(QStringLiteral("scope")),
                 QStringLiteral("https://www.googleapis.com/auth/admob.readonly "
                                "https://www.googleapis.com/auth/androidpublisher "
                                "https://www.googleapis.com/auth/playdeveloperreporting "
                                "https://www.googleapis.com/auth/devstorage.read_only"));
        QCOMPARE(a.queryValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
        QCOMPARE(a.queryValue(QStringLiteral("access_type")), QStringLiteral("offline"));
        QCOMPARE(a.queryValue(QStringLiteral("prompt")), QStringLiteral("consent"));
        QVERIFY(a.queryValue(QStringLiteral("state")).size() >= 22);

        // The code exchange: the verifier hashes to the challenge.
        const auto token = requestsTo(tokenPath);
        QCOMPARE(token.size(), 1);
        const QUrlQuery f = form(token[0]);
        QCOMPARE(token[0].header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(f.queryItemValue(QStringLiteral("grant_type")), QStringLiteral("authorization_code"));
        QCOMPARE(f.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded), code);
        QCOMPARE(f.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded), redirect.toString());
        QCOMPARE(f.queryItemValue(QStringLiteral("client_id"), QUrl::FullyDecoded),
                 QStringLiteral("123-abc.apps.googleusercontent.com"));
        QCOMPARE(f.hasQueryItem(QStringLiteral("client_secret")), !secret.isNull());
        if (!secret.isNull()) QCOMPARE(f.queryItemValue(QStringLiteral("client_secret")), secret);
        const QByteArray verifier =
            f.queryItemValue(QStringLiteral("code_verifier"), QUrl::FullyDecoded).toLatin1();
        QVERIFY(verifier.size() >= 43 && verifier.size() <= 128);
        const QByteArray challenge =
            QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        QCOMPARE(a.queryValue(QStringLiteral("code_challenge")).toLatin1(), challenge);

        // The stored consent, owner-only.
        QCOMPARE(test::await(files_->read(Auth::tokenFile)), QStringLiteral("{\"refresh\":\"1//R\"}"));
        QCOMPARE(modeOf(files_->path(Auth::tokenFile)), mode_t(0600));

        // The browser saw the success page.
        QTRY_VERIFY(browser_->finished);
        QCOMPARE(browser_->pages.size(), 1);
        const auto& page = browser_->pages[0];
        QCOMPARE(page.status, 200);
        QCOMPARE(page.url.port(), redirect.port());
        QCOMPARE(page.contentType, QByteArray("text/html; charset=utf-8"));
        const QString html = QString::fromUtf8(page.body);
        QVERIFY(html.startsWith(QStringLiteral("<!DOCTYPE html>")));
        for (const char* piece :
             {"<meta charset=\"utf-8\">", "<title>Veyra</title>", "margin:0", "height:100vh",
              "font-family:-apple-system,sans-serif", "background:#0d1117", "color:#e6edf3",
              "align-items:center", "justify-content:center", "<h2>Giriş tamam · Signed in</h2>",
              "<p>Bu sekmeyi kapatıp Veyra'ya dönebilirsin.<br>You can close this tab and return to "
              "Veyra.</p>"})
            QVERIFY2(html.contains(QString::fromUtf8(piece)), piece);

        // The listener is gone once the code has come.
        const auto late = test::await(browser_->get(redirect));
        QCOMPARE(late.status, 0);

        // The client carries the access token from the exchange.
        QCOMPARE(test::await(client->get(QUrl(server_->baseUrl() + QStringLiteral("/v1/ping")))).status, 200);
        QCOMPARE(requestsTo("/v1/ping").at(0).header("Authorization"), QByteArray("Bearer ya29.A"));
        QCOMPARE(requestsTo(tokenPath).size(), 1);
        client->close();
    }

    void forgedRedirectsGetNoExchange() {
        server_->route("GET", authorizePath,
                       consent(QStringLiteral("code=") + QUrl::toPercentEncoding(code)));
        server_->route("POST", tokenPath, FakeResponse::json(grant(true)));
        browser_->prelude = [](const QUrlQuery& authorize) {
            QUrlQuery wrong, missing, otherPath;
            wrong.addQueryItem(QStringLiteral("state"),
                               authorize.queryItemValue(QStringLiteral("state")) + "x");
            wrong.addQueryItem(QStringLiteral("code"), QStringLiteral("forged-1"));
            missing.addQueryItem(QStringLiteral("code"), QStringLiteral("forged-2"));
            return QList<QUrlQuery>{wrong, missing};
        };

        const auto client = test::await(auth_->signIn());
        QTRY_VERIFY(browser_->finished);
        QCOMPARE(browser_->pages.size(), 3);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(browser_->pages[i].status, 400);
            QVERIFY(!browser_->pages[i].body.contains("Signed in"));
        }
        QCOMPARE(browser_->pages[2].status, 200);
        const auto token = requestsTo(tokenPath);
        QCOMPARE(token.size(), 1);
        QCOMPARE(form(token[0]).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded), code);
        client->close();
    }

    void refusedConsentWritesNothing() {
        server_->route("GET", authorizePath, consent(QStringLiteral("error=access_denied")));
        server_->route("POST", tokenPath, FakeResponse::json(grant(true)));
        try {
            test::await(auth_->signIn());
            QFAIL("the sign-in succeeded");
        } catch (const ConsentFailed& e) {
            QCOMPARE(e.error(), QStringLiteral("access_denied"));
        }
        QCOMPARE(requestsTo(tokenPath).size(), 0);
        QVERIFY(!has(Auth::tokenFile));
        QTRY_VERIFY(browser_->finished);
        QCOMPARE(browser_->pages.size(), 1);
        QVERIFY(!browser_->pages[0].body.contains("Signed in"));
    }

    void failedExchange_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message"); // empty: any failure but SignInRequired
        QTest::newRow("no refresh token") << 200 << grant(false) << "Google returned no refresh token.";
        QTest::newRow("code refused") << 400 << QByteArray(R"({"error":"invalid_grant"})") << "";
        QTest::newRow("server error") << 500 << QByteArray("oops") << "";
    }

    void failedExchange() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        server_->route("GET", authorizePath, consent(QStringLiteral("code=c")));
        server_->route("POST", tokenPath, FakeResponse::json(body, status));
        try {
            test::await(auth_->signIn());
            QFAIL("the sign-in succeeded");
        } catch (const SignInRequired& e) {
            QCOMPARE(e.text(), message);
        } catch (const HttpStatusError& e) {
            QVERIFY(message.isEmpty());
            QCOMPARE(e.status(), status);
        }
        QCOMPARE(requestsTo(tokenPath).size(), 1);
        QVERIFY(!has(Auth::tokenFile));
    }

    // Neither the code exchange nor the refresh of a stored token sends its form (the client
    // secret, the code or the refresh token) on when the token endpoint points elsewhere.
    void tokenFormsFollowNoRedirectAway_data() {
        QTest::addColumn<bool>("exchange"); // else the refresh of a stored token
        QTest::addColumn<int>("status");
        for (const int status : {307, 308}) {
            QTest::newRow(qPrintable(QStringLiteral("code exchange, %1").arg(status))) << true << status;
            QTest::newRow(qPrintable(QStringLiteral("refresh, %1").arg(status))) << false << status;
        }
    }
    void tokenFormsFollowNoRedirectAway() {
        QFETCH(bool, exchange);
        QFETCH(int, status);
        test::FakeServer elsewhere;
        elsewhere.setFallback([](const RecordedRequest&) { return FakeResponse::json(grant(true)); });
        FakeResponse moved = FakeResponse::text("moved", status);
        moved.headers.emplace_back("Location", (elsewhere.baseUrl() + QStringLiteral("/token")).toUtf8());
        server_->route("POST", tokenPath, moved);
        if (exchange) {
            server_->route("GET", authorizePath, consent(QStringLiteral("code=c")));
        } else {
            store(Auth::tokenFile, QStringLiteral("{\"refresh\":\"1//R\"}"));
        }
        try {
            test::await(exchange ? auth_->signIn() : auth_->restore());
            QFAIL("signed in through another origin");
        } catch (const ConnectionError& e) {
            QCOMPARE(e.kind(), ConnectionError::Kind::redirectRefused);
        }
        QCOMPARE(requestsTo(tokenPath).size(), 1);
        QCOMPARE(elsewhere.requests().size(), 0);
        // A refresh that could not reach Google is no refusal: the stored token stays.
        QCOMPARE(has(Auth::tokenFile), !exchange);
    }

    void restoreObtainsAnAccessTokenAtOnce() {
        store(Auth::tokenFile, QStringLiteral("{\"refresh\":\"1//R\"}"));
        server_->route("POST", tokenPath,
                       FakeResponse::json(R"({"access_token":"ya29.B","expires_in":3599})"));
        server_->route("GET", "/v1/ping", FakeResponse::json("{}"));
        const auto client = test::await(auth_->restore());
        const auto token = requestsTo(tokenPath);
        QCOMPARE(token.size(), 1);
        const QUrlQuery f = form(token[0]);
        QCOMPARE(f.queryItemValue(QStringLiteral("grant_type")), QStringLiteral("refresh_token"));
        QCOMPARE(f.queryItemValue(QStringLiteral("refresh_token"), QUrl::FullyDecoded),
                 QStringLiteral("1//R"));
        QCOMPARE(f.queryItemValue(QStringLiteral("client_secret")), QStringLiteral("s3cret"));
        QCOMPARE(test::await(client->get(QUrl(server_->baseUrl() + QStringLiteral("/v1/ping")))).status, 200);
        QCOMPARE(requestsTo("/v1/ping").at(0).header("Authorization"), QByteArray("Bearer ya29.B"));
        QCOMPARE(requestsTo(tokenPath).size(), 1);
        client->close();
    }

    void restoreWithRefusedToken() {
        store(Auth::tokenFile, QStringLiteral("{\"refresh\":\"1//R\"}"));
        server_->route("POST", tokenPath, FakeResponse::json(refusedBody, 400));
        try {
            test::await(auth_->restore());
            QFAIL("restored a refused token");
        } catch (const SignInRequired& e) {
            QCOMPARE(e.text(),
                     QStringLiteral("Your session expired, please sign in again. (HTTP 400: invalid_grant: "
                                    "Token has been expired or revoked.)"));
        }
        QVERIFY(!has(Auth::tokenFile));
        QVERIFY(has(Auth::clientFile));
    }

    void restoreWhenUnreachableKeepsFiles_data() {
        QTest::addColumn<bool>("refused"); // else the server closes the connection
        QTest::newRow("nothing listens") << true;
        QTest::newRow("connection dropped") << false;
    }

    void restoreWhenUnreachableKeepsFiles() {
        QFETCH(bool, refused);
        store(Auth::tokenFile, QStringLiteral("{\"refresh\":\"1//R\"}"));
        if (refused)
            makeAuth(deadBase());
        else
            server_->route("POST", tokenPath, FakeResponse::closeConnection());
        QVERIFY_THROWS_EXCEPTION(ConnectionError, test::await(auth_->restore()));
        QVERIFY(has(Auth::tokenFile));
        QVERIFY(has(Auth::clientFile));
    }

    void restoreWithDamagedTokenFile() {
        store(Auth::tokenFile, QStringLiteral(R"({"refresh":7})"));
        QVERIFY_THROWS_EXCEPTION(FormatError, test::await(auth_->restore()));
        QVERIFY(has(Auth::tokenFile));
        QCOMPARE(server_->requests().size(), 0);
    }

    void signOutAndReset() {
        QVERIFY(test::await(auth_->hasClient()));
        QVERIFY(!test::await(auth_->hasToken()));
        test::await(auth_->signOut()); // nothing to delete: no failure
        store(Auth::tokenFile, QStringLiteral("{\"refresh\":\"1//R\"}"));
        QVERIFY(test::await(auth_->hasToken()));
        // What writes cut short by a crash left behind goes too.
        const QString tokenTmp = Auth::tokenFile + QStringLiteral(".tmp");
        const QString clientTmp = Auth::clientFile + QStringLiteral(".tmp");
        store(tokenTmp, QStringLiteral("{\"refresh\":\"1//R\"}"));
        store(clientTmp, QStringLiteral("{\"id\":\"i\",\"secret\":\"s\"}"));
        test::await(auth_->signOut());
        QVERIFY(!has(tokenTmp));
        QVERIFY(has(clientTmp));
        store(Auth::tokenFile, QStringLiteral("{\"refresh\":\"1//R\"}"));
        store(tokenTmp, QStringLiteral("{\"refresh\":\"1//R\"}"));
        test::await(auth_->reset());
        QVERIFY(!test::await(auth_->hasToken()));
        QVERIFY(!test::await(auth_->hasClient()));
        QVERIFY(!has(tokenTmp));
        QVERIFY(!has(clientTmp));
        test::await(auth_->reset());
    }
};

QTEST_GUILESS_MAIN(AuthTest)
#include "auth_test.moc"
