// The window's main thread during a start-up refresh when one app holds 200,000 stored reviews.
// The sandbox runs on its own thread (its work is not the window's); the data directory is made
// by a real first refresh, then the first Play app gets the stored reviews. The measured run is
// the program's own start (`mainWith`) in a 1440×875 offscreen window: cached snapshot, token
// restore, the start-up refresh; the big app's reviews tab is opened as soon as the cached data
// shows. Figures, for the start until the cached data shows, opening the reviews tab, and the
// refresh until 3 s after it ended:
//   - the longest stretch: the most a probe posted to the main thread every 2 ms waited for it
//     (what input would wait), and the longest single event the main thread handled;
//   - when the refresh ran and when the reviews list first painted.
//   startup_refresh_bench [REVIEWS]   (default 200000; the goal is a longest stretch ≤ 50 ms
//                                      during the refresh; run it with 0 for the window's own
//                                      figures without the reviews)
// VEYRA_BENCH_VERBOSE=MS lists every event over MS ms (50 when not a number).
#include "data/repository.h"
#include "data/store/local_files.h"
#include "kit/await.h"
#include "l10n.h"
#include "main.h"
#include "main_thread.h"
#include "sandbox/consent_opener.h"
#include "sandbox/sandbox.h"
#include "snapshot_gen.h"
#include "state/dashboard_cubit.h"
#include "ui/app_page/app_page.h"
#include "ui/app_page/reviews_list.h"
#include "ui/shell/shell.h"
#include "ui/style/tokens.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace veyra;

namespace {

using bench::Clock;
using bench::msSince;
using bench::Probe;
using bench::TimedApp;

void fail(const char* what) {
    std::fprintf(stderr, "startup_refresh_bench: %s\n", what);
    std::exit(1);
}

// The sandbox on a thread of its own; every call into it goes through `run`.
class SandboxThread {
public:
    explicit SandboxThread(sandbox::SandboxOptions options) {
        context_.moveToThread(&thread_);
        thread_.start();
        run([this, options] {
            sandbox_ = new sandbox::Sandbox(options);
            if (!sandbox_->start()) fail("the sandbox cannot listen");
        });
    }
    ~SandboxThread() {
        run([this] { delete sandbox_; });
        thread_.quit();
        thread_.wait();
    }
    template <class F> void run(F f) {
        QMetaObject::invokeMethod(&context_, f, Qt::BlockingQueuedConnection);
    }
    sandbox::Sandbox* operator->() { return sandbox_; }

private:
    QThread thread_;
    QObject context_;
    sandbox::Sandbox* sandbox_ = nullptr;
};

std::vector<Review> manyReviews(int count) {
    std::vector<Review> reviews;
    reviews.reserve(std::size_t(count));
    const DateTime now = DateTime::now();
    for (int i = 0; i < count; ++i) {
        const bool tr = bench::pick(2) == 0;
        Review r{.id = Text("gp:bench" + std::to_string(i) + bench::token(40)),
                 .author = bench::kNames[bench::pick(10)],
                 .stars = 1 + bench::pick(5),
                 .text = Text(bench::sentence(10, 110, tr)),
                 .time = now.addSecs(-3600 - std::int64_t(i) * 120),
                 .language = Text(tr ? "tr" : "en"),
                 .appVersion = Text("2.3." + std::to_string(bench::pick(20))),
                 .device = Text(bench::kDevices[bench::pick(7)])};
        if (bench::pick(10) < 3) r.reply = Text(bench::sentence(20, 120, tr));
        reviews.push_back(std::move(r));
    }
    return reviews;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApp app(argc, argv);
    const int reviewCount = argc >= 2 ? std::max(0, std::atoi(argv[1])) : 200000;
    style::motion::setEnabled(false);

    SandboxThread sandbox({});
    Endpoints endpoints;
    QByteArray clientJson, ascJson, settingsJson;
    sandbox.run([&] {
        endpoints = sandbox->endpoints();
        clientJson = sandbox->clientJson();
        ascJson = sandbox->ascJson();
        settingsJson = sandbox->settingsJson();
    });
    settingsJson.replace("\"language\":\"system\"", "\"language\":\"en\"");
    PlatformRegistry platform;
    platform.urlOpener = std::make_shared<sandbox::ConsentOpener>(endpoints.oauthAuthorize, nullptr);

    // The data directory: a first refresh signs in and stores the account.
    QTemporaryDir dir;
    const auto files = test::await(LocalFiles::openAt(dir.path()));
    test::await(files->writeUtf8(QString::fromLatin1(Repository::settingsFile), settingsJson));
    test::await(files->writeUtf8(QStringLiteral("asc.json"), ascJson, Access::restricted));
    SnapshotPtr first;
    {
        std::unique_ptr<DashboardCubit> cubit(createController(files, platform, endpoints, nullptr));
        test::await(cubit->start());
        test::await(cubit->importClient(QString::fromUtf8(clientJson)));
        test::await(cubit->signIn());
        first = cubit->state().snapshot;
        cubit->close();
    }
    if (!first || first->apps.empty()) fail("the first refresh stored no apps");
    std::vector<AppData> apps = first->apps.vec();
    auto big = std::find_if(apps.begin(), apps.end(),
                            [](const AppData& a) { return a.app.platform == StorePlatform::android; });
    if (big == apps.end()) fail("no Play app");
    const QString bigId = big->app.id.toQString();
    std::vector<Review> reviews = big->reviews.vec();
    for (Review& r : manyReviews(reviewCount))
        reviews.push_back(std::move(r));
    std::sort(reviews.begin(), reviews.end(),
              [](const Review& a, const Review& b) { return a.time > b.time; });
    *big = big->withReviews(List<Review>(std::move(reviews)));
    const Snapshot stored = first->withApps(List<AppData>(std::move(apps)));
    test::await(files->writeUtf8(QString::fromLatin1(Repository::snapshotFile), stored.toJson()));
    first.reset();
    // New reviews wait for the start-up refresh.
    sandbox.run([&] { sandbox->evolve(); });

    // The measured start.
    QMainWindow window;
    window.resize(1440, 875);
    window.show();
    QCoreApplication::processEvents();
    QObject probeTarget;
    Probe probe(&probeTarget);
    app.measuring = true;
    probe.start();
    const Clock::time_point started = Clock::now();
    app.since = started;
    if (qEnvironmentVariableIsSet("VEYRA_BENCH_VERBOSE"))
        if (const double ms = qEnvironmentVariable("VEYRA_BENCH_VERBOSE").toDouble(); ms > 0)
            app.listOver = ms;
    mainWith(&window, platform, endpoints, dir.path());

    // Three parts: the start until the cached data shows; opening the big app's reviews tab,
    // until the refresh starts; the refresh, until 3 s after it ended.
    struct Part {
        const char* name;
        double probeMs = 0, eventMs = 0;
        QString event;
        int over50 = 0;
    };
    std::vector<Part> parts;
    const auto closePart = [&](const char* name) {
        Part p{name, probe.takeLongest(), app.longestMs, app.longestWhat, app.over50};
        app.longestMs = 0, app.longestWhat.clear(), app.over50 = 0;
        parts.push_back(p);
    };
    enum class Stage {
        waitingForData,
        waitingForRefresh,
        refreshing,
        settling
    } stage = Stage::waitingForData;
    Clock::time_point refreshStarted{}, refreshEnded{};
    QTimer poll;
    QEventLoop loop;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* cubit = window.findChild<DashboardCubit*>();
        if (!cubit) return;
        const DashboardState& s = cubit->state();
        // The page is opened as soon as the data shows, and again should the window have gone
        // back to the overview while it settled.
        const auto openPage = [&] {
            auto* shell = window.findChild<Shell*>();
            if (!shell) fail("no shell");
            shell->open(bigId);
            auto* page = window.findChild<app_page::AppPage*>();
            if (!page) fail("no app page");
            page->setTab(app_page::AppPage::reviews);
            app.watched = page->reviewsTab()->view()->viewport();
        };
        if (stage == Stage::waitingForData && s.snapshot && s.phase == Phase::ready) {
            closePart("start until the cached data shows");
            openPage();
            stage = Stage::waitingForRefresh;
            return;
        }
        if (stage != Stage::waitingForData && !window.findChild<app_page::AppPage*>()) openPage();
        if (stage == Stage::waitingForRefresh && s.refreshing) {
            closePart("opening the reviews tab");
            refreshStarted = Clock::now();
            stage = Stage::refreshing;
        }
        if (stage == Stage::refreshing && !s.refreshing) {
            refreshEnded = Clock::now();
            stage = Stage::settling;
        }
        if (stage == Stage::settling && msSince(refreshEnded) > 3000) loop.quit();
        if (msSince(started) > 600000) fail("no end after 10 minutes");
    });
    poll.start(5);
    loop.exec();
    closePart("the refresh, until 3 s after it");
    probe.stop();
    app.measuring = false;
    QCoreApplication::processEvents();

    auto* cubit = window.findChild<DashboardCubit*>();
    const SnapshotPtr after = cubit ? cubit->state().snapshot : nullptr;
    std::size_t shownReviews = 0;
    if (after)
        for (const AppData& a : after->apps)
            if (a.app.id.toQString() == bigId) shownReviews = a.reviews.size();
    auto* page = window.findChild<app_page::AppPage*>();
    const int rows = page ? page->reviewsTab()->model()->rowCount() : -1;
    if (!after || parts.size() != 3) fail("the start-up refresh did not run");
    if (after->errors.size() != 0)
        std::printf("note: the refresh reported %zu source errors\n", after->errors.size());

    std::printf("start-up refresh, %zu reviews in %s (%d rows in the list), 1440×875 offscreen\n",
                shownReviews, qPrintable(bigId), rows);
    std::printf("  longest main-thread stretch (probe wait) and longest single event, by part:\n");
    for (const Part& p : parts)
        std::printf("    %-36s %8.1f ms   %8.1f ms (%s), %d over 50 ms\n", p.name, p.probeMs, p.eventMs,
                    qPrintable(p.event), p.over50);
    std::printf("  during the refresh: longest stretch %.1f ms (goal ≤ 50 ms: %s)\n", parts[2].probeMs,
                parts[2].probeMs <= 50 ? "met" : "missed");
    std::printf("  refresh from %.1f to %.1f ms after the start", msSince(started, refreshStarted),
                msSince(started, refreshEnded));
    if (app.watchedPainted != Clock::time_point{})
        std::printf("; reviews list first painted at %.1f ms", msSince(started, app.watchedPainted));
    std::printf("\n");
    if (qEnvironmentVariableIsSet("VEYRA_BENCH_VERBOSE"))
        for (const auto& l : app.longOnes)
            std::printf("    at %8.1f ms: %7.1f ms in %s\n", l.atMs, l.ms, qPrintable(l.what));
    window.close();
    return 0;
}
