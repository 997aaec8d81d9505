// The live ask-stream reader against a plain parse of the same lines.
//
// AskReaderVsPlainParse: a 4 MB reply of small events fed in 16 KB blocks (the
//   size the transport delivers) beside nlohmann parsing each line of the same
//   reply; counter "ratio" = reader / plain, target <= 1.5.
// AskReaderGrowth: the reader on a 1 MB and a 4 MB reply; counter "growth" =
//   time(4 MB) / time(1 MB), target <= 4.4 (linear), and the reader's peak
//   buffer for both sizes, which must not grow with the reply.
#include <benchmark/benchmark.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "api/askstream_reader.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kBlock = 16 * 1024;

// Status line, headers, then one event per line: mostly short deltas with a
// tool event now and then, as the service sends them.
std::string MakeReply(size_t bytes) {
    std::string out = "HTTP/1.0 200 OK\r\nContent-Type: application/x-ndjson\r\n\r\n";
    size_t i = 0;
    while (out.size() < bytes) {
        if (i % 50 == 0)
            out +=
                R"({"type":"tool","name":"search_laws","args":{"query":"трудов договор","law":"Кодекс на труда"}})";
        else
            out += R"({"type":"delta","text":"Работодателят дължи обезщетение "})";
        out += '\n';
        ++i;
    }
    out += "{\"type\":\"done\",\"chat_token\":\"c-1\"}\n";
    return out;
}

const std::string& Reply(size_t mb) {
    static const std::string one = MakeReply(1 << 20);
    static const std::string four = MakeReply(4 << 20);
    return mb == 1 ? one : four;
}

struct TReaderRun {
    double seconds;
    size_t peak;
};

TReaderRun RunReader(const std::string& reply) {
    size_t calls = 0;
    api::TAskStreamReader reader;
    auto t0 = Clock::now();
    reader.Start([&](const std::string& s) { calls += s.size() != 0; },
                 [&](const std::string& s) { calls += s.size() != 0; });
    std::string_view bytes(reply);
    for (size_t i = 0; i < bytes.size(); i += kBlock) reader.Feed(bytes.substr(i, kBlock));
    reader.Stop();
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    benchmark::DoNotOptimize(calls);
    return {s, reader.PeakBufferSize()};
}

double RunPlainParse(const std::string& reply) {
    size_t objects = 0;
    auto t0 = Clock::now();
    std::string_view body(reply);
    body.remove_prefix(body.find("\r\n\r\n") + 4);
    size_t pos = 0;
    while (pos < body.size()) {
        size_t nl = body.find('\n', pos);
        if (nl == std::string_view::npos) nl = body.size();
        auto v = nlohmann::json::parse(body.data() + pos, body.data() + nl, nullptr, false);
        objects += v.is_object();
        pos = nl + 1;
    }
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    benchmark::DoNotOptimize(objects);
    return s;
}

void AskReaderVsPlainParse(benchmark::State& state) {
    const std::string& reply = Reply(4);
    double plain = 0, reader = 0;
    for (auto _ : state) {
        double p = RunPlainParse(reply);
        double r = RunReader(reply).seconds;
        plain += p;
        reader += r;
        state.SetIterationTime(r);
    }
    state.counters["plain_ms"] = benchmark::Counter(plain * 1e3 / state.iterations());
    state.counters["reader_ms"] = benchmark::Counter(reader * 1e3 / state.iterations());
    state.counters["ratio"] = reader / plain;
    state.SetBytesProcessed(static_cast<int64_t>(reply.size()) * state.iterations());
    state.SetLabel("ratio target <= 1.5");
}
BENCHMARK(AskReaderVsPlainParse)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void AskReaderGrowth(benchmark::State& state) {
    double t1 = 0, t4 = 0;
    size_t peak1 = 0, peak4 = 0;
    for (auto _ : state) {
        TReaderRun one = RunReader(Reply(1));
        TReaderRun four = RunReader(Reply(4));
        t1 += one.seconds;
        t4 += four.seconds;
        peak1 = std::max(peak1, one.peak);
        peak4 = std::max(peak4, four.peak);
        state.SetIterationTime(four.seconds);
    }
    state.counters["growth"] = t4 / t1;
    state.counters["peak_buf_1MB"] = static_cast<double>(peak1);
    state.counters["peak_buf_4MB"] = static_cast<double>(peak4);
    state.SetLabel("growth target <= 4.4; peak buffer must not grow");
}
BENCHMARK(AskReaderGrowth)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
