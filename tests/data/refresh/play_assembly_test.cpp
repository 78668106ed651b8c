#include "data/http/google_api.h"
#include "data/refresh/play_assembly.h"
#include "kit/await.h"
#include "kit/fakes.h"
#include "l10n.h"

#include <QTest>

using namespace veyra;

namespace {

const DateTime now = DateTime::utc(2025, 3, 10, 12);

TrackRelease release(const char* track, const char* status) {
    return TrackRelease{Text(track), Text(status), Text("1.0"), {}};
}

// One per-app step over the fake sources, with the previous record when given.
struct Step {
    std::shared_ptr<test::FakeWorld> world = std::make_shared<test::FakeWorld>();
    test::FakeVitals vitals{world};
    test::FakeReviews reviews{world};
    test::FakeStatus status{world};
    test::FakeInstalls installs{world};
    test::FakeRatings ratings{world};
    ErrorMap errors;
    Settings settings;
    std::unordered_map<Text, AppData> previous;
    PlayAssembly context;
    bool withInstalls = true;

    Step() {
        context.errors = &errors;
        context.settings = &settings;
        context.previous = &previous;
        context.vitals = &vitals;
        context.reviews = &reviews;
        context.status = &status;
        context.start = now.addSecs(-90 * 86400);
        context.end = now;
        context.now = [] { return now; };
        context.wait = test::noWait;
    }
    AppData run(const char* title = "Alpha") {
        context.installs = withInstalls ? &installs : nullptr;
        context.ratings = withInstalls ? &ratings : nullptr;
        return test::await(
            assemblePlayApp(context, PlayApp{"com.a", Text(title), StorePlatform::android, {}}));
    }
    AppData& before() {
        AppData& p = previous["com.a"];
        p.app = PlayApp{"com.a", "Alpha", StorePlatform::android, {}};
        return p;
    }
    bool consoleRead() const { return world->count(QStringLiteral("console:com.a")) > 0; }
};

} // namespace

class PlayAssemblyTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { L10n::setLang(AppLang::en); }

    void consoleDue_data() {
        QTest::addColumn<bool>("readConsole");
        QTest::addColumn<int>("ageHours"); // -1: never read
        QTest::addColumn<int>("listed");
        QTest::addColumn<bool>("due");
        const int yes = int(Listed::yes), no = int(Listed::no), unknown = int(Listed::unknown);
        QTest::newRow("off") << false << -1 << no << false;
        QTest::newRow("never read") << true << -1 << yes << true;
        QTest::newRow("live, 3 days") << true << 72 << yes << false;
        QTest::newRow("live, 7 days") << true << 168 << yes << true;
        QTest::newRow("not listed, 2 hours") << true << 2 << no << false;
        QTest::newRow("not listed, 6 hours") << true << 6 << no << true;
        QTest::newRow("unknown, 6 hours") << true << 6 << unknown << true;
        QTest::newRow("unknown, 5 hours") << true << 5 << unknown << false;
    }
    void consoleDue() {
        QFETCH(bool, readConsole);
        QFETCH(int, ageHours);
        QFETCH(int, listed);
        QFETCH(bool, due);
        const std::optional<DateTime> last =
            ageHours < 0 ? std::nullopt : std::optional<DateTime>(now.addSecs(-ageHours * 3600LL));
        QCOMPARE(shouldReadConsole(readConsole, last, Listed(listed), now), due);
    }

    void admobMatching_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("storeId");
        QTest::addColumn<QString>("mapped"); // empty: unmapped
        QTest::newRow("exact, case and blanks") << "MY-app"
                                                << ""
                                                << "com.my";
        QTest::newRow("title then colon and word") << "My App: Pro"
                                                   << ""
                                                   << "com.my";
        QTest::newRow("name is start of title") << "Word"
                                                << ""
                                                << "com.word";
        QTest::newRow("link beats name") << "My App"
                                         << "com.other"
                                         << "com.other";
        QTest::newRow("turkish letters vanish") << "Şeker Oyunu"
                                                << ""
                                                << "com.eker";
        QTest::newRow("empty key maps nothing") << "日本"
                                                << ""
                                                << "";
        QTest::newRow("no match") << "Zzz"
                                  << ""
                                  << "";
    }
    void admobMatching() {
        QFETCH(QString, name);
        QFETCH(QString, storeId);
        QFETCH(QString, mapped);
        // The store title without Latin letters or digits comes first: it must not catch anything.
        const std::vector<PlayApp> store{{"com.jp", "日本語", StorePlatform::android, {}},
                                         {"com.my", "My App", StorePlatform::android, {}},
                                         {"com.word", "Word Puzzle", StorePlatform::android, {}},
                                         {"com.eker", "eker", StorePlatform::ios, {}}};
        AdMobApp admob{"ca-app-1", Text(name),
                       storeId.isEmpty() ? std::nullopt : std::optional<Text>(Text(storeId))};
        const OrderedMap<Text> map = admobToPackage(List<AdMobApp>{admob}, store);
        if (mapped.isEmpty())
            QVERIFY(map.empty());
        else
            QCOMPARE(map.find("ca-app-1") ? map.find("ca-app-1")->toQString() : QString(), mapped);
    }

    void freshAppTakesEverySource() {
        Step s;
        s.world->pages["com.a"] = StorePage{Listed::yes, Text("store-icon")};
        s.world->consoles["com.a"] =
            ConsoleInfo{{release("production", "completed")}, Text("icon"), Text("feature")};
        s.world->installs["com.a"] =
            InstallsResult{{InstallDay{now, 3, 1, 9}}, {CountryInstalls{"TR", 3, 9}}};
        s.world->rates["com.a"] = {VitalsDay{now, 0.01, 0.02, {}, {}, 5}};
        s.world->issues["com.a"] = {ErrorIssue{"apps/com.a/errorIssues/1", "CRASH", "npe", "Main", 3, 2, {}}};
        const StoreRating rated{4.25, std::nullopt, now};
        s.world->ratings["com.a"] =
            RatingsResult{{RatingDay{now, 4.0, 4.25}}, rated, {CountryRating{"TR", now, 4.3, 2}}};
        s.world->versions["com.a"] = {VersionVitalsDay{now, "7", 0.02, 0.001, 40}};
        const AppData d = s.run();
        // The rating reports are asked first, to be read beside the install reports.
        QCOMPARE(s.world->calls,
                 (QStringList{"storePage:com.a", "console:com.a", "ratings:com.a", "installs:com.a",
                              "rates:com.a", "versions:com.a", "issues:com.a", "reviews:com.a"}));
        QCOMPARE(d.storeRating, std::optional<StoreRating>(rated));
        QCOMPARE(d.ratingDays.size(), size_t(1));
        QCOMPARE(d.ratingCountries.size(), size_t(1));
        QCOMPARE(d.versionVitals.size(), size_t(1));
        // The issues of the whole window up to now, and the window's start kept beside them.
        QCOMPARE(s.world->issueSpans["com.a"], std::pair(now.addSecs(-90 * 86400), now));
        QCOMPARE(d.issuesSince, std::optional<DateTime>(now.addSecs(-90 * 86400)));
        QCOMPARE(d.status, AppStatus::live);
        QCOMPARE(d.iconUrl, std::optional<Text>("icon"));
        QCOMPARE(d.featureUrl, std::optional<Text>("feature"));
        QCOMPARE(d.consoleCheckedAt, std::optional<DateTime>(now));
        QCOMPARE(d.releases.size(), size_t(1));
        QCOMPARE(d.installs.size(), size_t(1));
        QCOMPARE(d.countries.size(), size_t(1));
        QCOMPARE(d.vitals.size(), size_t(1));
        QCOMPARE(d.issues.size(), size_t(1));
        QVERIFY(s.errors.empty());
    }

    void liveAppReadRecentlyKeepsConsoleData() {
        Step s;
        AppData& p = s.before();
        p.status = AppStatus::live;
        p.consoleCheckedAt = now.addSecs(-3 * 86400);
        p.releases = {release("production", "completed")};
        p.featureUrl = Text("old-feature");
        s.world->pages["com.a"] = StorePage{Listed::yes, Text("store-icon")};
        const AppData d = s.run();
        QVERIFY(!s.consoleRead());
        QCOMPARE(d.releases, p.releases);
        QCOMPARE(d.featureUrl, std::optional<Text>("old-feature"));
        QCOMPARE(d.iconUrl, std::optional<Text>("store-icon")); // the previous record had none
        QCOMPARE(d.consoleCheckedAt, p.consoleCheckedAt);
    }

    void statusFromPreviousReleasesWhenNotDue() {
        Step s;
        AppData& p = s.before();
        p.status = AppStatus::pending;
        p.consoleCheckedAt = now.addSecs(-2 * 3600);
        p.releases = {release("beta", "completed")};
        s.world->pages["com.a"] = StorePage{Listed::no, std::nullopt};
        QCOMPARE(s.run().status, AppStatus::testing);
        QVERIFY(!s.consoleRead());
    }

    void suspendedAppIsRemovedWithoutFailure() {
        Step s;
        s.before().status = AppStatus::pending;
        s.world->pages["com.a"] = StorePage{Listed::no, std::nullopt};
        s.world->fail["console:com.a"] = [] { throw AppSuspended(); };
        const AppData d = s.run();
        QCOMPARE(d.status, AppStatus::removed);
        QCOMPARE(d.consoleCheckedAt, std::optional<DateTime>(now)); // counts as a reading
        QVERIFY(s.errors.empty());

        // Until its interval has passed it stays removed without asking again.
        Step later;
        later.before() = d;
        later.before().consoleCheckedAt = now.addSecs(-3600);
        later.world->pages["com.a"] = StorePage{Listed::unknown, std::nullopt};
        QCOMPARE(later.run().status, AppStatus::removed);
        QVERIFY(!later.consoleRead());
    }

    void readConsoleOff_data() {
        QTest::addColumn<int>("listed");
        QTest::addColumn<bool>("pageFails");
        QTest::addColumn<int>("status");
        QTest::newRow("listed") << int(Listed::yes) << false << int(AppStatus::live);
        QTest::newRow("not listed") << int(Listed::no) << false << int(AppStatus::notLive);
        QTest::newRow("unknown") << int(Listed::unknown) << false << int(AppStatus::testing);
        QTest::newRow("page fails") << int(Listed::yes) << true << int(AppStatus::testing);
    }
    void readConsoleOff() {
        QFETCH(int, listed);
        QFETCH(bool, pageFails);
        QFETCH(int, status);
        Step s;
        s.settings.readConsole = false;
        AppData& p = s.before();
        p.status = AppStatus::testing;
        p.consoleCheckedAt = now.addSecs(-30 * 86400);
        s.world->pages["com.a"] = StorePage{Listed(listed), std::nullopt};
        if (pageFails)
            s.world->fail["storePage:com.a"] = [] { throw GoogleRequestError(400, QStringLiteral("x")); };
        const AppData d = s.run();
        QCOMPARE(int(d.status), status);
        QVERIFY(!s.consoleRead());
        QCOMPARE(d.consoleCheckedAt, p.consoleCheckedAt);
    }

    void failingStorePageKeepsPreviousStatus() {
        Step s;
        AppData& p = s.before();
        p.status = AppStatus::live;
        p.consoleCheckedAt = now.addSecs(-3600);
        s.world->fail["storePage:com.a"] = [] {
            throw ConnectionError(ConnectionError::Kind::reset, QStringLiteral("reset"));
        };
        const AppData d = s.run();
        QCOMPARE(d.status, AppStatus::live);
        QCOMPARE(s.world->count(QStringLiteral("storePage:com.a")), 3); // a connection failure is retried
        QVERIFY(s.errors.contains("Store page · Alpha"));
    }

    void failingSourcesKeepPreviousDataUnderTheirLabels() {
        Step s;
        AppData& p = s.before();
        p.status = AppStatus::live;
        p.consoleCheckedAt = now.addSecs(-3600);
        p.installs = {InstallDay{now, 1, 0, 1}};
        p.countries = {CountryInstalls{"DE", 1, 1}};
        p.vitals = {VitalsDay{now, 0.5, {}, {}, {}, 1}};
        p.issues = {ErrorIssue{"i", "ANR", "", "", 1, 1, {}}};
        p.storeRating = StoreRating{4.1, std::nullopt, now};
        p.ratingDays = {RatingDay{now, 4.0, 4.1}};
        p.ratingCountries = {CountryRating{"DE", now, 3.9, 4}};
        p.versionVitals = {VersionVitalsDay{now, "7", 0.02, {}, {}}};
        p.issuesSince = now.addSecs(-86400);
        Review stored;
        stored.id = "old";
        p.reviews = {stored};
        s.world->pages["com.a"] = StorePage{Listed::yes, std::nullopt};
        auto refuse = [] { throw GoogleRequestError(403, QStringLiteral("denied")); };
        s.world->fail["installs:com.a"] = refuse;
        s.world->fail["rates:com.a"] = refuse;
        s.world->fail["reviews:com.a"] = refuse;
        s.world->fail["ratings:com.a"] = refuse;
        s.world->fail["versions:com.a"] = refuse;
        s.world->issues["com.a"] = {}; // an empty answer is an answer
        const AppData d = s.run();
        QCOMPARE(d.storeRating, p.storeRating);
        QCOMPARE(d.ratingDays, p.ratingDays);
        QCOMPARE(d.ratingCountries, p.ratingCountries);
        QCOMPARE(d.versionVitals, p.versionVitals);
        QCOMPARE(d.issuesSince, std::optional<DateTime>(now.addSecs(-90 * 86400)));
        QCOMPARE(d.installs, p.installs);
        QCOMPARE(d.countries, p.countries);
        QCOMPARE(d.vitals, p.vitals);
        QVERIFY(d.issues.empty());
        QCOMPARE(d.reviews, p.reviews);
        QCOMPARE(s.errors.size(), size_t(5));
        for (const char* label : {"Installs · Alpha", "Ratings · Alpha", "Stability · Alpha",
                                  "Version rates · Alpha", "Reviews · Alpha"})
            QVERIFY2(s.errors.find(label) &&
                         s.errors.find(label)->toQString().startsWith(QStringLiteral("No permission")),
                     label);

        L10n::setLang(AppLang::tr);
        Step tr;
        tr.world->fail["rates:com.a"] = refuse;
        tr.run("Alfa");
        QVERIFY(tr.errors.contains("Kararlılık · Alfa"));
    }

    // The rating reports are read while the install reports are: the ratings end before the
    // installs, which take longer, and both are in the record.
    void ratingsAreReadBesideTheInstalls() {
        struct Slow final : InstallsFetcher {
            QStringList* events;
            QCoro::Task<InstallsResult> fetch(QString, DateTime, DateTime) override {
                *events << "installs begin";
                co_await timerWait(60);
                *events << "installs end";
                co_return InstallsResult{{InstallDay{now, 3, 1, 9}}, {}};
            }
        };
        struct Quick final : RatingsFetcher {
            QStringList* events;
            QCoro::Task<RatingsResult> fetch(QString, DateTime, DateTime) override {
                *events << "ratings begin";
                co_await timerWait(5);
                *events << "ratings end";
                co_return RatingsResult{
                    {RatingDay{now, 4.0, 4.25}}, StoreRating{4.25, std::nullopt, now}, {}};
            }
        };
        QStringList events;
        Slow installs;
        Quick ratings;
        installs.events = ratings.events = &events;
        Step s;
        s.context.installs = &installs;
        s.context.ratings = &ratings;
        const AppData d = test::await(
            assemblePlayApp(s.context, PlayApp{"com.a", Text("Alpha"), StorePlatform::android, {}}));
        QCOMPARE(events, (QStringList{"ratings begin", "installs begin", "ratings end", "installs end"}));
        QCOMPARE(d.installs.size(), size_t(1));
        QCOMPARE(d.ratingDays.size(), size_t(1));
        QCOMPARE(d.storeRating->average, 4.25);
    }

    void noBucketAsksNothingAndKeepsInstalls() {
        Step s;
        s.withInstalls = false;
        s.before().installs = {InstallDay{now, 7, 0, 7}};
        s.before().storeRating = StoreRating{3.9, std::nullopt, now};
        s.before().ratingCountries = {CountryRating{"DE", now, 3.9, 4}};
        const AppData d = s.run();
        QCOMPARE(d.installs.size(), size_t(1));
        QCOMPARE(d.storeRating->average, 3.9);
        QCOMPARE(d.ratingCountries.size(), size_t(1));
        QCOMPARE(s.world->count(QStringLiteral("installs:com.a")), 0);
        QCOMPARE(s.world->count(QStringLiteral("ratings:com.a")), 0);
        QVERIFY(!s.errors.contains("Installs · Alpha"));
    }

    void failingConsoleNeverMakesADraft() {
        // Read once without success: the stored empty release list is not "no releases".
        Step s;
        AppData& p = s.before();
        p.status = AppStatus::unknown;
        s.world->pages["com.a"] = StorePage{Listed::no, std::nullopt};
        s.world->fail["console:com.a"] = [] { throw GoogleRequestError(403, QStringLiteral("denied")); };
        QCOMPARE(s.run().status, AppStatus::unknown);

        // Read with success and no release at all: a draft.
        Step read;
        read.before().status = AppStatus::unknown;
        read.world->pages["com.a"] = StorePage{Listed::no, std::nullopt};
        QCOMPARE(read.run().status, AppStatus::draft);
    }

    void consoleFailureIsRecordedAndNotSuspended() {
        Step s;
        AppData& p = s.before();
        p.status = AppStatus::removed;
        p.consoleCheckedAt = now.addSecs(-7 * 3600);
        s.world->pages["com.a"] = StorePage{Listed::no, std::nullopt};
        s.world->fail["console:com.a"] = [] { throw GoogleRequestError(400, QStringLiteral("bad edit")); };
        const AppData d = s.run();
        QVERIFY(s.errors.contains("Releases · Alpha"));
        QCOMPARE(d.consoleCheckedAt, p.consoleCheckedAt);
        QCOMPARE(d.status, AppStatus::removed); // from listed no and a previous removed, not from suspension
    }
};

QTEST_GUILESS_MAIN(PlayAssemblyTest)
#include "play_assembly_test.moc"
