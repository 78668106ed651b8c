// veyra-dev: the real Veyra (App and its window) against the endpoints of a file, with a
// data directory of one's choice. Sign-in consents without a browser (see ConsentOpener).
//   veyra-dev --endpoints FILE --data-dir DIR [--client FILE]            the whole product
//   veyra-dev --endpoints FILE --data-dir DIR [--client FILE] --refresh  one refresh, no window
//   These two and --search hold the directory's lock; on a directory another Veyra holds they exit 3.
//   veyra-dev --data-dir DIR --export overview|STOREID [--range 7|28|90] --out FILE.csv
//   veyra-dev --data-dir DIR --shot PAGE --out FILE.png [--range 7|28|90|365|all] [--size WxH] [--scale 1|2]
//             [--view cards|list] (overview only)
//             [--a11y FILE.json]
//   veyra-dev --data-dir DIR --search TEXT [--stars 1,2] [--app ID] [--limit N]   JSON lines
// The last three read only the data directory and never touch the network. The search may write
// there (it brings the history up to the cached snapshot), so it holds the lock too.
#include "main.h"

#include "data/http/failure.h"
#include "data/store/data_dir_lock.h"
#include "dev_run.h"
#include "headless.h"
#include "main_window.h"
#include "plugins/register_plugins.h"
#include "sandbox/consent_opener.h"
#include "search.h"
#include "ui/style/metrics.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QTextStream>
#include <cstdio>
#include <memory>
#include <optional>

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

void printError(const QString& line) {
    QTextStream(stderr) << "veyra-dev: " << line << '\n';
}

// Takes the directory's lock as Veyra does: the exit code when another program holds it.
std::optional<int> takeLock(veyra::DataDirLock& lock) {
    switch (lock.acquire()) {
    case veyra::DataDirLock::Outcome::held:
        return std::nullopt;
    case veyra::DataDirLock::Outcome::busy:
        printError(veyra::directoryBusyText(lock));
        return 3;
    case veyra::DataDirLock::Outcome::unavailable:
        printError(lock.reason() + QStringLiteral("; going on without the lock"));
        return std::nullopt;
    }
    return std::nullopt;
}

// Runs one headless mode (exportOnce, shotOnce) and exits with its code.
template <class Options>
QCoro::Task<> runHeadless(QCoro::Task<int> (*mode)(Options, veyra::dev::Say), Options options) {
    // Inside the event loop, so an exit before the first wait is not lost.
    auto tick = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await tick;
    auto running = mode(std::move(options), printError);
    const int code = co_await running;
    QCoreApplication::exit(code);
}

QCoro::Task<> runSearch(veyra::dev::SearchOptions options) {
    auto tick = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await tick;
    auto running = veyra::dev::searchOnce(std::move(options), printLine, printError);
    const int code = co_await running;
    QCoreApplication::exit(code);
}

bool hasArg(int argc, char** argv, const char* name) {
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], name) == 0) return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    const bool refresh = hasArg(argc, argv, "--refresh");
    const bool exporting = hasArg(argc, argv, "--export");
    const bool shooting = hasArg(argc, argv, "--shot");
    const bool searching = hasArg(argc, argv, "--search");
    // A still render needs no display at all.
    if (shooting) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef Q_OS_LINUX
    // Without a window no display is needed: notifications go over D-Bus.
    const bool gui = !refresh && !exporting && !searching;
#else
    const bool gui = !exporting && !searching; // the system-tray messages need the GUI application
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
    const QCommandLineOption exportPage(QStringLiteral("export"),
                                        QStringLiteral("Write the CSV of a page (overview or a store id)."),
                                        QStringLiteral("page"));
    const QCommandLineOption shot(QStringLiteral("shot"), QStringLiteral("Render a page to PNG offscreen."),
                                  QStringLiteral("page"));
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("The file to write."),
                                 QStringLiteral("file"));
    const QCommandLineOption range(
        QStringLiteral("range"),
        QStringLiteral("7, 28, 90, 365 days or all (default 28; --export: 7, 28 or 90)."),
        QStringLiteral("days"), QStringLiteral("28"));
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("Window size (default 1440x875)."),
                                  QStringLiteral("WxH"), QStringLiteral("1440x875"));
    const QCommandLineOption scale(QStringLiteral("scale"), QStringLiteral("Device pixel ratio, 1 or 2."),
                                   QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption a11y(QStringLiteral("a11y"),
                                  QStringLiteral("Also write the accessibility tree as JSON."),
                                  QStringLiteral("file"));
    const QCommandLineOption view(
        QStringLiteral("view"), QStringLiteral("The overview's app table as cards or list (default cards)."),
        QStringLiteral("cards|list"));
    const QCommandLineOption search(QStringLiteral("search"),
                                    QStringLiteral("Print the kept reviews that match."),
                                    QStringLiteral("text"));
    const QCommandLineOption stars(QStringLiteral("stars"), QStringLiteral("Only these stars, e.g. 1,2."),
                                   QStringLiteral("list"));
    const QCommandLineOption appId(QStringLiteral("app"), QStringLiteral("Only this app's reviews."),
                                   QStringLiteral("id"));
    const QCommandLineOption limit(QStringLiteral("limit"), QStringLiteral("At most this many (default 50)."),
                                   QStringLiteral("n"), QStringLiteral("50"));
    parser.addOptions({endpoints, dataDir, client, once, exportPage, shot, out, range, size, scale, a11y,
                       view, search, stars, appId, limit});
    parser.process(*app);

    if (searching) {
        veyra::dev::SearchOptions o;
        o.dataDir = parser.value(dataDir);
        o.text = parser.value(search);
        bool ok = parser.isSet(dataDir);
        o.limit = parser.value(limit).toInt(&ok);
        ok = ok && parser.isSet(dataDir) && o.limit > 0;
        if (parser.isSet(stars))
            for (const QString& s : parser.value(stars).split(QLatin1Char(','))) {
                bool isInt = false;
                const int n = s.trimmed().toInt(&isInt);
                ok = ok && isInt && n >= 1 && n <= 5;
                o.stars.push_back(n);
            }
        if (parser.isSet(appId)) o.appId = parser.value(appId);
        if (!ok) {
            printError(
                QStringLiteral("--data-dir is required, --stars takes 1..5 separated by commas, --limit a "
                               "positive number"));
            return 2;
        }
        // Refused before the lock, which would make the directory.
        if (!QDir(o.dataDir).exists()) {
            printError(QStringLiteral("No such directory: ") + o.dataDir);
            return 1;
        }
        veyra::DataDirLock lock(o.dataDir);
        if (const std::optional<int> refused = takeLock(lock)) return *refused;
        runSearch(o);
        return app->exec();
    }

    if (exporting || shooting) {
        if (!parser.isSet(dataDir) || !parser.isSet(out)) {
            printError(QStringLiteral("--data-dir and --out are required"));
            return 2;
        }
        bool ok = false;
        // "all" is the whole history (a range of no fixed length).
        const int days =
            parser.value(range) == QLatin1String("all") ? (ok = true, 0) : parser.value(range).toInt(&ok);
        if (!ok) {
            printError(QStringLiteral("--range must be 7, 28, 90, 365 or all"));
            return 2;
        }
        if (exporting) {
            runHeadless(&veyra::dev::exportOnce,
                        veyra::dev::ExportOptions{parser.value(dataDir), parser.value(exportPage), days,
                                                  parser.value(out)});
            return app->exec();
        }
        veyra::dev::ShotOptions o;
        o.dataDir = parser.value(dataDir);
        o.page = parser.value(shot);
        if (parser.isSet(view) && !o.page.contains(QLatin1Char(':')))
            o.page += QLatin1Char(':') + parser.value(view);
        o.out = parser.value(out);
        o.range = days;
        const QStringList wh = parser.value(size).split(QLatin1Char('x'));
        const int w = wh.size() == 2 ? wh[0].toInt() : 0;
        const int h = wh.size() == 2 ? wh[1].toInt() : 0;
        o.scale = parser.value(scale).toInt();
        const QSize least = veyra::style::windowMinimum;
        if (w < least.width() || h < least.height() || w > 8000 || h > 8000 ||
            (o.scale != 1 && o.scale != 2)) {
            printError(QStringLiteral("--size must be WxH (%1x%2..8000x8000, the window's smallest and up) "
                                      "and --scale 1 or 2")
                           .arg(least.width())
                           .arg(least.height()));
            return 2;
        }
        o.size = QSize(w, h);
        if (parser.isSet(a11y)) o.a11yOut = parser.value(a11y);
        runHeadless(&veyra::dev::shotOnce, o);
        return app->exec();
    }
    if (!parser.isSet(endpoints) || !parser.isSet(dataDir)) {
        QTextStream(stderr) << "veyra-dev: --endpoints and --data-dir are required\n";
        return 2;
    }

    veyra::dev::DevOptions options;
    options.dataDir = parser.value(dataDir);
    // The window and the refresh write the directory: one program at a time.
    veyra::DataDirLock lock(options.dataDir);
    if (const std::optional<int> refused = takeLock(lock)) return *refused;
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
