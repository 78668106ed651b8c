// Reading and writing a large "snapshot.json" against python3's json module, the floors of
// reading (the bytes alone; a parse that builds nothing) and the memory of a fresh start.
//   snapshot_bench --generate FILE [SCALE]   a realistic snapshot, SCALE x 60 apps
//   snapshot_bench --compare FILE [ROUNDS]   times, interleaved round by round with python3
//   snapshot_bench --load DIR                a fresh process reads DIR/snapshot.json as at start-up
//   snapshot_bench --own FILE [ROUNDS]       the program's reads and writes alone, for profiling
// bench/snapshot_vs_python.sh runs them at 1x, 2x and 4x.
#include "data/model/models.h"
#include "data/repository.h"
#include "data/store/local_files.h"
#include "kit/await.h"
#include "proc_status.h"
#include "snapshot_gen.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <boost/json/basic_parser_impl.hpp>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <random>
#include <sys/mman.h>
#include <vector>

using namespace veyra;

namespace {

// What the allocator holds, mmapped blocks included (large vectors and buffers live there).
double heapMb() {
    // mallinfo2 reports uordblks (bytes in chunks handed out) and hblkhd (bytes in mmapped
    // blocks), so their sum covers both small and large allocations; dividing by 1e6 gives decimal
    // megabytes, used only as a before/after difference.
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / 1e6;
}

// Takes the vector by value so sorting never reorders the caller's samples. An odd count gives the
// middle element, an even count the mean of the two middle ones: {3,1,2,4} sorts to 1,2,3,4 and
// gives (2+3)/2 = 2.5.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// nsecsElapsed divided by 1e6 keeps sub-millisecond precision, which matters for the short floor
// timings.
template <class F> double timeMs(F&& f) {
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

// A file that cannot be opened ends the process with exit code 1 rather than returning an empty
// array, so every caller can assume real bytes.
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
    // basic_parser requires these limits as static members of the handler; the largest size_t
    // means the parser imposes no size limit of its own on objects, arrays, keys or strings.
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);
    using ec = boost::json::error_code;
    using sv = boost::json::string_view;
    // Every callback returns true so parsing continues to the end; returning false would stop the
    // parser at that event.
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

// checkUtf8 is inverted into allow_invalid_utf8, so true means the parser validates every string's
// bytes and false skips that work; the two calls in compare time the difference.
void emptyParse(const QByteArray& bytes, bool checkUtf8) {
    boost::json::parse_options options;
    options.allow_invalid_utf8 = !checkUtf8;
    options.max_depth = 256;
    boost::json::basic_parser<EmptyHandler> parser(options);
    boost::json::error_code ec;
    // more=false tells the parser this buffer is the whole document, so truncated text is reported
    // as an error instead of waiting for further input; any error exits with code 1.
    parser.write_some(false, bytes.constData(), std::size_t(bytes.size()), ec);
    if (ec) {
        std::fprintf(stderr, "parse failed: %s\n", ec.message().c_str());
        std::exit(1);
    }
}

// python3 as a child that times json.loads / json.dumps on request, so both sides run
// round by round under the same machine load.
const char* const kPython = R"(
import json, os, sys, time
raw = open(sys.argv[1], 'rb').read()
data = json.loads(raw)
for line in sys.stdin:
    if line.strip() == 'load':
        t = time.perf_counter(); json.loads(raw); ms = time.perf_counter() - t
    elif line.strip() == 'save':
        # The same durable replace as the program's save: write beside, flush, rename, flush the folder.
        target = sys.argv[2] + '/python-save.json'
        t = time.perf_counter()
        out = json.dumps(data, separators=(',', ':'), ensure_ascii=False).encode('utf-8')
        with open(target + '.tmp', 'wb') as f:
            f.write(out); f.flush(); os.fsync(f.fileno())
        os.replace(target + '.tmp', target)
        d = os.open(sys.argv[2], os.O_RDONLY); os.fsync(d); os.close(d)
        ms = time.perf_counter() - t
    else:
        # The faster of the two forms: escaped ASCII, or UTF-8 as the C++ writer makes.
        t = time.perf_counter(); json.dumps(data, separators=(',', ':')).encode(); a = time.perf_counter() - t
        t = time.perf_counter(); json.dumps(data, separators=(',', ':'), ensure_ascii=False).encode('utf-8'); b = time.perf_counter() - t
        ms = min(a, b)
    print(ms * 1000, flush=True)
)";

// The text in the pieces the save writes one after another (a large snapshot's later apps are a
// piece of their own, written at once by a second thread).
void writtenAsSaved(const Snapshot& s, qsizetype expected) {
    // The byte count of the pieces must equal the input file's length, so a file not already in
    // the program's own compact form fails with exit code 3; this check also keeps the encoding
    // from being skipped.
    const QByteArrayList pieces = s.toJsonPieces();
    qsizetype size = 0;
    for (const QByteArray& p : pieces)
        size += p.size();
    if (size != expected) std::exit(3);
}

class Python {
public:
    // The script receives the file as sys.argv[1] and the save folder as sys.argv[2]. It reads and
    // parses the file once before its command loop, so later "load" commands time json.loads on
    // bytes already in memory.
    Python(const char* file, const QString& saveDir) {
        // Debian's interpreter by its path: a python3 earlier on PATH may be a wrapper.
        proc_.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kPython),
                                                         QString::fromLocal8Bit(file), saveDir});
        if (!proc_.waitForStarted()) {
            std::fprintf(stderr, "cannot start /usr/bin/python3\n");
            std::exit(1);
        }
    }
    // Closing stdin ends the script's `for line in sys.stdin` loop, letting waitForFinished return
    // once the child exits.
    ~Python() {
        proc_.closeWriteChannel();
        proc_.waitForFinished();
    }
    // Any word other than "load" or "save" makes the script run its dump branch. Each wait allows
    // 120 s for output before the child's stderr is printed and the process exits. The reply is
    // milliseconds as text, and an unparsable line converts to 0.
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
    // Declared before python, so the child is destroyed, and has finished, before the folder it
    // saves into is removed.
    QTemporaryDir saveDir; // both sides save here, the program through its own store
    if (!saveDir.isValid()) std::exit(3);
    Python python(file, saveDir.path());
    const Snapshot loaded = Snapshot::fromJson(json);
    // storeSnapshot takes a shared pointer, so the parsed snapshot is copied once here rather than
    // in every round.
    const auto loadedPtr = std::make_shared<const Snapshot>(loaded);
    auto saver = std::make_shared<Repository>(std::make_shared<LocalFiles>(saveDir.path()));
    std::vector<double> cRead, pRead, rRead, cWrite, pWrite, rWrite, floorBytes, floorParse, floorParseUtf8,
        startup, touch, cSave, pSave, rSave;
    // The repository points at the folder holding FILE. Start-up reads are timed only when FILE is
    // named snapshot.json, the name read at start-up.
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
        // Each ratio is Python time over C++ time, so values above 1 mean C++ was faster: 70 ms
        // against 10 ms gives 7, the read goal printed later.
        cRead.push_back(c), pRead.push_back(p), rRead.push_back(p / c);
        if (pyFirst) p = python.run("dump");
        c = timeMs([&] { writtenAsSaved(loaded, bytes.size()); });
        if (!pyFirst) p = python.run("dump");
        cWrite.push_back(c), pWrite.push_back(p), rWrite.push_back(p / c);
        // The whole save: encode, the read-back check (on a worker), write, flush and replace.
        if (pyFirst) p = python.run("save");
        // await blocks until the store has finished its whole save, including the worker's
        // read-back check.
        c = timeMs([&] { test::await(saver->storeSnapshot(loadedPtr)); });
        if (!pyFirst) p = python.run("save");
        cSave.push_back(c), pSave.push_back(p), rSave.push_back(p / c);
        // Bringing in as many fresh pages as the output needs, and nothing else (mapped directly:
        // the allocator might hand back pages it already has).
        touch.push_back(timeMs([&] {
            const std::size_t size = std::size_t(bytes.size());
            // Anonymous pages are zero-filled on first access, so one write every 4096 bytes
            // forces one fresh page per step: a 40 MB file touches about 9,766 pages. volatile
            // keeps the compiler from dropping the writes.
            void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (map == MAP_FAILED) std::exit(3);
            auto* fresh = static_cast<volatile char*>(map);
            for (std::size_t i = 0; i < size; i += 4096)
                fresh[i] = 1;
            munmap(map, size);
        }));
        // The bytes are discarded; this times only getting the file's contents, which after the
        // first round normally come from the page cache.
        floorBytes.push_back(timeMs([&] { readAll(file); }));
        floorParse.push_back(timeMs([&] { emptyParse(bytes, false); }));
        floorParseUtf8.push_back(timeMs([&] { emptyParse(bytes, true); }));
        if (startupPath)
            startup.push_back(timeMs([&] {
                if (!test::await(repo->cached())) std::exit(3);
            }));
    }
    const double read = median(cRead), write = median(cWrite);
    std::printf(
        "file %.2f MB, %d paired rounds (alternating order), medians; ratios are min / median / max of "
        "the per-round ratios against Debian's /usr/bin/python3\n",
        mb, rounds);
    // Formats the per-round ratios as min / median / max with two decimals.
    const auto ratios = [](const std::vector<double>& r) {
        return QStringLiteral("%1 / %2 / %3x")
            .arg(*std::min_element(r.begin(), r.end()), 0, 'f', 2)
            .arg(median(r), 0, 'f', 2)
            .arg(*std::max_element(r.begin(), r.end()), 0, 'f', 2)
            .toStdString();
    };
    std::printf("  read   C++ %8.2f ms   json.loads %8.2f ms   python/C++ %s (goal >= 7)\n", read,
                median(pRead), ratios(rRead).c_str());
    std::printf("  write  C++ %8.2f ms   json.dumps %8.2f ms   python/C++ %s (goal >= 8; the pieces the save "
                "writes)\n",
                write, median(pWrite), ratios(rWrite).c_str());
    std::printf(
        "  save   C++ %8.2f ms   dumps + write + fsync + replace %8.2f ms   python/C++ %s\n"
        "         (the program's whole save: encode, read-back check on a worker, write, flush, replace)\n",
        median(cSave), median(pSave), ratios(rSave).c_str());
    std::printf("  touching as many fresh pages as the text alone %6.2f ms\n", median(touch));
    // Each read/floor figure says how many times longer the full read takes than that floor.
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

// The program's side alone, for profiling: ROUNDS reads, then ROUNDS writes, back to back.
int own(const char* file, int rounds) {
    // Unlike compare, reads and writes run back to back with no Python child, so a profiler sees
    // only the program's code.
    const QByteArray bytes = readAll(file);
    const std::string_view json(bytes.constData(), std::size_t(bytes.size()));
    const Snapshot loaded = Snapshot::fromJson(json);
    std::vector<double> read, write;
    for (int r = 0; r < rounds; ++r)
        read.push_back(timeMs([&] {
            if (Snapshot::fromJson(json).apps.size() != loaded.apps.size()) std::exit(3);
        }));
    for (int r = 0; r < rounds; ++r)
        write.push_back(timeMs([&] { writtenAsSaved(loaded, bytes.size()); }));
    // Sorting a copy puts the minimum at front() and the maximum at back().
    const auto line = [](const char* what, std::vector<double> v) {
        std::sort(v.begin(), v.end());
        std::printf("  %s %8.2f / %8.2f / %8.2f ms (min / median / max of %zu)\n", what, v.front(), median(v),
                    v.back(), v.size());
    };
    line("read ", read);
    line("write", write);
    return 0;
}

// A fresh process that reads DIR/snapshot.json the way the program does at start-up.
int load(const char* dir) {
    // QCoreApplication keeps a reference to argc, so both must outlive app. A made-up argv hides
    // "--load DIR" from Qt.
    int argc = 1;
    char name[] = "snapshot_bench";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const double fileMb = QFileInfo(QString::fromLocal8Bit(dir) + "/snapshot.json").size() / 1e6;
    auto repo = std::make_shared<Repository>(std::make_shared<LocalFiles>(QString::fromLocal8Bit(dir)));
    // The floor is sampled after Qt and the repository are set up but before the read, so the
    // differences below count only what the read adds.
    const long floorKb = bench::statusKb("VmRSS:");
    const double heapBefore = heapMb();
    SnapshotPtr snapshot = test::await(repo->cached());
    if (!snapshot) {
        std::fprintf(stderr, "no snapshot read from %s\n", dir);
        return 1;
    }
    // VmHWM is the process's peak resident size, taken after the read, so it includes any
    // transient buffers freed by then.
    const long peakKb = bench::statusKb("VmHWM:");
    const long settledKb = bench::statusKb("VmRSS:");
    const double heap = heapMb() - heapBefore;
    // With a floor of 20,000 kB and a peak of 80,000 kB, peak is 60 MB; for a 40 MB file that is
    // 1.5x, exactly the goal.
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
        // atoi gives 0 for non-numeric text, which the max clamps to 1. SCALE 4 gives 240 apps and
        // 320 admob apps, each app with 1,500 reviews.
        const int scale = argc >= 4 ? std::max(1, std::atoi(argv[3])) : 1;
        const QByteArray json =
            bench::generate({.apps = 60 * scale, .reviewsPerApp = 1500, .admobApps = 80 * scale}).toJson();
        QFile f(QString::fromLocal8Bit(argv[2]));
        // A short write counts as failure just like a failed open.
        if (!f.open(QIODevice::WriteOnly) ||
            f.write(json.data(), qint64(json.size())) != qint64(json.size())) {
            std::fprintf(stderr, "cannot write %s\n", argv[2]);
            return 1;
        }
        std::fprintf(stderr, "wrote %s: %.1f MB\n", argv[2], json.size() / 1e6);
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "--compare") == 0) {
        // Qt sees only the program name, so the mode and file arguments pass through untouched.
        int qargc = 1;
        QCoreApplication app(qargc, argv);
        return compare(argv[2], argc >= 4 ? std::max(1, std::atoi(argv[3])) : 7);
    }
    // --load takes exactly one argument and builds its own QCoreApplication inside load.
    if (argc == 3 && std::strcmp(argv[1], "--load") == 0) return load(argv[2]);
    if (argc >= 3 && std::strcmp(argv[1], "--own") == 0)
        return own(argv[2], argc >= 4 ? std::max(1, std::atoi(argv[3])) : 20);
    std::fprintf(
        stderr,
        "usage: %s --generate FILE [SCALE] | --compare FILE [ROUNDS] | --load DIR | --own FILE [ROUNDS]\n",
        argv[0]);
    // Exit code 2 marks a usage error, distinct from 1 for I/O failures and 3 for failed checks.
    return 2;
}
