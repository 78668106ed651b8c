#include "data/history/history.h"
#include "kit/await.h"
#include "kit/children.h"
#include "kit/records.h"
#include "kit/scripted_controller.h"
#include "ui/components/kpi.h"
#include "ui/shell/shell.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace veyra;

namespace {

// The local midnight `k` whole days before today, as ranges count back.
DateTime day(int k) {
    return DateTime::now().toLocal().startOfDay().addSecs(-std::int64_t(k) * 86400);
}

// One app and its AdMob app with a day of 1 install and 1 € each of the `days` days before today,
// or 2 of each on days older than `cheapFrom`.
SnapshotPtr daysOf(int days, int cheapFrom = 1000) {
    AppData a = test::app("com.a", "Alpha", AppStatus::live);
    std::vector<InstallDay> installs;
    std::vector<RevenueDay> revenue;
    for (int k = days; k >= 1; --k) {
        const int n = k > cheapFrom ? 2 : 1;
        installs.push_back(test::installDay(day(k), n));
        revenue.push_back(test::earning("ca-1", day(k), double(n), 10));
    }
    a.installs = List<InstallDay>(std::move(installs));
    Snapshot s = test::snapshotOf({a}, DateTime::now());
    s.admobApps = {test::admob("ca-1", "Alpha", Text("com.a"))};
    s.revenue = List<RevenueDay>(std::move(revenue));
    return std::make_shared<const Snapshot>(std::move(s));
}

struct Rig {
    QTemporaryDir dir;
    test::ScriptedController cubit;
    std::unique_ptr<Shell> shell;
    explicit Rig(int keptDays = 800) {
        // The history holds two years and more; the snapshot its 90 days.
        const SnapshotPtr kept = daysOf(keptDays, 90);
        cubit.history = std::make_shared<History>(dir.path(), [kept] { return kept; });
        test::await(cubit.history->record(kept));
        cubit.signedIn = true;
        cubit.show({.phase = Phase::ready, .snapshot = daysOf(90)});
        shell = std::make_unique<Shell>(&cubit);
        shell->resize(1440, 875);
    }
    template <class T = QWidget> T* find(const char* name) const { return test::child<T>(shell.get(), name); }
    const KpiData& kpi(const char* name) const { return find<Kpi>(name)->data(); }
    bool loadingShown() const { return find<QLabel>("rangeLoading")->isVisibleTo(shell.get()); }
};

} // namespace

class LongRangesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aLongRangeLoadsWhileThePageKeepsItsOwnFigures() {
        Rig rig;
        QCOMPARE(rig.kpi("kpi-installs").value, QStringLiteral("28"));
        rig.cubit.hold(QStringLiteral("loadRange"));
        rig.shell->setRange(Range::year);
        // Picked and marked as loading; the page still shows 28 days, and says so.
        QVERIFY(rig.find<QToolButton>("range365")->isChecked());
        QVERIFY(rig.loadingShown());
        QCOMPARE(rig.shell->range(), Range::d28);
        QCOMPARE(rig.kpi("kpi-installs").value, QStringLiteral("28"));
        QCOMPARE(rig.kpi("kpi-installs").note, QStringLiteral("All apps, 28 days"));

        rig.cubit.release(QStringLiteral("loadRange"));
        QTRY_COMPARE(rig.shell->range(), Range::year);
        QVERIFY(!rig.loadingShown());
        // 90 days of the snapshot at 1 and 275 older days of the history at 2.
        QCOMPARE(rig.kpi("kpi-installs").value, QStringLiteral("640"));
        QCOMPARE(rig.kpi("kpi-installs").note, QStringLiteral("All apps, 1 year"));
        QCOMPARE(rig.kpi("kpi-earnings").change, std::optional<double>((640.0 - 730.0) / 730.0));

        // Back and forth: the year is there at once, without another read.
        rig.shell->setRange(Range::d28);
        QCOMPARE(rig.kpi("kpi-installs").value, QStringLiteral("28"));
        rig.shell->setRange(Range::year);
        QCOMPARE(rig.shell->range(), Range::year);
        QVERIFY(!rig.loadingShown());
        QCOMPARE(rig.cubit.argsOf(QStringLiteral("loadRange")), QStringList{QStringLiteral("365")});

        rig.shell->setRange(Range::whole);
        QTRY_COMPARE(rig.shell->range(), Range::whole);
        QCOMPARE(rig.kpi("kpi-installs").value, QStringLiteral("1,510")); // 90 + 2 × 710
        QCOMPARE(rig.kpi("kpi-installs").note, QStringLiteral("All apps, whole history"));
        QVERIFY(!rig.kpi("kpi-earnings").change); // nothing before the whole history
    }

    void aYearWithoutTheYearBeforeHasNoComparison() {
        Rig rig(500);
        rig.shell->setRange(Range::year);
        QTRY_COMPARE(rig.shell->range(), Range::year);
        QCOMPARE(rig.kpi("kpi-installs").value, QStringLiteral("640"));
        QVERIFY(!rig.kpi("kpi-earnings").change);
        QVERIFY(!rig.kpi("kpi-impressions").change);
    }

    void aFailedLoadKeepsWhatIsShown() {
        Rig rig;
        rig.cubit.fail(QStringLiteral("loadRange"), HistoryError(QStringLiteral("disk full")));
        rig.shell->setRange(Range::year);
        QTRY_COMPARE(rig.shell->pickedRange(), Range::d28);
        QVERIFY(!rig.loadingShown());
        QVERIFY(rig.find<QToolButton>("range28")->isChecked());
        QCOMPARE(rig.kpi("kpi-installs").value, QStringLiteral("28"));
    }

    void theLongRangeSurvivesARebuild() {
        Rig rig;
        rig.shell->setRange(Range::year);
        QTRY_COMPARE(rig.shell->range(), Range::year);
        const ShellPlace place = rig.shell->place();
        QCOMPARE(place.range, Range::year);
        // A language change makes a new shell where the user was.
        rig.shell = std::make_unique<Shell>(&rig.cubit);
        rig.shell->restore(place);
        QCOMPARE(rig.shell->range(), Range::year);
        QCOMPARE(rig.kpi("kpi-installs").value, QStringLiteral("640"));
        QCOMPARE(rig.cubit.argsOf(QStringLiteral("loadRange")).size(), 1);
    }
};

QTEST_MAIN(LongRangesTest)
#include "long_ranges_test.moc"
