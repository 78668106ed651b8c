// The window against the frame budget and the start-up against python3's json module.
//   shell_bench [--apps N,N,...] [ROUNDS [PNG]]
//                                    a 200-app (or N-app), 90-day snapshot in the real window
//                                    (1440×875, offscreen, animations off): a range switch, a
//                                    refresh that changes one app and one search keystroke, each
//                                    from the change to the end of its one painted frame, against
//                                    16 ms; with several counts, how each grows against the first;
//                                    PNG keeps the last frame, to see what was measured
//   shell_bench --year [ROUNDS]      200 apps with a history of two years: the first "1 year"
//                                    (read from the history and joined) and a warm switch to a
//                                    year already loaded, each to its painted frame, against 16 ms
//   shell_bench --startup [ROUNDS]   the realistic snapshot (~28 MB) in a data directory: process
//                                    start to the first painted overview frame, paired round by
//                                    round with Debian's `/usr/bin/python3 -c 'import json;
//                                    json.load(open(F))'` (not a python3 found on PATH),
//                                    and the window's memory against an empty window's
// The two modes below are the children --startup spawns.
//   shell_bench --first-frame DIR    starts the window on DIR, prints at its first overview frame
//   shell_bench --empty-window       an empty window of the same size, for the toolkit's floor
#include "data/history/history.h"
#include "data/repository.h"
#include "data/store/local_files.h"
#include "kit/await.h"
#include "l10n.h"
#include "paint_gate.h"
#include "proc_status.h"
#include "snapshot_gen.h"
#include "ui/overview/overview_page.h"
#include "ui/shell/shell.h"
#include "ui/shell/sidebar.h"
#include "ui/shell/veyra_app.h"
#include "ui/shots/shot_pages.h"
#include "ui/style/theme.h"
#include "ui/style/tokens.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <boost/json.hpp>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

using namespace veyra;

namespace {

constexpr double frameMs = 16.0;
// Debian's interpreter by its path: a python3 earlier on PATH may be a wrapper that adds its own start-up.
constexpr const char* pythonPath = "/usr/bin/python3";
constexpr int windowWidth = 1440, windowHeight = 875;

// Nearest-rank percentile.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const std::size_t rank = std::size_t(std::ceil(p / 100.0 * double(v.size())));
    return v[std::max<std::size_t>(rank, 1) - 1];
}

void prepareToolkit(QApplication& app) {
    theme::apply(app);
    style::motion::setEnabled(false);
}

void fail(const char* what) {
    std::fprintf(stderr, "shell_bench: %s\n", what);
    std::exit(1);
}

// ---- the three changes against one frame ----

using bench::PaintGate;

// Untimed: the first show paints on its expose, outside any gate.
void paintFrame(QWidget& window) {
    QCoreApplication::processEvents();
    window.repaint();
}

struct Timing {
    std::vector<double> frame;  // the change to the end of the painted frame
    std::vector<double> change; // the part before painting: the slot and the pending events
    int framesWithoutPaint = 0;
};

void timedFrame(QWidget& window, Timing& into, const std::function<void()>& change) {
    PaintGate gate(window);
    QElapsedTimer t;
    t.start();
    change();
    const int paints = gate.settleThenPaint([&] { into.change.push_back(double(t.nsecsElapsed()) / 1e6); });
    into.frame.push_back(double(t.nsecsElapsed()) / 1e6);
    if (paints == 0) ++into.framesWithoutPaint;
}

void report(const char* name, const Timing& t) {
    const double med = percentile(t.frame, 50), p90 = percentile(t.frame, 90);
    std::printf(
        "  %-26s min %7.2f  median %7.2f ms (%.2fx of 16 ms)  p90 %7.2f ms (%.2fx)  max %7.2f ms  %s\n"
        "  %-26s median %7.2f ms before painting, %7.2f ms painting; %d of %zu frames painted nothing\n",
        name, percentile(t.frame, 0), med, med / frameMs, p90, p90 / frameMs, percentile(t.frame, 100),
        med <= frameMs && p90 <= frameMs ? "goal met" : "goal missed", "", percentile(t.change, 50),
        med - percentile(t.change, 50), t.framesWithoutPaint, t.frame.size());
}

struct SizeFigures {
    int apps = 0;
    double range = 0, refresh = 0; // medians
};

// The same snapshot with app `index`'s installs changed: a new app record and a new app list,
// everything else shared.
SnapshotPtr withOneAppChanged(const SnapshotPtr& base, std::size_t index, int round) {
    std::vector<AppData> apps = base->apps.vec();
    AppData& app = apps[index];
    std::vector<InstallDay> installs = app.installs.vec();
    if (installs.empty()) fail("generated app without installs");
    installs.back().installs += 1 + round;
    app.installs = List<InstallDay>(std::move(installs));
    return std::make_shared<const Snapshot>(base->withApps(List<AppData>(std::move(apps))));
}

// `appCount` apps and as many AdMob apps, 90 days up to today, 50 reviews each.
SnapshotPtr untilToday(int appCount) {
    const QDate today = QDate::currentDate();
    const auto snapshot = std::make_shared<const Snapshot>(bench::generate({.apps = appCount,
                                                                            .reviewsPerApp = 50,
                                                                            .admobApps = appCount,
                                                                            .year = today.year(),
                                                                            .month = today.month(),
                                                                            .day = today.day()}));
    return snapshot;
}

SizeFigures frames(int rounds, const QString& png, int appCount) {
    const SnapshotPtr snapshot = untilToday(appCount);
    DashboardState state;
    state.phase = Phase::ready;
    state.snapshot = snapshot;
    StillController controller(state);
    VeyraApp window(&controller);
    window.resize(windowWidth, windowHeight);
    window.show();
    paintFrame(window);
    Shell* shell = window.findChild<Shell*>();
    if (!shell || !shell->overview() || !shell->overview()->isVisible()) fail("the overview is not shown");
    QLineEdit* search = shell->sidebar()->search();

    // One untimed pass of each so first-use costs (fonts, glyph caches) stay out of the figures.
    Timing warmUp, range, refresh, keystroke;
    for (int i = 0; i < 3; ++i) // the snapshot's ranges: the long ones read the history (--year)
        timedFrame(window, warmUp, [&] { shell->setRange(Range::all()[std::size_t(i)]); });

    for (int i = 0; i < rounds; ++i) {
        // Each switch goes to a range other than the shown one (7 → 28 → 90 → 7 …).
        const Range next = Range::all()[std::size_t(i % 3)];
        timedFrame(window, range, [&] { shell->setRange(next); });
    }
    shell->setRange(Range::d28);
    paintFrame(window);

    SnapshotPtr current = snapshot;
    for (int i = 0; i < rounds; ++i) {
        // The controller's work (a new snapshot) stays outside the figure; the window's does not.
        current = withOneAppChanged(current, std::size_t(i * 37) % current->apps.size(), i);
        const DashboardState nextState = controller.state().copyWith({.snapshot = current});
        timedFrame(window, refresh, [&] { controller.setState(nextState); });
    }

    // Typing a query one key at a time, then taking it back one backspace at a time.
    const QString query = QStringLiteral("kelime avı 1");
    std::vector<QString> texts;
    for (qsizetype n = 1; n <= query.size(); ++n)
        texts.push_back(query.left(n));
    for (qsizetype n = query.size() - 1; n >= 0; --n)
        texts.push_back(query.left(n));
    for (int i = 0; i < rounds; ++i) {
        const QString& text = texts[std::size_t(i) % texts.size()];
        timedFrame(window, keystroke, [&] { search->setText(text); });
    }
    if (!shell->overview()->isVisible()) fail("the overview went away during the run");
    if (!png.isEmpty() && !window.grab().save(png)) fail("cannot write the picture");

    std::printf("window %d×%d offscreen, animations off, %zu apps × 90 days, %d reviews per app, %d rounds;\n"
                "a frame = the change, its pending events delivered with paint requests held back, then one\n"
                "paint of what they asked for (the window's own update request, sent once)\n",
                windowWidth, windowHeight, snapshot->apps.size(), 50, rounds);
    report("range switch", range);
    report("refresh changing one app", refresh);
    report("one search keystroke", keystroke);
    std::fflush(stdout);
    return {appCount, percentile(range.frame, 50), percentile(refresh.frame, 50)};
}

// ---- the "1 year" range from the history ----

// The snapshot with every day list reaching two years back: what a history of two years of
// refreshes holds.
SnapshotPtr twoYears(const SnapshotPtr& base) {
    std::vector<AppData> apps = base->apps.vec();
    const auto older = [](const auto& days) {
        using Day = typename std::decay_t<decltype(days)>::value_type;
        std::vector<Day> out;
        for (int block = 8; block >= 1; --block) // eight earlier copies of the 90 days
            for (Day d : days) {
                d.day = d.day.addSecs(-std::int64_t(block) * 90 * 86400);
                out.push_back(d);
            }
        out.insert(out.end(), days.begin(), days.end());
        return out;
    };
    for (AppData& a : apps) {
        a.installs = List<InstallDay>(older(a.installs));
        a.vitals = List<VitalsDay>(older(a.vitals));
    }
    Snapshot s = base->withApps(List<AppData>(std::move(apps)));
    s.revenue = List<RevenueDay>(older(base->revenue));
    return std::make_shared<const Snapshot>(std::move(s));
}

// The window shown over a state and the history in `dir`.
struct OverHistory {
    StillController controller;
    VeyraApp window;
    Shell* shell;
    OverHistory(const DashboardState& state, const QString& dir) : controller(state), window(&controller) {
        // Asked only when a long range is picked.
        controller.setHistory(
            std::make_shared<History>(dir, [snapshot = state.snapshot] { return snapshot; }));
        window.resize(windowWidth, windowHeight);
        window.show();
        paintFrame(window);
        shell = window.findChild<Shell*>();
    }
};

int yearSwitch(int rounds, int appCount) {
    const SnapshotPtr snapshot = untilToday(appCount);
    QTemporaryDir dir;
    if (!dir.isValid()) fail("no temporary directory");
    {
        QElapsedTimer t;
        t.start();
        auto store = HistoryStore::open(dir.filePath(QString::fromLatin1(HistoryStore::fileName)));
        store->record(*twoYears(snapshot));
        std::printf("history of %d apps × 810 days written in %.0f ms\n", appCount, double(t.elapsed()));
    }
    DashboardState state;
    state.phase = Phase::ready;
    state.snapshot = snapshot;

    // Cold: the first "1 year" of a run (the history opened, read and joined), to its painted
    // frame; a new window and history each round.
    Timing cold;
    for (int r = 0; r < std::min(rounds, 5); ++r) {
        OverHistory w(state, dir.path());
        Shell* shell = w.shell;
        PaintGate gate(w.window);
        QElapsedTimer t;
        t.start();
        shell->setRange(Range::year);
        const int paints =
            gate.settleThenPaint([&] { cold.change.push_back(double(t.nsecsElapsed()) / 1e6); },
                                 [&] { return shell->range() == Range::year; });
        cold.frame.push_back(double(t.nsecsElapsed()) / 1e6);
        if (paints == 0) ++cold.framesWithoutPaint;
    }

    // Warm: switches between 28 days and a year already loaded.
    OverHistory w(state, dir.path());
    VeyraApp& window = w.window;
    Shell* shell = w.shell;
    Timing untimed, warm, days28;
    shell->setRange(Range::year);
    while (shell->range() != Range::year)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    timedFrame(window, untimed, [&] { shell->setRange(Range::d28); });
    timedFrame(window, untimed, [&] { shell->setRange(Range::year); });
    for (int i = 0; i < rounds; ++i) {
        timedFrame(window, days28, [&] { shell->setRange(Range::d28); });
        timedFrame(window, warm, [&] { shell->setRange(Range::year); });
        if (shell->range() != Range::year || shell->loadingRange())
            fail("a warm switch read the history again");
    }
    std::printf(
        "window %d×%d offscreen, animations off, %d apps, the snapshot's 90 days and a history of two\n"
        "years and more; %d rounds (cold: %zu, each a new window and history)\n",
        windowWidth, windowHeight, appCount, rounds, cold.frame.size());
    report("1 year, cold (first read)", cold);
    report("1 year, warm (28 d → 1 y)", warm);
    report("28 days (1 y → 28 d)", days28);
    std::fflush(stdout);
    return 0;
}

// ---- start-up ----

// Notes the end of the first frame that painted the overview: the paint of any part of the
// page marks the frame, the return of the window's event that carried it ends it.
class FirstFrameApp : public QApplication {
public:
    using QApplication::QApplication;
    QWidget* window = nullptr;
    std::function<void()> onFrame;

    bool notify(QObject* receiver, QEvent* event) override {
        const bool paint = event->type() == QEvent::Paint && window && !done_ && receiver->isWidgetType() &&
                           isOverviewPart(static_cast<QWidget*>(receiver));
        const bool result = QApplication::notify(receiver, event);
        if (paint) painted_ = true;
        if (painted_ && !done_ && (receiver == window || receiver == window->windowHandle())) {
            done_ = true;
            onFrame();
        }
        return result;
    }

private:
    static bool isOverviewPart(QWidget* w) {
        for (; w; w = w->parentWidget())
            if (qobject_cast<OverviewPage*>(w)) return true;
        return false;
    }
    bool painted_ = false;
    bool done_ = false;
};

// Start-up as the program does it (the settings, then the cached snapshot from the data
// directory), minus signing in: the window shows the stored data in the ready phase.
int firstFrame(int argc, char** argv, const QString& dir) {
    QElapsedTimer sinceMain;
    sinceMain.start();
    FirstFrameApp app(argc, argv);
    prepareToolkit(app);
    QMainWindow window;
    window.resize(windowWidth, windowHeight);
    window.show();
    app.window = &window;

    auto files = test::await(LocalFiles::openAt(dir));
    auto repository = std::make_shared<Repository>(files);
    const Settings settings = test::await(repository->settings());
    L10n::setLang(L10n::resolve(settings.language.view()));
    SnapshotPtr snapshot = test::await(repository->cached());
    if (!snapshot) fail("no snapshot in the data directory");
    DashboardState state;
    state.phase = Phase::ready;
    state.settings = settings;
    state.snapshot = std::move(snapshot);
    StillController controller(state);
    app.onFrame = [&] {
        std::printf("frame %.3f %ld %ld\n", double(sinceMain.nsecsElapsed()) / 1e6, bench::statusKb("VmRSS:"),
                    bench::statusKb("VmHWM:"));
        std::fflush(stdout);
        QCoreApplication::exit(0);
    };
    window.setCentralWidget(new VeyraApp(&controller));
    return app.exec();
}

int emptyWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    prepareToolkit(app);
    QMainWindow window;
    window.resize(windowWidth, windowHeight);
    window.show();
    paintFrame(window);
    std::printf("empty %ld %ld\n", bench::statusKb("VmRSS:"), bench::statusKb("VmHWM:"));
    return 0;
}

struct Child {
    double ms = 0;
    QList<QByteArray> fields;
};

// Runs a program and times it from its start to its first line of output, or to its exit
// when `untilLine` is false.
Child run(const QString& program, const QStringList& args, bool untilLine) {
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForStarted()) fail("a child did not start");
    Child c;
    if (untilLine) {
        while (!p.canReadLine())
            if (!p.waitForReadyRead(120000)) {
                std::fprintf(stderr, "%s\n", p.readAllStandardError().constData());
                fail("a child stopped before its first frame");
            }
        c.ms = double(t.nsecsElapsed()) / 1e6;
        c.fields = p.readLine().trimmed().split(' ');
        p.waitForFinished(120000);
    } else {
        p.waitForFinished(120000);
        c.ms = double(t.nsecsElapsed()) / 1e6;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s\n", p.readAllStandardError().constData());
        fail("a child failed");
    }
    return c;
}

int startup(int rounds) {
    QTemporaryDir dir;
    if (!dir.isValid()) fail("no temporary directory");
    const QString file = dir.filePath(QString::fromLatin1(Repository::snapshotFile));
    {
        const QByteArray json = bench::generate({}).toJson();
        const std::string settings = boost::json::serialize(Settings{}.toJson());
        QFile out(file), settingsOut(dir.filePath(QString::fromLatin1(Repository::settingsFile)));
        if (!out.open(QIODevice::WriteOnly) || out.write(json) != json.size() ||
            !settingsOut.open(QIODevice::WriteOnly) ||
            settingsOut.write(settings.data(), qint64(settings.size())) != qint64(settings.size()))
            fail("cannot write the data directory");
    }
    const double fileMb = double(QFileInfo(file).size()) / 1e6;
    const QString self = QCoreApplication::applicationFilePath();
    const QStringList python{
        QStringLiteral("-c"),
        QStringLiteral("import json; json.load(open(%1))").arg(QString::fromLatin1("'") + file + "'")};

    std::vector<double> frame, py, ratio, rssMb, hwmMb;
    for (int r = 0; r < rounds; ++r) {
        // Which goes first alternates, so neither always meets the warmer cache.
        double p = 0;
        if (r % 2) p = run(QString::fromLatin1(pythonPath), python, false).ms;
        const Child c = run(self, {QStringLiteral("--first-frame"), dir.path()}, true);
        if (!(r % 2)) p = run(QString::fromLatin1(pythonPath), python, false).ms;
        if (c.fields.size() != 4 || c.fields[0] != "frame") fail("unexpected output from the window");
        frame.push_back(c.ms), py.push_back(p), ratio.push_back(c.ms / p);
        rssMb.push_back(c.fields[2].toDouble() / 1e3), hwmMb.push_back(c.fields[3].toDouble() / 1e3);
    }
    std::vector<double> emptyRss, emptyHwm;
    for (int r = 0; r < std::min(rounds, 5); ++r) {
        const Child e = run(self, {QStringLiteral("--empty-window")}, true);
        if (e.fields.size() != 3 || e.fields[0] != "empty") fail("unexpected output from the empty window");
        emptyRss.push_back(e.fields[1].toDouble() / 1e3), emptyHwm.push_back(e.fields[2].toDouble() / 1e3);
    }
    const double floorMb = percentile(emptyRss, 50), budget = floorMb + 1.5 * fileMb;
    const double rss = percentile(rssMb, 50), hwm = percentile(hwmMb, 50), ratioMed = percentile(ratio, 50);
    std::printf("snapshot %.2f MB, %d paired rounds (alternating order), medians; the ratio is the median of "
                "the per-round ratios\n",
                fileMb, rounds);
    std::printf("  process start to the end of the first painted overview frame %8.2f ms\n",
                percentile(frame, 50));
    std::printf("  /usr/bin/python3 json.load of the same file, start to exit     %8.2f ms\n",
                percentile(py, 50));
    std::printf("  first frame / python  %.2fx (goal < 1.0: %s)\n", ratioMed,
                ratioMed < 1.0 ? "met" : "missed");
    std::printf(
        "  RSS at the first frame %.1f MB (peak VmHWM %.1f MB); empty window %.1f MB (peak %.1f MB)\n", rss,
        hwm, floorMb, percentile(emptyHwm, 50));
    std::printf("  budget empty + 1.5 × file = %.1f MB: RSS %.2fx of it (%s), peak %.2fx (%s)\n", budget,
                rss / budget, rss < budget ? "met" : "missed", hwm / budget, hwm < budget ? "met" : "missed");
    std::printf("  over the empty window: RSS %.2fx the file, peak %.2fx\n", (rss - floorMb) / fileMb,
                (hwm - floorMb) / fileMb);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // A benchmark of the window's own work: never a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 3 && std::strcmp(argv[1], "--first-frame") == 0)
        return firstFrame(argc, argv, QString::fromLocal8Bit(argv[2]));
    if (argc == 2 && std::strcmp(argv[1], "--empty-window") == 0) return emptyWindow(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "--year") == 0) {
        QApplication app(argc, argv);
        prepareToolkit(app);
        return yearSwitch(argc >= 3 ? std::max(1, std::atoi(argv[2])) : 50, 200);
    }
    if (argc >= 2 && std::strcmp(argv[1], "--startup") == 0) {
        QApplication app(argc, argv);
        return startup(argc >= 3 ? std::max(1, std::atoi(argv[2])) : 9);
    }
    QApplication app(argc, argv);
    prepareToolkit(app);
    // shell_bench [--apps N,N,...] [ROUNDS [PNG]]
    std::vector<int> sizes{200};
    int first = 1;
    if (argc >= 3 && std::strcmp(argv[1], "--apps") == 0) {
        sizes.clear();
        for (const QByteArray& n : QByteArray(argv[2]).split(','))
            if (n.toInt() > 0) sizes.push_back(n.toInt());
        if (sizes.empty()) fail("--apps takes counts such as 200,1000,2000");
        first = 3;
    }
    const int rounds = argc > first ? std::max(1, std::atoi(argv[first])) : 50;
    const QString png = argc > first + 1 ? QString::fromLocal8Bit(argv[first + 1]) : QString();
    std::vector<SizeFigures> figures;
    for (int n : sizes)
        figures.push_back(frames(rounds, png, n));
    if (figures.size() > 1) {
        // Linear growth keeps each ratio near the ratio of the counts.
        std::printf("growth against %d apps (median frame):\n", figures[0].apps);
        for (const SizeFigures& f : figures)
            std::printf(
                "  %5d apps (%5.1fx the apps)  range switch %8.2f ms = %6.2fx   one-app refresh %8.2f ms = "
                "%6.2fx\n",
                f.apps, double(f.apps) / figures[0].apps, f.range, f.range / figures[0].range, f.refresh,
                f.refresh / figures[0].refresh);
    }
    return 0;
}
