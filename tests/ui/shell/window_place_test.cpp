// What the window shows after a failure, an expired sign-in or a language change.
#include "figures/format.h"
#include "kit/records.h"
#include "kit/scripted_controller.h"
#include "l10n.h"
#include "ui/app_page/app_page.h"
#include "ui/components/notice_bar.h"
#include "ui/overview/overview_page.h"
#include "ui/settings/settings_page.h"
#include "ui/shell/root_view.h"
#include "ui/shell/shell.h"
#include "ui/shell/top_bar.h"
#include "ui/shell/veyra_app.h"
#include "ui/style/tokens.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

using namespace veyra;

namespace {

// Builds a snapshot fetched now. Alpha has a 1-star and a 5-star review and Beta has none, and the
// current time keeps the data from counting as stale.
SnapshotPtr cached() {
    AppData a = test::app("com.a", "Alpha", AppStatus::live);
    a.reviews =
        List<Review>(std::vector<Review>{test::review("r1", 1, QStringLiteral("bad"), DateTime::now()),
                                         test::review("r2", 5, QStringLiteral("good"), DateTime::now())});
    return std::make_shared<const Snapshot>(
        test::snapshotOf({a, test::app("com.b", "Beta", AppStatus::live)}, DateTime::now()));
}

} // namespace

class WindowPlaceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Style motion is turned off once for the whole run, so widget changes take effect without
    // animation.
    void initTestCase() { style::motion::setEnabled(false); }
    void init() { L10n::setLang(AppLang::en); }

    // Each row gives the phase, whether data and a message exist, the page shown now and the page
    // rootPageFor must pick. An expired sign-in with a message keeps or reaches the shell. Without
    // a message, as after signing out, it goes to setup. signingIn stays on its page unless there
    // is no data.
    void rootPage_data() {
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("hasSnapshot");
        QTest::addColumn<bool>("hasMessage");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("wanted");
        const auto row = [](const char* name, Phase phase, bool snap, bool msg, RootPage shown,
                            RootPage wanted) {
            // The enums go into the table as ints and are cast back in rootPage.
            QTest::newRow(name) << int(phase) << snap << msg << int(shown) << int(wanted);
        };
        row("starting", Phase::starting, false, false, RootPage::progress, RootPage::progress);
        row("no client", Phase::needsClient, true, false, RootPage::shell, RootPage::setup);
        row("ready", Phase::ready, true, true, RootPage::shell, RootPage::shell);
        row("first start, no sign-in", Phase::needsSignIn, false, true, RootPage::progress, RootPage::setup);
        row("expired sign-in over data", Phase::needsSignIn, true, true, RootPage::shell, RootPage::shell);
        row("expired sign-in at start", Phase::needsSignIn, true, true, RootPage::progress, RootPage::shell);
        row("signed out by the user", Phase::needsSignIn, true, false, RootPage::shell, RootPage::setup);
        row("signing in from the bar", Phase::signingIn, true, false, RootPage::shell, RootPage::shell);
        row("signing in from the guide", Phase::signingIn, true, false, RootPage::setup, RootPage::setup);
        row("signing in without data", Phase::signingIn, false, false, RootPage::shell, RootPage::setup);
    }
    void rootPage() {
        QFETCH(int, phase);
        QFETCH(bool, hasSnapshot);
        QFETCH(bool, hasMessage);
        QFETCH(int, shown);
        QFETCH(int, wanted);
        DashboardState s;
        s.phase = Phase(phase);
        if (hasSnapshot) s.snapshot = cached();
        if (hasMessage) s.message = QStringLiteral("Sign-in expired");
        QCOMPARE(int(rootPageFor(s, RootPage(shown))), wanted);
    }

    // The expired sign-in keeps the dashboard with its data and offers the sign-in there.
    void expiredSignInKeepsData() {
        test::ScriptedController controller;
        controller.signedIn = true;
        controller.show({.phase = Phase::ready, .snapshot = cached()});
        RootView root(&controller);
        QCOMPARE(root.shownPage(), RootPage::shell);
        controller.show({.phase = Phase::needsSignIn, .message = QStringLiteral("The sign-in has expired.")});
        QCOMPARE(root.shownPage(), RootPage::shell);
        auto* bar = root.findChild<NoticeBar*>();
        QVERIFY(bar && bar->isVisibleTo(&root));
        // The bar puts Signed out: before the controller's message.
        QCOMPARE(bar->data().text, QStringLiteral("Signed out: The sign-in has expired."));
        auto* action = bar->findChild<QPushButton*>(QStringLiteral("noticeAction"));
        QCOMPARE(action->text(), QStringLiteral("Sign in again"));
        QTest::mouseClick(action, Qt::LeftButton);
        QCOMPARE(controller.calls.count(QStringLiteral("signIn")), 1);
        // While signingIn, the action is disabled and the window stays on the shell.
        controller.show({.phase = Phase::signingIn, .clearMessage = true});
        QCOMPARE(root.shownPage(), RootPage::shell);
        QVERIFY(!action->isEnabled());
        controller.show({.phase = Phase::ready});
        QVERIFY(!bar->isVisibleTo(&root));
    }

    // A failed refresh is told under the top bar until a refresh succeeds.
    void failedRefreshBar() {
        test::ScriptedController controller;
        controller.signedIn = true;
        const SnapshotPtr data = cached();
        controller.show({.phase = Phase::ready, .snapshot = data});
        Shell shell(&controller);
        auto* bar = shell.findChild<NoticeBar*>();
        QVERIFY(!bar->isVisibleTo(&shell));
        auto* updated = shell.findChild<QLabel*>(QStringLiteral("lastUpdated"));
        QVERIFY(updated);
        controller.show({.refreshing = true});
        // A refresh that starts and then ends with a message counts as failed. The bar adds the
        // time of the data still shown, formatted by fmtDateTime.
        controller.show(
            {.refreshing = false, .message = QStringLiteral("Connection error, try refreshing.")});
        QVERIFY(bar->isVisibleTo(&shell));
        QCOMPARE(bar->data().text,
                 QStringLiteral("Couldn't refresh: Connection error, try refreshing. Showing data "
                                "from ") +
                     fmtDateTime(data->fetchedAt) + QLatin1Char('.'));
        QCOMPARE(updated->toolTip(), QStringLiteral("The last refresh failed."));
        QTest::mouseClick(bar->findChild<QPushButton*>(QStringLiteral("noticeAction")), Qt::LeftButton);
        QCOMPARE(controller.calls.count(QStringLiteral("refresh")), 1);
        // A new snapshot with clearMessage counts as success: the bar hides and the tooltip
        // empties.
        controller.show({.snapshot = cached(), .clearMessage = true});
        QVERIFY(!bar->isVisibleTo(&shell));
        QCOMPARE(updated->toolTip(), QString());
        // Data older than two refresh periods warns without a failure.
        DashboardState old;
        old.phase = Phase::ready;
        old.snapshot = std::make_shared<const Snapshot>(
            test::snapshotOf({test::app("com.a", "Alpha")}, DateTime::now().addSecs(-7 * 3600)));
        // Data 7 hours old passes the 6-hour limit named in the message, so staleReason warns even
        // though no failure message is set.
        QCOMPARE(staleReason(old, DateTime::now()), QStringLiteral("The data is more than 6 hours old."));
    }

    // Back and tab keys on an app page; Down from the search lands on an app.
    void pageKeys() {
        test::ScriptedController controller;
        controller.signedIn = true;
        controller.show({.phase = Phase::ready, .snapshot = cached()});
        Shell shell(&controller);
        shell.resize(1440, 875);
        shell.show();
        QVERIFY(QTest::qWaitForWindowActive(&shell));
        shell.open(QStringLiteral("com.a"));
        auto* page = qobject_cast<app_page::AppPage*>(shell.page());
        QVERIFY(page);
        // Ctrl+Tab, Ctrl+PageDown and Ctrl+PageUp step through the app page's tabs, and the
        // expected tab after each press fixes their order.
        QTest::keyClick(&shell, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(page->tab(), app_page::AppPage::installs);
        QTest::keyClick(&shell, Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(page->tab(), app_page::AppPage::stability);
        QTest::keyClick(&shell, Qt::Key_PageUp, Qt::ControlModifier);
        QTest::keyClick(&shell, Qt::Key_PageUp, Qt::ControlModifier);
        QTest::keyClick(&shell, Qt::Key_PageUp, Qt::ControlModifier);
        QCOMPARE(page->tab(), app_page::AppPage::reviews);
        // Escape leaves the app page for the overview, and Alt+Left does the same from another
        // app.
        QTest::keyClick(&shell, Qt::Key_Escape);
        QVERIFY(shell.shownApp().isEmpty());
        QVERIFY(shell.overview());
        shell.open(QStringLiteral("com.b"));
        QTest::keyClick(&shell, Qt::Key_Left, Qt::AltModifier);
        QVERIFY(shell.overview());

        // Takes the shell's first line edit as the sidebar search.
        QLineEdit* search = shell.findChild<QLineEdit*>();
        search->setFocus();
        QTest::keyClick(search, Qt::Key_Down);
        auto* list = shell.findChild<QListView*>(QStringLiteral("sidebarList"));
        QVERIFY(list && list->hasFocus());
        QCOMPARE(list->currentIndex().data(Qt::DisplayRole).toString(), QStringLiteral("Alpha"));
        // On the group heading Return folds nothing; Left folds and Right unfolds.
        const int rows = list->model()->rowCount();
        list->setCurrentIndex(list->model()->index(0, 0));
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(list->model()->rowCount(), rows);
        QTest::keyClick(list, Qt::Key_Left);
        QCOMPARE(list->model()->rowCount(), 1);
        QTest::keyClick(list, Qt::Key_Right);
        QCOMPARE(list->model()->rowCount(), rows);
    }

    // A clicked notification opens its app's page, over the settings too.
    void notificationOpensTheApp() {
        test::ScriptedController controller;
        controller.signedIn = true;
        controller.show({.phase = Phase::ready, .snapshot = cached()});
        VeyraApp app(&controller);
        // Settings is opened first, so the request must also take the window away from settings.
        app.openSettings();
        Q_EMIT controller.appRequested(QStringLiteral("com.b"));
        auto* shell = app.findChild<Shell*>();
        QCOMPARE(shell->shownApp(), QStringLiteral("com.b"));
        QVERIFY(!app.findChild<SettingsPage*>() || !app.findChild<SettingsPage*>()->isVisibleTo(&app));
    }

    // Switching the language rebuilds the window where the user was.
    void languageChangeKeepsPlace() {
        test::ScriptedController controller;
        controller.signedIn = true;
        controller.show({.phase = Phase::ready, .snapshot = cached()});
        VeyraApp app(&controller);
        app.resize(1440, 875);
        auto* shell = app.findChild<Shell*>();
        shell->setRange(Range::d7);
        shell->open(QStringLiteral("com.a"));
        auto* page = qobject_cast<app_page::AppPage*>(shell->page());
        QVERIFY(page);
        page->setTab(app_page::AppPage::reviews);
        page->reviewsTab()->setStarFilter(1);
        app.openSettings();

        // The language comes from settings. It changes while settings is open, and closing
        // settings lets the rebuild show.
        Settings tr = controller.state().settings.copyWith({.language = Text("tr")});
        controller.show({.settings = tr});
        app.closeSettings();
        // QTRY_VERIFY polls until a Shell other than the old pointer exists, which proves the
        // window was rebuilt.
        QTRY_VERIFY(app.findChild<Shell*>() && app.findChild<Shell*>() != shell);
        shell = app.findChild<Shell*>();
        QCOMPARE(shell->range(), Range::d7);
        page = qobject_cast<app_page::AppPage*>(shell->page());
        QVERIFY(page);
        QCOMPARE(page->property("appId").toString(), QStringLiteral("com.a"));
        QCOMPARE(page->tab(), app_page::AppPage::reviews);
        QCOMPARE(page->reviewsTab()->starFilter(), std::optional<int>(1));

        // The overview's view and filter come back too.
        shell->open(QString());
        OverviewPage* overview = shell->overview();
        QVERIFY(overview);
        overview->setCardsMode(false);
        overview->setSort(AppSort::name);
        // Settings is not open this time, and the switch back to English must still rebuild the
        // shell and keep the table mode and the name sort.
        controller.show({.settings = tr.copyWith({.language = Text("en")})});
        QTRY_VERIFY(app.findChild<Shell*>() != shell);
        overview = app.findChild<Shell*>()->overview();
        QVERIFY(overview);
        QVERIFY(!overview->cardsMode());
        QCOMPARE(overview->sort(), AppSort::name);
    }
};

QTEST_MAIN(WindowPlaceTest)
#include "window_place_test.moc"
