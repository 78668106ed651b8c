// The review history at scale: 1,000,000 generated Turkish and English reviews of realistic
// lengths across 200 apps. Prints the first 50 results of one-word and two-word searches
// (median and p95 over rounds) beside a plain scan of the same texts in the same run, the
// database's size against the review texts plus 200 bytes per app-day, and the history write
// of a 200-app refresh (all new, then the next refresh with a few changes).
// `history_bench --refresh` instead runs the product's refresh of a 200-app sandbox account
// (in this process, 40 ms a request) twice and sets each refresh's wall time beside the
// history write it includes.
#include "data/history/history_store.h"
#include "data/history/search_text.h"
#include "sandbox_controller.h"
#include "snapshot_gen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>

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

// The results in their order, in one number: the same set and order gives the same digest.
std::uint64_t digest(const std::vector<FoundReview>& results) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const FoundReview& f : results)
        for (const char c :
             f.appId.toStdString() + ':' + f.review.id.toStdString() + ':' + f.review.text.toStdString())
            h = (h ^ std::uint8_t(c)) * 0x100000001b3ULL;
    return h;
}

QString foldedForScan(const QString& text) {
    // What the index sees: accents stripped and lower case (the scan gets the same folding).
    QString out;
    for (const QString& w : searchTerms(text))
        out += w + QLatin1Char(' ');
    return out;
}

// Review words as people write them: a few words very common, most rare (Zipf, s = 1.07), about
// 20,000 distinct words per language; the searched words sit at ranks a real corpus gives them.
class Vocabulary {
public:
    Vocabulary(bool turkish, std::uint64_t seed) : rng_(seed) {
        static const char* const trCommon[] = {
            "bir",          "ve",          "çok",       "bu",      "da",       "güzel", "ama",
            "uygulama",     "için",        "oyun",      "daha",    "gibi",     "var",   "harika",
            "değil",        "ben",         "her",       "en",      "olarak",   "sonra", "reklam",
            "güncelleme",   "teşekkürler", "süper",     "berbat",  "neden",    "artık", "hiç",
            "tavsiye",      "ederim",      "açılmıyor", "donuyor", "beğendim", "kötü",  "iyi",
            "şikayetçiyim", "fazla",       "zaman",     "lütfen",  "düzeltin", "puan",  "verdim",
            "yıldız"};
        static const char* const enCommon[] = {
            "the",   "and",      "i",       "it",        "to",    "a",      "is",     "this", "app",
            "game",  "but",      "of",      "for",       "great", "love",   "my",     "not",  "good",
            "so",    "very",     "you",     "fun",       "ads",   "update", "please", "fix",  "after",
            "too",   "many",     "would",   "recommend", "works", "fine",   "stars",  "time", "every",
            "keeps", "crashing", "useless", "best",      "ever",  "easy",   "use"};
        const auto& common = turkish ? trCommon : enCommon;
        for (const char* w : common)
            words_.emplace_back(w);
        // Made-up words from the language's syllables fill the long tail.
        static const char* const trSyllables[] = {"ka", "le",  "mi",  "yor", "lar", "ler", "dı",
                                                  "ğı", "şe",  "çi",  "ö",   "ü",   "ma",  "sı",
                                                  "nı", "ken", "bul", "tır", "gü",  "dö"};
        static const char* const enSyllables[] = {"ba",  "ter", "ing", "con",  "ed", "tion",
                                                  "re",  "pro", "ly",  "ment", "ex", "pe",
                                                  "sta", "dis", "or",  "al",   "un", "ca"};
        const auto& syllables = turkish ? trSyllables : enSyllables;
        const std::size_t n = turkish ? std::size(trSyllables) : std::size(enSyllables);
        std::set<std::string> seen(words_.begin(), words_.end());
        while (words_.size() < 20000) {
            std::string w;
            const int parts = 2 + int(rng_() % 3);
            for (int i = 0; i < parts; ++i)
                w += syllables[rng_() % n];
            if (seen.insert(w).second) words_.push_back(w);
        }
        // The searched words at the ranks a real corpus gives them.
        const auto place = [&](const char* word, std::size_t rank) {
            words_.insert(words_.begin() + std::ptrdiff_t(rank), word);
        };
        if (turkish) {
            place("reklamlar", 60);
            place("bulmaca", 400);
            place("kelime", 700);
            place("ışık", 1500);
            place("cok", 5000); // typed without its accents by some
        } else {
            place("crashes", 80);
            place("battery", 300);
            place("drain", 1200);
        }
        std::vector<double> weights;
        for (std::size_t r = 0; r < words_.size(); ++r)
            weights.push_back(1.0 / std::pow(double(r + 1), 1.07));
        pick_ = std::discrete_distribution<std::size_t>(weights.begin(), weights.end());
    }

    // A review of `minLen` to `maxLen` bytes.
    std::string text(int minLen, int maxLen) {
        const int target = minLen + int(rng_() % std::uint64_t(maxLen - minLen + 1));
        std::string s;
        while (int(s.size()) < target) {
            if (!s.empty()) s += (rng_() % 9 == 0) ? ". " : " ";
            s += words_[pick_(rng_)];
        }
        return s;
    }
    std::size_t size() const { return words_.size(); }

private:
    std::mt19937_64 rng_;
    std::vector<std::string> words_;
    std::discrete_distribution<std::size_t> pick_;
};

// The same reviews with realistic texts: most short, a fifth long.
std::vector<Review> withRealisticTexts(const List<Review>& reviews, Vocabulary& tr, Vocabulary& en,
                                       std::mt19937_64& rng, qint64* textBytes) {
    std::vector<Review> out;
    out.reserve(reviews.size());
    for (const Review& r : reviews) {
        Review next = r;
        Vocabulary& words = rng() % 3 == 0 ? tr : en;
        next.text = Text(rng() % 5 == 0 ? words.text(100, 500) : words.text(10, 110));
        if (textBytes) *textBytes += qint64(next.text.view().size());
        out.push_back(std::move(next));
    }
    return out;
}

// The refresh's wall time (sign-in excluded, the history write included: the refresh ends when
// the history holds it) and, of it, the history write as the history's worker timed it.
int refreshBesideWrite() {
    sandbox::SandboxOptions options;
    options.apps = 200;
    options.latencyMs = 40;
    sandbox::Sandbox sandbox(options);
    if (!sandbox.start()) {
        std::printf("sandbox cannot listen\n");
        return 1;
    }
    QTemporaryDir dir;
    const std::unique_ptr<DashboardCubit> cubit = bench::controllerFor(sandbox, dir);
    QElapsedTimer clock;
    double wallMs = -1;
    bool refreshing = false;
    QObject::connect(cubit.get(), &DashboardCubit::stateChanged, [&](const DashboardState& s) {
        if (!refreshing && s.refreshing)
            clock.start();
        else if (refreshing && !s.refreshing && wallMs < 0)
            wallMs = double(clock.nsecsElapsed()) / 1e6;
        refreshing = s.refreshing;
    });
    const auto report = [&](const char* which) {
        const DashboardState s = cubit->state();
        const auto history = cubit->repository()->history();
        const std::optional<double> write = history ? history->lastRecordMs() : std::nullopt;
        if (wallMs < 0 || !write || !s.snapshot || s.snapshot->errors.size() != 0) {
            std::printf("%s refresh did not complete cleanly\n", which);
            return false;
        }
        std::size_t reviews = 0;
        for (const AppData& a : s.snapshot->apps)
            reviews += a.reviews.size();
        std::printf(
            "%s refresh of %zu apps (%zu reviews): wall %.2f s, history write %.0f ms = %.2f %% of it\n",
            which, s.snapshot->apps.size(), reviews, wallMs / 1000.0, *write, 100.0 * *write / wallMs);
        std::fflush(stdout);
        return true;
    };
    test::await(cubit->signIn(), 3600 * 1000); // the sign-in runs the first refresh
    if (!report("first")) return 1;
    // The reports import the first refresh starts writes to the history too: done before the next.
    test::await(cubit->repository()->backfilled(), 3600 * 1000);
    sandbox.evolve();
    wallMs = -1;
    test::await(cubit->refresh(), 3600 * 1000);
    const bool clean = report("next");
    cubit->close();
    return clean ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--refresh") == 0) return refreshBesideWrite();
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
    QTemporaryDir dir;
    // VEYRA_HISTORY_DB keeps the 1,000,000-review database at a path and reuses it when it is there
    // (opened, so migrated, by this build).
    const QString kept = qEnvironmentVariable("VEYRA_HISTORY_DB");
    const QString path = kept.isEmpty() ? dir.filePath(QStringLiteral("history.sqlite")) : kept;
    const bool reuse = !kept.isEmpty() && QFileInfo::exists(kept);

    // The 200-app refresh: 90 days each, 1,500 reviews per app.
    bench::GenerateOptions options;
    options.apps = 200;
    options.reviewsPerApp = 1500;
    Vocabulary tr(true, 11), en(false, 12);
    std::mt19937_64 textRng(13);
    std::printf("vocabulary: %zu Turkish and %zu English words\n", tr.size(), en.size());
    Snapshot refresh = bench::generate(options);
    {
        std::vector<AppData> apps;
        for (const AppData& a : refresh.apps)
            apps.push_back(
                a.withReviews(List<Review>(withRealisticTexts(a.reviews, tr, en, textRng, nullptr))));
        refresh = refresh.withApps(List<AppData>(std::move(apps)));
    }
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
            std::vector<Review> reviews = withRealisticTexts(a.reviews, tr, en, textRng, &textBytes);
            apps.push_back(a.withReviews(List<Review>(std::move(reviews))));
        }
        Snapshot s = big.withApps(List<AppData>(apps));
        QElapsedTimer clock;
        clock.start();
        auto store = HistoryStore::open(path);
        if (reuse) {
            std::printf("1,000,000 reviews kept in %s, opened in %.1f s\n", qPrintable(path),
                        double(clock.elapsed()) / 1000.0);
            // Kept reviews the same as written are recognised by their signatures and not written
            // again: seconds, where writing them took tens.
            clock.restart();
            store->record(s);
            std::printf("the same reviews recorded again in %.1f s\n", double(clock.elapsed()) / 1000.0);
        } else {
            store->record(s);
            std::printf("1,000,000 reviews written in %.1f s\n", double(clock.elapsed()) / 1000.0);
        }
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
    const char* queries[] = {"reklamlar",     "crashes",   "ışık",    "kelime bulmaca",
                             "battery drain", "cok guzel", "the app", "great game"};
    for (const char* q : queries) {
        const QString typed = QString::fromUtf8(q);
        const std::vector<QString> terms = searchTerms(typed);
        std::vector<double> indexMs, scanMs;
        std::size_t hits = 0;
        std::uint64_t found = 0;
        int scanned = 0;
        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer clock;
            clock.start();
            const std::vector<FoundReview> results = store->search({.text = typed, .limit = 50});
            indexMs.push_back(double(clock.nsecsElapsed()) / 1e6);
            hits = results.size();
            found = digest(results);
            if (round < std::max(3, rounds / 20)) {
                clock.restart();
                scanned = scan(folded, terms);
                scanMs.push_back(double(clock.nsecsElapsed()) / 1e6);
            }
        }
        std::printf(
            "\"%s\" (%zu words): index %zu hits (%08llx) min %.2f median %.2f ms p95 %.2f ms; scan %d "
            "hits median %.1f ms p95 %.1f ms\n",
            q, terms.size(), hits, (unsigned long long)(found & 0xffffffffULL), percentile(indexMs, 0),
            percentile(indexMs, 0.5), percentile(indexMs, 0.95), scanned, percentile(scanMs, 0.5),
            percentile(scanMs, 0.95));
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
    // The reviews tab's read of one app's kept reviews, newest first: one pass over the rows.
    {
        std::vector<double> ms;
        std::size_t kept = 0;
        for (int round = 0; round < std::max(3, rounds / 4); ++round) {
            QElapsedTimer clock;
            clock.start();
            kept = store->appReviews(apps.front().app.id.view(), DateTime::fromMicros(0)).size();
            ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        std::printf("one app's kept reviews (%zu, appReviews): median %.1f ms p95 %.1f ms\n", kept,
                    percentile(ms, 0.5), percentile(ms, 0.95));
    }
    return 0;
}
