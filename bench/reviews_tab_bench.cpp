// The reviews tab of an app with 5,000 stored reviews of distinct realistic texts: opening it and
// switching its filters, each measured until every row is laid out (the list lays rows out a batch
// per event-loop turn) and then painted once, against a 16 ms frame. The first open of the process
// (cold: fonts, glyph and layout caches) is reported apart from the later ones.

#include "data/history/history.h"
#include "figures/metrics.h"
#include "kit/await.h"
#include "l10n.h"
#include "paint_gate.h"
#include "snapshot_gen.h"
#include "ui/app_page/app_page.h"
#include "ui/app_page/reviews_list.h"
#include "ui/shots/shot_pages.h"
#include "ui/style/motion.h"
#include "ui/style/theme.h"
#include "ui/style/tokens.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <vector>

using namespace veyra;

namespace {

constexpr double frameMs = 16.0;
constexpr int reviewCount = 5000;

std::shared_ptr<const Snapshot> snapshotWith(int count) {
    std::vector<Review> reviews;
    const DateTime now = DateTime::now();
    for (int i = 0; i < count; ++i) {
        const bool tr = bench::pick(2) == 0;
        Review r;
        r.id = Text(QStringLiteral("review-%1").arg(i));
        r.author = Text(std::string(bench::kNames[bench::pick(10)]) + " " + std::to_string(i));
        r.stars = 1 + bench::pick(5);
        // Mostly a line or two, some a paragraph, a few empty (a rating without text).
        const int kind = bench::pick(10);
        r.text = kind == 0 ? Text()
                           : Text(kind < 8 ? bench::sentence(10, 160, tr) : bench::sentence(200, 600, tr));
        r.time = now.addSecs(-std::int64_t(i) * 3600);
        r.appVersion = Text("1.4." + std::to_string(bench::pick(20)));
        r.device = Text(bench::kDevices[bench::pick(7)]);
        r.language = Text(tr ? "tr" : "en");
        if (bench::pick(3) == 0) r.reply = Text(bench::sentence(20, 200, tr));
        reviews.push_back(r);
    }
    AppData app;
    app.app = PlayApp{"com.example.busy", "Busy", StorePlatform::android, std::nullopt};
    app.status = AppStatus::live;
    app.reviews = std::move(reviews);
    auto s = std::make_shared<Snapshot>();
    s->apps = std::vector<AppData>{app};
    return s;
}

// Whether every shown row has its place: the last one's rectangle is known.
bool laidOut(const app_page::ReviewsView& view) {
    const QAbstractItemModel* model = view.model();
    if (!model) return false;
    const int rows = model->rowCount();
    return rows == 0 || view.visualRect(model->index(rows - 1, 0)).isValid();
}

struct Frame {
    double ms = 0;
    int turns = 0;
};

Frame measured(QWidget& tab, const app_page::ReviewsView& view, QElapsedTimer& timer,
               bench::PaintGate& gate) {
    gate.settleThenPaint({}, [&] { return laidOut(view); });
    return {double(timer.nsecsElapsed()) / 1e6, gate.turns()};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct KeptOpen {
    double firstFrameMs = 0; // the tab shown with the snapshot's reviews, painted once
    double mergedMs = 0;     // until the history's reviews are in and laid out
    double longestTurnMs = 0;
    int rows = 0;
};

// The tab of an app whose snapshot holds 50 reviews over a history that kept `kept` of them
// ("All"): the first frame, then every event-loop turn until the whole list is laid out.
KeptOpen openOverHistory(StillController& controller, const AppData& app, const Metrics& metrics) {
    KeptOpen r;
    QElapsedTimer timer;
    timer.start();
    app_page::ReviewsTab tab(app.app.id.toQString(), &controller);
    tab.resize(1100, 760);
    tab.setData(app, metrics);
    tab.show();
    QCoreApplication::processEvents();
    r.firstFrameMs = double(timer.nsecsElapsed()) / 1e6;
    while (tab.loadingKept() || !laidOut(*tab.view())) {
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        r.longestTurnMs = std::max(r.longestTurnMs, double(turn.nsecsElapsed()) / 1e6);
        if (timer.elapsed() > 120000)
            std::fprintf(stderr, "bench: the kept reviews never came\n"), std::exit(1);
    }
    r.mergedMs = double(timer.nsecsElapsed()) / 1e6;
    r.rows = tab.view()->model()->rowCount();
    return r;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    theme::apply(qapp);
    style::motion::setEnabled(false);
    L10n::setLang(AppLang::en);
    const auto snapshot = snapshotWith(reviewCount);
    const auto metrics = std::make_shared<const Metrics>(snapshot, Range::d90);
    const AppData& app = snapshot->apps[0];
    QTextStream out(stdout);

    const int runs = argc >= 2 ? std::max(2, std::atoi(argv[1])) : 6;
    std::vector<double> opens, switches;
    int openTurns = 0, openRows = 0, scrollMax = 0, openPaints = 0;
    double cold = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        app_page::ReviewsTab tab(QStringLiteral("com.example.busy"));
        tab.resize(1100, 760);
        Frame open;
        {
            // The first show paints on its expose: the open counts those paints too.
            bench::PaintGate loose(tab, false);
            tab.setData(app, *metrics);
            tab.show();
            open = measured(tab, *tab.view(), timer, loose);
            openPaints = loose.earlyPaints();
        }
        bench::PaintGate gate(tab);
        if (run == 0)
            cold = open.ms;
        else
            opens.push_back(open.ms);
        openTurns = open.turns;
        openRows = tab.view()->model()->rowCount();
        scrollMax = tab.view()->verticalScrollBar()->maximum();

        const std::optional<int> filters[] = {3, std::nullopt, 5, 1, std::nullopt};
        for (int round = 0; round < 4; ++round)
            for (auto f : filters) {
                timer.restart();
                tab.setStarFilter(f);
                switches.push_back(measured(tab, *tab.view(), timer, gate).ms);
            }
        timer.restart();
        tab.setUnansweredOnly(true);
        switches.push_back(measured(tab, *tab.view(), timer, gate).ms);
    }
    // Over a history: the snapshot keeps the newest 50, the history all of them.
    QTemporaryDir dir;
    auto history = std::make_shared<History>(dir.path(), [] { return SnapshotPtr(); });
    test::await(history->record(snapshot));
    AppData recent =
        app.withReviews(List<Review>(std::vector<Review>(app.reviews.begin(), app.reviews.begin() + 50)));
    auto small = std::make_shared<Snapshot>(snapshot->withApps(List<AppData>(std::vector<AppData>{recent})));
    DashboardState state;
    state.snapshot = small;
    StillController controller(state);
    controller.setHistory(history);
    const Metrics whole(small, Range::whole);
    std::vector<double> keptFirst, keptMerged, keptTurns;
    int keptRows = 0;
    for (int run = 0; run < runs; ++run) {
        const KeptOpen k = openOverHistory(controller, recent, whole);
        keptFirst.push_back(k.firstFrameMs);
        keptMerged.push_back(k.mergedMs);
        keptTurns.push_back(k.longestTurnMs);
        keptRows = k.rows;
    }

    const auto worst = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
    const auto best = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
    out << QStringLiteral(
               "reviews tab, %1 reviews of distinct texts (90 days: %2 rows shown), to the fully laid-out "
               "list painted once (16 ms budget); %3 runs\n")
               .arg(reviewCount)
               .arg(openRows)
               .arg(runs);
    out << QStringLiteral("  cold first open: %1 ms (ratio %2)\n")
               .arg(cold, 0, 'f', 2)
               .arg(cold / frameMs, 0, 'f', 2);
    out << QStringLiteral(
               "  later opens:     min %1 / median %2 / max %3 ms (median ratio %4); %5 event-loop turns "
               "to lay out (%7 widget paints on the way), scroll range then %6 px\n")
               .arg(best(opens), 0, 'f', 2)
               .arg(median(opens), 0, 'f', 2)
               .arg(worst(opens), 0, 'f', 2)
               .arg(median(opens) / frameMs, 0, 'f', 2)
               .arg(openTurns)
               .arg(scrollMax)
               .arg(openPaints);
    out << QStringLiteral("  filter switch:   min %1 / median %2 / max %3 ms (median ratio %4, worst %5)\n")
               .arg(best(switches), 0, 'f', 2)
               .arg(median(switches), 0, 'f', 2)
               .arg(worst(switches), 0, 'f', 2)
               .arg(median(switches) / frameMs, 0, 'f', 2)
               .arg(worst(switches) / frameMs, 0, 'f', 2);
    out << QStringLiteral("over a history of %1 kept reviews, 50 in the snapshot (All: %2 rows):\n")
               .arg(reviewCount)
               .arg(keptRows);
    out << QStringLiteral(
               "  first frame (the snapshot's reviews): median %1 ms; kept reviews read, merged and "
               "laid out: median %2 ms; longest event-loop turn meanwhile: median %3 / max %4 ms\n")
               .arg(median(keptFirst), 0, 'f', 2)
               .arg(median(keptMerged), 0, 'f', 2)
               .arg(median(keptTurns), 0, 'f', 2)
               .arg(worst(keptTurns), 0, 'f', 2);
    return 0;
}
