// The reviews tab of an app with 5,000 stored reviews of distinct realistic texts: opening it and
// switching its filters, each measured until every row is laid out (the list lays rows out a batch
// per event-loop turn) and then painted once, against a 16 ms frame. The first open of the process
// (cold: fonts, glyph and layout caches) is reported apart from the later ones.

#include "figures/metrics.h"
#include "l10n.h"
#include "paint_gate.h"
#include "snapshot_gen.h"
#include "ui/app_page/app_page.h"
#include "ui/app_page/reviews_list.h"
#include "ui/style/motion.h"
#include "ui/style/theme.h"
#include "ui/style/tokens.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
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
    int openTurns = 0, openRows = 0, scrollMax = 0;
    double cold = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        app_page::ReviewsTab tab(QStringLiteral("com.example.busy"));
        tab.resize(1100, 760);
        bench::PaintGate gate(tab);
        tab.setData(app, *metrics);
        tab.show();
        const Frame open = measured(tab, *tab.view(), timer, gate);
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
               "to lay out, scroll range then %6 px\n")
               .arg(best(opens), 0, 'f', 2)
               .arg(median(opens), 0, 'f', 2)
               .arg(worst(opens), 0, 'f', 2)
               .arg(median(opens) / frameMs, 0, 'f', 2)
               .arg(openTurns)
               .arg(scrollMax);
    out << QStringLiteral("  filter switch:   min %1 / median %2 / max %3 ms (median ratio %4, worst %5)\n")
               .arg(best(switches), 0, 'f', 2)
               .arg(median(switches), 0, 'f', 2)
               .arg(worst(switches), 0, 'f', 2)
               .arg(median(switches) / frameMs, 0, 'f', 2)
               .arg(worst(switches) / frameMs, 0, 'f', 2);
    return 0;
}
