#include "data/http/failure.h"
#include "data/repository.h"
#include "kit/await.h"
#include "kit/fakes.h"
#include "l10n.h"
#include "state/dashboard_cubit.h"
#include "ui/components/error_box.h"
#include "ui/setup/setup_parts.h"
#include "ui/setup/setup_screen.h"
#include "ui/shell/root_view.h"
#include "ui/shell/veyra_app.h"
#include "ui/style/tokens.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace veyra;
using test::Outcome;

namespace {

class RecordingOpener final : public UrlOpener {
public:
    QStringList opened;
    bool open(const QString& url) override {
        opened << url;
        return true;
    }
};

// The real controller over fake sign-in, shown through the whole view tree.
struct Rig {
    QTemporaryDir dir;
    std::shared_ptr<LocalFiles> files = test::await(LocalFiles::openAt(dir.path()));
    std::shared_ptr<test::FakeAuth> auth = std::make_shared<test::FakeAuth>();
    std::shared_ptr<test::PickingDialogs> dialogs = std::make_shared<test::PickingDialogs>();
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    std::unique_ptr<DashboardCubit> cubit;
    std::unique_ptr<VeyraApp> app;

    Rig(bool client, bool token) {
        auth->client = client;
        auth->token = token;
        DashboardCubit::Options options;
        options.plainClient = [] { return std::make_unique<test::DeadClient>(); };
        auto repository = std::make_shared<Repository>(files);
        cubit = std::make_unique<DashboardCubit>(auth, repository, nullptr, QStringLiteral("1.0.0"), options);
        Endpoints endpoints;
        endpoints.cloudConsole = QStringLiteral("http://127.0.0.1:1/console");
        app = std::make_unique<VeyraApp>(
            cubit.get(), PlatformRegistry{.fileDialogs = dialogs, .urlOpener = opener}, endpoints);
        app->resize(1440, 875);
        test::await(cubit->start());
    }
    SetupScreen* screen() const { return qobject_cast<SetupScreen*>(app->root()->currentPage()); }
    template <class T = QPushButton> T* find(const QString& name) const {
        return screen()->findChild<T*>(name);
    }
    bool shown(const QString& name) const {
        QWidget* w = find<QWidget>(name);
        return w && w->isVisibleTo(screen());
    }
    QString footerPosition() const { return find<QLabel>("setupPosition")->text(); }
    setup::RailItem* rail(int i) const { return find<setup::RailItem>(QStringLiteral("railStep%1").arg(i)); }
    QString error() const {
        auto* box = find<ErrorBox>("setupError");
        return box->isVisibleTo(screen()) ? box->message() : QString();
    }
    void pick(const QByteArray& content) {
        const QString path = dir.filePath(QStringLiteral("client_secret_1.json"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        dialogs->answer = path;
        find("chooseClientFile")->click();
    }
};

} // namespace

class SetupScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { style::motion::setEnabled(false); }
    void init() { L10n::setLang(AppLang::en); }

    void welcomeAndTheClientStep() {
        Rig rig(false, false);
        QVERIFY(rig.screen());
        QCOMPARE(rig.screen()->shownStep(), 0);
        QCOMPARE(rig.footerPosition(), QStringLiteral("Step 0 of 5"));
        QVERIFY(!rig.shown("setupBack"));
        QCOMPARE(rig.find("setupForward")->text(), QStringLiteral("Let's start"));
        rig.find("setupForward")->click();
        QCOMPARE(rig.find("setupForward")->text(), QStringLiteral("Next"));
        rig.rail(4)->click();
        QCOMPARE(rig.screen()->shownStep(), 4);
        QVERIFY(rig.shown("setupBack"));
        QVERIFY(!rig.shown("setupForward"));
        QCOMPARE(rig.rail(3)->marker(), setup::Marker::done);
        QCOMPARE(rig.rail(4)->marker(), setup::Marker::current);
        rig.find("setupBack")->click();
        QCOMPARE(rig.screen()->shownStep(), 3);
    }

    void consolePagesOpenUnderTheConsoleAddress() {
        Rig rig(false, false);
        rig.screen()->go(2);
        for (int i = 0; i < 4; ++i)
            rig.find<QWidget>(QStringLiteral("api%1").arg(i))->findChild<QPushButton*>()->click();
        QCOMPARE(rig.opener->opened,
                 (QStringList{"http://127.0.0.1:1/console/apis/library/admob.googleapis.com",
                              "http://127.0.0.1:1/console/apis/library/androidpublisher.googleapis.com",
                              "http://127.0.0.1:1/console/apis/library/playdeveloperreporting.googleapis.com",
                              "http://127.0.0.1:1/console/apis/library/storage-api.googleapis.com"}));
    }

    void ticksSurviveGoingBackAndForth() {
        Rig rig(false, false);
        rig.screen()->go(2);
        for (int i : {0, 2})
            rig.find<QWidget>(QStringLiteral("api%1").arg(i))->findChild<QCheckBox*>()->click();
        rig.screen()->go(1);
        rig.screen()->go(2);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(rig.find<QWidget>(QStringLiteral("api%1").arg(i))->findChild<QCheckBox*>()->isChecked(),
                     i == 0 || i == 2);
    }

    void withAClientOnlyTheSignInStep() {
        Rig rig(true, false);
        QCOMPARE(rig.cubit->state().phase, Phase::needsSignIn);
        QCOMPARE(rig.screen()->shownStep(), 5);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(rig.rail(i)->marker(), setup::Marker::done);
        QCOMPARE(rig.rail(5)->marker(), setup::Marker::current);
        for (int i = 0; i < 6; ++i) {
            rig.rail(i)->click();
            QCOMPARE(rig.screen()->shownStep(), 5);
        }
        QCOMPARE(rig.find<setup::ProgressLine>("")->value(), 1.0);
        QVERIFY(!rig.shown("setupFooter") && !rig.shown("setupPosition"));
    }

    void signingInWaitsAndAnotherClientFileStillWorks() {
        Rig rig(true, false);
        rig.auth->signInDelayMs = 1500; // the browser answers late
        rig.find("signIn")->click();
        QTRY_COMPARE(rig.cubit->state().phase, Phase::signingIn);
        QVERIFY(!rig.find("signIn")->isEnabled());
        QCOMPARE(rig.find("signIn")->text(), QStringLiteral("Waiting for the browser…"));
        rig.find("resetClient")->click();
        QTRY_COMPARE(rig.cubit->state().phase, Phase::needsClient);
        QCOMPARE(rig.auth->resets, 1);
        QCOMPARE(rig.screen()->shownStep(), 0); // the index it had
        QTest::qWait(1600);                     // the late consent is dropped, not shown
        QCOMPARE(rig.cubit->state().phase, Phase::needsClient);
    }

    void choosingTheClientFile_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("reject");
        QTest::addColumn<QString>("message");
        QTest::newRow("accepted") << QByteArray("{\"installed\":{}}") << false << "";
        QTest::newRow("rejected") << QByteArray("{\"web\":{}}") << true << "Not a desktop client";
        QTest::newRow("too large") << QByteArray(2 * 1024 * 1024, ' ') << false << "The file is too large";
    }
    void choosingTheClientFile() {
        QFETCH(QByteArray, content);
        QFETCH(bool, reject);
        QFETCH(QString, message);
        Rig rig(false, false);
        rig.screen()->go(4);
        QString imported;
        rig.auth->onImport = [&](const QString& text) {
            if (reject) throw FormatError(QStringLiteral("Not a desktop client"));
            imported = text;
        };
        rig.pick(content);
        QCOMPARE(rig.dialogs->filter, QStringLiteral("JSON (*.json)"));
        if (message.isEmpty()) {
            QTRY_COMPARE(rig.screen()->shownStep(), 5);
            QCOMPARE(imported, QString::fromUtf8(content));
        } else {
            QTRY_VERIFY2(rig.error().startsWith(message), qPrintable(rig.error()));
            QCOMPARE(rig.screen()->shownStep(), 4);
            QVERIFY(imported.isEmpty());
        }
    }

    void languageSwitchKeepsTheStep() {
        Rig rig(false, false);
        rig.screen()->go(3);
        rig.find("lang-tr")->click();
        QTRY_COMPARE(rig.footerPosition(), QStringLiteral("Adım 3 / 5")); // a new tree, in Turkish
        QCOMPARE(rig.screen()->shownStep(), 3);
        QCOMPARE(rig.find("lang-tr")->isChecked(), true);
    }

    // Text that touches a chip (a Turkish suffix, a full stop) follows it on the same line, at
    // every width: "[Devam]a bas", never "[Devam] a bas" nor a suffix alone on the next line.
    void textTouchingAChipStaysWithIt_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("joined"); // each chip's text, then what must follow it
        QTest::newRow("suffix") << QStringLiteral("Tüm izin kutularını işaretle ve ‹Devam›a bas.")
                                << QStringList{QStringLiteral("Devam"), QStringLiteral("a ")};
        QTest::newRow("two suffixes")
            << QStringLiteral("‹Uygulama adı›na yaz, ‹Kullanıcı desteği e-postası›nda kendi e-postanı seç:")
            << QStringList{QStringLiteral("Uygulama adı"), QStringLiteral("na "),
                           QStringLiteral("Kullanıcı desteği e-postası"), QStringLiteral("nda ")};
        QTest::newRow("full stop") << QStringLiteral("Open the page and press ‹Get started›.")
                                   << QStringList{QStringLiteral("Get started"), QStringLiteral(".")};
    }
    void textTouchingAChipStaysWithIt() {
        QFETCH(QString, line);
        QFETCH(QStringList, joined);
        setup::LineView view(line);
        for (int width = 60; width <= 700; width += 7) {
            const auto boxes = view.layoutAt(width);
            for (qsizetype j = 0; j < joined.size(); j += 2) {
                const auto chip = std::find_if(boxes.begin(), boxes.end(),
                                               [&](const auto& b) { return b.chip && b.text == joined[j]; });
                QVERIFY(chip != boxes.end() && chip + 1 != boxes.end());
                const auto next = chip + 1;
                QCOMPARE(next->text, joined[j + 1]);
                QVERIFY2(!next->chip && next->rect.top() == chip->rect.top() &&
                             next->rect.left() == chip->rect.right(),
                         qPrintable(QStringLiteral("width %1").arg(width)));
            }
        }
        // Words apart from chips still break where there is no room.
        int tall = 0, wide = 0;
        view.layoutAt(120, &tall);
        view.layoutAt(2000, &wide);
        QVERIFY(tall > wide);
    }
};

QTEST_MAIN(SetupScreenTest)
#include "setup_screen_test.moc"
