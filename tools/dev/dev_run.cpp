#include "dev_run.h"

#include "data/google/auth.h"
#include "data/http/network_client.h"
#include "data/repository.h"
#include "data/store/local_files.h"
#include "main.h"
#include "sandbox/consent_opener.h"
#include "state/dashboard_cubit.h"

#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <chrono>

namespace veyra::dev {

namespace {

class FixedVersion final : public VersionInfo {
public:
    QString version() const override { return QStringLiteral(VEYRA_VERSION); }
};

// The platform's service, initialised before the controller asks: the controller starts
// its refresh without waiting for the service, and a quick refresh would post nothing.
class ReadyNotifications final : public Notifications {
public:
    explicit ReadyNotifications(std::shared_ptr<Notifications> inner) : inner_(std::move(inner)) {}

    QCoro::Task<> prepare() {
        try {
            auto initializing = inner_->initialize();
            ready_ = co_await initializing;
        } catch (...) {
            ready_ = false;
        }
    }
    QCoro::Task<bool> initialize() override { co_return ready_; }
    QCoro::Task<bool> requestPermission() override {
        auto asking = inner_->requestPermission();
        co_return co_await asking;
    }
    QCoro::Task<> post(int id, QString title, QString body) override {
        ++posting_;
        try {
            auto posting = inner_->post(id, std::move(title), std::move(body));
            co_await posting;
        } catch (...) {
        }
        --posting_;
    }
    // Until no post is on its way to the service.
    QCoro::Task<> settled() {
        while (posting_ > 0) {
            auto waiting = QCoro::sleepFor(std::chrono::milliseconds(10));
            co_await waiting;
        }
    }

private:
    std::shared_ptr<Notifications> inner_;
    bool ready_ = false;
    int posting_ = 0;
};

} // namespace

QCoro::Task<> prepareDataDir(DevOptions options) {
    if (!options.clientFile) co_return;
    auto opening = LocalFiles::openAt(options.dataDir);
    const std::shared_ptr<LocalFiles> files = co_await opening;
    const auto auth = std::make_shared<Auth>(files, options.endpoints, nullptr,
                                             [] { return std::make_unique<NetworkClient>(); });
    auto checking = auth->hasClient();
    const bool hasClient = co_await checking;
    if (hasClient) co_return;
    QFile file(*options.clientFile);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Cannot read ") + *options.clientFile);
    auto importing = auth->importClientJson(QString::fromUtf8(file.readAll()));
    co_await importing;
}

QCoro::Task<int> refreshOnce(DevOptions options, std::function<void(const QString&)> out) {
    QElapsedTimer clock;
    clock.start();
    const QDateTime began = QDateTime::currentDateTimeUtc();
    auto preparing = prepareDataDir(options);
    co_await preparing;
    auto opening = LocalFiles::openAt(options.dataDir);
    const std::shared_ptr<LocalFiles> files = co_await opening;

    PlatformRegistry platform;
    platform.versionInfo = std::make_shared<FixedVersion>();
    platform.urlOpener = std::make_shared<sandbox::ConsentOpener>(options.endpoints.oauthAuthorize, out);
    std::shared_ptr<ReadyNotifications> notifications;
    if (options.notifications) {
        notifications = std::make_shared<ReadyNotifications>(options.notifications);
        auto preparing = notifications->prepare();
        co_await preparing;
        platform.notifications = notifications;
    }
    QObject owner;
    DashboardCubit* cubit = createController(files, platform, options.endpoints, &owner);
    bool refreshEnded = false;
    bool refreshing = false;
    QObject::connect(cubit, &DashboardCubit::stateChanged, &owner, [&](const DashboardState& s) {
        if (refreshing && !s.refreshing) refreshEnded = true;
        refreshing = s.refreshing;
    });

    auto starting = cubit->start();
    co_await starting;
    if (!refreshEnded && cubit->state().phase == Phase::needsSignIn && !cubit->state().message) {
        auto checking = files->exists(Auth::tokenFile);
        const bool hasToken = co_await checking;
        if (!hasToken) {
            auto signing = cubit->signIn();
            co_await signing;
        }
    }

    if (notifications) {
        auto settling = notifications->settled();
        co_await settling;
    }
    // The reports bucket's older months, imported after the refresh, are part of one run here,
    // but the refresh's own time (what the window waits for) is told apart.
    const qint64 refreshMs = clock.elapsed();
    auto importing = cubit->repository()->backfilled();
    co_await importing;
    const qint64 importMs = clock.elapsed() - refreshMs;
    const DashboardState state = cubit->state();
    cubit->close();
    const QFileInfo snapshot(files->path(QString::fromLatin1(Repository::snapshotFile)));
    const bool written =
        refreshEnded && snapshot.exists() && snapshot.lastModified().toUTC() >= began.addMSecs(-1);
    if (written && state.snapshot) {
        out(QStringLiteral("apps %1, source errors %2, %3 s, report import %4 s")
                .arg(state.snapshot->apps.size())
                .arg(state.snapshot->errors.size())
                .arg(double(refreshMs) / 1000.0, 0, 'f', 2)
                .arg(double(importMs) / 1000.0, 0, 'f', 2));
        co_return 0;
    }
    out(state.message ? *state.message
                      : QStringLiteral("No refresh was written (phase %1).").arg(phaseName(state.phase)));
    co_return 1;
}

} // namespace veyra::dev
