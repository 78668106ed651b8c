#include "data/refresh/appstore_assembly.h"
#include "kit/await.h"
#include "kit/records.h"
#include "l10n.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <ctime>
#include <map>
#include <set>
#include <unistd.h>

using namespace veyra;
using veyra::test::await;

Q_DECLARE_METATYPE(std::vector<veyra::AscVersion>)
Q_DECLARE_METATYPE(std::optional<veyra::PhasedRelease>)

namespace {

// App Store Connect as the assembly sees it, with answers set by the test.
class FakeStore : public AppStoreApi {
public:
    std::vector<AscApp> list;
    bool listFails = false;
    std::map<QString, std::vector<AscVersion>> versionsOf;
    std::set<QString> versionsFail, reviewsFail;
    std::map<QString, std::vector<Review>> reviewsOf;
    std::set<QString> noReport, failingDays; // by day key
    std::function<std::vector<IosSale>(const QString& key)> report = [](const QString&) {
        return std::vector<IosSale>{{"1", "US", 1}};
    };

    // In-app proceeds of a day's report, by day key.
    std::map<QString, std::vector<InAppProceeds>> proceedsOf;
    bool salesRefused = false;
    // Store listings by app id; a listed id in listingFails throws.
    std::map<QString, StoreListing> listings;
    std::set<QString> listingFails;
    QStringList askedListings; // "id/country"

    QStringList askedDays, askedVersions;
    int inFlight = 0, maxInFlight = 0;
    bool* gone = nullptr;

    ~FakeStore() override {
        if (gone) *gone = true;
    }

    QCoro::Task<std::vector<AscApp>> apps() override {
        if (listFails) throw AscError(500, QStringLiteral("list down"));
        co_return list;
    }
    QCoro::Task<std::vector<AscVersion>> versions(QString appId) override {
        askedVersions << appId;
        if (versionsFail.count(appId)) throw AscError(403, QStringLiteral("no versions"));
        co_return versionsOf[appId];
    }
    QCoro::Task<std::vector<Review>> reviews(QString appId) override {
        if (reviewsFail.count(appId)) throw AscError(400, QStringLiteral("no reviews"));
        co_return reviewsOf[appId];
    }
    QCoro::Task<> reply(QString, QString) override { co_return; }
    QCoro::Task<std::optional<std::vector<IosSale>>> salesDay(DateTime day) override {
        const QString key = dayKey(day).toQString();
        askedDays << key;
        maxInFlight = std::max(maxInFlight, ++inFlight);
        co_await QCoro::sleepFor(std::chrono::milliseconds(2));
        --inFlight;
        if (salesRefused)
            throw AscError(403, QStringLiteral("The API key in use does not allow this request"));
        if (failingDays.count(key)) throw AscError(400, QStringLiteral("bad day ") + key);
        if (noReport.count(key)) co_return std::nullopt;
        co_return report(key);
    }
    QCoro::Task<std::optional<SalesReport>> salesReport(DateTime day) override {
        auto asking = salesDay(day);
        std::optional<std::vector<IosSale>> downloads = co_await asking;
        if (!downloads) co_return std::nullopt;
        co_return SalesReport{std::move(*downloads), proceedsOf[dayKey(day).toQString()]};
    }
    QCoro::Task<std::optional<StoreListing>> listing(QString appId, QString country) override {
        askedListings << appId + QLatin1Char('/') + country;
        if (listingFails.count(appId))
            throw ConnectionError(ConnectionError::Kind::timeout, QStringLiteral("lookup down"));
        const auto it = listings.find(appId);
        if (it == listings.end()) co_return std::nullopt;
        co_return it->second;
    }
};

struct Run {
    AppStoreResult out;
    OrderedMap<Text> errors;

    const AppData& app(const char* id) const {
        for (const AppData& a : out.apps)
            if (a.app.id == id) return a;
        throw std::runtime_error("no such app");
    }
};

// The refresh's window for a day: its midnight and 90 × 24 hours before.
struct Window {
    DateTime start, end;
};
Window windowEnding(int y, int m, int d) {
    const DateTime end = DateTime::local(y, m, d);
    return {end.addSecs(-90LL * 24 * 3600), end};
}

AppStoreContext inputsFor(OrderedMap<Text>& errors, SnapshotPtr previous,
                          const std::unordered_map<Text, AppData>& previousApps, Window w) {
    AppStoreContext in;
    in.errors = &errors;
    in.previous = std::move(previous);
    in.previousApps = &previousApps;
    in.start = w.start;
    in.end = w.end;
    in.wait = [](int) -> QCoro::Task<> { co_return; };
    return in;
}

Run assembleWith(FakeStore& store, Text vendor, SnapshotPtr previous, Window w) {
    std::unordered_map<Text, AppData> previousApps;
    if (previous)
        for (const AppData& a : previous->apps)
            previousApps.emplace(a.app.id, a);
    Run run;
    const AppStoreContext in = inputsFor(run.errors, previous, previousApps, w);
    run.out = await(assembleAppStore(store, vendor, in));
    return run;
}

QStringList keysOf(const SalesByDay& sales) {
    QStringList keys;
    for (const auto& [key, rows] : sales)
        keys << key.toQString();
    return keys;
}

AppData iosApp(const char* id, const char* title, AppStatus status) {
    AppData a;
    a.app = PlayApp{id, title, StorePlatform::ios, Text(std::string("com.example.") + id)};
    a.status = status;
    return a;
}

} // namespace

class AppStoreAssemblyTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // A zone with a clock change inside the test windows (9 March 2025).
        qputenv("TZ", "America/New_York");
        tzset();
        L10n::setLang(AppLang::en);
    }

    void firstConnectionFetchesTheWholeWindow() {
        FakeStore store;
        store.list = {{"1", "One", "com.one"}};
        store.noReport = {"2025-01-05", "2025-02-10"};
        const Run run = assembleWith(store, "85123456", nullptr, windowEnding(2025, 3, 20));

        QStringList asked = store.askedDays;
        asked.sort();
        QCOMPARE(asked.size(), 90);
        QCOMPARE(asked.front(), QStringLiteral("2024-12-20"));
        QCOMPARE(asked.back(), QStringLiteral("2025-03-19"));
        QCOMPARE(QSet<QString>(asked.begin(), asked.end()).size(), 90);
        QCOMPARE(store.maxInFlight, 4);

        const QStringList keys = keysOf(run.out.sales);
        QCOMPARE(keys.size(), 88);
        QVERIFY(!keys.contains(QStringLiteral("2025-01-05")));
        QVERIFY(!keys.contains(QStringLiteral("2025-02-10")));
        // Kept in day order, whatever order the answers came in.
        QStringList sorted = keys;
        sorted.sort();
        QCOMPARE(keys, sorted);
        QVERIFY(run.errors.empty());

        const AppData& one = run.app("1");
        QCOMPARE(one.installs.size(), std::size_t(88));
        QCOMPARE(one.countries.vec(), (std::vector<CountryInstalls>{{"US", 88, 0}}));
    }

    void theNextDayFetchesTheRecentAndMissingDays() {
        FakeStore first;
        first.noReport = {"2025-01-05", "2025-02-10"};
        auto previous = std::make_shared<Snapshot>();
        previous->iosSales = assembleWith(first, "V", nullptr, windowEnding(2025, 3, 20)).out.sales;

        FakeStore store;
        store.failingDays = {"2025-03-19"};
        store.report = [](const QString& key) {
            return std::vector<IosSale>{{"1", "TR", key == QStringLiteral("2025-03-20") ? 7 : 2}};
        };
        const Run run = assembleWith(store, "V", previous, windowEnding(2025, 3, 21));

        QStringList asked = store.askedDays;
        asked.sort();
        QCOMPARE(asked, (QStringList{"2025-01-05", "2025-02-10", "2025-03-19", "2025-03-20"}));
        const QStringList keys = keysOf(run.out.sales);
        QVERIFY(!keys.contains(QStringLiteral("2024-12-20"))); // left the window
        QVERIFY(keys.contains(QStringLiteral("2024-12-21")));
        QStringList sorted = keys;
        sorted.sort();
        QCOMPARE(keys, sorted); // a missing day filled late takes its place
        QCOMPARE(run.out.sales.find("2025-01-05")->vec(), (std::vector<IosSale>{{"1", "TR", 2}}));
        QCOMPARE(run.out.sales.find("2025-03-20")->vec(), (std::vector<IosSale>{{"1", "TR", 7}}));
        // A failed day keeps what it had and is named once for all days.
        QCOMPARE(run.out.sales.find("2025-03-19")->vec(), (std::vector<IosSale>{{"1", "US", 1}}));
        QCOMPARE(run.errors.size(), std::size_t(1));
        QVERIFY(run.errors.find("App Store downloads")->view().find("bad day 2025-03-19") !=
                std::string_view::npos);
    }

    void withoutVendorNumberNothingIsRequested() {
        auto previous = std::make_shared<Snapshot>();
        previous->iosSales.set("2024-01-01", List<IosSale>{{"1", "US", 50}}); // long before the window
        previous->iosSales.set("2025-03-01", List<IosSale>{{"1", "US", 5}});
        FakeStore store;
        store.list = {{"1", "One", "com.one"}};
        const Run run = assembleWith(store, "", previous, windowEnding(2025, 3, 20));

        QVERIFY(store.askedDays.isEmpty());
        QCOMPARE(run.out.sales, previous->iosSales);
        const AppData& one = run.app("1");
        QCOMPARE(one.installs.vec(), (std::vector<InstallDay>{{DateTime::local(2025, 3, 1), 5, 0, 0}}));
    }

    void statusFromStates_data() {
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<AppStatus>("status");
        QTest::newRow("older version live") << QStringList{"IN_REVIEW", "READY_FOR_SALE"} << AppStatus::live;
        QTest::newRow("distribution")
            << QStringList{"PREPARE_FOR_SUBMISSION", "READY_FOR_DISTRIBUTION"} << AppStatus::live;
        QTest::newRow("in review after rejection")
            << QStringList{"IN_REVIEW", "REJECTED"} << AppStatus::pending;
        QTest::newRow("accepted") << QStringList{"ACCEPTED"} << AppStatus::pending;
        QTest::newRow("rejected") << QStringList{"REJECTED"} << AppStatus::rejected;
        QTest::newRow("invalid binary")
            << QStringList{"INVALID_BINARY", "REMOVED_FROM_SALE"} << AppStatus::rejected;
        QTest::newRow("removed") << QStringList{"DEVELOPER_REMOVED_FROM_SALE"} << AppStatus::removed;
        QTest::newRow("none") << QStringList{} << AppStatus::draft;
        QTest::newRow("preparing") << QStringList{"PREPARE_FOR_SUBMISSION"} << AppStatus::draft;
        QTest::newRow("exact match only") << QStringList{"ready_for_sale"} << AppStatus::draft;
    }
    void statusFromStates() {
        QFETCH(QStringList, states);
        QFETCH(AppStatus, status);
        QCOMPARE(statusFromAppStore(std::vector<QString>(states.begin(), states.end())), status);
    }

    void appRecordsFromVersionsAndReviews() {
        auto previous = std::make_shared<Snapshot>();
        AppData oldOne = iosApp("1", "One", AppStatus::pending);
        oldOne.iconUrl = Text("https://icon/1.png");
        oldOne.reviews = List<Review>{test::review("r1", 0, "text", test::march(1))};
        AppData oldTwo = iosApp("2", "Two", AppStatus::rejected);
        oldTwo.releases = List<TrackRelease>{{"appstore", "REJECTED", Text("2.0"), {}}};
        oldTwo.reviews = List<Review>{test::review("r9", 0, "text", test::march(2))};
        previous->apps = List<AppData>{oldOne, oldTwo};

        FakeStore store;
        store.list = {{"1", "One", "com.one"}, {"2", "Two", "com.two"}, {"3", "Three", ""}};
        store.versionsOf["1"] = {
            {"1.2", "IN_REVIEW"}, {"1.1", "READY_FOR_SALE"}, {"1.0", "REPLACED_WITH_NEW_VERSION"}};
        store.reviewsOf["1"] = {test::review("r2", 0, "text", test::march(5)),
                                test::review("r1", 0, "text", test::march(1), Text("thanks"))};
        store.versionsFail = {"2", "3"};
        store.reviewsFail = {"2"};
        const Run run = assembleWith(store, "", previous, windowEnding(2025, 3, 20));

        QCOMPARE(run.out.apps.size(), std::size_t(3));
        QCOMPARE(run.out.apps[0].app.id, Text("1")); // in the order of the app list
        QCOMPARE(run.out.apps[2].app.id, Text("3"));

        const AppData& one = run.app("1");
        QCOMPARE(one.app, (PlayApp{"1", "One", StorePlatform::ios, Text("com.one")}));
        QCOMPARE(one.status, AppStatus::live);
        QCOMPARE(one.releases.vec(),
                 (std::vector<TrackRelease>{{"appstore", "IN_REVIEW", Text("1.2"), {}},
                                            {"appstore", "READY_FOR_SALE", Text("1.1"), {}}}));
        QCOMPARE(one.iconUrl, std::optional<Text>("https://icon/1.png"));
        QCOMPARE(one.reviews.size(), std::size_t(2));
        QCOMPARE(one.reviews[0].id, Text("r2"));
        QCOMPARE(one.reviews[1].reply, std::optional<Text>("thanks"));

        // Failed calls keep what the previous snapshot had; a new app is unknown.
        const AppData& two = run.app("2");
        QCOMPARE(two.status, AppStatus::rejected);
        QCOMPARE(two.releases, oldTwo.releases);
        QCOMPARE(two.reviews, oldTwo.reviews);
        const AppData& three = run.app("3");
        QCOMPARE(three.status, AppStatus::unknown);
        QVERIFY(three.releases.empty());
        QVERIFY(!three.iconUrl);

        QVERIFY(run.errors.contains("App Store versions · Two"));
        QVERIFY(run.errors.contains("App Store versions · Three"));
        QVERIFY(run.errors.contains("App Store reviews · Two"));
        QVERIFY(!run.errors.contains("App Store reviews · Three"));
        // Recorded readable, as every source failure of a refresh.
        QCOMPARE(
            run.errors.find("App Store versions · Two")->toQString(),
            QStringLiteral("No permission: your account can't access this data or access wasn't granted. "
                           "(App Store Connect HTTP 403: no versions)"));
    }

    void aFailedAppListFallsBackToThePreviousApps() {
        auto previous = std::make_shared<Snapshot>();
        AppData play;
        play.app = PlayApp{"com.play", "Play", StorePlatform::android, std::nullopt};
        AppData seven = iosApp("7", "Seven", AppStatus::live);
        seven.app.bundleId = std::nullopt;
        previous->apps = List<AppData>{play, seven};

        FakeStore store;
        store.listFails = true;
        store.versionsOf["7"] = {{"3.0", "READY_FOR_SALE"}};
        const Run run = assembleWith(store, "", previous, windowEnding(2025, 3, 20));

        QCOMPARE(store.askedVersions, QStringList{"7"});
        QCOMPARE(run.out.apps.size(), std::size_t(1));
        QCOMPARE(run.out.apps[0].app, (PlayApp{"7", "Seven", StorePlatform::ios, Text("")}));
        QVERIFY(run.errors.contains("App Store app list"));
    }

    // In-app proceeds follow the app's SKU; fetched days replace their stored days, other
    // stored days stay inside the window, and sales of a product of no known app go nowhere.
    void proceedsPerAppAndDay() {
        const Window w = windowEnding(2025, 3, 20);
        auto previous = std::make_shared<Snapshot>();
        AppData one = iosApp("1", "One", AppStatus::live);
        one.proceeds = List<ProceedsDay>{{DateTime::local(2024, 12, 1), "USD", 9, 9.0},   // before the window
                                         {DateTime::local(2025, 3, 1), "USD", 2, 2.5},    // kept
                                         {DateTime::local(2025, 3, 19), "USD", 7, 70.0}}; // fetched again
        AppData seven = iosApp("7", "Seven", AppStatus::live);
        seven.proceeds = List<ProceedsDay>{{DateTime::local(2025, 3, 1), "EUR", 1, 4.0}};
        previous->apps = List<AppData>{one, seven};
        for (int d = 0; d < 90; ++d) // every day stored: only the two newest are fetched
            previous->iosSales.set(dayKeyOf(w.start.addSecs(3600LL * 24 * d + 7200).toLocal().startOfDay()),
                                   {});

        FakeStore store;
        store.list = {{"1", "One", "com.one", "ONE"}, {"2", "Two", "com.two", "TWO"}, {"7", "Seven", "", ""}};
        store.proceedsOf["2025-03-19"] = {
            {"ONE", "USD", 3, 2.97}, {"ONE", "EUR", -1, -0.99}, {"GONE", "USD", 5, 5}};
        store.proceedsOf["2025-03-18"] = {{"TWO", "GBP", 1, 1.39}};
        const Run run = assembleWith(store, "85", previous, w);
        QCOMPARE(store.askedDays, (QStringList{"2025-03-18", "2025-03-19"}));

        QCOMPARE(run.app("1").proceeds.vec(),
                 (std::vector<ProceedsDay>{{DateTime::local(2025, 3, 1), "USD", 2, 2.5},
                                           {DateTime::local(2025, 3, 19), "USD", 3, 2.97},
                                           {DateTime::local(2025, 3, 19), "EUR", -1, -0.99}}));
        QCOMPARE(run.app("2").proceeds.vec(),
                 (std::vector<ProceedsDay>{{DateTime::local(2025, 3, 18), "GBP", 1, 1.39}}));
        // Without a SKU nothing new can be told apart: the stored days stay.
        QCOMPARE(run.app("7").proceeds, seven.proceeds);
        for (const AppData& a : run.out.apps)
            for (const ProceedsDay& p : a.proceeds)
                QVERIFY(p.units != 5);
    }

    // A key that lists apps but may not read Sales and Finance is told why.
    void refusedSalesReportIsExplained() {
        FakeStore store;
        store.list = {{"1", "One", "com.one", "ONE"}};
        store.salesRefused = true;
        const Run run = assembleWith(store, "85", nullptr, windowEnding(2025, 3, 20));
        const Text* message = run.errors.find("App Store downloads");
        QVERIFY(message);
        QVERIFY2(message->toQString().startsWith(
                     QStringLiteral("The sales report was refused: sales reports need a team key with the "
                                    "\"Sales\" role; individual keys cannot read Sales and Finance.")),
                 qPrintable(message->toQString()));
        QVERIFY(message->toQString().contains(QStringLiteral("does not allow this request")));
        QCOMPARE(run.out.apps.size(), std::size_t(1));
    }

    // The lookup, asked in the storefront of the app's largest downloads, gives the icon and
    // the rating; a failed one keeps both and is recorded; an app it does not list keeps them
    // quietly.
    void ratingAndIconFromTheLookup() {
        const Window w = windowEnding(2025, 3, 20);
        auto previous = std::make_shared<Snapshot>();
        AppData two = iosApp("2", "Two", AppStatus::live);
        two.iconUrl = Text("https://old/2.png");
        two.storeRating = StoreRating{4.1, 10, DateTime::local(2025, 3, 1)};
        AppData three = two;
        three.app.id = "3";
        three.app.title = "Three";
        previous->apps = List<AppData>{two, three};
        previous->iosSales.set("2025-03-10", List<IosSale>{{"1", "US", 2}, {"1", "DE", 5}, {"2", "", 3}});

        FakeStore store;
        store.list = {{"1", "One", "com.one"}, {"2", "Two", "com.two"}, {"3", "Three", "com.three"}};
        store.listings["1"] = StoreListing{4.5, 1200, "https://art/1.jpg"};
        store.listings["2"] = StoreListing{4.9, 3, "https://art/2.jpg"};
        store.listingFails = {"2"};
        const Run run = assembleWith(store, "", previous, w);

        store.askedListings.sort(); // apps are built four at a time
        QCOMPARE(store.askedListings, (QStringList{"1/DE", "2/us", "3/us"}));
        QCOMPARE(run.app("1").iconUrl, std::optional<Text>("https://art/1.jpg"));
        QCOMPARE(run.app("1").storeRating, (std::optional<StoreRating>(StoreRating{4.5, 1200, w.end})));
        QCOMPARE(run.app("2").iconUrl, two.iconUrl);
        QCOMPARE(run.app("2").storeRating, two.storeRating);
        QCOMPARE(run.errors.find("App Store rating · Two")->toQString(),
                 QStringLiteral("Connection error, try refreshing. (lookup down)"));
        QCOMPARE(run.app("3").storeRating, two.storeRating);
        QCOMPARE(run.errors.size(), std::size_t(1));
    }

    // Past three failures the service is left alone for the rest of the refresh.
    void lookupStopsAfterThreeFailures() {
        FakeStore store;
        for (int i = 1; i <= 6; ++i) {
            const QString id = QString::number(i);
            store.list.push_back({id, QStringLiteral("App ") + id, ""});
            store.listingFails.insert(id);
        }
        const Run run = assembleWith(store, "", nullptr, windowEnding(2025, 3, 20));
        QCOMPARE(store.askedListings.size(), 3);
        QCOMPARE(run.out.apps.size(), std::size_t(6));
        for (const AppData& a : run.out.apps)
            QVERIFY(!a.storeRating && !a.iconUrl);
    }

    void phasedReleaseOfTheVersions_data() {
        QTest::addColumn<std::vector<AscVersion>>("versions");
        QTest::addColumn<std::optional<PhasedRelease>>("expected");
        using P = AscPhasedRelease;
        QTest::newRow("under way") << std::vector<AscVersion>{{"1.5", "IN_REVIEW", P{"INACTIVE", 0}},
                                                              {"1.4", "READY_FOR_SALE", P{"ACTIVE", 3}}}
                                   << std::optional(PhasedRelease{"1.4", "ACTIVE", 3});
        QTest::newRow("paused") << std::vector<AscVersion>{{"2.0", "READY_FOR_SALE", P{"PAUSED", 5}}}
                                << std::optional(PhasedRelease{"2.0", "PAUSED", 5});
        QTest::newRow("complete, older one ignored")
            << std::vector<AscVersion>{{"2.0", "READY_FOR_SALE", P{"COMPLETE", 7}},
                                       {"1.0", "REPLACED_WITH_NEW_VERSION", P{"ACTIVE", 2}}}
            << std::optional(PhasedRelease{"2.0", "COMPLETE", 7});
        QTest::newRow("none") << std::vector<AscVersion>{{"2.0", "READY_FOR_SALE"}}
                              << std::optional<PhasedRelease>();
    }
    void phasedReleaseOfTheVersions() {
        QFETCH(std::vector<AscVersion>, versions);
        QFETCH(std::optional<PhasedRelease>, expected);
        QCOMPARE(phasedReleaseOf(versions), expected);

        // Into the app record; a failed versions call keeps the previous one.
        auto previous = std::make_shared<Snapshot>();
        AppData kept = iosApp("2", "Two", AppStatus::live);
        kept.phasedRelease = PhasedRelease{"9.0", "ACTIVE", 1};
        previous->apps = List<AppData>{kept};
        FakeStore store;
        store.list = {{"1", "One", ""}, {"2", "Two", ""}};
        store.versionsOf["1"] = versions;
        store.versionsFail = {"2"};
        const Run run = assembleWith(store, "", previous, windowEnding(2025, 3, 20));
        QCOMPARE(run.app("1").phasedRelease, expected);
        QCOMPARE(run.app("2").phasedRelease, kept.phasedRelease);
    }

    void installsByDayAndCountry() {
        SalesByDay sales;
        sales.set("2025-03-02", List<IosSale>{{"2", "DE", 4}});
        sales.set("2025-03-01", List<IosSale>{{"1", "US", 2}, {"2", "US", 9}, {"1", "TR", 1}, {"1", "", 1}});
        sales.set("2025-03-01T10:00", List<IosSale>{{"1", "US", 100}}); // not a day key
        sales.set("2025-02-27", List<IosSale>{{"1", "TR", 2}});         // before the window
        const InstallsResult r =
            iosInstalls(sales, "1", DateTime::local(2025, 2, 28), DateTime::local(2025, 3, 20));

        QCOMPARE(r.daily, (std::vector<InstallDay>{{DateTime::local(2025, 3, 1), 4, 0, 0},
                                                   {DateTime::local(2025, 3, 2), 0, 0, 0}}));
        QCOMPARE(r.countries.size(), std::size_t(3));
        QCOMPARE(r.countries[0], (CountryInstalls{"US", 2, 0}));
        QCOMPARE(r.countries[1].installs, 1);
        QCOMPARE(r.countries[2].installs, 1);

        // Counts from outside add up to the int64 limit, never past it.
        SalesByDay huge;
        huge.set("2025-03-01", List<IosSale>{{"1", "US", INT64_MAX}, {"1", "US", 1}, {"1", "TR", INT64_MIN}});
        huge.set("2025-03-02", List<IosSale>{{"1", "TR", -1}});
        const InstallsResult h =
            iosInstalls(huge, "1", DateTime::local(2025, 2, 28), DateTime::local(2025, 3, 20));
        QCOMPARE(h.daily[0].installs, std::int64_t(-1));
        QCOMPARE(h.countries[0], (CountryInstalls{"US", INT64_MAX, 0}));
        QCOMPARE(h.countries[1], (CountryInstalls{"TR", INT64_MIN, 0}));
    }

    void salesDaysAreTheWindowMissingAndRecentDays() {
        SalesByDay stored;
        stored.set("2025-03-17", {});
        stored.set("2025-03-18", {});
        stored.set("2025-03-19", {});
        const auto days =
            salesDaysToFetch(stored, DateTime::local(2025, 3, 15), DateTime::local(2025, 3, 19));
        QStringList keys;
        for (const DateTime& d : days)
            keys << dayKeyOf(d).toQString();
        QCOMPARE(keys, (QStringList{"2025-03-15", "2025-03-16", "2025-03-18", "2025-03-19"}));
        QCOMPARE(days[0], DateTime::local(2025, 3, 15));
    }

    void withoutKeyTheAppsVanishAndTheRowsStay() {
        QTemporaryDir dir;
        const auto files = await(LocalFiles::openAt(dir.path()));
        const auto shared = std::make_shared<Repository>(files);
        Repository& repository = *shared;
        auto previous = std::make_shared<Snapshot>();
        previous->apps = List<AppData>{iosApp("1", "One", AppStatus::live)};
        previous->iosSales.set("2025-03-01", List<IosSale>{{"1", "US", 5}});
        std::unordered_map<Text, AppData> previousApps{{"1", previous->apps[0]}};

        bool gone = false;
        std::optional<AscCredentials> madeWith;
        const AppStoreApiFactory factory = [&](const AscCredentials& key) {
            madeWith = key;
            auto store = std::make_unique<FakeStore>();
            store->list = {{"1", "One", "com.one"}};
            store->gone = &gone;
            return std::unique_ptr<AppStoreApi>(std::move(store));
        };

        OrderedMap<Text> errors;
        const AppStoreContext in = inputsFor(errors, previous, previousApps, windowEnding(2025, 3, 20));
        AppStoreResult out = await(runAppStore(repository, factory, in));
        QVERIFY(out.apps.empty());
        QCOMPARE(out.sales, previous->iosSales);
        QVERIFY(!madeWith);
        QVERIFY(errors.empty());

        // A damaged key file is no disconnection: the apps and rows stay, and the map says why.
        for (const QByteArray damaged :
             {QByteArray("{\"issuer\":"), QByteArray("\xff\xfe"), QByteArray("[]")}) {
            await(files->writeUtf8(QStringLiteral("asc.json"), damaged));
            errors = {};
            out = await(runAppStore(repository, factory, in));
            QCOMPARE(out.apps.size(), std::size_t(1));
            QCOMPARE(out.apps[0], previous->apps[0]);
            QCOMPARE(out.sales, previous->iosSales);
            QVERIFY(!madeWith);
            QCOMPARE(errors.find("App Store Connect")->toQString(),
                     QStringLiteral("App Store Connect key file is unreadable"));
        }
        // Elsewhere (the settings page) it still reads as no key.
        QCOMPARE(await(repository.ascCredentials()), std::nullopt);

        // A key file that cannot even be opened counts as damaged: a directory in its place,
        // or (where modes bind) one without read permission.
        const QString ascPath = files->path(QStringLiteral("asc.json"));
        const auto unopenable = [&](const char* what) {
            errors = {};
            out = await(runAppStore(repository, factory, in));
            QVERIFY2(out.apps.size() == 1 && out.apps[0] == previous->apps[0], what);
            QCOMPARE(out.sales, previous->iosSales);
            QVERIFY(!madeWith);
            const Text* why = errors.find("App Store Connect");
            QVERIFY2(why && why->toQString().startsWith(
                                QStringLiteral("App Store Connect key file is unreadable (")),
                     what);
            QCOMPARE(await(repository.ascCredentials()), std::nullopt);
        };
        QVERIFY(QFile::remove(ascPath) && QDir().mkdir(ascPath));
        unopenable("a directory");
        QVERIFY(QDir().rmdir(ascPath));
        if (::geteuid() != 0) {
            await(files->writeUtf8(QStringLiteral("asc.json"), "{}"));
            QVERIFY(QFile::setPermissions(ascPath, QFileDevice::Permissions()));
            unopenable("no read permission");
            QVERIFY(QFile::remove(ascPath));
        }

        const AscCredentials key{"issuer", "KEY", "p8 text", "V1"};
        await(repository.saveAsc(key));
        out = await(runAppStore(repository, factory, in));
        QCOMPARE(madeWith, std::optional<AscCredentials>(key));
        QVERIFY(gone); // the API and its client are dropped when the step ends
        QCOMPARE(out.apps.size(), std::size_t(1));
    }
};

QTEST_GUILESS_MAIN(AppStoreAssemblyTest)
#include "appstore_assembly_test.moc"
