// Ten store icons of 4096×4096 pixels shown at 44 px, through the program's image loader from a
// local server on its own thread. Figures: the memory the window keeps once they show (RSS after
// the allocator gave back what it could) and its peak, both over the figure before; the longest
// main-thread stretch while they load and paint (a probe posted every 2 ms); the time until all
// ten show.
//   image_loader_bench [COUNT [SIDE]]   (default 10 icons of 4096 px)
#include "kit/fake_server.h"
#include "main_thread.h"
#include "proc_status.h"
#include "ui/components/app_icon.h"
#include "ui/components/image_loader.h"
#include "ui/style/theme.h"
#include "ui/style/tokens.h"

#include <QBuffer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <malloc.h>

using namespace veyra;
using bench::Clock;
using bench::msSince;

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "image_loader_bench: %s\n", what);
    std::exit(1);
}

// A smooth picture of its own colour: large in pixels, small as a PNG.
QByteArray bigPng(int side, int seed) {
    QImage image(side, side, QImage::Format_ARGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, side, side);
    g.setColorAt(0, QColor::fromHsv((seed * 36) % 360, 200, 240));
    g.setColorAt(1, QColor::fromHsv((seed * 36 + 120) % 360, 180, 90));
    p.fillRect(image.rect(), g);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

long residentKb() {
    malloc_trim(0);
    return bench::statusKb("VmRSS:");
}

// Starts the peak (VmHWM) again from the present figure.
void resetPeak() {
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f || std::fputs("5", f) < 0) fail("cannot reset the peak memory figure");
    std::fclose(f);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The loader's disk cache goes to a fresh directory.
    QTemporaryDir cacheHome;
    qputenv("XDG_CACHE_HOME", cacheHome.path().toLocal8Bit());
    bench::TimedApp app(argc, argv);
    theme::apply(app);
    style::motion::setEnabled(false);
    const int count = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 10;
    const int side = argc >= 3 ? std::max(16, std::atoi(argv[2])) : 4096;

    std::vector<QByteArray> pictures;
    for (int i = 0; i < count; ++i)
        pictures.push_back(bigPng(side, i));
    qint64 largest = 0;
    for (const QByteArray& p : pictures)
        largest = std::max<qint64>(largest, p.size());
    if (largest > ImageLoader::maxBytes) fail("a picture is over the loader's byte cap");

    // The server lives on its own thread, so its work is not the window's.
    QThread serverThread;
    QObject serverContext;
    serverContext.moveToThread(&serverThread);
    serverThread.start();
    test::FakeServer* server = nullptr;
    QString base;
    QMetaObject::invokeMethod(
        &serverContext,
        [&] {
            server = new test::FakeServer;
            server->setFallback([&pictures](const test::RecordedRequest& r) {
                const int i = r.path.mid(5).section(u'=', 0, 0).toInt(); // "/icon7=s88"
                test::FakeResponse response;
                response.headers = {{"Content-Type", "image/png"}};
                response.body = pictures[std::size_t(std::clamp(i, 0, int(pictures.size()) - 1))];
                return response;
            });
            base = server->baseUrl();
        },
        Qt::BlockingQueuedConnection);

    QWidget window;
    window.resize(800, 120);
    auto* row = new QHBoxLayout(&window);
    window.show();
    QCoreApplication::processEvents();
    const long rssBefore = residentKb();
    resetPeak();

    bench::Probe probe(&window);
    app.measuring = true;
    probe.start();
    const Clock::time_point started = Clock::now();
    std::vector<AppIcon*> icons;
    for (int i = 0; i < count; ++i) {
        AppData data;
        data.app.title = Text(QStringLiteral("App %1").arg(i));
        data.iconUrl = Text(base + QStringLiteral("/icon%1").arg(i));
        auto* icon = new AppIcon(data, 44);
        row->addWidget(icon);
        icons.push_back(icon);
    }
    Clock::time_point shown{};
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        window.repaint();
        const bool waiting = std::any_of(icons.begin(), icons.end(),
                                         [](AppIcon* i) { return i->shows() == AppIcon::Shows::waiting; });
        if (!waiting && shown == Clock::time_point{}) shown = Clock::now();
        if (shown != Clock::time_point{} && msSince(shown) > 500) loop.quit();
        if (msSince(started) > 120000) fail("the icons did not arrive within 2 minutes");
    });
    poll.start(10);
    loop.exec();
    probe.stop();
    app.measuring = false;
    const int pictured = int(std::count_if(icons.begin(), icons.end(),
                                           [](AppIcon* i) { return i->shows() == AppIcon::Shows::picture; }));
    const long peakAfter = bench::statusKb("VmHWM:"), rssAfter = residentKb();

    std::printf("%d icons of %d×%d px (PNG, largest %.2f MB) shown at 44 px, 800×120 offscreen\n", count,
                side, side, double(largest) / 1e6);
    std::printf("  pictures shown                     %d of %d, all there %.0f ms after the start\n",
                pictured, count, msSince(started, shown));
    std::printf("  memory kept once shown             %8.1f MB over the figure before\n",
                double(rssAfter - rssBefore) / 1024.0);
    std::printf("  peak memory                        %8.1f MB over the figure before\n",
                double(peakAfter - rssBefore) / 1024.0);
    std::printf("  longest main-thread stretch        %8.1f ms (probe wait)\n", probe.longestMs());
    std::printf("  longest single event               %8.1f ms (%s)\n", app.longestMs,
                qPrintable(app.longestWhat));

    QMetaObject::invokeMethod(
        &serverContext, [&] { delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return 0;
}
