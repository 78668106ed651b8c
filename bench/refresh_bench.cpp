// A whole first refresh (sign-in excluded) of a 60-app account against the sandbox with
// 40 ms per request, compared with the bound the refresh's ordering rules allow: the app
// list, then the per-app chains of Play requests in a pool of 4 workers (AdMob alongside; an
// app's rating files are read one after the other beside its install files),
// then the App Store step (app list, sales days in 4 workers, versions and reviews per
// app). The sandbox runs in this process, so its work and memory are in the figures.
// A second benchmark times refreshes of the default account with injected faults.

#include "sandbox_controller.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

using namespace veyra;

namespace {

constexpr int kApps = 60;
constexpr int kLatencyMs = 40;
constexpr int kWorkers = 4;

long peakRssKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// The Play package a request is about, or empty.
QString packageOf(const sandbox::ServedRequest& r) {
    if (r.service == QLatin1String("playstore"))
        for (const auto& [k, v] : r.query)
            if (k == QLatin1String("id")) return v;
    const QStringList parts = r.path.split(u'/');
    if (r.service == QLatin1String("reporting") && parts.size() > 3 && parts[2] == QLatin1String("apps"))
        return parts[3];
    if (r.service == QLatin1String("publisher") && parts.size() > 4) return parts[4];
    if (r.service == QLatin1String("storage")) {
        for (const QString& kind : {QStringLiteral("installs_"), QStringLiteral("ratings_")})
            if (const qsizetype at = r.path.indexOf(kind); at >= 0)
                return r.path.mid(at + kind.size()).section(u'_', 0, 0);
    }
    return {};
}

// Every data request of the refresh as "start_ms,end_ms,service,package,path" lines, from the
// first request on, for comparing the actual schedule with the bound's.
void writeTimeline(const QByteArray& path, const std::vector<sandbox::ServedRequest>& log, size_t first,
                   size_t last, int latencyMs) {
    std::FILE* out = std::fopen(path.constData(), "w");
    if (!out || first >= last) {
        if (out) std::fclose(out);
        return;
    }
    const qint64 t0 = log[first].atMs;
    for (size_t i = first; i < last; ++i) {
        const auto& r = log[i];
        std::fprintf(out, "%lld,%lld,%s,%s,%s\n", static_cast<long long>(r.atMs - t0),
                     static_cast<long long>(r.atMs - t0 + latencyMs), qPrintable(r.service),
                     qPrintable(packageOf(r)), qPrintable(r.path));
    }
    std::fclose(out);
}

// The end of the last chain when chains start in order, each on the first free worker.
long makespan(const std::vector<long>& chains, int workers) {
    std::vector<long> free(size_t(workers), 0);
    for (const long c : chains) {
        auto first = std::min_element(free.begin(), free.end());
        *first += c;
    }
    return *std::max_element(free.begin(), free.end());
}

using bench::controllerFor;

void BM_FirstRefresh(benchmark::State& state) {
    for (auto _ : state) {
        sandbox::SandboxOptions options;
        options.apps = kApps;
        options.latencyMs = kLatencyMs;
        sandbox::Sandbox sandbox(options);
        if (!sandbox.start()) {
            state.SkipWithError("sandbox cannot listen");
            return;
        }
        QTemporaryDir dir;
        const std::unique_ptr<DashboardCubit> cubit = controllerFor(sandbox, dir);

        QElapsedTimer clock;
        qint64 wallMs = -1;
        size_t firstRequest = 0, lastRequest = 0;
        bool refreshing = false;
        QObject::connect(cubit.get(), &DashboardCubit::stateChanged, [&](const DashboardState& s) {
            if (!refreshing && s.refreshing) {
                clock.start();
                firstRequest = sandbox.log().size();
            } else if (refreshing && !s.refreshing && wallMs < 0) {
                wallMs = clock.elapsed();
                lastRequest = sandbox.log().size();
            }
            refreshing = s.refreshing;
        });
        test::await(cubit->signIn()); // the sign-in runs the first refresh
        const DashboardState end = cubit->state();
        cubit->close();
        if (wallMs < 0 || !end.snapshot || end.snapshot->errors.size() != 0) {
            state.SkipWithError("the refresh did not complete cleanly");
            return;
        }

        // Requests of the refresh, by what the ordering rules make of them.
        std::map<QString, long> perApp, ratingFiles, installFiles;
        long appList = 0, admob = 0, ascList = 0, salesDays = 0, requests = 0;
        static const QStringList data{QStringLiteral("reporting"), QStringLiteral("publisher"),
                                      QStringLiteral("storage"),   QStringLiteral("admob"),
                                      QStringLiteral("appstore"),  QStringLiteral("playstore")};
        for (size_t i = firstRequest; i < lastRequest; ++i) {
            const auto& r = sandbox.log()[i];
            if (!data.contains(r.service)) continue;
            ++requests;
            if (r.path == QLatin1String("/v1beta1/apps:search"))
                ++appList;
            else if (r.service == QLatin1String("admob"))
                ++admob;
            else if (r.path == QLatin1String("/v1/apps"))
                ++ascList;
            else if (r.path == QLatin1String("/v1/salesReports"))
                ++salesDays;
            else if (const QString p = packageOf(r); !p.isEmpty()) {
                ++(r.path.contains(QLatin1String("ratings_")) ? ratingFiles : perApp)[p];
                if (r.path.contains(QLatin1String("installs_"))) ++installFiles[p];
            }
        }
        std::vector<std::pair<QString, QString>> order; // lower-cased title, package
        long iosApps = 0;
        for (const auto& a : sandbox.account().apps()) {
            if (a.isIos())
                ++iosApps;
            else
                order.emplace_back(a.title.toLower(), a.package);
        }
        std::sort(order.begin(), order.end());
        // An app's rating files are read one after the other beside its install files: they
        // lengthen its chain only where they outnumber them. `sideBySide` is the rule before
        // that, every rating file of an app in one step of its chain.
        std::vector<long> chains, sideBySide;
        for (const auto& [title, package] : order) {
            chains.push_back(perApp[package] + std::max(0L, ratingFiles[package] - installFiles[package]));
            sideBySide.push_back(perApp[package] + (ratingFiles[package] > 0 ? 1 : 0));
        }
        const long google = std::max(appList + makespan(chains, kWorkers), admob);
        const long appStore =
            ascList + (salesDays + kWorkers - 1) / kWorkers + 2 * ((iosApps + kWorkers - 1) / kWorkers);
        const double idealS = double((google + appStore) * kLatencyMs) / 1000.0;
        const double sideBySideS =
            double((std::max(appList + makespan(sideBySide, kWorkers), admob) + appStore) * kLatencyMs) /
            1000.0;
        const double wallS = double(wallMs) / 1000.0;

        state.SetIterationTime(wallS);
        state.counters["wall_s"] = wallS;
        state.counters["ideal_s"] = idealS;
        state.counters["ratio"] = wallS / idealS;
        state.counters["ratio_side_by_side"] = wallS / sideBySideS;
        state.counters["requests"] = double(requests);
        state.counters["peak_rss_MB"] = double(peakRssKb()) / 1024.0;
        long playRequests = 0;
        for (const auto& [title, package] : order)
            playRequests += perApp[package] + ratingFiles[package];
        const double perPlayApp = chains.empty() ? 0 : double(playRequests) / double(chains.size());
        state.counters["per_play_app"] = perPlayApp;
        std::printf("bound: app list %ld + Play chains %ld (AdMob %ld) + App Store %ld steps; with every "
                    "rating file of an app as one step of its chain %.2f s, ratio %.2f\n",
                    appList, makespan(chains, kWorkers), admob, appStore, sideBySideS, wallS / sideBySideS);
        if (const QByteArray path = qgetenv("REFRESH_BENCH_TIMELINE"); !path.isEmpty())
            writeTimeline(path, sandbox.log(), firstRequest, lastRequest, kLatencyMs);
        std::printf("refresh of %d apps at %d ms per request: wall %.2f s, ideal %.2f s, ratio %.2f, "
                    "%ld requests (%.2f per Play app, longest Play chain %ld, %ld sales days), "
                    "peak RSS %.1f MB\n",
                    kApps, kLatencyMs, wallS, idealS, wallS / idealS, requests, perPlayApp,
                    chains.empty() ? 0 : *std::max_element(chains.begin(), chains.end()), salesDays,
                    double(peakRssKb()) / 1024.0);
    }
}

BENCHMARK(BM_FirstRefresh)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The sandbox's default account refreshed without faults, then 10 times with 30 % of the data
// requests failing (503, 429, dropped or stalled alike): median seconds of each.
void BM_RefreshUnderFaults(benchmark::State& state) {
    for (auto _ : state) {
        sandbox::Sandbox sandbox{sandbox::SandboxOptions{}};
        if (!sandbox.start()) {
            state.SkipWithError("sandbox cannot listen");
            return;
        }
        QTemporaryDir dir;
        const std::unique_ptr<DashboardCubit> cubit = controllerFor(sandbox, dir);
        test::await(cubit->signIn());

        const auto timed = [&](int runs, int& failedSources) {
            std::vector<double> seconds;
            for (int i = 0; i < runs; ++i) {
                QElapsedTimer clock;
                clock.start();
                test::await(cubit->refresh(), 3600 * 1000);
                seconds.push_back(double(clock.elapsed()) / 1000.0);
                const DashboardState s = cubit->state();
                failedSources += s.snapshot ? int(s.snapshot->errors.size()) : -1000;
                std::printf("  %.2f s, %d source errors\n", seconds.back(),
                            s.snapshot ? int(s.snapshot->errors.size()) : -1);
                std::fflush(stdout);
            }
            return median(seconds);
        };
        int cleanErrors = 0, faultErrors = 0;
        std::printf("fault-free refreshes:\n");
        const double clean = timed(3, cleanErrors);
        sandbox.setFaultRate(0.3);
        std::printf("refreshes at 30 %% faults of every kind:\n");
        const double faulted = timed(10, faultErrors);
        cubit->close();

        state.SetIterationTime(faulted);
        state.counters["clean_median_s"] = clean;
        state.counters["fault_median_s"] = faulted;
        state.counters["fault_source_errors"] = faultErrors;
        std::printf("median refresh: %.2f s fault-free, %.2f s at 30 %% faults (%d source errors over 10)\n",
                    clean, faulted, faultErrors);
    }
}

BENCHMARK(BM_RefreshUnderFaults)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
