// veyra-dev --refresh as a program against the sandbox: one line and exit 0 when it wrote a
// snapshot; the state's message and exit 1 otherwise, without a second sign-in.
#include "dev_process.h"
#include "sandbox/sandbox.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using veyra::sandbox::Sandbox;

class DevToolE2eTest : public QObject {
    Q_OBJECT

    using Run = veyra::test::DevRun;
    static Run run(const QStringList& args) { return veyra::test::runDev(args); }

private Q_SLOTS:
    void refreshOnceThenStopAtAnExpiredSession() {
        veyra::test::DevSetup setup;
        QVERIFY(setup.start());
        Sandbox& sandbox = setup.sandbox;
        const QString& data = setup.data;
        const QStringList common = setup.refreshArgs();

        const Run first = run(setup.firstRefreshArgs());
        QCOMPARE(first.exitCode, 0);
        static const QRegularExpression line(QStringLiteral("^apps 10, source errors 0, \\d+\\.\\d\\d s$"));
        QVERIFY2(line.match(first.out).hasMatch(), qPrintable(first.out));
        QVERIFY(QFile::exists(data + QStringLiteral("/snapshot.json")));
        QVERIFY(QFile::exists(data + QStringLiteral("/token.json")));

        sandbox.setRefuseRefreshTokens(true);
        sandbox.clearLog();
        const Run second = run(common);
        QCOMPARE(second.exitCode, 1);
        QVERIFY2(second.out.contains(QStringLiteral("invalid_grant")), qPrintable(second.out));
        QVERIFY(!second.out.contains(u'\n'));
        for (const auto& r : sandbox.log())
            QVERIFY2(r.service != QLatin1String("oauth"), "no new consent was attempted");
        QVERIFY(!QFile::exists(data + QStringLiteral("/token.json")));
    }
};

QTEST_GUILESS_MAIN(DevToolE2eTest)
#include "dev_tool_e2e_test.moc"
