#include "data/appstore/appstore_source.h"
#include "data/http/network_client.h"
#include "kit/await.h"
#include "kit/fake_server.h"
#include "kit/fixtures.h"
#include "l10n.h"

#include <QTest>
#include <boost/json.hpp>
#include <memory>
#include <zlib.h>

using namespace veyra;
using veyra::test::FakeResponse;
using veyra::test::FakeServer;
using veyra::test::RecordedRequest;

namespace {

using veyra::test::gzip;

// A P-256 key file in Apple's layout (PKCS#8 around SEC1, no public key).
QString p8() {
    const QByteArray der =
        QByteArray::fromHex("304102010030130607"
                            "2a8648ce3d020106082a8648ce3d030107042730250201010420"
                            "c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f6721");
    return QStringLiteral("-----BEGIN PRIVATE KEY-----\n") + QString::fromLatin1(der.toBase64()) +
           QStringLiteral("\n-----END PRIVATE KEY-----\n");
}

const std::int64_t t0 = 1767225600; // 2026-01-01T00:00:00Z

// A source on a fake App Store Connect whose clock the test moves.
struct Asc {
    explicit Asc(QString vendor = QStringLiteral("85123456"))
        : source(client, server.baseUrl(), AscCredentials{"issuer-1", "KEY1", Text(p8()), Text(vendor)},
                 [this] { return now; }) {}

    FakeServer server;
    NetworkClient client;
    DateTime now = DateTime::fromMicros(t0 * 1000000, true);
    AppStoreSource source;
};

const QByteArray emptyList = R"({"data":[]})";

boost::json::object claimsOf(const QByteArray& authorization) {
    const QList<QByteArray> parts = authorization.mid(7).split('.');
    return boost::json::parse(
               QByteArray::fromBase64(parts.at(1), QByteArray::Base64UrlEncoding).toStdString())
        .as_object();
}

template <class F> QString failureOf(F&& f) {
    try {
        f();
    } catch (const AscError& e) {
        return QStringLiteral("AscError %1 [%2] %3").arg(e.status()).arg(e.detail(), e.text());
    } catch (const Failure& e) {
        return e.text();
    }
    return {};
}

const QString fullHeader = QStringLiteral(
    "Provider\tProvider Country\tSKU\tDeveloper\tTitle\tVersion\tProduct Type Identifier\tUnits\t"
    "Developer Proceeds\tBegin Date\tEnd Date\tCustomer Currency\tCountry Code\tCurrency of Proceeds\t"
    "Apple Identifier\tCustomer Price\tPromo Code\tParent Identifier\tSubscription\tPeriod\tCategory\tCMB\t"
    "Device\tSupported Platforms\tProceeds Reason\tPreserved Pricing\tClient\tOrder Type");

QString row(const QString& type, const QString& units, const QString& country, const QString& appleId) {
    return QStringLiteral("APPLE\tUS\tSKU1\tDev\tGame\t1.0\t%1\t%2\t0\t06/01/2026\t06/01/"
                          "2026\tUSD\t%3\tUSD\t%4\t0\t\t\t\t\t"
                          "Games\t\tiPhone\tiOS\t\t\t\t")
        .arg(type, units, country, appleId);
}

// An in-app row: its own Apple ID, the parent app's SKU, proceeds per unit.
QString proceedsRow(const QString& type, const QString& units, const QString& perUnit,
                    const QString& currency, const QString& parent) {
    return QStringLiteral("APPLE\tUS\tCOINS\tDev\tCoins\t\t%1\t%2\t%3\t06/01/2026\t06/01/2026\t%4\tUS\t%4\t"
                          "999\t0\t\t%5\t\t\tGames\t\tiPhone\tiOS\t\t\t\t")
        .arg(type, units, perUnit, currency, parent);
}

// "appleId/country/units" per row, joined by " ".
QString describe(const std::vector<IosSale>& sales) {
    QStringList parts;
    for (const IosSale& s : sales)
        parts << s.appleId.toQString() + QLatin1Char('/') + s.country.toQString() + QLatin1Char('/') +
                     QString::number(s.units);
    return parts.join(QLatin1Char(' '));
}

} // namespace

class AppStoreSourceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:

    void initTestCase() { L10n::setLang(AppLang::en); }

    void tokenReusedFor14Minutes() {
        Asc asc;
        asc.server.route("GET", "/v1/apps", FakeResponse::json(emptyList));
        const auto authAt = [&](std::int64_t secs) {
            asc.now = DateTime::fromMicros((t0 + secs) * 1000000, true);
            test::await(asc.source.apps());
            return asc.server.requests().back().header("authorization");
        };
        const QByteArray first = authAt(0);
        QVERIFY(first.startsWith("Bearer "));
        QCOMPARE(claimsOf(first).at("iat").as_int64(), t0);
        QCOMPARE(authAt(14 * 60 + 59), first);
        const QByteArray renewed = authAt(15 * 60);
        QVERIFY(renewed != first);
        QCOMPARE(claimsOf(renewed).at("iat").as_int64(), t0 + 15 * 60);
        // The new token's own 15 minutes count from its making.
        QCOMPARE(authAt(29 * 60 + 59), renewed);
        QVERIFY(authAt(30 * 60) != renewed);
        QCOMPARE(asc.source._auth(),
                 QString::fromLatin1(asc.server.requests().back().header("authorization")));
    }

    void badKeyFailsBeforeSending() {
        FakeServer server;
        NetworkClient client;
        AppStoreSource source(client, server.baseUrl(), AscCredentials{"i", "k", "not a key!", "1"});
        QCOMPARE(failureOf([&] { test::await(source.apps()); }),
                 QStringLiteral("Couldn't read the .p8 file (not PEM)."));
        QVERIFY(server.requests().isEmpty());
    }

    void errorDetail_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("detail");
        QTest::newRow("errors[0].detail")
            << 401
            << QByteArray(R"({"errors":[{"status":"401","code":"NOT_AUTHORIZED","detail":"Provide a token"},)"
                          R"({"detail":"second"}]})")
            << "Provide a token";
        QTest::newRow("plain text") << 500 << QByteArray("Service Unavailable\n") << "Service Unavailable\n";
        QTest::newRow("no errors array") << 403 << QByteArray(R"({"message":"no"})") << R"({"message":"no"})";
        QTest::newRow("detail not text")
            << 400 << QByteArray(R"({"errors":[{"detail":7}]})") << R"({"errors":[{"detail":7}]})";
        QTest::newRow("first error not an object") << 409 << QByteArray(R"({"errors":["x",{"detail":"d"}]})")
                                                   << R"({"errors":["x",{"detail":"d"}]})";
        QTest::newRow("empty body") << 429 << QByteArray() << "";
    }

    void errorDetail() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, detail);
        Asc asc;
        asc.server.route("GET", "/v1/apps", FakeResponse::text(body, status));
        QCOMPARE(failureOf([&] { test::await(asc.source.apps()); }),
                 QStringLiteral("AscError %1 [%2] App Store Connect HTTP %1: %2").arg(status).arg(detail));
    }

    // The signed token goes to App Store Connect only: a redirect elsewhere, of a read or
    // of a reply, fails the call and nothing reaches the other server.
    void signedTokenFollowsNoRedirectAway_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("307") << 307;
        QTest::newRow("308") << 308;
    }
    void signedTokenFollowsNoRedirectAway() {
        QFETCH(int, status);
        Asc asc;
        FakeServer elsewhere;
        elsewhere.setFallback([](const RecordedRequest&) { return FakeResponse::json(emptyList); });
        FakeResponse moved = FakeResponse::text("moved", status);
        moved.headers.emplace_back("Location", (elsewhere.baseUrl() + QStringLiteral("/v1/x")).toUtf8());
        asc.server.route("GET", "/v1/apps", moved);
        asc.server.route("POST", "/v1/customerReviewResponses", moved);
        const auto refused = [](auto&& call) {
            try {
                call();
            } catch (const ConnectionError& e) {
                return e.kind() == ConnectionError::Kind::redirectRefused;
            }
            return false;
        };
        QVERIFY(refused([&] { test::await(asc.source.apps()); }));
        QVERIFY(
            refused([&] { test::await(asc.source.reply(QStringLiteral("r1"), QStringLiteral("Thanks"))); }));
        QCOMPARE(asc.server.requests().size(), 2);
        QCOMPARE(elsewhere.requests().size(), 0);
    }

    void notFoundIsEmpty() {
        Asc asc; // every path answers 404
        QVERIFY(test::await(asc.source.apps()).empty());
        QVERIFY(test::await(asc.source.versions(QStringLiteral("1"))).empty());
        QVERIFY(test::await(asc.source.reviews(QStringLiteral("1"))).empty());
        QVERIFY(!test::await(asc.source.salesDay(DateTime::local(2026, 3, 7))).has_value());
        QCOMPARE(asc.server.requests().size(), 4);
    }

    void apps() {
        Asc asc;
        asc.server.route(
            "GET", "/v1/apps",
            FakeResponse::json(
                R"({"data":[)"
                R"({"type":"apps","id":"1234567890","attributes":{"name":"Example Game","bundleId":"com.example.game","sku":"GAME1"}},)"
                R"({"type":"apps","id":"42"},)"
                R"({"type":"apps","id":"43","attributes":{"name":null}}],)"
                R"("links":{"next":"/v1/apps?cursor=AQ"}})"));
        const std::vector<AscApp> apps = test::await(asc.source.apps());
        QCOMPARE(apps.size(), size_t(3));
        QCOMPARE(apps[0].id, QStringLiteral("1234567890"));
        QCOMPARE(apps[0].name, QStringLiteral("Example Game"));
        QCOMPARE(apps[0].bundleId, QStringLiteral("com.example.game"));
        QCOMPARE(apps[0].sku, QStringLiteral("GAME1"));
        QCOMPARE(apps[1].name, QStringLiteral("?"));
        QCOMPARE(apps[1].bundleId, QString());
        QCOMPARE(apps[1].sku, QString());
        QCOMPARE(apps[2].name, QStringLiteral("?"));
        const RecordedRequest& req = asc.server.requests().at(0);
        QCOMPARE(req.query, (std::vector<std::pair<QString, QString>>{{"fields[apps]", "name,bundleId,sku"},
                                                                      {"limit", "200"}}));
        QCOMPARE(asc.server.requests().size(), 1); // one page only
    }

    void badShapes_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("element without id") << QByteArray(R"({"data":[{"attributes":{"name":"x"}}]})");
        QTest::newRow("element not an object") << QByteArray(R"({"data":[1]})");
        QTest::newRow("data not an array") << QByteArray(R"({"data":{}})");
        QTest::newRow("name not text") << QByteArray(R"({"data":[{"id":"1","attributes":{"name":5}}]})");
        QTest::newRow("not JSON") << QByteArray("<html>");
        QTest::newRow("JSON array") << QByteArray("[]");
    }

    void badShapes() {
        QFETCH(QByteArray, body);
        Asc asc;
        asc.server.route("GET", "/v1/apps", FakeResponse::json(body));
        QCOMPARE(failureOf([&] { test::await(asc.source.apps()); }),
                 QStringLiteral("App Store Connect's answer is not in the expected shape."));
    }

    void versionsNewestFirst() {
        Asc asc;
        asc.server.route(
            "GET", "/v1/apps/123/appStoreVersions",
            FakeResponse::json(
                R"({"data":[)"
                R"({"id":"a","attributes":{"versionString":"1.0","appStoreState":"READY_FOR_SALE",)"
                R"("createdDate":"2024-01-05T10:00:00-08:00"}},)"
                R"({"id":"b"},)"
                R"({"id":"c","attributes":{"versionString":"1.1","appStoreState":"REPLACED_WITH_NEW_VERSION",)"
                R"("createdDate":"2025-02-01T09:00:00-08:00"}},)"
                R"({"id":"d","attributes":{"versionString":2,"appStoreState":"IN_REVIEW",)"
                R"("createdDate":"2025-11-30T09:00:00-08:00"}}]})"));
        const std::vector<AscVersion> versions = test::await(asc.source.versions(QStringLiteral("123")));
        QStringList got;
        for (const AscVersion& v : versions)
            got << v.versionString + QLatin1Char('/') + v.state;
        QCOMPARE(got,
                 (QStringList{"2/IN_REVIEW", "1.1/REPLACED_WITH_NEW_VERSION", "1.0/READY_FOR_SALE", "?/"}));
        const RecordedRequest& req = asc.server.requests().at(0);
        QCOMPARE(req.queryValue(QStringLiteral("fields[appStoreVersions]")),
                 QStringLiteral("versionString,appStoreState,createdDate,appStoreVersionPhasedRelease"));
        QCOMPARE(req.queryValue(QStringLiteral("include")), QStringLiteral("appStoreVersionPhasedRelease"));
        QCOMPARE(req.queryValue(QStringLiteral("limit")), QStringLiteral("10"));
        for (const AscVersion& v : versions)
            QVERIFY(!v.phased);
    }

    // A version's phased release comes from the included resource its relationship names.
    void versionsWithPhasedRelease() {
        Asc asc;
        asc.server.route(
            "GET", "/v1/apps/123/appStoreVersions",
            FakeResponse::json(
                R"({"data":[)"
                R"({"id":"v2","attributes":{"versionString":"2.0","appStoreState":"READY_FOR_SALE"},)"
                R"("relationships":{"appStoreVersionPhasedRelease":{"data":{"type":"appStoreVersionPhasedReleases","id":"p2"}}}},)"
                R"({"id":"v1","attributes":{"versionString":"1.9","appStoreState":"REPLACED_WITH_NEW_VERSION"},)"
                R"("relationships":{"appStoreVersionPhasedRelease":{"data":{"type":"appStoreVersionPhasedReleases","id":"p1"}}}},)"
                R"({"id":"v0","attributes":{"versionString":"1.8","appStoreState":"REPLACED_WITH_NEW_VERSION"},)"
                R"("relationships":{"appStoreVersionPhasedRelease":{"data":null}}}],)"
                R"("included":[)"
                R"({"type":"appStoreVersionPhasedReleases","id":"p1","attributes":{"phasedReleaseState":"COMPLETE"}},)"
                R"({"type":"appStoreVersionPhasedReleases","id":"p2",)"
                R"("attributes":{"phasedReleaseState":"PAUSED","currentDayNumber":4,"totalPauseDuration":1}}]})"));
        const std::vector<AscVersion> versions = test::await(asc.source.versions(QStringLiteral("123")));
        QCOMPARE(versions.size(), size_t(3));
        QVERIFY(versions[0].phased && versions[1].phased && !versions[2].phased);
        QCOMPARE(versions[0].phased->state, QStringLiteral("PAUSED"));
        QCOMPARE(versions[0].phased->currentDay, 4);
        QCOMPARE(versions[1].phased->state, QStringLiteral("COMPLETE"));
        QCOMPARE(versions[1].phased->currentDay, 0);
    }

    void appIdStaysOneSegment() {
        Asc asc;
        asc.server.setFallback([](const RecordedRequest&) { return FakeResponse::json(emptyList); });
        test::await(asc.source.reviews(QStringLiteral("../v1/x?y")));
        QCOMPARE(asc.server.requests().at(0).path, QStringLiteral("/v1/apps/../v1/x?y/customerReviews"));
        QVERIFY(asc.server.requests().at(0).query.size() == 3);
    }

    void reviews() {
        Asc asc;
        asc.server.route(
            "GET", "/v1/apps/123/customerReviews",
            FakeResponse::json(
                R"({"data":[)"
                R"({"type":"customerReviews","id":"r-a",)"
                R"("attributes":{"rating":4.7,"title":"Great","reviewerNickname":"gamer42",)"
                R"("createdDate":"2026-06-02T08:10:34-07:00","territory":"USA"},)"
                R"("relationships":{"response":{"data":{"type":"customerReviewResponses","id":"resp-1"}}}},)"
                R"({"type":"customerReviews","id":"r-b",)"
                R"("attributes":{"rating":2,"title":"","body":"Crashes on level 3","createdDate":"2026-06-01"},)"
                R"("relationships":{"response":{"data":{"type":"customerReviewResponses","id":"resp-gone"}}}},)"
                R"({"type":"customerReviews","id":"r-c","attributes":{"createdDate":"2026-05-01T00:00:00Z"},)"
                R"("relationships":{"response":{"data":null}}},)"
                // Without a time that reads back from the snapshot: not kept.
                R"({"type":"customerReviews","id":"r-yesterday","attributes":{"createdDate":"yesterday"}},)"
                R"({"type":"customerReviews","id":"r-10000","attributes":{"createdDate":"9999-12-31T23:00:00-05:00"}},)"
                R"({"type":"customerReviews","id":"r-none","attributes":{"body":"no date"}}],)"
                R"("included":[)"
                R"({"type":"territories","id":"resp-gone","attributes":{"responseBody":"not a response"}},)"
                R"({"type":"customerReviewResponses","id":"resp-1",)"
                R"("attributes":{"responseBody":"Fixed in 1.0.6, thanks!","state":"PUBLISHED"}}]})"));
        const std::vector<Review> reviews = test::await(asc.source.reviews(QStringLiteral("123")));
        QCOMPARE(reviews.size(), size_t(3));

        const Review& a = reviews[0];
        QCOMPARE(a.id, Text("r-a"));
        QCOMPARE(a.author, Text("gamer42"));
        QCOMPARE(a.stars, 4);
        QCOMPARE(a.text, Text("Great\n"));
        QCOMPARE(a.time.microsSinceEpoch(), DateTime::utc(2026, 6, 2, 15, 10, 34).microsSinceEpoch());
        QCOMPARE(a.language, std::optional<Text>("USA"));
        QCOMPARE(a.reply, std::optional<Text>("Fixed in 1.0.6, thanks!"));
        QVERIFY(!a.appVersion && !a.device);

        const Review& b = reviews[1];
        QCOMPARE(b.text, Text("Crashes on level 3"));
        QCOMPARE(b.time, DateTime::local(2026, 6, 1));
        QVERIFY(!b.reply);

        const Review& c = reviews[2];
        QCOMPARE(c.author, Text(""));
        QCOMPARE(c.stars, 0);
        QCOMPARE(c.text, Text(""));
        QVERIFY(!c.language && !c.reply);

        const RecordedRequest& req = asc.server.requests().at(0);
        QCOMPARE(req.query, (std::vector<std::pair<QString, QString>>{
                                {"sort", "-createdDate"}, {"limit", "100"}, {"include", "response"}}));
    }

    void reply() {
        Asc asc;
        asc.server.route("POST", "/v1/customerReviewResponses",
                         FakeResponse::json(R"({"data":{"type":"customerReviewResponses","id":"x"}})", 201));
        test::await(
            asc.source.reply(QStringLiteral("r-\"1\""), QStringLiteral("Teşekkürler!\nTekrar dene.")));
        const RecordedRequest& req = asc.server.requests().at(0);
        QCOMPARE(req.method, QByteArray("POST"));
        QCOMPARE(req.header("content-type"), QByteArray("application/json"));
        QVERIFY(req.header("authorization").startsWith("Bearer ey"));
        // Keys in this order; the text escaped as JSON.
        const QByteArray expected = "{\"data\":{\"type\":\"customerReviewResponses\","
                                    "\"attributes\":{\"responseBody\":\"Te\xc5\x9f"
                                    "ekk\xc3\xbc"
                                    "rler!\\nTekrar dene.\"},"
                                    "\"relationships\":{\"review\":{\"data\":{\"type\":\"customerReviews\","
                                    "\"id\":\"r-\\\"1\\\"\"}}}}}";
        QCOMPARE(req.body, expected);
    }

    void replyFailureKeepsWholeBody_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("409") << 409;
        QTest::newRow("300") << 300;
    }

    void replyFailureKeepsWholeBody() {
        QFETCH(int, status);
        Asc asc;
        const QByteArray body = R"({"errors":[{"status":"409","detail":"A response already exists."}]})";
        asc.server.route("POST", "/v1/customerReviewResponses", FakeResponse::json(body, status));
        QCOMPARE(
            failureOf([&] { test::await(asc.source.reply(QStringLiteral("r"), QStringLiteral("t"))); }),
            QStringLiteral("AscError %1 [%2] App Store Connect HTTP %1: %2").arg(status).arg(QString(body)));
    }

    void salesWithoutVendorSendsNothing() {
        Asc asc{QString()};
        QVERIFY(!test::await(asc.source.salesDay(DateTime::local(2026, 3, 7))).has_value());
        QVERIFY(asc.server.requests().isEmpty());
    }

    void salesDay() {
        Asc asc;
        const QString report = fullHeader + "\r\n" + row("1F", "3", "US", "1234567890") + "\r\n" +
                               row("7", "9", "US", "1234567890") + "\r\n" + row("1", "2.5", "TR", "555") +
                               "\r\n";
        FakeResponse gz = FakeResponse::text(gzip(report.toUtf8()), 200, "application/a-gzip");
        asc.server.route("GET", "/v1/salesReports", gz);
        const auto sales = test::await(asc.source.salesDay(DateTime::local(2026, 3, 7, 23, 59)));
        QVERIFY(sales.has_value());
        QCOMPARE(describe(*sales), QStringLiteral("1234567890/US/3 555/TR/3"));
        const RecordedRequest& req = asc.server.requests().at(0);
        QCOMPARE(req.query, (std::vector<std::pair<QString, QString>>{{"filter[frequency]", "DAILY"},
                                                                      {"filter[reportType]", "SALES"},
                                                                      {"filter[reportSubType]", "SUMMARY"},
                                                                      {"filter[vendorNumber]", "85123456"},
                                                                      {"filter[reportDate]", "2026-03-07"},
                                                                      {"filter[version]", "1_0"}}));
        QVERIFY(req.header("authorization").startsWith("Bearer "));
    }

    void salesDayFailures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("failure");
        QTest::newRow("not gzip") << 200 << QByteArray("Provider\tUnits\n")
                                  << "Couldn't unpack the App Store sales report (gzip).";
        QTest::newRow("not UTF-8") << 200 << gzip("Units\t\xff\xfe\n")
                                   << "The App Store sales report is not UTF-8.";
        QTest::newRow("error status")
            << 400
            << QByteArray(R"({"errors":[{"detail":"The version parameter you have specified is invalid."}]})")
            << "AscError 400 [The version parameter you have specified is invalid.] App Store Connect HTTP "
               "400: "
               "The version parameter you have specified is invalid.";
    }

    void salesDayFailures() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, failure);
        Asc asc;
        asc.server.route("GET", "/v1/salesReports", FakeResponse::text(body, status, "application/a-gzip"));
        QCOMPARE(failureOf([&] { test::await(asc.source.salesDay(DateTime::local(2026, 3, 7))); }), failure);
    }
    void parseSalesReport_data() {
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("expected");
        const QString nl = QStringLiteral("\n");
        QTest::newRow("downloads kept, others skipped")
            << fullHeader + nl + row("1F", "3", "US", "111") + nl + row("7", "5", "US", "111") + nl +
                   row("1", "2.5", "TR", "222") + nl + row("3", "1", "DE", "111") + nl +
                   row("IA1", "4", "US", "111") + nl + row("1T", "-2.5", "GB", "333") + nl +
                   row("F1", "x", "FR", "444") + nl
            << "111/US/3 222/TR/3 333/GB/-3 444/FR/0";
        QTest::newRow("crlf, cr and blank lines") << fullHeader + "\r\n" + row("1", "1", "US", "1") +
                                                         "\r\n   \r\n\r" + row("1", "2", "CA", "2") + "\r\n"
                                                  << "1/US/1 2/CA/2";
        QTest::newRow("no Units column")
            << QStringLiteral("Product Type Identifier\tApple Identifier\tCountry Code\n1\t111\tUS\n") << "";
        QTest::newRow("header only") << fullHeader + nl << "";
        QTest::newRow("empty") << QString() << "";
        QTest::newRow("no country column, short line, padded cells")
            << QStringLiteral("Units\tProduct Type Identifier\tApple Identifier\n 7 \t 1F \t 555 \n4\t1\n")
            << "555//7 //4";
    }

    void parseSalesReport() {
        QFETCH(QString, report);
        QFETCH(QString, expected);
        QCOMPARE(describe(AppStoreSource::parseSalesReport(report)), expected);
    }

    // Every product type Apple documents for the sales and financial reports: only in-app
    // purchases and subscriptions earn store proceeds.
    void inAppProductTypes_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("inApp");
        for (const char* type : {"1", "1-B", "F1-B", "1E", "1EP", "1EU", "1F", "1T", "3", "3F", "7", "7F",
                                 "7T", "F1", "F7", "IA3"})
            QTest::newRow(type) << QString::fromLatin1(type) << false;
        for (const char* type : {"FI1", "IA1", "IA1-M", "IA9", "IA9-M", "IAY", "IAY-M", "IAC"})
            QTest::newRow(type) << QString::fromLatin1(type) << true;
    }
    void inAppProductTypes() {
        QFETCH(QString, type);
        QFETCH(bool, inApp);
        QCOMPARE(AppStoreSource::isInAppSale(type), inApp);
        const QString report = fullHeader + "\n" + proceedsRow(type, "2", "1.50", "USD", "GAME1");
        const std::vector<InAppProceeds> rows = AppStoreSource::parseProceeds(report);
        if (inApp)
            QCOMPARE(rows, (std::vector<InAppProceeds>{{"GAME1", "USD", 2, 3.0}}));
        else
            QVERIFY(rows.empty());
    }

    void parseProceeds_data() {
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("expected");
        const QString nl = QStringLiteral("\n");
        QTest::newRow("per app and currency, refund negative")
            << fullHeader + nl + proceedsRow("IA1", "3", "0.99", "USD", "GAME1") + nl +
                   proceedsRow("IAY", "1", "6.99", "EUR", "GAME1") + nl +
                   proceedsRow("IA1", "-1", "0.99", "USD", "GAME1") + nl + // a refund
                   proceedsRow("IAY", "2", "4.20", "EUR", "GAME2") + nl +
                   proceedsRow("1F", "50", "0", "USD", "")
            << "GAME1/USD/2/1.98 GAME1/EUR/1/6.99 GAME2/EUR/2/8.4";
        QTest::newRow("sums to whole cents") << fullHeader + nl + proceedsRow("IA1", "1", "0.1", "USD", "A") +
                                                    nl + proceedsRow("IA1", "1", "0.2", "USD", "A")
                                             << "A/USD/2/0.3";
        QTest::newRow("bad cells add nothing")
            << fullHeader + nl + proceedsRow("IA1", "x", "0.99", "USD", "A") + nl +
                   proceedsRow("IA1", "1", "nan", "USD", "A") + nl +
                   proceedsRow("IA1", "1", "1e300", "USD", "A") + nl +
                   proceedsRow("IA1", "1", "2.5", "USD", "A")
            << "A/USD/3/2.5";
        QTest::newRow("no proceeds columns")
            << QStringLiteral("Product Type Identifier\tUnits\tApple Identifier\nIA1\t1\t5\n") << "";
    }
    void parseProceeds() {
        QFETCH(QString, report);
        QFETCH(QString, expected);
        QStringList parts;
        for (const InAppProceeds& p : AppStoreSource::parseProceeds(report))
            parts << QStringLiteral("%1/%2/%3/%4").arg(p.parentSku, p.currency).arg(p.units).arg(p.proceeds);
        QCOMPARE(parts.join(QLatin1Char(' ')), expected);
    }

    void salesReportHoldsBoth() {
        Asc asc;
        const QString report = fullHeader + "\r\n" + row("1F", "3", "US", "1234567890") + "\r\n" +
                               proceedsRow("IA1", "2", "1.39", "GBP", "SKU1") + "\r\n";
        asc.server.route("GET", "/v1/salesReports",
                         FakeResponse::text(gzip(report.toUtf8()), 200, "application/a-gzip"));
        const std::optional<SalesReport> got =
            test::await(asc.source.salesReport(DateTime::local(2026, 3, 7)));
        QVERIFY(got);
        QCOMPARE(describe(got->downloads), QStringLiteral("1234567890/US/3"));
        QCOMPARE(got->proceeds, (std::vector<InAppProceeds>{{"SKU1", "GBP", 2, 2.78}}));
    }

    void gunzipStreams() {
        const QByteArray text = "a\tb\r\n" + QByteArray(100000, 'x');
        QCOMPARE(AppStoreSource::gunzip(gzip(text)), text);
        QCOMPARE(AppStoreSource::gunzip(gzip("one ") + gzip("two")), QByteArray("one two"));
        const QByteArray whole = gzip(text);
        QVERIFY_THROWS_EXCEPTION(FormatError, AppStoreSource::gunzip(whole.left(whole.size() - 4)));
        QVERIFY_THROWS_EXCEPTION(FormatError, AppStoreSource::gunzip(text));
        QVERIFY_THROWS_EXCEPTION(FormatError, AppStoreSource::gunzip(QByteArray()));
    }

    // A small stream that unpacks to a huge one fails at the cap, before the memory is spent,
    // and only for its day.
    void gzipBombFailsItsDay() {
        const QByteArray bomb = gzip(QByteArray(8 << 20, '\t'));
        QVERIFY(bomb.size() < 64 << 10);
        QCOMPARE(AppStoreSource::gunzip(bomb, 8 << 20).size(), 8 << 20);
        try {
            AppStoreSource::gunzip(bomb, 4 << 20);
            QFAIL("no failure");
        } catch (const FormatError& e) {
            QVERIFY(e.text().contains(QStringLiteral("more than 4 MiB")));
        }
        // Many members, each within the cap, add up past it.
        QVERIFY_THROWS_EXCEPTION(FormatError, AppStoreSource::gunzip(bomb + bomb, 12 << 20));

        Asc asc;
        asc.server.route("GET", "/v1/salesReports", [&bomb](const RecordedRequest& r) {
            const bool huge =
                r.queryValue(QStringLiteral("filter[reportDate]")) == QStringLiteral("2026-03-07");
            // 24 MiB unpacked: past a real day's report.
            return FakeResponse::text(huge ? bomb.repeated(3) : gzip(fullHeader.toUtf8()), 200,
                                      "application/a-gzip");
        });
        try {
            test::await(asc.source.salesDay(DateTime::local(2026, 3, 7)));
            QFAIL("no failure");
        } catch (const FormatError& e) {
            QVERIFY(e.text().contains(QStringLiteral("more than 16 MiB")));
        }
        QCOMPARE(test::await(asc.source.salesDay(DateTime::local(2026, 3, 8))),
                 std::optional(std::vector<IosSale>{}));
    }

    // One row per app and country, however the report splits them; an app's countries past
    // the bound share one row without a country, so its units still add up.
    void salesRowsPerAppAreBounded() {
        const QString nl = QStringLiteral("\n");
        QString report = fullHeader;
        for (const char* units : {"3", "4", "-1"}) // devices, versions, a refund
            report += nl + row("1F", units, "US", "111");
        for (int i = 0; i < 260; ++i)
            report += nl + row("1", "1", QStringLiteral("C%1").arg(i), "222");
        report += nl + row("1", "5", "C0", "222"); // a country kept before the bound still adds up
        report += nl + row("1", "2", "TR", "333");
        const std::vector<IosSale> rows = AppStoreSource::parseSalesReport(report);
        QCOMPARE(rows.size(), size_t(1 + AppStoreSource::maxSaleRowsPerApp + 1 + 1));
        QCOMPARE(rows[0], (IosSale{"111", "US", 6}));
        QCOMPARE(rows[1], (IosSale{"222", "C0", 6}));
        QCOMPARE(rows[250], (IosSale{"222", "C249", 1}));
        QCOMPARE(rows[251], (IosSale{"222", "", 10}));
        QCOMPARE(rows[252], (IosSale{"333", "TR", 2}));
    }

    void salesDayPastItsRowsIsRefused_data() {
        QTest::addColumn<int>("apps");
        QTest::addColumn<bool>("refused");
        QTest::newRow("at the bound") << int(AppStoreSource::maxSaleRowsPerDay) << false;
        QTest::newRow("one app more") << int(AppStoreSource::maxSaleRowsPerDay) + 1 << true;
    }
    void salesDayPastItsRowsIsRefused() {
        QFETCH(int, apps);
        QFETCH(bool, refused);
        QString report = QStringLiteral("Product Type Identifier\tUnits\tApple Identifier\tCountry Code");
        for (int i = 0; i < apps; ++i)
            report += QStringLiteral("\n1F\t1\t%1\tUS").arg(i);
        try {
            QCOMPARE(AppStoreSource::parseSalesReport(report).size(), size_t(apps));
            QVERIFY(!refused);
        } catch (const FormatError& e) {
            QVERIFY(refused);
            QCOMPARE(e.text(),
                     QStringLiteral("The App Store sales report holds more than 20000 rows for one day."));
        }
    }
};

QTEST_GUILESS_MAIN(AppStoreSourceTest)
#include "appstore_source_test.moc"
