#include "data/refresh/appstore_assembly.h"
#include "data/refresh/notifier.h"
#include "data/repository.h"
#include "kit/await.h"
#include "kit/controller_rig.h"
#include "kit/fake_server.h"
#include "kit/fakes.h"
#include "kit/fixtures.h"
#include "kit/keys.h"
#include "kit/records.h"
#include "l10n.h"
#include "state/dashboard_cubit.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <zlib.h>

using namespace veyra;
using test::FakeResponse;
using test::FakeServer;
using test::RecordedRequest;

namespace {

using veyra::test::gzip;
using veyra::test::newP8;

const QByteArray appsBody = "{\"data\":[{\"type\":\"apps\",\"id\":\"900\",\"attributes\":{\"name\":\"Beta\","
                            "\"bundleId\":\"com.beta\"}}]}";
const QByteArray versionsBody =
    "{\"data\":[{\"type\":\"appStoreVersions\",\"id\":\"v2\",\"attributes\":{\"versionString\":\"2.0\","
    "\"appStoreState\":\"IN_REVIEW\",\"createdDate\":\"2025-03-02T10:00:00Z\"}},"
    "{\"type\":\"appStoreVersions\",\"id\":\"v1\",\"attributes\":{\"versionString\":\"1.0\","
    "\"appStoreState\":\"READY_FOR_SALE\",\"createdDate\":\"2025-01-02T10:00:00Z\"}}]}";
const QByteArray reviewsBody =
    "{\"data\":[{\"type\":\"customerReviews\",\"id\":\"rv1\",\"attributes\":{\"rating\":5,\"title\":\"Nice\","
    "\"body\":\"Works\",\"reviewerNickname\":\"ann\",\"createdDate\":\"2025-03-01T08:00:00Z\","
    "\"territory\":\"USA\"}}]}";

// A controller signed in with fake Google sources, and App Store Connect on a fake server.
struct Rig : test::ControllerRig {
    FakeServer asc;
    AscCredentials key{"69a6de70-03db-47e3-e053-5b8c7c11a4d1", "2X9R4HXF34", Text(newP8()), ""};

    Rig() {
        const AppStoreApiFactory appStore = appStoreConnect(asc.baseUrl());
        repository->setAppStoreStep(appStoreStep(*repository, appStore));
        world->apps = {test::playApp("com.a", "Alpha")};
        world->pages[QStringLiteral("com.a")] = StorePage{Listed::yes, std::nullopt};
        DashboardCubit::Options options;
        options.appStore = appStore;
        make(options);
    }

    // Signed in, first refresh done.
    void started() {
        test::await(cubit->start());
        QCOMPARE(cubit->state().phase, Phase::ready);
        QVERIFY(!cubit->state().refreshing);
        states.clear();
    }
    bool keyStored() { return QFile::exists(files->path(QStringLiteral("asc.json"))); }
};

} // namespace

class AppStoreConnectTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { L10n::setLang(AppLang::en); }

    void aRejectedKeyStoresNothing_data() {
        QTest::addColumn<QString>("p8");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("sent");
        const QByteArray notAuthorized = "{\"errors\":[{\"status\":\"401\",\"detail\":\"Provide a properly "
                                         "configured and signed bearer token\"}]}";
        QTest::newRow("401")
            << QString() << 401 << notAuthorized
            << "Apple rejected the key: check that the Issuer ID, Key ID and .p8 file belong "
               "to the same key."
            << true;
        QTest::newRow("other status")
            << QString() << 403 << QByteArray("{\"errors\":[{\"detail\":\"No access\"}]}")
            << "App Store Connect HTTP 403: No access" << true;
        QTest::newRow("not PEM") << "not a key!" << 200 << QByteArray()
                                 << "Couldn't read the .p8 file (not PEM)." << false;
        QTest::newRow("not a key") << "-----BEGIN PRIVATE KEY-----\naGVsbG8=\n-----END PRIVATE KEY-----\n"
                                   << 200 << QByteArray()
                                   << "The .p8 file doesn't look like an App Store Connect API key." << false;
        QTest::newRow("no answer") << QString() << 0 << QByteArray()
                                   << "Couldn't reach App Store Connect. (Connection closed: " << true;
    }
    void aRejectedKeyStoresNothing() {
        QFETCH(QString, p8);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(bool, sent);
        Rig rig;
        rig.started();
        rig.asc.route("GET", "/v1/apps",
                      status ? FakeResponse::json(body, status) : FakeResponse::closeConnection());
        AscCredentials key = rig.key;
        if (!p8.isEmpty()) key.p8 = Text(p8);

        const std::optional<QString> shown = test::await(rig.cubit->connectAppStore(key));
        QVERIFY(shown);
        QVERIFY2(shown->startsWith(message), qPrintable(*shown));
        QCOMPARE(!rig.asc.requests().isEmpty(), sent); // a bad key file is caught before sending
        QVERIFY(!rig.keyStored());
        QVERIFY(!rig.cubit->state().hasAppStore);
        QVERIFY(rig.states.empty()); // no state change, no refresh
    }

    void anAcceptedKeyIsStoredAndItsAppsArrive() {
        Rig rig;
        rig.started();
        const DateFields today = DateTime::now().fields();
        const QString reportDay = dayKey(DateTime::local(today.year, today.month, today.day - 1)).toQString();
        rig.asc.route("GET", "/v1/apps", FakeResponse::json(appsBody));
        rig.asc.route("GET", "/v1/apps/900/appStoreVersions", FakeResponse::json(versionsBody));
        rig.asc.route("GET", "/v1/apps/900/customerReviews", FakeResponse::json(reviewsBody));
        rig.asc.route("GET", "/v1/salesReports", [reportDay](const RecordedRequest& r) {
            if (r.queryValue(QStringLiteral("filter[reportDate]")) != reportDay)
                return FakeResponse::json("{\"errors\":[{\"detail\":\"no report\"}]}", 404);
            const QByteArray report = "Product Type Identifier\tUnits\tApple Identifier\tCountry Code\n"
                                      "1\t3\t900\tUS\n7\t9\t900\tUS\n1F\t2\t900\tTR\n1\t5\t111\tUS\n";
            FakeResponse answer;
            answer.headers = {{"content-type", "application/a-gzip"}};
            answer.body = gzip(report);
            return answer;
        });
        AscCredentials key = rig.key;
        key.vendor = "85123456";

        QCOMPARE(test::await(rig.cubit->connectAppStore(key)), std::optional<QString>());
        QVERIFY(rig.cubit->state().hasAppStore);
        QCOMPARE(test::await(rig.repository->ascCredentials()), std::optional<AscCredentials>(key));
        QCOMPARE(QFile::permissions(rig.files->path(QStringLiteral("asc.json"))) & 0x0077,
                 QFileDevice::Permissions());
        QVERIFY(!rig.states.empty() && rig.states.back().refreshing); // started, not awaited

        QTRY_VERIFY_WITH_TIMEOUT(!rig.cubit->state().refreshing, 20000);
        const SnapshotPtr snapshot = rig.cubit->state().snapshot;
        QVERIFY(snapshot);
        for (const auto& [source, message] : snapshot->errors)
            QVERIFY2(!source.toQString().startsWith(QStringLiteral("App Store")),
                     qPrintable(message.toQString()));
        QCOMPARE(snapshot->apps.size(), std::size_t(2));
        QCOMPARE(snapshot->apps[0].app.title, Text("Alpha"));
        const AppData& beta = snapshot->apps[1];
        QCOMPARE(beta.app, (PlayApp{"900", "Beta", StorePlatform::ios, Text("com.beta")}));
        QCOMPARE(beta.status, AppStatus::live);
        QCOMPARE(beta.releases.size(), std::size_t(2));
        QCOMPARE(beta.releases[0].name, std::optional<Text>("2.0"));
        QCOMPARE(beta.reviews.size(), std::size_t(1));
        QCOMPARE(beta.reviews[0].text, Text("Nice\nWorks"));
        // 90 days asked once each; the one report gives the app's downloads of that day.
        QCOMPARE(rig.asc.count("GET", "/v1/salesReports"), 90);
        QCOMPARE(keysOf(snapshot->iosSales), QStringList{reportDay});
        std::int64_t total = 0;
        for (const InstallDay& d : beta.installs) {
            total += d.installs;
            if (dayKey(d.day).toQString() == reportDay) QCOMPARE(d.installs, 5);
        }
        QCOMPARE(total, 5);
        QCOMPARE(beta.countries.vec(), (std::vector<CountryInstalls>{{"US", 3, 0}, {"TR", 2, 0}}));

        // Replies to its reviews go to App Store Connect with the stored key.
        rig.asc.route("POST", "/v1/customerReviewResponses", FakeResponse::json("{}", 201));
        test::await(
            rig.cubit->reply(QStringLiteral("900"), QStringLiteral("rv1"), QStringLiteral("Thank you")));
        const RecordedRequest& posted = rig.asc.requests().back();
        QVERIFY(posted.body.contains("\"responseBody\":\"Thank you\""));
        QVERIFY(posted.body.contains("\"id\":\"rv1\""));
        QVERIFY(posted.header("authorization").startsWith("Bearer "));
        QCOMPARE(rig.cubit->state().snapshot->apps[1].reviews[0].reply, std::optional<Text>("Thank you"));

        // A refused reply passes to the caller and leaves the snapshot as it was.
        rig.asc.route("POST", "/v1/customerReviewResponses", FakeResponse::text("already answered", 409));
        const SnapshotPtr before = rig.cubit->state().snapshot;
        QString refused;
        try {
            test::await(
                rig.cubit->reply(QStringLiteral("900"), QStringLiteral("rv1"), QStringLiteral("Again")));
        } catch (const Failure& e) {
            refused = e.text();
        }
        QCOMPARE(refused, QStringLiteral("App Store Connect HTTP 409: already answered"));
        QCOMPARE(rig.cubit->state().snapshot, before);

        // Without the key the iOS apps leave the next snapshot; their download rows stay.
        const int asked = int(rig.asc.requests().size());
        test::await(rig.cubit->disconnectAppStore());
        QVERIFY(!rig.cubit->state().hasAppStore);
        QVERIFY(!rig.keyStored());
        QCOMPARE(rig.asc.requests().size(), asked);
        const SnapshotPtr after = rig.cubit->state().snapshot;
        QCOMPARE(after->apps.size(), std::size_t(1));
        QCOMPARE(after->iosSales, snapshot->iosSales);
    }

private:
    static QStringList keysOf(const OrderedMap<List<IosSale>>& sales) {
        QStringList keys;
        for (const auto& [k, v] : sales)
            keys << k.toQString();
        return keys;
    }
};

QTEST_GUILESS_MAIN(AppStoreConnectTest)
#include "appstore_connect_test.moc"
