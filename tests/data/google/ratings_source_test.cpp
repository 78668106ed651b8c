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
const QString countryHeader =
    QStringLiteral("Date,Package Name,Country,Daily Average Rating,Total Average Rating\n");

QByteArray objectPath(const char* month, const char* dimension = "overview") {
    return QByteArray("/storage/v1/b/pubsite_prod_rev_1/o/stats%2Fratings%2Fratings_com.example.game_") +
           month + '_' + dimension + ".csv";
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
    void putCountries(const char* month, const QString& rows) {
        files.insert(objectPath(month, "country"),
                     FakeResponse::text(playFile(countryHeader + rows), 200, "text/csv"));
    }
    // "202606 country" for every file asked, in order of arrival.
    QStringList asked() const {
        QStringList out;
        for (const auto& req : server.requests()) {
            const QString path = QString::fromUtf8(req.rawPath);
            out << path.section(u'_', -2, -2) + u' ' + path.section(u'_', -1).section(u'.', 0, 0);
        }
        return out;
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
        // June has no country file, so May's is asked after the others.
        QStringList asked = rig.asked();
        QCOMPARE(asked.takeLast(), QStringLiteral("202605 country"));
        asked.sort();
        QCOMPARE(asked,
                 QStringList({"202604 overview", "202605 overview", "202606 country", "202606 overview"}));
        QVERIFY(r.countries.empty());
    }

    // One file after the other (the refresh reads them beside the install reports): each request
    // arrives after the answer before it, which the server holds for a moment.
    void filesReadOneAfterAnother() {
        Rig rig;
        QElapsedTimer clock;
        QList<qint64> arrivals;
        rig.server.setFallback([&](const RecordedRequest&) {
            arrivals << clock.elapsed();
            FakeResponse missing = FakeResponse::text("No such object", 404, "text/html; charset=UTF-8");
            missing.delayMs = 100;
            return missing;
        });
        clock.start();
        const RatingsResult r = test::await(
            rig.source.fetch(QStringLiteral("com.example.game"), day("2026-03-20"), day("2026-06-10")));
        QVERIFY(r.days.empty());
        // Four months; no month, so no countries are asked.
        QCOMPARE(arrivals.size(), 4);
        for (qsizetype i = 1; i < arrivals.size(); ++i)
            QVERIFY2(arrivals[i] - arrivals[i - 1] >= 90, qPrintable(QString::number(arrivals[i])));
    }

    void failures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("failing");
        QTest::newRow("no access") << 403 << objectPath("202605");
        QTest::newRow("server error") << 500 << objectPath("202605");
        QTest::newRow("countries refused") << 403 << objectPath("202606", "country");
        QTest::newRow("earlier countries fail") << 500 << objectPath("202605", "country");
    }
    void failures() {
        QFETCH(int, status);
        QFETCH(QByteArray, failing);
        Rig rig;
        rig.put("202606", QStringLiteral("2026-06-01,com.example.game,4.00,4.20\n"));
        rig.files.insert(failing, FakeResponse::json(R"({"error":{"code":1,"message":"refused"}})", status));
        QVERIFY_THROWS_EXCEPTION(GoogleRequestError,
                                 test::await(rig.source.fetch(QStringLiteral("com.example.game"),
                                                              day("2026-05-20"), day("2026-06-10"))));
    }

    void countryRows_data() {
        QTest::addColumn<QString>("csv");
        QTest::addColumn<QStringList>("countries"); // "code average ratedDays day", most rated first
        QTest::newRow("latest total, rated days counted")
            << countryHeader + "2026-06-02,com.example.game,TR,4.00,4.30\n"
                               "2026-06-01,com.example.game,TR,5.00,4.20\n"
                               "2026-06-01,com.example.game,DE,3.00,3.90\n"
                               "2026-06-03,com.example.game,DE,NA,3.80\n"
            << QStringList{"TR 4.30 2 2026-06-02", "DE 3.80 1 2026-06-03"};
        QTest::newRow("ties by code, codes merged across case and spaces")
            << countryHeader + "2026-06-01,com.example.game,us,4,4.1\n"
                               "2026-06-02,com.example.game, US ,NA,4.2\n"
                               "2026-06-01,com.example.game,BR,4,3.5\n"
            << QStringList{"BR 3.50 1 2026-06-01", "US 4.20 1 2026-06-02"};
        QTest::newRow("a day given twice counts once")
            << countryHeader + "2026-06-01,com.example.game,TR,4,4.1\n"
                               "2026-06-01,com.example.game,TR,4,4.1\n"
            << QStringList{"TR 4.10 1 2026-06-01"};
        QTest::newRow("a later day without a total keeps the earlier total")
            << countryHeader + "2026-06-01,com.example.game,TR,4,4.1\n"
                               "2026-06-02,com.example.game,TR,2,NA\n"
            << QStringList{"TR 4.10 2 2026-06-01"};
        QTest::newRow("skipped: no country, bad date, never a total")
            << countryHeader + "2026-06-01,com.example.game,,4,4.1\n"
                               "2026-13-01,com.example.game,FR,4,4.1\n"
                               "2026-06-01,com.example.game,JP,4,9\n"
                               "2026-06-01,com.example.game\n"
            << QStringList{};
        QTest::newRow("columns by name")
            << QStringLiteral("total average rating,country,date\n4.5,NL,2026-06-04\n")
            << QStringList{"NL 4.50 0 2026-06-04"};
        QTest::newRow("no country column") << header + "2026-06-01,com.example.game,4,4\n" << QStringList{};
        QTest::newRow("empty") << QString() << QStringList{};
    }
    void countryRows() {
        QFETCH(QString, csv);
        QFETCH(QStringList, countries);
        QStringList seen;
        for (const CountryRating& c : parseRatingsCountryCsv(playFile(csv)))
            seen << c.country.toQString() + u' ' + QString::number(c.average, 'f', 2) + u' ' +
                        QString::number(c.ratedDays) + u' ' + dayKey(c.day).toQString();
        QCOMPARE(seen, countries);
    }

    // The latest month's country file after the months; the month before it when the latest has
    // no country, and at once when the latest month has no file yet.
    void countriesOfTheLatestMonth_data() {
        QTest::addColumn<bool>("juneFile");
        QTest::addColumn<bool>("juneHasCountries");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QStringList>("countriesAsked");
        QTest::newRow("June's") << true << true << "TR" << QStringList{"202606 country"};
        QTest::newRow("May's when June has none")
            << true << false << "DE" << QStringList{"202606 country", "202605 country"};
        QTest::newRow("May's before June has a file")
            << false << false << "DE" << QStringList{"202605 country"};
    }
    void countriesOfTheLatestMonth() {
        QFETCH(bool, juneFile);
        QFETCH(bool, juneHasCountries);
        QFETCH(QString, first);
        QFETCH(QStringList, countriesAsked);
        Rig rig;
        rig.put("202605", QStringLiteral("2026-05-30,com.example.game,4.00,4.10\n"));
        if (juneFile) rig.put("202606", QStringLiteral("2026-06-01,com.example.game,4.00,4.20\n"));
        if (juneHasCountries)
            rig.putCountries("202606", QStringLiteral("2026-06-01,com.example.game,TR,4,4.4\n"));
        rig.putCountries("202605", QStringLiteral("2026-05-31,com.example.game,DE,4,3.9\n"));
        const RatingsResult r = test::await(
            rig.source.fetch(QStringLiteral("com.example.game"), day("2026-05-20"), day("2026-06-10")));
        QCOMPARE(r.countries.size(), size_t(1));
        QCOMPARE(r.countries[0].country.toQString(), first);
        QStringList asked = rig.asked();
        QCOMPARE(asked.mid(0, 2), QStringList({"202605 overview", "202606 overview"}));
        QCOMPARE(asked.mid(2), countriesAsked);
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
