// Reading and writing a large "snapshot.json", and the memory the loaded snapshot takes.
//   snapshot_bench --generate FILE   writes a realistic large snapshot to FILE
//   snapshot_bench --file FILE       measures memory (printed to stderr) and runs the benchmarks
// bench/snapshot_vs_python.sh runs both and sets the figures against python3's json module.
#include "data/model/models.h"

#include <QByteArray>
#include <QFile>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <random>

using namespace veyra;

namespace {

const char* const kTrWords[] = {
    "harika",    "uygulama",     "çok",       "güzel",      "ama",        "reklamlar",
    "fazla",     "şikayetçiyim", "oyun",      "donuyor",    "güncelleme", "sonrası",
    "açılmıyor", "teşekkürler",  "süper",     "kesinlikle", "tavsiye",    "ederim",
    "ışık",      "ğüşıöç",       "kelime",    "bulmaca",    "seviyeler",  "zorlaşıyor",
    "İstanbul",  "öğretici",     "eğlenceli", "👍",          "🎯",          "😡"};
const char* const kEnWords[] = {
    "great",  "app", "but",  "too",   "many",    "ads",       "crashes", "after", "the",    "update",
    "love",   "it",  "five", "stars", "would",   "recommend", "levels",  "are",   "hard",   "fun",
    "please", "fix", "dark", "mode",  "battery", "drain",     "works",   "fine",  "❤️", "🙂"};
const char* const kNames[] = {"Ayşe Yılmaz", "Mehmet Öztürk", "Şule Işık",    "Çağrı Güneş",   "John Smith",
                              "Emily Clark", "Oğuz Kaya",     "Zeynep Çelik", "A Google user", "Max Müller"};
const char* const kDevices[] = {"a52q", "OnePlus9Pro", "redfin", "SM-G991B", "star2lte", "beyond1", "marlin"};
const char* const kCountries[] = {"TR", "US", "DE", "GB", "FR", "IT", "ES", "NL", "BR", "IN",
                                  "RU", "JP", "KR", "MX", "CA", "AU", "PL", "SE", "NO", "FI",
                                  "DK", "AT", "CH", "BE", "PT", "GR", "RO", "HU", "CZ", "UA",
                                  "AZ", "SA", "AE", "EG", "ZA", "NG", "ID", "TH", "VN", "PH"};

std::mt19937_64 rng(42);
int pick(int n) {
    return int(rng() % std::uint64_t(n));
}

std::string sentence(int minLen, int maxLen, bool turkish) {
    const int target = minLen + pick(maxLen - minLen);
    std::string s;
    while (int(s.size()) < target) {
        if (!s.empty()) s += ' ';
        s += turkish ? kTrWords[pick(30)] : kEnWords[pick(30)];
    }
    return s;
}

std::string token(int n) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string s;
    for (int i = 0; i < n; ++i)
        s += alphabet[pick(64)];
    return s;
}

Snapshot generate() {
    const DateTime today = DateTime::local(2025, 3, 7);
    auto dayAt = [&](int back) { return DateTime::local(2025, 3, 7 - back); };
    std::vector<AppData> apps;
    for (int a = 0; a < 60; ++a) {
        const bool ios = a % 6 == 5;
        AppData app;
        app.app = {
            .id = ios ? Text(std::to_string(1400000000 + a)) : Text("com.studio.app" + std::to_string(a)),
            .title = Text((a % 2 ? "Kelime Avı " : "Puzzle Quest ") + std::to_string(a)),
            .platform = ios ? StorePlatform::ios : StorePlatform::android,
            .bundleId = ios ? std::optional<Text>("com.studio.ios" + std::to_string(a)) : std::nullopt};
        app.status = AppStatus(a % 8);
        app.releases = {
            {.track = "production",
             .status = "completed",
             .name = Text("2.3." + std::to_string(a)),
             .versionCodes = {Text(std::to_string(230 + a))}},
            {.track = "beta", .status = "inProgress", .name = Text("2.4.0"), .versionCodes = {"240", "241"}},
            {.track = "internal", .status = "draft"}};
        app.iconUrl = Text("https://play-lh.googleusercontent.com/" + token(60));
        if (a % 3 == 0) app.featureUrl = Text("https://play-lh.googleusercontent.com/" + token(60));
        app.consoleCheckedAt = today.addSecs(-3600 * (a % 5));
        std::vector<InstallDay> installs;
        std::vector<VitalsDay> vitals;
        for (int d = 89; d >= 0; --d) {
            installs.push_back({dayAt(d), pick(500), pick(120), 5000 + pick(50000)});
            vitals.push_back({.day = dayAt(d),
                              .crashRate = pick(1000) / 50000.0,
                              .userCrashRate = pick(1000) / 60000.0,
                              .anrRate = pick(1000) / 80000.0,
                              .userAnrRate = pick(1000) / 90000.0,
                              .users = 1000 + pick(100000)});
        }
        app.installs = std::move(installs);
        app.vitals = std::move(vitals);
        std::vector<CountryInstalls> countries;
        for (const char* c : kCountries)
            countries.push_back({c, pick(20000), pick(100000)});
        app.countries = std::move(countries);
        std::vector<ErrorIssue> issues;
        for (int i = 0; i < 25; ++i)
            issues.push_back({.id = Text("apps/" + app.app.id.toStdString() + "/errorIssues/" + token(16)),
                              .type = i % 3 ? "CRASH" : "ANR",
                              .cause = Text("java.lang.IllegalStateException: " + sentence(20, 60, false)),
                              .location = Text("com.studio.game.ui.MainActivity.onResume(MainActivity.kt:" +
                                               std::to_string(pick(900)) + ")"),
                              .reports = pick(5000),
                              .users = pick(2000),
                              .lastReportAt = today.addSecs(-pick(90 * 86400)).toUtc()});
        app.issues = std::move(issues);
        std::vector<Review> reviews;
        for (int r = 0; r < 1500; ++r) {
            const bool tr = pick(2) == 0;
            Review review{.id = Text("gp:AOqpTO" + token(80)),
                          .author = kNames[pick(10)],
                          .stars = 1 + pick(5),
                          .text = Text(sentence(10, 110, tr)),
                          .time =
                              today.addMicros(-std::int64_t(pick(90 * 86400)) * 1000000 - pick(1000) * 1000),
                          .language = Text(tr ? "tr" : "en"),
                          .appVersion = Text("2.3." + std::to_string(pick(20))),
                          .device = Text(kDevices[pick(7)])};
            if (r % 2) review.time = review.time.toUtc();
            if (pick(10) < 3) review.reply = Text(sentence(20, 120, tr));
            reviews.push_back(std::move(review));
        }
        app.reviews = std::move(reviews);
        apps.push_back(std::move(app));
    }
    Snapshot s;
    s.fetchedAt = DateTime::now();
    s.apps = std::move(apps);
    std::vector<AdMobApp> adm;
    std::vector<RevenueDay> revenue;
    for (int a = 0; a < 80; ++a) {
        const std::string id =
            "ca-app-pub-" + std::to_string(3940256099942544LL) + "~" + std::to_string(1000000 + a);
        adm.push_back({Text(id), Text("App " + std::to_string(a)),
                       a % 4 ? std::optional<Text>("com.studio.app" + std::to_string(a)) : std::nullopt});
        for (int d = 89; d >= 0; --d)
            revenue.push_back(
                {dayAt(d), Text(id), pick(100000) / 1000.0, pick(100000), pick(120000), pick(110000)});
    }
    s.admobApps = std::move(adm);
    s.revenue = std::move(revenue);
    s.errors.set("Yüklemeler · Kelime Avı 3", "HTTP 500 — backend error");
    s.errors.set("AdMob", "Bağlantı hatası, yenilemeyi dene.");
    for (int d = 89; d >= 0; --d) {
        std::vector<IosSale> rows;
        for (int a = 5; a < 60; a += 6)
            for (int c = 0; c < 15; ++c)
                rows.push_back({Text(std::to_string(1400000000 + a)), kCountries[c], pick(300)});
        s.iosSales.set(dayKey(dayAt(d)), std::move(rows));
    }
    return s;
}

long statusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0) return std::stol(line.substr(n + 1));
    return -1;
}

QByteArray gFile;

void BM_ReadSnapshot(benchmark::State& state) {
    for (auto _ : state) {
        Snapshot s = Snapshot::fromJson(std::string_view(gFile.constData(), gFile.size()));
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * gFile.size());
}

void BM_WriteSnapshot(benchmark::State& state) {
    const Snapshot s = Snapshot::fromJson(std::string_view(gFile.constData(), gFile.size()));
    for (auto _ : state) {
        QByteArray out;
        s.appendJson(out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * gFile.size());
}

BENCHMARK(BM_ReadSnapshot)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WriteSnapshot)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--generate") == 0) {
        const QByteArray json = generate().toJson();
        QFile f(QString::fromLocal8Bit(argv[2]));
        if (!f.open(QIODevice::WriteOnly) ||
            f.write(json.data(), qint64(json.size())) != qint64(json.size())) {
            std::fprintf(stderr, "cannot write %s\n", argv[2]);
            return 1;
        }
        std::fprintf(stderr, "wrote %s: %.1f MB\n", argv[2], json.size() / 1e6);
        return 0;
    }
    if (argc != 3 || std::strcmp(argv[1], "--file") != 0) {
        std::fprintf(stderr, "usage: %s --generate FILE | --file FILE [benchmark flags]\n", argv[0]);
        return 2;
    }
    QFile f(QString::fromLocal8Bit(argv[2]));
    if (!f.open(QIODevice::ReadOnly)) return 1;
    gFile = f.readAll();

    // Memory first, in a fresh process, so no freed memory of an earlier run is reused.
    {
        const long rssBefore = statusKb("VmRSS:");
        const std::size_t heapBefore = mallinfo2().uordblks;
        auto loaded = std::make_shared<const Snapshot>(
            Snapshot::fromJson(std::string_view(gFile.constData(), gFile.size())));
        const long rssAfter = statusKb("VmRSS:");
        const std::size_t heapAfter = mallinfo2().uordblks;
        const double fileMb = gFile.size() / 1e6;
        const double rssMb = (rssAfter - rssBefore) * 1024 / 1e6;
        const double heapMb = double(heapAfter - heapBefore) / 1e6;
        std::fprintf(
            stderr,
            "file_mb %.2f\nrss_growth_mb %.2f\nheap_growth_mb %.2f\nrss_ratio %.2f\nheap_ratio %.2f\n",
            fileMb, rssMb, heapMb, rssMb / fileMb, heapMb / fileMb);
        benchmark::DoNotOptimize(loaded);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
