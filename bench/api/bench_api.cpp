// Session-core figures against the stand-in service:
//  - how long Abort from another thread takes to end a stalled request
//    (median and p99 over many requests, against the 250 ms budget);
//  - one small request through TVandrilexClient beside the same request on a
//    plain libcurl easy handle (also a fresh TLS connection each time).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "api/client.h"
#include "support/devservice.h"

namespace {

using Clock = std::chrono::steady_clock;

vxtest::DevService& Service() {
    return vxtest::DevService::Shared();
}

std::vector<double> g_abortMs;

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    std::size_t i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// Time from Abort to the end of the blocked call.
void BM_AbortLatency(benchmark::State& state) {
    api::TVandrilexClient client(Service().Url());
    client.Http().SetCaFile(Service().CaFile());
    for (auto _ : state) {
        client.ResetRequest();
        Clock::time_point ended;
        std::thread worker([&] {
            client.Get("/__stall");
            ended = Clock::now();
        });
        // Let the request reach its wait for the reply.
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        Clock::time_point aborted = Clock::now();
        client.Abort();
        worker.join();
        double ms = std::chrono::duration<double, std::milli>(ended - aborted).count();
        g_abortMs.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["median_ms"] = Percentile(g_abortMs, 0.5);
    state.counters["p99_ms"] = Percentile(g_abortMs, 0.99);
}
BENCHMARK(BM_AbortLatency)->Iterations(60)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ClientSmallRequest(benchmark::State& state) {
    api::TVandrilexClient client(Service().Url());
    client.Http().SetCaFile(Service().CaFile());
    for (auto _ : state) {
        client.ResetRequest();
        if (!client.Get("/__echo") || client.Status() != 200) {
            state.SkipWithError(client.Response().errorText.c_str());
            break;
        }
        benchmark::DoNotOptimize(client.Body().size());
    }
}
BENCHMARK(BM_ClientSmallRequest)->Iterations(60)->Unit(benchmark::kMillisecond);

std::size_t Collect(char* data, std::size_t size, std::size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

// Baseline: the same request with libcurl's easy interface and nothing else.
void BM_PlainCurlSmallRequest(benchmark::State& state) {
    std::string url = Service().Url() + "/__echo";
    std::string ca = Service().CaFile();
    CURL* c = curl_easy_init();
    for (auto _ : state) {
        std::string body;
        curl_easy_reset(c);
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Collect);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
        if (curl_easy_perform(c) != CURLE_OK) {
            state.SkipWithError("plain curl request failed");
            break;
        }
        benchmark::DoNotOptimize(body.size());
    }
    curl_easy_cleanup(c);
}
BENCHMARK(BM_PlainCurlSmallRequest)->Iterations(60)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's mean real time per iteration (ns) for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Service().Reset();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    if (!g_abortMs.empty()) {
        double p99 = Percentile(g_abortMs, 0.99);
        std::printf(
            "abort latency over %zu stalled requests: median %.1f ms, p99 %.1f ms; "
            "ratio p99 / 250 ms budget = %.2f (target <= 1.0)\n",
            g_abortMs.size(), Percentile(g_abortMs, 0.5), p99, p99 / 250.0);
    }
    auto client = reporter.times.find("BM_ClientSmallRequest/iterations:60");
    auto plain = reporter.times.find("BM_PlainCurlSmallRequest/iterations:60");
    if (client != reporter.times.end() && plain != reporter.times.end() && plain->second > 0) {
        std::printf(
            "small request: client %.2f ms, plain curl %.2f ms; ratio = %.2f "
            "(target <= 1.2)\n",
            client->second, plain->second, client->second / plain->second);
    }
    benchmark::Shutdown();
    return 0;
}
