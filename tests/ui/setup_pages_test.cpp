#include "data/http/failure.h"
#include "data/repository.h"
#include "kit/await.h"
#include "kit/fakes.h"
#include "l10n.h"
#include "state/dashboard_cubit.h"
#include "ui/client_page.h"
#include "ui/root_view.h"
#include "ui/sign_in_page.h"
#include "ui/theme.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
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

} // namespace

class SetupPagesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { L10n::setLang(AppLang::en); }

    void clientPageImportsPickedFile_data() {
        QTest::addColumn<QString>("file");   // "" cancels, "missing" names no file
        QTest::addColumn<QString>("refuse"); // "format" or "store" makes the import fail
        QTest::addColumn<QString>("imported");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("message");
        const QString json = QStringLiteral("{\"installed\":{\"client_id\":\"ş\"}}");
        QTest::newRow("accepted") << json << "" << json << "page-needsSignIn"
                                  << "";
        QTest::newRow("cancelled") << ""
                                   << ""
                                   << ""
                                   << "page-needsClient"
                                   << "";
        QTest::newRow("rejected") << json << "format"
                                  << ""
                                  << "page-needsClient"
                                  << "Not a desktop client";
        QTest::newRow("not stored") << json << "store"
                                    << ""
                                    << "page-needsClient"
                                    << "Disk full";
        QTest::newRow("unreadable") << "missing"
                                    << ""
                                    << ""
                                    << "page-needsClient"
                                    << "The file could not be read: ";
    }
    void clientPageImportsPickedFile() {
        QFETCH(QString, file);
        QFETCH(QString, refuse);
        QFETCH(QString, imported);
        QFETCH(QString, page);
        QFETCH(QString, message);
        Rig rig(false, false);
        QCOMPARE(rig.page(), QStringLiteral("page-needsClient"));
        QVERIFY(qobject_cast<ClientPage*>(rig.root->currentPage()));
        QTemporaryDir picked;
        const QString path = picked.filePath(QStringLiteral("client_secret.json"));
        if (file == QLatin1String("missing")) {
            rig.dialogs->answer = path;
        } else if (!file.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file.toUtf8());
            f.close();
            rig.dialogs->answer = path;
        }
        QString seen;
        rig.auth->onImport = [&](const QString& text) {
            if (refuse == QLatin1String("format")) throw FormatError(QStringLiteral("Not a desktop client"));
            if (refuse == QLatin1String("store")) throw FileError(QStringLiteral("Disk full"));
            seen = text;
        };
        rig.find("importClient")->click();
        QCOMPARE(rig.dialogs->opened, 1);
        QCOMPARE(rig.dialogs->filter, QStringLiteral("JSON (*.json)"));
        QTRY_COMPARE(rig.page(), page);
        QCOMPARE(seen, imported);
        if (page == QLatin1String("page-needsClient")) {
            QCOMPARE(rig.message()->isVisibleTo(rig.root.get()), !message.isEmpty());
            if (!message.isEmpty())
                QVERIFY2(rig.message()->text().startsWith(message), qPrintable(rig.message()->text()));
        }
    }

    void signInPageCallsController() {
        Rig rig(true, false);
        QCOMPARE(rig.page(), QStringLiteral("page-needsSignIn"));
        rig.auth->signInOutcome = Outcome::signInRequired;
        rig.find("signIn")->click();
        QTRY_COMPARE(rig.page(), QStringLiteral("page-needsSignIn"));
        QTRY_VERIFY(rig.message()->isVisibleTo(rig.root.get()));
        QVERIFY(rig.message()->text().startsWith(QStringLiteral("Your session expired")));

        rig.auth->signInOutcome = Outcome::ok;
        rig.find("signIn")->click();
        QTRY_COMPARE(rig.page(), QStringLiteral("page-ready"));
        QVERIFY(rig.cubit->hasClient());
    }

    void otherClientFileResetsEvenWhileWaiting_data() {
        QTest::addColumn<bool>("waiting");
        QTest::newRow("sign-in step") << false;
        QTest::newRow("waiting for the browser") << true;
    }
    void otherClientFileResetsEvenWhileWaiting() {
        QFETCH(bool, waiting);
        Rig rig(true, false);
        if (waiting) rig.cubit->show({.phase = Phase::signingIn});
        QVERIFY(qobject_cast<SignInPage*>(rig.root->currentPage()));
        QCOMPARE(rig.find("signIn") == nullptr, waiting);
        QCOMPARE(rig.find<QProgressBar>("") != nullptr, waiting);
        rig.find("resetClient")->click();
        QTRY_COMPARE(rig.page(), QStringLiteral("page-needsClient"));
        QCOMPARE(rig.auth->resets, 1);
    }
};

QTEST_MAIN(SetupPagesTest)
#include "setup_pages_test.moc"
