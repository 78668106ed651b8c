#include "figures/csv.h"
#include "figures/status_info.h"
#include "kit/records.h"
#include "l10n.h"
#include "run_in_zone.h"

#include <QRegularExpression>
#include <QTest>

using namespace veyra;

Q_DECLARE_METATYPE(veyra::CsvValue)

namespace {

DateTime fixedNow;
DateTime clock() {
    return fixedNow;
}
DateTime day(int m, int d) {
    return DateTime::local(2025, m, d);
}

using test::app;

Metrics metricsOf(Snapshot s, Range r = Range::d7) {
    return Metrics(std::make_shared<const Snapshot>(std::move(s)), r, {}, &clock);
}

QStringList lines(const QString& csv) {
    QStringList l = csv.split(QStringLiteral("\r\n"));
    if (!l.isEmpty() && l.back().isEmpty()) l.removeLast();
    return l;
}

} // namespace

// Istanbul kept summer time until 2016: the ranges below cross its March change.
class CsvTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        fixedNow = DateTime::local(2025, 6, 12, 9);
        L10n::setLang(AppLang::en);
    }

    void fields_data() {
        QTest::addColumn<CsvValue>("value");
        QTest::addColumn<QString>("field");
        QTest::newRow("nothing") << CsvValue{} << "";
        QTest::newRow("integer") << CsvValue{std::int64_t(-1200)} << "-1200";
        QTest::newRow("plain") << CsvValue{QStringLiteral("Alpha")} << "Alpha";
        QTest::newRow("comma") << CsvValue{QStringLiteral("Foo, Bar")} << "\"Foo, Bar\"";
        QTest::newRow("quote") << CsvValue{QStringLiteral("The \"Best\" App")} << "\"The \"\"Best\"\" App\"";
        QTest::newRow("line feed") << CsvValue{QStringLiteral("a\nb")} << "\"a\nb\"";
        QTest::newRow("carriage return") << CsvValue{QStringLiteral("a\rb")} << "\"a\rb\"";
        QTest::newRow("semicolon stays") << CsvValue{QStringLiteral("a;b")} << "a;b";
    }
    void fields() {
        QFETCH(CsvValue, value);
        QFETCH(QString, field);
        QCOMPARE(csvField(value), field);
    }

    void appsTable() {
        Snapshot s;
        s.currency = "EUR";
        AppData full = app("com.full", "Full, \"quoted\"\ngame", AppStatus::pending);
        full.installs =
            List<InstallDay>{{day(6, 1), 50, 5, 900}, {day(6, 10), 3, 1, 1000}, {day(6, 11), 4, 0, 1001}};
        full.vitals = List<VitalsDay>{{day(6, 10), 0.9, 0.0047, 0.9, 0.0109, 10}};
        Review four;
        four.time = day(6, 11);
        four.stars = 4;
        full.reviews = List<Review>{four};
        AppData quiet = app("com.quiet", "Quiet", AppStatus::live);
        quiet.installs = List<InstallDay>{{day(5, 1), 10, 0, 77}};
        AppData bare = app("com.bare", "Bare", AppStatus::testing);
        s.apps = List<AppData>{full, quiet, bare};
        s.admobApps =
            List<AdMobApp>{{"adm-full", "x", Text("com.full")}, {"adm-quiet", "y", Text("com.quiet")}};
        s.revenue = List<RevenueDay>{{day(6, 10), "adm-full", 1.234, 400, 500, 450},
                                     {day(6, 11), "adm-full", 0.006, 100, 100, 100},
                                     {day(6, 11), "adm-quiet", 0.5, 0, 3, 0}};

        const QStringList en = lines(appsCsv(metricsOf(s)));
        QCOMPARE(en.size(), 4);
        QCOMPARE(en[0], "app,package,status,earnings_EUR,impressions,ecpm_EUR,installs,active_devices,"
                        "crash_rate_pct,anr_rate_pct,avg_stars");
        QCOMPARE(en[1],
                 "\"Full, \"\"quoted\"\"\ngame\",com.full,In review,1.24,500,2.48,7,1001,0.470,1.090,4.0");
        // No impressions: empty eCPM; install data but none in range: 0 installs.
        QCOMPARE(en[2], "Quiet,com.quiet,Live,0.50,0,,0,77,,,");
        // No install data at all: empty installs and devices.
        QCOMPARE(en[3], "Bare,com.bare,Testing,0.00,0,,,,,,");

        L10n::setLang(AppLang::tr);
        const QStringList tr = lines(appsCsv(metricsOf(s)));
        QVERIFY(tr[1].contains(",İncelemede,1.24,")); // only the label follows the language
        QVERIFY(tr[3].startsWith("Bare,com.bare,Test,"));
    }

    void documentShape() {
        Snapshot s;
        const QString empty = appsCsv(metricsOf(s));
        QVERIFY(empty.endsWith("avg_stars\r\n"));
        QCOMPARE(empty.count("\r\n"), 1);
        QVERIFY(!empty.startsWith(QChar(0xFEFF)));
        s.apps = List<AppData>{app("a", "A", AppStatus::live), app("b", "B", AppStatus::live)};
        const QString two = appsCsv(metricsOf(s));
        QCOMPARE(two.count("\r\n"), 3);
        QVERIFY(two.endsWith("\r\n"));
        QVERIFY(!two.contains(QRegularExpression("[^\r]\n")));
    }

    void dailyTable() {
        fixedNow = DateTime::local(2015, 4, 2, 12);
        const auto d = [](int m, int dd) { return DateTime::local(2015, m, dd); };
        Snapshot s;
        AppData a = app("com.a", "A", AppStatus::live);
        a.installs = List<InstallDay>{{d(3, 20), 9, 9, 9}, {d(3, 27), 5, 1, 100}, {d(3, 31), 6, 2, 101}};
        a.vitals = List<VitalsDay>{{d(3, 28), 0.02, std::nullopt, 0.004, 0.003, 5},
                                   {d(3, 31), std::nullopt, std::nullopt, std::nullopt, std::nullopt, 5}};
        s.apps = List<AppData>{a};
        s.admobApps = List<AdMobApp>{{"adm-a", "x", Text("com.a")}};
        s.revenue = List<RevenueDay>{{d(3, 29), "adm-a", 1.5, 1, 1, 1}, {d(4, 1), "adm-a", 0.125, 1, 1, 1}};
        const QStringList rows = lines(dailyCsv(metricsOf(s), a));
        // Istanbul moved its clocks on 29 March 2015: the range starts at 23:00 on 25 March.
        QCOMPARE(rows, (QStringList{
                           "date,earnings_USD,installs,uninstalls,active_devices,crash_rate_pct,anr_rate_pct",
                           "2015-03-25,0.00,,,,,", "2015-03-26,0.00,,,,,", "2015-03-27,0.00,5,1,100,,",
                           "2015-03-28,0.00,,,,2.000,0.300", "2015-03-29,1.50,,,,,", "2015-03-30,0.00,,,,,",
                           "2015-03-31,0.00,6,2,101,,", "2015-04-01,0.13,,,,,"}));
    }

    void fileNames() {
        const DateTime now = DateTime::local(2025, 3, 7, 23, 30);
        QCOMPARE(csvFileName(std::nullopt, now), "veyra-uygulamalar-2025-03-07.csv");
        QCOMPARE(csvFileName(QStringLiteral("com.example.app"), now), "veyra-com.example.app-2025-03-07.csv");
        QCOMPARE(csvFileName(QStringLiteral("1234567890"), now), "veyra-1234567890-2025-03-07.csv");
        // An id from the network cannot name another folder.
        QCOMPARE(csvFileName(QStringLiteral("../../.ssh/x"), now), "veyra-______.ssh_x-2025-03-07.csv");
        QCOMPARE(csvFileName(QStringLiteral("a\\b:c"), now), "veyra-a_b_c-2025-03-07.csv");
    }
};

int main(int argc, char** argv) {
    return test::runInZone<CsvTest>(argc, argv, "Europe/Istanbul");
}

#include "csv_test.moc"
