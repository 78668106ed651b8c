// The program's own sources against the sandbox: sign-in through the consent opener,
// then every source reads what the generated account holds.
#include "data/appstore/appstore_source.h"
#include "data/google/auth.h"
#include "data/google/production_sources.h"
#include "data/google/review_reports_source.h"
#include "data/http/network_client.h"
#include "data/store/local_files.h"
#include "data/store/settings.h"
#include "figures/format.h"
#include "kit/await.h"
#include "sandbox/consent_opener.h"
#include "sandbox/sandbox.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace veyra;
using veyra::sandbox::ConsentOpener;
using veyra::sandbox::Sandbox;
using veyra::sandbox::SandboxOptions;

namespace {

DateTime localDay(QDate d) {
    return DateTime::local(d.year(), d.month(), d.day());
}

} // namespace

class SandboxContractTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Sandbox> sandbox;
    QTemporaryDir dir;
    std::shared_ptr<LocalFiles> files;
    std::shared_ptr<ConsentOpener> opener;
    QStringList printed;

    std::shared_ptr<Auth> makeAuth() {
        return std::make_shared<Auth>(files, sandbox->endpoints(), opener,
                                      [] { return std::make_unique<NetworkClient>(); });
    }

private Q_SLOTS:
    void init() {
        SandboxOptions o;
        o.seed = 3;
        sandbox = std::make_unique<Sandbox>(o);
        QVERIFY(sandbox->start());
        QVERIFY(dir.isValid());
        files = test::await(LocalFiles::openAt(dir.path() + QStringLiteral("/data")));
        printed.clear();
        opener = std::make_shared<ConsentOpener>(sandbox->endpoints().oauthAuthorize,
                                                 [this](const QString& url) { printed << url; });
    }
    void cleanup() {
        opener.reset();
        files.reset();
        sandbox.reset();
    }

    void signInThenEveryGoogleSourceReadsTheAccount() {
        auto auth = makeAuth();
        test::await(auth->importClientJson(QString::fromUtf8(sandbox->clientJson())));
        const auto client = test::await(auth->signIn());
        QCOMPARE(opener->consents(), 1);
        QVERIFY(test::await(auth->hasToken()));

        ProductionSources sources(sandbox->endpoints());
        const auto& account = sandbox->account();
        const QDate today = account.today();
        const DateTime end = localDay(today), start = localDay(today.addDays(-90));

        const auto apps = test::await(sources.vitals(*client)->apps());
        QCOMPARE(apps.size(), size_t(10));
        const auto& crashy = account.apps()[0];
        const auto rates = test::await(sources.vitals(*client)->rates(crashy.package, start, end));
        QVERIFY(rates.size() >= 80);
        QVERIFY(*rates.back().userCrashRate > 0.0109);
        QVERIFY(rates.back().users.has_value());
        QCOMPARE(rates.back().day, localDay(account.vitalsFreshUntil()));
        // The window finds every issue, the last day only the newest; most reports first.
        const DateTime now = DateTime::utc(today.year(), today.month(), today.day(), 12);
        const auto issues = test::await(sources.vitals(*client)->issues(crashy.package, start, now));
        QCOMPARE(issues.size(), crashy.issues.size());
        QVERIFY(std::is_sorted(issues.begin(), issues.end(),
                               [](const auto& a, const auto& b) { return a.reports > b.reports; }));
        QVERIFY(
            test::await(sources.vitals(*client)->issues(crashy.package, now.addSecs(-86400), now)).size() <
            crashy.issues.size());
        QVERIFY(test::await(sources.vitals(*client)->sampleReport(crashy.package, issues.back())));

        // Version rates: the second app's newest build crosses Play's line, the app does not.
        const auto& second = account.apps()[1];
        const auto versions = test::await(sources.vitals(*client)->versionRates(second.package, start, end));
        QCOMPARE(versions.back().versionCode, Text(QString::number(second.vitalsVersions.back().code)));
        QVERIFY(*versions.back().userCrashRate > 0.0109 && versions.back().userAnrRate &&
                versions.back().users);
        const auto secondRates = test::await(sources.vitals(*client)->rates(second.package, start, end));
        QVERIFY(*secondRates.back().userCrashRate < 0.0109);

        // Ratings from the same bucket, "NA" days without a daily average.
        const auto rated =
            test::await(sources.ratings(*client, {account.bucket()})->fetch(crashy.package, start, end));
        QVERIFY(rated.days.size() >= 85 && rated.latest);
        QCOMPARE(rated.latest->day, localDay(today.addDays(-1)));
        QVERIFY(
            std::any_of(rated.days.begin(), rated.days.end(), [](const auto& d) { return !d.dailyAverage; }));
        // And by country for the latest month: every country of the app, most rated days first.
        QCOMPARE(rated.countries.size(), account.countryRatings(crashy, today.addDays(-1)).size());
        QCOMPARE(rated.countries.front().day, localDay(today.addDays(-1)));
        QVERIFY(std::is_sorted(rated.countries.begin(), rated.countries.end(),
                               [](const auto& a, const auto& b) { return a.ratedDays > b.ratedDays; }));

        const auto reviews = test::await(sources.reviews(*client)->recent(crashy.package));
        QCOMPARE(reviews.size(), crashy.reviews.size());

        const auto installs =
            test::await(sources.installs(*client, {account.bucket()})->fetch(crashy.package, start, end));
        QCOMPARE(installs.daily.size(), size_t(90)); // today has no row yet
        QVERIFY(!installs.countries.empty());
        QCOMPARE(installs.daily.back().installs,
                 std::int64_t(account.installs(crashy, today.addDays(-1)).installs));

        // Two years in the reports bucket: every review the API lists is in a monthly review
        // report under its id and in its form, older ones before it; install and rating days
        // reach back two years.
        const BackfillResult back =
            test::await(sources.backfill(*client, {account.bucket()})->fetch(crashy.package, start));
        for (const Review& r : reviews)
            QVERIFY2(std::any_of(back.reviews.begin(), back.reviews.end(),
                                 [&](const Review& b) {
                                     return b.id == r.id && b.text == r.text && b.stars == r.stars &&
                                            b.time == r.time;
                                 }),
                     qPrintable(r.id.toQString()));
        QVERIFY(back.reviews.size() > reviews.size() * 5);
        QVERIFY(back.reviews.front().time < start.addSecs(-365LL * 86400));
        QVERIFY(back.installs.front().day <= localDay(today.addDays(-700)));
        QVERIFY(back.installs.back().day < start);
        QVERIFY(back.ratings.size() > 500);

        auto plain = sources.plainClient();
        auto status = sources.status(*client, *plain);
        const StorePage listed = test::await(status->storePage(crashy.package));
        QCOMPARE(listed.listed, Listed::yes);
        QVERIFY(listed.iconUrl && listed.iconUrl->view().find("&amp;") == std::string_view::npos);
        QCOMPARE(test::await(status->storePage(account.apps()[4].package)).listed, Listed::no);
        const ConsoleInfo console = test::await(status->console(crashy.package));
        QCOMPARE(console.releases.size(), crashy.releases.size());
        QVERIFY(console.iconUrl && console.featureUrl);
        // The store page and the listing name one address, and the sized addresses the screens ask
        // for answer with pictures of that size.
        QCOMPARE(listed.iconUrl->toQString(), console.iconUrl->toQString());
        for (const auto& [url, size] :
             {std::pair{sizedImage(console.iconUrl->toQString(), QStringLiteral("s88")), QSize(88, 88)},
              std::pair{sizedImage(console.featureUrl->toQString(), QStringLiteral("w640")),
                        QSize(640, 313)}}) {
            const HttpResponse picture = test::await(plain->get(QUrl(url)));
            QCOMPARE(picture.status, 200);
            QCOMPARE(QImage::fromData(picture.body, "PNG").size(), size);
        }
        QVERIFY_THROWS_EXCEPTION(AppSuspended, test::await(status->console(account.apps()[8].package)));

        const AdMobResult admob = test::await(sources.admob(*client)->fetch(start, end));
        QCOMPARE(admob.currency, Text("EUR"));
        QCOMPARE(admob.apps.size(), account.admobApps().size());
        QVERIFY(admob.days.size() > 90 * 5);
        plain->close();
        client->close();
    }

    void refusedRefreshTokenNeedsANewSignIn() {
        auto auth = makeAuth();
        test::await(auth->importClientJson(QString::fromUtf8(sandbox->clientJson())));
        test::await(auth->signIn())->close();
        test::await(auth->restore())->close();
        sandbox->setRefuseRefreshTokens(true);
        QVERIFY_THROWS_EXCEPTION(SignInRequired, test::await(auth->restore()));
        QVERIFY(!test::await(auth->hasToken()));
    }

    void appStoreSourceReadsAppsReviewsAndSales() {
        NetworkClient http;
        const auto credentials = AscCredentials::decode(sandbox->ascJson().toStdString());
        AppStoreSource source(http, sandbox->endpoints().appStoreConnect, credentials);
        const auto apps = test::await(source.apps());
        QCOMPARE(apps.size(), size_t(2));
        const auto versions = test::await(source.versions(apps[0].id));
        QVERIFY(!versions.empty());
        const auto reviews = test::await(source.reviews(apps[0].id));
        QVERIFY(!reviews.empty());
        test::await(source.reply(reviews.back().id.toQString(), QStringLiteral("Thanks!")));
        const auto again = test::await(source.reviews(apps[0].id));
        QCOMPARE(again.back().reply, std::optional<Text>(Text("Thanks!")));
        const QDate yesterday = sandbox->account().today().addDays(-1);
        const auto sales = test::await(source.salesDay(localDay(yesterday)));
        QVERIFY(sales && !sales->empty());
        QVERIFY(!test::await(source.salesDay(localDay(sandbox->account().salesFirstDay().addDays(-1)))));
    }
};

QTEST_GUILESS_MAIN(SandboxContractTest)
#include "sandbox_contract_test.moc"
