// Composing every control image of a 470 x 640 chat window from scratch with the
// skin engine (nine-slice bars, vector buttons, field and bubbles, tinted icons),
// beside the same rectangles filled and rounded with Cairo, at scale 1.0 and 2.0,
// and at scale 1.0 on a device scale 2 output; and a switch between the dark and
// the light theme with that window composed again, beside composing it alone.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "skin/skinengine.h"
#include "skin/skinpaint.h"
#include "skin/themeswitch.h"

namespace {

using namespace skin;

// Measures how long the skin engine takes to compose a fixed table of window controls, and sets
// the figures beside plain Cairo drawing of the same rectangles. Each benchmark walks the kWindow
// table; the skin ones share one global Theme, loaded on first use by LoadTheme, so each sets the
// ScaleFactor it needs before timing. RatioReporter keeps each run's time under its full benchmark
// name, and main looks these names up after all runs to print the ratios. The names, arguments and
// millisecond units of the registrations must therefore stay in step with the look-ups in main.
// The theme is freed only after the last run.
struct Control {
    const char* part;
    int x, y, w, h;  // design pixels
    const char* glyph = "";
};

// The chat window's controls: bars, the view, buttons, the question field, bubbles.
const std::vector<Control> kWindow = {
    {"topbar", 0, 0, 470, 52},
    {"panel", 0, 52, 470, 438},
    {"bottombar", 0, 490, 470, 150},
    {"iconbutton", 10, 9, 34, 34, "newchat"},
    {"iconbutton", 380, 9, 34, 34, "menu"},
    {"iconbutton", 426, 9, 34, 34, "close"},
    {"button", 60, 9, 110, 34},
    {"button", 180, 9, 110, 34},
    {"button.primary", 250, 560, 100, 34},
    {"button.danger", 360, 560, 100, 34},
    {"button", 10, 600, 110, 30},
    {"button", 130, 600, 110, 30},
    {"iconbutton.attach", 10, 500, 38, 38, "attach"},
    {"button.primary", 424, 500, 38, 38, "send"},
    {"input", 56, 500, 360, 52},
    {"chip", 10, 560, 180, 26, "close"},
    {"bubble.user", 150, 70, 300, 64},
    {"bubble.bot", 20, 150, 420, 200},
    {"bubble.info", 20, 365, 420, 44},
    {"bubble.error", 20, 420, 420, 56},
};

// Loads the theme once for the whole process: a later call finds Theme set and returns at once. It
// returns false when theme.ini is missing, and the callers then skip their benchmark.
bool LoadTheme() {
    if (Theme) return true;
    const std::string dir = std::string(VX_SOURCE_DIR) + "/theme";
    if (!std::filesystem::exists(dir + "/theme.ini")) return false;
    // Without HOME the fonts are not installed.
    const char* home = getenv("HOME");
    // The value is copied before unsetenv, since the pointer from getenv need not stay valid once
    // the environment changes. Afterwards home is only tested for null, so a HOME that was not set
    // stays unset.
    const std::string saved = home ? home : "";
    unsetenv("HOME");
    InitTheme(dir);
    if (home) setenv("HOME", saved.c_str(), 1);
    return true;
}

// The argument is the scale times ten, because benchmark arguments are integers: 10 gives 1.0 and
// 20 gives 2.0.
void BM_SkinWindow(benchmark::State& state) {
    if (!LoadTheme()) {
        state.SkipWithError("no theme directory");
        return;
    }
    Theme->ScaleFactor = state.range(0) / 10.0;
    std::vector<TSkinPaintCache> caches(kWindow.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < kWindow.size(); ++i) {
            const Control& c = kWindow[i];
            const int w = ScalePx(c.w), h = ScalePx(c.h);
            // The glyph is a centred square of 56 % of the shorter side. A 34 x 34 button at scale
            // 1.0 gives 34 * 0.56 = 19.04, so g = 19, and the offset (34 - 19) / 2 = 7 makes the
            // square run from 7 to 26.
            const int g = RoundHalfEven(std::min(w, h) * 0.56);
            const TRect glyphRect =
                Rect((w - g) / 2, (h - g) / 2, (w - g) / 2 + g, (h - g) / 2 + g);
            caches[i].Valid = false;  // from scratch
            benchmark::DoNotOptimize(ComposeCached(w, h, caches[i], Theme->Color("panel"), c.part,
                                                   TSkinState::Normal, c.glyph, Theme->Color("ink"),
                                                   glyphRect));
        }
    }
    // Theme outlives this benchmark, so the scale is put back for those that run after it.
    Theme->ScaleFactor = 1.0;
}
BENCHMARK(BM_SkinWindow)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

// The same window at scale 1.0 on a device scale 2 output: each control
// composed at the combined scale into twice the pixels each way.
void BM_SkinWindowDevice2(benchmark::State& state) {
    if (!LoadTheme()) {
        state.SkipWithError("no theme directory");
        return;
    }
    Theme->ScaleFactor = 1.0;
    std::vector<TSkinPaintCache> caches(kWindow.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < kWindow.size(); ++i) {
            const Control& c = kWindow[i];
            const int g = RoundHalfEven(std::min(c.w, c.h) * 0.56);
            const TRect glyphRect =
                Rect((c.w - g) / 2, (c.h - g) / 2, (c.w - g) / 2 + g, (c.h - g) / 2 + g);
            caches[i].Valid = false;
            benchmark::DoNotOptimize(ComposeCached(c.w, c.h, caches[i], Theme->Color("panel"),
                                                   c.part, TSkinState::Normal, c.glyph,
                                                   Theme->Color("ink"), glyphRect, 2.0));
        }
    }
}
BENCHMARK(BM_SkinWindowDevice2)->Unit(benchmark::kMillisecond);

// Switching themes: the other theme read and put in place (no window open to
// recolour), then every control of the window composed again, as its repaint does.
void BM_SwitchTheme(benchmark::State& state) {
    const std::string light = std::string(VX_SOURCE_DIR) + "/theme-light";
    if (!LoadTheme() || !std::filesystem::exists(light + "/theme.ini")) {
        state.SkipWithError("no theme directories");
        return;
    }
    // A copy of the directory name, so it stays usable after SwitchTheme has put another theme in
    // place.
    const std::string dark = Theme->Dir;
    Theme->ScaleFactor = 1.0;
    const char* home = getenv("HOME");
    const std::string saved = home ? home : "";
    unsetenv("HOME");
    std::vector<TSkinPaintCache> caches(kWindow.size());
    // Alternating the target makes each iteration a real change of theme: the first goes to the
    // light one, the second back to the dark one. The reported time is thus a mean over both
    // directions.
    bool toLight = true;
    for (auto _ : state) {
        SwitchTheme(toLight ? light : dark);
        toLight = !toLight;
        for (std::size_t i = 0; i < kWindow.size(); ++i) {
            const Control& c = kWindow[i];
            const int g = RoundHalfEven(std::min(c.w, c.h) * 0.56);
            const TRect glyphRect =
                Rect((c.w - g) / 2, (c.h - g) / 2, (c.w - g) / 2 + g, (c.h - g) / 2 + g);
            benchmark::DoNotOptimize(ComposeCached(c.w, c.h, caches[i], Theme->Color("panel"),
                                                   c.part, TSkinState::Normal, c.glyph,
                                                   Theme->Color("ink"), glyphRect));
        }
    }
    if (home) setenv("HOME", saved.c_str(), 1);
    // An odd number of iterations ends on the light theme, so the dark one is put back for
    // whatever runs next.
    SwitchTheme(dark);
}
BENCHMARK(BM_SwitchTheme)->Unit(benchmark::kMillisecond);

// Adds a closed rounded rectangle to the path, clockwise from the top right corner. cairo_arc
// draws a line from the current point to the start of its arc, which gives the straight sides;
// closing the path gives the top one. The new sub-path keeps a line from an earlier point out of
// the shape.
void RoundedPath(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Baseline: each control as its own Cairo image surface, filled with the backdrop,
// then a rounded rectangle filled and stroked (a plain fill for the bars).
void BM_CairoWindow(benchmark::State& state) {
    const double f = state.range(0) / 10.0;
    for (auto _ : state) {
        for (const Control& c : kWindow) {
            const int w = RoundHalfEven(c.w * f), h = RoundHalfEven(c.h * f);
            cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
            cairo_t* cr = cairo_create(s);
            cairo_set_source_rgb(cr, 0.08, 0.1, 0.14);
            cairo_paint(cr);
            const std::string part = c.part;
            if (part == "topbar" || part == "bottombar" || part == "panel") {
                cairo_set_source_rgb(cr, 0.1, 0.12, 0.16);
                cairo_rectangle(cr, 0, 0, w, h);
                cairo_fill(cr);
            } else {
                // The radius may not exceed half a side, or the corner arcs would overlap. With
                // the present table the cap never applies: the lowest control is 26 high, and 13
                // is more than 8.
                const double r = std::min({8.0 * f, w / 2.0, h / 2.0});
                // The path is inset by half the line width, so the stroke stays inside the
                // surface. At f = 1 it is centred on 0.5 and covers exactly the outermost pixel.
                RoundedPath(cr, 0.5 * f, 0.5 * f, w - f, h - f, r);
                cairo_set_source_rgb(cr, 0.12, 0.16, 0.2);
                // The path is kept for the stroke below; cairo_fill would clear it.
                cairo_fill_preserve(cr);
                cairo_set_line_width(cr, f);
                cairo_set_source_rgb(cr, 0.19, 0.24, 0.29);
                cairo_stroke(cr);
            }
            // A rounded square of the glyph's size stands in for the icon, so the baseline
            // includes no icon drawing.
            if (*c.glyph) {
                const double g = std::round(std::min(w, h) * 0.56);
                RoundedPath(cr, (w - g) / 2, (h - g) / 2, g, g, g / 4);
                cairo_set_source_rgb(cr, 0.9, 0.93, 0.95);
                cairo_fill(cr);
            }
            // Cairo requires a flush before the pixels are read directly, so that pending drawing
            // is finished.
            cairo_surface_flush(s);
            benchmark::DoNotOptimize(cairo_image_surface_get_data(s));
            cairo_destroy(cr);
            cairo_surface_destroy(s);
        }
    }
}
BENCHMARK(BM_CairoWindow)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

// Prints as the console reporter does and also records each run's time. Times come in the unit of
// the registration, so a benchmark registered without kMillisecond would break the printed
// figures. A later run of the same name replaces the earlier one.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;  // ms per iteration
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The strings are the argument suffixes of the benchmark names, as in BM_SkinWindow/10. A pair
    // left out by a command line filter is not found and its line is skipped.
    for (const char* arg : {"10", "20"}) {
        auto skinRun = reporter.times.find(std::string("BM_SkinWindow/") + arg);
        auto cairoRun = reporter.times.find(std::string("BM_CairoWindow/") + arg);
        if (skinRun == reporter.times.end() || cairoRun == reporter.times.end()) continue;
        std::printf("window at scale %s.0: skin %.2f ms, cairo %.2f ms; ratio = %.2f%s\n",
                    arg[0] == '1' ? "1" : "2", skinRun->second, cairoRun->second,
                    cairoRun->second > 0 ? skinRun->second / cairoRun->second : 0.0,
                    arg[0] == '1' ? " (target: skin under 8 ms)" : "");
    }
    // The Cairo run at scale 2.0 is the match, since it also fills twice the pixels each way.
    auto device2 = reporter.times.find("BM_SkinWindowDevice2");
    auto cairo2 = reporter.times.find("BM_CairoWindow/20");
    if (device2 != reporter.times.end() && cairo2 != reporter.times.end())
        std::printf("window at device scale 2: skin %.2f ms, cairo %.2f ms; ratio = %.2f\n",
                    device2->second, cairo2->second,
                    cairo2->second > 0 ? device2->second / cairo2->second : 0.0);
    auto switched = reporter.times.find("BM_SwitchTheme");
    auto composed = reporter.times.find("BM_SkinWindow/10");
    if (switched != reporter.times.end() && composed != reporter.times.end())
        std::printf(
            "theme switch with the window composed again: %.2f ms, composing alone %.2f "
            "ms; ratio = %.2f\n",
            switched->second, composed->second,
            composed->second > 0 ? switched->second / composed->second : 0.0);
    FreeTheme();
    benchmark::Shutdown();
    return 0;
}
