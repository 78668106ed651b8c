// veyra-dev: the real Veyra (App and its window) against the endpoints of a file, with a
// data directory of one's choice. Sign-in consents without a browser (see ConsentOpener).
//   veyra-dev --endpoints FILE --data-dir DIR [--client FILE]            the whole product
//   veyra-dev --endpoints FILE --data-dir DIR [--client FILE] --refresh  one refresh, no window
#include "main.h"

#include "data/http/failure.h"
#include "dev_run.h"
#include "main_window.h"
#include "plugins/register_plugins.h"
#include "sandbox/consent_opener.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QTextStream>
#include <cstdio>
#include <memory>

namespace {

void printLine(const QString& line) {
    QTextStream out(stdout);
    out << line << '\n';
    out.flush();
}

QCoro::Task<> openWindow(QMainWindow* window, veyra::PlatformRegistry platform,
                         veyra::dev::DevOptions options) {
    try {
        auto preparing = veyra::dev::prepareDataDir(options);
        co_await preparing;
    } catch (const std::exception& e) {
        QTextStream(stderr) << "veyra-dev: " << veyra::failureText(e) << '\n';
    }
    veyra::mainWith(window, platform, options.endpoints, options.dataDir);
}

QCoro::Task<> runRefresh(veyra::dev::DevOptions options) {
    int code = 1;
    try {
        auto running = veyra::dev::refreshOnce(options, printLine);
        code = co_await running;
    } catch (const std::exception& e) {
        printLine(veyra::failureText(e));
    }
    QCoreApplication::exit(code);
}

} // namespace

int main(int argc, char** argv) {
    bool refresh = false;
    for (int i = 1; i < argc; ++i)
        refresh |= qstrcmp(argv[i], "--refresh") == 0;
#ifdef Q_OS_LINUX
    // Without a window no display is needed: notifications go over D-Bus.
    const bool gui = !refresh;
#else
    const bool gui = true; // the system-tray messages need the GUI application
#endif
    std::unique_ptr<QCoreApplication> app =
        gui ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("veyra-dev"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VEYRA_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Veyra against other service endpoints and data directory."));
    parser.addHelpOption();
    const QCommandLineOption endpoints(
        QStringLiteral("endpoints"),
        QStringLiteral("JSON file of endpoint URLs; keys left out keep production."), QStringLiteral("file"));
    const QCommandLineOption dataDir(QStringLiteral("data-dir"), QStringLiteral("The data directory."),
                                     QStringLiteral("dir"));
    const QCommandLineOption client(
        QStringLiteral("client"), QStringLiteral("Google client file to import when the directory has none."),
        QStringLiteral("file"));
    const QCommandLineOption once(QStringLiteral("refresh"),
                                  QStringLiteral("Run one refresh without a window."));
    parser.addOptions({endpoints, dataDir, client, once});
    parser.process(*app);
    if (!parser.isSet(endpoints) || !parser.isSet(dataDir)) {
        QTextStream(stderr) << "veyra-dev: --endpoints and --data-dir are required\n";
        return 2;
    }

    veyra::dev::DevOptions options;
    options.dataDir = parser.value(dataDir);
    if (parser.isSet(client)) options.clientFile = parser.value(client);
    QFile file(parser.value(endpoints));
    try {
        if (!file.open(QIODevice::ReadOnly))
            throw veyra::FileError(QStringLiteral("Cannot read ") + parser.value(endpoints));
        options.endpoints = veyra::Endpoints::fromJson(file.readAll());
    } catch (const std::exception& e) {
        QTextStream(stderr) << "veyra-dev: " << veyra::failureText(e) << '\n';
        return 2;
    }

    if (refresh) {
        options.notifications = veyra::host::systemNotifications();
        runRefresh(options);
        return app->exec();
    }

    veyra::PlatformRegistry platform;
    veyra::host::RegisterGeneratedPlugins(platform);
    platform.urlOpener = std::make_shared<veyra::sandbox::ConsentOpener>(
        options.endpoints.oauthAuthorize,
        [](const QString& url) { printLine(QStringLiteral("open: ") + url); });
    QMainWindow window;
    // Sized like the shipped window: the usable area of the primary screen.
    if (auto rect = veyra::host::MainWindow::initialGeometry(QGuiApplication::primaryScreen(),
                                                             QGuiApplication::screens()))
        window.setGeometry(*rect);
    window.setMinimumSize(1000, 640);
    window.show();
    openWindow(&window, platform, options);
    return app->exec();
}
