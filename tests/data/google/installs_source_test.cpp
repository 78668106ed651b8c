#include "data/google/installs_source.h"
#include "data/http/google_api.h"
#include "data/http/network_client.h"
#include "kit/await.h"
#include "kit/fake_server.h"
#include "l10n.h"

#include <QDate>
#include <QHash>
#include <QTest>

using namespace veyra;
using veyra::test::FakeResponse;
using veyra::test::FakeServer;
using veyra::test::RecordedRequest;

namespace {

// Play writes its reports as UTF-16LE with a byte-order mark and CRLF line ends.
QByteArray playFile(QString csv) {
    csv.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    QByteArray out("\xFF\xFE", 2);
    for (QChar c : csv) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

const QString overviewHeader = QStringLiteral(
    "Date,Package Name,Daily Device Installs,Daily Device Uninstalls,Daily Device Upgrades,Total User "
    "Installs,Daily User Installs,Daily User Uninstalls,Active Device Installs,Install events,Update "
    "events,Uninstall events\n");
const QString countryHeader = QStringLiteral(
    "Date,Package Name,Country,Daily Device Installs,Daily Device Uninstalls,Daily Device Upgrades,Total "
    "User Installs,Daily User Installs,Daily User Uninstalls,Active Device Installs,Install events,Update "
    "events,Uninstall events\n");

// One overview row: user installs, user uninstalls, active device installs.
QString overviewRow(const QString& date, int installs, int uninstalls, int active) {
    return QStringLiteral("%1,com.example.game,%2,1,0,5000,%3,%4,%5,%6,0,1\n")
        .arg(date)
        .arg(installs + 1)
        .arg(installs)
        .arg(uninstalls)
        .arg(active)
        .arg(installs + 2);
}

QString countryRow(const QString& date, const QString& country, int installs, int active) {
    return QStringLiteral("%1,com.example.game,%2,%3,0,0,0,%4,0,%5,0,0,0\n")
        .arg(date, country)
        .arg(installs + 7)
        .arg(installs)
        .arg(active);
}

QByteArray objectPath(const QString& bucket, const QString& package, const QString& month, const char* kind) {
    return "/storage/v1/b/" + bucket.toUtf8() + "/o/stats%2Finstalls%2Finstalls_" + package.toUtf8() + "_" +
           month.toUtf8() + "_" + kind + ".csv";
}

// A bucket on the fake server: objects by raw path, 404 "No such object" for the rest.
struct Bucket {
    QHash<QByteArray, QByteArray> files;
    void serve(FakeServer& server) {
        server.setFallback([this](const RecordedRequest& r) {
            if (auto it = files.constFind(r.rawPath); it != files.constEnd())
                return FakeResponse::text(*it, 200, "application/octet-stream");
            return FakeResponse::text("No such object: " + r.path.toUtf8(), 404, "text/html; charset=UTF-8");
        });
    }
};

DateTime day(const char* key) {
    return *DateTime::parse(key);
}

QStringList requestedPaths(const FakeServer& server) {
    QStringList out;
    for (const auto& r : server.requests())
        out.append(QString::fromUtf8(r.rawPath));
    return out;
}

int countUnder(const FakeServer& server, const QByteArray& prefix) {
    int n = 0;
    for (const auto& r : server.requests())
        n += r.rawPath.startsWith(prefix) ? 1 : 0;
    return n;
}

} // namespace

class InstallsSourceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { L10n::setLang(AppLang::en); }

    void decodeReport_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("utf16le with mark") << QByteArray("\xFF\xFE"
                                                         "a\0\x5F\x01,\0",
                                                         8)
                                           << QStringLiteral("aş,");
        QTest::newRow("utf16le odd last byte") << QByteArray("\xFF\xFE"
                                                             "a\0b",
                                                             5)
                                               << QStringLiteral("a");
        QTest::newRow("utf8 with mark") << QByteArray("\xEF\xBB\xBF"
                                                      "D\xC5\x9F")
                                        << QStringLiteral("Dş");
        QTest::newRow("utf8 without mark") << QByteArray("D\xC5\x9F") << QStringLiteral("Dş");
        QTest::newRow("bad utf8") << QByteArray("a\xFF"
                                                "b")
                                  << QStringLiteral("a\uFFFDb");
        QTest::newRow("lone 0xFF") << QByteArray("\xFF") << QStringLiteral("\uFFFD");
        QTest::newRow("empty") << QByteArray() << QString();
    }
    void decodeReport() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(veyra::decodeReport(bytes), text);
    }

    void parseCsv_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<QStringList>>("rows");
        using L = QList<QStringList>;
        QTest::newRow("plain, untrimmed") << QStringLiteral("a, b\nc,d") << L{{"a", " b"}, {"c", "d"}};
        QTest::newRow("quoted comma") << QStringLiteral("\"x,y\",z\n") << L{{"x,y", "z"}};
        QTest::newRow("doubled quotes") << QStringLiteral("\"say \"\"hi\"\"\",1") << L{{"say \"hi\"", "1"}};
        QTest::newRow("quote inside a field") << QStringLiteral("ab\"c,d\"e,f") << L{{"abc,de", "f"}};
        QTest::newRow("line end inside quotes") << QStringLiteral("\"a\r\nb\",c") << L{{"a\r\nb", "c"}};
        QTest::newRow("crlf, cr and lf") << QStringLiteral("a\r\nb\rc\nd") << L{{"a"}, {"b"}, {"c"}, {"d"}};
        QTest::newRow("blank and comma-only lines dropped")
            << QStringLiteral("a,b\r\n\r\n,,\r\n\"\",\r\nc,d\r\n") << L{{"a", "b"}, {"c", "d"}};
        QTest::newRow("empty fields kept in a row") << QStringLiteral(",x,") << L{{"", "x", ""}};
        QTest::newRow("quote at the very end") << QStringLiteral("\"a\"") << L{{"a"}};
        QTest::newRow("unterminated quote") << QStringLiteral("\"a,b\nc") << L{{"a,b\nc"}};
        QTest::newRow("empty") << QString() << L{};
    }
    void parseCsv() {
        QFETCH(QString, text);
        QFETCH(QList<QStringList>, rows);
        const auto parsed = veyra::parseCsv(text);
        QCOMPARE(QList<QStringList>(parsed.begin(), parsed.end()), rows);
    }

    void utf16FileEqualsItsUtf8Twin() {
        const QString overview =
            overviewHeader + overviewRow("2024-05-01", 11, 3, 3100) + overviewRow("2024-05-02", 0, 0, 3090) +
            QStringLiteral("\"2024-05-03\",com.example.game,1,1,0,1,\"1,5\",1,1,1,0,1\n");
        const auto fromUtf16 = parseOverviewCsv(playFile(overview));
        QCOMPARE(fromUtf16, parseOverviewCsv(overview.toUtf8()));
        QCOMPARE(fromUtf16, parseOverviewCsv("\xEF\xBB\xBF" + overview.toUtf8()));
        QCOMPARE(fromUtf16.size(), size_t(3));
        QCOMPARE(fromUtf16[0], (InstallDay{day("2024-05-01"), 11, 3, 3100}));
        QCOMPARE(fromUtf16[1], (InstallDay{day("2024-05-02"), 0, 0, 3090}));
        // "1,5" is one quoted field that is not an integer.
        QCOMPARE(fromUtf16[2].installs, 0);

        const QString country =
            countryHeader + countryRow("2024-05-01", "TR", 4, 900) + countryRow("2024-05-01", "US", 9, 1200);
        const auto countries = parseCountryCsv(playFile(country), day("2024-05-01"), day("2024-05-31"));
        QCOMPARE(countries, parseCountryCsv(country.toUtf8(), day("2024-05-01"), day("2024-05-31")));
        QCOMPARE(countries.size(), size_t(2));
        QCOMPARE(countries[0], (CountryInstalls{"TR", 4, 900}));
    }

    void overviewColumns_data() {
        QTest::addColumn<QString>("csv");
        QTest::addColumn<QList<qint64>>("figures"); // installs, uninstalls, active of the one row
        using F = QList<qint64>;
        QTest::newRow("any case") << QStringLiteral("date,DAILY USER INSTALLS, daily user uninstalls \n"
                                                    "2024-05-01,5,2\n")
                                  << F{5, 2, 0};
        QTest::newRow("user installs before device")
            << QStringLiteral("Date,Daily User Installs,Daily Device Installs\n2024-05-01,5,9\n")
            << F{5, 0, 0};
        QTest::newRow("user installs after device")
            << QStringLiteral("Date,Daily Device Installs,Daily User Installs\n2024-05-01,9,5\n")
            << F{5, 0, 0};
        QTest::newRow("install events before device")
            << QStringLiteral(
                   "Date,Daily Device Installs,Install events,Uninstall events,Total User Installs\n"
                   "2024-05-01,9,7,3,40\n")
            << F{7, 3, 40};
        QTest::newRow("active device before total user")
            << QStringLiteral("Date,Total User Installs,Active Device Installs\n2024-05-01,40,30\n")
            << F{0, 0, 30};
        QTest::newRow("device only")
            << QStringLiteral("Date,Daily Device Installs,Daily Device Uninstalls\n2024-05-01,9,4\n")
            << F{9, 4, 0};
        QTest::newRow("short row, blanks, bad number")
            << QStringLiteral("Date,Daily User Installs,Daily User Uninstalls,Active Device Installs\n"
                              " 2024-05-01 , 12 ,x\n")
            << F{12, 0, 0};
    }
    void overviewColumns() {
        QFETCH(QString, csv);
        QFETCH(QList<qint64>, figures);
        const auto days = parseOverviewCsv(playFile(csv));
        QCOMPARE(days.size(), size_t(1));
        QCOMPARE(days[0].day, day("2024-05-01"));
        QCOMPARE((QList<qint64>{days[0].installs, days[0].uninstalls, days[0].activeDevices}), figures);
    }

    void overviewSkipsRowsWithoutDate() {
        const QString csv =
            QStringLiteral("Date,Daily User Installs\n2024-05-01,1\nnot a date,2\n,3\n2024-05-02,4\n");
        const auto days = parseOverviewCsv(csv.toUtf8());
        QCOMPARE(days.size(), size_t(2));
        QCOMPARE(days[1], (InstallDay{day("2024-05-02"), 4, 0, 0}));
        QVERIFY(parseOverviewCsv("Daily User Installs\n5\n").empty()); // no date column
        QVERIFY(parseOverviewCsv(QByteArray()).empty());
    }

    void countryRows() {
        const QString csv = countryHeader +
                            countryRow("2024-05-03", "TR", 5, 930) + // the latest day of TR comes first
                            countryRow("2024-05-01", "US", 9, 1200) + countryRow("2024-05-01", "TR", 4, 900) +
                            countryRow("2024-05-03", "US", 1, 1300) +
                            countryRow("2024-05-03", "US", 2, 1310) + // same day again: replaces
                            countryRow("2024-04-30", "DE", 50, 50) +  // before the window
                            countryRow("2024-05-06", "TR", 70, 1) +   // after the window
                            countryRow("2024-05-02", "  ", 30, 30) +  // no country
                            countryRow("bad", "FR", 30, 30) + countryRow("2024-05-02", " GB ", 3, 80);
        const auto countries = parseCountryCsv(playFile(csv), day("2024-05-01"), day("2024-05-05"));
        const std::vector<CountryInstalls> expected{{"TR", 9, 930}, {"US", 12, 1310}, {"GB", 3, 80}};
        QCOMPARE(countries, expected);
    }

    // Install counts near the int64 limit add up to it, never past it.
    void countrySumsSaturate() {
        const auto row = [](const char* date, const char* installs, int active) {
            return QStringLiteral("%1,com.example.game,US,0,0,0,0,%2,0,%3,0,0,0\n")
                .arg(date, installs)
                .arg(active);
        };
        const QString csv = countryHeader + row("2024-05-01", "9223372036854775807", 1) +
                            row("2024-05-02", "1", 2) + row("2024-05-03", "99999999999999999999", 3);
        const auto countries = parseCountryCsv(playFile(csv), day("2024-05-01"), day("2024-05-05"));
        QCOMPARE(countries, (std::vector<CountryInstalls>{{"US", INT64_MAX, 3}}));
    }

    void normalizeBucket_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("bucket");
        QTest::newRow("bare") << "pubsite_prod_rev_0123"
                              << "pubsite_prod_rev_0123";
        QTest::newRow("gs with path") << "  gs://pubsite_prod_rev_0123/stats/installs/ "
                                      << "pubsite_prod_rev_0123";
        QTest::newRow("console address")
            << "https://console.cloud.google.com/storage/browser/pubsite_prod_9876-x?project=p"
            << "pubsite_prod_9876";
        QTest::newRow("other gs bucket") << " gs://my-bucket/sub "
                                         << "my-bucket";
        QTest::newRow("other bare bucket") << "my.bucket"
                                           << "my.bucket";
        QTest::newRow("prefix is case-sensitive") << "gs://PUBSITE_PROD_1/x"
                                                  << "PUBSITE_PROD_1";
        QTest::newRow("nothing") << "  gs:// "
                                 << "";
    }
    void normalizeBucket() {
        QFETCH(QString, typed);
        QFETCH(QString, bucket);
        QCOMPARE(InstallsSource::normalizeBucket(typed), bucket);
    }

    // The months read, in order, and what a window across a year end gives.
    void fetchReadsEveryMonthOfTheWindow_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QStringList>("months");
        QTest::newRow("one year") << "2024-09-16"
                                  << "2024-12-15" << QStringList{"202409", "202410", "202411", "202412"};
        QTest::newRow("across a year end")
            << "2024-11-03"
            << "2025-02-01" << QStringList{"202411", "202412", "202501", "202502"};
        QTest::newRow("one day") << "2024-05-01"
                                 << "2024-05-01" << QStringList{"202405"};
        // 90 days before 1 May of a common year starts on 31 January: five months.
        QTest::newRow("31 January to 1 May")
            << "2025-01-31"
            << "2025-05-01" << QStringList{"202501", "202502", "202503", "202504", "202505"};
        QTest::newRow("end before start") << "2024-06-01"
                                          << "2024-05-01" << QStringList{};
    }
    void fetchReadsEveryMonthOfTheWindow() {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QStringList, months);
        FakeServer server;
        Bucket bucket;
        bucket.serve(server);
        NetworkClient client;
        InstallsSource source(client, server.baseUrl(), "pubsite_prod_1");
        const auto result =
            test::await(source.fetch("com.example.game", *DateTime::parse(start), *DateTime::parse(end)));
        QVERIFY(result.daily.empty() && result.countries.empty());
        QStringList expected;
        for (const QString& m : months) {
            expected << QString::fromUtf8(objectPath("pubsite_prod_1", "com.example.game", m, "overview"))
                     << QString::fromUtf8(objectPath("pubsite_prod_1", "com.example.game", m, "country"));
        }
        QCOMPARE(requestedPaths(server), expected);
        for (const auto& r : server.requests()) {
            QCOMPARE(r.method, QByteArray("GET"));
            QCOMPARE(r.queryValue("alt"), QStringLiteral("media"));
        }
    }

    void fetchJoinsMonths() {
        FakeServer server;
        Bucket bucket;
        const QString pkg = "com.example.game";
        bucket.files[objectPath("b1", pkg, "202412", "overview")] = playFile(
            overviewHeader + overviewRow("2024-12-30", 1, 0, 10) + overviewRow("2024-12-31", 2, 0, 11) +
            overviewRow("2024-12-31", 0, 0, 0).replace("2024-12-31", "junk"));
        bucket.files[objectPath("b1", pkg, "202501", "overview")] = playFile(
            overviewHeader + overviewRow("2025-01-02", 4, 1, 13) + overviewRow("2025-01-01", 3, 0, 12) +
            overviewRow("2025-01-03", 9, 9, 99)); // after the window
        bucket.files[objectPath("b1", pkg, "202412", "country")] =
            playFile(countryHeader + countryRow("2024-12-29", "US", 100, 1) + // before the window
                     countryRow("2024-12-31", "US", 2, 500) + countryRow("2024-12-31", "TR", 7, 70));
        bucket.files[objectPath("b1", pkg, "202501", "country")] = playFile(
            countryHeader + countryRow("2025-01-01", "DE", 8, 80) + countryRow("2025-01-02", "US", 3, 520));
        bucket.serve(server);
        NetworkClient client;
        InstallsSource source(client, server.baseUrl(), "b1");

        const auto r = test::await(source.fetch(pkg, day("2024-12-30"), day("2025-01-02")));
        const std::vector<InstallDay> daily{{day("2024-12-30"), 1, 0, 10},
                                            {day("2024-12-31"), 2, 0, 11},
                                            {day("2025-01-01"), 3, 0, 12},
                                            {day("2025-01-02"), 4, 1, 13}};
        QCOMPARE(r.daily, daily);
        // US: both months summed, January's active installs; most installs first.
        const std::vector<CountryInstalls> countries{{"DE", 8, 80}, {"TR", 7, 70}, {"US", 5, 520}};
        QCOMPARE(r.countries, countries);
        QCOMPARE(server.requests().size(), qsizetype(4));
    }

    void fetchFailures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("no access") << 403
                                   << QByteArray("{\"error\":{\"code\":403,\"message\":\"x@y has no access\","
                                                 "\"errors\":[{\"reason\":\"forbidden\"}]}}")
                                   << "HTTP 403: x@y has no access";
        QTest::newRow("bad name") << 400
                                  << QByteArray(
                                         "{\"error\":{\"code\":400,\"message\":\"Invalid bucket name\"}}")
                                  << "HTTP 400: Invalid bucket name";
        QTest::newRow("overloaded") << 503 << QByteArray("Service Unavailable")
                                    << "HTTP 503: Service Unavailable";
    }
    void fetchFailures() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        FakeServer server;
        server.setFallback([&](const RecordedRequest&) { return FakeResponse::json(body, status); });
        NetworkClient client;
        InstallsSource source(client, server.baseUrl(), "b1");
        try {
            test::await(source.fetch("p", day("2024-05-01"), day("2024-06-01")));
            QFAIL("no failure");
        } catch (const GoogleRequestError& e) {
            QCOMPARE(e.status(), status);
            QCOMPARE(e.text(), text);
        }
        QCOMPARE(server.requests().size(), qsizetype(1)); // the first failure ends the bucket
    }

    void bucketNameIsOneSegment() {
        FakeServer server;
        Bucket bucket;
        bucket.serve(server);
        NetworkClient client;
        // A name that only the fallback rule produced must stay inside the path.
        InstallsSource source(client, server.baseUrl(), "odd?name#x");
        test::await(source.fetch("com.a", day("2024-05-01"), day("2024-05-01")));
        QCOMPARE(server.requests().size(), qsizetype(2));
        QVERIFY(
            server.requests()[0].rawPath.startsWith("/storage/v1/b/odd%3Fname%23x/o/stats%2Finstalls%2F"));
    }

    // Buckets in the user's order: the first with data wins, an empty one beats a failure.
    void multipleBuckets_data() {
        QTest::addColumn<QStringList>("kinds"); // per bucket: "full", "empty", "fails"
        QTest::addColumn<int>("winner");        // index of the bucket whose data comes back, -1 empty
        QTest::addColumn<QString>("failure");   // when no result at all
        QTest::addColumn<QList<int>>("asked");  // downloads per bucket (4 months, 2 files each)
        using I = QList<int>;
        QTest::newRow("first empty, second full") << QStringList{"empty", "full"} << 1 << "" << I{8, 8};
        QTest::newRow("first full, second never asked") << QStringList{"full", "full"} << 0 << "" << I{8, 0};
        QTest::newRow("first fails, second empty") << QStringList{"fails", "empty"} << -1 << "" << I{1, 8};
        QTest::newRow("first empty, second fails") << QStringList{"empty", "fails"} << -1 << "" << I{8, 1};
        QTest::newRow("fails, full") << QStringList{"fails", "full"} << 1 << "" << I{1, 8};
        QTest::newRow("all fail: the last failure")
            << QStringList{"fails", "fails"} << -1 << "HTTP 403: bucket 1" << I{1, 1};
        QTest::newRow("no buckets") << QStringList{} << -1 << "No reports bucket" << I{};
    }
    void multipleBuckets() {
        QFETCH(QStringList, kinds);
        QFETCH(int, winner);
        QFETCH(QString, failure);
        QFETCH(QList<int>, asked);
        const QString pkg = "com.example.game";
        FakeServer server;
        Bucket files;
        for (int i = 0; i < kinds.size(); ++i) {
            const QString name = QStringLiteral("pubsite_prod_%1").arg(i);
            if (kinds[i] == "full")
                files.files[objectPath(name, pkg, "202409", "overview")] =
                    playFile(overviewHeader + overviewRow("2024-09-20", 10 + i, 0, 100));
        }
        files.serve(server);
        for (int i = 0; i < kinds.size(); ++i) {
            if (kinds[i] != "fails") continue;
            const QString name = QStringLiteral("pubsite_prod_%1").arg(i);
            const QByteArray body =
                QStringLiteral("{\"error\":{\"code\":403,\"message\":\"bucket %1\"}}").arg(i).toUtf8();
            server.route("GET", objectPath(name, pkg, "202409", "overview"), FakeResponse::json(body, 403));
        }
        NetworkClient client;
        std::vector<std::unique_ptr<InstallsFetcher>> fetchers;
        for (int i = 0; i < kinds.size(); ++i)
            fetchers.push_back(std::make_unique<InstallsSource>(client, server.baseUrl(),
                                                                QStringLiteral("pubsite_prod_%1").arg(i)));
        MultiInstallsSource multi(std::move(fetchers));

        if (!failure.isEmpty()) {
            try {
                test::await(multi.fetch(pkg, day("2024-09-16"), day("2024-12-15")));
                QFAIL("no failure");
            } catch (const Failure& e) {
                QCOMPARE(e.text(), failure);
            }
        } else {
            const auto r = test::await(multi.fetch(pkg, day("2024-09-16"), day("2024-12-15")));
            if (winner < 0) {
                QVERIFY(r.daily.empty() && r.countries.empty());
            } else {
                QCOMPARE(r.daily.size(), size_t(1));
                QCOMPARE(r.daily[0].installs, 10 + winner);
            }
        }
        for (int i = 0; i < asked.size(); ++i) {
            const int n = countUnder(server, "/storage/v1/b/pubsite_prod_" + QByteArray::number(i) + "/");
            QCOMPARE(n, asked[i]);
        }
    }

    // At most eight downloads per bucket for a 90-day window ending on any day of a year
    // (except 1 May of a common year, which reaches back into January).
    void requestBudget_data() {
        QTest::addColumn<QString>("end");
        QTest::newRow("new year") << "2025-01-01";
        QTest::newRow("end of February") << "2025-02-28";
        QTest::newRow("leap 1 May") << "2024-05-01";
        QTest::newRow("mid year") << "2025-07-15";
        QTest::newRow("end of year") << "2024-12-31";
    }
    void requestBudget() {
        QFETCH(QString, end);
        FakeServer server;
        Bucket files;
        files.serve(server);
        NetworkClient client;
        std::vector<std::unique_ptr<InstallsFetcher>> fetchers;
        fetchers.push_back(std::make_unique<InstallsSource>(client, server.baseUrl(), "a"));
        fetchers.push_back(std::make_unique<InstallsSource>(client, server.baseUrl(), "b"));
        MultiInstallsSource multi(std::move(fetchers));
        const QDate last = QDate::fromString(end, Qt::ISODate);
        const QDate first = last.addDays(-90);
        const DateTime to = DateTime::local(last.year(), last.month(), last.day());
        const DateTime from = DateTime::local(first.year(), first.month(), first.day());
        for (const char* pkg : {"com.a", "com.b"})
            test::await(multi.fetch(pkg, from, to));
        for (const char* b : {"a", "b"})
            for (const char* pkg : {"com.a", "com.b"}) {
                const int n = countUnder(server, QByteArray("/storage/v1/b/") + b +
                                                     "/o/stats%2Finstalls%2Finstalls_" + pkg + "_");
                QVERIFY2(n <= 8 && n >= 6, qPrintable(QString::number(n)));
            }
    }
};

QTEST_GUILESS_MAIN(InstallsSourceTest)
#include "installs_source_test.moc"
