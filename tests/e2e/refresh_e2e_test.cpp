// Sign-in, refreshes, alerts, an expired session and replies, through the controller
// against the sandbox.
#include "data/google/auth.h"
#include "e2e/harness.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <set>

using namespace veyra;
using veyra::e2e::Harness;

namespace {

sandbox::SandboxOptions fixed() {
    sandbox::SandboxOptions o;
    o.seed = 11;
    return o;
}

QString statusOf(const AppData* app) {
    return app ? QString::fromLatin1(appStatusName(app->status).data(),
                                     qsizetype(appStatusName(app->status).size()))
               : QStringLiteral("(missing)");
}

} // namespace

class RefreshE2eTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void signInAndFirstRefreshGiveTheAccount() {
        Harness h(fixed());
        h.signIn();
        const DashboardState& state = h.cubit->state();
        QCOMPARE(state.phase, Phase::ready);
        QVERIFY(!state.refreshing);
        QVERIFY2(!state.message, qPrintable(state.message.value_or(QString())));
        const SnapshotPtr snapshot = h.stored();
        QVERIFY(snapshot);
        QCOMPARE(snapshot->apps.size(), size_t(12));
        QVERIFY2(snapshot->errors.size() == 0, "no source failed");
        QCOMPARE(snapshot->currency, Text("EUR"));

        // Titles in order; every status the account was made to show.
        const std::vector<std::tuple<QString, StorePlatform, QString>> expected{
            {QStringLiteral("Budget Buddy"), StorePlatform::android, QStringLiteral("live")},
            {QStringLiteral("Coin Clicker"), StorePlatform::android, QStringLiteral("removed")},
            {QStringLiteral("Flashlight Pro"), StorePlatform::android, QStringLiteral("pending")},
            {QStringLiteral("Focus Timer"), StorePlatform::ios, QStringLiteral("live")},
            {QStringLiteral("Hava Durumu Türkiye"), StorePlatform::android, QStringLiteral("live")},
            {QStringLiteral("Night Sky Atlas"), StorePlatform::android, QStringLiteral("live")},
            {QStringLiteral("Recipe Box"), StorePlatform::android, QStringLiteral("pending")},
            {QStringLiteral("Sleep Sounds"), StorePlatform::android, QStringLiteral("draft")},
            {QStringLiteral("Trail Tracker"), StorePlatform::android, QStringLiteral("testing")},
            {QStringLiteral("Word Hunt"), StorePlatform::android, QStringLiteral("live")},
        };
        for (const auto& [title, platform, status] : expected)
            QCOMPARE(statusOf(h.app(snapshot, title, platform)), status);
        QCOMPARE(statusOf(h.app(snapshot, QStringLiteral("Pixel Puzzle"), StorePlatform::android)),
                 QStringLiteral("live"));
        QCOMPARE(statusOf(h.app(snapshot, QStringLiteral("Pixel Puzzle"), StorePlatform::ios)),
                 QStringLiteral("live"));
        for (size_t i = 1; i < snapshot->apps.size(); ++i)
            QVERIFY(snapshot->apps[i - 1].app.title.toQString().toLower() <=
                    snapshot->apps[i].app.title.toQString().toLower());

        // Figures as the sandbox made them.
        const auto& source = h.sandbox.account().apps()[0];
        const AppData* pixel = h.app(snapshot, source.title, StorePlatform::android);
        QCOMPARE(pixel->reviews.size(), source.reviews.size());
        QCOMPARE(pixel->installs.size(), size_t(90));
        const QDate yesterday = h.sandbox.account().today().addDays(-1);
        QCOMPARE(pixel->installs[pixel->installs.size() - 1].installs,
                 std::int64_t(h.sandbox.account().installs(source, yesterday).installs));
        QCOMPARE(pixel->issues.size(), source.issues.size());
        QVERIFY(*pixel->vitals[pixel->vitals.size() - 1].userCrashRate > 0.0109);
        QVERIFY(pixel->iconUrl && pixel->featureUrl);
        const AppData* ios = h.app(snapshot, QStringLiteral("Focus Timer"), StorePlatform::ios);
        QCOMPARE(ios->installs.size(), size_t(h.sandbox.account().salesFirstDay().daysTo(yesterday) + 1));
        QVERIFY(snapshot->admobApps.size() == h.sandbox.account().admobApps().size());
        QVERIFY(snapshot->revenue.size() > 0);
        QVERIFY(h.notifications->posted.empty()); // nothing to compare with yet
    }

    void secondRefreshAlertsNewReviewsAndStatusChanges() {
        Harness h(fixed());
        h.signIn();
        QVERIFY(h.notifications->posted.empty());
        h.sandbox.evolve();
        test::await(h.cubit->refresh());
        QVERIFY(!h.cubit->state().message);
        const auto& posted = h.notifications->posted;
        QCOMPARE(posted.size(), size_t(4));
        // App by app in title order: the Turkish app's review and its falling rating, Pixel
        // Puzzle's two reviews, then Recipe Box live and Word Hunt gone in the summary.
        QVERIFY2(posted[0].first.startsWith(QStringLiteral("Hava Durumu Türkiye: 1 ")),
                 qPrintable(posted[0].first));
        QCOMPARE(posted[1].first, QStringLiteral("Hava Durumu Türkiye: rating falling"));
        QVERIFY2(posted[2].first.startsWith(QStringLiteral("Pixel Puzzle: 2 ")), qPrintable(posted[2].first));
        QCOMPARE(posted[2].second, QStringLiteral("★5 ★2"));
        QCOMPARE(posted[3].first, QStringLiteral("+2 more changes"));
        const SnapshotPtr snapshot = h.stored();
        QCOMPARE(statusOf(h.app(snapshot, QStringLiteral("Word Hunt"), StorePlatform::android)),
                 QStringLiteral("removed"));
        QCOMPARE(statusOf(h.app(snapshot, QStringLiteral("Recipe Box"), StorePlatform::android)),
                 QStringLiteral("live"));
    }

    void refusedRefreshTokenAsksForSignInAgain() {
        Harness h(fixed());
        h.signIn();
        QVERIFY(test::await(h.files->exists(Auth::tokenFile)));
        h.sandbox.setRefuseRefreshTokens(true);
        h.sandbox.clearLog();
        DashboardCubit& restarted = h.controller();
        test::await(restarted.start());
        QCOMPARE(restarted.state().phase, Phase::needsSignIn);
        QVERIFY2(restarted.state().message && restarted.state().message->startsWith(QStringLiteral(
                                                  "Your session expired, please sign in again. (")),
                 qPrintable(restarted.state().message.value_or(QString())));
        QVERIFY(!test::await(h.files->exists(Auth::tokenFile)));
        // The old data stays; no data service was asked.
        QVERIFY(restarted.state().snapshot);
        for (const auto& r : h.sandbox.log())
            QVERIFY2(r.service == QLatin1String("token") || r.service == QLatin1String("website"),
                     qPrintable(r.path));
    }

    // A key file that cannot be opened fails only the App Store part: its apps keep their data
    // and every other source is fetched and stored.
    void unopenableKeyFileFailsOnlyTheAppStore() {
        Harness h(fixed());
        h.signIn();
        const SnapshotPtr before = h.stored();
        QVERIFY(before);
        const QString key = h.files->path(QStringLiteral("asc.json"));
        QVERIFY(QFile::remove(key) && QDir().mkdir(key));
        h.sandbox.evolve();
        h.sandbox.clearLog();
        test::await(h.cubit->refresh());
        QVERIFY2(!h.cubit->state().message, qPrintable(h.cubit->state().message.value_or(QString())));
        const SnapshotPtr after = h.stored();
        QVERIFY(after && after->fetchedAt > before->fetchedAt);
        QCOMPARE(after->errors.size(), size_t(1));
        QVERIFY(after->errors.find("App Store Connect"));
        std::set<QString> services;
        for (const auto& r : h.sandbox.log())
            services.insert(r.service);
        QVERIFY(!services.count(QStringLiteral("appstore")));
        for (const char* asked : {"reporting", "publisher", "storage", "admob"})
            QVERIFY2(services.count(QString::fromLatin1(asked)), asked);
        // The App Store apps as they were; the Play apps fetched again.
        for (const AppData& app : before->apps)
            if (app.app.platform == StorePlatform::ios) {
                const AppData* kept = h.app(after, app.app.title.toQString(), StorePlatform::ios);
                QVERIFY(kept);
                QCOMPARE(*kept, app);
            }
        QCOMPARE(statusOf(h.app(after, QStringLiteral("Word Hunt"), StorePlatform::android)),
                 QStringLiteral("removed"));
        QVERIFY(QDir().rmdir(key));
    }

    void repliesReachTheSandboxAndTheStoredSnapshot_data() {
        QTest::addColumn<int>("appIndex");
        QTest::newRow("Play") << 0;
        QTest::newRow("App Store") << 11;
    }
    void repliesReachTheSandboxAndTheStoredSnapshot() {
        QFETCH(int, appIndex);
        Harness h(fixed());
        h.signIn();
        auto& source = h.sandbox.account().apps()[size_t(appIndex)];
        const auto unanswered = std::find_if(source.reviews.begin(), source.reviews.end(),
                                             [](const auto& r) { return !r.reply; });
        QVERIFY(unanswered != source.reviews.end());
        const QString reviewId = unanswered->id;
        const QString appId = source.isIos() ? source.appleId : source.package;
        const QString text = QStringLiteral("Thanks — fixed in the next update.");
        test::await(h.cubit->reply(appId, reviewId, text));

        QCOMPARE(unanswered->reply, std::optional<QString>(text));
        const SnapshotPtr snapshot = h.stored();
        const AppData* app = nullptr;
        for (const AppData& a : snapshot->apps)
            if (a.app.id == Text(appId)) app = &a;
        QVERIFY(app);
        const auto review = std::find_if(app->reviews.begin(), app->reviews.end(),
                                         [&](const Review& r) { return r.id == Text(reviewId); });
        QVERIFY(review != app->reviews.end());
        QCOMPARE(review->reply, std::optional<Text>(Text(text)));
        // A later refresh reads the reply back from the service.
        test::await(h.cubit->refresh());
        const SnapshotPtr again = h.stored();
        for (const AppData& a : again->apps)
            for (const Review& r : a.reviews)
                if (r.id == Text(reviewId)) QCOMPARE(r.reply, std::optional<Text>(Text(text)));
    }
};

QTEST_GUILESS_MAIN(RefreshE2eTest)
#include "refresh_e2e_test.moc"
