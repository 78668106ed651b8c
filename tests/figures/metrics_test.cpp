#include "figures/metrics.h"
#include "figures/status_info.h"
#include "kit/records.h"
#include "l10n.h"
#include "run_in_zone.h"

#include <QTest>
#include <limits>

using namespace veyra;

Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// New York moves its clocks on 8 March and 1 November 2026: the ranges below cross both.
DateTime fixedNow;
DateTime clock() {
    return fixedNow;
}
DateTime day(int y, int m, int d) {
    return DateTime::local(y, m, d);
}

const DateTime springNow = DateTime::local(2026, 3, 12, 10, 0);
const DateTime plainNow = DateTime::local(2026, 2, 12, 10, 0);

using test::app;

Metrics metricsOf(Snapshot s, Range r = Range::d7, OrderedMap<AppStatus> overrides = {}) {
    return Metrics(std::make_shared<const Snapshot>(std::move(s)), r, std::move(overrides), &clock);
}

Metrics metricsOf(AppData a, Range r = Range::d7) {
    Snapshot s;
    s.apps = List<AppData>{std::move(a)};
    return metricsOf(std::move(s), r);
}

RevenueDay revenue(DateTime d, const char* admob, double earnings, std::int64_t impressions = 0) {
    return RevenueDay{d, admob, earnings, impressions, impressions * 2, impressions};
}

VitalsDay vitalsDay(DateTime d, std::optional<double> crash, std::optional<double> userCrash,
                    std::optional<std::int64_t> users) {
    return VitalsDay{d, crash, userCrash, crash, userCrash, users};
}

TrackRelease release(const char* track, std::vector<Text> codes, const char* name) {
    return TrackRelease{track, "completed", Text(name), List<Text>(std::move(codes))};
}

} // namespace

class MetricsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        fixedNow = springNow;
        L10n::setLang(AppLang::en);
    }

    void rangeStartIsMidnightMinusWholeDays_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("days");
        QTest::addColumn<QDateTime>("start");
        // Before the spring change the start is an hour before midnight, after the autumn one an hour past.
        QTest::newRow("plain") << plainNow.toQDateTime() << 7 << day(2026, 2, 5).toQDateTime();
        QTest::newRow("spring") << springNow.toQDateTime() << 7
                                << DateTime::local(2026, 3, 4, 23).toQDateTime();
        QTest::newRow("autumn") << DateTime::local(2026, 11, 5, 10).toQDateTime() << 7
                                << DateTime::local(2026, 10, 29, 1).toQDateTime();
        QTest::newRow("d28 just after midnight")
            << DateTime::local(2026, 2, 28, 0, 0, 1).toQDateTime() << 28 << day(2026, 1, 31).toQDateTime();
    }
    void rangeStartIsMidnightMinusWholeDays() {
        QFETCH(QDateTime, now);
        QFETCH(int, days);
        QFETCH(QDateTime, start);
        const Range r = *Range::ofDays(days);
        QCOMPARE(r.start(DateTime::fromQDateTime(now)).toQDateTime(), start);
        fixedNow = DateTime::fromQDateTime(now);
        QCOMPARE(metricsOf(Snapshot{}, r).start().toQDateTime(), start);
    }

    void rangeBasics() {
        QCOMPARE(Range::all()[0].days(), 7);
        QCOMPARE(Range::all()[2].days(), 90);
        QVERIFY(!Range::ofDays(30));
        QCOMPARE(Range::d28.label(), "28 days");
        L10n::setLang(AppLang::tr);
        QCOMPARE(Range::d90.label(), "90 gün");
        // No upper bound: tomorrow is inside.
        QVERIFY(Range::d7.contains(DateTime::now().addSecs(86400)));
        QVERIFY(!Range::d7.contains(DateTime::now().addSecs(-8 * 86400)));
    }

    void installs() {
        AppData none = app("a");
        const Metrics empty = metricsOf(none);
        QVERIFY(empty.installs(none).empty());
        QCOMPARE(empty.installSum(none), 0);
        QCOMPARE(empty.uninstallSum(none), 0);
        QVERIFY(!empty.activeDevices(none));

        AppData a = app("a");
        // 4 March is outside: the spring range starts at 23:00 that day.
        a.installs = List<InstallDay>{
            {day(2026, 3, 4), 100, 10, 1}, {day(2026, 3, 5), 5, 1, 2}, {day(2026, 3, 11), 7, 2, 3}};
        const Metrics m = metricsOf(a);
        QCOMPARE(m.installs(a).size(), 2u);
        QCOMPARE(m.installSum(a), 12);
        QCOMPARE(m.uninstallSum(a), 3);
        QCOMPARE(m.activeDevices(a), 3);

        // The last stored day counts for active devices however old.
        AppData old = app("o");
        old.installs = List<InstallDay>{{day(2025, 12, 1), 4, 0, 40}, {day(2025, 12, 2), 4, 0, 41}};
        const Metrics mo = metricsOf(old);
        QCOMPARE(mo.installSum(old), 0);
        QCOMPARE(mo.activeDevices(old), 41);
    }

    // Counts from outside may sit at the int64 limits: every sum stops there instead of
    // wrapping to a negative figure.
    void hugeCountsSaturate_data() {
        QTest::addColumn<QList<qint64>>("counts"); // one in-range day each, in this order
        QTest::addColumn<qint64>("sum");           // of one app, and of the revenue days
        QTest::addColumn<qint64>("twoApps");       // two apps with the same days
        constexpr qint64 max = std::numeric_limits<qint64>::max();
        constexpr qint64 min = std::numeric_limits<qint64>::min();
        QTest::newRow("ordinary") << QList<qint64>{3, 4} << qint64(7) << qint64(14);
        QTest::newRow("one at the limit") << QList<qint64>{max} << max << max;
        QTest::newRow("limit and one more") << QList<qint64>{max, 1} << max << max;
        QTest::newRow("twice the limit") << QList<qint64>{max, max, max} << max << max;
        QTest::newRow("small, then the limit") << QList<qint64>{28, max} << max << max;
        QTest::newRow("floor") << QList<qint64>{min, -1} << min << min;
    }
    void hugeCountsSaturate() {
        QFETCH(QList<qint64>, counts);
        QFETCH(qint64, sum);
        QFETCH(qint64, twoApps);
        AppData a = app("a"), b = app("b");
        std::vector<InstallDay> days;
        std::vector<RevenueDay> money;
        std::vector<Review> reviews;
        for (int i = 0; i < counts.size(); ++i) {
            const DateTime d = day(2026, 3, 5 + i);
            days.push_back(InstallDay{d, counts[i], counts[i], counts[i]});
            money.push_back(RevenueDay{d, "adm-a", 1.0, counts[i], counts[i], counts[i]});
            Review r;
            r.id = Text(QString::number(i));
            r.stars = counts[i];
            r.time = d;
            reviews.push_back(std::move(r));
        }
        a.installs = b.installs = List<InstallDay>(days);
        Snapshot s;
        s.apps = List<AppData>{a, b};
        s.admobApps = List<AdMobApp>{{"adm-a", "A", Text("a")}, {"adm-z", "Z", std::nullopt}};
        s.revenue = List<RevenueDay>(money);
        const Metrics m = metricsOf(s);
        QCOMPARE(m.installSum(a), sum);
        QCOMPARE(m.uninstallSum(a), sum);
        QCOMPARE(m.installSum(), twoApps);
        const RevenueTotals expected{double(counts.size()), sum, sum, sum};
        QCOMPARE(m.totals(), expected);
        QCOMPARE(m.revenueFor("a"), expected);
        QCOMPARE(RevenueTotals::of(money), expected);

        // The same days a range later are the previous period's; unclaimed revenue sums alike.
        for (RevenueDay& r : money) {
            r.day = r.day.addSecs(-7 * 86400);
            r.admobAppId = "adm-z";
        }
        Snapshot older;
        older.revenue = List<RevenueDay>(money);
        older.admobApps = s.admobApps;
        QCOMPARE(metricsOf(older).previousTotals(), expected);
        for (RevenueDay& r : money)
            r.day = r.day.addSecs(7 * 86400);
        older.revenue = List<RevenueDay>(money);
        QCOMPARE(metricsOf(older).unlinkedRevenue().entries().at(0).second, expected);

        // Stars past 5 are no rating anyone gave, but their average must not wrap either.
        AppData rated = app("r");
        rated.reviews = List<Review>(reviews);
        const std::optional<double> stars = metricsOf(rated).avgStars(rated);
        if (sum >= 1) {
            QVERIFY(stars);
            QVERIFY(*stars >= 1);
        }
    }

    void rates_data() {
        QTest::addColumn<QList<VitalsDay>>("days");
        QTest::addColumn<std::optional<double>>("crash");
        const DateTime in = day(2026, 3, 10), out = day(2026, 3, 1);
        QTest::newRow("no days") << QList<VitalsDay>{} << std::optional<double>();
        QTest::newRow("all rates absent")
            << QList<VitalsDay>{vitalsDay(in, {}, {}, 10), vitalsDay(in, {}, {}, {})}
            << std::optional<double>();
        QTest::newRow("only zero users")
            << QList<VitalsDay>{vitalsDay(in, 0.5, 0.5, 0), vitalsDay(in, 0.2, {}, 0)}
            << std::optional<double>();
        QTest::newRow("weighted by users")
            << QList<VitalsDay>{vitalsDay(in, 0.9, 0.01, 300), vitalsDay(in, 0.9, 0.05, 100)}
            << std::optional<double>(0.02);
        QTest::newRow("no user count weighs 1")
            << QList<VitalsDay>{vitalsDay(in, {}, 0.01, {}), vitalsDay(in, {}, 0.03, 1)}
            << std::optional<double>(0.02);
        QTest::newRow("plain rate when the user rate is absent")
            << QList<VitalsDay>{vitalsDay(in, 0.04, {}, 1)} << std::optional<double>(0.04);
        QTest::newRow("a zero-user day weighs nothing")
            << QList<VitalsDay>{vitalsDay(in, {}, 0.5, 0), vitalsDay(in, {}, 0.01, 5)}
            << std::optional<double>(0.01);
        QTest::newRow("outside the range ignored")
            << QList<VitalsDay>{vitalsDay(out, {}, 0.5, 1000), vitalsDay(in, {}, 0.01, 5)}
            << std::optional<double>(0.01);
    }
    void rates() {
        QFETCH(QList<VitalsDay>, days);
        QFETCH(std::optional<double>, crash);
        AppData a = app("a");
        a.vitals = List<VitalsDay>(std::vector<VitalsDay>(days.begin(), days.end()));
        const Metrics m = metricsOf(a);
        const std::optional<double> got = m.crashRate(a);
        QCOMPARE(got.has_value(), crash.has_value());
        if (crash) QVERIFY2(qAbs(*got - *crash) < 1e-12, qPrintable(QString::number(*got)));
        // The ANR selector follows the same rule over its own fields.
        QCOMPARE(m.anrRate(a).has_value(), crash.has_value());
    }

    void stars() {
        AppData a = app("a");
        auto review = [](DateTime t, int stars, bool replied) {
            Review r;
            r.id = QString::number(stars);
            r.stars = stars;
            r.time = t;
            if (replied) r.reply = Text("thanks");
            return r;
        };
        a.reviews = List<Review>{review(day(2026, 3, 10), 0, false), review(day(2026, 3, 11), 0, true)};
        QVERIFY(!metricsOf(a).avgStars(a));
        a.reviews =
            List<Review>{review(day(2026, 2, 1), 1, false), review(day(2026, 3, 10), 0, false),
                         review(day(2026, 3, 10), 5, true), review(day(2026, 3, 11).addSecs(3600), 2, false)};
        const Metrics m = metricsOf(a);
        QCOMPARE(m.avgStars(a), 3.5);
        QCOMPARE(m.reviews(a).size(), 3u);
        // Unanswered counts every review, in range or not.
        QCOMPARE(m.unanswered(a), 3);
    }

    void latestRelease_data() {
        QTest::addColumn<QList<TrackRelease>>("releases");
        QTest::addColumn<QString>("name");
        QTest::newRow("none") << QList<TrackRelease>{} << "";
        QTest::newRow("code that is not a number counts 0")
            << QList<TrackRelease>{release("production", {"9"}, "a"), release("production", {"12", "x"}, "b")}
            << "b";
        QTest::newRow("equal codes: the later")
            << QList<TrackRelease>{release("production", {"5"}, "a"), release("production", {"5"}, "b")}
            << "b";
        QTest::newRow("production wins over a higher beta")
            << QList<TrackRelease>{release("beta", {"99"}, "beta"), release("production", {"3"}, "prod")}
            << "prod";
        QTest::newRow("no production: highest of all")
            << QList<TrackRelease>{release("alpha", {"4"}, "a"), release("internal", {"7", "2"}, "i"),
                                   release("beta", {}, "b")}
            << "i";
        QTest::newRow("no codes at all: the later")
            << QList<TrackRelease>{release("beta", {}, "b1"), release("alpha", {}, "a1")} << "a1";
    }
    void latestRelease() {
        QFETCH(QList<TrackRelease>, releases);
        QFETCH(QString, name);
        AppData a = app("a");
        a.releases = List<TrackRelease>(std::vector<TrackRelease>(releases.begin(), releases.end()));
        const std::optional<TrackRelease> got = metricsOf(a).latestRelease(a);
        QCOMPARE(got ? got->name->toQString() : QString(), name);
        // The card's version is the one the status strip's line for its track names.
        if (got)
            for (const TrackRelease& line : newestPerTrack(a.releases))
                if (line.track == got->track) QCOMPARE(line.name->toQString(), name);
    }

    void status_data() {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("mark"); // -1: none
        QTest::addColumn<int>("shown");
        QTest::newRow("live keeps live under a mark")
            << int(AppStatus::live) << int(AppStatus::rejected) << int(AppStatus::live);
        QTest::newRow("mark replaces pending")
            << int(AppStatus::pending) << int(AppStatus::removed) << int(AppStatus::removed);
        QTest::newRow("mark replaces unknown")
            << int(AppStatus::unknown) << int(AppStatus::rejected) << int(AppStatus::rejected);
        QTest::newRow("no mark") << int(AppStatus::testing) << -1 << int(AppStatus::testing);
    }
    void status() {
        QFETCH(int, stored);
        QFETCH(int, mark);
        QFETCH(int, shown);
        AppData a = app("com.a");
        a.status = AppStatus(stored);
        Snapshot s;
        s.apps = List<AppData>{a};
        OrderedMap<AppStatus> marks{{"com.other", AppStatus::removed}};
        if (mark >= 0) marks.set("com.a", AppStatus(mark));
        QCOMPARE(metricsOf(s, Range::d7, marks).status(a), AppStatus(shown));
    }

    void revenueByApp() {
        Snapshot s;
        s.apps = List<AppData>{app("com.a", "Alpha Game"), app("com.b", "Beta")};
        s.admobApps = List<AdMobApp>{{"adm-a", "Alpha Game", std::nullopt},    // linked by name
                                     {"adm-b", "Something", Text("com.b")},    // linked by AdMob
                                     {"adm-ghost", "Ghost", Text("com.gone")}, // linked to no app here
                                     {"adm-z", "Zeta", std::nullopt},
                                     {"adm-y", "Ypsilon", std::nullopt}};
        const DateTime in = day(2026, 3, 10), old = day(2026, 3, 1);
        s.revenue = List<RevenueDay>{revenue(in, "adm-a", 1.0, 100),
                                     revenue(in, "adm-z", 0.5, 10),
                                     revenue(in, "adm-b", 2.0, 200),
                                     revenue(in, "adm-ghost", 4.0, 1),
                                     revenue(in, "adm-y", 0.25, 1),
                                     revenue(old, "adm-a", 100.0, 1000),
                                     revenue(day(2026, 3, 11), "adm-z", 0.5, 10)};
        const Metrics m = metricsOf(s);
        QCOMPARE(m.revenueFor("com.a"), (RevenueTotals{1.0, 100, 200, 100}));
        QCOMPARE(m.revenueFor("com.b").earnings, 2.0);
        QCOMPARE(m.revenueFor("com.gone"),
                 (RevenueTotals{4.0, 1, 2, 1})); // no app shows it, but it is its own
        QCOMPARE(m.revenueFor("com.none"), RevenueTotals{});
        QCOMPARE(m.totals(), (RevenueTotals{8.25, 322, 644, 322}));

        const OrderedMap<RevenueTotals> unlinked = m.unlinkedRevenue();
        QCOMPARE(unlinked.size(), 2u);
        QCOMPARE(unlinked.entries()[0].first, "adm-z"); // order of first appearance
        QCOMPARE(unlinked.entries()[0].second, (RevenueTotals{1.0, 20, 40, 20}));
        QCOMPARE(unlinked.entries()[1].first, "adm-y");
        QCOMPARE(m.packageOfAdMob("adm-a"), Text("com.a"));
        QVERIFY(!m.packageOfAdMob("adm-z"));
        QCOMPARE(m.admobName("adm-y"), "Ypsilon");
        QCOMPARE(m.admobName("adm-unknown"), "adm-unknown");
    }

    // The links are kept per snapshot: each new snapshot, even one made where the last one lay
    // in memory, reads its own, and a range switch over one snapshot keeps them.
    void linksFollowTheSnapshot() {
        for (int round = 0; round < 4; ++round) {
            Snapshot s;
            const Text name(round % 2 ? "Beta" : "Alpha");
            s.apps = List<AppData>{app("com.a", "Alpha"), app("com.b", "Beta")};
            s.admobApps = List<AdMobApp>{{"adm", name, std::nullopt}, {"adm", "Later", std::nullopt}};
            const Metrics m = metricsOf(s);
            QCOMPARE(m.admobName("adm"), name); // the first of a repeated id
            QCOMPARE(m.packageOfAdMob("adm"), Text(round % 2 ? "com.b" : "com.a"));
            const Metrics switched(m.snapshotPtr(), Range::d90, {}, &clock);
            QCOMPARE(switched.packageOfAdMob("adm"), m.packageOfAdMob("adm"));
        }
    }

    // Metrics over one snapshot share what they sum per window; each still answers for its own
    // range and clock, as for a record from outside the snapshot (summed afresh every time).
    void sharedFiguresFollowRangeAndClock() {
        AppData a = app("com.a", "A");
        std::vector<InstallDay> installs;
        std::vector<VitalsDay> vitals;
        std::vector<Review> reviews;
        std::vector<RevenueDay> earned;
        for (int i = 0; i < 120; ++i) {
            const DateTime d = day(2026, 1, 1 + i);
            installs.push_back({d, i, i % 3, 100 + i});
            vitals.push_back(vitalsDay(d, 0.001 * (i % 7), 0.002 * (i % 5), 10 + i));
            Review r = test::review(QStringLiteral("r%1").arg(i).toUtf8().constData(), 1 + i % 5);
            r.time = d;
            if (i % 4 == 0) r.reply = Text("thanks");
            reviews.push_back(r);
            earned.push_back(revenue(d, "adm-a", 1 << (i % 10), i));
        }
        a.installs = List<InstallDay>(installs);
        a.vitals = List<VitalsDay>(vitals);
        a.reviews = List<Review>(reviews);
        Snapshot s;
        s.apps = List<AppData>{a};
        s.admobApps = List<AdMobApp>{{"adm-a", "A", Text("com.a")}};
        s.revenue = List<RevenueDay>(earned);
        const auto snapshot = std::make_shared<const Snapshot>(s);
        const AppData& own = snapshot->apps[0];
        // 12 March with 7 days and 2 April with 28 days start on the same day (4 March, 23:00).
        const std::pair<DateTime, Range> seen[] = {{springNow, Range::d7},
                                                   {DateTime::local(2026, 4, 2, 10), Range::d28},
                                                   {springNow, Range::d90},
                                                   {springNow, Range::d7},
                                                   {DateTime::local(2026, 4, 2, 10), Range::d28}};
        for (const auto& [now, range] : seen) {
            fixedNow = now;
            const Metrics m(snapshot, range, {}, &clock);
            const QByteArray at = (dayKey(now).toQString() + QStringLiteral(" ") + range.label()).toUtf8();
            QVERIFY2(m.installSum(own) == m.installSum(a), at);
            QVERIFY2(m.installSum() == m.installSum(a), at);
            QVERIFY2(m.uninstallSum(own) == m.uninstallSum(a), at);
            QVERIFY2(m.crashRate(own) == m.crashRate(a), at);
            QVERIFY2(m.anrRate(own) == m.anrRate(a), at);
            QVERIFY2(m.avgStars(own) == m.avgStars(a), at);
            QVERIFY2(m.unanswered(own) == 90, at);
            double inRange = 0, before = 0;
            const DateTime from = range.start(now),
                           earlier = from.addSecs(-std::int64_t(range.days()) * 86400);
            for (const RevenueDay& d : earned) {
                if (!(d.day < from))
                    inRange += d.earnings;
                else if (!(d.day < earlier))
                    before += d.earnings;
            }
            QVERIFY2(m.totals().earnings == inRange, at);
            QVERIFY2(m.revenueFor("com.a").earnings == inRange, at);
            QVERIFY2(m.previousTotals().earnings == before, at);
            const auto daily = m.dailyEarnings();
            QVERIFY2(daily == m.dailyEarnings(Text("com.a").view()), at);
            double drawn = 0;
            for (const auto& [d, v] : daily)
                drawn += v;
            QVERIFY2(daily.front().first == from.toLocal().startOfDay() && drawn == inRange, at);
        }
    }

    void previousTotals_data() {
        QTest::addColumn<QList<RevenueDay>>("days");
        QTest::addColumn<double>("previous");
        // Spring d7: the range starts 4 March 23:00, the previous period 25 February 23:00.
        QTest::newRow("nothing older") << QList<RevenueDay>{revenue(day(2026, 3, 10), "x", 3)} << 0.0;
        QTest::newRow("bounds") << QList<RevenueDay>{revenue(day(2026, 2, 25), "x", 1),
                                                     revenue(day(2026, 2, 26), "x", 2),
                                                     revenue(day(2026, 3, 4), "x", 4),
                                                     revenue(day(2026, 3, 5), "x", 8)}
                                << 6.0;
    }
    void previousTotals() {
        QFETCH(QList<RevenueDay>, days);
        QFETCH(double, previous);
        Snapshot s;
        s.revenue = List<RevenueDay>(std::vector<RevenueDay>(days.begin(), days.end()));
        const Metrics m = metricsOf(s);
        QCOMPARE(m.previousTotals().earnings, previous);
        QVERIFY(!changeOf(m.totals().earnings, RevenueTotals{}.earnings));
    }

    void dailyEarnings_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QList<RevenueDay>>("days");
        QTest::addColumn<QString>("pkg");
        QTest::addColumn<QStringList>("expected"); // "yyyy-MM-dd=earnings"
        const QList<RevenueDay> week = {
            revenue(day(2026, 2, 5), "adm-a", 1), revenue(day(2026, 2, 11), "adm-a", 2),
            revenue(day(2026, 2, 11), "adm-z", 4), revenue(day(2026, 1, 1), "adm-a", 50)};
        QTest::newRow("ends yesterday")
            << plainNow.toQDateTime() << week << ""
            << QStringList{"2026-02-05=1", "2026-02-06=0", "2026-02-07=0", "2026-02-08=0",
                           "2026-02-09=0", "2026-02-10=0", "2026-02-11=6"};
        QTest::newRow("one app") << plainNow.toQDateTime() << week << "com.a"
                                 << QStringList{"2026-02-05=1", "2026-02-06=0", "2026-02-07=0",
                                                "2026-02-08=0", "2026-02-09=0", "2026-02-10=0",
                                                "2026-02-11=2"};
        QTest::newRow("no revenue: zeros to today")
            << plainNow.toQDateTime() << QList<RevenueDay>{} << ""
            << QStringList{"2026-02-05=0", "2026-02-06=0", "2026-02-07=0", "2026-02-08=0",
                           "2026-02-09=0", "2026-02-10=0", "2026-02-11=0", "2026-02-12=0"};
        QTest::newRow("a day after today sorts last")
            << plainNow.toQDateTime() << QList<RevenueDay>{revenue(day(2026, 2, 14), "adm-a", 3)} << ""
            << QStringList{"2026-02-05=0", "2026-02-06=0", "2026-02-07=0", "2026-02-08=0", "2026-02-09=0",
                           "2026-02-10=0", "2026-02-11=0", "2026-02-12=0", "2026-02-14=3"};
        // The start lies at 23:00 on 4 March; its key is that date's midnight all the same.
        QTest::newRow("spring change inside")
            << springNow.toQDateTime()
            << QList<RevenueDay>{revenue(day(2026, 3, 4), "adm-a", 9), revenue(day(2026, 3, 9), "adm-a", 2),
                                 revenue(day(2026, 3, 11), "adm-a", 1)}
            << "" << QStringList{"2026-03-04=0", "2026-03-05=0", "2026-03-06=0", "2026-03-07=0",
                                 "2026-03-08=0", "2026-03-09=2", "2026-03-10=0", "2026-03-11=1"};
        QTest::newRow("autumn change inside")
            << DateTime::local(2026, 11, 5, 10).toQDateTime()
            << QList<RevenueDay>{revenue(day(2026, 11, 1), "adm-a", 2),
                                 revenue(DateTime::local(2026, 11, 2, 13), "adm-a", 1)}
            << ""
            << QStringList{"2026-10-29=0", "2026-10-30=0", "2026-10-31=0", "2026-11-01=2", "2026-11-02=1"};
    }
    void dailyEarnings() {
        QFETCH(QDateTime, now);
        QFETCH(QList<RevenueDay>, days);
        QFETCH(QString, pkg);
        QFETCH(QStringList, expected);
        fixedNow = DateTime::fromQDateTime(now);
        Snapshot s;
        s.apps = List<AppData>{app("com.a", "A")};
        s.admobApps = List<AdMobApp>{{"adm-a", "x", Text("com.a")}};
        s.revenue = List<RevenueDay>(std::vector<RevenueDay>(days.begin(), days.end()));
        const Metrics m = metricsOf(s);
        const auto got = pkg.isEmpty() ? m.dailyEarnings() : m.dailyEarnings(Text(pkg).view());
        QStringList text;
        for (const auto& [d, v] : got) {
            QCOMPARE(d, d.startOfDay()); // every key a local midnight
            text << dayKey(d).toQString() + "=" + QString::number(v);
        }
        QCOMPARE(text, expected);
    }

    void revenueFollowsTheClockPastMidnight() {
        Snapshot s;
        s.revenue = List<RevenueDay>{revenue(day(2026, 2, 5), "x", 1), revenue(day(2026, 2, 6), "x", 2)};
        fixedNow = plainNow;
        const Metrics m = metricsOf(s);
        QCOMPARE(m.totals().earnings, 3.0);
        fixedNow = DateTime::local(2026, 2, 13, 0, 0, 1);
        QCOMPARE(m.totals().earnings, 2.0);
        QCOMPARE(m.dailyEarnings().front().first, day(2026, 2, 6));
    }
};

int main(int argc, char** argv) {
    return test::runInZone<MetricsTest>(argc, argv, "America/New_York");
}

#include "metrics_test.moc"
