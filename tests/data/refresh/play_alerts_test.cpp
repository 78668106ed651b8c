#include "data/refresh/alerts.h"
#include "data/refresh/play_alerts.h"
#include "figures/play_figures.h"
#include "figures/status_info.h"
#include "kit/records.h"
#include "l10n.h"

#include <QTest>

using namespace veyra;

Q_DECLARE_METATYPE(veyra::TrackRelease)

namespace {

const DateTime kNow = DateTime::local(2025, 3, 30, 9);    // the refresh
const DateTime kBefore = DateTime::local(2025, 3, 29, 9); // the one before it

TrackRelease staged(const char* status, std::optional<double> fraction, const char* code = "20") {
    return TrackRelease{"production", status, Text("2.0"), List<Text>{code}, fraction};
}

AppData withRelease(TrackRelease r) {
    AppData a = test::app("com.a", "Alpha", AppStatus::live);
    a.releases = {std::move(r)};
    return a;
}

// 28 days at `earlier` then 28 days at `recent`, ending the day before `today`.
List<RatingDay> ratings(double earlier, double recent, DateTime today) {
    std::vector<RatingDay> days;
    for (int i = 56; i >= 1; --i)
        days.push_back({today.addSecs(-i * 86400LL), i > 28 ? earlier : recent, 4.3});
    return days;
}

// A week of one version's crash rate, and the app's own rate that week.
AppData withVersion(double versionCrash, double appCrash) {
    AppData a = test::app("com.a", "Alpha", AppStatus::live);
    std::vector<VersionVitalsDay> versions;
    std::vector<VitalsDay> vitals;
    for (int i = 1; i <= 7; ++i) {
        const DateTime d = kNow.startOfDay().addSecs(-i * 86400LL);
        versions.push_back({d, "21", versionCrash, 0.001, 200});
        versions.push_back({d, "20", 0.002, 0.001, 800});
        vitals.push_back(test::vitalsDay(d, appCrash, 0.001, 1000));
    }
    a.versionVitals = List<VersionVitalsDay>(std::move(versions));
    a.vitals = List<VitalsDay>(std::move(vitals));
    return a;
}

QStringList titles(const std::vector<Alert>& alerts) {
    QStringList out;
    for (const Alert& a : alerts)
        out << a.title + QStringLiteral(" | ") + a.body;
    return out;
}

} // namespace

class PlayAlertsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { L10n::setLang(AppLang::en); }

    void rolloutLabels_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<double>("fraction"); // negative: none
        QTest::addColumn<QString>("label");   // empty: none
        QTest::newRow("rolling out") << "inProgress" << 0.2 << "rolling out to 20 %";
        QTest::newRow("small stage") << "inProgress" << 0.005 << "rolling out to 0.5 %";
        QTest::newRow("halted") << "halted" << 0.2 << "halted at 20 %";
        QTest::newRow("no share") << "inProgress" << -1.0 << "";
        QTest::newRow("completed") << "completed" << 1.0 << "";
        QTest::newRow("small stage tr") << "inProgress" << 0.005 << "%0.5 kullanıcıya dağıtılıyor";
        QTest::newRow("halted tr") << "halted" << 0.2 << "%20 düzeyinde durduruldu";
    }
    void rolloutLabels() {
        QFETCH(QString, status);
        QFETCH(double, fraction);
        QFETCH(QString, label);
        if (QByteArray(QTest::currentDataTag()).endsWith(" tr")) {
            L10n::setLang(AppLang::tr);
            QCOMPARE(rolloutLabel(staged(qPrintable(status), fraction)).value_or(QString()), label);
            return;
        }
        const TrackRelease r =
            staged(qPrintable(status), fraction < 0 ? std::nullopt : std::optional(fraction));
        QCOMPARE(rolloutLabel(r).value_or(QString()), label);
        if (!label.isEmpty()) QCOMPARE(releaseLabel(r), "Production · 2.0 (20) · " + label);
    }

    void rolloutChanges_data() {
        QTest::addColumn<TrackRelease>("was");
        QTest::addColumn<TrackRelease>("now");
        QTest::addColumn<QString>("alert"); // empty: none
        QTest::newRow("widened") << staged("inProgress", 0.2) << staged("inProgress", 0.5)
                                 << "Alpha: rollout changed | Production · 2.0 (20) · rolling out to 50 %";
        QTest::newRow("halted") << staged("inProgress", 0.2) << staged("halted", 0.2)
                                << "Alpha: rollout halted | Production · 2.0 (20) · halted at 20 %";
        QTest::newRow("unchanged") << staged("inProgress", 0.2) << staged("inProgress", 0.2) << "";
        QTest::newRow("still halted") << staged("halted", 0.2) << staged("halted", 0.2) << "";
        QTest::newRow("a new release starts")
            << staged("completed", std::nullopt, "19") << staged("inProgress", 0.1) << "";
        QTest::newRow("finished") << staged("inProgress", 0.5) << staged("completed", std::nullopt) << "";
    }
    void rolloutChanges() {
        QFETCH(TrackRelease, was);
        QFETCH(TrackRelease, now);
        QFETCH(QString, alert);
        const auto alerts = playAlerts("Alpha", withRelease(was), withRelease(now), kBefore, kNow);
        QCOMPARE(titles(alerts), alert.isEmpty() ? QStringList() : QStringList{alert});
    }

    void ratingDrops_data() {
        QTest::addColumn<double>("earlier");
        QTest::addColumn<double>("recent");
        QTest::addColumn<double>("recentBefore"); // the last 28 days as the previous refresh saw them
        QTest::addColumn<bool>("alert");
        QTest::newRow("falls 0.3") << 4.5 << 4.2 << 4.5 << true;
        QTest::newRow("falls exactly 0.2") << 4.5 << 4.3 << 4.5 << true;
        QTest::newRow("falls 0.15") << 4.5 << 4.35 << 4.5 << false;
        QTest::newRow("rises") << 4.0 << 4.6 << 4.0 << false;
        QTest::newRow("had fallen already") << 4.5 << 4.2 << 4.1 << false;
    }
    void ratingDrops() {
        QFETCH(double, earlier);
        QFETCH(double, recent);
        QFETCH(double, recentBefore);
        QFETCH(bool, alert);
        AppData was = test::app("com.a", "Alpha"), now = was;
        was.ratingDays = ratings(earlier, recentBefore, kBefore.startOfDay());
        now.ratingDays = ratings(earlier, recent, kNow.startOfDay());
        const auto alerts = playAlerts("Alpha", was, now, kBefore, kNow);
        QCOMPARE(alerts.size(), size_t(alert));
        if (alert) {
            QCOMPARE(alerts[0].title, QStringLiteral("Alpha: rating falling"));
            QVERIFY2(alerts[0].body.startsWith("Daily average of the last 28 days " +
                                               QString::number(recent, 'f', 2)),
                     qPrintable(alerts[0].body));
        }
    }

    void ratingDropNeedsBothSpans() {
        AppData a = test::app("com.a", "Alpha");
        std::vector<RatingDay> recentOnly;
        for (int i = 1; i <= 28; ++i)
            recentOnly.push_back({kNow.startOfDay().addSecs(-i * 86400LL), 1.0, 4.0});
        a.ratingDays = List<RatingDay>(std::move(recentOnly));
        QVERIFY(!ratingDrop(a.ratingDays, kNow.startOfDay(), 28));
        QVERIFY(playAlerts("Alpha", test::app("com.a", "Alpha"), a, kBefore, kNow).empty());
    }

    void versionCrossings_data() {
        QTest::addColumn<double>("wasVersion");
        QTest::addColumn<double>("nowVersion");
        QTest::addColumn<double>("appRate");
        QTest::addColumn<bool>("alert");
        QTest::newRow("the version crosses, the app does not") << 0.005 << 0.015 << 0.004 << true;
        QTest::newRow("the app crosses too") << 0.005 << 0.015 << 0.012 << false;
        QTest::newRow("was above already") << 0.013 << 0.015 << 0.004 << false;
        QTest::newRow("below") << 0.005 << 0.008 << 0.004 << false;
    }
    void versionCrossings() {
        QFETCH(double, wasVersion);
        QFETCH(double, nowVersion);
        QFETCH(double, appRate);
        QFETCH(bool, alert);
        const auto alerts = playAlerts("Alpha", withVersion(wasVersion, appRate),
                                       withVersion(nowVersion, appRate), kBefore, kNow);
        QCOMPARE(alerts.size(), size_t(alert));
        if (alert)
            QCOMPARE(titles(alerts)[0],
                     QStringLiteral("Alpha: version 21 crash rate above threshold | 1.50% "
                                    "(Play threshold 1.09%); the app as a whole is below it. "
                                    "See the Stability tab."));
    }

    void versionRatesWeighByUsers() {
        const DateTime d1 = DateTime::local(2025, 3, 1), d2 = DateTime::local(2025, 3, 2);
        const List<VersionVitalsDay> days{{d1, "9", 0.01, std::nullopt, 100},
                                          {d2, "9", 0.04, 0.002, 300},
                                          {d2, "10", std::nullopt, 0.001, 50},
                                          {d1, "beta", 0.5, 0.5, 5}};
        const auto rates = versionRatesSince(days, d1);
        QCOMPARE(rates.size(), size_t(3));
        QCOMPARE(rates[0].versionCode, Text("10")); // newest first, a code that is not a number last
        QVERIFY(!rates[0].crashRate);
        QCOMPARE(rates[1].versionCode, Text("9"));
        QCOMPARE(*rates[1].crashRate, (0.01 * 100 + 0.04 * 300) / 400);
        QCOMPARE(*rates[1].anrRate, 0.002);
        QCOMPARE(rates[1].users, std::optional<std::int64_t>(300));
        QCOMPARE(rates[2].versionCode, Text("beta"));
        QCOMPARE(versionRatesSince(days, d2).size(), size_t(2)); // the range drops day 1's "beta"
    }

    void diffCarriesTheAppId() {
        AppData was = withRelease(staged("inProgress", 0.2)), now = withRelease(staged("halted", 0.2));
        const auto alerts =
            diffSnapshots(test::snapshotOf({was}, kBefore.toUtc()), test::snapshotOf({now}, kNow.toUtc()),
                          [](AppStatus s) { return statusLabel(s); });
        QCOMPARE(alerts.size(), size_t(1));
        QCOMPARE(alerts[0].appId, std::optional<QString>(QStringLiteral("com.a")));
        QCOMPARE(alerts[0].title, QStringLiteral("Alpha: rollout halted"));
    }
};

QTEST_GUILESS_MAIN(PlayAlertsTest)
#include "play_alerts_test.moc"
