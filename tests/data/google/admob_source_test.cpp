/*
 * Exercises the AdMob side in three layers: parseNetworkReport on whole parsed answers,
 * NetworkReportReader fed the same answers in pieces, and AdMobSource::fetch against a FakeServer
 * that plays the accounts, apps and networkReport:generate endpoints. fetch is expected to read
 * the first account, page through its apps 100 at a time, then post one or more report requests
 * whose date windows cover the range, and merge listed and reported apps, the currency and the day
 * rows. Expected texts are English because initTestCase fixes the language.
 */
#include "data/google/admob_source.h"
#include "data/http/google_api.h"
#include "data/http/network_client.h"
#include "kit/await.h"
#include "kit/fake_server.h"
#include "kit/fixtures.h"
#include "l10n.h"

#include <QDate>
#include <QTest>
#include <boost/json.hpp>
#include <set>

using namespace veyra;
using veyra::test::FakeResponse;
using veyra::test::FakeServer;
using veyra::test::RecordedRequest;

namespace {

using veyra::test::j;

// JSON written with single quotes, so that fixtures read without escapes.
std::vector<boost::json::object> elements(const QByteArray& json) {
    // Parses the text and splits it into the element objects that parseNetworkReport takes, the
    // same path the currency test spells out inline.
    return networkReportJson(parseJson(json));
}

// First apps page: the Android app has both a linked and a manual name and the linked one is
// expected to win; the iOS app has only a manual name; the unspecified-platform app is expected to
// be missing from the listed apps and to turn up later from the report instead. The token sends
// fetch on to secondPage.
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

// The empty token ends paging. These apps test fallbacks: an empty linked name with no appId, an
// appId with no names, and an entry with neither.
const QByteArray secondPage = j("{'apps':["
                                " {'name':'accounts/pub-1/apps/4','platform':'ANDROID',"
                                "  'linkedAppInfo':{'appStoreId':'com.x','displayName':''}},"
                                " {'appId':'ca-app-pub-1~5','platform':'ANDROID'},"
                                " {'platform':'IOS'}],"
                                " 'nextPageToken':''}");

// Four rows and a footer whose matchingRowCount equals the rows sent, so the report counts as
// complete. The ~9 row has empty metrics and no label, and the last ~3 row has no metrics but a
// newer label.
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

// Builds expected days through DateTime::local so they compare equal to what the parser produces.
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
        // A missing header, a null answer and an empty code all fall back to USD.
        QTest::newRow("no header") << j("[{'footer':{}}]") << "USD";
        QTest::newRow("empty answer") << QByteArray("null") << "USD";
        QTest::newRow("empty code") << j("[{'header':{'localizationSettings':{'currencyCode':''}}}]")
                                    << "USD";
        // With two headers the later code replaces the earlier.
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
        // Traced row by row: the first gives earnings 1234567 micros as 1.234567, takes 2000 given
        // as a JSON number, and turns the unreadable 'x' into 0; the seven-character date, the
        // missing APP and the missing DATE drop their rows without failing; b's 6500000 micros
        // become 6.5; the last two a rows keep zeros.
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
        // Days stay in report order, so 2024-12-31 follows 2025-01-02; the parser does not sort.
        const std::vector<RevenueDay> days{{day(2025, 1, 2), "a", 1.234567, 1520, 2000, 0},
                                           {day(2024, 12, 31), "b", 6.5, 0, 0, 0},
                                           {day(2025, 1, 3), "a", 0, 0, 0, 0},
                                           {day(2025, 1, 4), "a", 0, 0, 0, 0}};
        QCOMPARE(parsed.days, days);
        // a ends with A2: the later label replaces A, and the final row without a label leaves it
        // as it was.
        QCOMPARE(parsed.names, (OrderedMap<Text>{{"a", "A2"}, {"b", "B"}}));
    }

    // Impossible or out-of-range days drop their rows; hostile numbers saturate.
    void hostileRows() {
        QByteArray rows;
        // Month 99, month 13, February 30, day 0 and a 1969 date are each expected to drop their
        // row; only 20250101 survives. Every row carries the same out-of-range numbers.
        for (const char* date : {"99999999", "20251399", "20250230", "20250100", "19691231", "20250101"})
            rows += j("{'row':{'dimensionValues':{'DATE':{'value':'") + date +
                    j("'},'APP':{'value':'a'}},'metricValues':{'IMPRESSIONS':{'integerValue':1e300},"
                      "'AD_REQUESTS':{'integerValue':18446744073709551615},"
                      "'MATCHED_REQUESTS':{'integerValue':-1e300}}}},");
        // Removes the trailing comma after the last row so the list is valid JSON.
        rows.chop(1);
        const auto parsed = parseNetworkReport(elements("[" + rows + "]"));
        QCOMPARE(parsed.days,
                 (std::vector<RevenueDay>{{day(2025, 1, 1), "a", 0, INT64_MAX, INT64_MAX, INT64_MIN}}));
    }

    // Read as it arrives, in pieces of any size, the answer gives what it gives read whole.
    void readerMatchesTheWholeAnswer_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("piece");
        // The APP value holds ] } and an escaped quote, and the label an escaped backslash, so the
        // reader must track strings and escapes rather than count brackets; the non-object
        // elements 7, 'x' and null and the trailing whitespace must be skipped as the whole parse
        // skips them.
        const QByteArray braces = j("[{'header':{'localizationSettings':{'currencyCode':'TRY'}}},"
                                    " {'row':{'dimensionValues':{'DATE':{'value':'20250102'},"
                                    "   'APP':{'value':'a]},\\\"{','displayLabel':'}]\\\\'}}}},7,'x',null,"
                                    " {'footer':{'matchingRowCount':'1'}}]\n ");
        // One-byte pieces split every escape and token; 4096 is longer than either answer, so it
        // is fed in a single piece.
        for (const int piece : {1, 7, 4096}) {
            QTest::newRow(qPrintable(QStringLiteral("report in %1-byte pieces").arg(piece)))
                << report << piece;
            QTest::newRow(qPrintable(QStringLiteral("brackets in strings, %1").arg(piece)))
                << braces << piece;
        }
        // A bare object instead of a list is read as one element.
        QTest::newRow("one object") << j("{'row':{'dimensionValues':{'DATE':{'value':'20250102'},"
                                         "'APP':{'value':'a'}}}}")
                                    << 3;
        QTest::newRow("null") << QByteArray(" null ") << 2;
        QTest::newRow("empty list") << QByteArray("[ ]") << 1;
    }
    void readerMatchesTheWholeAnswer() {
        QFETCH(QByteArray, answer);
        QFETCH(int, piece);
        const ParsedNetworkReport whole = parseNetworkReport(networkReportJson(parseJson(answer)));
        // The reader is given the same row cap that AdMobSource uses.
        NetworkReportReader reader(AdMobSource::maxReportRows);
        for (qsizetype at = 0; at < answer.size(); at += piece)
            reader.feed(std::string_view(answer.constData() + at,
                                         size_t(std::min<qsizetype>(piece, answer.size() - at))));
        const ParsedNetworkReport streamed = reader.finish();
        QCOMPARE(streamed.days, whole.days);
        QCOMPARE(streamed.currency, whole.currency);
        QCOMPARE(streamed.names, whole.names);
        QCOMPARE(streamed.rows, whole.rows);
        QCOMPARE(streamed.matchingRows, whole.matchingRows);
        // Keeps the equality checks from passing on empty results: only the two answers under 10
        // bytes, null and [ ], may produce no rows.
        QVERIFY(whole.rows > 0 || answer.size() < 10);
    }

    void readerRefusesBrokenAnswers_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("failure");
        const QString shape = QStringLiteral("The AdMob report is not a list of elements.");
        const QByteArray row =
            j("{'row':{'dimensionValues':{'DATE':{'value':'20250102'},'APP':{'value':'a'}}}}");
        QTest::newRow("cut off in an element") << QByteArray("[{\"header\":{}},{\"row\":") << shape;
        QTest::newRow("cut off between elements") << QByteArray("[{\"header\":{}},") << shape;
        QTest::newRow("empty element") << QByteArray("[{},,{}]") << shape;
        QTest::newRow("trailing comma") << QByteArray("[{},]") << shape;
        QTest::newRow("bad element") << QByteArray("[{\"row\":tru}]") << shape;
        QTest::newRow("more after the list") << QByteArray("[{}] []") << shape;
        QTest::newRow("a text") << QByteArray("\"report\"") << shape;
        QTest::newRow("unbalanced") << QByteArray("[{}}]") << shape;
        // The reader was built with a cap of 3, so the fourth row trips the limit.
        QTest::newRow("four rows of three") << "[" + row + "," + row + "," + row + "," + row + "]"
                                            << QStringLiteral("The AdMob report has more than 3 rows.");
        // The 1 << 20 x's alone fill 1 MiB, so the wrapper around them pushes the element past the
        // limit.
        QTest::newRow("an element past 1 MiB")
            << "[{\"row\":\"" + QByteArray(1 << 20, 'x') + "\"}]"
            << QStringLiteral("An element of the AdMob report is larger than 1 MiB.");
    }
    void readerRefusesBrokenAnswers() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, failure);
        NetworkReportReader reader(3);
        try {
            // The whole answer goes in one feed, and either feed or finish may throw; both sit
            // inside the try.
            reader.feed(std::string_view(answer.constData(), size_t(answer.size())));
            reader.finish();
            QFAIL("no failure");
        } catch (const FormatError& e) {
            QCOMPARE(e.text(), failure);
        }
    }

    // A long window of many apps goes out in windows that fit under AdMob's row limit; a
    // report AdMob cut short is asked again in halves; every row arrives once.
    void largeAccountsAreAskedInWindows_data() {
        QTest::addColumn<int>("apps");
        QTest::addColumn<int>("rowLimit"); // what the fake AdMob returns at most per report
        QTest::addColumn<int>("reports");
        QTest::newRow("small account, one report") << 40 << 100000 << 1;
        // 1200 apps times 90 days is 108000 rows, so fetch plans two windows, 75 days giving 90000
        // rows plus the remaining 15, without any report being cut short.
        QTest::newRow("1,200 apps: windows of 75 days") << 1200 << 100000 << 2;
        // 40 apps over 90 days match 3600 rows, more than the 2000 this server returns, so the
        // first report is cut short and asked again as two 45-day halves of 1800 rows each: three
        // reports in all.
        QTest::newRow("cut short, asked in halves") << 40 << 2000 << 3;
    }
    void largeAccountsAreAskedInWindows() {
        QFETCH(int, apps);
        QFETCH(int, rowLimit);
        QFETCH(int, reports);
        FakeServer server;
        server.route("GET", "/v1/accounts", FakeResponse::json(j("{'account':[{'name':'accounts/pub-1'}]}")));
        // Pages the apps 100 at a time, using the index of the next app as its page token.
        server.route("GET", "/v1/accounts/pub-1/apps", [apps](const RecordedRequest& r) {
            const int from = r.queryValue("pageToken").toInt();
            QByteArray page = "{\"apps\":[";
            for (int i = from; i < std::min(apps, from + 100); ++i)
                page += (i > from ? "," : "") + QByteArray("{\"appId\":\"app-") + QByteArray::number(i) +
                        "\",\"platform\":\"ANDROID\"}";
            page += "]";
            if (from + 100 < apps) page += ",\"nextPageToken\":\"" + QByteArray::number(from + 100) + "\"";
            return FakeResponse::json(page + "}");
        });
        QList<QPair<QDate, QDate>> windows;
        server.route("POST", "/v1/accounts/pub-1/networkReport:generate", [&](const RecordedRequest& r) {
            const auto spec = boost::json::parse(r.body.toStdString()).at("reportSpec").as_object();
            const auto dateOf = [](const boost::json::value& d) {
                return QDate(int(d.at("year").as_int64()), int(d.at("month").as_int64()),
                             int(d.at("day").as_int64()));
            };
            const QDate from = dateOf(spec.at("dateRange").at("startDate"));
            const QDate to = dateOf(spec.at("dateRange").at("endDate"));
            windows.append({from, to});
            QByteArray body = "[{\"header\":{\"localizationSettings\":{\"currencyCode\":\"EUR\"}}}";
            qint64 matching = 0;
            // Rows go out day by day, all apps per day, until rowLimit; matching keeps counting
            // past the limit so the footer reports the full total and fetch can tell the answer
            // was cut.
            for (QDate d = from; d <= to; d = d.addDays(1))
                for (int a = 0; a < apps; ++a, ++matching)
                    if (matching < rowLimit)
                        body += ",{\"row\":{\"dimensionValues\":{\"DATE\":{\"value\":\"" +
                                d.toString(QStringLiteral("yyyyMMdd")).toLatin1() +
                                "\"},\"APP\":{\"value\":\"app-" + QByteArray::number(a) +
                                "\"}},\"metricValues\":{\"IMPRESSIONS\":{\"integerValue\":\"" +
                                QByteArray::number(d.day() * 10000 + a) + "\"}}}}";
            body += ",{\"footer\":{\"matchingRowCount\":\"" + QByteArray::number(matching) + "\"}}]";
            return FakeResponse::json(body);
        });
        NetworkClient client;
        AdMobSource source(client, server.baseUrl());
        const QDate first(2025, 1, 1), last(2025, 3, 31); // 90 days
        const AdMobResult result = test::await(source.fetch(day(2025, 1, 1), day(2025, 3, 31)));

        // windows also records the cut-short request, so the first window starts the whole range
        // and the last one ends it.
        QCOMPARE(windows.size(), reports);
        QCOMPARE(windows.front().first, first);
        QCOMPARE(windows.back().second, last);
        // Only when the server never cuts a report is each window checked against the planned row
        // budget.
        if (rowLimit == 100000)
            for (const auto& [from, to] : windows)
                QVERIFY(qint64(from.daysTo(to) + 1) * apps <= AdMobSource::plannedRows);
        // Every day of every app must arrive once: 90 days times apps rows, with duplicates
        // rejected by the set below.
        QCOMPARE(result.days.size(), size_t(90) * size_t(apps));
        QCOMPARE(result.apps.size(), size_t(apps));
        QCOMPARE(result.currency, Text("EUR"));
        std::set<std::pair<std::int64_t, std::string>> seen;
        for (const RevenueDay& d : result.days) {
            QVERIFY(seen.emplace(d.day.microsSinceEpoch(), d.admobAppId.toStdString()).second);
            // The low four digits of impressions must equal the number after app- in the id,
            // proving each row kept its own metrics.
            QCOMPARE(d.impressions % 10000, std::int64_t(d.admobAppId.toQString().mid(4).toInt()));
        }
        // Across windows the merged rows must be in non-decreasing day order.
        for (size_t i = 1; i < result.days.size(); ++i)
            QVERIFY(!(result.days[i].day < result.days[i - 1].day));
    }

    // A single day that AdMob cut short cannot be split: the fetch fails rather than keep a
    // part of that day as if it were all.
    void oneDayCutShortFails() {
        FakeServer server;
        server.route("GET", "/v1/accounts", FakeResponse::json(j("{'account':[{'name':'accounts/pub-1'}]}")));
        server.route("GET", "/v1/accounts/pub-1/apps", FakeResponse::json("{}"));
        // The footer claims two matching rows but one arrives; a one-day window cannot be halved.
        server.route("POST", "/v1/accounts/pub-1/networkReport:generate",
                     FakeResponse::json(j("[{'row':{'dimensionValues':{'DATE':{'value':'20250101'},"
                                          "'APP':{'value':'a'}}}},{'footer':{'matchingRowCount':'2'}}]")));
        NetworkClient client;
        AdMobSource source(client, server.baseUrl());
        QVERIFY_THROWS_EXCEPTION(FormatError, test::await(source.fetch(day(2025, 1, 1), day(2025, 1, 1))));
        // Exactly one report request: fetch gives up instead of retrying the same day.
        QCOMPARE(server.count("POST", "/v1/accounts/pub-1/networkReport:generate"), 1);
    }

    void repeatedPageTokenFailsTheFetch() {
        FakeServer server;
        server.route("GET", "/v1/accounts", FakeResponse::json(j("{'account':[{'name':'accounts/pub-1'}]}")));
        // Each apps page returns the same token, so the second request gets back the token it just
        // sent.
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
        // Only two apps requests: the repeat is caught on the second page, before a third.
        QCOMPARE(server.requests().size(), 3); // the accounts, then the apps twice
    }

    void eightCharactersThatAreNoDate_data() {
        QTest::addColumn<QByteArray>("date");
        // Eight characters that are not all digits throw FormatError, unlike the seven-character
        // date in rows, which only drops its row.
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
        // Two accounts, but only pub-1's paths are routed: fetch is expected to use the first
        // account and never touch pub-2.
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

        // Expected order: listed apps first in listing order, then apps seen only in the report.
        // An empty linked name gives ?, no name at all gives the id, and no appId falls back to
        // the resource name.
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
        // Full metrics for the first report row, with micros converted to currency units.
        QCOMPARE(result.days[0], (RevenueDay{day(2025, 1, 2), "ca-app-pub-1~1", 1.234567, 1520, 2000, 1900}));
        // 500000 micros give 0.5; the ~3 row had only earnings.
        QCOMPARE(result.days[1].earnings, 0.5);

        const auto& reqs = server.requests();
        // Accounts, two apps pages, then one report: the few apps and 91 days fit one window.
        QCOMPARE(reqs.size(), qsizetype(4));
        QCOMPARE(reqs[1].queryValue("pageSize"), QStringLiteral("100"));
        QVERIFY(reqs[1].queryValue("pageToken").isNull());
        QCOMPARE(reqs[2].queryValue("pageSize"), QStringLiteral("100"));
        QCOMPARE(reqs[2].queryValue("pageToken"), QStringLiteral("page 2"));
        QCOMPARE(reqs[3].method, QByteArray("POST"));
        QCOMPARE(reqs[3].header("content-type"), QByteArray("application/json"));
        // The report asks for the exact requested range with both dates inclusive, the DATE and
        // APP dimensions and the four metrics.
        QCOMPARE(reqs[3].body, j("{'reportSpec':{'dateRange':{'startDate':{'year':2024,'month':10,'day':5},"
                                 "'endDate':{'year':2025,'month':1,'day':3}},'dimensions':['DATE','APP'],"
                                 "'maxReportRows':100000,'metrics':['ESTIMATED_EARNINGS','IMPRESSIONS',"
                                 "'AD_REQUESTS','MATCHED_REQUESTS']}}"));
    }

    void noPublisherAccount_data() {
        QTest::addColumn<QByteArray>("accounts");
        QTest::newRow("empty object") << QByteArray("{}");
        // An empty nextPageToken must not lead to another accounts request.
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
        // Only the accounts request is made; fetch stops before asking for apps.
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
        // Registered after the working routes; the test relies on this route answering in place of
        // the working one for the same method and path.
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
            // The text combines the HTTP status with the message from the Google error body.
            QCOMPARE(e.text(), QStringLiteral("HTTP 403: AdMob API has not been used in project 1"));
        }
    }

    void emptyReport() {
        FakeServer server;
        server.route("GET", "/v1/accounts", FakeResponse::json(j("{'account':[{'name':'accounts/pub-1'}]}")));
        server.route("GET", "/v1/accounts/pub-1/apps", FakeResponse::json("{}"));
        // A header without localizationSettings leaves the currency at USD, and zero matching rows
        // counts as complete.
        server.route("POST", "/v1/accounts/pub-1/networkReport:generate",
                     FakeResponse::json(j("[{'header':{}},{'footer':{'matchingRowCount':'0'}}]")));
        NetworkClient client;
        AdMobSource source(client, server.baseUrl());
        const AdMobResult result = test::await(source.fetch(day(2025, 1, 1), day(2025, 1, 2)));
        // With no listed apps and no rows, no app is reported either.
        QVERIFY(result.apps.empty());
        QVERIFY(result.days.empty());
        QCOMPARE(result.currency, Text("USD"));
    }
};

QTEST_GUILESS_MAIN(AdMobSourceTest)
#include "admob_source_test.moc"
