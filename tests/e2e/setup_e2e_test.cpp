// From an empty data directory to the dashboard through the setup guide, against the sandbox.
#include "harness.h"
#include "kit/fakes.h"
#include "l10n.h"
#include "ui/setup/setup_screen.h"
#include "ui/shell/veyra_app.h"
#include "ui/style/tokens.h"

#include <QFile>
#include <QPushButton>
#include <QTest>

using namespace veyra;

class SetupE2eTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { style::motion::setEnabled(false); }

    void fromTheClientFileToTheDashboard() {
        e2e::Harness h;
        test::await(h.files->remove(QStringLiteral("asc.json")));
        const QString clientPath = h.dir.filePath(QStringLiteral("client_secret_veyra.json"));
        QFile f(clientPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(h.sandbox.clientJson());
        f.close();
        auto dialogs = std::make_shared<test::PickingDialogs>();
        dialogs->answer = clientPath;
        h.platform.fileDialogs = dialogs;

        DashboardCubit& cubit = h.controller();
        VeyraApp app(&cubit, h.platform, h.sandbox.endpoints());
        test::await(cubit.start());
        QCOMPARE(cubit.state().phase, Phase::needsClient);
        auto* screen = qobject_cast<SetupScreen*>(app.root()->currentPage());
        QVERIFY(screen);
        screen->go(4);
        screen->findChild<QPushButton*>(QStringLiteral("chooseClientFile"))->click();
        QTRY_COMPARE(cubit.state().phase, Phase::needsSignIn);
        QCOMPARE(screen->shownStep(), 5);
        QCOMPARE(app.root()->currentPage(), screen); // the same guide, now on its last step

        screen->findChild<QPushButton*>(QStringLiteral("signIn"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(cubit.state().phase, Phase::ready, 30000);
        QCOMPARE(h.opener->consents(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(cubit.state().snapshot && !cubit.state().refreshing, 60000);
        QCOMPARE(app.root()->currentPage()->objectName(), QStringLiteral("page-ready"));
        QVERIFY(!cubit.state().snapshot->apps.empty());
    }
};

QTEST_MAIN(SetupE2eTest)
#include "setup_e2e_test.moc"
