#include "data/endpoints.h"
#include "data/production_sources.h"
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
        } catch (const Failure& e) {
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
};

QTEST_GUILESS_MAIN(ProductionSourcesTest)
#include "production_sources_test.moc"
