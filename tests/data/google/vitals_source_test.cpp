#include "data/google/vitals_source.h"
#include "data/http/network_client.h"
#include "kit/await.h"
#include "kit/fake_server.h"
#include "kit/fixtures.h"

#include <QTest>
#include <boost/json.hpp>
#include <ctime>
#include <memory>

using namespace veyra;
using veyra::test::FakeResponse;
using veyra::test::FakeServer;
using veyra::test::RecordedRequest;

namespace {

using veyra::test::j;

const QByteArray kCrashSet = "/v1beta1/apps/com.example.game/crashRateMetricSet";
const QByteArray kAnrSet = "/v1beta1/apps/com.example.game/anrRateMetricSet";
const QString kPackage = QStringLiteral("com.example.game");

QByteArray dailyEdge(int y, int m, int d) {
    return QStringLiteral("{\"name\":\"x\",\"freshnessInfo\":{\"freshnesses\":["
                          "{\"aggregationPeriod\":\"HOURLY\",\"latestEndTime\":{\"year\":2030,\"month\":1,"
                          "\"day\":1,\"hours\":7,\"timeZone\":{\"id\":\"UTC\"}}},"
                          "{\"aggregationPeriod\":\"DAILY\",\"latestEndTime\":{\"year\":%1,\"month\":%2,"
                          "\"day\":%3,\"timeZone\":{\"id\":\"America/Los_Angeles\"}}}]}}")
        .arg(y)
        .arg(m)
        .arg(d)
        .toUtf8();
}

QByteArray freshnessError(const char* date) {
    return QByteArray(
               "{\"error\":{\"code\":400,\"message\":\"'timeline_spec.end_date' field should be at most the "
               "current freshness ") +
           date + " 00:00\",\"status\":\"INVALID_ARGUMENT\"}}";
}

// The serialized "timelineSpec.endTime" (or startTime) of a recorded query.
QByteArray timeOf(const RecordedRequest& r, const char* which) {
    const auto body = boost::json::parse(std::string(r.body.constData(), size_t(r.body.size())));
    return QByteArray::fromStdString(boost::json::serialize(body.at("timelineSpec").at(which)));
}

QByteArray laDate(int y, int m, int d) {
    return QStringLiteral(
               "{\"year\":%1,\"month\":%2,\"day\":%3,\"timeZone\":{\"id\":\"America/Los_Angeles\"}}")
        .arg(y)
        .arg(m)
        .arg(d)
        .toUtf8();
}

struct Rig {
    FakeServer server;
    NetworkClient client;
    Endpoints endpoints;
    std::unique_ptr<VitalsSource> source;

    Rig() {
        endpoints.playReporting = server.baseUrl();
        source = std::make_unique<VitalsSource>(client, endpoints);
    }
    QList<RecordedRequest> posts(const QByteArray& path) const {
        QList<RecordedRequest> out;
        for (const auto& r : server.requests())
            if (r.method == "POST" && r.rawPath == path) out.append(r);
        return out;
    }
};

// The window the refresh asks for: 90 days up to today.
const DateTime kStart = DateTime::local(2026, 3, 12);
const DateTime kEnd = DateTime::local(2026, 6, 10);

} // namespace

class VitalsSourceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // Far from Los Angeles: the dates sent must still be the local calendar dates.
        qputenv("TZ", "Asia/Tokyo");
        tzset();
    }

    void appListPagesAndSorts() {
        Rig rig;
        rig.server.route("GET", "/v1beta1/apps:search", [](const RecordedRequest& r) {
            if (r.queryValue(QStringLiteral("pageToken")).isNull())
                return FakeResponse::json(j("{'apps':[{'packageName':'com.b','displayName':'beta'},"
                                            "{'name':'apps/none','displayName':'No package'},"
                                            "{'packageName':'com.zeta'}],'nextPageToken':'p2'}"));
            return FakeResponse::json(
                j("{'apps':[{'packageName':'com.a','displayName':'Alpha'}],'nextPageToken':''}"));
        });
        const auto apps = test::await(rig.source->apps());

        QCOMPARE(rig.server.requests().size(), 2); // the empty token ends the list
        QCOMPARE(rig.server.requests()[0].queryValue(QStringLiteral("pageSize")), QStringLiteral("1000"));
        QCOMPARE(rig.server.requests()[0].query.size(), size_t(1));
        QCOMPARE(rig.server.requests()[1].queryValue(QStringLiteral("pageToken")), QStringLiteral("p2"));

        QCOMPARE(apps.size(), size_t(3));
        QCOMPARE(apps[0].id, "com.a");
        QCOMPARE(apps[1].title, "beta"); // case does not decide the order
        QCOMPARE(apps[2].id, "com.zeta");
        QCOMPARE(apps[2].title, "com.zeta"); // no display name: the package name
        QVERIFY(apps[2].platform == StorePlatform::android);
    }

    void freshnessEdge_data() {
        QTest::addColumn<QByteArray>("resource");
        QTest::addColumn<QByteArray>("sentEnd"); // empty: no query at all

        QTest::newRow("no freshness") << j("{'name':'x'}") << QByteArray();
        QTest::newRow("hourly only") << j("{'freshnessInfo':{'freshnesses':[{'aggregationPeriod':'HOURLY',"
                                          "'latestEndTime':{'year':2026,'month':6,'day':9}}]}}")
                                     << QByteArray();
        QTest::newRow("today not fresh yet") << dailyEdge(2026, 6, 8) << laDate(2026, 6, 8);
        QTest::newRow("edge past today") << dailyEdge(2026, 6, 12) << laDate(2026, 6, 10);
        QTest::newRow("edge on start") << dailyEdge(2026, 3, 12) << QByteArray();
        QTest::newRow("first daily without end is passed over")
            << j("{'freshnessInfo':{'freshnesses':[{'aggregationPeriod':'DAILY'},"
                 "{'aggregationPeriod':'DAILY','latestEndTime':{'year':2026,'month':6,'day':7,'hours':3}}]}}")
            << laDate(2026, 6, 7);
    }
    void freshnessEdge() {
        QFETCH(QByteArray, resource);
        QFETCH(QByteArray, sentEnd);
        Rig rig;
        rig.server.route("GET", kCrashSet, FakeResponse::json(resource));
        rig.server.route("GET", kAnrSet, FakeResponse::json(resource));
        const QByteArray row = j("{'rows':[{'startTime':{'year':2026,'month':6,'day':1},'metrics':["
                                 "{'metric':'crashRate','decimalValue':{'value':'0.01'}}]}]}");
        rig.server.route("POST", kCrashSet + ":query", FakeResponse::json(row));
        rig.server.route("POST", kAnrSet + ":query", FakeResponse::json(j("{}")));

        const auto days = test::await(rig.source->rates(kPackage, kStart, kEnd));

        if (sentEnd.isEmpty()) {
            QVERIFY(days.empty());
            QVERIFY(rig.posts(kCrashSet + ":query").isEmpty());
            QVERIFY(rig.posts(kAnrSet + ":query").isEmpty());
            return;
        }
        QCOMPARE(days.size(), size_t(1));
        for (const QByteArray& set : {kCrashSet, kAnrSet}) {
            const auto posts = rig.posts(set + ":query");
            QCOMPARE(posts.size(), 1);
            QCOMPARE(timeOf(posts[0], "endTime"), sentEnd);
            QCOMPARE(timeOf(posts[0], "startTime"), laDate(2026, 3, 12));
        }
    }

    void freshnessRetry_data() {
        QTest::addColumn<int>("firstStatus");
        QTest::addColumn<QByteArray>("firstBody");
        QTest::addColumn<int>("secondStatus");
        QTest::addColumn<int>("queries");
        QTest::addColumn<QByteArray>("retryEnd");
        QTest::addColumn<bool>("fails");

        QTest::newRow("edge inside the window")
            << 400 << freshnessError("2026-06-07") << 200 << 2 << laDate(2026, 6, 7) << false;
        QTest::newRow("second query fails")
            << 400 << freshnessError("2026-06-07") << 400 << 2 << laDate(2026, 6, 7) << true;
        QTest::newRow("edge on start")
            << 400 << freshnessError("2026-03-12") << 200 << 1 << QByteArray() << true;
        QTest::newRow("edge on end") << 400 << freshnessError("2026-06-10") << 200 << 1 << QByteArray()
                                     << true;
        QTest::newRow("edge past end")
            << 400 << freshnessError("2026-06-20") << 200 << 1 << QByteArray() << true;
        QTest::newRow("not a 400") << 403 << freshnessError("2026-06-07") << 200 << 1 << QByteArray() << true;
        QTest::newRow("other 400")
            << 400 << j("{'error':{'code':400,'message':'bad metric','status':'INVALID_ARGUMENT'}}") << 200
            << 1 << QByteArray() << true;
    }
    void freshnessRetry() {
        QFETCH(int, firstStatus);
        QFETCH(QByteArray, firstBody);
        QFETCH(int, secondStatus);
        QFETCH(int, queries);
        QFETCH(QByteArray, retryEnd);
        QFETCH(bool, fails);

        Rig rig;
        rig.server.route("GET", kCrashSet, FakeResponse::json(dailyEdge(2026, 6, 10)));
        rig.server.route("GET", kAnrSet, FakeResponse::json(j("{}")));
        int seen = 0;
        rig.server.route("POST", kCrashSet + ":query", [&](const RecordedRequest&) {
            if (seen++ == 0) return FakeResponse::json(firstBody, firstStatus);
            if (secondStatus != 200) return FakeResponse::json(freshnessError("2026-06-05"), secondStatus);
            return FakeResponse::json(j("{'rows':[{'startTime':{'year':2026,'month':6,'day':2},'metrics':["
                                        "{'metric':'crashRate','decimalValue':{'value':'0.02'}}]}]}"));
        });

        std::vector<VitalsDay> days;
        std::optional<ApiError> failure;
        try {
            days = test::await(rig.source->rates(kPackage, kStart, kEnd));
        } catch (const ApiError& e) {
            failure = e;
        }
        const auto posts = rig.posts(kCrashSet + ":query");
        QCOMPARE(posts.size(), queries);
        QCOMPARE(timeOf(posts[0], "endTime"), laDate(2026, 6, 10));
        if (queries == 2) QCOMPARE(timeOf(posts[1], "endTime"), retryEnd);
        QCOMPARE(failure.has_value(), fails);
        if (fails) {
            QVERIFY(failure->message().startsWith(
                QStringLiteral("/apps/com.example.game/crashRateMetricSet:query: ")));
            QVERIFY(failure->text().contains(QString::number(failure->status())));
        } else {
            QCOMPARE(days.size(), size_t(1));
            QCOMPARE(days[0].crashRate, 0.02);
        }
    }

    void ratesMergeByDay() {
        Rig rig;
        rig.server.route("GET", kCrashSet, FakeResponse::json(dailyEdge(2026, 6, 10)));
        rig.server.route("GET", kAnrSet, FakeResponse::json(dailyEdge(2026, 6, 10)));
        rig.server.route(
            "POST", kCrashSet + ":query",
            FakeResponse::json(j("{'rows':["
                                 "{'startTime':{'year':2026,'month':6,'day':2},'metrics':["
                                 "{'metric':'crashRate','decimalValue':{'value':'2.5E-4'}},"
                                 "{'metric':'distinctUsers','decimalValue':{'value':'10'}}]},"
                                 "{'aggregationPeriod':'DAILY','metrics':[]},"
                                 "{'startTime':{'year':2026,'month':6,'day':1},'metrics':["
                                 "{'metric':'crashRate','decimalValue':{'value':'0.0123'}},"
                                 "{'metric':'userPerceivedCrashRate','decimalValue':{'value':0.0123}},"
                                 "{'metric':'distinctUsers','decimalValue':{'value':'41.6'}}]}],"
                                 "'nextPageToken':'ignored'}")));
        rig.server.route(
            "POST", kAnrSet + ":query",
            FakeResponse::json(j("{'rows':["
                                 "{'startTime':{'year':2026,'month':6,'day':2},'metrics':["
                                 "{'metric':'anrRate','decimalValue':{'value':'0.004'}},"
                                 "{'metric':'userPerceivedAnrRate'},"
                                 "{'metric':'distinctUsers','decimalValue':{'value':'999'}}]},"
                                 "{'startTime':{'year':2026,'month':6,'day':3},'metrics':["
                                 "{'metric':'userPerceivedAnrRate','decimalValue':{'value':'0.002'}}]}]}")));

        const auto days = test::await(rig.source->rates(kPackage, kStart, kEnd));

        QCOMPARE(days.size(), size_t(3));
        QCOMPARE(days[0].day, DateTime::local(2026, 6, 1));
        QCOMPARE(days[0].crashRate, 0.0123);
        QCOMPARE(days[0].userCrashRate, days[0].crashRate); // text and number read alike
        QCOMPARE(days[0].users, std::int64_t(42));
        QVERIFY(!days[0].anrRate);

        QCOMPARE(days[1].day, DateTime::local(2026, 6, 2));
        QCOMPARE(days[1].crashRate, 2.5e-4);
        QCOMPARE(days[1].anrRate, 0.004);
        QVERIFY(!days[1].userAnrRate);             // a metric without a value stays absent
        QCOMPARE(days[1].users, std::int64_t(10)); // users come from the crash set

        QCOMPARE(days[2].day, DateTime::local(2026, 6, 3));
        QCOMPARE(days[2].userAnrRate, 0.002);
        QVERIFY(!days[2].crashRate && !days[2].userCrashRate && !days[2].users);

        // The query as sent: keys in order, dates in Los Angeles, nothing else.
        const auto crash = rig.posts(kCrashSet + ":query");
        QCOMPARE(crash.size(), 1);
        QCOMPARE(crash[0].header("content-type"), QByteArray("application/json"));
        QCOMPARE(crash[0].body,
                 "{\"timelineSpec\":{\"aggregationPeriod\":\"DAILY\",\"startTime\":" + laDate(2026, 3, 12) +
                     ",\"endTime\":" + laDate(2026, 6, 10) +
                     "},\"metrics\":[\"crashRate\",\"userPerceivedCrashRate\",\"distinctUsers\"]}");
        QVERIFY(rig.posts(kAnrSet + ":query")[0].body.contains(
            "\"metrics\":[\"anrRate\",\"userPerceivedAnrRate\"]"));
        // The crash set is read before the ANR set, never beside it.
        QCOMPARE(rig.server.maxInFlight(), 1);
    }

    void requestBudgetPerApp() {
        // The worst case: both freshness checks and both retries.
        Rig rig;
        rig.server.route("GET", kCrashSet, FakeResponse::json(dailyEdge(2026, 6, 10)));
        rig.server.route("GET", kAnrSet, FakeResponse::json(dailyEdge(2026, 6, 10)));
        for (const QByteArray& set : {kCrashSet, kAnrSet}) {
            auto first = std::make_shared<bool>(true);
            rig.server.route("POST", set + ":query", [first](const RecordedRequest&) {
                if (std::exchange(*first, false))
                    return FakeResponse::json(freshnessError("2026-06-08"), 400);
                return FakeResponse::json(j("{'rows':[]}"));
            });
        }
        rig.server.route("GET", "/v1beta1/apps/com.example.game/errorIssues:search",
                         FakeResponse::json(j("{'errorIssues':[],'nextPageToken':'more'}")));

        test::await(rig.source->rates(kPackage, kStart, kEnd));
        QCOMPARE(rig.server.requests().size(), 6);
        // The version queries reuse the freshness the rates read.
        test::await(rig.source->versionRates(kPackage, kStart, kEnd));
        QCOMPARE(rig.server.requests().size(), 8);
        test::await(rig.source->issues(kPackage, kStart, kEnd));
        QCOMPARE(rig.server.requests().size(), 9);
    }

    void failureCarriesPathAndMessage_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        const QString path = QStringLiteral("/apps/com.example.game/errorIssues:search: ");
        QTest::newRow("html") << 502 << QByteArray("<html><body>Bad Gateway</body></html>")
                              << path + QStringLiteral("<html><body>Bad Gateway</body></html>");
        QTest::newRow("google error") << 403
                                      << j("{'error':{'code':403,'message':'API not enabled','status':'"
                                           "PERMISSION_DENIED'}}")
                                      << path + QStringLiteral("API not enabled");
        QTest::newRow("created is not ok") << 201 << j("{}") << path + QStringLiteral("{}");
    }
    void failureCarriesPathAndMessage() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        Rig rig;
        rig.server.route("GET", "/v1beta1/apps/com.example.game/errorIssues:search",
                         FakeResponse::text(body, status, "text/html"));
        try {
            test::await(rig.source->issues(kPackage, kStart, kEnd));
            QFAIL("no failure");
        } catch (const ApiError& e) {
            QCOMPARE(e.status(), status);
            QCOMPARE(e.message(), message);
            QCOMPARE(e.text(), QStringLiteral("HTTP %1 — %2").arg(status).arg(message));
        }
    }

    // Paging stops at a repeated token or past 1,000 pages instead of running for ever.
    void appListPagingEnds_data() {
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<int>("requests");
        QTest::newRow("token repeated") << true << 3;
        QTest::newRow("endless new tokens") << false << 1000;
    }
    void appListPagingEnds() {
        QFETCH(bool, repeat);
        QFETCH(int, requests);
        Rig rig;
        int n = 0;
        rig.server.route("GET", "/v1beta1/apps:search", [&n, repeat](const RecordedRequest&) {
            const QByteArray token = repeat ? QByteArray(n++ == 0 ? "a" : "b") : QByteArray::number(n++);
            return FakeResponse::json("{\"apps\":[],\"nextPageToken\":\"" + token + "\"}");
        });
        // "a", "b", "b" again; or a new token every time until the thousandth page.
        QVERIFY_THROWS_EXCEPTION(FormatError, test::await(rig.source->apps()));
        QCOMPARE(rig.server.requests().size(), requests);
    }

    // Rows with impossible or out-of-range dates are dropped; a report time past the range is
    // left out rather than stored.
    void hostileDates() {
        const auto rows = parseMetricRows(boost::json::parse(
            j("{'rows':["
              "{'startTime':{'year':20244446,'month':1,'day':1},'metrics':[]},"
              "{'startTime':{'year':2025,'month':13,'day':1},'metrics':[]},"
              "{'startTime':{'year':2025,'month':2,'day':29},'metrics':[]},"
              "{'startTime':{'year':'9223372036854775807','month':1,'day':1},'metrics':[]},"
              "{'startTime':{'year':2025,'month':3,'day':7},'metrics':[{'metric':'distinctUsers',"
              "'decimalValue':{'value':'1e300'}}]}]}")
                .constData()));
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0].day, DateTime::local(2025, 3, 7));
        QCOMPARE(rows[0].users, std::optional<std::int64_t>(INT64_MAX));

        const auto issues = parseIssues(boost::json::parse(
            j("{'errorIssues':[{'name':'i','lastErrorReportTime':'9999-12-31T23:00:00-05:00',"
              "'errorReportCount':18446744073709551615}]}")
                .constData()));
        QCOMPARE(issues.size(), std::size_t(1));
        QVERIFY(!issues[0].lastReportAt);
        QCOMPARE(issues[0].reports, std::int64_t(0));
    }

    void issuesParsedAndSorted() {
        Rig rig;
        rig.server.route(
            "GET", "/v1beta1/apps/com.example.game/errorIssues:search",
            FakeResponse::json(
                j("{'errorIssues':["
                  "{'name':'apps/com.example.game/errorIssues/9','type':'APPLICATION_NOT_RESPONDING',"
                  "'cause':'Input dispatching timed out','location':'Main.kt','errorReportCount':9,"
                  "'distinctUsers':'3','lastErrorReportTime':'not a time'},"
                  "{'name':'apps/com.example.game/errorIssues/17','errorReportCount':'17',"
                  "'distinctUsers':'5','lastErrorReportTime':'2026-06-08T13:00:00.123456789Z'},"
                  "{'errorReportCount':'many','distinctUsers':'x'}]}")));
        // Local midnight in Tokyo is 15:00 UTC the day before; the end is cut to its hour.
        const auto issues = test::await(
            rig.source->issues(kPackage, DateTime::local(2026, 3, 12), DateTime::utc(2026, 6, 10, 7, 42, 5)));

        // The window, not the API's default of the last 24 hours, most reports first.
        const auto& req = rig.server.requests().at(0);
        const std::vector<std::pair<QString, QString>> sent{{"pageSize", "50"},
                                                            {"orderBy", "errorReportCount desc"},
                                                            {"interval.startTime.year", "2026"},
                                                            {"interval.startTime.month", "3"},
                                                            {"interval.startTime.day", "11"},
                                                            {"interval.startTime.hours", "15"},
                                                            {"interval.startTime.timeZone.id", "UTC"},
                                                            {"interval.endTime.year", "2026"},
                                                            {"interval.endTime.month", "6"},
                                                            {"interval.endTime.day", "10"},
                                                            {"interval.endTime.hours", "7"},
                                                            {"interval.endTime.timeZone.id", "UTC"}};
        QCOMPARE(req.query, sent);

        QCOMPARE(issues.size(), size_t(3));
        QCOMPARE(issues[0].reports, std::int64_t(17)); // text 17 above number 9
        QCOMPARE(issues[0].users, std::int64_t(5));
        QCOMPARE(issues[0].type, "CRASH");
        QCOMPARE(issues[0].cause, "(bilinmiyor)");
        QCOMPARE(issues[0].shortId(), "17");
        QVERIFY(issues[0].lastReportAt.has_value());
        QCOMPARE(issues[0].lastReportAt->microsSinceEpoch(),
                 DateTime::utc(2026, 6, 8, 13, 0, 0, 123, 456).microsSinceEpoch());
        QCOMPARE(issues[1].reports, std::int64_t(9));
        QCOMPARE(issues[1].type, "APPLICATION_NOT_RESPONDING");
        QCOMPARE(issues[1].cause, "Input dispatching timed out");
        QVERIFY(!issues[1].lastReportAt);
        QCOMPARE(issues[2].reports, std::int64_t(0));
        QCOMPARE(issues[2].users, std::int64_t(0));
        QCOMPARE(issues[2].id, "");
    }

    void sampleReport_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("text"); // null: nothing
        QTest::newRow("report")
            << j("{'errorReports':[{'reportText':'java.lang.NullPointerException\\n\\tat a.b'},"
                 "{'reportText':'second'}]}")
            << QStringLiteral("java.lang.NullPointerException\n\tat a.b");
        QTest::newRow("empty list") << j("{'errorReports':[]}") << QString();
        QTest::newRow("no list") << j("{}") << QString();
        QTest::newRow("no text") << j("{'errorReports':[{'name':'r'}]}") << QString();
    }
    void sampleReport() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, text);
        Rig rig;
        rig.server.route("GET", "/v1beta1/apps/com.example.game/errorReports:search",
                         FakeResponse::json(answer));
        ErrorIssue issue;
        issue.id = "apps/com.example.game/errorIssues/1234567890";
        const auto report = test::await(rig.source->sampleReport(kPackage, issue));
        QCOMPARE(report.has_value(), !text.isNull());
        if (report) QCOMPARE(*report, text);
        const auto& req = rig.server.requests().at(0);
        QCOMPARE(req.queryValue(QStringLiteral("filter")), QStringLiteral("errorIssueId = 1234567890"));
        QCOMPARE(req.queryValue(QStringLiteral("pageSize")), QStringLiteral("1"));
        // Searched over the refresh's span: an issue older than a day still has its sample.
        const auto at = [&](const char* edge) {
            const QString p = QStringLiteral("interval.") + QLatin1String(edge) + u'.';
            return QDateTime(QDate(req.queryValue(p + "year").toInt(), req.queryValue(p + "month").toInt(),
                                   req.queryValue(p + "day").toInt()),
                             QTime(req.queryValue(p + "hours").toInt(), 0), Qt::UTC);
        };
        QCOMPARE(req.queryValue(QStringLiteral("interval.endTime.timeZone.id")), QStringLiteral("UTC"));
        const qint64 days = at("startTime").daysTo(at("endTime"));
        QVERIFY2(days >= 90 && days <= 91, qPrintable(QString::number(days)));
        QVERIFY(at("endTime") <= QDateTime::currentDateTimeUtc());
    }

    void versionRatesNewestFiveMerged() {
        Rig rig;
        rig.server.route("GET", kCrashSet, FakeResponse::json(dailyEdge(2026, 6, 10)));
        rig.server.route("GET", kAnrSet, FakeResponse::json(dailyEdge(2026, 6, 10)));
        const auto row = [](const QString& day, const QString& dim, const QString& metric,
                            const QString& value) {
            return QStringLiteral("{'startTime':{'year':2026,'month':6,'day':%1},'dimensions':[%2],"
                                  "'metrics':[{'metric':'%3','decimalValue':{'value':'%4'}},"
                                  "{'metric':'distinctUsers','decimalValue':{'value':'1200'}}]}")
                .arg(day, dim, metric, value);
        };
        QStringList crash;
        for (int code = 101; code <= 107; ++code)
            crash << row("8", QStringLiteral("{'dimension':'versionCode','int64Value':'%1'}").arg(code),
                         "userPerceivedCrashRate", "0.01");
        crash << row("9", "{'dimension':'versionCode','stringValue':'107'}", "userPerceivedCrashRate", "0.02")
              << row("9", "{'dimension':'apiLevel','int64Value':'34'}", "userPerceivedCrashRate", "0.5");
        rig.server.route("POST", kCrashSet + ":query",
                         FakeResponse::json(j(("{'rows':[" + crash.join(',') + "]}").toUtf8().constData())));
        rig.server.route(
            "POST", kAnrSet + ":query",
            FakeResponse::json(j(
                ("{'rows':[" +
                 row("9", "{'dimension':'versionCode','int64Value':'107'}", "userPerceivedAnrRate", "0.003") +
                 "," +
                 row("9", "{'dimension':'versionCode','int64Value':'106'}", "userPerceivedAnrRate", "0.004") +
                 "]}")
                    .toUtf8()
                    .constData())));
        const auto days = test::await(rig.source->versionRates(kPackage, kStart, kEnd));

        // The five largest codes (103 .. 107), days in order, crash and ANR of a day in one row.
        QStringList seen;
        for (const auto& d : days)
            seen << dayKey(d.day).toQString() + u' ' + d.versionCode.toQString();
        QCOMPARE(seen, QStringList({"2026-06-08 103", "2026-06-08 104", "2026-06-08 105", "2026-06-08 106",
                                    "2026-06-08 107", "2026-06-09 107", "2026-06-09 106"}));
        QCOMPARE(days[5].userCrashRate, std::optional<double>(0.02));
        QCOMPARE(days[5].userAnrRate, std::optional<double>(0.003));
        QCOMPARE(days[5].users, std::optional<std::int64_t>(1200));
        QVERIFY(!days[6].userCrashRate && days[6].userAnrRate == 0.004);

        const auto posts = rig.posts(kCrashSet + ":query");
        QCOMPARE(posts.size(), 1);
        QVERIFY(posts[0].body.contains("\"metrics\":[\"userPerceivedCrashRate\",\"distinctUsers\"],"
                                       "\"dimensions\":[\"versionCode\"]"));
        QCOMPARE(timeOf(posts[0], "endTime"), laDate(2026, 6, 10));
    }
};

QTEST_GUILESS_MAIN(VitalsSourceTest)
#include "vitals_source_test.moc"
