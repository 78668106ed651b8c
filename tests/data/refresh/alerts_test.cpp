#include "data/refresh/alerts.h"
#include "data/refresh/notifier.h"
#include "figures/status_info.h"
#include "kit/await.h"
#include "kit/fakes.h"
#include "kit/records.h"
#include "l10n.h"

#include <QTest>

using namespace veyra;

namespace {

using test::review;
using test::snapshotOf;

AppData appWith(AppStatus status, std::vector<Review> reviews = {}, std::vector<VitalsDay> vitals = {}) {
    AppData a = test::app("com.a", "Alpha", status);
    a.reviews = List<Review>(std::move(reviews));
    a.vitals = List<VitalsDay>(std::move(vitals));
    return a;
}

// Seven days at one crash rate and user count, the newest first at `day`.
std::vector<VitalsDay> week(double rate, std::optional<std::int64_t> users = 100, int day = 20) {
    std::vector<VitalsDay> days;
    for (int i = 0; i < 7; ++i)
        days.push_back(VitalsDay{DateTime::local(2025, 3, day - i), {}, rate, {}, {}, users});
    return days;
}

// No alert when `title` is empty, else exactly one about com.a with this title and body.
void expectAlert(const std::vector<Alert>& alerts, const QString& title, const QString& body) {
    if (title.isEmpty()) {
        QVERIFY(alerts.empty());
        return;
    }
    QCOMPARE(alerts.size(), size_t(1));
    QCOMPARE(alerts[0].title, title);
    QCOMPARE(alerts[0].body, body);
    QCOMPARE(alerts[0].appId, std::optional<QString>(QStringLiteral("com.a")));
}

} // namespace

class AlertsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { L10n::setLang(AppLang::en); }

    void statusChanges_data() {
        QTest::addColumn<int>("was");
        QTest::addColumn<int>("now");
        QTest::addColumn<QString>("title"); // empty: no alert
        QTest::addColumn<QString>("body");
        using S = AppStatus;
        QTest::newRow("pending to live") << int(S::pending) << int(S::live) << "Alpha is live 🎉"
                                         << "The app now shows up on Google Play.";
        QTest::newRow("unknown to live") << int(S::unknown) << int(S::live) << ""
                                         << "";
        QTest::newRow("live to unknown") << int(S::live) << int(S::unknown) << ""
                                         << "";
        QTest::newRow("live to removed")
            << int(S::live) << int(S::removed) << "Alpha left the store"
            << "It may be suspended or unpublished. Play Console → Policy status.";
        QTest::newRow("live to testing") << int(S::live) << int(S::testing) << "Alpha: status changed"
                                         << "Live → Testing";
        QTest::newRow("same") << int(S::draft) << int(S::draft) << ""
                              << "";
    }
    void statusChanges() {
        QFETCH(int, was);
        QFETCH(int, now);
        QFETCH(QString, title);
        QFETCH(QString, body);
        const auto alerts = diffSnapshots(snapshotOf({appWith(AppStatus(was))}),
                                          snapshotOf({appWith(AppStatus(now))}), statusLabel);
        expectAlert(alerts, title, body);
    }

    // "" for no phased release, else "version/state/day".
    void phasedReleases_data() {
        QTest::addColumn<QString>("was");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("title"); // empty: no alert
        QTest::addColumn<QString>("body");
        QTest::newRow("pauses") << "1.4/ACTIVE/3"
                                << "1.4/PAUSED/3"
                                << "Alpha: phased release paused"
                                << "Version 1.4 stopped on day 3. Resume it in App Store Connect.";
        QTest::newRow("completes") << "1.4/ACTIVE/6"
                                   << "1.4/COMPLETE/7"
                                   << "Alpha: phased release complete"
                                   << "Version 1.4 now goes to every user with automatic updates.";
        QTest::newRow("paused, then released to all")
            << "1.4/PAUSED/3"
            << "1.4/COMPLETE/7"
            << "Alpha: phased release complete"
            << "Version 1.4 now goes to every user with automatic updates.";
        QTest::newRow("moves on a day") << "1.4/ACTIVE/3"
                                        << "1.4/ACTIVE/4"
                                        << ""
                                        << "";
        QTest::newRow("resumes") << "1.4/PAUSED/3"
                                 << "1.4/ACTIVE/3"
                                 << ""
                                 << "";
        QTest::newRow("first seen paused") << ""
                                           << "1.4/PAUSED/3"
                                           << ""
                                           << "";
        QTest::newRow("a new version's release") << "1.3/COMPLETE/7"
                                                 << "1.4/PAUSED/2"
                                                 << ""
                                                 << "";
    }
    void phasedReleases() {
        QFETCH(QString, was);
        QFETCH(QString, now);
        QFETCH(QString, title);
        QFETCH(QString, body);
        const auto withPhased = [](const QString& text) {
            AppData a = appWith(AppStatus::live);
            const QStringList p = text.split(QLatin1Char('/'));
            if (p.size() == 3) a.phasedRelease = PhasedRelease{Text(p[0]), Text(p[1]), p[2].toLongLong()};
            return a;
        };
        const auto alerts =
            diffSnapshots(snapshotOf({withPhased(was)}), snapshotOf({withPhased(now)}), statusLabel);
        expectAlert(alerts, title, body);
    }

    void newReviews_data() {
        QTest::addColumn<QStringList>("fresh"); // "stars:text"
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        const QString long200 = QString(200, QLatin1Char('x'));
        QTest::newRow("one") << QStringList{"4:  Nice app \n"} << "Alpha: 1 new review"
                             << "★4 · Nice app";
        QTest::newRow("two") << QStringList{"5:a", "2:b"} << "Alpha: 2 new reviews"
                             << "★5 ★2";
        QTest::newRow("cut at 120") << QStringList{"3:" + long200} << "Alpha: 1 new review"
                                    << "★3 · " + QString(120, QLatin1Char('x')) + "…";
        QTest::newRow("exactly 120") << QStringList{"3:" + QString(120, QLatin1Char('y'))}
                                     << "Alpha: 1 new review"
                                     << "★3 · " + QString(120, QLatin1Char('y'));
        QTest::newRow("emoji counted as characters")
            << QStringList{"1:" +
                           QString(121, QLatin1Char('.')).replace(QLatin1Char('.'), QStringLiteral("😀"))}
            << "Alpha: 1 new review"
            << "★1 · " + QString(120, QLatin1Char('.')).replace(QLatin1Char('.'), QStringLiteral("😀")) + "…";
    }
    void newReviews() {
        QFETCH(QStringList, fresh);
        QFETCH(QString, title);
        QFETCH(QString, body);
        std::vector<Review> after{review("old", 5, QStringLiteral("kept"))};
        int n = 0;
        for (const QString& f : fresh)
            after.push_back(
                review(QByteArray::number(++n).constData(), f.section(':', 0, 0).toInt(), f.section(':', 1)));
        const auto alerts = diffSnapshots(snapshotOf({appWith(AppStatus::live, {review("old", 5, "kept")})}),
                                          snapshotOf({appWith(AppStatus::live, after)}), statusLabel);
        QCOMPARE(alerts.size(), size_t(1));
        QCOMPARE(alerts[0].title, title);
        QCOMPARE(alerts[0].body, body);
    }

    void turkishReviewTitle() {
        L10n::setLang(AppLang::tr);
        const auto alerts = diffSnapshots(
            snapshotOf({appWith(AppStatus::live)}),
            snapshotOf({appWith(AppStatus::live, {review("n", 5, "a"), review("m", 1, "b")})}), statusLabel);
        QCOMPARE(alerts.at(0).title, QStringLiteral("Alpha: 2 yeni yorum"));
    }

    void thresholdCrossings_data() {
        QTest::addColumn<double>("before");
        QTest::addColumn<double>("after");
        QTest::addColumn<bool>("alert");
        QTest::newRow("crosses") << 0.0100 << 0.0110 << true;
        QTest::newRow("stays above") << 0.0120 << 0.0110 << false;
        QTest::newRow("stays below") << 0.0050 << 0.0100 << false;
        QTest::newRow("exactly at threshold") << 0.0100 << 0.0109 << true;
    }
    void thresholdCrossings() {
        QFETCH(double, before);
        QFETCH(double, after);
        QFETCH(bool, alert);
        const auto alerts =
            diffSnapshots(snapshotOf({appWith(AppStatus::live, {}, week(before))}),
                          snapshotOf({appWith(AppStatus::live, {}, week(after))}), statusLabel);
        QCOMPARE(alerts.size(), size_t(alert ? 1 : 0));
        if (alert) {
            QCOMPARE(alerts[0].title, QStringLiteral("Alpha: Crash rate above threshold"));
            QCOMPARE(alerts[0].body, QStringLiteral("%1% (Play threshold 1.09%). See the Stability tab.")
                                         .arg(QString::number(after * 100, 'f', 2)));
        }
    }

    void anrAfterCrashInTurkish() {
        L10n::setLang(AppLang::tr);
        std::vector<VitalsDay> bad = week(0.0135);
        for (auto& d : bad)
            d.anrRate = 0.005;
        const auto alerts =
            diffSnapshots(snapshotOf({appWith(AppStatus::live, {review("a", 1, "x")})}),
                          snapshotOf({appWith(AppStatus::draft, {review("b", 2, "y")}, bad)}), statusLabel);
        QCOMPARE(alerts.size(), size_t(4));
        QCOMPARE(alerts[0].body, QStringLiteral("Yayında → Taslak"));
        QCOMPARE(alerts[1].title, QStringLiteral("Alpha: 1 yeni yorum"));
        QCOMPARE(alerts[2].title, QStringLiteral("Alpha: Çökme oranı eşiğin üstünde"));
        QCOMPARE(alerts[2].body, QStringLiteral("%1.35 (Play eşiği %1.09). Kararlılık sekmesine bak."));
        QCOMPARE(alerts[3].title, QStringLiteral("Alpha: ANR oranı eşiğin üstünde"));
    }

    void newAndVanishedAppsNeverAlert() {
        AppData other = appWith(AppStatus::live, {review("r", 1, "x")});
        other.app.id = "com.new";
        const auto alerts =
            diffSnapshots(snapshotOf({appWith(AppStatus::pending)}), snapshotOf({other}), statusLabel);
        QVERIFY(alerts.empty());
    }

    void recentRateWeights() {
        auto crash = [](const VitalsDay& d) { return d.userCrashRate ? d.userCrashRate : d.crashRate; };
        // Newest 7 of 9 days, in any stored order; weights are users, 1 without a count.
        std::vector<VitalsDay> days = week(0.02, 100);
        days[0].userCrashRate = 0.01;
        days[1].users = std::nullopt; // weighs 1
        days[2].users = 0;            // adds nothing
        days[3].userCrashRate = std::nullopt;
        days[3].crashRate = 0.04;             // the plain rate stands in
        days[4].userCrashRate = std::nullopt; // no value at all
        days.push_back(VitalsDay{DateTime::local(2025, 3, 1), {}, 9.0, {}, {}, 1000}); // older than the 7
        std::reverse(days.begin(), days.end());
        const double expected = (0.01 * 100 + 0.02 * 1 + 0.04 * 100 + 0.02 * 100 + 0.02 * 100) / 401;
        const auto rate = recentRate(List<VitalsDay>(days), crash);
        QVERIFY(rate);
        QVERIFY(qAbs(*rate - expected) < 1e-12);

        QVERIFY(!recentRate(List<VitalsDay>(week(0.02, 0)), crash)); // only zero-user days
        QVERIFY(!recentRate(List<VitalsDay>{}, crash));
    }

    // A click on a notification names its app; the summary and unknown ids name none.
    void clickedNotificationNamesItsApp() {
        auto service = std::make_shared<test::FakeNotifications>();
        const auto notifier = std::make_shared<SystemNotifier>(service);
        QStringList opened;
        notifier->setOpenApp([&opened](const QString& id) { opened << id; });
        test::await(notifier->init());
        test::await(notifier->show({Alert{QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("com.a")},
                                    Alert{QStringLiteral("t"), QStringLiteral("b"), std::nullopt}}));
        service->click(1);
        service->click(7);
        service->click(0);
        QCOMPARE(opened, QStringList{QStringLiteral("com.a")});
    }

    // Texts from outside reach the bubble on one line.
    void notificationTextsLoseControlCharacters() {
        auto service = std::make_shared<test::FakeNotifications>();
        const auto notifier = std::make_shared<SystemNotifier>(service);
        test::await(notifier->init());
        test::await(notifier->show({Alert{QStringLiteral("Süper\tReklamlar"),
                                          QStringLiteral("line\nbreak\r\x01") + QStringLiteral("end\u2028x"),
                                          QStringLiteral("app")}}));
        QCOMPARE(service->posts.size(), size_t(1));
        QCOMPARE(service->posts[0].title, QStringLiteral("Süper Reklamlar"));
        QCOMPARE(service->posts[0].body, QStringLiteral("line break  end x"));
    }

    void notifierCollapsesAndNumbers() {
        auto service = std::make_shared<test::FakeNotifications>();
        const auto notifier = std::make_shared<SystemNotifier>(service);
        std::vector<Alert> seven;
        for (int i = 0; i < 7; ++i)
            seven.push_back(
                Alert{QStringLiteral("t%1").arg(i), QStringLiteral("b%1").arg(i), QStringLiteral("app")});
        test::await(notifier->show(seven)); // before init: nothing
        QVERIFY(service->posts.empty());

        test::await(notifier->init());
        QVERIFY(notifier->enabled());
        test::await(notifier->show(seven));
        QCOMPARE(service->posts.size(), size_t(4));
        QCOMPARE(service->posts[2].title, QStringLiteral("t2"));
        QCOMPARE(service->posts[3].title, QStringLiteral("+4 more changes"));
        QCOMPARE(service->posts[3].body, QStringLiteral("Details in Veyra."));

        seven.resize(4); // four are posted as four
        test::await(notifier->show(seven));
        QCOMPARE(service->posts.size(), size_t(8));
        QCOMPARE(service->posts[7].title, QStringLiteral("t3"));
        for (int i = 0; i < 8; ++i)
            QCOMPARE(service->posts[size_t(i)].id, i);

        L10n::setLang(AppLang::tr);
        seven.resize(5);
        QCOMPARE(SystemNotifier::collapse(seven).back().title, QStringLiteral("+2 değişiklik daha"));

        service->permitted = false;
        test::await(notifier->show(seven));
        QCOMPARE(service->posts.size(), size_t(8));
    }

    void notifierWithoutService() {
        auto service = std::make_shared<test::FakeNotifications>();
        service->available = false;
        const auto off = std::make_shared<SystemNotifier>(service);
        test::await(off->init());
        QVERIFY(!off->enabled());
        const auto none = std::make_shared<SystemNotifier>(nullptr);
        test::await(none->init());
        test::await(none->show({Alert{"a", "b", {}}}));
        QVERIFY(!none->enabled());
    }
};

QTEST_GUILESS_MAIN(AlertsTest)
#include "alerts_test.moc"
