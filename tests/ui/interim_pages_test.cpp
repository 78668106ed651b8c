#include "data/http/failure.h"
#include "data/repository.h"
#include "kit/await.h"
#include "kit/fakes.h"
#include "l10n.h"
#include "state/dashboard_cubit.h"
#include "ui/interim_dashboard.h"
#include "ui/root_view.h"
#include "ui/theme.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace veyra;
using test::Outcome;

namespace {

// Lets a test put any state in front of the views.
class ScriptedCubit : public DashboardCubit {
public:
    using DashboardCubit::DashboardCubit;
    void show(DashboardState::Changes changes) { emitChanges(std::move(changes)); }
};

class FakeDialogs final : public FileDialogs {
public:
    std::optional<QString> answer;
    int opened = 0;
    QString filter;
    std::optional<QString> openFile(const QString&, const QString& f) override {
        ++opened;
        filter = f;
        return answer;
    }
    std::optional<QString> saveFile(const QString&, const QString&) override { return std::nullopt; }
};

// A controller over a temporary folder with fake sign-in and in-memory sources.
struct Rig {
    QTemporaryDir dir;
    std::shared_ptr<LocalFiles> files = test::await(LocalFiles::openAt(dir.path()));
    std::shared_ptr<test::FakeWorld> world = std::make_shared<test::FakeWorld>();
    std::shared_ptr<test::FakeAuth> auth = std::make_shared<test::FakeAuth>();
    std::shared_ptr<Repository> repository =
        std::make_shared<Repository>(files, std::make_shared<test::FakeSources>(world));
    std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
    std::unique_ptr<ScriptedCubit> cubit;
    std::unique_ptr<RootView> root;

    Rig(bool client, bool token, const std::function<void(Rig&)>& beforeStart = {}) {
        repository->setWait(test::noWait);
        auth->client = client;
        auth->token = token;
        if (beforeStart) beforeStart(*this);
        DashboardCubit::Options options;
        options.plainClient = [] { return std::make_unique<test::DeadClient>(); };
        cubit = std::make_unique<ScriptedCubit>(auth, repository, nullptr, QStringLiteral("1.0.0"), options);
        root = std::make_unique<RootView>(cubit.get(), PlatformRegistry{.fileDialogs = dialogs});
        test::await(cubit->start());
    }
    template <class T = QPushButton> T* find(const char* name) const {
        return root->currentPage()->findChild<T*>(QString::fromLatin1(name));
    }
    QString page() const { return root->currentPage()->objectName(); }
    QLabel* message() const { return find<QLabel>("message"); }
};

DateTime day(int d) {
    return DateTime::local(2025, 3, d);
}

InstallDay installs(int d, std::int64_t n) {
    InstallDay i;
    i.day = day(d);
    i.installs = n;
    return i;
}

VitalsDay vitals(int d, std::optional<double> userCrash, std::optional<double> crash,
                 std::optional<double> userAnr, std::optional<std::int64_t> users) {
    VitalsDay v;
    v.day = day(d);
    v.userCrashRate = userCrash;
    v.crashRate = crash;
    v.userAnrRate = userAnr;
    v.users = users;
    return v;
}

RevenueDay revenue(int d, const char* app, double earnings) {
    RevenueDay r;
    r.day = day(d);
    r.admobAppId = app;
    r.earnings = earnings;
    return r;
}

AppData app(const char* id, const char* title, AppStatus status,
            StorePlatform platform = StorePlatform::android) {
    AppData a;
    a.app = PlayApp{Text(id), Text(title), platform, std::nullopt};
    a.status = status;
    return a;
}

// Three apps whose weeks end on different days, with a gap, an old day and the thresholds.
SnapshotPtr weekSnapshot() {
    AppData alpha = app("com.alpha", "Alpha", AppStatus::live);
    std::vector<InstallDay> days;
    for (int d = 1; d <= 10; ++d)
        if (d != 8) days.push_back(installs(d, d)); // Mar 8 is missing from the reports
    alpha.installs = List<InstallDay>(days);
    alpha.vitals = {vitals(2, 0.5, 0.5, 0.5, 100), // before the week of Mar 5..11
                    vitals(5, 0.01, 0.03, 0.001, 100), vitals(6, 0.02, 0.04, 0.001, 300),
                    vitals(7, std::nullopt, 0.005, std::nullopt, std::nullopt),
                    vitals(11, std::nullopt, std::nullopt, std::nullopt, 50)};
    Review r;
    r.id = "r1";
    alpha.reviews = {r, r};

    AppData beta = app("com.beta", "Beta", AppStatus::pending);
    beta.installs = {installs(3, 9)};
    beta.vitals = {vitals(3, 0.0109, 0.02, 0.0046, 10)};

    AppData gamma = app("123", "Gamma", AppStatus::live, StorePlatform::ios);

    auto s = std::make_shared<Snapshot>();
    s->fetchedAt = DateTime::local(2025, 3, 11, 9, 30);
    s->apps = {alpha, beta, gamma};
    s->revenue = {revenue(3, "ca-x", 100), revenue(4, "ca-x", 1.25), revenue(10, "ca-y", 2.5),
                  revenue(10, "ca-x", 0.25)};
    s->currency = "EUR";
    s->errors.set("Reviews · Alpha", "<b>HTTP 403</b> denied");
    s->errors.set("AdMob", "Connection error");
    return s;
}

QStringList column(QTableWidget* table, int c) {
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r)
        out << table->item(r, c)->text();
    return out;
}

} // namespace

class InterimPagesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { L10n::setLang(AppLang::en); }

    void readyPageShowsWeekFigures() {
        Rig rig(false, false);
        Settings marked;
        marked.overrides.set("com.beta", AppStatus::testing);
        marked.overrides.set("123", AppStatus::removed); // a live app stays live
        rig.cubit->show({.phase = Phase::ready, .snapshot = weekSnapshot(), .settings = marked});
        auto* table = rig.find<QTableWidget>("apps");
        QVERIFY(table);
        QCOMPARE(column(table, InterimDashboard::title), QStringList({"Alpha", "Beta", "Gamma"}));
        QCOMPARE(column(table, InterimDashboard::platform),
                 QStringList({"Google Play", "Google Play", "App Store"}));
        QCOMPARE(column(table, InterimDashboard::status), QStringList({"Live", "Testing", "Live"}));
        // Alpha: Mar 4..10 without the missing Mar 8. Beta's week ends on its only day.
        QCOMPARE(column(table, InterimDashboard::installs), QStringList({"41", "9", "0"}));
        // (0.01·100 + 0.02·300 + 0.005·1) / 401, the crash rate standing in for a missing
        // user-perceived one; a day with users but no rate weighs nothing.
        QCOMPARE(column(table, InterimDashboard::crashRate), QStringList({"1.75%", "1.09%", "—"}));
        QCOMPARE(column(table, InterimDashboard::anrRate), QStringList({"0.10%", "0.46%", "—"}));
        QCOMPARE(column(table, InterimDashboard::reviews), QStringList({"2", "0", "0"}));

        const QColor red = theme::red;
        QCOMPARE(table->item(0, InterimDashboard::crashRate)->foreground().color(), red);
        QCOMPARE(table->item(1, InterimDashboard::crashRate)->foreground().color(), red); // at the threshold
        QVERIFY(table->item(0, InterimDashboard::anrRate)->foreground().color() != red);
        QVERIFY(table->item(1, InterimDashboard::anrRate)->foreground().color() != red); // just below
        QVERIFY(table->item(2, InterimDashboard::crashRate)->foreground().color() != red);

        // Mar 4..10 of the revenue: 1.25 + 2.5 + 0.25.
        QCOMPARE(rig.find<QLabel>("earnings")->text(), QStringLiteral("€4.00"));
        QCOMPARE(rig.find<QLabel>("lastFetch")->text(), QStringLiteral("11 Mar 09:30"));
    }

    void readyPageSortsByValue() {
        Rig rig(false, false);
        rig.cubit->show({.phase = Phase::ready, .snapshot = weekSnapshot()});
        auto* table = rig.find<QTableWidget>("apps");
        table->sortByColumn(InterimDashboard::installs, Qt::AscendingOrder);
        QCOMPARE(column(table, InterimDashboard::title), QStringList({"Gamma", "Beta", "Alpha"}));
        table->sortByColumn(InterimDashboard::crashRate, Qt::DescendingOrder);
        QCOMPARE(column(table, InterimDashboard::title), QStringList({"Alpha", "Beta", "Gamma"}));
        // A new snapshot keeps the chosen order.
        rig.cubit->show({.snapshot = weekSnapshot()});
        QCOMPARE(column(table, InterimDashboard::title), QStringList({"Alpha", "Beta", "Gamma"}));
    }

    void readyPageListsFailedSourcesAsPlainText() {
        Rig rig(false, false);
        rig.cubit->show({.phase = Phase::ready, .snapshot = weekSnapshot()});
        auto* failed = rig.find("failedSources");
        QVERIFY(failed->isVisibleTo(rig.root.get()));
        QCOMPARE(failed->text(), QStringLiteral("2 sources failed"));
        QWidget* list = rig.find<QWidget>("errorList");
        QVERIFY(!list->isVisibleTo(rig.root.get()));
        failed->click();
        QVERIFY(list->isVisibleTo(rig.root.get()));
        QStringList texts;
        for (QLabel* l : list->findChildren<QLabel*>()) {
            QCOMPARE(l->textFormat(), Qt::PlainText);
            texts << l->text();
        }
        QCOMPARE(texts,
                 QStringList({"Reviews · Alpha", "<b>HTTP 403</b> denied", "AdMob", "Connection error"}));

        auto clean = std::make_shared<Snapshot>(*weekSnapshot());
        clean->errors = {};
        rig.cubit->show({.snapshot = clean});
        QVERIFY(!failed->isVisibleTo(rig.root.get()));
        QVERIFY(!list->isVisibleTo(rig.root.get()));
    }

    void readyPageWithoutSnapshot() {
        Rig rig(false, false);
        rig.cubit->show({.phase = Phase::ready, .refreshing = true});
        QWidget* noData = rig.find<QWidget>("noData");
        QVERIFY(noData->isVisibleTo(rig.root.get()));
        QVERIFY(!rig.find("refresh")->isEnabled());
        QVERIFY(!rig.message()->isVisibleTo(rig.root.get()));
        // A first fetch that failed says why.
        rig.cubit->show({.refreshing = false, .message = QStringLiteral("<i>Connection error</i>")});
        QVERIFY(!rig.find("refresh")->isEnabled()); // no sign-in: refreshing would do nothing
        QVERIFY(rig.message()->isVisibleTo(rig.root.get()));
        QCOMPARE(rig.message()->text(), QStringLiteral("<i>Connection error</i>"));
        QCOMPARE(rig.message()->textFormat(), Qt::PlainText);
        rig.cubit->show({.snapshot = weekSnapshot(), .clearMessage = true});
        QVERIFY(!noData->isVisibleTo(rig.root.get()));
        QCOMPARE(rig.find<QTableWidget>("apps")->rowCount(), 3);
    }

    // Cached data on screen but the sign-in could not be restored: Refresh cannot work,
    // so the page says why and offers a new sign-in.
    void signInAgainWhenRestoreFailed() {
        Rig rig(true, true, [](Rig& r) {
            r.auth->restoreOutcome = test::Outcome::offline;
            test::await(r.repository->storeSnapshot(weekSnapshot()));
        });
        QCOMPARE(rig.page(), QStringLiteral("page-ready"));
        QVERIFY(!rig.cubit->hasClient());
        QVERIFY(!rig.find("refresh")->isEnabled());
        QVERIFY(rig.find<QLabel>("signedOut")->isVisibleTo(rig.root.get()));
        QCOMPARE(rig.find<QLabel>("signedOut")->text(), *rig.cubit->state().message);
        QPushButton* again = rig.find("signInAgain");
        QVERIFY(again->isVisibleTo(rig.root.get()));
        again->click();
        QTRY_VERIFY(rig.cubit->hasClient());
        QTRY_COMPARE(rig.page(), QStringLiteral("page-ready"));
        QTRY_VERIFY(rig.find("refresh")->isEnabled());
        QVERIFY(!rig.find("signInAgain")->isVisibleTo(rig.root.get()));
    }

    void refreshButtonRunsOneRefresh() {
        Rig rig(true, true);
        QCOMPARE(rig.page(), QStringLiteral("page-ready"));
        QCOMPARE(rig.world->count(QStringLiteral("apps")), 1); // the refresh after the restore
        QPushButton* refresh = rig.find("refresh");
        QProgressBar* busy = rig.find<QProgressBar>("refreshing");
        std::optional<bool> enabledDuring, busyDuring;
        rig.world->duringApps = [&]() -> QCoro::Task<> {
            enabledDuring = refresh->isEnabled();
            busyDuring = busy->isVisibleTo(rig.root.get());
            co_return;
        };
        refresh->click();
        QTRY_COMPARE(rig.world->count(QStringLiteral("apps")), 2);
        QCOMPARE(enabledDuring, std::optional<bool>(false));
        QCOMPARE(busyDuring, std::optional<bool>(true));
        QTRY_VERIFY(refresh->isEnabled());
        QVERIFY(!busy->isVisibleTo(rig.root.get()));
    }
};

QTEST_MAIN(InterimPagesTest)
#include "interim_pages_test.moc"
