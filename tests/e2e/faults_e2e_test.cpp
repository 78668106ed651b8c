// A refresh against a sandbox where 30 % of the data requests fail (503, 429, dropped
// or stalled connections): it still completes, and the error map names exactly the
// sources whose attempts all failed.
#include "data/appstore/appstore_api.h"
#include "data/google/auth.h"
#include "data/google/auth_api.h"
#include "data/google/production_sources.h"
#include "data/http/network_client.h"
#include "data/refresh/appstore_assembly.h"
#include "data/refresh/notifier.h"
#include "e2e/harness.h"

#include <QTest>
#include <algorithm>
#include <functional>
#include <map>

using namespace veyra;
using veyra::e2e::Harness;
using veyra::sandbox::ServedRequest;

namespace {

struct Family {
    bool retried = true; // Google calls get three attempts; App Store errors with a status do not
    std::function<bool(const ServedRequest&)> member;
    std::function<bool(const ServedRequest&)> opener; // first request of every attempt, when fixed
};

QString queryValue(const ServedRequest& r, const QString& key) {
    for (const auto& [k, v] : r.query)
        if (k == key) return v;
    return {};
}

} // namespace

class FaultsE2eTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void refreshCompletesAndRecordsOnlyExhaustedSources() {
        sandbox::SandboxOptions options;
        options.seed = 5;
        options.faultRate = 0.3;
        options.stallMs = 200;
        Harness h(options);

        // The program's wiring, with the waits between attempts shortened.
        const Endpoints endpoints = h.sandbox.endpoints();
        auto plain = [] { return std::unique_ptr<HttpClient>(std::make_unique<NetworkClient>()); };
        auto auth = std::make_shared<Auth>(h.files, endpoints, h.opener, plain);
        auto repository =
            std::make_shared<Repository>(h.files, std::make_shared<ProductionSources>(endpoints));
        const AppStoreApiFactory appStore = appStoreConnect(endpoints.appStoreConnect);
        repository->setAppStoreStep(appStoreStep(*repository, appStore));
        int waits = 0;
        repository->setWait([&waits](int) -> QCoro::Task<> {
            ++waits;
            co_return;
        });
        DashboardCubit::Options cubitOptions;
        cubitOptions.website = endpoints.website;
        cubitOptions.plainClient = plain;
        cubitOptions.appStore = appStore;
        DashboardCubit cubit(authApi(auth), repository, std::make_shared<SystemNotifier>(h.notifications),
                             QStringLiteral("0.1.0"), cubitOptions);
        test::await(cubit.start());
        test::await(cubit.importClient(QString::fromUtf8(h.sandbox.clientJson())));
        test::await(cubit.signIn());

        QCOMPARE(cubit.state().phase, Phase::ready);
        QVERIFY(!cubit.state().refreshing);
        QVERIFY2(!cubit.state().message, qPrintable(cubit.state().message.value_or(QString())));
        const SnapshotPtr snapshot = h.stored();
        QVERIFY(snapshot);
        QVERIFY(waits > 0);
        int faults = 0;
        for (const auto& r : h.sandbox.log())
            faults += !r.fault.isEmpty();
        QVERIFY(faults > 20);

        // Which requests belong to which source label.
        std::map<QString, Family> families;
        const auto path = [](const QString& p) {
            return [p](const ServedRequest& r) { return r.path == p; };
        };
        const auto prefix = [](const QString& p) {
            return [p](const ServedRequest& r) { return r.path.startsWith(p); };
        };
        families[QStringLiteral("Play app list")] = {true, path(QStringLiteral("/v1beta1/apps:search")),
                                                     path(QStringLiteral("/v1beta1/apps:search"))};
        families[QStringLiteral("AdMob")] = {
            true, [](const ServedRequest& r) { return r.service == QLatin1String("admob"); },
            path(QStringLiteral("/v1/accounts"))};
        const QDate start = h.sandbox.account().today().addDays(-90);
        for (const auto& app : h.sandbox.account().apps()) {
            if (app.isIos()) {
                const QString base = QStringLiteral("/v1/apps/") + app.appleId;
                families[QStringLiteral("App Store versions · ") + app.title] = {
                    false, path(base + QStringLiteral("/appStoreVersions")), {}};
                families[QStringLiteral("App Store reviews · ") + app.title] = {
                    false, path(base + QStringLiteral("/customerReviews")), {}};
                continue;
            }
            const QString p = app.package;
            const QString publisher = QStringLiteral("/androidpublisher/v3/applications/") + p;
            families[QStringLiteral("Store page · ") + app.title] = {
                true,
                [p](const ServedRequest& r) {
                    return r.service == QLatin1String("playstore") &&
                           queryValue(r, QStringLiteral("id")) == p;
                },
                {}};
            families[QStringLiteral("Releases · ") + app.title] = {
                true, prefix(publisher + QStringLiteral("/edits")), [publisher](const ServedRequest& r) {
                    return r.method == "POST" && r.path == publisher + QStringLiteral("/edits");
                }};
            const QString firstMonth = QStringLiteral("installs_%1_%2_overview.csv")
                                           .arg(p, start.toString(QStringLiteral("yyyyMM")));
            families[QStringLiteral("Installs · ") + app.title] = {
                true,
                [p](const ServedRequest& r) {
                    return r.service == QLatin1String("storage") &&
                           r.path.contains(QStringLiteral("installs_") + p + u'_');
                },
                [firstMonth](const ServedRequest& r) { return r.path.endsWith(firstMonth); }};
            families[QStringLiteral("Stability · ") + app.title] = {
                true,
                [p](const ServedRequest& r) {
                    return r.path.startsWith(QStringLiteral("/v1beta1/apps/%1/crashRateMetricSet").arg(p)) ||
                           r.path.startsWith(QStringLiteral("/v1beta1/apps/%1/anrRateMetricSet").arg(p));
                },
                path(QStringLiteral("/v1beta1/apps/%1/crashRateMetricSet").arg(p))};
            const QString firstRatings =
                QStringLiteral("ratings_%1_%2_overview.csv").arg(p, start.toString(QStringLiteral("yyyyMM")));
            families[QStringLiteral("Ratings · ") + app.title] = {
                true,
                [p](const ServedRequest& r) {
                    return r.service == QLatin1String("storage") &&
                           r.path.contains(QStringLiteral("ratings_") + p + u'_');
                },
                [firstRatings](const ServedRequest& r) { return r.path.endsWith(firstRatings); }};
            // The version queries share the rate sets' paths (and freshness) with the daily rates.
            families[QStringLiteral("Version rates · ") + app.title] = {
                true,
                [p](const ServedRequest& r) {
                    return r.path.startsWith(QStringLiteral("/v1beta1/apps/%1/crashRateMetricSet").arg(p)) ||
                           r.path.startsWith(QStringLiteral("/v1beta1/apps/%1/anrRateMetricSet").arg(p));
                },
                {}};
            families[QStringLiteral("Errors · ") + app.title] = {
                true, path(QStringLiteral("/v1beta1/apps/%1/errorIssues:search").arg(p)),
                path(QStringLiteral("/v1beta1/apps/%1/errorIssues:search").arg(p))};
            families[QStringLiteral("Reviews · ") + app.title] = {
                true, path(publisher + QStringLiteral("/reviews")),
                path(publisher + QStringLiteral("/reviews"))};
        }
        families[QStringLiteral("App Store app list")] = {false, path(QStringLiteral("/v1/apps")), {}};
        families[QStringLiteral("App Store downloads")] = {
            false, path(QStringLiteral("/v1/salesReports")), {}};

        // Retries come out of one budget for the refresh: all of it may be spent, never more.
        int playApps = 0;
        for (const auto& app : h.sandbox.account().apps())
            playApps += !app.isIos();
        const int budget = Repository::retryBudget(playApps);
        QVERIFY2(waits <= budget, qPrintable(QStringLiteral("%1 waits, budget %2").arg(waits).arg(budget)));

        QStringList recorded;
        for (const auto& [label, message] : snapshot->errors)
            recorded << label.toQString();
        int exhaustedSeen = 0;
        const bool budgetSpent = waits >= budget;
        for (const auto& [label, family] : families) {
            int faulted = 0;
            std::vector<const ServedRequest*> attempts;
            for (const auto& r : h.sandbox.log()) {
                if (!family.member(r)) continue;
                faulted += !r.fault.isEmpty();
                if (family.opener && family.opener(r)) attempts.push_back(&r);
            }
            const bool failed = recorded.contains(label);
            // A request can die on a kept-alive connection that a dropped answer closed, before the
            // sandbox sees it. Once the budget is spent nothing retries it, so such a source fails
            // with no fault of its own, and says the connection closed.
            const bool diedUnseen = failed && budgetSpent && faulted == 0 &&
                                    snapshot->errors.find(label.toStdString())
                                        ->toQString()
                                        .contains(QLatin1String("Connection closed"));
            // A recorded source had faults: three of them where every attempt is retried, while
            // the refresh's retry budget lasts.
            if (failed && !diedUnseen)
                QVERIFY2(faulted >= (family.retried && !budgetSpent ? 3 : 1), qPrintable(label));
            // A source that saw no fault has its data.
            if (faulted == 0 && !diedUnseen) QVERIFY2(!failed, qPrintable(label));
            // An attempt whose first request failed is followed by another attempt or by the
            // recorded failure: a source whose last opening request failed was given up.
            if (!attempts.empty() && !attempts.back()->fault.isEmpty()) {
                ++exhaustedSeen;
                QVERIFY2(failed, qPrintable(label));
            }
            // At most three attempts. Qt resends a request once by itself when a kept-alive
            // connection closes under it, so every dropped opener may add one request.
            const auto resent = std::count_if(attempts.begin(), attempts.end(), [](auto* r) {
                return r->fault == QLatin1String("drop") || r->fault == QLatin1String("stall");
            });
            if (family.opener) QVERIFY2(qsizetype(attempts.size()) <= 3 + resent, qPrintable(label));
        }
        QVERIFY(!recorded.isEmpty()); // at 30 % some source always runs out of attempts
        for (const QString& label : recorded)
            QVERIFY2(families.count(label), qPrintable(QStringLiteral("unexpected label ") + label));
        qInfo("faulted requests %d, recorded sources %lld, exhausted openers %d", faults,
              qlonglong(recorded.size()), exhaustedSeen);
        cubit.close();
    }
};

QTEST_GUILESS_MAIN(FaultsE2eTest)
#include "faults_e2e_test.moc"
