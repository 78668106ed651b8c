#include "data/google/admob_source.h"
#include "data/http/google_api.h"
#include "data/http/network_client.h"
#include "kit/await.h"
#include "kit/fake_server.h"
#include "kit/fixtures.h"
#include "l10n.h"

#include <QTest>
#include <boost/json.hpp>

using namespace veyra;
using veyra::test::FakeResponse;
using veyra::test::FakeServer;
using veyra::test::RecordedRequest;

namespace {

using veyra::test::j;

// JSON written with single quotes, so that fixtures read without escapes.
std::vector<boost::json::object> elements(const QByteArray& json) {
    return networkReportJson(parseJson(json));
}

const QByteArray listedApps =
    j("{'apps':["
      " {'name':'accounts/pub-1/apps/1','appId':'ca-app-pub-1~1','platform':'ANDROID',"
      "  'manualAppInfo':{'displayName':'Manual Game'},"
      "  'linkedAppInfo':{'appStoreId':'com.example.game','displayName':'Example Game: Puzzles'}},"
      " {'name':'accounts/pub-1/apps/2','appId':'ca-app-pub-1~2','platform':'IOS',"
      "  'manualAppInfo':{'displayName':'Example iOS'},'linkedAppInfo':{'appStoreId':'1234567890'}},"
      " {'name':'accounts/pub-1/apps/3','appId':'ca-app-pub-1~3','platform':'PLATFORM_UNSPECIFIED',"
      "  'manualAppInfo':{'displayName':'Web thing'}}],"
      " 'nextPageToken':'page 2'}");

const QByteArray secondPage = j("{'apps':["
                                " {'name':'accounts/pub-1/apps/4','platform':'ANDROID',"
                                "  'linkedAppInfo':{'appStoreId':'com.x','displayName':''}},"
                                " {'appId':'ca-app-pub-1~5','platform':'ANDROID'},"
                                " {'platform':'IOS'}],"
                                " 'nextPageToken':''}");

const QByteArray report =
    j("[{'header':{'localizationSettings':{'currencyCode':'EUR','languageCode':'en-US'},"
      "            'reportingTimeZone':'America/Los_Angeles'}},"
      " {'row':{'dimensionValues':{'DATE':{'value':'20250102'},"
      "                            'APP':{'value':'ca-app-pub-1~1','displayLabel':'Game'}},"
      "         'metricValues':{'ESTIMATED_EARNINGS':{'microsValue':'1234567'},"
      "                         'IMPRESSIONS':{'integerValue':'1520'},"
      "                         'AD_REQUESTS':{'integerValue':'2000'},"
      "                         'MATCHED_REQUESTS':{'integerValue':'1900'}}}},"
      " {'row':{'dimensionValues':{'DATE':{'value':'20250102'},"
      "                            'APP':{'value':'ca-app-pub-1~3','displayLabel':'Web'}},"
      "         'metricValues':{'ESTIMATED_EARNINGS':{'microsValue':'500000'}}}},"
      " {'row':{'dimensionValues':{'DATE':{'value':'20250103'},'APP':{'value':'ca-app-pub-1~9'}},"
      "         'metricValues':{}}},"
      " {'row':{'dimensionValues':{'DATE':{'value':'20250103'},"
      "                            'APP':{'value':'ca-app-pub-1~3','displayLabel':'Web 2'}}}},"
      " {'footer':{'matchingRowCount':'4'}}]");

DateTime day(int y, int m, int d) {
    return DateTime::local(y, m, d);
}

} // namespace

class AdMobSourceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { L10n::setLang(AppLang::en); }

    void currency_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("currency");
        QTest::newRow("from the header")
            << j("[{'header':{'localizationSettings':{'currencyCode':'EUR'}}},{'footer':{}}]") << "EUR";
        QTest::newRow("no header") << j("[{'footer':{}}]") << "USD";
        QTest::newRow("empty answer") << QByteArray("null") << "USD";
        QTest::newRow("empty code") << j("[{'header':{'localizationSettings':{'currencyCode':''}}}]")
                                    << "USD";
        QTest::newRow("last header wins") << j("[{'header':{'localizationSettings':{'currencyCode':'EUR'}}},"
                                               " {'header':{'localizationSettings':{'currencyCode':'TRY'}}}]")
                                          << "TRY";
    }
    void currency() {
        QFETCH(QByteArray, json);
        QFETCH(QString, currency);
        const auto parsed = parseNetworkReport(networkReportJson(parseJson(json)));
        QCOMPARE(parsed.currency.toQString(), currency);
        QVERIFY(parsed.days.empty());
    }

    void rows() {
        const auto parsed = parseNetworkReport(elements(j(
            "[{'row':{'dimensionValues':{'DATE':{'value':'20250102'},'APP':{'value':'a','displayLabel':'A'}},"
            "         'metricValues':{'ESTIMATED_EARNINGS':{'microsValue':'1234567'},"
            "                         'IMPRESSIONS':{'integerValue':'1520'},"
            "                         'AD_REQUESTS':{'integerValue':2000},"
            "                         'MATCHED_REQUESTS':{'integerValue':'x'}}}},"
            " {'row':{'dimensionValues':{'DATE':{'value':'2025010'},'APP':{'value':'a'}}}},"
            " {'row':{'dimensionValues':{'DATE':{'value':'20250103'}}}},"
            " {'row':{'dimensionValues':{'APP':{'value':'a'}}}},"
            " {'row':{'dimensionValues':{'DATE':{'value':'20241231'},'APP':{'value':'b','displayLabel':'B'}},"
            "         'metricValues':{'ESTIMATED_EARNINGS':{'microsValue':6500000}}}},"
            " {'row':{'dimensionValues':{'DATE':{'value':'20250103'},'APP':{'value':'a','displayLabel':'A2'}}"
            "}},"
            " {'row':{'dimensionValues':{'DATE':{'value':'20250104'},'APP':{'value':'a'}}}}]")));
        const std::vector<RevenueDay> days{{day(2025, 1, 2), "a", 1.234567, 1520, 2000, 0},
                                           {day(2024, 12, 31), "b", 6.5, 0, 0, 0},
                                           {day(2025, 1, 3), "a", 0, 0, 0, 0},
                                           {day(2025, 1, 4), "a", 0, 0, 0, 0}};
        QCOMPARE(parsed.days, days);
        QCOMPARE(parsed.names, (OrderedMap<Text>{{"a", "A2"}, {"b", "B"}}));
    }

    // Impossible or out-of-range days drop their rows; hostile numbers saturate.
    void hostileRows() {
        QByteArray rows;
        for (const char* date : {"99999999", "20251399", "20250230", "20250100", "19691231", "20250101"})
            rows += j("{'row':{'dimensionValues':{'DATE':{'value':'") + date +
                    j("'},'APP':{'value':'a'}},'metricValues':{'IMPRESSIONS':{'integerValue':1e300},"
                      "'AD_REQUESTS':{'integerValue':18446744073709551615},"
                      "'MATCHED_REQUESTS':{'integerValue':-1e300}}}},");
        rows.chop(1);
        const auto parsed = parseNetworkReport(elements("[" + rows + "]"));
        QCOMPARE(parsed.days,
                 (std::vector<RevenueDay>{{day(2025, 1, 1), "a", 0, INT64_MAX, INT64_MAX, INT64_MIN}}));
    }

    void repeatedPageTokenFailsTheFetch() {
        FakeServer server;
        server.route("GET", "/v1/accounts", FakeResponse::json(j("{'account':[{'name':'accounts/pub-1'}]}")));
        server.route("GET", "/v1/accounts/pub-1/apps",
                     FakeResponse::json(j("{'apps':[],'nextPageToken':'again'}")));
        NetworkClient client;
        AdMobSource source(client, server.baseUrl());
        try {
            test::await(source.fetch(day(2025, 1, 1), day(2025, 1, 31)));
            QFAIL("no failure");
        } catch (const FormatError& e) {
            QVERIFY(e.text().contains(QStringLiteral("same page token")));
        }
        QCOMPARE(server.requests().size(), 3); // the accounts, then the apps twice
    }

    void eightCharactersThatAreNoDate_data() {
        QTest::addColumn<QByteArray>("date");
        QTest::newRow("dashes") << QByteArray("2025-1-2");
        QTest::newRow("letter") << QByteArray("2025O102");
        QTest::newRow("plus") << QByteArray("+2025010");
    }
    void eightCharactersThatAreNoDate() {
        QFETCH(QByteArray, date);
        const QByteArray json =
            j("[{'row':{'dimensionValues':{'DATE':{'value':'") + date + j("'},'APP':{'value':'a'}}}}]");
        QVERIFY_THROWS_EXCEPTION(FormatError, parseNetworkReport(elements(json)));
    }

    void fetch() {
        FakeServer server;
        server.route("GET", "/v1/accounts",
                     FakeResponse::json(j("{'account':[{'name':'accounts/pub-1','publisherId':'pub-1'},"
                                          "            {'name':'accounts/pub-2','publisherId':'pub-2'}]}")));
        server.route("GET", "/v1/accounts/pub-1/apps", [](const RecordedRequest& r) {
            return FakeResponse::json(r.queryValue("pageToken").isNull() ? listedApps : secondPage);
        });
        server.route("POST", "/v1/accounts/pub-1/networkReport:generate", FakeResponse::json(report));
        NetworkClient client;
        AdMobSource source(client, server.baseUrl());

        const AdMobResult result = test::await(source.fetch(day(2024, 10, 5), day(2025, 1, 3)));

        const std::vector<AdMobApp> apps{
            {"ca-app-pub-1~1", "Example Game: Puzzles", Text("com.example.game")},
            {"ca-app-pub-1~2", "Example iOS", Text("1234567890")},
            {"accounts/pub-1/apps/4", "?", Text("com.x")}, // no appId: the resource name
            {"ca-app-pub-1~5", "ca-app-pub-1~5", std::nullopt},
            {"", "?", std::nullopt},
            // From the report: another platform with its latest label, then one without a label.
            {"ca-app-pub-1~3", "Web 2", std::nullopt},
            {"ca-app-pub-1~9", "ca-app-pub-1~9", std::nullopt}};
        QCOMPARE(result.apps, apps);
        QCOMPARE(result.currency, Text("EUR"));
        QCOMPARE(result.days.size(), size_t(4));
        QCOMPARE(result.days[0], (RevenueDay{day(2025, 1, 2), "ca-app-pub-1~1", 1.234567, 1520, 2000, 1900}));
        QCOMPARE(result.days[1].earnings, 0.5);

        const auto& reqs = server.requests();
        QCOMPARE(reqs.size(), qsizetype(4));
        QCOMPARE(reqs[1].queryValue("pageSize"), QStringLiteral("100"));
        QVERIFY(reqs[1].queryValue("pageToken").isNull());
        QCOMPARE(reqs[2].queryValue("pageSize"), QStringLiteral("100"));
        QCOMPARE(reqs[2].queryValue("pageToken"), QStringLiteral("page 2"));
        QCOMPARE(reqs[3].method, QByteArray("POST"));
        QCOMPARE(reqs[3].header("content-type"), QByteArray("application/json"));
        QCOMPARE(reqs[3].body, j("{'reportSpec':{'dateRange':{'startDate':{'year':2024,'month':10,'day':5},"
                                 "'endDate':{'year':2025,'month':1,'day':3}},'dimensions':['DATE','APP'],"
                                 "'maxReportRows':100000,'metrics':['ESTIMATED_EARNINGS','IMPRESSIONS',"
                                 "'AD_REQUESTS','MATCHED_REQUESTS']}}"));
    }

    void noPublisherAccount_data() {
        QTest::addColumn<QByteArray>("accounts");
        QTest::newRow("empty object") << QByteArray("{}");
        QTest::newRow("empty list") << j("{'account':[],'nextPageToken':''}");
        QTest::newRow("no name") << j("{'account':[{'publisherId':'pub-1'}]}");
    }
    void noPublisherAccount() {
        QFETCH(QByteArray, accounts);
        FakeServer server;
        server.route("GET", "/v1/accounts", FakeResponse::json(accounts));
        NetworkClient client;
        AdMobSource source(client, server.baseUrl());
        try {
            test::await(source.fetch(day(2025, 1, 1), day(2025, 1, 2)));
            QFAIL("no failure");
        } catch (const Failure& e) {
            QCOMPARE(e.text(), QStringLiteral("This Google account has no AdMob publisher account."));
        }
        QCOMPARE(server.requests().size(), qsizetype(1));
    }

    void apiFailurePassesOn_data() {
        QTest::addColumn<QByteArray>("failingPath");
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("accounts") << QByteArray("/v1/accounts") << QByteArray("GET");
        QTest::newRow("apps") << QByteArray("/v1/accounts/pub-1/apps") << QByteArray("GET");
        QTest::newRow("report") << QByteArray("/v1/accounts/pub-1/networkReport:generate")
                                << QByteArray("POST");
    }
    void apiFailurePassesOn() {
        QFETCH(QByteArray, failingPath);
        QFETCH(QByteArray, method);
        FakeServer server;
        server.route("GET", "/v1/accounts", FakeResponse::json(j("{'account':[{'name':'accounts/pub-1'}]}")));
        server.route("GET", "/v1/accounts/pub-1/apps", FakeResponse::json(j("{'apps':[]}")));
        server.route("POST", "/v1/accounts/pub-1/networkReport:generate", FakeResponse::json("[]"));
        server.route(
            method, failingPath,
            FakeResponse::json(j("{'error':{'code':403,'message':'AdMob API has not been used in project 1',"
                                 "'status':'PERMISSION_DENIED'}}"),
                               403));
        NetworkClient client;
        AdMobSource source(client, server.baseUrl());
        try {
            test::await(source.fetch(day(2025, 1, 1), day(2025, 1, 2)));
            QFAIL("no failure");
        } catch (const GoogleRequestError& e) {
            QCOMPARE(e.status(), 403);
            QCOMPARE(e.text(), QStringLiteral("HTTP 403: AdMob API has not been used in project 1"));
        }
    }

    void emptyReport() {
        FakeServer server;
        server.route("GET", "/v1/accounts", FakeResponse::json(j("{'account':[{'name':'accounts/pub-1'}]}")));
        server.route("GET", "/v1/accounts/pub-1/apps", FakeResponse::json("{}"));
        server.route("POST", "/v1/accounts/pub-1/networkReport:generate",
                     FakeResponse::json(j("[{'header':{}},{'footer':{'matchingRowCount':'0'}}]")));
        NetworkClient client;
        AdMobSource source(client, server.baseUrl());
        const AdMobResult result = test::await(source.fetch(day(2025, 1, 1), day(2025, 1, 2)));
        QVERIFY(result.apps.empty());
        QVERIFY(result.days.empty());
        QCOMPARE(result.currency, Text("USD"));
    }
};

QTEST_GUILESS_MAIN(AdMobSourceTest)
#include "admob_source_test.moc"
