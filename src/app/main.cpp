#include "main.h"

#include "data/local_files.h"
#include "state/dashboard_cubit.h"
#include "ui/theme.h"
#include "ui/veyra_app.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QCoro/QCoroTask>

namespace veyra {

namespace {

// Start-up cannot go on without the file store: say why, then let the user quit.
void showFatal(QMainWindow* window, const QString& reason) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("page-fatal"));
    auto* layout = new QVBoxLayout(page);
    auto* title = new QLabel(QStringLiteral("Veyra cannot open its data folder."));
    auto* detail = new QLabel(reason);
    title->setTextFormat(Qt::PlainText);
    detail->setTextFormat(Qt::PlainText);
    detail->setWordWrap(true);
    detail->setProperty("muted", true);
    auto* quit = new QPushButton(QStringLiteral("Quit"));
    QObject::connect(quit, &QPushButton::clicked, qApp, [] { QCoreApplication::exit(1); });
    layout->addStretch();
    layout->addWidget(title, 0, Qt::AlignCenter);
    layout->addWidget(detail, 0, Qt::AlignCenter);
    layout->addWidget(quit, 0, Qt::AlignCenter);
    layout->addStretch();
    window->setCentralWidget(page);
}

QCoro::Task<> startApp(QPointer<QMainWindow> window, PlatformRegistry platform) {
    std::shared_ptr<LocalFiles> files;
    QString failure;
    try {
        files = co_await LocalFiles::open();
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    if (!window) co_return;
    if (!files) {
        showFatal(window, failure);
        co_return;
    }
    const QString version = platform.versionInfo ? platform.versionInfo->version() : QString();
    auto* cubit = new DashboardCubit(files, version, window);
    window->setCentralWidget(new VeyraApp(cubit));
    co_await cubit->start();
}

} // namespace

void main(QMainWindow* window, const PlatformRegistry& platform) {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) theme::apply(*app);
    window->setWindowTitle(QStringLiteral("Veyra"));
    startApp(window, platform);
}

} // namespace veyra
