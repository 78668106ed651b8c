/*
 * Tests the dashboard shell's widgets against a scripted controller. Each widget test builds a
 * Shell, usually through Rig, pushes states with show(), and then checks visible widgets, sidebar
 * model rows, top bar buttons, shortcuts and Tab order. Pure pieces such as sidebarRows,
 * refreshProgressText and the bucket editor's checks are table-driven: each _data slot feeds rows
 * into the slot of the same name. Widgets are looked up by object name, so those names are part of
 * what the tests hold fixed. init() puts every test back in English, because most expected strings
 * are English text.
 */
#include "data/repository.h"
#include "figures/format.h"
#include "kit/await.h"
#include "kit/children.h"
#include "kit/fakes.h"
#include "kit/pixels.h"
#include "kit/records.h"
#include "kit/scripted_controller.h"
#include "l10n.h"
#include "state/dashboard_cubit.h"
#include "ui/components/bucket_editor.h"
#include "ui/components/empty_note.h"
#include "ui/components/kpi.h"
#include "ui/components/status_chip.h"
#include "ui/overview/app_card.h"
#include "ui/overview/app_list.h"
#include "ui/overview/overview_page.h"
#include "ui/shell/shell.h"
#include "ui/shell/sidebar.h"
#include "ui/shell/sidebar_model.h"
#include "ui/shell/top_bar.h"
#include "ui/style/focus_ring.h"
#include "ui/style/metrics.h"
#include "ui/style/tokens.h"

#include <QAccessible>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace veyra;

namespace {

using test::app;
using test::daysAgo;
using test::installDay;

// Builds a sidebar entry from an id, title and status, leaving the optional third field empty and
// the last two at false and zero, so each test sets only the fields it checks.
SidebarApp sideApp(const char* id, const char* title, AppStatus status) {
    return SidebarApp{QString::fromUtf8(id), QString::fromUtf8(title), std::nullopt, status, false, 0};
}

// Flattens sidebar rows into strings that compare in one QCOMPARE. A group becomes status:count
// with a trailing + when folded, an app row becomes its title, and any other kind becomes none.
// For example, a folded draft group holding one app reads draft:1+.
QStringList rowTexts(const std::vector<SidebarRow>& rows, const std::vector<SidebarApp>& apps) {
    QStringList out;
    for (const SidebarRow& r : rows) {
        if (r.kind == SidebarRow::group)
            out << QStringLiteral("%1:%2%3")
                       .arg(QString::fromUtf8(appStatusName(r.status)))
                       .arg(r.count)
                       .arg(r.expanded ? QString() : QStringLiteral("+"));
        else if (r.kind == SidebarRow::app)
            out << apps[size_t(r.appIndex)].title;
        else
            out << QStringLiteral("none");
    }
    return out;
}

// A shell over a scripted controller in a temporary data folder.
struct Rig {
    // The controller is declared before the shell, so it is destroyed after it, because members
    // are destroyed in reverse order and the shell is built with a pointer to it.
    test::ScriptedController cubit;
    std::unique_ptr<Shell> shell;
    Rig() {
        // Signed in and ready but with no snapshot yet, so a new shell opens on its first-fetch
        // screen, which firstFetchThenShell relies on.
        cubit.signedIn = true;
        cubit.show({.phase = Phase::ready});
        shell = std::make_unique<Shell>(&cubit);
        // One fixed size for every rig keeps layout-dependent checks the same from test to test.
        shell->resize(1440, 875);
    }
    // Lists app rows only, read through DisplayRole as a view would, so group headings and the
    // none row are skipped.
    QStringList sidebarTitles() const {
        QStringList out;
        const SidebarModel& m = shell->sidebar()->model();
        for (int i = 0; i < m.rowCount(); ++i)
            if (m.row(i).kind == SidebarRow::app) out << m.data(m.index(i), Qt::DisplayRole).toString();
        return out;
    }
    template <class T = QWidget> T* find(const char* name) const { return test::child<T>(shell.get(), name); }
    // Searches the model's current rows, so only apps that have a row right now are found;
    // otherwise it returns null.
    const SidebarApp* sidebarApp(const QString& id) const {
        const SidebarModel& m = shell->sidebar()->model();
        for (int i = 0; i < m.rowCount(); ++i)
            if (const SidebarApp* a = m.appAt(i); a && a->id == id) return a;
        return nullptr;
    }
};

} // namespace

class ShellTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test. refreshProgressText switches to Turkish, and this puts English back
    // so later string checks hold.
    void init() { L10n::setLang(AppLang::en); }

    // The apps are two live, one draft and one rejected, with draft and unknown folded. The
    // expected rows show groups ordered rejected, live, draft, with a folded group kept as its
    // heading and a + after the count.
    void sidebarSearchAndFolds_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("no query: draft folded")
            << "" << QStringList{"rejected:1", "Rex", "live:2", "Alpha", "beta tool", "draft:1+"};
        QTest::newRow("spaces only is no query")
            << "   " << QStringList{"rejected:1", "Rex", "live:2", "Alpha", "beta tool", "draft:1+"};
        // After trimming and case folding, DRAFT matches the draft app by id as well as by title.
        // Groups with no match drop out, and the folded draft group is shown open, with no +.
        QTest::newRow("trimmed, any case, id too") << "  DRAFT " << QStringList{"draft:1", "Drafty"};
        // The letter a matches Alpha, beta tool and Drafty but not Rex, so the rejected group
        // disappears.
        QTest::newRow("title substring")
            << "a" << QStringList{"live:2", "Alpha", "beta tool", "draft:1", "Drafty"};
        // When nothing matches, one none row stands in for the list.
        QTest::newRow("nothing") << "zzz" << QStringList{"none"};
    }
    void sidebarSearchAndFolds() {
        QFETCH(QString, query);
        QFETCH(QStringList, rows);
        const std::vector<SidebarApp> apps{
            sideApp("com.a", "Alpha", AppStatus::live), sideApp("com.b", "beta tool", AppStatus::live),
            sideApp("com.draft", "Drafty", AppStatus::draft), sideApp("com.r", "Rex", AppStatus::rejected)};
        const QSet<AppStatus> collapsed{AppStatus::draft, AppStatus::unknown};
        QCOMPARE(rowTexts(sidebarRows(apps, query, collapsed), apps), rows);
        // With no apps at all, the result is the single none row whatever the query.
        QCOMPARE(rowTexts(sidebarRows({}, query, collapsed), {}), QStringList{"none"});
    }

    // Before the first snapshot the shell shows progress text. A failed refresh swaps that text
    // for the error and a Try again button. The first snapshot then replaces this screen with the
    // overview.
    void firstFetchThenShell() {
        Rig rig;
        QVERIFY(rig.shell->showsFirstFetch());
        QVERIFY(rig.find<QLabel>("firstFetchText")->isVisibleTo(rig.shell.get()));
        QVERIFY(!rig.find<QPushButton>("tryAgain")->isVisibleTo(rig.shell.get()));
        // The first refresh failed: its message and a way to try again.
        rig.cubit.show({.refreshing = false, .message = QStringLiteral("Connection error, try refreshing.")});
        QVERIFY(!rig.find<QLabel>("firstFetchText")->isVisibleTo(rig.shell.get()));
        QCOMPARE(rig.find<QLabel>("firstFetchError")->text(),
                 QStringLiteral("Connection error, try refreshing."));
        QVERIFY(rig.find<QPushButton>("tryAgain")->isVisibleTo(rig.shell.get()));
        QTest::mouseClick(rig.find<QPushButton>("tryAgain"), Qt::LeftButton);
        // The scripted controller records each call by name, so the count shows that the button
        // asked for exactly one refresh.
        QCOMPARE(rig.cubit.calls.count(QStringLiteral("refresh")), 1);
        // While that refresh runs the progress text is back.
        rig.cubit.show({.refreshing = true});
        QVERIFY(rig.find<QLabel>("firstFetchText")->isVisibleTo(rig.shell.get()));
        QVERIFY(!rig.find<QPushButton>("tryAgain")->isVisibleTo(rig.shell.get()));
        // clearMessage drops the earlier error together with the arrival of data, so the overview
        // opens without it.
        rig.cubit.show({.snapshot = test::sharedSnapshotOf({app("com.a", "Alpha", AppStatus::live)}),
                        .refreshing = false,
                        .clearMessage = true});
        QVERIFY(!rig.shell->showsFirstFetch());
        QCOMPARE(rig.sidebarTitles(), QStringList{"Alpha"});
        QCOMPARE(rig.find<QLabel>("pageTitle")->text(), QStringLiteral("Overview"));
        QVERIFY(rig.shell->overview());
    }

    // New values reach exactly the rows whose app changed, plus the rows losing and gaining the
    // selection; the others keep their pixels.
    void sidebarUpdatesChangedRowsOnly() {
        // The model is driven with no view attached, so dataChanged is the only sign of which rows
        // would be repainted.
        SidebarModel model;
        const std::vector<SidebarApp> apps{sideApp("a", "A", AppStatus::live),
                                           sideApp("b", "B", AppStatus::live),
                                           sideApp("c", "C", AppStatus::live)};
        // With an empty query and no folds, all three apps sit in one live group, and a is
        // selected at first.
        const std::vector<SidebarRow> rows = sidebarRows(apps, QString(), {});
        model.setContent(apps, rows, QStringLiteral("a"));
        QSignalSpy changed(&model, &SidebarModel::dataChanged);
        auto rowOf = [&](const char* id) {
            for (int i = 0; i < model.rowCount(); ++i)
                if (const SidebarApp* a = model.appAt(i); a && a->id == QLatin1String(id)) return i;
            return -1;
        };
        std::vector<SidebarApp> next = apps;
        next[1].warn = true;
        // Setting b's warn flag and moving the selection from a to c should touch a (loses the
        // selection), b (new value) and c (gains the selection), and no other row.
        model.setContent(next, rows, QStringLiteral("c"));
        QSet<int> touched;
        // One dataChanged may cover a range, so each signal's first to last rows are expanded one
        // by one into touched.
        for (const QList<QVariant>& args : changed) {
            const int first = args.at(0).toModelIndex().row(), last = args.at(1).toModelIndex().row();
            for (int r = first; r <= last; ++r)
                touched.insert(r);
        }
        QCOMPARE(touched, (QSet<int>{rowOf("a"), rowOf("b"), rowOf("c")}));
        QVERIFY(model.appAt(rowOf("b"))->warn);
        changed.clear();
        // The same content and selection a second time must emit nothing at all.
        model.setContent(next, rows, QStringLiteral("c"));
        QCOMPARE(changed.size(), 0);
        // Changing only a's unanswered count must give a single signal, naming a's row.
        next[0].unanswered = 3;
        model.setContent(next, rows, QStringLiteral("c"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), rowOf("a"));
    }

    // Rows are drawn from kept pictures once a look comes back: a marker that comes and goes
    // with each switch is drawn as the row is now, never as it was.
    void sidebarRowsDrawTheirLookEachTime() {
        Sidebar sidebar;
        // The sidebar is shown alone at the styled sidebar width and waits for exposure, because
        // the checks read painted pixels.
        sidebar.resize(style::sidebar.width, 400);
        std::vector<SidebarApp> apps{sideApp("a", "Alpha", AppStatus::live),
                                     sideApp("b", "Beta", AppStatus::live)};
        sidebar.setContent(apps, QString(), std::nullopt, false);
        sidebar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
        auto* list = test::child<QListView>(&sidebar, "sidebarList");
        const SidebarModel& model = sidebar.model();
        // Grabs the app's row from the viewport and counts pixels within 30 of the style's bad
        // colour. More than 4 such pixels counts as a red marker. An id with no row reads as
        // unmarked.
        auto markedRed = [&](int appIndex) {
            for (int i = 0; i < model.rowCount(); ++i)
                if (const SidebarApp* a = model.appAt(i); a && a->id == apps[size_t(appIndex)].id) {
                    const QImage row = list->viewport()->grab(list->visualRect(model.index(i))).toImage();
                    return test::pixelsNear(row, style::color::bad, 30) > 4;
                }
            return false;
        };
        // Three on/off rounds make each look come back several times. b's warn flag must decide
        // its red marker every time, and a's count going between 2 and 0 must never paint in the
        // bad colour.
        for (int round = 0; round < 3; ++round)
            for (bool warn : {true, false}) {
                apps[1].warn = warn;
                apps[0].unanswered = warn ? 2 : 0;
                sidebar.setContent(apps, QString(), std::nullopt, false);
                QCOMPARE(markedRed(1), warn);
                QVERIFY(!markedRed(0));
            }
    }

    // A crash rate of 0.0109 or an ANR rate of 0.0047 sets warn, while 0.01089 and 0.00469 do not,
    // so each limit lies between those pairs. Unanswered counts reviews without a reply.
    void sidebarMarkersAndGrouping() {
        Rig rig;
        AppData atCrash = app("com.crash", "AtCrash", AppStatus::live);
        atCrash.vitals = {test::vitalsDay(daysAgo(2), 0.0109, 0)};
        AppData atAnr = app("com.anr", "AtAnr", AppStatus::live);
        atAnr.vitals = {test::vitalsDay(daysAgo(2), 0, 0.0047)};
        AppData below = app("com.below", "Below", AppStatus::live);
        below.vitals = {test::vitalsDay(daysAgo(2), 0.01089, 0.00469)};
        const Review open = test::review("r1"), replied = test::review("r2", 0, "text", {}, Text("thanks"));
        // open, replied, open gives an unanswered count of 2; a review carrying reply text does
        // not count.
        below.reviews = {open, replied, open};
        AppData allReplied = app("com.replied", "Replied", AppStatus::pending);
        allReplied.reviews = {replied};
        Settings settings;
        settings.overrides.set("com.crash", AppStatus::rejected);  // live wins
        settings.overrides.set("com.replied", AppStatus::removed); // the mark wins
        rig.cubit.show(
            {.snapshot = test::sharedSnapshotOf({atCrash, atAnr, below, allReplied}), .settings = settings});

        QVERIFY(rig.sidebarApp("com.crash")->warn);
        QVERIFY(rig.sidebarApp("com.anr")->warn);
        QVERIFY(!rig.sidebarApp("com.below")->warn);
        QCOMPARE(rig.sidebarApp("com.below")->unanswered, 2);
        QCOMPARE(rig.sidebarApp("com.replied")->unanswered, 0);
        QCOMPARE(rig.sidebarApp("com.crash")->status, AppStatus::live);
        QCOMPARE(rig.sidebarApp("com.replied")->status, AppStatus::removed);
        // Replied, now under the removed mark, is expected before the three live apps, which keep
        // the order they were given.
        QCOMPARE(rig.sidebarTitles(), (QStringList{"Replied", "AtCrash", "AtAnr", "Below"}));
        // app() called without a platform gives android here, which the badge role reports.
        QCOMPARE(rig.sidebarApp("com.below")->platform, StorePlatform::android);

        // Apps of one title on both stores: each row names its store for the badge.
        rig.cubit.show(
            {.snapshot = test::sharedSnapshotOf({app("com.twin", "Twin", AppStatus::live),
                                                 app("42", "Twin", AppStatus::live, StorePlatform::ios)})});
        // Two apps with the same title but different stores must carry different PlatformRole
        // values, so the set ends up holding both.
        const SidebarModel& model = rig.shell->sidebar()->model();
        QSet<int> platforms;
        for (int i = 0; i < model.rowCount(); ++i)
            if (model.row(i).kind == SidebarRow::app)
                platforms << model.data(model.index(i), SidebarModel::PlatformRole).toInt();
        QCOMPARE(platforms, (QSet<int>{int(StorePlatform::android), int(StorePlatform::ios)}));
    }

    // Typing Dra shows Drafty even though draft is folded. Escape clears the search and brings the
    // fold back.
    void searchOpensFoldedGroupOnlyWhileActive() {
        Rig rig;
        rig.cubit.show({.snapshot = test::sharedSnapshotOf({app("com.a", "Alpha", AppStatus::live),
                                                            app("com.d", "Drafty", AppStatus::draft)})});
        QCOMPARE(rig.sidebarTitles(), QStringList{"Alpha"});
        QTest::keyClicks(rig.shell->sidebar()->search(), QStringLiteral("Dra"));
        QCOMPARE(rig.sidebarTitles(), QStringList{"Drafty"});
        QTest::keyClick(rig.shell->sidebar()->search(), Qt::Key_Escape);
        QVERIFY(rig.shell->sidebar()->search()->text().isEmpty());
        QCOMPARE(rig.sidebarTitles(), QStringList{"Alpha"});
        // A refresh keeps the search text and the folds.
        rig.shell->sidebar()->toggle(AppStatus::draft);
        rig.cubit.show({.refreshing = false});
        QCOMPARE(rig.sidebarTitles(), (QStringList{"Alpha", "Drafty"}));
    }

    // The rows cover the wait before the total is known (0 of 0 shows only an ellipsis), the
    // singular at a total of 1, and digit grouping of 1,200 against 1.200 in Turkish.
    void refreshProgressText_data() {
        QTest::addColumn<bool>("turkish");
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("text");
        QTest::newRow("before the list") << false << 0 << 0 << "Refreshing…";
        QTest::newRow("some done") << false << 23 << 60 << "Refreshing · 23 of 60 apps";
        QTest::newRow("one app") << false << 0 << 1 << "Refreshing · 0 of 1 app";
        QTest::newRow("thousands") << false << 999 << 1200 << "Refreshing · 999 of 1,200 apps";
        QTest::newRow("tr before the list") << true << 0 << 0 << "Yenileniyor…";
        QTest::newRow("tr some done") << true << 23 << 60 << "Yenileniyor · 23/60 uygulama";
        QTest::newRow("tr thousands") << true << 999 << 1200 << "Yenileniyor · 999/1.200 uygulama";
    }
    void refreshProgressText() {
        QFETCH(bool, turkish);
        QFETCH(int, done);
        QFETCH(int, total);
        QFETCH(QString, text);
        // The language is global; init() resets it before the next test.
        L10n::setLang(turkish ? AppLang::tr : AppLang::en);
        QCOMPARE(veyra::refreshProgressText({done, total}), text);
    }

    // The count follows the controller's progress while a refresh runs, without a new state,
    // and goes with the refresh.
    void topBarShowsRefreshProgress() {
        Rig rig;
        rig.cubit.show({.snapshot = test::sharedSnapshotOf({app("com.a", "Alpha", AppStatus::live)})});
        auto* progress = rig.find<QLabel>("refreshProgress");
        QVERIFY(!progress->isVisibleTo(rig.shell.get()));
        // An empty RefreshCount gives the plain text. progressChanged then updates the label with
        // no new state pushed.
        rig.cubit.show({.refreshing = true, .progress = RefreshCount{}});
        QVERIFY(progress->isVisibleTo(rig.shell.get()));
        QCOMPARE(progress->text(), QStringLiteral("Refreshing…"));
        Q_EMIT rig.cubit.progressChanged(23, 60);
        QCOMPARE(progress->text(), QStringLiteral("Refreshing · 23 of 60 apps"));
        // The accessible name follows the visible text, so screen readers hear the same count.
        QCOMPARE(progress->accessibleName(), progress->text());
        rig.cubit.show({.refreshing = false});
        QVERIFY(!progress->isVisibleTo(rig.shell.get()));
    }

    void topBarFailedSourcesAndRefresh() {
        Rig rig;
        auto s = std::make_shared<Snapshot>(test::snapshotOf({app("com.a", "Alpha", AppStatus::live)}));
        rig.cubit.show({.snapshot = s});
        TopBar* bar = rig.find<TopBar>("topBar");
        auto* failed = rig.find<QToolButton>("failedSources");
        auto* refresh = rig.find<QToolButton>("refresh");
        QVERIFY(!failed->isVisibleTo(rig.shell.get()));
        // A copy is edited, so the snapshot shown first stays unchanged and show() gets a
        // different pointer.
        s = std::make_shared<Snapshot>(*s);
        // One message holds markup, so the dialog check below can show that it appears as plain
        // text.
        s->errors.set("AdMob", "<b>403</b>");
        s->errors.set("Reviews · Alpha", "denied");
        s->errors.set("Installs", "No reports bucket set");
        // Three entries give both the tooltip count and the badge label 3.
        rig.cubit.show({.snapshot = s, .refreshing = true});
        QVERIFY(failed->isVisibleTo(rig.shell.get()));
        QCOMPARE(failed->toolTip(), QStringLiteral("3 sources failed"));
        QCOMPARE(failed->findChild<QLabel*>()->text(), QStringLiteral("3"));
        // Refreshing: the button cannot be pressed a second time.
        QVERIFY(!refresh->isEnabled());
        // Qt sends no click to a disabled button, so no refresh call is recorded.
        QTest::mouseClick(refresh, Qt::LeftButton);
        QCOMPARE(rig.cubit.calls.count(QStringLiteral("refresh")), 0);
        rig.cubit.show({.refreshing = false});
        QVERIFY(refresh->isEnabled());
        QTest::mouseClick(refresh, Qt::LeftButton);
        QCOMPARE(rig.cubit.calls.count(QStringLiteral("refresh")), 1);
        // The dialog lists the entries in order, as plain text.
        bar->showErrors();
        auto* dialog = rig.shell->window()->findChild<QDialog*>(QStringLiteral("errorDialog"));
        QVERIFY(dialog);
        QStringList texts;
        for (QLabel* l : dialog->findChildren<QLabel*>()) {
            QCOMPARE(l->textFormat(), Qt::PlainText);
            texts << l->text();
        }
        // The first label is left out. The rest alternate source and message in the order the
        // errors were set.
        QCOMPARE(texts.mid(1), (QStringList{"AdMob", "<b>403</b>", "Reviews · Alpha", "denied", "Installs",
                                            "No reports bucket set"}));
        // Closes the dialog so it does not outlive the test.
        dialog->reject();
    }

    void rangeAndOpenAppSurviveRefresh() {
        Rig rig;
        AppData a = app("com.a", "Alpha", AppStatus::live);
        // Installs of 5 three days ago and 7 twenty days ago. The default range counts both (12);
        // the 7-day range counts only 5.
        a.installs = {installDay(daysAgo(3), 5), installDay(daysAgo(20), 7)};
        AppData b = app("com.b", "Beta", AppStatus::live);
        rig.cubit.show({.snapshot = test::sharedSnapshotOf({a, b})});
        OverviewPage* overview = rig.shell->overview();
        const Kpi* installs = test::child<Kpi>(overview, "kpi-installs");
        QCOMPARE(installs->data().value, QStringLiteral("12"));
        // Table mode is picked before the range change, to show that a range change keeps both the
        // page and its mode.
        overview->setCardsMode(false);
        rig.shell->setRange(Range::d7);
        QCOMPARE(rig.shell->overview(), overview); // the same page, new figures
        QCOMPARE(installs->data().value, QStringLiteral("5"));
        QCOMPARE(installs->data().note, QStringLiteral("All apps, 7 days"));
        QVERIFY(!overview->cardsMode());
        QVERIFY(rig.find<QToolButton>("range7")->isChecked());

        rig.shell->open(QStringLiteral("com.b"));
        QCOMPARE(rig.shell->shownApp(), QStringLiteral("com.b"));
        QCOMPARE(rig.find<QLabel>("pageTitle")->text(), QStringLiteral("Beta"));
        QCOMPARE(rig.find<QLabel>("pageSubtitle")->text(), QStringLiteral("com.b"));
        // A refresh without the app: the overview, with the table state back to its defaults.
        rig.cubit.show({.snapshot = test::sharedSnapshotOf({a})});
        QCOMPARE(rig.shell->shownApp(), QString());
        QVERIFY(rig.shell->overview());
        QVERIFY(rig.shell->overview()->cardsMode());
        QCOMPARE(rig.find<QLabel>("pageTitle")->text(), QStringLiteral("Overview"));
        // The range picked before the refresh is kept even though the page was reset.
        QCOMPARE(rig.shell->range(), Range::d7);
        // It comes back while it is still the open one.
        rig.cubit.show({.snapshot = test::sharedSnapshotOf({a, b})});
        QCOMPARE(rig.shell->shownApp(), QStringLiteral("com.b"));
        // The page's appId property confirms that the rebuilt app page is for com.b.
        QCOMPARE(rig.shell->page()->property("appId").toString(), QStringLiteral("com.b"));
    }

    // A click on a range segment of the top bar gives the page the figures of that range.
    void clickingARangeSegmentChangesTheFigures() {
        Rig rig;
        AppData a = app("com.a", "Alpha", AppStatus::live);
        a.installs = {installDay(daysAgo(3), 5), installDay(daysAgo(20), 7)};
        // Earnings of 1.5 two days ago and 4 twenty days ago give 5.5 over 28 days and 1.5 over 7.
        Snapshot s = test::snapshotOf({a});
        // This entry names com.a, which ties its earnings to Alpha.
        s.admobApps = {test::admob("adm-a", "Alpha", Text("com.a"))};
        s.revenue = {test::earning("adm-a", daysAgo(2), 1.5, 1000),
                     test::earning("adm-a", daysAgo(20), 4, 3000)};
        rig.cubit.show({.snapshot = std::make_shared<const Snapshot>(s)});
        rig.shell->show();
        QVERIFY(QTest::qWaitForWindowExposed(rig.shell.get()));
        Kpi* earnings = rig.find<Kpi>("kpi-earnings");
        Kpi* installs = rig.find<Kpi>("kpi-installs");
        QVERIFY(earnings && installs);
        // What a screen reader hears as the figure.
        auto heard = [](Kpi* kpi) {
            QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(kpi);
            return reader ? reader->text(QAccessible::Value) : QString();
        };
        // The expected strings come from fmtMoney, so the check does not depend on how money is
        // formatted.
        const QString month = fmtMoney(QStringLiteral("USD"), 5.5),
                      week = fmtMoney(QStringLiteral("USD"), 1.5);
        QCOMPARE(earnings->data().value, month);
        QCOMPARE(heard(earnings), month);
        QCOMPARE(heard(installs), QStringLiteral("12"));

        QTest::mouseClick(rig.find<QToolButton>("range7"), Qt::LeftButton);
        QCOMPARE(rig.shell->range(), Range::d7);
        QVERIFY(rig.find<QToolButton>("range7")->isChecked());
        QVERIFY(!rig.find<QToolButton>("range28")->isChecked());
        // The same widget is still there after the click, so only its figures changed.
        QCOMPARE(rig.find<Kpi>("kpi-earnings"), earnings); // the same page, new figures
        QCOMPARE(earnings->data().value, week);
        QCOMPARE(heard(earnings), week);
        QCOMPARE(heard(installs), QStringLiteral("5"));

        QTest::mouseClick(rig.find<QToolButton>("range28"), Qt::LeftButton);
        QCOMPARE(rig.shell->range(), Range::d28);
        QCOMPARE(heard(earnings), month);
        QCOMPARE(heard(installs), QStringLiteral("12"));
    }

    // "Sign in again" clicked: the bar goes away and the focus moves on, with no ring, as after
    // any click.
    void signInAgainByClickLeavesNoRing() {
        Rig rig;
        rig.cubit.show({.phase = Phase::needsSignIn,
                        .snapshot = test::sharedSnapshotOf({app("com.a", "Alpha", AppStatus::live)}),
                        .message = QStringLiteral("Sign-in expired")});
        // The scripted answer to signIn moves through signingIn to ready and clears the message.
        rig.cubit.on(QStringLiteral("signIn"), [&](const QStringList&) {
            rig.cubit.show({.phase = Phase::signingIn});
            rig.cubit.show({.phase = Phase::ready, .clearMessage = true});
        });
        rig.shell->show();
        QVERIFY(QTest::qWaitForWindowActive(rig.shell.get()));
        // The focus ring is installed for the whole application once the window is active.
        style::FocusRing::install(*qApp);
        auto* action = rig.find<QPushButton>("noticeAction");
        QVERIFY(action->isVisible());
        QTest::mouseClick(action, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return rig.cubit.state().phase == Phase::ready; }));
        QVERIFY(!rig.find("noticeBar")->isVisible());
        QVERIFY(QApplication::focusWidget() && QApplication::focusWidget() != action);
        const style::FocusRing* ring = style::FocusRing::of(rig.shell.get());
        // A ring may not exist at all; either way, none may show after a mouse click.
        QVERIFY(!ring || !ring->isVisible());
    }

    // Tab walks the window top to bottom and left to right and comes back round: sidebar, top
    // bar, then the page down to its cards or its table.
    void tabReachesEveryPart() {
        Rig rig;
        rig.cubit.show({.snapshot = test::sharedSnapshotOf({app("com.a", "Alpha", AppStatus::live),
                                                            app("com.b", "Beta", AppStatus::live)})});
        rig.shell->show();
        QVERIFY(QTest::qWaitForWindowActive(rig.shell.get()));
        style::FocusRing::install(*qApp);
        // Starts at overviewItem and presses Tab up to 60 times, stopping on return to the start.
        // Each stop is named by its chip flag, object name or class name. After each press, NO
        // RING is recorded unless the ring targets the new focus widget and overlaps it in shell
        // coordinates.
        auto walk = [&] {
            QWidget* start = rig.find("overviewItem");
            start->setFocus();
            QStringList names;
            for (QWidget* f = start; names.size() < 60;) {
                names << (f->property("chip").toBool() ? QStringLiteral("chip")
                          : f->objectName().isEmpty()  ? QString::fromLatin1(f->metaObject()->className())
                                                       : f->objectName());
                QTest::keyClick(f, Qt::Key_Tab);
                f = QApplication::focusWidget();
                // Every stop reached with Tab shows the focus ring around it.
                const style::FocusRing* ring = style::FocusRing::of(rig.shell.get());
                if (!ring || !ring->isVisible() || ring->target() != f ||
                    !ring->geometry().intersects(QRect(f->mapTo(rig.shell.get(), QPoint()), f->size())))
                    names << QStringLiteral("NO RING");
                if (f == start) break;
            }
            return names;
        };
        // True when the wanted names appear in names in the same order, each after the one before,
        // so other stops may come between them.
        auto inOrder = [](const QStringList& names, const QStringList& wanted) {
            qsizetype at = -1;
            for (const QString& w : wanted) {
                const qsizetype next = names.indexOf(w, at + 1);
                if (next < 0) return false;
                at = next;
            }
            return true;
        };
        QStringList names = walk();
        QVERIFY2(!names.contains(QStringLiteral("NO RING")), qPrintable(names.join(QStringLiteral(", "))));
        QVERIFY2(inOrder(names, {"overviewItem", "sidebarList", "refresh", "export", "settings", "cardsMode",
                                 "chip", "chip", "veyra::AppCard", "veyra::AppCard"}),
                 qPrintable(names.join(QStringLiteral(", "))));
        // A group of exclusive buttons is met once, at the picked one.
        QVERIFY2(names.contains(QStringLiteral("range28")) && !names.contains(QStringLiteral("range7")),
                 qPrintable(names.join(QStringLiteral(", "))));
        // Ctrl+3 picks the 90-day range, so range90 becomes the group's one stop. Table mode swaps
        // the cards for appList.
        QTest::keyClick(rig.shell.get(), Qt::Key_3, Qt::ControlModifier);
        rig.shell->overview()->setCardsMode(false);
        names = walk();
        QVERIFY2(!names.contains(QStringLiteral("NO RING")), qPrintable(names.join(QStringLiteral(", "))));
        QVERIFY2(inOrder(names, {"overviewItem", "sidebarList", "range90", "settings", "listMode", "chip",
                                 "chip", "appList"}),
                 qPrintable(names.join(QStringLiteral(", "))));
    }

    void keyboardShortcuts() {
        Rig rig;
        rig.cubit.show({.snapshot = test::sharedSnapshotOf({app("com.a", "Alpha", AppStatus::live)})});
        rig.shell->show();
        QVERIFY(QTest::qWaitForWindowActive(rig.shell.get()));
        // Ctrl+1, Ctrl+2 and Ctrl+3 pick the 7, 28 and 90-day ranges. Ctrl+comma asks for
        // settings, Ctrl+E for export, Ctrl+R for a refresh, and Ctrl+F focuses the search.
        QTest::keyClick(rig.shell.get(), Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(rig.shell->range(), Range::d7);
        QTest::keyClick(rig.shell.get(), Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(rig.shell->range(), Range::d90);
        QTest::keyClick(rig.shell.get(), Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(rig.shell->range(), Range::d28);
        QSignalSpy settings(rig.shell.get(), &Shell::settingsRequested);
        QSignalSpy exported(rig.find<TopBar>("topBar"), &TopBar::exportClicked);
        QTest::keyClick(rig.shell.get(), Qt::Key_Comma, Qt::ControlModifier);
        QTest::keyClick(rig.shell.get(), Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(settings.size(), 1);
        QCOMPARE(exported.size(), 1);
        QTest::keyClick(rig.shell.get(), Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(rig.cubit.calls.count(QStringLiteral("refresh")), 1);
        QTest::keyClick(rig.shell.get(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(rig.shell->sidebar()->search()->hasFocus());
        // Down into the list, Return opens the focused app.
        QTest::keyClick(rig.shell->sidebar()->search(), Qt::Key_Down);
        QTest::keyClick(rig.find<QListView>("sidebarList"), Qt::Key_Down);
        QTest::keyClick(rig.find<QListView>("sidebarList"), Qt::Key_Return);
        QCOMPARE(rig.shell->openApp(), QStringLiteral("com.a"));
    }

    void bucketEditorRules_data() {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("result");
        QTest::addColumn<QString>("error");
        const QString must =
            QStringLiteral("The address must start with \"gs://pubsite_prod_…\". Use the copy "
                           "button in Play Console.");
        // The first row accepts input as typed, trimmed of spaces. The next rows reject input
        // without the bucket prefix, including an uppercase form, because case matters.
        QTest::newRow("added as typed, trimmed")
            << QStringList{} << "  gs://pubsite_prod_rev_1/stats/installs/ "
            << QStringList{"gs://pubsite_prod_rev_1/stats/installs/"} << "";
        QTest::newRow("not a reports bucket") << QStringList{} << "gs://my-bucket" << QStringList{} << must;
        QTest::newRow("case matters") << QStringList{} << "PUBSITE_PROD_1" << QStringList{} << must;
        QTest::newRow("same bucket in another form")
            << QStringList{"pubsite_prod_rev_1"} << "gs://pubsite_prod_rev_1/stats/" << QStringList{}
            << "Already added.";
        QTest::newRow("another bucket") << QStringList{"pubsite_prod_rev_1"} << "pubsite_prod_rev_2"
                                        << QStringList{"pubsite_prod_rev_1", "pubsite_prod_rev_2"} << "";
    }
    void bucketEditorRules() {
        QFETCH(QStringList, stored);
        QFETCH(QString, typed);
        QFETCH(QStringList, result);
        QFETCH(QString, error);
        BucketEditor editor(true);
        editor.setBuckets(stored);
        QSignalSpy changed(&editor, &BucketEditor::changed);
        QLineEdit* field = test::child<QLineEdit>(&editor, "bucketField");
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(editor.error(), error);
        // Success emits changed once with the whole new list and empties the field. A refusal
        // emits nothing and leaves the typed text, so the user can correct it.
        if (error.isEmpty()) {
            QCOMPARE(changed.count(), 1);
            QCOMPARE(changed.first().first().toStringList(), result);
            QVERIFY(field->text().isEmpty());
        } else {
            QCOMPARE(changed.count(), 0);
            QCOMPARE(field->text(), typed); // the field keeps its text
        }
    }

    // An empty snapshot with no buckets shows both the installs setup card and the no-apps note. A
    // settings-only state that adds a bucket hides the setup card.
    void setupCardFollowsBuckets() {
        Rig rig;
        rig.cubit.show({.snapshot = test::sharedSnapshotOf({})});
        QVERIFY(rig.find("installsSetup")->isVisibleTo(rig.shell.get()));
        QVERIFY(rig.find<EmptyNote>("noApps")->isVisibleTo(rig.shell.get()));
        Settings settings;
        settings.buckets = {Text("pubsite_prod_1")};
        rig.cubit.show({.settings = settings});
        QVERIFY(!rig.find("installsSetup")->isVisibleTo(rig.shell.get()));
    }

    void statusChipReadsItsStatus() {
        StatusChip chip(AppStatus::testing, true);
        QCOMPARE(chip.accessibleName(), QStringLiteral("Testing"));
        QCOMPARE(chip.helpDelayMs(), 400);
        StatusChip full(AppStatus::testing, false);
        // The chip built with true must be smaller in both height and width than the one built
        // with false.
        QVERIFY(chip.sizeHint().height() < full.sizeHint().height());
        QVERIFY(chip.sizeHint().width() < full.sizeHint().width());
    }
};

// QTEST_MAIN creates the application and runs each private slot. The moc include is needed because
// the Q_OBJECT class lives in this .cpp.
QTEST_MAIN(ShellTest)
#include "shell_test.moc"
