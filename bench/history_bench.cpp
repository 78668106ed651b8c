// The review history at scale: 1,000,000 generated Turkish and English reviews of realistic
// lengths across 200 apps. Prints the first 50 results of one-word and two-word searches
// (median and p95 over rounds) beside a plain scan of the same texts in the same run, the
// database's size against the review texts plus 200 bytes per app-day, and the history write
// of a 200-app refresh (all new, then the next refresh with a few changes).
#include "data/history/history_store.h"
#include "data/history/search_text.h"
#include "snapshot_gen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace veyra;

namespace {

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

qint64 sizeOf(const QString& path) {
    qint64 total = 0;
    for (const char* s : {"", "-wal"})
        total += QFileInfo(path + QLatin1String(s)).size();
    return total;
}

// The plain scan: each folded text checked for every word's prefix at a word start, newest
// first, until 50 are found.
int scan(const std::vector<QString>& folded, const std::vector<QString>& terms) {
    int found = 0;
    for (std::size_t i = folded.size(); i-- > 0 && found < 50;) {
        bool all = true;
        for (const QString& t : terms) {
            const QString& text = folded[i];
            bool hit = false;
            for (qsizetype at = text.indexOf(t); at >= 0; at = text.indexOf(t, at + 1))
                if (at == 0 || !text[at - 1].isLetterOrNumber()) {
                    hit = true;
                    break;
                }
            if (!hit) {
                all = false;
                break;
            }
        }
        found += all;
    }
    return found;
}

QString foldedForScan(const QString& text) {
    // What the index sees: accents stripped and lower case (the scan gets the same folding).
    QString out;
    for (const QString& w : searchTerms(text))
        out += w + QLatin1Char(' ');
    return out;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));

    // The 200-app refresh: 90 days each, 1,500 reviews per app.
    bench::GenerateOptions options;
    options.apps = 200;
    options.reviewsPerApp = 1500;
    const Snapshot refresh = bench::generate(options);
    {
        auto store = HistoryStore::open(dir.filePath(QStringLiteral("refresh.sqlite")));
        QElapsedTimer clock;
        clock.start();
        store->record(refresh);
        const double first = double(clock.nsecsElapsed()) / 1e6;
        // The next refresh: new fetch time, one review in fifty edited, today's figures changed.
        std::vector<AppData> apps;
        for (const AppData& a : refresh.apps) {
            std::vector<Review> reviews(a.reviews.begin(), a.reviews.end());
            for (std::size_t i = 0; i < reviews.size(); i += 50)
                reviews[i].stars = 6 - reviews[i].stars;
            std::vector<InstallDay> days(a.installs.begin(), a.installs.end());
            days.back().installs += 1;
            AppData next = a.withReviews(List<Review>(std::move(reviews)));
            next.installs = List<InstallDay>(std::move(days));
            apps.push_back(std::move(next));
        }
        Snapshot second = refresh.withApps(List<AppData>(std::move(apps)));
        second.fetchedAt = refresh.fetchedAt.addSecs(3 * 3600);
        clock.restart();
        store->record(second);
        const double next = double(clock.nsecsElapsed()) / 1e6;
        std::printf("history write of a 200-app refresh (300,000 reviews, 18,000 app-days): first %.0f ms, "
                    "next refresh %.0f ms\n",
                    first, next);
    }

    // 1,000,000 reviews: 200 apps × 5,000.
    options.reviewsPerApp = 5000;
    bench::rng.seed(7);
    std::vector<AppData> apps;
    std::vector<QString> folded;
    qint64 textBytes = 0;
    std::size_t appDays = 0;
    {
        const Snapshot big = bench::generate(options);
        for (const AppData& a : big.apps) {
            appDays += a.installs.size();
            // Realistic lengths: most short, some long.
            std::vector<Review> reviews;
            for (const Review& r : a.reviews) {
                Review longer = r;
                if (bench::pick(5) == 0)
                    longer.text =
                        Text(r.text.toStdString() + ' ' + bench::sentence(100, 400, bench::pick(2)));
                textBytes += qint64(longer.text.view().size());
                reviews.push_back(std::move(longer));
            }
            apps.push_back(a.withReviews(List<Review>(std::move(reviews))));
        }
        Snapshot s = big.withApps(List<AppData>(apps));
        auto store = HistoryStore::open(path);
        QElapsedTimer clock;
        clock.start();
        store->record(s);
        std::printf("1,000,000 reviews written in %.1f s\n", double(clock.elapsed()) / 1000.0);
    }
    // The scan's texts newest first, as the index lists them.
    std::vector<std::pair<std::int64_t, QString>> byTime;
    for (const AppData& a : apps)
        for (const Review& r : a.reviews)
            byTime.emplace_back(r.time.microsSinceEpoch(), foldedForScan(r.text.toQString()));
    std::sort(byTime.begin(), byTime.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [time, text] : byTime)
        folded.push_back(std::move(text));
    byTime.clear();

    const qint64 bytes = sizeOf(path);
    const double budget = 1.5 * double(textBytes) + 200.0 * double(appDays);
    std::printf(
        "database %.1f MB; review texts %.1f MB; %zu app-days; budget 1.5 × texts + 200 B/app-day = %.1f MB "
        "(%.2f of it)\n",
        double(bytes) / 1e6, double(textBytes) / 1e6, appDays, budget / 1e6, double(bytes) / budget);

    auto store = HistoryStore::open(path);
    const char* queries[] = {"reklamlar", "crashes", "ışık", "kelime bulmaca", "battery drain", "cok guzel"};
    for (const char* q : queries) {
        const QString typed = QString::fromUtf8(q);
        const std::vector<QString> terms = searchTerms(typed);
        std::vector<double> indexMs, scanMs;
        std::size_t hits = 0;
        int scanned = 0;
        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer clock;
            clock.start();
            hits = store->search({.text = typed, .limit = 50}).size();
            indexMs.push_back(double(clock.nsecsElapsed()) / 1e6);
            if (round < std::max(3, rounds / 20)) {
                clock.restart();
                scanned = scan(folded, terms);
                scanMs.push_back(double(clock.nsecsElapsed()) / 1e6);
            }
        }
        std::printf(
            "\"%s\" (%zu words): index %zu hits median %.2f ms p95 %.2f ms; scan %d hits median %.1f ms p95 "
            "%.1f ms\n",
            q, terms.size(), hits, percentile(indexMs, 0.5), percentile(indexMs, 0.95), scanned,
            percentile(scanMs, 0.5), percentile(scanMs, 0.95));
    }
    // A word no review holds: the scan reads every text.
    {
        const QString typed = QStringLiteral("zzyzx");
        std::vector<double> indexMs, scanMs;
        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer clock;
            clock.start();
            store->search({.text = typed, .limit = 50});
            indexMs.push_back(double(clock.nsecsElapsed()) / 1e6);
            if (round < 3) {
                clock.restart();
                scan(folded, searchTerms(typed));
                scanMs.push_back(double(clock.nsecsElapsed()) / 1e6);
            }
        }
        std::printf("\"zzyzx\" (no match): index median %.2f ms p95 %.2f ms; scan median %.1f ms\n",
                    percentile(indexMs, 0.5), percentile(indexMs, 0.95), percentile(scanMs, 0.5));
    }
    return 0;
}
