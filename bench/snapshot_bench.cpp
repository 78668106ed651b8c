// Reading and writing a large "snapshot.json" against python3's json module, the floors of
// reading (the bytes alone; a parse that builds nothing) and the memory of a fresh start.
//   snapshot_bench --generate FILE [SCALE]   a realistic snapshot, SCALE x 60 apps
//   snapshot_bench --compare FILE [ROUNDS]   times, interleaved round by round with python3
//   snapshot_bench --load DIR                a fresh process reads DIR/snapshot.json as at start-up
// bench/snapshot_vs_python.sh runs them at 1x, 2x and 4x.
#include "data/model/models.h"
#include "data/repository.h"
#include "data/store/local_files.h"
#include "kit/await.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <boost/json/basic_parser_impl.hpp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <random>
#include <vector>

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

Snapshot generate(int scale) {
    const DateTime today = DateTime::local(2025, 3, 7);
    auto dayAt = [&](int back) { return DateTime::local(2025, 3, 7 - back); };
    std::vector<AppData> apps;
    for (int a = 0; a < 60 * scale; ++a) {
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
    for (int a = 0; a < 80 * scale; ++a) {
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
        for (int a = 5; a < 60 * scale; a += 6)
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

// What the allocator holds, mmapped blocks included (large vectors and buffers live there).
double heapMb() {
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

template <class F> double timeMs(F&& f) {
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

QByteArray readAll(const char* path) {
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", path);
        std::exit(1);
    }
    return f.readAll();
}

// The parse floor: Boost.JSON's parser with a handler that keeps nothing.
struct EmptyHandler {
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);
    using ec = boost::json::error_code;
    using sv = boost::json::string_view;
    bool on_document_begin(ec&) { return true; }
    bool on_document_end(ec&) { return true; }
    bool on_object_begin(ec&) { return true; }
    bool on_object_end(std::size_t, ec&) { return true; }
    bool on_array_begin(ec&) { return true; }
    bool on_array_end(std::size_t, ec&) { return true; }
    bool on_key_part(sv, std::size_t, ec&) { return true; }
    bool on_key(sv, std::size_t, ec&) { return true; }
    bool on_string_part(sv, std::size_t, ec&) { return true; }
    bool on_string(sv, std::size_t, ec&) { return true; }
    bool on_number_part(sv, ec&) { return true; }
    bool on_int64(std::int64_t, sv, ec&) { return true; }
    bool on_uint64(std::uint64_t, sv, ec&) { return true; }
    bool on_double(double, sv, ec&) { return true; }
    bool on_bool(bool, ec&) { return true; }
    bool on_null(ec&) { return true; }
    bool on_comment_part(sv, ec&) { return true; }
    bool on_comment(sv, ec&) { return true; }
};

void emptyParse(const QByteArray& bytes, bool checkUtf8) {
    boost::json::parse_options options;
    options.allow_invalid_utf8 = !checkUtf8;
    options.max_depth = 256;
    boost::json::basic_parser<EmptyHandler> parser(options);
    boost::json::error_code ec;
    parser.write_some(false, bytes.constData(), std::size_t(bytes.size()), ec);
    if (ec) {
        std::fprintf(stderr, "parse failed: %s\n", ec.message().c_str());
        std::exit(1);
    }
}

// python3 as a child that times json.loads / json.dumps on request, so both sides run
// round by round under the same machine load.
const char* const kPython = R"(
import json, sys, time
raw = open(sys.argv[1], 'rb').read()
data = json.loads(raw)
for line in sys.stdin:
    if line.strip() == 'load':
        t = time.perf_counter(); json.loads(raw); ms = time.perf_counter() - t
    else:
        # The faster of the two forms: escaped ASCII, or UTF-8 as the C++ writer makes.
        t = time.perf_counter(); json.dumps(data, separators=(',', ':')).encode(); a = time.perf_counter() - t
        t = time.perf_counter(); json.dumps(data, separators=(',', ':'), ensure_ascii=False).encode('utf-8'); b = time.perf_counter() - t
        ms = min(a, b)
    print(ms * 1000, flush=True)
)";

class Python {
public:
    explicit Python(const char* file) {
        proc_.start(QStringLiteral("python3"),
                    {QStringLiteral("-c"), QString::fromUtf8(kPython), QString::fromLocal8Bit(file)});
        if (!proc_.waitForStarted()) {
            std::fprintf(stderr, "cannot start python3\n");
            std::exit(1);
        }
    }
    ~Python() {
        proc_.closeWriteChannel();
        proc_.waitForFinished();
    }
    double run(const char* op) {
        proc_.write(op);
        proc_.write("\n");
        while (!proc_.canReadLine())
            if (!proc_.waitForReadyRead(120000)) {
                std::fprintf(stderr, "python3 stopped: %s\n", proc_.readAllStandardError().constData());
                std::exit(1);
            }
        return proc_.readLine().trimmed().toDouble();
    }

private:
    QProcess proc_;
};

int compare(const char* file, int rounds) {
    const QByteArray bytes = readAll(file);
    const std::string_view json(bytes.constData(), std::size_t(bytes.size()));
    const double mb = bytes.size() / 1e6;
    Python python(file);
    const Snapshot loaded = Snapshot::fromJson(json);
    std::vector<double> cRead, pRead, rRead, cWrite, pWrite, rWrite, floorBytes, floorParse, floorParseUtf8,
        startup;
    auto repo = std::make_shared<Repository>(
        std::make_shared<LocalFiles>(QFileInfo(QString::fromLocal8Bit(file)).absolutePath()));
    const bool startupPath = QFileInfo(QString::fromLocal8Bit(file)).fileName() == "snapshot.json";
    for (int r = 0; r < rounds; ++r) {
        // Which side goes first alternates, so neither always meets a warm or a cold cache.
        const bool pyFirst = r % 2;
        double c = 0, p = 0;
        if (pyFirst) p = python.run("load");
        c = timeMs([&] {
            Snapshot s = Snapshot::fromJson(json);
            if (s.apps.size() != loaded.apps.size()) std::exit(3);
        });
        if (!pyFirst) p = python.run("load");
        cRead.push_back(c), pRead.push_back(p), rRead.push_back(p / c);
        if (pyFirst) p = python.run("dump");
        c = timeMs([&] {
            QByteArray out;
            loaded.appendJson(out);
            if (out.size() != bytes.size()) std::exit(3);
        });
        if (!pyFirst) p = python.run("dump");
        cWrite.push_back(c), pWrite.push_back(p), rWrite.push_back(p / c);
        floorBytes.push_back(timeMs([&] { readAll(file); }));
        floorParse.push_back(timeMs([&] { emptyParse(bytes, false); }));
        floorParseUtf8.push_back(timeMs([&] { emptyParse(bytes, true); }));
        if (startupPath)
            startup.push_back(timeMs([&] {
                if (!test::await(repo->cached())) std::exit(3);
            }));
    }
    const double read = median(cRead), write = median(cWrite);
    std::printf("file %.2f MB, %d rounds, medians; ratios are medians of the per-round ratios\n", mb, rounds);
    std::printf("  read   C++ %8.2f ms   python json.loads %8.2f ms   python/C++ %5.2fx (goal >= 7)\n", read,
                median(pRead), median(rRead));
    std::printf("  write  C++ %8.2f ms   python json.dumps %8.2f ms   python/C++ %5.2fx (goal >= 8)\n", write,
                median(pWrite), median(rWrite));
    std::printf("  floor  bytes read %6.2f ms (read/floor %5.2fx), empty-handler parse %6.2f ms (read/floor "
                "%5.2fx), with its UTF-8 check %6.2f ms (%5.2fx)\n",
                median(floorBytes), read / median(floorBytes), median(floorParse), read / median(floorParse),
                median(floorParseUtf8), read / median(floorParseUtf8));
    if (!startup.empty())
        std::printf(
            "  start-up read (file to records, Repository::cached) %8.2f ms = %.2fx the in-memory read\n",
            median(startup), median(startup) / read);
    std::printf("  per MB: read %.3f ms, write %.3f ms\n", read / mb, write / mb);
    return 0;
}

// A fresh process that reads DIR/snapshot.json the way the program does at start-up.
int load(const char* dir) {
    int argc = 1;
    char name[] = "snapshot_bench";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const double fileMb = QFileInfo(QString::fromLocal8Bit(dir) + "/snapshot.json").size() / 1e6;
    auto repo = std::make_shared<Repository>(std::make_shared<LocalFiles>(QString::fromLocal8Bit(dir)));
    const long floorKb = statusKb("VmRSS:");
    const double heapBefore = heapMb();
    SnapshotPtr snapshot = test::await(repo->cached());
    if (!snapshot) {
        std::fprintf(stderr, "no snapshot read from %s\n", dir);
        return 1;
    }
    const long peakKb = statusKb("VmHWM:");
    const long settledKb = statusKb("VmRSS:");
    const double heap = heapMb() - heapBefore;
    const double peak = (peakKb - floorKb) / 1e3, settled = (settledKb - floorKb) / 1e3;
    std::printf(
        "  fresh process: file %.2f MB, floor RSS %.1f MB; over the floor: peak RSS %.2f MB = %.2fx file "
        "(goal <= 1.5), settled RSS %.2f MB = %.2fx, settled heap %.2f MB = %.2fx (goal <= 1.1)\n",
        fileMb, floorKb / 1e3, peak, peak / fileMb, settled, settled / fileMb, heap, heap / fileMb);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--generate") == 0) {
        const int scale = argc >= 4 ? std::max(1, std::atoi(argv[3])) : 1;
        const QByteArray json = generate(scale).toJson();
        QFile f(QString::fromLocal8Bit(argv[2]));
        if (!f.open(QIODevice::WriteOnly) ||
            f.write(json.data(), qint64(json.size())) != qint64(json.size())) {
            std::fprintf(stderr, "cannot write %s\n", argv[2]);
            return 1;
        }
        std::fprintf(stderr, "wrote %s: %.1f MB\n", argv[2], json.size() / 1e6);
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "--compare") == 0) {
        int qargc = 1;
        QCoreApplication app(qargc, argv);
        return compare(argv[2], argc >= 4 ? std::max(1, std::atoi(argv[3])) : 7);
    }
    if (argc == 3 && std::strcmp(argv[1], "--load") == 0) return load(argv[2]);
    std::fprintf(stderr, "usage: %s --generate FILE [SCALE] | --compare FILE [ROUNDS] | --load DIR\n",
                 argv[0]);
    return 2;
}
