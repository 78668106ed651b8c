/*
 * Runs whole refreshes through Repository against fakes. A FakeWorld has per-call failure hooks,
 * and a FakeServer is reached over real HTTP wherever the HTTP layer's own failures matter (the
 * retry guard and the Play reviews source). A Rig owns a temporary directory with its files, a
 * repository over those files, and a shared client. It replaces the repository's wait with a hook
 * that records the milliseconds asked for and returns at once, so retry delays are checked by
 * value and nothing sleeps. The slots cover error wording, retries and their budget, the
 * four-worker pool, progress reporting, fallbacks, keeping damaged snapshots, refusing unreadable
 * writes, and replies recorded on the newest snapshot.
 */
#include "data/google/reviews_source.h"
#include "data/http/endpoints.h"
#include "data/http/google_api.h"
#include "data/http/network_client.h"
#include "data/refresh/friendly_error.h"
#include "data/refresh/guard.h"
#include "data/refresh/pooled.h"
#include "data/repository.h"
#include "kit/await.h"
#include "kit/fake_server.h"
#include "kit/fakes.h"
#include "kit/records.h"
#include "l10n.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace veyra;
using test::FakeResponse;
using test::FakeServer;

namespace {

using test::playApp;

// AdMob over real HTTP to the fake server, so the guard sees the HTTP layer's failures.
class HttpAdMob final : public AdMobApi {
public:
    // Only a reference to the client is held, so the client must outlive this object.
    HttpAdMob(HttpClient& client, QString base) : client_(client), base_(std::move(base)) {}
    // The date range is ignored. Each fetch is one GET to the base URL plus "/admob" with a 300 ms
    // time-out, so a stalled server turns into a time-out quickly.
    QCoro::Task<AdMobResult> fetch(DateTime, DateTime) override {
        HttpRequest request;
        request.url = QUrl(base_ + QStringLiteral("/admob"));
        request.timeoutMs = 300;
        auto asking = googleJson(client_, request);
        const boost::json::value answer = co_await asking;
        AdMobResult result;
        // boost::json's at throws when the key is missing, so an answer without "currency" fails
        // the fetch.
        result.currency = Text(std::string_view(answer.at("currency").as_string()));
        // The app list is fixed to a single app, which lets a test check that the fetched value,
        // not the previous one, was taken.
        result.apps = {AdMobApp{"a1", "Alpha", std::nullopt}};
        co_return result;
    }

private:
    HttpClient& client_;
    QString base_;
};

// Uses FakeSources for every source except AdMob, which goes over HTTP to the fake server.
class ServerSources final : public SourceFactory {
public:
    ServerSources(std::shared_ptr<test::FakeWorld> w, QString base) : fakes_(w), base_(std::move(base)) {}
    std::unique_ptr<HttpClient> plainClient() override { return fakes_.plainClient(); }
    std::unique_ptr<VitalsApi> vitals(HttpClient& c) override { return fakes_.vitals(c); }
    std::unique_ptr<ReviewsApi> reviews(HttpClient& c) override { return fakes_.reviews(c); }
    std::unique_ptr<InstallsFetcher> installs(HttpClient& c, const std::vector<QString>& b) override {
        return fakes_.installs(c, b);
    }
    std::unique_ptr<StatusApi> status(HttpClient& a, HttpClient& p) override { return fakes_.status(a, p); }
    std::unique_ptr<AdMobApi> admob(HttpClient& c) override { return std::make_unique<HttpAdMob>(c, base_); }

private:
    test::FakeSources fakes_;
    QString base_;
};

// The members are initialised in declaration order. dir must come before files, which is opened at
// dir's path as the Rig is built, and files and world must both exist before the constructor
// builds the repository.
struct Rig {
    QTemporaryDir dir;
    std::shared_ptr<LocalFiles> files = test::await(LocalFiles::openAt(dir.path()));
    std::shared_ptr<test::FakeWorld> world = std::make_shared<test::FakeWorld>();
    std::shared_ptr<Repository> repository;
    std::shared_ptr<HttpClient> client = std::make_shared<NetworkClient>();
    QList<int> waits;

    // Without a factory of its own, the repository reads from FakeSources over this rig's world.
    explicit Rig(std::shared_ptr<SourceFactory> sources = nullptr) {
        repository = std::make_shared<Repository>(
            files, sources ? sources : std::make_shared<test::FakeSources>(world));
        // The wait hook records each delay and finishes at once, so rig.waits lists every back-off
        // in order.
        repository->setWait([this](int ms) -> QCoro::Task<> {
            waits << ms;
            co_return;
        });
    }
    // Each call awaits one full refresh. The previous snapshot is what the refresh falls back to
    // and merges with.
    SnapshotPtr refresh(SnapshotPtr previous = nullptr) {
        return test::await(repository->refresh(client, previous));
    }
};

// The fake world, but Play reviews from the real source over a fake server.
class ServerReviews final : public SourceFactory {
public:
    // Only the Android Publisher base points at the fake server; the other endpoints keep their
    // defaults.
    ServerReviews(std::shared_ptr<test::FakeWorld> w, QString base) : fakes_(w) {
        endpoints_.androidPublisher = std::move(base);
    }
    std::unique_ptr<HttpClient> plainClient() override { return fakes_.plainClient(); }
    std::unique_ptr<VitalsApi> vitals(HttpClient& c) override { return fakes_.vitals(c); }
    std::unique_ptr<ReviewsApi> reviews(HttpClient& c) override {
        return std::make_unique<ReviewsSource>(c, endpoints_);
    }
    std::unique_ptr<InstallsFetcher> installs(HttpClient& c, const std::vector<QString>& b) override {
        return fakes_.installs(c, b);
    }
    std::unique_ptr<StatusApi> status(HttpClient& a, HttpClient& p) override { return fakes_.status(a, p); }
    std::unique_ptr<AdMobApi> admob(HttpClient& c) override { return fakes_.admob(c); }

private:
    test::FakeSources fakes_;
    Endpoints endpoints_;
};

// Builds one Play review in the API's JSON shape, with the lastModified seconds passed as a
// string.
QByteArray playReview(const char* id, const char* seconds) {
    return QByteArray("{\"reviewId\":\"") + id + "\",\"comments\":[{\"userComment\":{\"text\":\"t\"," +
           "\"lastModified\":{\"seconds\":\"" + seconds + "\"}}}]}";
}

QStringList reviewIds(const AppData& app) {
    QStringList ids;
    for (const Review& r : app.reviews)
        ids << r.id.toQString();
    return ids;
}

// Each value here differs from what HttpAdMob returns (app a1, TRY), so a test can tell whether it
// fell back.
SnapshotPtr previousWithAdMob() {
    auto s = std::make_shared<Snapshot>();
    s->admobApps = {AdMobApp{"old", "Old", std::nullopt}};
    s->revenue = {RevenueDay{DateTime::utc(2025, 1, 1), "old", 1.5, 1, 1, 1}};
    s->currency = "EUR";
    return s;
}

} // namespace

// Taking its arguments by value lets this coroutine keep its own copies in its frame, so a
// duringApps hook can start it and the refresh can run on while it is pending.
QCoro::Task<> replyDuring(std::shared_ptr<Repository> repository, SnapshotPtr on, QString review,
                          QString text) {
    auto replying = repository->withReply(on, QStringLiteral("com.a"), review, text);
    co_await replying;
}

// The damaged snapshots kept beside the file, oldest first.
QList<QByteArray> keptCopies(const Rig& rig) {
    QList<QByteArray> out;
    for (const QString& name :
         QDir(rig.files->directory())
             .entryList({QStringLiteral("snapshot.damaged-*.json")}, QDir::Files, QDir::Name))
        out << test::await(rig.files->tryReadBytes(name)).value_or("(unreadable)");
    return out;
}

class RefreshTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Called before every test slot; setting English makes the message texts compared below match.
    void init() { L10n::setLang(AppLang::en); }

    // Each row gives the failure text, whether it is a ConnectionError, and the start of the
    // message expected.
    void friendlyErrorRules_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("connection");
        QTest::addColumn<QString>("start");
        const QString api = QStringLiteral("This API isn't enabled");
        const QString permission = QStringLiteral("No permission:");
        const QString link = QStringLiteral("Connection error, try refreshing. (");
        // "disabled" is checked before any 403, so that text wins.
        QTest::newRow("disabled wins over 403") << "HTTP 403: AdMob API is disabled" << false << api;
        QTest::newRow("never used") << "API has not been used in project 12" << false << api;
        // "403" is matched as digits anywhere, even inside 14030.
        QTest::newRow("403 digits anywhere") << "quota 14030 exceeded" << false << permission;
        QTest::newRow("permission denied") << "PERMISSION_DENIED" << false << permission;
        QTest::newRow("socket text") << "SocketException: reset" << false << link;
        QTest::newRow("lookup text") << "Failed host lookup: x" << false << link;
        // A ConnectionError gets the connection message whatever its text says.
        QTest::newRow("connection failure") << "Host not found" << true << link;
        // Matching is case-sensitive: "Disabled" and "permission_denied" match nothing, so the
        // text comes back unchanged.
        QTest::newRow("case matters")
            << "is Disabled, permission_denied" << false << "is Disabled, permission_denied";
        QTest::newRow("other") << "HTTP 500: boom" << false << "HTTP 500: boom";
    }
    void friendlyErrorRules() {
        QFETCH(QString, text);
        QFETCH(bool, connection);
        QFETCH(QString, start);
        const QString shown = connection
                                  ? friendlyError(ConnectionError(ConnectionError::Kind::hostLookup, text))
                                  : friendlyError(Failure(text));
        QVERIFY2(shown.startsWith(start), qPrintable(shown));
        QVERIFY(shown.contains(text)); // the failure's own text is always kept
    }

    // Two 503 answers and then success give three hits and the back-offs 1500 ms then 3000 ms. No
    // AdMob error remains, and the fetched currency and app are used.
    void guardRetriesOverloadThenSucceeds() {
        FakeServer server;
        int hits = 0;
        server.route("GET", "/admob", [&](const test::RecordedRequest&) {
            return ++hits < 3 ? FakeResponse::json("{}", 503) : FakeResponse::json("{\"currency\":\"TRY\"}");
        });
        auto world = std::make_shared<test::FakeWorld>();
        Rig rig(std::make_shared<ServerSources>(world, server.baseUrl()));
        const SnapshotPtr s = rig.refresh(previousWithAdMob());
        QCOMPARE(hits, 3);
        QCOMPARE(rig.waits, (QList<int>{1500, 3000}));
        QVERIFY(!s->errors.contains("AdMob"));
        QCOMPARE(s->currency, Text("TRY"));
        QCOMPARE(s->admobApps.size(), size_t(1));
    }

    // 403 and 404 are not retried. 429 is retried up to three attempts with two waits. A stall
    // runs into the 300 ms time-out and is retried like a 503, but with no added waits.
    void guardFailures_data() {
        QTest::addColumn<int>("status"); // 0: the server never answers
        QTest::addColumn<int>("attempts");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("waits");
        QTest::newRow("403 at once") << 403 << 1 << "No permission: your account can't access this data" << 0;
        QTest::newRow("404 at once") << 404 << 1 << "HTTP 404" << 0;
        QTest::newRow("429 three times") << 429 << 3 << "HTTP 429" << 2;
        // A time-out has waited already: the next attempt goes at once.
        QTest::newRow("stalled counts as 503") << 0 << 3 << "Connection error, try refreshing." << 0;
    }
    void guardFailures() {
        QFETCH(int, status);
        QFETCH(int, attempts);
        QFETCH(QString, message);
        QFETCH(int, waits);
        FakeServer server;
        // With status 0 the route never answers, so each attempt ends by time-out.
        server.route("GET", "/admob",
                     status ? FakeResponse::json("{\"error\":{\"code\":1,\"message\":\"no\"}}", status)
                            : FakeResponse::stall());
        auto world = std::make_shared<test::FakeWorld>();
        Rig rig(std::make_shared<ServerSources>(world, server.baseUrl()));
        const SnapshotPtr s = rig.refresh(previousWithAdMob());
        // Counts the requests that reached the server; this is the number of attempts.
        QCOMPARE(server.count("GET", "/admob"), attempts);
        QCOMPARE(rig.waits.size(), waits);
        QVERIFY(s->errors.contains("AdMob"));
        QVERIFY2(s->errors.find("AdMob")->toQString().contains(message),
                 qPrintable(s->errors.find("AdMob")->toQString()));
        // Each AdMob value falls back to the previous snapshot.
        QCOMPARE(s->admobApps, previousWithAdMob()->admobApps);
        QCOMPARE(s->revenue, previousWithAdMob()->revenue);
        QCOMPARE(s->currency, Text("EUR"));
    }

    // A client closed by a sign-out during the refresh cannot come back: no waiting on it.
    void closedClientIsNotRetried() {
        FakeServer server;
        server.route("GET", "/admob", FakeResponse::json("{}"));
        auto world = std::make_shared<test::FakeWorld>();
        Rig rig(std::make_shared<ServerSources>(world, server.baseUrl()));
        // The shared client is closed before the refresh starts. No request reaches the server,
        // nothing waits, and AdMob records an error and falls back to EUR.
        rig.client->close();
        const SnapshotPtr s = rig.refresh(previousWithAdMob());
        QCOMPARE(server.count("GET", "/admob"), 0);
        QVERIFY(rig.waits.isEmpty());
        QVERIFY(s->errors.contains("AdMob"));
        QCOMPARE(s->currency, Text("EUR"));
    }

    // Item i answers i*i after 10 + (i*37)%60 ms. For example, item 1 takes 47 ms and item 2 takes
    // 34 ms (84 % 60 = 24), so item 2 finishes first. The results still come back in item order,
    // with at most 4 requests in flight.
    void poolKeepsFourInFlightAndItemOrder() {
        FakeServer server;
        server.setFallback([](const test::RecordedRequest& r) {
            const int i = r.path.section(QLatin1Char('/'), -1).toInt();
            FakeResponse resp = FakeResponse::text(QByteArray::number(i * i));
            resp.delayMs = 10 + (i * 37) % 60; // completions come out of order
            return resp;
        });
        NetworkClient client;
        const std::vector<int> items{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        HttpClient* c = &client;
        const QString base = server.baseUrl();
        std::vector<int> finished;
        auto op = [c, base, &finished](const int& i) -> QCoro::Task<int> {
            HttpRequest request;
            request.url = QUrl(base + QStringLiteral("/item/") + QString::number(i));
            // The request is started before the co_await, and the slot only resumes after the body
            // arrives.
            auto fetching = c->fetch(request);
            const QByteArray body = co_await fetching;
            // The finish order is recorded to show that it differs from the order of the results.
            finished.push_back(i);
            co_return body.toInt();
        };
        const std::vector<int> results = test::await(pooled<int, int>(items, op));
        QCOMPARE(results, (std::vector<int>{0, 1, 4, 9, 16, 25, 36, 49, 64, 81}));
        QCOMPARE(server.maxInFlight(), 4);
        QVERIFY(finished != items); // the order came from the slots, not from completion
        // An empty list of items gives an empty result.
        QVERIFY(test::await(pooled<int, int>({}, op)).empty());
    }

    // Item 1 throws. The failure surfaces from pooled, yet every item still ran, because only the
    // worker that hit it stops.
    void poolFailureStopsOnlyItsWorker() {
        std::vector<int> ran;
        auto op = [&ran](const int& i) -> QCoro::Task<int> {
            ran.push_back(i);
            if (i == 1) throw Failure(QStringLiteral("item 1"));
            co_return i;
        };
        const std::vector<int> items{0, 1, 2, 3, 4, 5, 6};
        try {
            test::await(pooled<int, int>(items, op));
            QFAIL("no failure");
        } catch (const Failure& e) {
            QCOMPARE(e.text(), QStringLiteral("item 1"));
        }
        // Workers run items in no fixed order, so the list is sorted before it is compared.
        std::sort(ran.begin(), ran.end());
        QCOMPARE(ran, items); // the other workers finished the rest
    }

    // Every call of every app failing: the refresh still ends, with each failing source recorded.
    // An overloaded service or a connection it closed (it was reached) is retried no more than the
    // budget allows; a service that cannot be reached at all (refused, no such host) is not waited
    // for after a couple of tries.
    void failingRefreshesEndWithinTheirBudget_data() {
        // -1 makes every call throw a 503 GoogleRequestError; any other value is a ConnectionError
        // kind.
        QTest::addColumn<int>("kind"); // a ConnectionError kind, or -1 for an overloaded service
        QTest::addColumn<bool>("reached");
        QTest::newRow("overloaded") << -1 << true;
        QTest::newRow("closed by the service") << int(ConnectionError::Kind::reset) << true;
        QTest::newRow("refused") << int(ConnectionError::Kind::refused) << false;
        QTest::newRow("no such host") << int(ConnectionError::Kind::hostLookup) << false;
    }
    void failingRefreshesEndWithinTheirBudget() {
        QFETCH(int, kind);
        QFETCH(bool, reached);
        Rig rig;
        // These are the eight per-app call kinds. The failure hooks are keyed "kind:id", for
        // example "reviews:com.app3".
        const QStringList kinds{"storePage", "console", "rates",    "issues",
                                "versions",  "reviews", "installs", "ratings"};
        for (int i = 0; i < 6; ++i) {
            const QString id = QStringLiteral("com.app%1").arg(i);
            rig.world->apps.push_back(PlayApp{Text(id), Text(QStringLiteral("App %1").arg(i))});
            for (const QString& k : kinds)
                rig.world->fail[k + u':' + id] = [kind] {
                    if (kind < 0) throw GoogleRequestError(503, QStringLiteral("busy"));
                    throw ConnectionError(ConnectionError::Kind(kind), QStringLiteral("no answer"));
                };
        }
        // Every one of the 6 × 8 calls fails.
        const SnapshotPtr s = rig.refresh();
        // Without the budget each of the 6 × 8 failing calls would wait twice.
        if (reached)
            QCOMPARE(rig.waits.size(), Repository::retryBudget(6));
        else
            QCOMPARE(rig.waits.size(), RetryBudget::kUnreachableInARow - 1);
        // Every app is still assembled, and each one's store-page and reviews failures are
        // recorded under labels built from the app title.
        QCOMPARE(s->apps.size(), size_t(6));
        for (int i = 0; i < 6; ++i)
            for (const char* label : {"Store page · App ", "Reviews · App "})
                QVERIFY2(s->errors.contains((QString::fromUtf8(label) + QString::number(i)).toStdString()),
                         qPrintable(QString::fromUtf8(label) + QString::number(i)));
    }

    // The listener hears the listed apps, then each one done, ending at all of them.
    void progressCountsTheApps() {
        // Three apps give a 0/3 report once the list is known, then one report as each app is
        // done: 1/3, 2/3, 3/3.
        Rig rig;
        rig.world->apps = {playApp("com.a", "Alpha"), playApp("com.b", "Beta"), playApp("com.c", "Gamma")};
        QList<QPair<int, int>> heard;
        test::await(rig.repository->refresh(rig.client, nullptr, [&heard](int done, int total) {
            heard.append({done, total});
        }));
        QCOMPARE(heard, (QList<QPair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
    }

    // The app list fails with a 500 on every attempt; the count of 3 shows it was retried twice.
    // The previous Play apps are reassembled and sorted by title, so "beta" comes before "Zeta".
    // The plain client is closed once.
    void appListFailureReassemblesPreviousPlayApps() {
        Rig rig;
        rig.world->fail[QStringLiteral("apps")] = [] {
            throw GoogleRequestError(500, QStringLiteral("down"));
        };
        auto previous = std::make_shared<Snapshot>();
        previous->apps = {AppData{playApp("com.z", "Zeta")},
                          AppData{playApp("123", "Iota", StorePlatform::ios)},
                          AppData{playApp("com.a", "beta")}};
        const SnapshotPtr s = rig.refresh(previous);
        QCOMPARE(rig.world->count(QStringLiteral("apps")), 3);
        // The error text keeps the HTTP status and the server's message.
        QCOMPARE(s->errors.find("Play app list")->toQString(), QStringLiteral("HTTP 500: down"));
        QCOMPARE(s->apps.size(), size_t(2)); // the App Store app is not a Play app
        QCOMPARE(s->apps[0].app.title, Text("beta"));
        QCOMPARE(rig.world->plainClosed, 1);
    }

    // Titles are sorted ignoring case: Alpha, beta, Zeta. With no bucket set, installs are never
    // fetched, an error names the setting, and the currency defaults to USD.
    void appsSortedAndBucketsMessage() {
        Rig rig;
        rig.world->apps = {playApp("com.z", "Zeta"), playApp("com.b", "beta"), playApp("com.a", "Alpha")};
        const SnapshotPtr s = rig.refresh();
        QStringList titles;
        for (const auto& a : s->apps)
            titles << a.app.title.toQString();
        QCOMPARE(titles, (QStringList{"Alpha", "beta", "Zeta"}));
        QCOMPARE(s->errors.find("Installs")->toQString(),
                 QStringLiteral("No reports bucket set (Settings → Install reports)."));
        QCOMPARE(rig.world->count(QStringLiteral("installs:com.a")), 0);
        QCOMPARE(s->currency, Text("USD"));
        // Stored as given back.
        QCOMPARE(*test::await(rig.repository->cached()), *s);

        // Once buckets are saved, the next refresh passes them in their saved order, fetches
        // installs once per app, and drops the error.
        test::await(
            rig.repository->saveSettings(Settings{}.copyWith({.buckets = std::vector<Text>{"b1", "b2"}})));
        const SnapshotPtr withBuckets = rig.refresh(s);
        QVERIFY(!withBuckets->errors.contains("Installs"));
        QCOMPARE(rig.world->buckets, (std::vector<QString>{"b1", "b2"}));
        QCOMPARE(rig.world->count(QStringLiteral("installs:com.a")), 1);
    }

    void damagedSnapshotIsKeptBeforeReplaced() {
        Rig rig;
        rig.world->apps = {playApp("com.a", "Alpha")};
        // The JSON is cut off in the middle of an app, so the reader refuses it and cached()
        // yields nothing.
        const QByteArray damaged = "{\"fetchedAt\":\"2025-01-01T00:00:00\",\"apps\":[{\"app\":";
        test::await(rig.files->writeUtf8(QStringLiteral("snapshot.damaged.json"), "older"));
        test::await(rig.files->writeUtf8(QStringLiteral("snapshot.json"), damaged));
        QVERIFY(!test::await(rig.repository->cached()));
        // The refresh copies the damaged bytes to a file of their own before writing the new
        // snapshot over them.
        const SnapshotPtr s = rig.refresh();
        QCOMPARE(keptCopies(rig), QList<QByteArray>{damaged});
        QCOMPARE(*test::await(rig.repository->cached()), *s);
        // A copy under the old fixed name is left as it was.
        QCOMPARE(test::await(rig.files->readUtf8(QStringLiteral("snapshot.damaged.json"))),
                 QByteArray("older"));

        // A readable file is simply replaced, and the kept copy stays as it was.
        rig.refresh(s);
        // A readable snapshot.json is replaced without making a copy, so the list of kept copies
        // is unchanged.
        QCOMPARE(keptCopies(rig), QList<QByteArray>{damaged});

        // A second damage (seen by the next run) gets a copy of its own beside the first.
        test::await(rig.files->writeUtf8(QStringLiteral("snapshot.json"), "second damage"));
        // A new Repository over the same files stands for the next run, which meets the second
        // damage only when its refresh reads the file.
        const auto nextRun =
            std::make_shared<Repository>(rig.files, std::make_shared<test::FakeSources>(rig.world));
        test::await(nextRun->refresh(rig.client, nullptr));
        QCOMPARE(keptCopies(rig), (QList<QByteArray>{damaged, "second damage"}));

        // Also without a start that looked at the file first.
        Rig fresh;
        test::await(fresh.files->writeUtf8(QStringLiteral("snapshot.json"), "not json"));
        fresh.refresh();
        QCOMPARE(keptCopies(fresh), QList<QByteArray>{"not json"});

        // Bytes that are not even UTF-8 are kept as they are.
        Rig broken;
        // \xff\xfe is not valid UTF-8. The kept copy must match the bytes exactly.
        const QByteArray notUtf8 = "{\"fetchedAt\":\"2025-01-01T00:00:00\",\"apps\":[\xff\xfe";
        test::await(broken.files->writeUtf8(QStringLiteral("snapshot.json"), notUtf8));
        broken.refresh();
        QCOMPARE(keptCopies(broken), QList<QByteArray>{notUtf8});
    }

    // The API lists a week of reviews; older ones live only in the file. Impossible dates
    // from the server never reach it, and after two refreshes every kept review is there.
    void hostileReviewDatesNeverCostStoredReviews() {
        FakeServer server;
        int round = 0;
        // Round 0 sends "old". Later rounds send "far" and "huge", whose times the test expects to
        // be dropped, and "new". "old" stays only through the stored file.
        server.route("GET", "/androidpublisher/v3/applications/com.a/reviews", [&round](const auto&) {
            const QByteArray reviews = round == 0 ? playReview("old", "1717000000")
                                                  : playReview("far", "253402300800") + "," +
                                                        playReview("huge", "9300000000000") + "," +
                                                        playReview("new", "1741356309");
            return FakeResponse::json("{\"reviews\":[" + reviews + "]}");
        });
        auto world = std::make_shared<test::FakeWorld>();
        world->apps = {test::playApp("com.a", "Alpha")};
        Rig rig(std::make_shared<ServerReviews>(world, server.baseUrl()));
        // Points the rig's world at the one the sources use, so that both name the same fake
        // world.
        rig.world = world;
        SnapshotPtr s = rig.refresh();
        round = 1;
        // Two refreshes on round 1 show that the stored reviews survive a second pass over the
        // same server answer.
        s = rig.refresh(s);
        s = rig.refresh(s);
        QCOMPARE(reviewIds(s->apps[0]), QStringList({"new", "old"}));
        QVERIFY(!s->errors.find("Reviews · Alpha") && !s->errors.find("Saved data"));
        // The next start reads it all back.
        const SnapshotPtr stored = test::await(rig.repository->cached());
        QVERIFY(stored);
        QCOMPARE(reviewIds(stored->apps[0]), QStringList({"new", "old"}));
    }

    // A snapshot the reader would refuse (here a date past the range, as a writer bug would
    // make) never replaces the stored file; the refresh says so and shows its data.
    void unreadableSnapshotIsNotStored() {
        Rig rig;
        rig.world->apps = {test::playApp("com.a", "Alpha")};
        Review kept;
        kept.id = "kept";
        kept.time = DateTime::local(2025, 1, 1);
        rig.world->reviews[QStringLiteral("com.a")] = {kept};
        const SnapshotPtr first = rig.refresh();
        const QByteArray before = test::await(rig.files->readUtf8(QStringLiteral("snapshot.json")));

        Review bad;
        bad.id = "bad";
        // A year past the range the reader accepts, so a snapshot carrying this review cannot be
        // read back.
        bad.time = DateTime::utc(10000, 1, 1, 4);
        rig.world->reviews[QStringLiteral("com.a")] = {bad};
        // The previous file stays byte for byte, an error is recorded under "Saved data", and the
        // returned snapshot still shows the merged reviews, with "bad" (the newer) first.
        const SnapshotPtr second = rig.refresh(first);
        QCOMPARE(test::await(rig.files->readUtf8(QStringLiteral("snapshot.json"))), before);
        const Text* why = second->errors.find("Saved data");
        QVERIFY(why);
        QVERIFY(why->toQString().contains(QStringLiteral("previous file was kept")));
        QCOMPARE(reviewIds(second->apps[0]), QStringList({"bad", "kept"}));

        // A reply recorded on such a snapshot is refused the same way.
        const SnapshotPtr replied = test::await(rig.repository->withReply(
            second, QStringLiteral("com.a"), QStringLiteral("kept"), QStringLiteral("Thanks")));
        QVERIFY(replied->errors.find("Saved data"));
        QCOMPARE(test::await(rig.files->readUtf8(QStringLiteral("snapshot.json"))), before);

        // Once the source is sound again the file is written, older reviews included.
        Review fresh = kept;
        fresh.id = "fresh";
        rig.world->reviews[QStringLiteral("com.a")] = {fresh};
        // This refresh starts from first again, with a sound source. The file is written, with no
        // "Saved data" error, and reading it back gives the same snapshot.
        const SnapshotPtr third = rig.refresh(first);
        QVERIFY(!third->errors.find("Saved data"));
        QCOMPARE(*test::await(rig.repository->cached()), *third);
    }

    // Every snapshot written starts from the newest one: a reply recorded on the copy a
    // refresh has since replaced, two replies at once, a reply published while a refresh runs.
    void snapshotWritesStartFromTheNewest() {
        Rig rig;
        rig.world->apps = {playApp("com.a", "Alpha")};
        const Review r1 = test::review("r1", 5, "great", DateTime::local(2025, 1, 1));
        const Review r2 = test::review("r2", 1, "bad", DateTime::local(2025, 1, 2));
        rig.world->reviews[QStringLiteral("com.a")] = {r1};
        const SnapshotPtr old = rig.refresh();
        // A new Repository over the same files reads only what was written to disk, not this
        // repository's copy in memory.
        const auto stored = [&] { return test::await(std::make_shared<Repository>(rig.files)->cached()); };
        // A missing review yields "(no review)", so it is not mistaken for a review without a
        // reply.
        const auto replyOf = [](const SnapshotPtr& s, const char* id) -> MaybeText {
            for (const Review& r : s->apps[0].reviews)
                if (r.id == Text(id)) return r.reply;
            return Text("(no review)");
        };

        // The refresh brings r2; the reply was published on the copy shown before it.
        rig.world->reviews[QStringLiteral("com.a")] = {r2, r1};
        // The refresh replaces old with a snapshot that also has r2. The reply below is recorded
        // on old, yet it lands on the newer snapshot: r2 and r1 with the reply, stored and latest.
        rig.refresh(old);
        const SnapshotPtr replied = test::await(rig.repository->withReply(
            old, QStringLiteral("com.a"), QStringLiteral("r1"), QStringLiteral("Thanks")));
        QCOMPARE(reviewIds(replied->apps[0]), QStringList({"r2", "r1"}));
        QCOMPARE(replyOf(replied, "r1"), std::optional<Text>("Thanks"));
        QCOMPARE(*stored(), *replied);
        QCOMPARE(rig.repository->latest(), replied);

        // Two replies at once: the second is recorded on the first.
        auto one = rig.repository->withReply(replied, QStringLiteral("com.a"), QStringLiteral("r2"),
                                             QStringLiteral("One"));
        auto two = rig.repository->withReply(replied, QStringLiteral("com.a"), QStringLiteral("r1"),
                                             QStringLiteral("Two"));
        test::await(std::move(one));
        const SnapshotPtr both = test::await(std::move(two));
        QCOMPARE(replyOf(both, "r2"), std::optional<Text>("One"));
        QCOMPARE(replyOf(both, "r1"), std::optional<Text>("Two"));
        QCOMPARE(*stored(), *both);

        // Published after the refresh listed the reviews (which do not carry it yet) and
        // stored before the refresh ends: the refresh's snapshot keeps it.
        const auto repository = rig.repository;
        // The hook runs during the refresh and records a reply on both. The snapshot the refresh
        // stores keeps that reply, even though the listed reviews lack it.
        rig.world->duringApps = [repository, both] {
            return replyDuring(repository, both, QStringLiteral("r2"), QStringLiteral("Three"));
        };
        const SnapshotPtr during = rig.refresh(both);
        // The hook is cleared so the next refresh runs without an overlapping reply.
        rig.world->duringApps = nullptr;
        QCOMPARE(replyOf(during, "r2"), std::optional<Text>("Three"));
        QCOMPARE(*stored(), *during);
        QCOMPARE(rig.repository->latest(), during);

        // A later refresh carries no reply it did not overlap.
        const SnapshotPtr later = rig.refresh(during);
        QCOMPARE(replyOf(later, "r2"), std::nullopt);
    }

    void withReplySharesUnchangedRecords() {
        Rig rig;
        Review r1, r2;
        r1.id = "r1";
        r2.id = "r2";
        AppData a{playApp("com.a", "Alpha")}, b{playApp("com.b", "Beta")};
        a.reviews = {r1, r2};
        a.vitals = {VitalsDay{}};
        b.reviews = {r1};
        auto s = std::make_shared<Snapshot>();
        s->apps = {a, b};
        const SnapshotPtr out = test::await(rig.repository->withReply(
            s, QStringLiteral("com.a"), QStringLiteral("r2"), QStringLiteral("Thanks")));
        // The given snapshot is left untouched: withReply builds a new one.
        QVERIFY(!s->apps[0].reviews[1].reply); // the given snapshot is untouched
        QCOMPARE(out->apps[0].reviews[1].reply, std::optional<Text>("Thanks"));
        QCOMPARE(out->apps[0].reviews[0], r1);
        // Records that did not change share storage with the given snapshot: app a's vitals and
        // all of app b's reviews.
        QVERIFY(out->apps[0].vitals.sharesWith(s->apps[0].vitals));
        QVERIFY(out->apps[1].reviews.sharesWith(s->apps[1].reviews));
        QCOMPARE(*test::await(rig.repository->cached()), *out);
    }
};

// Runs the slots without a GUI application. The .moc include is needed because the Q_OBJECT class
// is defined in this .cpp file.
QTEST_GUILESS_MAIN(RefreshTest)
#include "refresh_test.moc"
