// Records one refresh after another into a history database until killed: refresh n sets
// every figure and every review text to n, so a database holding a mix is seen at once.
#include "data/history/history_store.h"

#include <QCoreApplication>
#include <cstdio>

using namespace veyra;

Snapshot round(std::int64_t n) {
    Snapshot s;
    s.fetchedAt = DateTime::fromMicros((1700000000LL + n) * 1000000);
    std::vector<AppData> apps;
    for (int a = 0; a < 20; ++a) {
        AppData app;
        app.app =
            PlayApp{Text("app." + std::to_string(a)), Text("App"), StorePlatform::android, std::nullopt};
        std::vector<InstallDay> days;
        std::vector<Review> reviews;
        for (int d = 0; d < 90; ++d)
            days.push_back({DateTime::fromMicros((1690000000LL + d * 86400) * 1000000), n, n, n});
        for (int r = 0; r < 40; ++r) {
            Review review;
            review.id = Text("r" + std::to_string(r));
            review.stars = 1 + n % 5;
            review.text = Text("round " + std::to_string(n) + " uygulama çöküyor sürekli");
            review.time = DateTime::fromMicros((1690000000LL + r * 3600) * 1000000);
            reviews.push_back(review);
        }
        app.installs = List<InstallDay>(std::move(days));
        app.reviews = List<Review>(std::move(reviews));
        apps.push_back(std::move(app));
    }
    s.apps = List<AppData>(std::move(apps));
    return s;
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    auto store = HistoryStore::open(QString::fromLocal8Bit(argv[1]));
    for (std::int64_t n = 1;; ++n) {
        store->record(round(n));
        if (n == 1) {
            std::fputs("ready\n", stdout);
            std::fflush(stdout);
        }
    }
}
