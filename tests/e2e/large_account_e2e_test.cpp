// An account of 2,000 apps through AdMob, signed in as the program does: the report of the
// refresh's 90 days is far larger than a JSON answer's cap and than one report AdMob returns
// whole.
#include "data/google/auth.h"
#include "data/google/authorized_client.h"
#include "data/google/production_sources.h"
#include "data/http/network_client.h"
#include "e2e/harness.h"

#include <QElapsedTimer>
#include <QTest>
#include <map>
#include <string>

using namespace veyra;
using veyra::e2e::Harness;

class LargeAccountE2eTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void twoThousandAppsKeepEveryRevenueDay() {
        sandbox::SandboxOptions options;
        options.apps = 2000;
        options.seed = 5;
        Harness h(options);
        const auto auth = std::make_shared<Auth>(h.files, h.sandbox.endpoints(), h.opener,
                                                 [] { return std::make_unique<NetworkClient>(); });
        test::await(auth->importClientJson(QString::fromUtf8(h.sandbox.clientJson())));
        const std::shared_ptr<AuthorizedClient> client = test::await(auth->signIn());
        ProductionSources sources(h.sandbox.endpoints());
        const std::unique_ptr<AdMobApi> admob = sources.admob(*client);
        // The refresh's window.
        const DateTime end = DateTime::now().startOfDay();
        const DateTime start = end.addSecs(-90LL * 24 * 3600);
        QElapsedTimer clock;
        clock.start();
        const AdMobResult result = test::await(admob->fetch(start, end));
        qInfo("AdMob of 2,000 apps: %zu revenue days in %lld ms", result.days.size(), clock.elapsed());
        client->close();
        const sandbox::Account& account = h.sandbox.account();
        QCOMPARE(result.apps.size(), account.admobApps().size());
        QCOMPARE(result.currency, Text("EUR"));

        // Every day an app earned on in the window arrives once, with its figures.
        std::map<std::pair<std::string, qint64>, const RevenueDay*> got;
        for (const RevenueDay& d : result.days) {
            const QDate day = d.day.toQDateTime().date();
            QVERIFY(got.emplace(std::pair(d.admobAppId.toStdString(), day.toJulianDay()), &d).second);
        }
        const QDate today = account.today();
        std::size_t expected = 0;
        for (const sandbox::AdMobAppDef& app : account.admobApps()) {
            for (QDate day = today.addDays(-90); day <= today; day = day.addDays(1)) {
                const auto figures = account.revenue(app, day);
                if (!figures) continue;
                ++expected;
                const auto it = got.find({app.appId.toStdString(), day.toJulianDay()});
                QVERIFY2(it != got.end(), qPrintable(app.appId + QLatin1Char(' ') + day.toString()));
                QCOMPARE(it->second->impressions, std::int64_t(figures->impressions));
            }
        }
        QCOMPARE(got.size(), expected);
        QVERIFY(expected > 150000); // more rows than one report of AdMob holds

        // In windows, each answer still past the cap of a JSON answer.
        int reports = 0;
        for (const sandbox::ServedRequest& r : h.sandbox.log())
            if (r.path.endsWith(QStringLiteral("networkReport:generate"))) {
                ++reports;
                qInfo("report %d: %lld bytes", reports, r.bytes);
                QCOMPARE(r.status, 200);
                if (reports == 1)
                    QVERIFY2(r.bytes > HttpRequest::maxJsonBody, qPrintable(QString::number(r.bytes)));
            }
        QVERIFY(reports >= 2);
    }
};

QTEST_GUILESS_MAIN(LargeAccountE2eTest)
#include "large_account_e2e_test.moc"
