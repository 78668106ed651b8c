// The reviews tab of an app with 5,000 stored reviews: opening it and switching its filters,
// each measured to the next painted frame, as ratios to a 16 ms frame.

#include "figures/metrics.h"
#include "l10n.h"
#include "ui/app_page/app_page.h"
#include "ui/style/motion.h"
#include "ui/style/theme.h"
#include "ui/style/tokens.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <algorithm>
#include <vector>

using namespace veyra;

namespace {

constexpr double frameMs = 16.0;

std::shared_ptr<const Snapshot> snapshotWith(int count) {
    static const char* texts[] = {
        "Great app, does what it says.",
        "Crashes every time I open the settings. Please fix this, I have been using it for years and it "
        "was fine until the last update.",
        "", "Too many ads. The premium version should remove them all, but the banner at the bottom stays.",
        "Harika uygulama, çok beğendim!"};
    std::vector<Review> reviews;
    const DateTime now = DateTime::now();
    for (int i = 0; i < count; ++i) {
        Review r;
        r.id = Text(QStringLiteral("review-%1").arg(i));
        r.author = Text(QStringLiteral("User %1").arg(i));
        r.stars = 1 + i % 5;
        r.text = texts[i % 5];
        r.time = now.addSecs(-std::int64_t(i) * 3600);
        r.appVersion = Text("1.4.2");
        r.device = Text("Pixel 7");
        r.language = Text("en_US");
        if (i % 3 == 0) r.reply = Text("Thanks for the feedback!");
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

double paintedMs(QWidget& w, QElapsedTimer& timer) {
    QCoreApplication::processEvents();
    w.repaint();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    theme::apply(qapp);
    style::motion::setEnabled(false);
    L10n::setLang(AppLang::en);
    const auto snapshot = snapshotWith(5000);
    const auto metrics = std::make_shared<const Metrics>(snapshot, Range::d28);
    const AppData& app = snapshot->apps[0];
    QTextStream out(stdout);

    std::vector<double> opens, switches;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        app_page::ReviewsTab tab(QStringLiteral("com.example.busy"));
        tab.resize(1100, 760);
        tab.setData(app, *metrics);
        tab.show();
        opens.push_back(paintedMs(tab, timer));

        const std::optional<int> filters[] = {3, std::nullopt, 5, 1, std::nullopt};
        for (int round = 0; round < 4; ++round)
            for (auto f : filters) {
                timer.restart();
                tab.setStarFilter(f);
                switches.push_back(paintedMs(tab, timer));
            }
        timer.restart();
        tab.setUnansweredOnly(true);
        switches.push_back(paintedMs(tab, timer));
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    auto worst = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
    out << "reviews tab, 5000 reviews, to the next painted frame (16 ms budget)\n";
    out << QStringLiteral("  open:          median %1 ms (ratio %2), worst %3 ms\n")
               .arg(median(opens), 0, 'f', 2)
               .arg(median(opens) / frameMs, 0, 'f', 2)
               .arg(worst(opens), 0, 'f', 2);
    out << QStringLiteral("  filter switch: median %1 ms (ratio %2), worst %3 ms (ratio %4)\n")
               .arg(median(switches), 0, 'f', 2)
               .arg(median(switches) / frameMs, 0, 'f', 2)
               .arg(worst(switches), 0, 'f', 2)
               .arg(worst(switches) / frameMs, 0, 'f', 2);
    return 0;
}
