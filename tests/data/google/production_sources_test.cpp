#include "data/google/production_sources.h"
#include "data/http/endpoints.h"
#include "kit/await.h"
#include "kit/fake_server.h"
#include "l10n.h"

#include <QTest>

using namespace veyra;
using veyra::test::FakeResponse;
using veyra::test::FakeServer;

class ProductionSourcesTest : public QObject {
    Q_OBJECT

    static Endpoints at(const FakeServer& server) {
        Endpoints e;
        e.cloudStorage = server.baseUrl();
        e.admob = server.baseUrl();
        e.playReporting = server.baseUrl();
        e.androidPublisher = server.baseUrl();
        e.playStore = server.baseUrl();
        return e;
    }

private Q_SLOTS:
    void initTestCase() { L10n::setLang(AppLang::en); }

    // Buckets as typed in Settings are normalised; one with nothing usable is left out.
    void installsUseNormalisedBuckets() {
        FakeServer server;
        ProductionSources sources(at(server));
        const auto client = sources.plainClient();
        const auto installs =
            sources.installs(*client, {QStringLiteral(" gs://pubsite_prod_rev_1/stats/installs "),
                                       QStringLiteral("gs://"), QStringLiteral("gs://my-bucket/sub")});
        const auto day = DateTime::local(2025, 3, 10);
        const auto result = test::await(installs->fetch(QStringLiteral("com.a"), day, day));
        QVERIFY(result.daily.empty() && result.countries.empty());
        QStringList paths;
        for (const auto& r : server.requests())
            paths << QString::fromUtf8(r.rawPath);
        const QStringList expected{
            "/storage/v1/b/pubsite_prod_rev_1/o/stats%2Finstalls%2Finstalls_com.a_202503_overview.csv",
            "/storage/v1/b/pubsite_prod_rev_1/o/stats%2Finstalls%2Finstalls_com.a_202503_country.csv",
            "/storage/v1/b/my-bucket/o/stats%2Finstalls%2Finstalls_com.a_202503_overview.csv",
            "/storage/v1/b/my-bucket/o/stats%2Finstalls%2Finstalls_com.a_202503_country.csv"};
        QCOMPARE(paths, expected);
    }

    void noBucketsRaise() {
        FakeServer server;
        ProductionSources sources(at(server));
        const auto client = sources.plainClient();
        const auto installs = sources.installs(*client, {});
        try {
            test::await(installs->fetch(QStringLiteral("com.a"), DateTime::local(2025, 3, 1),
                                        DateTime::local(2025, 3, 2)));
            QFAIL("no failure");
        } catch (const NotReady& e) {
            QCOMPARE(e.text(), QStringLiteral("No reports bucket"));
        }
        QVERIFY(server.requests().isEmpty());
    }

    void admobTalksToItsEndpoint() {
        FakeServer server;
        server.route("GET", "/v1/accounts", FakeResponse::json("{}"));
        ProductionSources sources(at(server));
        const auto client = sources.plainClient();
        const auto admob = sources.admob(*client);
        QVERIFY_THROWS_EXCEPTION(
            Failure, test::await(admob->fetch(DateTime::local(2025, 3, 1), DateTime::local(2025, 3, 2))));
        QCOMPARE(server.count("GET", "/v1/accounts"), 1);
    }

    // Each source of the factory asks the endpoint configured for its service.
    void sourcesUseTheirEndpoints_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QByteArray>("pathPrefix");
        QTest::newRow("vitals") << "vitals" << QByteArray("/v1beta1/apps");
        QTest::newRow("reviews") << "reviews"
                                 << QByteArray("/androidpublisher/v3/applications/com.a/reviews");
        QTest::newRow("store page") << "status" << QByteArray("/store/apps/details");
    }
    void sourcesUseTheirEndpoints() {
        QFETCH(QString, source);
        QFETCH(QByteArray, pathPrefix);
        FakeServer server;
        ProductionSources sources(at(server));
        const auto plain = sources.plainClient();
        const auto authed = sources.plainClient();
        try {
            if (source == "vitals") test::await(sources.vitals(*authed)->apps());
            if (source == "reviews") test::await(sources.reviews(*authed)->recent(QStringLiteral("com.a")));
            if (source == "status")
                test::await(sources.status(*authed, *plain)->storePage(QStringLiteral("com.a")));
        } catch (const Failure&) {
            // The fake answers 404; only where the request went matters here.
        }
        QVERIFY(!server.requests().isEmpty());
        QVERIFY2(server.requests()[0].rawPath.startsWith(pathPrefix),
                 server.requests()[0].rawPath.constData());
    }
};

QTEST_GUILESS_MAIN(ProductionSourcesTest)
#include "production_sources_test.moc"
