#include "data/google/ratings_source.h"
#include "data/http/google_api.h"
#include "data/http/network_client.h"
#include "kit/await.h"
#include "kit/fake_server.h"
#include "l10n.h"

#include <QElapsedTimer>
#include <QHash>
#include <QTest>

using namespace veyra;
using veyra::test::FakeResponse;
using veyra::test::FakeServer;
using veyra::test::RecordedRequest;

namespace {

// As Play writes them: UTF-16LE after a byte-order mark (this test runs little-endian), CRLF.
QByteArray playFile(QString csv) {
    csv.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(csv.utf16()), csv.size() * 2);
}

const QString header = QStringLiteral("Date,Package Name,Daily Average Rating,Total Average Rating\n");

QByteArray objectPath(const char* month) {
    return QByteArray("/storage/v1/b/pubsite_prod_rev_1/o/stats%2Fratings%2Fratings_com.example.game_") +
           month + "_overview.csv";
}

DateTime day(const char* key) {
    return *DateTime::parse(key);
}

struct Rig {
    FakeServer server;
    NetworkClient client;
    QHash<QByteArray, FakeResponse> files;
    RatingsSource source{client, server.baseUrl(), QStringLiteral("pubsite_prod_rev_1")};
    Rig() {
        server.setFallback([this](const RecordedRequest& r) {
            if (auto it = files.constFind(r.rawPath); it != files.constEnd()) return *it;
            return FakeResponse::text("No such object: " + r.path.toUtf8(), 404, "text/html; charset=UTF-8");
        });
    }
    void put(const char* month, const QString& rows) {
        files.insert(objectPath(month), FakeResponse::text(playFile(header + rows), 200, "text/csv"));
    }
};

} // namespace

class RatingsSourceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { L10n::setLang(AppLang::en); }

    void rowsAsDays_data() {
        QTest::addColumn<QString>("csv");
        QTest::addColumn<QStringList>("days"); // "day daily total", "-" for none
        QTest::newRow("plain") << header + "2026-06-01,com.example.game,4.50,4.21\n"
                               << QStringList{"2026-06-01 4.50 4.21"};
        QTest::newRow("no new ratings that day") << header + "2026-06-02,com.example.game,NA,4.21\n"
                                                 << QStringList{"2026-06-02 - 4.21"};
        QTest::newRow("columns by name, any order, any case")
            << QStringLiteral("total average rating,DATE,Daily Average Rating\n4.1,2026-06-03,3\n")
            << QStringList{"2026-06-03 3.00 4.10"};
        QTest::newRow("malformed rows") << header + "yesterday,com.example.game,4,4\n"
                                                    "2026-02-30,com.example.game,4,4\n"
                                                    "2026-06-04,com.example.game,great,7\n"
                                                    "2026-06-05\n"
                                                    "2026-06-06,com.example.game,0,-1\n"
                                        << QStringList{"2026-06-04 - -", "2026-06-05 - -", "2026-06-06 - -"};
        QTest::newRow("no date column")
            << QStringLiteral("Day,Daily Average Rating\n2026-06-01,4\n") << QStringList{};
        QTest::newRow("empty") << QString() << QStringList{};
    }
    void rowsAsDays() {
        QFETCH(QString, csv);
        QFETCH(QStringList, days);
        const auto number = [](std::optional<double> v) {
            return v ? QString::number(*v, 'f', 2) : QStringLiteral("-");
        };
        QStringList seen;
        for (const RatingDay& d : parseRatingsCsv(playFile(csv)))
            seen << dayKey(d.day).toQString() + u' ' + number(d.dailyAverage) + u' ' + number(d.totalAverage);
        QCOMPARE(seen, days);
    }

    void monthsOfTheWindowJoined() {
        Rig rig;
        // May's file is missing; June has gaps and a day past the window.
        rig.put("202604", QStringLiteral("2026-04-29,com.example.game,3.00,4.00\n"
                                         "2026-04-30,com.example.game,5.00,4.10\n"));
        rig.put("202606", QStringLiteral("2026-06-03,com.example.game,NA,4.30\n"
                                         "2026-06-01,com.example.game,4.00,4.20\n"
                                         "2026-06-04,com.example.game,2.00,NA\n"
                                         "2026-06-11,com.example.game,1.00,1.00\n"));
        const RatingsResult r = test::await(
            rig.source.fetch(QStringLiteral("com.example.game"), day("2026-04-30"), day("2026-06-10")));
        QStringList seen;
        for (const RatingDay& d : r.days)
            seen << dayKey(d.day).toQString();
        QCOMPARE(seen, QStringList({"2026-04-30", "2026-06-01", "2026-06-03", "2026-06-04"}));
        // The store rating is the latest day's total; a day without one does not count.
        QVERIFY(r.latest);
        QCOMPARE(r.latest->average, 4.30);
        QCOMPARE(r.latest->day, day("2026-06-03"));
        QVERIFY(!r.latest->count);
        QStringList asked;
        for (const auto& req : rig.server.requests())
            asked << QString::fromUtf8(req.rawPath).section(u'_', -2, -2);
        asked.sort();
        QCOMPARE(asked, QStringList({"202604", "202605", "202606"}));
    }

    // The months are asked side by side: every request arrives before the first answer, which
    // the server holds for a second.
    void monthsReadTogether() {
        Rig rig;
        QElapsedTimer clock;
        QList<qint64> arrivals;
        rig.server.setFallback([&](const RecordedRequest&) {
            arrivals << clock.elapsed();
            FakeResponse missing = FakeResponse::text("No such object", 404, "text/html; charset=UTF-8");
            missing.delayMs = 1000;
            return missing;
        });
        clock.start();
        const RatingsResult r = test::await(
            rig.source.fetch(QStringLiteral("com.example.game"), day("2026-03-20"), day("2026-06-10")));
        QVERIFY(r.days.empty());
        QCOMPARE(arrivals.size(), 4);
        QVERIFY2(arrivals.back() - arrivals.front() < 1000, qPrintable(QString::number(arrivals.back())));
    }

    void failures_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("no access") << 403;
        QTest::newRow("server error") << 500;
    }
    void failures() {
        QFETCH(int, status);
        Rig rig;
        rig.put("202606", QStringLiteral("2026-06-01,com.example.game,4.00,4.20\n"));
        rig.files.insert(objectPath("202605"),
                         FakeResponse::json(R"({"error":{"code":1,"message":"refused"}})", status));
        QVERIFY_THROWS_EXCEPTION(GoogleRequestError,
                                 test::await(rig.source.fetch(QStringLiteral("com.example.game"),
                                                              day("2026-05-20"), day("2026-06-10"))));
    }

    void noFileAtAllIsNoRating() {
        Rig rig;
        const RatingsResult r = test::await(
            rig.source.fetch(QStringLiteral("com.example.game"), day("2026-06-01"), day("2026-06-10")));
        QVERIFY(r.days.empty() && !r.latest);
    }

    void firstBucketWithDaysWins() {
        Rig empty, full;
        full.put("202606", QStringLiteral("2026-06-02,com.example.game,4.00,4.40\n"));
        NetworkClient client;
        std::vector<std::unique_ptr<RatingsFetcher>> fetchers;
        fetchers.push_back(
            std::make_unique<RatingsSource>(client, empty.server.baseUrl(), "pubsite_prod_rev_1"));
        fetchers.push_back(
            std::make_unique<RatingsSource>(client, full.server.baseUrl(), "pubsite_prod_rev_1"));
        MultiRatingsSource multi(std::move(fetchers));
        const RatingsResult r = test::await(
            multi.fetch(QStringLiteral("com.example.game"), day("2026-06-01"), day("2026-06-10")));
        QCOMPARE(r.days.size(), size_t(1));
        QCOMPARE(r.latest->average, 4.40);
    }
};

QTEST_GUILESS_MAIN(RatingsSourceTest)
#include "ratings_source_test.moc"
