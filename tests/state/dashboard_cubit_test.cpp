#include "data/http/network_client.h"
#include "data/refresh/notifier.h"
#include "data/repository.h"
#include "kit/await.h"
#include "kit/controller_rig.h"
#include "kit/fake_server.h"
#include "kit/fakes.h"
#include "kit/records.h"
#include "l10n.h"
#include "state/dashboard_cubit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace veyra;
using test::Outcome;

namespace {

using test::playApp;

DateTime day(int d) {
    return DateTime::utc(2025, 3, d);
}

// Signed in by default, with one app listed on the store.
struct Rig : test::ControllerRig {
    Rig() {
        world->apps = {playApp("com.a", "Alpha")};
        world->pages[QStringLiteral("com.a")] = StorePage{Listed::yes, std::nullopt};
    }
};

} // namespace

class DashboardCubitTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { L10n::setLang(AppLang::en); }

    void startPhases_data() {
        QTest::addColumn<bool>("client");
        QTest::addColumn<bool>("token");
        QTest::addColumn<bool>("cached");
        QTest::addColumn<int>("restore");
        QTest::addColumn<QString>("phases");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("message");
        const int ok = int(Outcome::ok), again = int(Outcome::signInRequired), off = int(Outcome::offline);
        const QString expired = QStringLiteral("Your session expired");
        const QString connection = QStringLiteral("Connection error, try refreshing. (");
        QTest::newRow("no client") << false << false << true << ok << "starting,needsClient" << false << "";
        QTest::newRow("no token") << true << false << true << ok << "starting,needsSignIn" << false << "";
        QTest::newRow("restored") << true << true << false << ok << "starting,ready" << true << "";
        QTest::newRow("restored over cache") << true << true << true << ok << "starting,ready" << true << "";
        QTest::newRow("expired") << true << true << false << again << "starting,needsSignIn" << false
                                 << expired;
        QTest::newRow("expired over cache")
            << true << true << true << again << "starting,ready,needsSignIn" << false << expired;
        QTest::newRow("offline") << true << true << false << off << "starting,needsSignIn" << false
                                 << connection;
        QTest::newRow("offline over cache")
            << true << true << true << off << "starting,ready" << false << connection;
    }
    void startPhases() {
        QFETCH(bool, client);
        QFETCH(bool, token);
        QFETCH(bool, cached);
        QFETCH(int, restore);
        QFETCH(QString, phases);
        QFETCH(bool, signedIn);
        QFETCH(QString, message);
        Rig rig;
        rig.auth->client = client;
        rig.auth->token = token;
        rig.auth->restoreOutcome = Outcome(restore);
        if (cached) rig.cache(test::snapshotOf({AppData{playApp("com.a", "Alpha")}}));
        auto& cubit = rig.make();
        std::optional<Phase> phaseAtRestore;
        bool snapshotAtRestore = false;
        rig.auth->onRestore = [&] {
            phaseAtRestore = cubit.state().phase;
            snapshotAtRestore = cubit.state().snapshot != nullptr;
        };
        test::await(cubit.start());

        QCOMPARE(rig.phases(), phases);
        QCOMPARE(cubit.hasClient(), signedIn);
        // The timer runs with a client, and offline over a cache to retry the restore.
        const bool retries = cached && Outcome(restore) == Outcome::offline;
        QCOMPARE(cubit.timerActive(), signedIn || retries);
        if (message.isEmpty())
            QVERIFY(!cubit.state().message);
        else
            QVERIFY2(cubit.state().message && cubit.state().message->startsWith(message),
                     qPrintable(cubit.state().message.value_or(QStringLiteral("(none)"))));
        QCOMPARE(cubit.state().snapshot != nullptr, cached || signedIn);
        if (phaseAtRestore) {
            // Cached data is on screen while the sign-in is restored.
            QCOMPARE(*phaseAtRestore, cached ? Phase::ready : Phase::starting);
            QCOMPARE(snapshotAtRestore, cached);
        }
        QVERIFY(!cubit.state().refreshing);
        // A refresh ran only with a client: once, with the refreshing flag up and down.
        QCOMPARE(rig.world->count(QStringLiteral("apps")), signedIn ? 1 : 0);
        const bool sawRefreshing =
            std::any_of(rig.states.begin(), rig.states.end(), [](auto& s) { return s.refreshing; });
        QCOMPARE(sawRefreshing, signedIn);
        // Still offline: Refresh tries the restore again and keeps the cached data.
        test::await(cubit.refresh());
        QCOMPARE(rig.world->count(QStringLiteral("apps")), signedIn ? 2 : 0);
        QCOMPARE(cubit.hasClient(), signedIn);
    }

    void offlineStartRestoresOnRefresh_data() {
        QTest::addColumn<int>("later");
        QTest::addColumn<bool>("byTimer");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("message");
        const int ok = int(Outcome::ok), again = int(Outcome::signInRequired), off = int(Outcome::offline);
        QTest::newRow("back online") << ok << false << "ready" << true << "";
        QTest::newRow("back online, timer") << ok << true << "ready" << true << "";
        QTest::newRow("token revoked") << again << false << "needsSignIn" << false << "Your session expired";
        QTest::newRow("still offline") << off << false << "ready" << false << "Connection error";
    }
    void offlineStartRestoresOnRefresh() {
        QFETCH(int, later);
        QFETCH(bool, byTimer);
        QFETCH(QString, phase);
        QFETCH(bool, signedIn);
        QFETCH(QString, message);
        Rig rig;
        rig.auth->restoreOutcome = Outcome::offline;
        rig.cache(test::snapshotOf({AppData{playApp("com.cached", "Cached")}}));
        DashboardCubit::Options options;
        options.refreshPeriod = std::chrono::milliseconds(byTimer ? 1500 : 3600000);
        options.plainClient = [] { return std::make_unique<test::DeadClient>(); };
        DashboardCubit cubit(rig.auth, rig.repository, nullptr, QStringLiteral("1.0.0"), options);
        connect(&cubit, &DashboardCubit::stateChanged,
                [&](const DashboardState& s) { rig.states.push_back(s); });
        test::await(cubit.start());
        QCOMPARE(cubit.state().phase, Phase::ready);
        QVERIFY(cubit.state().message);
        QVERIFY(!cubit.hasClient());
        QVERIFY(cubit.timerActive());
        QCOMPARE(cubit.state().snapshot->apps.size(), size_t(1));

        rig.auth->restoreOutcome = Outcome(later);
        if (byTimer)
            QTRY_VERIFY(rig.world->count(QStringLiteral("apps")) >= 1);
        else
            test::await(cubit.refresh());
        QTRY_VERIFY(!cubit.state().refreshing);
        QCOMPARE(phaseName(cubit.state().phase), phase);
        QCOMPARE(cubit.hasClient(), signedIn);
        QCOMPARE(cubit.timerActive(), phase == QStringLiteral("ready"));
        if (message.isEmpty())
            QVERIFY(!cubit.state().message);
        else
            QVERIFY2(cubit.state().message && cubit.state().message->startsWith(message),
                     qPrintable(cubit.state().message.value_or(QStringLiteral("(none)"))));
        // Fetched with the restored client, never through a browser consent.
        QCOMPARE(rig.world->count(QStringLiteral("apps")) >= 1, signedIn);
        QVERIFY(std::none_of(rig.states.begin(), rig.states.end(),
                             [](auto& s) { return s.phase == Phase::signingIn; }));
        if (!signedIn)
            QCOMPARE(cubit.state().snapshot->apps.front().app.id.toQString(), QStringLiteral("com.cached"));
        // The restore showed as a refresh, so the button could not start a second one.
        QVERIFY(std::any_of(rig.states.begin(), rig.states.end(), [](auto& s) { return s.refreshing; }));
    }

    void damagedSettingsStillStart() {
        Rig rig;
        const QByteArray damaged = "{\"readConsole\":\"x\"";
        test::await(rig.files->writeUtf8(QStringLiteral("settings.json"), damaged));
        rig.auth->token = false;
        auto& cubit = rig.make();
        test::await(cubit.start());
        QCOMPARE(cubit.state().phase, Phase::needsSignIn);
        QVERIFY(cubit.state().message && !cubit.state().message->isEmpty());
        QCOMPARE(cubit.state().settings, Settings{});
        QVERIFY(!cubit.state().settingsKeptAside);
        // The damaged file is left for the user to look at.
        QCOMPARE(test::await(rig.files->readUtf8(QStringLiteral("settings.json"))), damaged);

        // A change replaces it only once it is kept aside, and the state says under which name.
        test::await(cubit.setNotifications(false));
        const std::optional<QString> kept = cubit.state().settingsKeptAside;
        QVERIFY(kept && kept->startsWith(QStringLiteral("settings.damaged-")));
        QCOMPARE(test::await(rig.files->readUtf8(*kept)), damaged);
        QCOMPARE(rig.storedSettings(), Settings{}.copyWith({.notifications = false}));
        QCOMPARE(cubit.state().settings, rig.storedSettings());

        // A sound file is replaced without a copy; a second damage gets one of its own.
        test::await(cubit.setReadConsole(false));
        QCOMPARE(cubit.state().settingsKeptAside, kept);
        test::await(rig.files->writeUtf8(QStringLiteral("settings.json"), "[]"));
        test::await(cubit.setStatusOverride(QStringLiteral("com.a"), AppStatus::rejected));
        const std::optional<QString> second = cubit.state().settingsKeptAside;
        QVERIFY(second && *second != *kept);
        QCOMPARE(test::await(rig.files->readUtf8(*second)), QByteArray("[]"));
        QCOMPARE(test::await(rig.files->readUtf8(*kept)), damaged);
        // The damaged file counted as the defaults: the change is made on them.
        QCOMPARE(rig.storedSettings().readConsole, true);
        QVERIFY(rig.storedSettings().overrides.contains("com.a"));
    }

    // Changes asked for together each start from what the one before wrote, not from the
    // state's copy: none is lost.
    void settingsChangesAtOnceAllLand() {
        Rig rig;
        rig.auth->token = false;
        auto& cubit = rig.make();
        test::await(cubit.start());
        auto a = cubit.setNotifications(false);
        auto b = cubit.setReadConsole(false);
        auto c = cubit.setStatusOverride(QStringLiteral("com.a"), AppStatus::rejected);
        auto d = cubit.setStatusOverride(QStringLiteral("com.b"), AppStatus::removed);
        auto e = cubit.setLanguage(QStringLiteral("tr"));
        test::await(std::move(a));
        test::await(std::move(b));
        test::await(std::move(c));
        test::await(std::move(d));
        test::await(std::move(e));
        const Settings stored = rig.storedSettings();
        QVERIFY(!stored.notifications);
        QVERIFY(!stored.readConsole);
        QCOMPARE(stored.overrides.size(), size_t(2));
        QCOMPARE(stored.language, Text("tr"));
        QCOMPARE(cubit.state().settings, stored);
    }

    // A directory that refuses writes: the refresh ends with its data on screen and the reason
    // in the error map; the file on disk stays as it was; replies go on in memory.
    void unwritableDirectoryKeepsWorkingFromMemory_data() {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("temporary file blocked") << false;
        QTest::newRow("read-only directory") << true;
    }
    void unwritableDirectoryKeepsWorkingFromMemory() {
        QFETCH(bool, readOnly);
        if (readOnly && ::geteuid() == 0) QSKIP("file modes do not bind root");
        Rig rig;
        rig.world->reviews[QStringLiteral("com.a")] = {test::review("r1", 5, "great", day(2))};
        auto& cubit = rig.make();
        test::await(cubit.start());
        const QString file = rig.files->path(QStringLiteral("snapshot.json"));
        const auto bytes = [&] { return test::await(rig.files->readUtf8(QStringLiteral("snapshot.json"))); };
        const QByteArray before = bytes();
        const QByteArray dir = QFile::encodeName(rig.files->directory());
        if (readOnly)
            QVERIFY(::chmod(dir.constData(), 0500) == 0);
        else
            QVERIFY(QDir().mkdir(file + QStringLiteral(".tmp"))); // no file can be made there

        rig.world->reviews[QStringLiteral("com.a")].push_back(test::review("r2", 1, "bad", day(3)));
        test::await(cubit.refresh());
        QVERIFY(!cubit.state().refreshing);
        QVERIFY2(!cubit.state().message, qPrintable(cubit.state().message.value_or(QString())));
        const SnapshotPtr shown = cubit.state().snapshot;
        QCOMPARE(shown->apps[0].reviews.size(), size_t(2));
        const Text* why = shown->errors.find("Saved data");
        QVERIFY(why);
        QVERIFY2(why->toQString().startsWith(QStringLiteral("The new data could not be saved")) &&
                     why->toQString().contains(file + QStringLiteral(".tmp")),
                 qPrintable(why->toQString()));
        QCOMPARE(bytes(), before);

        test::await(cubit.reply(QStringLiteral("com.a"), QStringLiteral("r2"), QStringLiteral("Sorry")));
        const SnapshotPtr replied = cubit.state().snapshot;
        QCOMPARE(replied->apps[0].reviews.size(), size_t(2));
        QCOMPARE(replied->apps[0].reviews[0].reply, std::optional<Text>("Sorry"));
        QVERIFY(replied->errors.find("Saved data"));
        QCOMPARE(bytes(), before);

        // Writable again: the next refresh stores everything and the note is gone.
        if (readOnly)
            QVERIFY(::chmod(dir.constData(), 0700) == 0);
        else
            QVERIFY(QDir().rmdir(file + QStringLiteral(".tmp")));
        test::await(cubit.refresh());
        QVERIFY(!cubit.state().snapshot->errors.find("Saved data"));
        QCOMPARE(*test::await(rig.repository->cached()), *cubit.state().snapshot);
        QCOMPARE(cubit.state().snapshot->apps[0].reviews.size(), size_t(2));
    }

    void twoRefreshesAtOnceRunOne() {
        Rig rig;
        auto& cubit = rig.make();
        test::await(cubit.start());
        QCOMPARE(rig.world->count(QStringLiteral("apps")), 1);
        auto first = cubit.refresh();
        auto second = cubit.refresh();
        test::await(std::move(second));
        test::await(std::move(first));
        QCOMPARE(rig.world->count(QStringLiteral("apps")), 2);
        QVERIFY(!cubit.state().refreshing);
    }

    // Each finished app is announced alone, with the state's count moved along; a new refresh
    // starts from nothing.
    void refreshAnnouncesItsProgress() {
        Rig rig;
        rig.world->apps = {test::playApp("com.a", "Alpha"), test::playApp("com.b", "Beta")};
        auto& cubit = rig.make();
        test::await(cubit.start());
        QList<QPair<int, int>> heard;
        QObject::connect(&cubit, &Controller::progressChanged, [&](int done, int total) {
            QCOMPARE(cubit.state().progress, (RefreshCount{done, total}));
            QVERIFY(cubit.state().refreshing);
            heard.append({done, total});
        });
        const std::size_t statesBefore = rig.states.size();
        test::await(cubit.refresh());
        QCOMPARE(heard, (QList<QPair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));
        // Only the start and the end of the refresh went out as whole states.
        QCOMPARE(rig.states.size(), statesBefore + 2);
        QCOMPARE(rig.states[statesBefore].progress, RefreshCount{});
        QVERIFY(!cubit.state().refreshing);
    }

    void failedRefreshKeepsSnapshot() {
        Rig rig;
        auto& cubit = rig.make();
        test::await(cubit.start());
        const SnapshotPtr before = cubit.state().snapshot;
        QVERIFY(before);
        // Outside every source guard: the settings file breaks.
        test::await(rig.files->write(QStringLiteral("settings.json"), QStringLiteral("[]")));
        test::await(cubit.refresh());
        QCOMPARE(cubit.state().snapshot, before);
        QVERIFY(!cubit.state().refreshing);
        QVERIFY(cubit.state().message);
        QCOMPARE(cubit.state().phase, Phase::ready);
    }

    void notificationsFollowSettingsAfterRefresh() {
        // A fresh install: the first refresh has nothing to compare with.
        Rig rig;
        rig.world->reviews[QStringLiteral("com.a")] = {test::review("r1", 5, "great", day(2))};
        auto& cubit = rig.make();
        test::await(cubit.start());
        QVERIFY(cubit.state().snapshot);
        QVERIFY(rig.service->posts.empty());

        // A new review on the next refresh is posted.
        rig.world->reviews[QStringLiteral("com.a")].push_back(test::review("r2", 4, "nice", day(3)));
        test::await(cubit.refresh());
        QCOMPARE(rig.service->posts.size(), size_t(1));
        QCOMPARE(rig.service->posts[0].title, QStringLiteral("Alpha: 1 new review"));
        QCOMPARE(rig.service->posts[0].id, 0);

        // Switched off while the refresh runs: nothing is posted.
        rig.world->reviews[QStringLiteral("com.a")].push_back(test::review("r3", 1, "bad", day(4)));
        rig.world->duringApps = [&]() -> QCoro::Task<> {
            rig.world->duringApps = nullptr;
            co_await cubit.setNotifications(false);
        };
        test::await(cubit.refresh());
        QCOMPARE(rig.service->posts.size(), size_t(1));
        QCOMPARE(cubit.state().snapshot->apps[0].reviews.size(), size_t(3));
        QVERIFY(!cubit.state().settings.notifications);
    }

    void liveAppDropsMarkAndKeepsConcurrentChange() {
        Rig rig;
        rig.world->apps.push_back(playApp("com.b", "Beta"));
        rig.world->pages[QStringLiteral("com.b")] = StorePage{Listed::no, std::nullopt};
        Settings marked;
        marked.overrides.set("com.a", AppStatus::rejected);
        marked.overrides.set("com.b", AppStatus::removed);
        test::await(rig.repository->saveSettings(marked));
        auto& cubit = rig.make();
        rig.world->duringApps = [&]() -> QCoro::Task<> {
            rig.world->duringApps = nullptr;
            co_await cubit.setReadConsole(false);
        };
        test::await(cubit.start());
        const Settings stored = rig.storedSettings();
        QVERIFY(!stored.overrides.contains("com.a")); // found live: the mark ends
        QCOMPARE(stored.overrides.find("com.b") ? *stored.overrides.find("com.b") : AppStatus::unknown,
                 AppStatus::removed);
        QVERIFY(!stored.readConsole); // saved during the refresh, still there
        QCOMPARE(cubit.state().settings, stored);
    }

    void signInOutAndClientImport() {
        Rig rig;
        rig.auth->token = false;
        auto& cubit = rig.make();
        test::await(cubit.start());
        QCOMPARE(cubit.state().phase, Phase::needsSignIn);

        rig.auth->signInOutcome = Outcome::offline;
        test::await(cubit.signIn());
        QCOMPARE(rig.phases(), QStringLiteral("starting,needsSignIn,signingIn,needsSignIn"));
        QVERIFY(cubit.state().message->startsWith(QStringLiteral("Connection error")));

        rig.auth->signInOutcome = Outcome::ok;
        test::await(cubit.signIn());
        QCOMPARE(cubit.state().phase, Phase::ready);
        QVERIFY(!cubit.state().message);
        QVERIFY(cubit.timerActive());
        QCOMPARE(rig.world->count(QStringLiteral("apps")), 1);
        auto first = rig.auth->clients.back();

        rig.auth->onImport = [](const QString&) {
            throw FormatError(QStringLiteral("The file is not JSON."));
        };
        test::await(cubit.importClient(QStringLiteral("nope")));
        QCOMPARE(cubit.state().phase, Phase::ready);
        QCOMPARE(cubit.state().message, std::optional<QString>(QStringLiteral("The file is not JSON.")));
        QVERIFY(cubit.hasClient());

        rig.auth->onImport = nullptr;
        test::await(cubit.importClient(QStringLiteral("{}")));
        QCOMPARE(cubit.state().phase, Phase::needsSignIn);
        QVERIFY(!cubit.state().message);
        QVERIFY(first->closed);
        QVERIFY(!cubit.hasClient());
        QVERIFY(!cubit.timerActive());
        QCOMPARE(rig.auth->signOuts, 1);

        test::await(cubit.resetClient());
        QCOMPARE(cubit.state().phase, Phase::needsClient);
        QCOMPARE(rig.auth->resets, 1);
    }

    // A consent that arrives after the user changed the client must not sign in with it.
    void staleSignInIsDropped() {
        Rig rig;
        rig.auth->token = false;
        auto& cubit = rig.make();
        test::await(cubit.start());
        rig.auth->signInDelayMs = 200;
        auto signing = cubit.signIn();
        QCOMPARE(cubit.state().phase, Phase::signingIn);
        test::await(cubit.resetClient());
        QCOMPARE(cubit.state().phase, Phase::needsClient);
        test::await(std::move(signing));
        QCOMPARE(cubit.state().phase, Phase::needsClient);
        QVERIFY(!cubit.hasClient());
        QVERIFY(!cubit.timerActive());
        QCOMPARE(rig.auth->clients.size(), size_t(1));
        QVERIFY(rig.auth->clients.back()->closed);
        QCOMPARE(rig.world->count(QStringLiteral("apps")), 0);
    }

    void timerRefreshesPeriodically() {
        Rig rig;
        DashboardCubit::Options options;
        options.refreshPeriod = std::chrono::milliseconds(50);
        options.plainClient = [] { return std::make_unique<test::DeadClient>(); };
        DashboardCubit cubit(rig.auth, rig.repository, nullptr, QStringLiteral("1.0.0"), options);
        test::await(cubit.start());
        QTRY_VERIFY(rig.world->count(QStringLiteral("apps")) >= 3);
        test::await(cubit.signOut());
        // A refresh already under way when the timer stopped may still finish.
        QTRY_VERIFY(!cubit.state().refreshing);
        const int after = rig.world->count(QStringLiteral("apps"));
        QTest::qWait(200);
        QCOMPARE(rig.world->count(QStringLiteral("apps")), after);
    }

    void settingsOperations() {
        Rig rig;
        rig.auth->token = false;
        auto& cubit = rig.make();
        test::await(cubit.start());
        test::await(cubit.setBuckets(
            {QStringLiteral(" b1 "), QString(), QStringLiteral("  "), QStringLiteral("b1")}));
        QCOMPARE(rig.storedSettings().buckets, (std::vector<Text>{"b1", "b1"}));

        test::await(cubit.setStatusOverride(QStringLiteral("com.x"), AppStatus::rejected));
        test::await(cubit.setStatusOverride(QStringLiteral("com.y"), AppStatus::removed));
        test::await(cubit.setStatusOverride(QStringLiteral("com.x"), AppStatus::removed));
        const auto overrides = rig.storedSettings().overrides;
        QCOMPARE(overrides.size(), size_t(2));
        QCOMPARE(overrides.entries()[1].first, Text("com.x")); // a new mark goes to the end
        test::await(cubit.setStatusOverride(QStringLiteral("com.none"), std::nullopt));
        QCOMPARE(rig.storedSettings().overrides, overrides);

        test::await(cubit.setLanguage(QStringLiteral("tr")));
        QCOMPARE(L10n::lang(), AppLang::tr);
        QCOMPARE(cubit.state().settings.language, Text("tr"));
        QCOMPARE(rig.storedSettings().language, Text("tr"));
    }

    void replyRecordsOnCurrentSnapshot() {
        Rig rig;
        rig.world->reviews[QStringLiteral("com.a")] = {test::review("r1", 5, "great", day(2))};
        auto& cubit = rig.make();
        QVERIFY_THROWS_EXCEPTION(Failure,
                                 test::await(cubit.reply(QStringLiteral("com.a"), QStringLiteral("r1"),
                                                         QStringLiteral("Thanks"))));
        test::await(cubit.start());
        const SnapshotPtr before = cubit.state().snapshot;
        test::await(cubit.reply(QStringLiteral("com.a"), QStringLiteral("r1"), QStringLiteral("Thanks")));
        QCOMPARE(rig.world->replies, QStringList{QStringLiteral("com.a/r1=Thanks")});
        const SnapshotPtr after = cubit.state().snapshot;
        QCOMPARE(after->apps[0].reviews[0].reply, std::optional<Text>("Thanks"));
        QVERIFY(!before->apps[0].reviews[0].reply); // the shown snapshot was not changed in place
        auto stored = test::await(rig.repository->cached());
        QCOMPARE(stored->apps[0].reviews[0].reply, std::optional<Text>("Thanks"));
    }

    void sampleReportNeedsClient() {
        Rig rig;
        auto& cubit = rig.make();
        QVERIFY(!test::await(cubit.sampleReport(QStringLiteral("com.a"), ErrorIssue{})));
        test::await(cubit.start());
        QCOMPARE(test::await(cubit.sampleReport(QStringLiteral("com.a"), ErrorIssue{})),
                 std::optional<QString>(QStringLiteral("trace")));
    }

    void closeStopsEverything() {
        Rig rig;
        auto& cubit = rig.make();
        test::await(cubit.start());
        auto client = rig.auth->clients.back();
        const size_t seen = rig.states.size();
        cubit.close();
        QVERIFY(client->closed);
        QVERIFY(!cubit.timerActive());
        QVERIFY(!cubit.hasClient());
        test::await(cubit.refresh());
        test::await(cubit.setNotifications(false));
        QCOMPARE(rig.states.size(), seen); // no state is announced after close
        QCOMPARE(rig.world->count(QStringLiteral("apps")), 1);
    }

    void destroyedDuringASignInTouchesNothing() {
        Rig rig;
        rig.auth->token = false;
        test::await(rig.make().start());
        rig.auth->signInDelayMs = 50;
        auto signing = rig.cubit->signIn();
        rig.cubit.reset();
        // The consent arrives for a controller that is gone: its client is closed, nothing else.
        QTRY_COMPARE(rig.auth->clients.size(), std::size_t(1));
        QTRY_VERIFY(rig.auth->clients[0]->closed);
    }

    void appStoreReplyWithoutKey() {
        Rig rig;
        AppData ios{PlayApp{"123", "Iota", StorePlatform::ios, Text("com.i")}};
        ios.reviews = {test::review("r1", 3, "ok", day(2))};
        rig.cache(test::snapshotOf({ios}));
        // The App Store part hands the app on from the previous snapshot.
        rig.repository->setAppStoreStep([](const AppStoreContext& c) -> QCoro::Task<AppStoreResult> {
            AppStoreResult r;
            r.apps.push_back(c.previousApps->at(Text("123")));
            co_return r;
        });
        auto& cubit = rig.make();
        test::await(cubit.start());
        try {
            test::await(cubit.reply(QStringLiteral("123"), QStringLiteral("r1"), QStringLiteral("Hi")));
            QFAIL("no failure");
        } catch (const NotReady& e) {
            QCOMPARE(e.text(), QStringLiteral("App Store Connect isn't connected."));
        }
        QCOMPARE(cubit.state().snapshot->apps.size(), size_t(2));
        QVERIFY(rig.world->replies.isEmpty());
    }

    void updateFoundInBackground() {
        test::FakeServer server;
        server.route("GET", "/version.json",
                     test::FakeResponse::json("{\"version\":\"1.1.0\",\"url\":\"https://veyra.app/get\"}"));
        Rig rig;
        rig.auth->client = false;
        DashboardCubit::Options options;
        options.website = server.baseUrl() + QStringLiteral("/");
        options.plainClient = [] { return std::make_unique<NetworkClient>(); };
        auto& cubit = rig.make(options);
        test::await(cubit.start());
        QCOMPARE(cubit.state().phase, Phase::needsClient); // the start did not wait for the check
        QTRY_VERIFY(cubit.state().update.has_value());
        QCOMPARE(cubit.state().update->version, QStringLiteral("1.1.0"));
        QCOMPARE(cubit.state().phase, Phase::needsClient);
    }

    void disconnectAppStoreForgetsKey() {
        Rig rig;
        test::await(rig.repository->saveAsc(AscCredentials{"i", "k", "p8", ""}));
        auto& cubit = rig.make();
        test::await(cubit.start());
        QVERIFY(cubit.state().hasAppStore);
        test::await(cubit.disconnectAppStore());
        QVERIFY(!cubit.state().hasAppStore);
        QVERIFY(!test::await(rig.repository->ascCredentials()));
        QCOMPARE(rig.world->count(QStringLiteral("apps")), 2);
    }

    // Apple lets a key be downloaded once: the disconnection can be taken back, byte for byte.
    void disconnectedKeyComesBackOnUndo() {
        Rig rig;
        test::await(
            rig.repository->saveAsc(AscCredentials{"issuer", "K1", "-----BEGIN PRIVATE KEY-----", "v"}));
        const QString path = rig.dir.filePath(QStringLiteral("asc.json"));
        QFile before(path);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray bytes = before.readAll();
        before.close();
        auto& cubit = rig.make();
        test::await(cubit.start());
        QVERIFY(!test::await(cubit.undoDisconnectAppStore())); // nothing removed yet
        test::await(cubit.disconnectAppStore());
        QVERIFY(!QFile::exists(path));
        QVERIFY(test::await(cubit.undoDisconnectAppStore()));
        QVERIFY(cubit.state().hasAppStore);
        QFile after(path);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), bytes);
        QCOMPARE(after.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QVERIFY(!test::await(cubit.undoDisconnectAppStore())); // once
    }
};

QTEST_GUILESS_MAIN(DashboardCubitTest)
#include "dashboard_cubit_test.moc"
