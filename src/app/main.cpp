#include "main.h"

#include "data/google/auth.h"
#include "data/google/auth_api.h"
#include "data/google/production_sources.h"
#include "data/http/endpoints.h"
#include "data/http/network_client.h"
#include "data/refresh/appstore_assembly.h"
#include "data/refresh/notifier.h"
#include "data/repository.h"
#include "data/store/local_files.h"
#include "l10n.h"
#include "state/dashboard_cubit.h"
#include "ui/components/toast.h"
#include "ui/shell/veyra_app.h"
#include "ui/style/logo.h"
#include "ui/style/theme.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace veyra {

namespace {

// Start-up cannot go on without the file store: say why, then let the user quit.
void showFatal(QMainWindow* window, const QString& reason) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("page-fatal"));
    auto* layout = new QVBoxLayout(page);
    auto* title = new QLabel(t("Veyra veri klasörünü açamıyor.", "Veyra cannot open its data folder."));
    auto* detail = new QLabel(reason);
    title->setTextFormat(Qt::PlainText);
    detail->setTextFormat(Qt::PlainText);
    detail->setWordWrap(true);
    detail->setProperty("muted", true);
    auto* quit = new QPushButton(t("Çık", "Quit"));
    QObject::connect(quit, &QPushButton::clicked, qApp, [] { QCoreApplication::exit(1); });
    layout->addStretch();
    layout->addWidget(title, 0, Qt::AlignCenter);
    layout->addWidget(detail, 0, Qt::AlignCenter);
    layout->addWidget(quit, 0, Qt::AlignCenter);
    layout->addStretch();
    window->setCentralWidget(page);
}

QCoro::Task<> startApp(QPointer<QMainWindow> window, PlatformRegistry platform, Endpoints endpoints,
                       QString dataDir) {
    std::shared_ptr<LocalFiles> files;
    QString failure;
    try {
        auto opening = dataDir.isEmpty() ? LocalFiles::open() : LocalFiles::openAt(dataDir);
        files = co_await opening;
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    if (!window) co_return;
    if (!files) {
        showFatal(window, failure);
        co_return;
    }
    auto* cubit = createController(files, platform, endpoints, window);
    QObject::connect(window, &QObject::destroyed, cubit, [cubit] { cubit->close(); });
    window->setCentralWidget(new VeyraApp(cubit, platform, endpoints));
    auto starting = cubit->start();
    co_await starting;
}

} // namespace

DashboardCubit* createController(std::shared_ptr<LocalFiles> files, const PlatformRegistry& platform,
                                 const Endpoints& endpoints, QObject* parent) {
    const QString version = platform.versionInfo ? platform.versionInfo->version() : QString();
    auto plainClient = [] { return std::unique_ptr<HttpClient>(std::make_unique<NetworkClient>()); };
    auto auth = std::make_shared<Auth>(files, endpoints, platform.urlOpener, plainClient);
    auto repository = std::make_shared<Repository>(files, std::make_shared<ProductionSources>(endpoints));
    const AppStoreApiFactory appStore = appStoreConnect(endpoints.appStoreConnect, endpoints.appStoreLookup);
    repository->setAppStoreStep(appStoreStep(*repository, appStore));
    std::weak_ptr<Repository> weakRepository = repository;
    repository->setHistory(std::make_shared<History>(
        QFileInfo(files->path(QStringLiteral("x"))).absolutePath(), [weakRepository]() -> SnapshotPtr {
            const auto r = weakRepository.lock();
            return r ? r->latest() : nullptr;
        }));
    auto notifier = std::make_shared<SystemNotifier>(platform.notifications);
    DashboardCubit::Options options;
    options.website = endpoints.website;
    options.plainClient = plainClient;
    options.appStore = appStore;
    return new DashboardCubit(authApi(auth), repository, notifier, version, options, parent);
}

void main(QMainWindow* window, const PlatformRegistry& platform) {
    mainWith(window, platform, Endpoints{}, QString());
}

void mainWith(QMainWindow* window, const PlatformRegistry& platform, Endpoints endpoints, QString dataDir) {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) theme::apply(*app);
    window->setWindowTitle(QStringLiteral("Veyra"));
    window->setWindowIcon(style::logoIcon());
    if (!ToastArea::of(window)) new ToastArea(window);
    startApp(window, platform, std::move(endpoints), std::move(dataDir));
}

} // namespace veyra
