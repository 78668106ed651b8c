// The sandbox's own checks: the OAuth PKCE and bearer rules, the report file bytes, the
// App Store token check and the determinism of the generated account.
#include "data/appstore/appstore_source.h"
#include "data/appstore/asc_token.h"
#include "data/appstore/store_lookup.h"
#include "data/http/network_client.h"
#include "kit/await.h"
#include "kit/fake_server.h"
#include "sandbox/sandbox.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <QUrlQuery>
#include <boost/json.hpp>
#include <zlib.h>

using namespace veyra;
using veyra::sandbox::Sandbox;
using veyra::sandbox::SandboxOptions;

namespace {

const QStringList allScopes{
    QStringLiteral("https://www.googleapis.com/auth/admob.readonly"),
    QStringLiteral("https://www.googleapis.com/auth/androidpublisher"),
    QStringLiteral("https://www.googleapis.com/auth/playdeveloperreporting"),
    QStringLiteral("https://www.googleapis.com/auth/devstorage.read_only"),
};

SandboxOptions fixedOptions(std::uint64_t seed = 7) {
    SandboxOptions o;
    o.seed = seed;
    o.today = QDate(2026, 3, 18);
    return o;
}

QByteArray b64url(const QByteArray& b) {
    return b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

boost::json::value parse(const QByteArray& body) {
    return boost::json::parse(boost::json::string_view(body.constData(), size_t(body.size())));
}

QString str(const boost::json::value& v, const char* key) {
    const auto* f = v.as_object().if_contains(key);
    return f && f->is_string() ? QString::fromStdString(std::string(f->get_string())) : QString();
}

QByteArray gunzip(const QByteArray& data) {
    z_stream zs{};
    inflateInit2(&zs, 15 + 16);
    QByteArray out;
    char buffer[16384];
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(buffer, qsizetype(sizeof buffer - zs.avail_out));
    }
    inflateEnd(&zs);
    return rc == Z_STREAM_END ? out : QByteArray();
}

} // namespace

class SandboxTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Sandbox> sandbox;
    std::unique_ptr<NetworkClient> client;

    HttpResponse get(const QString& path, HeaderList headers = {}) {
        return test::await(client->get(QUrl(sandbox->origin() + path), {}, std::move(headers)));
    }

    HttpResponse post(const QString& url, QByteArray body, QByteArray type, HeaderList headers = {}) {
        HttpRequest r;
        r.method = "POST";
        r.url = QUrl(url);
        r.body = std::move(body);
        headers.emplace_back("Content-Type", type);
        r.headers = std::move(headers);
        return test::await(client->send(std::move(r)));
    }

    // Runs the consent in the way a browser would: the authorization page redirects to a
    // loopback listener, which receives the code.
    struct Consent {
        QString code;
        QString state;
        QString redirectUri;
    };
    Consent consent(test::FakeServer& listener, const QString& challenge,
                    const QStringList& scopes = allScopes) {
        const QString redirect = listener.baseUrl() + QStringLiteral("/");
        HttpRequest r;
        r.url = QUrl(sandbox->endpoints().oauthAuthorize);
        r.query = {{QStringLiteral("client_id"), sandbox->clientId()},
                   {QStringLiteral("redirect_uri"), redirect},
                   {QStringLiteral("response_type"), QStringLiteral("code")},
                   {QStringLiteral("scope"), scopes.join(u' ')},
                   {QStringLiteral("code_challenge"), challenge},
                   {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
                   {QStringLiteral("state"), QStringLiteral("st-42")},
                   {QStringLiteral("access_type"), QStringLiteral("offline")}};
        listener.clearRecords();
        const HttpResponse landed = test::await(client->send(std::move(r)));
        if (landed.status != 404 || listener.requests().isEmpty()) return {};
        const auto& arrived = listener.requests().last();
        return {arrived.queryValue(QStringLiteral("code")), arrived.queryValue(QStringLiteral("state")),
                redirect};
    }

    HttpResponse exchange(const Consent& c, const QString& verifier) {
        const QByteArray form =
            encodeQuery({{QStringLiteral("code"), c.code},
                         {QStringLiteral("client_id"), sandbox->clientId()},
                         {QStringLiteral("client_secret"), sandbox->clientSecret()},
                         {QStringLiteral("redirect_uri"), c.redirectUri},
                         {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                         {QStringLiteral("code_verifier"), verifier}});
        return post(sandbox->endpoints().oauthToken, form, "application/x-www-form-urlencoded");
    }

    HttpResponse refresh(const QString& token) {
        const QByteArray form = encodeQuery({{QStringLiteral("client_id"), sandbox->clientId()},
                                             {QStringLiteral("client_secret"), sandbox->clientSecret()},
                                             {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                             {QStringLiteral("refresh_token"), token}});
        return post(sandbox->endpoints().oauthToken, form, "application/x-www-form-urlencoded");
    }

    // An access token for the given scopes through the whole flow.
    QByteArray accessToken(const QStringList& scopes = allScopes) {
        test::FakeServer listener;
        const QString verifier = QString::fromLatin1(b64url(QByteArray(40, 'v')));
        const Consent c =
            consent(listener,
                    QString::fromLatin1(
                        b64url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256))),
                    scopes);
        const HttpResponse r = exchange(c, verifier);
        if (r.status != 200) return {};
        return "Bearer " + str(parse(r.body), "access_token").toLatin1();
    }

private Q_SLOTS:
    void init() {
        sandbox = std::make_unique<Sandbox>(fixedOptions());
        QVERIFY(sandbox->start());
        client = std::make_unique<NetworkClient>();
    }
    void cleanup() {
        client.reset();
        sandbox.reset();
    }

    void oauthChecksPkceAndRefreshTokens() {
        test::FakeServer listener;
        const QString verifier = QStringLiteral("a-verifier-of-forty-three-characters-or-more_~.");
        const QString challenge = QString::fromLatin1(
            b64url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)));

        Consent c = consent(listener, challenge);
        QVERIFY(!c.code.isEmpty());
        QCOMPARE(c.state, QStringLiteral("st-42"));
        // A wrong verifier is refused, and the code is spent with it.
        HttpResponse r = exchange(c, verifier + QStringLiteral("x"));
        QCOMPARE(r.status, 400);
        QCOMPARE(str(parse(r.body), "error"), QStringLiteral("invalid_grant"));
        QCOMPARE(exchange(c, verifier).status, 400);

        c = consent(listener, challenge);
        r = exchange(c, verifier);
        QCOMPARE(r.status, 200);
        const auto grant = parse(r.body);
        QVERIFY(str(grant, "access_token").startsWith(QStringLiteral("ya29.")));
        QVERIFY(grant.as_object().at("expires_in").as_int64() > 0);
        const QString refreshToken = str(grant, "refresh_token");
        QVERIFY(!refreshToken.isEmpty());

        r = refresh(refreshToken);
        QCOMPARE(r.status, 200);
        QVERIFY(!str(parse(r.body), "access_token").isEmpty());
        QVERIFY(str(parse(r.body), "refresh_token").isEmpty());
        QCOMPARE(str(parse(refresh(QStringLiteral("1//unknown")).body), "error"),
                 QStringLiteral("invalid_grant"));
        sandbox->setRefuseRefreshTokens(true);
        r = refresh(refreshToken);
        QCOMPARE(r.status, 400);
        QCOMPARE(str(parse(r.body), "error"), QStringLiteral("invalid_grant"));
    }

    void authorizationNeverRedirectsOffLoopback() {
        HttpRequest r;
        r.url = QUrl(sandbox->endpoints().oauthAuthorize);
        r.query = {{QStringLiteral("client_id"), sandbox->clientId()},
                   {QStringLiteral("redirect_uri"), QStringLiteral("http://example.com:8080/")},
                   {QStringLiteral("response_type"), QStringLiteral("code")},
                   {QStringLiteral("scope"), allScopes.join(u' ')},
                   {QStringLiteral("code_challenge"), QStringLiteral("abc")},
                   {QStringLiteral("code_challenge_method"), QStringLiteral("S256")}};
        const HttpResponse answer = test::await(client->send(r));
        QCOMPARE(answer.status, 400);
        QVERIFY(answer.header("location").isEmpty());
    }

    void dataEndpointsCheckTheBearerToken() {
        const QString apps = QStringLiteral("/v1beta1/apps:search");
        QCOMPARE(get(apps).status, 401);
        QCOMPARE(get(apps, {{"Authorization", "Bearer ya29.made-up"}}).status, 401);
        const QByteArray bearer = accessToken();
        QVERIFY(!bearer.isEmpty());
        const HttpResponse ok = get(apps, {{"Authorization", bearer}});
        QCOMPARE(ok.status, 200);
        QCOMPARE(parse(ok.body).as_object().at("apps").as_array().size(), size_t(10));
        sandbox->expireAccessTokens();
        const HttpResponse expired = get(apps, {{"Authorization", bearer}});
        QCOMPARE(expired.status, 401);
        QCOMPARE(str(parse(expired.body).as_object().at("error"), "status"),
                 QStringLiteral("UNAUTHENTICATED"));
        // A token without the reporting scope does not open the reporting API.
        const QByteArray admobOnly = accessToken({allScopes[0]});
        QCOMPARE(get(apps, {{"Authorization", admobOnly}}).status, 403);
        QCOMPARE(get(QStringLiteral("/v1/accounts"), {{"Authorization", admobOnly}}).status, 200);
    }

    void installReportsAreUtf16WithBomAndCrlf() {
        const QByteArray bearer = accessToken();
        const auto& app = sandbox->account().apps()[1]; // the Turkish app, data since months ago
        const QString object =
            QStringLiteral("stats/installs/installs_%1_202603_country.csv").arg(app.package);
        const QString base = QStringLiteral("/storage/v1/b/%1/o/").arg(sandbox->account().bucket());
        const HttpResponse r =
            get(base + encodePathSegment(object) + QStringLiteral("?alt=media"), {{"Authorization", bearer}});
        QCOMPARE(r.status, 200);
        QVERIFY(r.body.startsWith("\xFF\xFE"));
        QCOMPARE(r.body.size() % 2, 0);
        const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(r.body.constData() + 2),
                                                (r.body.size() - 2) / 2);
        QVERIFY(text.startsWith(QStringLiteral(
            "Date,Package Name,Country,Daily Device Installs,Daily Device Uninstalls,Daily Device Upgrades,"
            "Total User Installs,Daily User Installs,Daily User Uninstalls,Active Device Installs,"
            "Install events,Update events,Uninstall events\r\n")));
        QVERIFY(text.endsWith(QStringLiteral("\r\n")));
        QCOMPARE(text.count(u'\n'), text.count(QStringLiteral("\r\n")));
        // 17 days of March before the 18th, six countries each, plus the header.
        QCOMPARE(text.count(QStringLiteral("\r\n")), 1 + 17 * 6);
        QVERIFY(text.contains(QStringLiteral("2026-03-17,%1,TR,").arg(app.package)));

        // A month before the app existed, and a name whose "/" was not encoded.
        const HttpResponse missing =
            get(base +
                    encodePathSegment(
                        QStringLiteral("stats/installs/installs_%1_202301_overview.csv").arg(app.package)) +
                    QStringLiteral("?alt=media"),
                {{"Authorization", bearer}});
        QCOMPARE(missing.status, 404);
        QVERIFY(missing.body.startsWith("No such object: "));
        QCOMPARE(get(base + object + QStringLiteral("?alt=media"), {{"Authorization", bearer}}).status, 404);
    }

    // Review reports as Play writes them, one per month of the two years, found by listing.
    void reviewReportsAreListedWithTheirColumns() {
        const QByteArray bearer = accessToken();
        const auto& app = sandbox->account().apps()[1];
        const QString base = QStringLiteral("/storage/v1/b/%1/o").arg(sandbox->account().bucket());
        const QString prefix = QStringLiteral("reviews/reviews_%1_").arg(app.package);
        QStringList names;
        QString token;
        do {
            const HttpResponse r =
                get(base + QStringLiteral("?maxResults=10&prefix=") +
                        QString::fromLatin1(QUrl::toPercentEncoding(prefix)) +
                        (token.isEmpty() ? QString() : QStringLiteral("&pageToken=") + token),
                    {{"Authorization", bearer}});
            QCOMPARE(r.status, 200);
            const boost::json::object page = parse(r.body).as_object();
            if (const auto* items = page.if_contains("items"))
                for (const auto& item : items->as_array())
                    names << str(item, "name");
            token = page.contains("nextPageToken") ? str(page, "nextPageToken") : QString();
        } while (!token.isEmpty());
        QVERIFY2(names.size() >= 24, qPrintable(QString::number(names.size())));
        QVERIFY(std::is_sorted(names.begin(), names.end()));
        QCOMPARE(names.front(), prefix + QStringLiteral("202403.csv"));
        QCOMPARE(names.back(), prefix + QStringLiteral("202603.csv"));

        const HttpResponse file =
            get(base + u'/' + encodePathSegment(names.front()) + QStringLiteral("?alt=media"),
                {{"Authorization", bearer}});
        QCOMPARE(file.status, 200);
        QVERIFY(file.body.startsWith("\xFF\xFE"));
        const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(file.body.constData() + 2),
                                                (file.body.size() - 2) / 2);
        QVERIFY(text.startsWith(QStringLiteral(
            "Package Name,App Version Code,App Version Name,Reviewer Language,Device,Review Submit Date and "
            "Time,Review Submit Millis Since Epoch,Review Last Update Date and Time,Review Last Update "
            "Millis "
            "Since Epoch,Star Rating,Review Title,Review Text,Developer Reply Date and Time,Developer Reply "
            "Millis Since Epoch,Developer Reply Text,Review Link\r\n")));
        QVERIFY(text.contains(QStringLiteral("review-details?reviewId=gp%3AAOqpTO")));
        // A month before the two years has no report.
        QCOMPARE(get(base + u'/' + encodePathSegment(prefix + QStringLiteral("202402.csv")) +
                         QStringLiteral("?alt=media"),
                     {{"Authorization", bearer}})
                     .status,
                 404);
    }

    void appStoreTokenIsVerified() {
        const QString p8 = QString::fromLatin1(sandbox->p8());
        const HeaderList good{
            {"Authorization",
             "Bearer " + ascToken(sandbox->ascIssuer(), sandbox->ascKeyId(), p8).toLatin1()}};
        const HttpResponse apps = get(QStringLiteral("/v1/apps?limit=200"), good);
        QCOMPARE(apps.status, 200);
        QCOMPARE(parse(apps.body).as_object().at("data").as_array().size(), size_t(2));

        // Same signature, different claims: refused.
        const QByteArray token = ascToken(sandbox->ascIssuer(), sandbox->ascKeyId(), p8).toLatin1();
        QList<QByteArray> parts = token.split('.');
        QByteArray claims = QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding);
        claims.replace(sandbox->ascIssuer().toLatin1(), "00000000-0000-0000-0000-000000000000");
        parts[1] = b64url(claims);
        QCOMPARE(get(QStringLiteral("/v1/apps"), {{"Authorization", "Bearer " + parts.join('.')}}).status,
                 401);
        // A signature by another key, and a wrong key id.
        Sandbox other(fixedOptions(8));
        QCOMPARE(get(QStringLiteral("/v1/apps"),
                     {{"Authorization", "Bearer " + ascToken(sandbox->ascIssuer(), sandbox->ascKeyId(),
                                                             QString::fromLatin1(other.p8()))
                                                        .toLatin1()}})
                     .status,
                 401);
        QCOMPARE(
            get(QStringLiteral("/v1/apps"),
                {{"Authorization",
                  "Bearer " + ascToken(sandbox->ascIssuer(), QStringLiteral("WRONGKEY00"), p8).toLatin1()}})
                .status,
            401);

        // Correctly signed, but valid for an hour: Apple allows 20 minutes at most.
        const auto signedToken = [&](qint64 lifetime) {
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            const QByteArray input =
                b64url(QByteArrayLiteral("{\"alg\":\"ES256\",\"kid\":\"") + sandbox->ascKeyId().toLatin1() +
                       "\",\"typ\":\"JWT\"}") +
                '.' +
                b64url("{\"iss\":\"" + sandbox->ascIssuer().toLatin1() +
                       "\",\"iat\":" + QByteArray::number(now) +
                       ",\"exp\":" + QByteArray::number(now + lifetime) + ",\"aud\":\"appstoreconnect-v1\"}");
            return "Bearer " + input + '.' + b64url(es256Sign(parseP8(p8), input));
        };
        QCOMPARE(get(QStringLiteral("/v1/apps"), {{"Authorization", signedToken(600)}}).status, 200);
        QCOMPARE(get(QStringLiteral("/v1/apps"), {{"Authorization", signedToken(3600)}}).status, 401);
        QCOMPARE(get(QStringLiteral("/v1/apps"), {{"Authorization", signedToken(-5)}}).status, 401);
    }

    void salesReportsAreGzipTsvOr404() {
        const QString p8 = QString::fromLatin1(sandbox->p8());
        const HeaderList auth{
            {"Authorization",
             "Bearer " + ascToken(sandbox->ascIssuer(), sandbox->ascKeyId(), p8).toLatin1()}};
        const auto report = [&](const QString& day) {
            return get(
                QStringLiteral("/v1/salesReports?filter%5Bfrequency%5D=DAILY&filter%5BreportType%5D=SALES"
                               "&filter%5BreportSubType%5D=SUMMARY&filter%5BvendorNumber%5D=") +
                    sandbox->account().vendorNumber() + QStringLiteral("&filter%5BreportDate%5D=") + day +
                    QStringLiteral("&filter%5Bversion%5D=1_0"),
                auth);
        };
        const HttpResponse r = report(QStringLiteral("2026-03-10"));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.header("content-type"), QByteArray("application/a-gzip"));
        const QList<QByteArray> lines = gunzip(r.body).split('\n');
        QCOMPARE(lines[0].split('\t').size(), 28);
        QVERIFY(lines[0].startsWith(
            "Provider\tProvider Country\tSKU\tDeveloper\tTitle\tVersion\tProduct Type Identifier\tUnits\t"));
        QVERIFY(lines.size() > 2);
        QCOMPARE(lines[1].split('\t').size(), 28);
        // Today has no report yet; nor has a day before the first sale.
        QCOMPARE(report(QStringLiteral("2026-03-18")).status, 404);
        QCOMPARE(report(QStringLiteral("2025-11-01")).status, 404);
    }

    // What the App Store readers make of the sandbox: in-app proceeds in three currencies with
    // refunds, a phased release that evolve can pause, and store listings with artwork.
    void appStoreExtrasReadBack() {
        const auto& account = sandbox->account();
        const auto pixel = std::find_if(account.apps().begin(), account.apps().end(), [](const auto& a) {
            return a.isIos() && a.title == QLatin1String("Pixel Puzzle");
        });
        QVERIFY(pixel != account.apps().end() && pixel->isIos());
        AppStoreSource asc(*client, sandbox->origin(),
                           AscCredentials{Text(sandbox->ascIssuer()), Text(sandbox->ascKeyId()),
                                          Text(QString::fromLatin1(sandbox->p8())),
                                          Text(account.vendorNumber())});

        const auto listed = test::await(asc.apps());
        QVERIFY(std::any_of(listed.begin(), listed.end(),
                            [&](const AscApp& a) { return a.id == pixel->appleId && a.sku == pixel->sku; }));
        QSet<QString> currencies;
        bool refund = false;
        for (int d = 1; d <= 8; ++d) {
            const auto report = test::await(asc.salesReport(DateTime::local(2026, 3, d)));
            QVERIFY(report);
            for (const InAppProceeds& p : report->proceeds) {
                QCOMPARE(p.parentSku, pixel->sku);
                currencies.insert(p.currency);
            }
            QVERIFY(!report->proceeds.empty());
            // Refunds served as negative units and read as such.
            std::int64_t dollars = 0;
            for (const auto& row : account.sales(QDate(2026, 3, d)))
                if (row.productType.startsWith(QLatin1String("IA")) && row.currency == QLatin1String("USD")) {
                    dollars += row.units;
                    refund = refund || row.units < 0;
                }
            for (const InAppProceeds& p : report->proceeds)
                if (p.currency == QLatin1String("USD")) QCOMPARE(p.units, dollars);
        }
        QCOMPARE(currencies, (QSet<QString>{"USD", "EUR", "GBP"}));
        QVERIFY(refund);

        const auto phased = [&] {
            for (const AscVersion& v : test::await(asc.versions(pixel->appleId)))
                if (v.phased)
                    return v.phased->state + QLatin1Char('/') + QString::number(v.phased->currentDay);
            return QString();
        };
        QCOMPARE(phased(), QStringLiteral("ACTIVE/3"));
        QCOMPARE(post(sandbox->origin() + QStringLiteral("/sandbox/evolve"), {}, "text/plain").status, 200);
        QCOMPARE(phased(), QStringLiteral("ACTIVE/3"));
        QCOMPARE(
            post(sandbox->origin() + QStringLiteral("/sandbox/evolve?phased=pause"), {}, "text/plain").status,
            200);
        QCOMPARE(phased(), QStringLiteral("PAUSED/3"));

        StoreLookup lookup(*client, sandbox->endpoints().appStoreLookup, 0);
        const auto listing = test::await(lookup.lookup(pixel->appleId, QStringLiteral("US")));
        QVERIFY(listing && listing->average && listing->count);
        QVERIFY(*listing->average >= 3.6 && *listing->average <= 4.9);
        QVERIFY(*listing->count >= 120);
        const HttpResponse art = test::await(client->get(QUrl(listing->artworkUrl)));
        QCOMPARE(art.status, 200);
        QCOMPARE(art.header("content-type"), QByteArray("image/png"));
        QVERIFY(!test::await(lookup.lookup(QStringLiteral("1"), QStringLiteral("us"))));
    }

    void repliesAreStoredAndSuspendedAppsRefuseEdits() {
        const QByteArray bearer = accessToken();
        auto& app = sandbox->account().apps()[0];
        const QString base = QStringLiteral("/androidpublisher/v3/applications/") + app.package;
        const QString id = app.reviews.back().id;
        const HttpResponse reply = post(sandbox->origin() + base + QStringLiteral("/reviews/") +
                                            encodePathSegment(id) + QStringLiteral(":reply"),
                                        "{\"replyText\":\"Fixed in 1.2, thanks!\"}", "application/json",
                                        {{"Authorization", bearer}});
        QCOMPARE(reply.status, 200);
        // The reply shows up on a later read, following the pages.
        bool seen = false;
        QString token;
        do {
            const HttpResponse page =
                get(base + QStringLiteral("/reviews?maxResults=5") +
                        (token.isEmpty() ? QString() : QStringLiteral("&token=") + token),
                    {{"Authorization", bearer}});
            QCOMPARE(page.status, 200);
            const auto parsed = parse(page.body);
            const auto& body = parsed.as_object();
            for (const auto& r : body.at("reviews").as_array()) {
                if (str(r, "reviewId") != id) continue;
                const auto& comments = r.at("comments").as_array();
                seen = comments.size() == 2 && str(comments[1].at("developerComment"), "text") ==
                                                   QStringLiteral("Fixed in 1.2, thanks!");
            }
            const auto* next = body.if_contains("tokenPagination");
            token = next ? str(*next, "nextPageToken") : QString();
        } while (!token.isEmpty());
        QVERIFY(seen);

        const auto& suspended = sandbox->account().apps()[8];
        const HttpResponse edit =
            post(sandbox->origin() + QStringLiteral("/androidpublisher/v3/applications/") +
                     suspended.package + QStringLiteral("/edits"),
                 "{}", "application/json", {{"Authorization", bearer}});
        QCOMPARE(edit.status, 403);
        QVERIFY(
            str(parse(edit.body).as_object().at("error"), "message").contains(QStringLiteral("suspended")));
    }

    void faultsHitDataServicesOnly_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status"); // 0: no answer at all
        QTest::newRow("503") << QStringLiteral("503") << 503;
        QTest::newRow("429") << QStringLiteral("429") << 429;
        QTest::newRow("drop") << QStringLiteral("drop") << 0;
        QTest::newRow("stall") << QStringLiteral("stall") << 0;
    }
    void faultsHitDataServicesOnly() {
        QFETCH(QString, kind);
        QFETCH(int, status);
        const QByteArray bearer = accessToken();
        sandbox->setFaultRate(1.0);
        sandbox->setFaultKinds({kind});
        sandbox->setStallMs(100);
        QElapsedTimer clock;
        clock.start();
        if (status == 0) {
            QVERIFY_THROWS_EXCEPTION(
                ConnectionError, get(QStringLiteral("/v1beta1/apps:search"), {{"Authorization", bearer}}));
        } else {
            QCOMPARE(get(QStringLiteral("/v1beta1/apps:search"), {{"Authorization", bearer}}).status, status);
        }
        if (kind == QLatin1String("stall")) QVERIFY(clock.elapsed() >= 90);
        QCOMPARE(sandbox->log().back().fault, kind);
        // Sign-in and the website are never disturbed.
        QVERIFY(!accessToken().isEmpty());
        QCOMPARE(get(QStringLiteral("/site/version.json")).status, 200);
    }

    // Picture addresses take Google's size options; the same address is the same picture.
    void picturesAnswerSizedAddresses_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size"); // empty: 404
        QTest::newRow("icon s88") << QStringLiteral("/img/icon/com.a.b=s88") << QSize(88, 88);
        QTest::newRow("icon bare") << QStringLiteral("/img/icon/com.a.b") << QSize(512, 512);
        QTest::newRow("icon older .png") << QStringLiteral("/img/icon/com.a.b.png") << QSize(512, 512);
        QTest::newRow("feature w640") << QStringLiteral("/img/feature/com.a.b=w640") << QSize(640, 313);
        QTest::newRow("feature s512") << QStringLiteral("/img/feature/com.a.b=s512") << QSize(512, 250);
        QTest::newRow("width and height") << QStringLiteral("/img/icon/com.a.b=w240-h480") << QSize(240, 480);
        QTest::newRow("other options kept out")
            << QStringLiteral("/img/icon/com.a.b=s64-rw") << QSize(64, 64);
        QTest::newRow("too large is bounded")
            << QStringLiteral("/img/icon/com.a.b=s99999") << QSize(2048, 2048);
        QTest::newRow("size not a number") << QStringLiteral("/img/icon/com.a.b=s8x") << QSize();
        QTest::newRow("unknown kind") << QStringLiteral("/img/banner/com.a.b=s88") << QSize();
        QTest::newRow("no key") << QStringLiteral("/img/icon/=s88") << QSize();
    }
    void picturesAnswerSizedAddresses() {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        const HttpResponse first = get(path);
        if (size.isEmpty()) {
            QCOMPARE(first.status, 404);
            return;
        }
        QCOMPARE(first.status, 200);
        const QImage image = QImage::fromData(first.body, "PNG");
        QCOMPARE(image.size(), size);
        QVERIFY2(image.pixelColor(image.width() / 2, image.height() / 2) != image.pixelColor(1, 1),
                 "artwork, not one colour");
        QCOMPARE(get(path).body, first.body);
        QVERIFY(get(QString(path).replace(QStringLiteral("com.a.b"), QStringLiteral("com.c.d"))).body !=
                first.body);
    }

    void theSameSeedGivesTheSameAccount() {
        const auto fingerprint = [](Sandbox& s) {
            QStringList out{s.clientId(), s.ascKeyId(), QString::fromLatin1(s.p8()), s.account().bucket()};
            const auto& account = s.account();
            for (const auto& app : account.apps()) {
                out << app.title << app.package << app.appleId;
                for (const auto& r : app.reviews)
                    out << r.id << r.body << QString::number(r.stars) << r.time.toString(Qt::ISODate);
                for (QDate d = account.today().addDays(-95); d < account.today(); d = d.addDays(1)) {
                    const auto f = account.installs(app, d);
                    out << QString::number(f.installs) << QString::number(f.active);
                    if (const auto v = account.vitals(app, d)) out << QString::number(v->userCrash, 'g', 17);
                }
            }
            for (const auto& a : account.admobApps())
                if (const auto r = account.revenue(a, account.today().addDays(-3)))
                    out << QString::number(r->micros);
            for (const auto& row : account.sales(account.today().addDays(-2)))
                out << row.productType << row.country << QString::number(row.units);
            return out;
        };
        Sandbox again(fixedOptions());
        Sandbox other(fixedOptions(8));
        const QStringList mine = fingerprint(*sandbox);
        QCOMPARE(fingerprint(again), mine);
        QVERIFY(fingerprint(other) != mine);
    }

    void accountCoversEveryStatusAndThreshold() {
        const auto& apps = sandbox->account().apps();
        QCOMPARE(apps.size(), size_t(12));
        QSet<int> kinds;
        int ios = 0;
        bool turkish = false;
        for (const auto& a : apps) {
            kinds.insert(int(a.kind));
            ios += a.isIos();
            turkish |= a.title.contains(u'ü');
        }
        QCOMPARE(kinds.size(), 7);
        QCOMPARE(ios, 2);
        QVERIFY(turkish);
        // Every fresh day of the first app is above Play's crash threshold, of the third above the ANR one.
        const QDate last = sandbox->account().vitalsFreshUntil();
        for (QDate d = last.addDays(-30); d <= last; d = d.addDays(1)) {
            QVERIFY(sandbox->account().vitals(apps[0], d)->userCrash > 0.0109);
            QVERIFY(sandbox->account().vitals(apps[2], d)->userAnr > 0.0047);
            QVERIFY(sandbox->account().vitals(apps[3], d)->userCrash < 0.0109);
        }
    }
};

QTEST_GUILESS_MAIN(SandboxTest)
#include "sandbox_test.moc"
