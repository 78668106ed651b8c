#include "data/http/failure.h"
#include "data/http/http_client.h"
#include "kit/await.h"
#include "kit/scripted_controller.h"
#include "l10n.h"
#include "ui/components/run_action.h"
#include "ui/components/toast.h"

#include <QPushButton>
#include <QTest>

using namespace veyra;

namespace {

// A window with its toast area, a page in it and the page's button.
struct Rig {
    QWidget window;
    ToastArea* toasts = new ToastArea(&window);
    QWidget* page = new QWidget(&window);
    QPushButton* button = new QPushButton(page);
    test::ScriptedController controller;
};

} // namespace

class RunActionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { L10n::setLang(AppLang::en); }

    // The trigger cannot start the action twice: it is disabled until the action ends, either
    // way, and a trigger someone else had disabled stays so.
    void triggerWaitsForTheAction_data() {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("enabledBefore");
        QTest::newRow("succeeds") << false << true;
        QTest::newRow("fails") << true << true;
        QTest::newRow("trigger already disabled") << false << false;
    }
    void triggerWaitsForTheAction() {
        QFETCH(bool, fails);
        QFETCH(bool, enabledBefore);
        Rig rig;
        rig.button->setEnabled(enabledBefore);
        rig.controller.hold(QStringLiteral("refresh"));
        if (fails) rig.controller.fail(QStringLiteral("refresh"), Failure(QStringLiteral("Quota exceeded")));
        auto running = runAction(rig.controller.refresh(), rig.page, rig.button);
        QCOMPARE(rig.controller.waiting(QStringLiteral("refresh")), 1);
        QVERIFY(!rig.button->isEnabled());
        QCOMPARE(rig.toasts->current(), QString());

        rig.controller.release(QStringLiteral("refresh"));
        QCOMPARE(test::await(std::move(running)), !fails);
        QCOMPARE(rig.button->isEnabled(), enabledBefore);
        QCOMPARE(rig.toasts->current(), fails ? QStringLiteral("Quota exceeded") : QString());
    }

    // A failure is a toast in the page's window, or goes to the given sink instead; it reads as
    // the user's explanation of it.
    void failureIsShown_data() {
        QTest::addColumn<bool>("sink");
        QTest::addColumn<bool>("connection");
        QTest::addColumn<QString>("shown");
        QTest::newRow("toast") << false << false << "Quota exceeded";
        QTest::newRow("toast, connection")
            << false << true << "Connection error, try refreshing. (Quota exceeded)";
        QTest::newRow("sink") << true << false << "Quota exceeded";
        QTest::newRow("sink, connection")
            << true << true << "Connection error, try refreshing. (Quota exceeded)";
    }
    void failureIsShown() {
        QFETCH(bool, sink);
        QFETCH(bool, connection);
        QFETCH(QString, shown);
        Rig rig;
        const QString kind = QStringLiteral("disconnectAppStore");
        if (connection)
            rig.controller.fail(
                kind, ConnectionError(ConnectionError::Kind::refused, QStringLiteral("Quota exceeded")));
        else
            rig.controller.fail(kind, Failure(QStringLiteral("Quota exceeded")));
        QStringList sunk;
        ShowFailure show;
        if (sink) show = [&](const QString& message) { sunk << message; };
        QVERIFY(!test::await(runAction(rig.controller.disconnectAppStore(), rig.page, rig.button, show)));
        QCOMPARE(rig.controller.calls, QStringList{kind});
        QCOMPARE(sunk, sink ? QStringList{shown} : QStringList{});
        QCOMPARE(rig.toasts->current(), sink ? QString() : shown);
        QVERIFY(rig.button->isEnabled());
    }

    // The page went away while its action ran: the failure is dropped, toast or sink.
    void nothingIsShownOnceThePageIsGone_data() {
        QTest::addColumn<bool>("sink");
        QTest::newRow("toast") << false;
        QTest::newRow("sink") << true;
    }
    void nothingIsShownOnceThePageIsGone() {
        QFETCH(bool, sink);
        Rig rig;
        const QString kind = QStringLiteral("setBuckets");
        rig.controller.hold(kind);
        rig.controller.fail(kind, Failure(QStringLiteral("Disk full")));
        QStringList sunk;
        ShowFailure show;
        if (sink) show = [&](const QString& message) { sunk << message; };
        auto running = runAction(rig.controller.setBuckets({QStringLiteral("pubsite_prod_rev_1")}), rig.page,
                                 rig.button, show);
        delete rig.page; // and its button with it
        rig.controller.release(kind);
        QVERIFY(!test::await(std::move(running)));
        QCOMPARE(rig.controller.calls, QStringList{QStringLiteral("setBuckets:pubsite_prod_rev_1")});
        QVERIFY(sunk.isEmpty());
        QCOMPARE(rig.toasts->current(), QString());
    }
};

QTEST_MAIN(RunActionTest)
#include "run_action_test.moc"
