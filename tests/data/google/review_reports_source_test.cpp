#include "data/google/review_reports_source.h"
#include "data/http/google_api.h"
#include "data/http/network_client.h"
#include "kit/await.h"
#include "kit/fake_server.h"
#include "kit/play_file.h"
#include "l10n.h"

#include <QHash>
#include <QTest>

using namespace veyra;
using veyra::test::FakeResponse;
using veyra::test::FakeServer;
using veyra::test::playFile;
using veyra::test::RecordedRequest;

namespace {

const QString header = QStringLiteral(
    "Package Name,App Version Code,App Version Name,Reviewer Language,Device,Review Submit Date and Time,"
    "Review Submit Millis Since Epoch,Review Last Update Date and Time,Review Last Update Millis Since Epoch,"
    "Star Rating,Review Title,Review Text,Developer Reply Date and Time,Developer Reply Millis Since Epoch,"
    "Developer Reply Text,Review Link\n");

QString link(const char* id) {
    return QStringLiteral("http://play.google.com/console/developers/1/app/2/user-feedback/"
                          "review-details?reviewId=%1&corpus=PUBLIC_REVIEWS")
        .arg(QString::fromLatin1(id));
}

// One report row: a review submitted and last updated at `secs`, with or without a title.
QString row(const char* id, qint64 secs, int stars, const QString& title, const QString& text,
            const QString& reply = {}) {
    const QString ms = QString::number(secs * 1000);
    const auto quoted = [](QString s) { return u'"' + s.replace(u'"', QStringLiteral("\"\"")) + u'"'; };
    return QStringLiteral("com.example.game,112,1.1.2,tr,a51,2026-01-01T00:00:00Z,%1,2026-01-01T00:00:00Z,%1,"
                          "%2,%3,%4,,,%5,%6\n")
        .arg(ms)
        .arg(stars)
        .arg(quoted(title), quoted(text), quoted(reply), id ? link(id) : QString());
}

DateTime day(const char* key) {
    return *DateTime::parse(key);
}

QStringList summary(const std::vector<Review>& reviews) {
    QStringList out;
    for (const Review& r : reviews)
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(r.id.toQString())
                   .arg(r.stars)
                   .arg(r.time.secsSinceEpoch())
                   .arg(r.text.toQString().replace(u'\t', u'|'));
    return out;
}

struct Rig {
    FakeServer server;
    NetworkClient client;
    QHash<QString, QByteArray> files; // object name -> bytes
    QStringList listed;               // names the listing gives besides `files`
    QStringList downloaded;
    Rig() {
        server.setFallback([this](const RecordedRequest& r) {
            const QString path = r.path;
            const QString prefix = QStringLiteral("/storage/v1/b/pubsite_prod_rev_1/o");
            if (path == prefix) {
                const QString asked = r.queryValue(QStringLiteral("prefix"));
                QStringList names = listed;
                for (auto it = files.cbegin(); it != files.cend(); ++it)
                    names << it.key();
                QByteArray items;
                for (const QString& n : names)
                    if (n.startsWith(asked))
                        items += (items.isEmpty() ? "" : ",") + ("{\"name\":\"" + n.toUtf8() + "\"}");
                return FakeResponse::json("{\"kind\":\"storage#objects\",\"items\":[" + items + "]}");
            }
            const QString object = path.mid(prefix.size() + 1);
            downloaded << object;
            if (auto it = files.constFind(object); it != files.constEnd())
                return FakeResponse::text(*it, 200, "text/csv");
            return FakeResponse::text("No such object: " + object.toUtf8(), 404, "text/html; charset=UTF-8");
        });
    }
    ReviewReportsSource source() {
        return ReviewReportsSource(client, server.baseUrl(), {QStringLiteral("pubsite_prod_rev_1")});
    }
};

} // namespace

class ReviewReportsSourceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { L10n::setLang(AppLang::en); }

    void reviewIdsComeFromTheLink_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("id");
        QTest::newRow("console link") << link("gp:AOqpTOE1x-y_Z") << "gp:AOqpTOE1x-y_Z";
        QTest::newRow("encoded, other case") << "https://play.google.com/x?corpus=A&reviewid=gp%3AAOq%2B1"
                                             << "gp:AOq+1";
        QTest::newRow("in the fragment")
            << "https://play.google.com/apps/publish?account=1#ReviewDetailsPlace:p=com.a&reviewid=gp:AOq9"
            << "gp:AOq9";
        QTest::newRow("no id") << "https://play.google.com/store/apps/details?id=com.a"
                               << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void reviewIdsComeFromTheLink() {
        QFETCH(QString, link);
        QFETCH(QString, id);
        QCOMPARE(reviewIdOfLink(link).value_or(QString()), id);
    }

    void reportRowsAsReviews() {
        const QString csv =
            header +
            row("gp:1", 1700000000, 5, {}, QStringLiteral("Harika, \"çok\" iyi\nikinci satır"),
                QStringLiteral("Teşekkürler")) +
            row("gp:2", 1700000100, 2, QStringLiteral("Başlık"), QStringLiteral("Gövde")) +
            // A rating without text, as the reports list them and the API does not.
            row(nullptr, 1700000200, 4, {}, {}) +
            // Malformed: stars out of range, no stars, no time at all.
            row("gp:3", 1700000300, 9, {}, QStringLiteral("x")) +
            row("gp:4", 1700000400, 0, {}, QStringLiteral("y")) +
            QStringLiteral("com.example.game,1,1,tr,a51,,,,,3,,z,,,,%1\n").arg(link("gp:5")) +
            // A short row and one without a link.
            QStringLiteral("com.example.game,1\n") +
            row(nullptr, 1700000500, 3, {}, QStringLiteral("Linksiz"));
        const std::vector<Review> reviews = parseReviewReport(playFile(csv));
        // The file's line ends are CRLF, also inside the quoted text.
        QCOMPARE(summary(reviews), (QStringList{"gp:1 5 1700000000 Harika, \"çok\" iyi\r\nikinci satır",
                                                "gp:2 2 1700000100 Başlık|Gövde",
                                                "report:1700000500000 3 1700000500 Linksiz"}));
        QCOMPARE(reviews[0].reply, MaybeText(Text("Teşekkürler")));
        QCOMPARE(reviews[0].language, MaybeText(Text("tr")));
        QCOMPARE(reviews[0].appVersion, MaybeText(Text("1.1.2")));
        QCOMPARE(reviews[0].device, MaybeText(Text("a51")));
        QCOMPARE(reviews[0].author, Text("Anonim"));
        QVERIFY(!reviews[1].reply);
        // Without the millisecond columns the texts of the times are read.
        const QString textOnly =
            QStringLiteral("Star Rating,Review Text,Review Submit Date and Time,Review Link\n"
                           "4,Tamam,2026-02-03T04:05:06Z,%1\n")
                .arg(link("gp:9"));
        QCOMPARE(
            summary(parseReviewReport(playFile(textOnly))),
            QStringList{QStringLiteral("gp:9 4 %1 Tamam").arg(day("2026-02-03T04:05:06Z").secsSinceEpoch())});
        QVERIFY(parseReviewReport(QByteArray()).empty());
    }

    // Every listed month is read: reviews of all, installs and ratings of the months before the
    // window; a review edited later counts in its latest form; a listed file gone is skipped.
    void listedMonthsAreImported() {
        Rig rig;
        const QString pkg = QStringLiteral("com.example.game");
        const qint64 jan = day("2026-01-10T10:00:00Z").secsSinceEpoch();
        const qint64 mar = day("2026-03-05T10:00:00Z").secsSinceEpoch();
        rig.files.insert("reviews/reviews_" + pkg + "_202601.csv",
                         playFile(header + row("gp:1", jan, 1, {}, QStringLiteral("Çöküyor")) +
                                  row("gp:2", jan + 60, 4, {}, QStringLiteral("Güzel"))));
        rig.files.insert("reviews/reviews_" + pkg + "_202603.csv",
                         playFile(header + row("gp:1", mar, 4, {}, QStringLiteral("Düzeldi"))));
        rig.listed << "reviews/reviews_" + pkg + "_202602.csv"; // listed, then gone
        rig.files.insert(
            "stats/installs/installs_" + pkg + "_202601_overview.csv",
            playFile(QStringLiteral("Date,Daily User Installs,Daily User Uninstalls,Active Device Installs\n"
                                    "2026-01-30,5,1,50\n2026-01-31,6,2,54\n")));
        rig.files.insert(
            "stats/installs/installs_" + pkg + "_202602_overview.csv",
            playFile(QStringLiteral("Date,Daily User Installs,Daily User Uninstalls,Active Device Installs\n"
                                    "2026-02-27,7,1,60\n2026-02-28,8,1,61\n")));
        rig.files.insert("stats/installs/installs_" + pkg + "_202603_overview.csv",
                         playFile(QStringLiteral("x")));
        rig.files.insert("stats/installs/installs_" + pkg + "_202601_country.csv",
                         playFile(QStringLiteral("x")));
        rig.files.insert("stats/ratings/ratings_" + pkg + "_202601_overview.csv",
                         playFile(QStringLiteral("Date,Daily Average Rating,Total Average Rating\n"
                                                 "2026-01-31,4.5,4.2\n")));
        // Another app's reports share the prefix's start but not the package.
        rig.files.insert("reviews/reviews_" + pkg + "2_202601.csv", QByteArray("not read"));

        ReviewReportsSource source = rig.source();
        const BackfillResult r = test::await(source.fetch(pkg, day("2026-02-28")));
        QCOMPARE(summary(r.reviews), (QStringList{QStringLiteral("gp:2 4 %1 Güzel").arg(jan + 60),
                                                  QStringLiteral("gp:1 4 %1 Düzeldi").arg(mar)}));
        QStringList days;
        for (const InstallDay& d : r.installs)
            days << dayKey(d.day).toQString() + u' ' + QString::number(d.installs);
        QCOMPARE(days, (QStringList{"2026-01-30 5", "2026-01-31 6", "2026-02-27 7"}));
        QCOMPARE(r.ratings.size(), std::size_t(1));
        QCOMPARE(r.files, 5);
        rig.downloaded.sort();
        QCOMPARE(rig.downloaded, (QStringList{"reviews/reviews_" + pkg + "_202601.csv",
                                              "reviews/reviews_" + pkg + "_202602.csv",
                                              "reviews/reviews_" + pkg + "_202603.csv",
                                              "stats/installs/installs_" + pkg + "_202601_overview.csv",
                                              "stats/installs/installs_" + pkg + "_202602_overview.csv",
                                              "stats/ratings/ratings_" + pkg + "_202601_overview.csv"}));
    }

    void aBucketThatRefusesFailsUnlessAnotherHasReports() {
        Rig refusing, full;
        refusing.server.setFallback([](const RecordedRequest&) {
            return FakeResponse::json(R"({"error":{"code":403,"message":"refused"}})", 403);
        });
        const QString pkg = QStringLiteral("com.example.game");
        full.files.insert("reviews/reviews_" + pkg + "_202601.csv",
                          playFile(header + row("gp:1", 1767225600, 3, {}, QStringLiteral("Orta"))));
        NetworkClient client;
        ReviewReportsSource alone(client, refusing.server.baseUrl(), {QStringLiteral("pubsite_prod_rev_1")});
        QVERIFY_THROWS_EXCEPTION(GoogleRequestError, test::await(alone.fetch(pkg, day("2026-02-01"))));
        // A first bucket that cannot be listed (it answers 404 there) gives way to one with reports.
        ReviewReportsSource second(
            client, full.server.baseUrl(),
            {QStringLiteral("pubsite_prod_rev_0"), QStringLiteral("pubsite_prod_rev_1")});
        const BackfillResult r = test::await(second.fetch(pkg, day("2026-02-01")));
        QCOMPARE(r.reviews.size(), std::size_t(1));
    }
};

QTEST_GUILESS_MAIN(ReviewReportsSourceTest)
#include "review_reports_source_test.moc"
