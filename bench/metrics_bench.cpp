// The figures of one range switch: everything the overview shows for every app of a
// generated 200-app, 90-day snapshot, set against the 16 ms of one frame.
#include "figures/metrics.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <random>

using namespace veyra;

namespace {

constexpr int appCount = 200, dayCount = 90;

SnapshotPtr generate() {
    std::mt19937_64 rng(7);
    auto unit = [&] { return double(rng() % 10000) / 10000.0; };
    const DateTime today = DateTime::now().startOfDay();
    const DateFields t = today.fields();
    auto day = [&](int back) { return DateTime::local(t.year, t.month, t.day - back); };

    auto s = std::make_shared<Snapshot>();
    std::vector<AppData> apps;
    std::vector<AdMobApp> admob;
    std::vector<RevenueDay> revenue;
    for (int a = 0; a < appCount; ++a) {
        AppData app;
        const std::string id = "com.example.game" + std::to_string(a);
        app.app = PlayApp{Text(id), Text("Game " + std::to_string(a)), StorePlatform::android, std::nullopt};
        app.status = a % 7 == 0 ? AppStatus::pending : AppStatus::live;
        app.releases = List<TrackRelease>{{"internal", "completed", Text("1.2"), {"120"}},
                                          {"production", "inProgress", Text("1.1"), {"110", "111"}},
                                          {"beta", "completed", Text("1.2"), {"120"}}};
        std::vector<InstallDay> installs;
        std::vector<VitalsDay> vitals;
        std::vector<Review> reviews;
        for (int d = dayCount; d >= 1; --d) {
            installs.push_back({day(d), std::int64_t(rng() % 500), std::int64_t(rng() % 100), 10000 + a});
            vitals.push_back({day(d), unit() * 0.02, unit() * 0.015, unit() * 0.008, unit() * 0.006,
                              std::int64_t(rng() % 5000)});
            if (d % 3 == 0) {
                Review r;
                r.id = Text("r" + std::to_string(a) + "-" + std::to_string(d));
                r.stars = std::int64_t(rng() % 6);
                r.time = day(d).addSecs(3600);
                if (d % 2 == 0) r.reply = Text("thanks");
                reviews.push_back(std::move(r));
            }
            // Every other AdMob app is linked by its store id, the rest by name.
            const std::string admobId = "ca-app-pub-1234567890~" + std::to_string(a);
            revenue.push_back({day(d), Text(admobId), unit() * 20, std::int64_t(rng() % 20000),
                               std::int64_t(rng() % 30000), std::int64_t(rng() % 25000)});
        }
        app.installs = List<InstallDay>(std::move(installs));
        app.vitals = List<VitalsDay>(std::move(vitals));
        app.reviews = List<Review>(std::move(reviews));
        admob.push_back({Text("ca-app-pub-1234567890~" + std::to_string(a)),
                         Text("Game " + std::to_string(a)),
                         a % 2 == 0 ? std::optional<Text>(Text(id)) : std::nullopt});
        apps.push_back(std::move(app));
    }
    s->apps = List<AppData>(std::move(apps));
    s->admobApps = List<AdMobApp>(std::move(admob));
    s->revenue = List<RevenueDay>(std::move(revenue));
    return s;
}

// Everything the overview asks for after the user picks another range.
double rangeSwitch(const SnapshotPtr& snapshot, Range range, const OrderedMap<AppStatus>& marks) {
    const Metrics m(snapshot, range, marks);
    double sink = m.totals().earnings + m.previousTotals().earnings + double(m.unlinkedRevenue().size());
    for (const auto& [d, v] : m.dailyEarnings())
        sink += v;
    for (const AppData& app : snapshot->apps) {
        sink += m.revenueFor(app.app.id.view()).earnings;
        sink += double(m.installSum(app) + m.uninstallSum(app) + m.activeDevices(app).value_or(0));
        sink += m.crashRate(app).value_or(0) + m.anrRate(app).value_or(0) + m.avgStars(app).value_or(0);
        sink += double(int(m.status(app))) + double(m.unanswered(app));
        if (const auto r = m.latestRelease(app)) sink += double(r->versionCodes.size());
    }
    return sink;
}

const SnapshotPtr& snapshot() {
    static const SnapshotPtr s = generate();
    return s;
}

void BM_RangeSwitch(benchmark::State& state) {
    const OrderedMap<AppStatus> marks{{"com.example.game7", AppStatus::rejected}};
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(rangeSwitch(snapshot(), Range::all()[std::size_t(i++ % 3)], marks));
}
BENCHMARK(BM_RangeSwitch)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The figure against the frame, measured apart from the library's report so it can be printed.
    const OrderedMap<AppStatus> marks;
    constexpr int rounds = 300;
    double sink = 0;
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        sink += rangeSwitch(snapshot(), Range::all()[std::size_t(i % 3)], marks);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count() / rounds;
    std::printf(
        "range switch over %d apps × %d days: %.3f ms; %.1f %% of a 16 ms frame; goal 2 ms: %s (%g)\n",
        appCount, dayCount, ms, ms / 16.0 * 100.0, ms < 2.0 ? "met" : "missed", sink > 0 ? 1.0 : 0.0);
    benchmark::Shutdown();
    return 0;
}
