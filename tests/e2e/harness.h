#pragma once

// The whole program against the sandbox: the controller as the application entry wires
// it, a data directory of its own, consent without a browser, notifications recorded.

#include "data/repository.h"
#include "data/store/local_files.h"
#include "kit/await.h"
#include "main.h"
#include "sandbox/consent_opener.h"
#include "sandbox/sandbox.h"
#include "state/dashboard_cubit.h"

#include <QObject>
#include <QTemporaryDir>
#include <memory>
#include <utility>
#include <vector>

namespace veyra::e2e {

class RecordedNotifications final : public Notifications {
public:
    QCoro::Task<bool> initialize() override { co_return true; }
    QCoro::Task<bool> requestPermission() override { co_return true; }
    QCoro::Task<> post(int, QString title, QString body) override {
        posted.emplace_back(std::move(title), std::move(body));
        co_return;
    }
    std::vector<std::pair<QString, QString>> posted;
};

class Harness {
public:
    explicit Harness(sandbox::SandboxOptions options = {}) : sandbox(std::move(options)) {
        if (!sandbox.start() || !dir.isValid()) qFatal("e2e harness cannot start");
        dataDir = dir.path() + QStringLiteral("/data");
        files = test::await(LocalFiles::openAt(dataDir));
        // The reports bucket and the App Store key in place, English texts.
        QByteArray settings = sandbox.settingsJson();
        settings.replace("\"language\":\"system\"", "\"language\":\"en\"");
        test::await(files->writeUtf8(QStringLiteral("settings.json"), settings));
        test::await(files->writeUtf8(QStringLiteral("asc.json"), sandbox.ascJson(), Access::restricted));
        opener = std::make_shared<sandbox::ConsentOpener>(sandbox.endpoints().oauthAuthorize, nullptr);
        platform.notifications = notifications;
        platform.urlOpener = opener;
    }

    // A controller as the program makes it at start (a second call is a restart).
    DashboardCubit& controller() {
        // The previous run ends whole, its report import included, as when the program exits.
        if (cubit) {
            cubit->close();
            test::await(cubit->repository()->backfilled());
        }
        cubit.reset(createController(files, platform, sandbox.endpoints(), nullptr));
        return *cubit;
    }

    // Imports the client file and signs in; the sign-in runs the first refresh (and the report
    // import after it).
    void signIn() {
        DashboardCubit& c = cubit ? *cubit : controller();
        test::await(c.start());
        test::await(c.importClient(QString::fromUtf8(sandbox.clientJson())));
        test::await(c.signIn());
        test::await(c.repository()->backfilled());
    }

    SnapshotPtr stored() {
        const auto repository = std::make_shared<Repository>(files);
        return test::await(repository->cached());
    }

    const AppData* app(const SnapshotPtr& snapshot, const QString& title, StorePlatform platform) const {
        for (const AppData& a : snapshot->apps)
            if (a.app.title == Text(title) && a.app.platform == platform) return &a;
        return nullptr;
    }

    sandbox::Sandbox sandbox;
    QTemporaryDir dir;
    QString dataDir;
    std::shared_ptr<LocalFiles> files;
    std::shared_ptr<RecordedNotifications> notifications = std::make_shared<RecordedNotifications>();
    std::shared_ptr<sandbox::ConsentOpener> opener;
    PlatformRegistry platform;
    std::unique_ptr<DashboardCubit> cubit;
};

} // namespace veyra::e2e
