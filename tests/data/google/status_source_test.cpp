#include "data/google/status_source.h"
#include "data/http/network_client.h"
#include "kit/await.h"
#include "kit/fake_server.h"
#include "kit/fixtures.h"

#include <QElapsedTimer>
#include <QTest>
#include <memory>

using namespace veyra;
using veyra::test::FakeResponse;
using veyra::test::FakeServer;
using veyra::test::RecordedRequest;

Q_DECLARE_METATYPE(veyra::Listed)

namespace {

using veyra::test::j;

// Stands in for the signed-in client: marks every request with a bearer token.
class BearerClient final : public HttpClient {
public:
    QCoro::Task<HttpResponse> send(HttpRequest request) override {
        request.headers.emplace_back("Authorization", "Bearer secret");
        co_return co_await inner_.send(std::move(request));
    }
    void close() override { inner_.close(); }

private:
    NetworkClient inner_;
};

const QByteArray kApp = "/androidpublisher/v3/applications/com.example.game";
const QByteArray kEdit = kApp + "/edits/e17";
const QString kPackage = QStringLiteral("com.example.game");

struct Rig {
    FakeServer server;
    BearerClient authed;
    NetworkClient plain;
    Endpoints endpoints;
    std::unique_ptr<StatusSource> source;

    Rig() {
        endpoints.androidPublisher = server.baseUrl();
        endpoints.playStore = server.baseUrl();
        source = std::make_unique<StatusSource>(authed, plain, endpoints);
        // A console where everything answers.
        server.route("POST", kApp + "/edits",
                     FakeResponse::json(j("{'id':'e17','expiryTimeSeconds':'1717300000'}")));
        server.route(
            "GET", kEdit + "/tracks",
            FakeResponse::json(j("{'kind':'androidpublisher#tracksListResponse','tracks':["
                                 "{'track':'production','releases':[{'name':'1.0.5','versionCodes':['105'],"
                                 "'status':'completed'}]},"
                                 "{'track':'beta','releases':[{'versionCodes':['110',111],'status':"
                                 "'inProgress','userFraction':0.2},{'name':'x','userFraction':'0.5'}]},"
                                 "{'track':'alpha','releases':[{'status':'halted','userFraction':1.5}]},"
                                 "{'releases':[]},{'track':'alpha'}]}")));
        server.route("GET", kEdit + "/details", FakeResponse::json(j("{'defaultLanguage':'tr-TR'}")));
        server.route("GET", kEdit + "/listings/tr-TR/icon",
                     FakeResponse::json(
                         j("{'images':[{'id':'1','url':'https://img/icon1'},{'url':'https://img/2'}]}")));
        server.route("GET", kEdit + "/listings/tr-TR/featureGraphic",
                     FakeResponse::json(j("{'images':[{'url':'https://img/feature'}]}")));
        server.route("DELETE", kEdit, FakeResponse::text("", 204));
    }

    QStringList calls() const {
        QStringList out;
        for (const auto& r : server.requests())
            out << QString::fromLatin1(r.method + ' ' + r.rawPath.mid(kApp.size()));
        return out;
    }
};

FakeResponse googleError(int status, const char* message) {
    return FakeResponse::json(QStringLiteral("{\"error\":{\"code\":%1,\"message\":\"%2\"}}")
                                  .arg(status)
                                  .arg(QLatin1String(message))
                                  .toUtf8(),
                              status);
}

} // namespace

class StatusSourceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void storePage_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Listed>("listed");
        QTest::addColumn<QString>("icon"); // null: none

        QTest::newRow("single quotes and &amp;")
            << 200
            << QByteArray("<html><head><meta name='x'><meta property='og:image' "
                          "content='https://play-lh.googleusercontent.com/a?x=1&amp;y=2&amp;z'>")
            << Listed::yes << QStringLiteral("https://play-lh.googleusercontent.com/a?x=1&y=2&z");
        QTest::newRow("double quotes") << 200
                                       << QByteArray("<meta itemprop=\"i\" property=\"og:image\" "
                                                     "content=\"https://img/icon=w240-h480\"/><meta "
                                                     "property=\"og:image\" content=\"https://img/second\">")
                                       << Listed::yes << QStringLiteral("https://img/icon=w240-h480");
        QTest::newRow("listed without tag") << 200 << QByteArray("<html></html>") << Listed::yes << QString();
        QTest::newRow("not found") << 404 << QByteArray("<meta property='og:image' content='https://img/x'>")
                                   << Listed::no << QString();
        QTest::newRow("server error")
            << 500 << QByteArray("<meta property='og:image' content='https://img/x'>") << Listed::unknown
            << QString();
        QTest::newRow("rate limited") << 429 << QByteArray() << Listed::unknown << QString();
    }
    void storePage() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(Listed, listed);
        QFETCH(QString, icon);
        Rig rig;
        rig.server.route("GET", "/store/apps/details", FakeResponse::text(body, status, "text/html"));

        const StorePage page = test::await(rig.source->storePage(kPackage));
        QVERIFY(page.listed == listed);
        QCOMPARE(page.iconUrl.has_value(), !icon.isNull());
        if (page.iconUrl) QCOMPARE(page.iconUrl->toQString(), icon);

        const auto& req = rig.server.requests().at(0);
        QCOMPARE(req.query.size(), size_t(2));
        QCOMPARE(req.queryValue(QStringLiteral("id")), kPackage);
        QCOMPARE(req.queryValue(QStringLiteral("hl")), QStringLiteral("en"));
        QVERIFY(req.header("authorization").isEmpty()); // the public page gets no credentials
    }

    // Hostile pages cost one pass over the head at most; the tag is found only there.
    void ogImageReadsTheHeadOnce_data() {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("icon"); // null: none
        const QByteArray tag = "<meta property='og:image' content='https://img/x'>";
        const QByteArray repeated = "<meta property='og:image' ";
        for (int kib : {64, 520, 4096}) {
            const QByteArray name = QByteArray::number(kib) + " KiB ";
            QTest::newRow(name + "of repeated open tags")
                << repeated.repeated(kib * 1024 / repeated.size()) << QString();
            QTest::newRow(name + "of open tags, then the tag")
                << repeated.repeated(kib * 1024 / repeated.size()).replace('<', ' ') + tag
                << (kib < 512 ? QStringLiteral("https://img/x") : QString());
            QTest::newRow(name + "of unclosed content")
                << "<meta property='og:image' x content='" + QByteArray(kib * 1024, 'a') << QString();
        }
        QTest::newRow("property after content is not the tag")
            << QByteArray("<meta content='https://img/x' property='og:image'>") << QString();
        QTest::newRow("value may hold >")
            << QByteArray("<meta property=\"og:image\" content=\"https://i/a>b\">")
            << QStringLiteral("https://i/a>b");
        QTest::newRow("empty value, then a real one")
            << QByteArray("<meta property='og:image' content='' content='https://img/y'>")
            << QStringLiteral("https://img/y");
        QTest::newRow("just past the head") << QByteArray(ogImageScanLimit - 10, ' ') + tag << QString();
        QTest::newRow("just inside the head")
            << QByteArray(ogImageScanLimit - tag.size(), ' ') + tag << QStringLiteral("https://img/x");
    }
    void ogImageReadsTheHeadOnce() {
        QFETCH(QByteArray, page);
        QFETCH(QString, icon);
        QElapsedTimer clock;
        clock.start();
        const std::optional<QString> found = ogImage(page);
        // A quadratic scan of 520 KiB took seconds; one pass takes milliseconds even here.
        QVERIFY2(clock.elapsed() < 250, QByteArray::number(clock.elapsed()).constData());
        QCOMPARE(found.has_value(), !icon.isNull());
        if (found) QCOMPARE(*found, icon);
    }

    void consoleReadsAndDeletesEdit() {
        Rig rig;
        const ConsoleInfo info = test::await(rig.source->console(kPackage));

        QCOMPARE(rig.calls(),
                 QStringList({"POST /edits", "GET /edits/e17/tracks", "GET /edits/e17/details",
                              "GET /edits/e17/listings/tr-TR/icon",
                              "GET /edits/e17/listings/tr-TR/featureGraphic", "DELETE /edits/e17"}));
        QCOMPARE(rig.server.requests()[0].body, QByteArray("{}"));
        for (const auto& r : rig.server.requests())
            QCOMPARE(r.header("authorization"), QByteArray("Bearer secret"));
        QCOMPARE(rig.server.count("POST", kEdit + ":commit"), 0);

        QCOMPARE(info.releases.size(), size_t(4));
        QCOMPARE(info.releases[0],
                 (TrackRelease{"production", "completed", Text("1.0.5"), List<Text>{"105"}}));
        QCOMPARE(info.releases[1],
                 (TrackRelease{"beta", "inProgress", std::nullopt, List<Text>{"110", "111"}, 0.2}));
        QCOMPARE(info.releases[2], (TrackRelease{"beta", "?", Text("x"), List<Text>{}}));
        QVERIFY(!info.releases[3].userFraction); // a share outside 0..1 is none
        QCOMPARE(info.iconUrl, std::optional<Text>("https://img/icon1"));
        QCOMPARE(info.featureUrl, std::optional<Text>("https://img/feature"));
    }

    void consoleFailures_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("message");
        // What comes out: "suspended", "failure" (GoogleRequestError with that status) or "info".
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<int>("images"); // read: 0 none, 1 the icon, 2 icon and feature graphic

        QTest::newRow("suspended app") << QByteArray("POST") << kApp + "/edits" << 403
                                       << QByteArray("This app has been suspended from Google Play.")
                                       << QStringLiteral("suspended") << false << 0;
        QTest::newRow("other 403") << QByteArray("POST") << kApp + "/edits" << 403
                                   << QByteArray("The caller does not have permission")
                                   << QStringLiteral("failure") << false << 0;
        QTest::newRow("suspended but not 403")
            << QByteArray("POST") << kApp + "/edits" << 400 << QByteArray("App suspended")
            << QStringLiteral("failure") << false << 0;
        QTest::newRow("tracks fail") << QByteArray("GET") << kEdit + "/tracks" << 500
                                     << QByteArray("Backend error") << QStringLiteral("failure") << true << 0;
        QTest::newRow("details fail") << QByteArray("GET") << kEdit + "/details" << 404
                                      << QByteArray("No listing") << QStringLiteral("info") << true << 0;
        QTest::newRow("feature graphic fails")
            << QByteArray("GET") << kEdit + "/listings/tr-TR/featureGraphic" << 500
            << QByteArray("Backend error") << QStringLiteral("info") << true << 1;
        QTest::newRow("delete fails") << QByteArray("DELETE") << kEdit << 500 << QByteArray("Backend error")
                                      << QStringLiteral("info") << true << 2;
    }
    void consoleFailures() {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        QFETCH(QByteArray, message);
        QFETCH(QString, outcome);
        QFETCH(bool, deleted);
        QFETCH(int, images);

        Rig rig;
        rig.server.route(method, path, googleError(status, message.constData()));
        QString got;
        std::optional<ConsoleInfo> info;
        try {
            info = test::await(rig.source->console(kPackage));
            got = QStringLiteral("info");
        } catch (const AppSuspended&) {
            got = QStringLiteral("suspended");
        } catch (const GoogleRequestError& e) {
            got = QStringLiteral("failure");
            QCOMPARE(e.status(), status);
            QVERIFY(e.text().contains(QString::number(status)) &&
                    e.text().contains(QString::fromUtf8(message)));
        }
        QCOMPARE(got, outcome);
        QCOMPARE(rig.server.count("DELETE", kEdit), deleted ? 1 : 0);
        if (!info) return;
        QCOMPARE(info->releases.size(), size_t(4)); // the releases survive a listing failure
        QCOMPARE(info->iconUrl.has_value(), images >= 1);
        QCOMPARE(info->featureUrl.has_value(), images == 2);
    }
};

QTEST_GUILESS_MAIN(StatusSourceTest)
#include "status_source_test.moc"
