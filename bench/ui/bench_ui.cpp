// Platform-layer figures, each beside a baseline measured in the same run:
//  - SynchronizeRoundTrip: a worker's Synchronize answered by the GUI thread
//    waiting in WaitFor, beside a bare mutex/condition-variable ping-pong
//    between two threads; counter "ratio" = ours / bare.
//  - TextWidth: measuring a line on the measuring canvas, beside a fresh Pango
//    layout and font description per measurement; counter "ratio" = ours / fresh.
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ui/canvas.h"
#include "ui/native.h"
#include "ui/thread.h"

namespace {

using Clock = std::chrono::steady_clock;

// Times two operations of the platform layer against hand-written equivalents. Pinger is the
// worker side of the first: it issues a fixed number of Synchronize calls while the benchmark
// waits in WaitFor, and BareRoundTrips does the same number of exchanges with standard primitives.
// The second measures one line of text repeatedly in both ways. Both benchmarks report only their
// own part as manual time and put the baseline into counters.
class Pinger : public ui::Thread {
public:
    explicit Pinger(int n) : n_(n) {}
    int served = 0;

protected:
    void Execute() override {
        for (int i = 0; i < n_; ++i) Synchronize([this] { ++served; });
    }

private:
    int n_;
};

// Returns the mean seconds per exchange. The turn counter goes 1, 2, 3, 4 and so on: for i = 0 the
// worker sets 1 and waits for 2, which the main thread sets after seeing 1. Each side tests turn
// under the lock before sleeping, so a notification sent early is not lost. Starting and joining
// the thread are within the timed span, as they are for Pinger.
double BareRoundTrips(int n) {
    std::mutex m;
    std::condition_variable cv;
    int turn = 0;  // even: worker asks, odd: main answers
    auto start = Clock::now();
    std::thread worker([&] {
        for (int i = 0; i < n; ++i) {
            std::unique_lock<std::mutex> lock(m);
            turn = 2 * i + 1;
            cv.notify_all();
            cv.wait(lock, [&] { return turn == 2 * i + 2; });
        }
    });
    for (int i = 0; i < n; ++i) {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return turn == 2 * i + 1; });
        turn = 2 * i + 2;
        cv.notify_all();
    }
    worker.join();
    return std::chrono::duration<double>(Clock::now() - start).count() / n;
}

void BM_SynchronizeRoundTrip(benchmark::State& state) {
    ui::InitGuiThread();
    constexpr int kN = 2000;
    double ours = 0, bare = 0;
    for (auto _ : state) {
        Pinger p(kN);
        auto start = Clock::now();
        p.Start();
        p.WaitFor();
        ours = std::chrono::duration<double>(Clock::now() - start).count() / kN;
        bare = BareRoundTrips(kN);
        // The iteration time covers all kN calls and leaves out the bare run, while the counters
        // below are per call and hold the values of the last iteration.
        state.SetIterationTime(ours * kN);
    }
    state.counters["us_per_call"] = ours * 1e6;
    state.counters["bare_us"] = bare * 1e6;
    state.counters["ratio"] = bare > 0 ? ours / bare : 0;
}
BENCHMARK(BM_SynchronizeRoundTrip)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

const char* kLine = "Разговаряте с изкуствен интелект, а не с човек.";

void BM_TextWidth(benchmark::State& state) {
    ui::Font font;
    font.Family = "Inter";
    font.Size = 11;
    ui::Canvas& c = ui::MeasureCanvas();
    c.Font = font;
    // The surface only supplies a context for creating layouts; nothing is drawn on it.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(s);
    constexpr int kN = 2000;
    double ours = 0, fresh = 0;
    int sink = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < kN; ++i) sink += c.TextWidth(kLine);
        auto t1 = Clock::now();
        for (int i = 0; i < kN; ++i) {
            // Layout and description are created and released on each pass, because that cost is
            // what the baseline stands for.
            PangoLayout* l = pango_cairo_create_layout(cr);
            PangoFontDescription* d = ui::NewFontDescription(font);
            pango_layout_set_font_description(l, d);
            pango_layout_set_text(l, kLine, -1);
            int w = 0, h = 0;
            pango_layout_get_pixel_size(l, &w, &h);
            sink += w;
            pango_font_description_free(d);
            g_object_unref(l);
        }
        auto t2 = Clock::now();
        ours = std::chrono::duration<double>(t1 - t0).count() / kN;
        fresh = std::chrono::duration<double>(t2 - t1).count() / kN;
        state.SetIterationTime(ours * kN);
    }
    // Using the summed widths keeps the compiler from dropping the measurements.
    benchmark::DoNotOptimize(sink);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    state.counters["us_per_call"] = ours * 1e6;
    state.counters["fresh_us"] = fresh * 1e6;
    state.counters["ratio"] = fresh > 0 ? ours / fresh : 0;
}
BENCHMARK(BM_TextWidth)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
