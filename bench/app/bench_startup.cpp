// Time from exec to the first painted window, and resident memory once it is
// up: vandrilex (sign-in window, service unreachable) beside a plain GTK 3
// window program started the same way in the same run; a first start in a
// fresh home beside a warm one; and, with the stand-in service running and
// VANDRILEX_SERVICE_URL set, alternating pairs of the plain window and
// vandrilex. Run under xvfb-run.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/devservice.h"
#include "support/tempdir.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Totals {
    double seconds = 0;
    std::vector<double> rssKb;  // per start
    int runs = 0;
};
Totals gVandrilex, gBaseline, gFresh;

long RssKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

// Starts exe with env added, waits for mark on its stderr; returns the time
// it took and the resident memory a moment later, then stops the program.
bool StartOnce(const std::string& exe, const std::vector<std::string>& env, const std::string& mark,
               double& seconds, long& rssKb) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const Clock::time_point t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    bool seen = false;
    while (!seen && Clock::now() - t0 < std::chrono::seconds(30)) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[4096];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
        seen = out.find(mark) != std::string::npos;
    }
    seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    rssKb = RssKb(pid);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    close(fds[0]);
    return seen;
}

struct Env {
    vxtest::TempDir home{"vx-bench-app-"};
    std::vector<std::string> vars;
    Env() {
        vars = {"HOME=" + home.Path(), "XDG_CONFIG_HOME=" + home.Path() + "/config",
                "VANDRILEX_SERVICE_URL=https://127.0.0.1:" +
                    std::to_string(vxtest::UnusedLoopbackPort()),
                "VX_BENCH_MARK=1"};
    }
};

Env& SharedEnv() {
    static Env env;
    static bool warmed = false;
    if (!warmed) {
        // The first start copies the fonts for later starts, and the first
        // toolkit program in the fresh home builds the font caches there (its
        // memory then is several times a later start's); not measured.
        warmed = true;
        double s;
        long r;
        StartOnce(std::string(VX_BINARY_DIR) + "/vandrilex", env.vars, "vandrilex: first paint", s,
                  r);
        StartOnce(std::string(VX_BINARY_DIR) + "/bench_app_gtk3", env.vars, "baseline: first paint",
                  s, r);
    }
    return env;
}

void Run(benchmark::State& state, const std::string& exe, const std::string& mark, Totals& totals) {
    Env& env = SharedEnv();
    for (auto _ : state) {
        double seconds = 0;
        long rss = 0;
        if (!StartOnce(exe, env.vars, mark, seconds, rss)) {
            state.SkipWithError(("no first paint from " + exe).c_str());
            return;
        }
        state.SetIterationTime(seconds);
        totals.seconds += seconds;
        totals.rssKb.push_back(static_cast<double>(rss));
        ++totals.runs;
        state.counters["rss_kb"] = static_cast<double>(rss);
    }
}

void BM_FirstPaintVandrilex(benchmark::State& state) {
    Run(state, std::string(VX_BINARY_DIR) + "/vandrilex", "vandrilex: first paint", gVandrilex);
}
void BM_FirstPaintGtk3Baseline(benchmark::State& state) {
    Run(state, std::string(VX_BINARY_DIR) + "/bench_app_gtk3", "baseline: first paint", gBaseline);
}

// A first start ever: a home of its own each time, nothing copied there yet.
void BM_FirstStartFreshHome(benchmark::State& state) {
    SharedEnv();
    for (auto _ : state) {
        Env fresh;
        double seconds = 0;
        long rss = 0;
        if (!StartOnce(std::string(VX_BINARY_DIR) + "/vandrilex", fresh.vars,
                       "vandrilex: first paint", seconds, rss)) {
            state.SkipWithError("no first paint in a fresh home");
            return;
        }
        state.SetIterationTime(seconds);
        gFresh.seconds += seconds;
        ++gFresh.runs;
    }
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The plain window, then vandrilex, in turn; each pair gives one ratio of
// the time to the first paint and one of resident memory, and the medians of
// them are printed, so a machine whose speed drifts still compares fairly.
void AlternatingPairs(const char* what, const std::vector<std::string>& vars, int pairs) {
    const std::string app = std::string(VX_BINARY_DIR) + "/vandrilex";
    const std::string base = std::string(VX_BINARY_DIR) + "/bench_app_gtk3";
    double s;
    long r;
    StartOnce(app, vars, "vandrilex: first paint", s, r);  // the fonts' copy, not measured
    std::vector<double> ratios, apps, bases, rssRatios;
    for (int i = 0; i < pairs; ++i) {
        double b = 0, a = 0;
        long rb = 0, ra = 0;
        if (!StartOnce(base, vars, "baseline: first paint", b, rb) ||
            !StartOnce(app, vars, "vandrilex: first paint", a, ra))
            continue;
        ratios.push_back(a / b);
        apps.push_back(a);
        bases.push_back(b);
        if (rb > 0) rssRatios.push_back(static_cast<double>(ra) / static_cast<double>(rb));
    }
    if (ratios.empty()) return;
    std::printf(
        "start-up to first paint, %s, median of %zu alternating pairs: vandrilex %.1f ms, plain "
        "window %.1f ms; ratio = %.2f (target <= 1.5); resident memory ratio = %.2f (target <= "
        "2)\n",
        what, ratios.size(), 1000 * Median(apps), 1000 * Median(bases), Median(ratios),
        Median(rssRatios));
}

void UnreachablePairs(int pairs) {
    Env env;
    AlternatingPairs("service unreachable", env.vars, pairs);
}

// vandrilex signing in against a service that answers.
void ReachablePairs(int pairs) {
    std::unique_ptr<vxtest::DevService> svc;
    try {
        svc = std::make_unique<vxtest::DevService>();
    } catch (const std::exception& e) {
        std::printf("start-up with the service reachable: no stand-in service (%s)\n", e.what());
        return;
    }
    Env env;
    for (std::string& v : env.vars)
        if (v.rfind("VANDRILEX_SERVICE_URL=", 0) == 0) v = "VANDRILEX_SERVICE_URL=" + svc->Url();
    env.vars.push_back("VANDRILEX_CA_FILE=" + svc->CaFile());
    AlternatingPairs("service reachable", env.vars, pairs);
}

BENCHMARK(BM_FirstPaintGtk3Baseline)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPaintVandrilex)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstStartFreshHome)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) {
        std::fputs("bench_app needs a display: run it under xvfb-run\n", stderr);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (gVandrilex.runs && gBaseline.runs) {
        const double t =
            (gVandrilex.seconds / gVandrilex.runs) / (gBaseline.seconds / gBaseline.runs);
        const double m = Median(gVandrilex.rssKb) / Median(gBaseline.rssKb);
        std::printf("start-up to first paint: vandrilex / GTK 3 window = %.2f (target <= 1.5)\n",
                    t);
        std::printf("resident memory, medians: vandrilex / GTK 3 window = %.2f (target <= 2)\n", m);
    }
    if (gFresh.runs && gVandrilex.runs)
        std::printf(
            "first start in a fresh home / a warm start = %.2f (target <= 1.5): %.1f ms / %.1f "
            "ms\n",
            (gFresh.seconds / gFresh.runs) / (gVandrilex.seconds / gVandrilex.runs),
            1000 * gFresh.seconds / gFresh.runs, 1000 * gVandrilex.seconds / gVandrilex.runs);
    // Two dozen pairs: on a shared machine a dozen still let one busy spell
    // move the median ratio by a tenth.
    UnreachablePairs(24);
    ReachablePairs(24);
    return 0;
}
