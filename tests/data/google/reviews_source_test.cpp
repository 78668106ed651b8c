#include "data/google/reviews_source.h"
#include "data/http/network_client.h"
#include "kit/await.h"
#include "kit/fake_server.h"
#include "kit/fixtures.h"

#include <QTest>
#include <boost/json.hpp>
#include <memory>

using namespace veyra;
using veyra::test::FakeResponse;
using veyra::test::FakeServer;
using veyra::test::RecordedRequest;

namespace {

using veyra::test::j;

const QByteArray kReviews = "/androidpublisher/v3/applications/com.example.game/reviews";

struct Rig {
    FakeServer server;
    NetworkClient client;
    Endpoints endpoints;
    std::unique_ptr<ReviewsSource> source;

    Rig() {
        endpoints.androidPublisher = server.baseUrl();
        source = std::make_unique<ReviewsSource>(client, endpoints);
    }
};

QStringList ids(const std::vector<Review>& list) {
    QStringList out;
    for (const auto& r : list)
        out << r.id.toQString();
    return out;
}

} // namespace

class ReviewsSourceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void recentReadsEveryPage() {
        Rig rig;
        rig.server.route("GET", kReviews, [](const RecordedRequest& r) {
            if (r.queryValue(QStringLiteral("token")).isNull())
                return FakeResponse::json(
                    j("{'reviews':[{'reviewId':'gp:1','authorName':'Jane Doe','comments':[{'userComment':{"
                      "'text':'\\tGreat game, crashes sometimes "
                      "','lastModified':{'seconds':'1717000000','nanos':5},"
                      "'starRating':4,'reviewerLanguage':'en_US','device':'oriole','appVersionName':'1.0.5',"
                      "'deviceMetadata':{'productName':'Pixel 6'}}},"
                      "{'developerComment':{'text':'Thanks!','lastModified':{'seconds':'1717100000'}}}]},"
                      "{'reviewId':'gp:dropped','authorName':'No comment','comments':[]}],"
                      "'tokenPagination':{'nextPageToken':'page 2'}}"));
            return FakeResponse::json(
                j("{'reviews':[{'reviewId':'gp:2','comments':[{'userComment':{"
                  "'text':'ok','lastModified':{'seconds':'1716000000'},'starRating':2}}]}],"
                  "'tokenPagination':{'nextPageToken':''}}"));
        });
        const auto reviews = test::await(rig.source->recent(QStringLiteral("com.example.game")));

        QCOMPARE(rig.server.requests().size(), 2); // an empty token ends the reading
        const auto& first = rig.server.requests()[0];
        QCOMPARE(first.query.size(), size_t(1));
        QCOMPARE(first.queryValue(QStringLiteral("maxResults")), QStringLiteral("100"));
        const auto& second = rig.server.requests()[1];
        QCOMPARE(second.query.size(), size_t(2));
        QCOMPARE(second.queryValue(QStringLiteral("token")), QStringLiteral("page 2"));

        QCOMPARE(ids(reviews), QStringList({QStringLiteral("gp:1"), QStringLiteral("gp:2")}));
        const Review& r = reviews[0];
        QCOMPARE(r.author, "Jane Doe");
        QCOMPARE(r.stars, std::int64_t(4));
        QCOMPARE(r.text, "Great game, crashes sometimes");
        QCOMPARE(r.time.secsSinceEpoch(), std::int64_t(1717000000));
        QVERIFY(!r.time.isUtc());
        QCOMPARE(r.language, std::optional<Text>("en_US"));
        QCOMPARE(r.appVersion, std::optional<Text>("1.0.5"));
        QCOMPARE(r.device, std::optional<Text>("Pixel 6"));
        QCOMPARE(r.reply, std::optional<Text>("Thanks!"));
        QCOMPARE(reviews[1].author, "Anonim");
        QVERIFY(!reviews[1].reply && !reviews[1].device && !reviews[1].language);
    }

    void fromApi_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("author");
        QTest::addColumn<QString>("device"); // null: absent
        QTest::addColumn<qint64>("seconds");

        QTest::newRow("blank author")
            << j("{'reviewId':'r','authorName':'   ','comments':[{'userComment':{}}]}") << true
            << QStringLiteral("Anonim") << QString() << qint64(0);
        QTest::newRow("trailing blank kept")
            << j("{'reviewId':'r','authorName':'Ali ','comments':[{'userComment':{}}]}") << true
            << QStringLiteral("Ali ") << QString() << qint64(0);
        QTest::newRow("device without metadata")
            << j("{'reviewId':'r','comments':[{'userComment':{'device':'oriole','lastModified':{'seconds':'"
                 "12'}}}]}")
            << true << QStringLiteral("Anonim") << QStringLiteral("oriole") << qint64(12);
        QTest::newRow("metadata without product name")
            << j("{'reviewId':'r','comments':[{'userComment':{'device':'oriole','deviceMetadata':{'ramMb':8}}"
                 "}]}")
            << true << QStringLiteral("Anonim") << QStringLiteral("oriole") << qint64(0);
        QTest::newRow("seconds not an integer")
            << j("{'reviewId':'r','comments':[{'userComment':{'lastModified':{'seconds':'12.5'}}}]}") << true
            << QStringLiteral("Anonim") << QString() << qint64(0);
        QTest::newRow("user comment after developer comment")
            << j("{'reviewId':'r','comments':[{'developerComment':{'text':'hi'}},{'userComment':{'device':'d'"
                 "}}]}")
            << true << QStringLiteral("Anonim") << QStringLiteral("d") << qint64(0);
        QTest::newRow("no review id") << j("{'authorName':'X','comments':[{'userComment':{'text':'t'}}]}")
                                      << false << QString() << QString() << qint64(0);
        QTest::newRow("only a developer comment")
            << j("{'reviewId':'r','comments':[{'developerComment':{'text':'t'}}]}") << false << QString()
            << QString() << qint64(0);
        QTest::newRow("no comments") << j("{'reviewId':'r'}") << false << QString() << QString() << qint64(0);
    }
    void fromApi() {
        QFETCH(QByteArray, json);
        QFETCH(bool, kept);
        QFETCH(QString, author);
        QFETCH(QString, device);
        QFETCH(qint64, seconds);
        const auto r = ReviewsSource::fromApi(boost::json::parse(json.toStdString()));
        QCOMPARE(r.has_value(), kept);
        if (!kept) return;
        QCOMPARE(r->author.toQString(), author);
        QCOMPARE(r->device.has_value(), !device.isNull());
        if (r->device) QCOMPARE(r->device->toQString(), device);
        QCOMPARE(r->time.secsSinceEpoch(), seconds);
        QCOMPARE(r->stars, std::int64_t(0));
        QCOMPARE(r->text, "");
    }

    void recentFailurePassesOn() {
        Rig rig;
        rig.server.route(
            "GET", kReviews,
            FakeResponse::json(j("{'error':{'code':403,'message':'The caller does not have permission',"
                                 "'status':'PERMISSION_DENIED'}}"),
                               403));
        try {
            test::await(rig.source->recent(QStringLiteral("com.example.game")));
            QFAIL("no failure");
        } catch (const GoogleRequestError& e) {
            QCOMPARE(e.status(), 403);
            QCOMPARE(e.message(), QStringLiteral("The caller does not have permission"));
            QVERIFY(e.text().contains(QStringLiteral("403")) && e.text().contains(e.message()));
        }
    }

    void replyPostsText() {
        Rig rig;
        // The review id is one path segment, whatever it holds.
        const QByteArray path = kReviews + "/gp%3AAOqp%2F..%3F:reply";
        rig.server.route("POST", path, FakeResponse::text("not json", 200));
        test::await(rig.source->reply(QStringLiteral("com.example.game"), QStringLiteral("gp:AOqp/..?"),
                                      QStringLiteral("Teşekkürler \"Ali\"")));
        QCOMPARE(rig.server.count("POST", path), 1);
        const auto& req = rig.server.requests().at(0);
        QCOMPARE(req.header("content-type"), QByteArray("application/json"));
        QCOMPARE(req.body, QStringLiteral("{\"replyText\":\"Teşekkürler \\\"Ali\\\"\"}").toUtf8());
    }

    void replyFailurePassesOn() {
        Rig rig;
        rig.server.setFallback([](const RecordedRequest&) {
            return FakeResponse::json(j("{'error':{'code':400,'message':'Reply too long'}}"), 400);
        });
        try {
            test::await(rig.source->reply(QStringLiteral("com.example.game"), QStringLiteral("r1"),
                                          QStringLiteral("x")));
            QFAIL("no failure");
        } catch (const GoogleRequestError& e) {
            QCOMPARE(e.status(), 400);
            QCOMPARE(e.message(), QStringLiteral("Reply too long"));
        }
    }
};

QTEST_GUILESS_MAIN(ReviewsSourceTest)
#include "reviews_source_test.moc"
