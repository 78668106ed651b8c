#include "data/google/auth.h"
#include "data/http/network_client.h"
#include "kit/await.h"
#include "kit/fakes.h"
#include "kit/scripted_controller.h"
#include "state/dashboard_cubit.h"
#include "ui/shell/root_view.h"
#include "ui/shell/veyra_app.h"

#include <QTemporaryDir>
#include <QTest>

using namespace veyra;

namespace {
DashboardCubit::Options offline() {
    DashboardCubit::Options o;
    o.plainClient = [] { return std::make_unique<test::DeadClient>(); };
    return o;
}

// The controller over the real sign-in files of `files`.
std::unique_ptr<DashboardCubit> realCubit(std::shared_ptr<LocalFiles> files) {
    auto auth = std::make_shared<Auth>(files, Endpoints{}, nullptr,
                                       [] { return std::unique_ptr<HttpClient>(new test::DeadClient); });
    return std::make_unique<DashboardCubit>(authApi(auth), std::make_shared<Repository>(files), nullptr,
                                            QString(), offline());
}
} // namespace

class RootViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pageFollowsPhase() {
        test::ScriptedController cubit;
        RootView root(&cubit);
        QCOMPARE(root.currentPage()->objectName(), QStringLiteral("page-starting"));
        const std::pair<Phase, const char*> steps[] = {{Phase::needsClient, "page-setup"},
                                                       {Phase::needsSignIn, "page-setup"},
                                                       {Phase::signingIn, "page-setup"},
                                                       {Phase::ready, "page-ready"},
                                                       {Phase::needsSignIn, "page-setup"}};
        QPointer<QWidget> setup;
        for (const auto& [phase, name] : steps) {
            cubit.show({.phase = phase});
            // The guide is one screen through its three phases.
            if (setup && QString::fromLatin1(name) == QLatin1String("page-setup"))
                QCOMPARE(root.currentPage(), setup.data());
            if (phase == Phase::needsClient) setup = root.currentPage();
            if (phase == Phase::ready) setup = nullptr; // leaving the guide ends it
            QCOMPARE(root.shownPhase(), phase);
            QCOMPARE(root.currentPage()->objectName(), QString::fromLatin1(name));
        }
    }

    void languageSettingRebuildsTree() {
        test::ScriptedController cubit;
        VeyraApp app(&cubit);
        QPointer<RootView> first = app.root();
        cubit.show({.phase = Phase::ready});
        QCOMPARE(app.root(), first.data()); // other changes keep the tree
        cubit.show({.settings = cubit.state().settings.copyWith({.language = Text("tr")})});
        QVERIFY(app.root() != first.data());
        QCOMPARE(app.root()->shownPhase(), Phase::ready);
        QPointer<RootView> second = app.root();
        cubit.show({.settings = cubit.state().settings.copyWith({.language = Text("tr")})});
        QCOMPARE(app.root(), second.data());
    }

    void startChoosesPhaseFromFiles() {
        QTemporaryDir dir;
        auto files = test::await(LocalFiles::openAt(dir.path()));
        {
            auto cubit = realCubit(files);
            test::await(cubit->start());
            QCOMPARE(cubit->state().phase, Phase::needsClient);
        }
        test::await(files->write(QStringLiteral("client.json"), QStringLiteral("{}")));
        {
            auto cubit = realCubit(files);
            test::await(cubit->start());
            QCOMPARE(cubit->state().phase, Phase::needsSignIn);
        }
    }
};

QTEST_MAIN(RootViewTest)
#include "root_view_test.moc"
