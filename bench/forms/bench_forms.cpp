// Photos-to-document grid (and, in bench_lawtext.cpp, the law text window, in
// bench_textsearch.cpp, the search across conversations): making a thumbnail of a
// 4000 x 3000 JPEG photo beside a plain GdkPixbuf load-and-scale of the same photo, and repainting
// a grid of 40 pages (the window's view and the whole grid at once) beside a plain fill of the same
// area.
#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench_lawtext.h"
#include "bench_textsearch.h"
#include "forms/scangrid.h"
#include "forms/test_scanform_photos.h"
#include "skin/skinengine.h"
#include "ui/application.h"
#include "ui/canvas.h"
#include "ui/form.h"
#include "ui/image.h"

namespace {

// Also the fixed iteration count of both thumbnail benchmarks, so one run goes through the photo
// list exactly once.
constexpr int kPhotos = 40;
// Paths in creation order. MakePhotos fills the list before the benchmarks run; both thumbnail
// loops take an index modulo its size, so an empty list would divide by zero.
std::vector<std::string> gPhotos;
std::string gDir;

// Loads the theme, then adds its regular and bold font files to this process's current fontconfig
// configuration, so text can be drawn with them without installing them.
void LoadTheme() {
    setenv("HOME", "", 1);
    skin::InitTheme(std::string(VX_BINARY_DIR) + "/theme");
    for (const std::string& f : {skin::Theme->FontRegular, skin::Theme->FontBold}) {
        // A theme may leave a font name empty; joining it would give the bare folder path.
        if (f.empty()) continue;
        const std::string p = skin::Theme->Dir + "/" + f;
        FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(p.c_str()));
    }
}

// 40 photos of 4000 x 3000: four drawn, the rest copies (each is decoded anew).
bool MakePhotos() {
    // mkdtemp writes the final name over the XXXXXX in place, so this has to be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/vx-bench-scan-XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    gDir = tmpl;
    for (int i = 0; i < kPhotos; ++i) {
        const std::string p = gDir + "/IMG_" + std::to_string(1000 + i) + ".jpg";
        if (i < 4) {
            scantest::WritePagePhoto(p, 4000, 3000, i + 1, "jpeg");
        } else {
            // Photo 5 copies photo 1, photo 39 copies photo 3. The four sources are already in
            // gPhotos because the loop appends in index order.
            std::filesystem::copy_file(gPhotos[static_cast<std::size_t>(i % 4)], p);
        }
        gPhotos.push_back(p);
    }
    return true;
}

// Times the grid's own thumbnail loader. With 40 fixed iterations i runs from 0 to 39, so no path
// is loaded twice within a run.
void BM_ThumbnailGrid(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        ui::Image img = forms::LoadScanThumbnail(gPhotos[i++ % gPhotos.size()]);
        benchmark::DoNotOptimize(img.Width());
    }
}
BENCHMARK(BM_ThumbnailGrid)->Unit(benchmark::kMillisecond)->Iterations(kPhotos);

// The plain way: decode the whole photo, then scale it down.
void BM_ThumbnailPlainScale(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        GdkPixbuf* full = gdk_pixbuf_new_from_file(gPhotos[i++ % gPhotos.size()].c_str(), nullptr);
        // The target size comes from the grid's ScanThumbSize, with 320 scaled to the current
        // factor, so the scaling here follows the grid's own size rule.
        const ui::Size s = forms::ScanThumbSize(gdk_pixbuf_get_width(full),
                                                gdk_pixbuf_get_height(full), skin::ScalePx(320));
        GdkPixbuf* small = gdk_pixbuf_scale_simple(full, s.Width, s.Height, GDK_INTERP_BILINEAR);
        benchmark::DoNotOptimize(gdk_pixbuf_get_pixels(small));
        // Both pixbufs are owned here. A decoded photo takes about 4000 x 3000 x 3 bytes = 36 MB,
        // so keeping them would add up to some 1.4 GB over 40 iterations.
        g_object_unref(small);
        g_object_unref(full);
    }
}
BENCHMARK(BM_ThumbnailPlainScale)->Unit(benchmark::kMillisecond)->Iterations(kPhotos);

// Makes Paint callable from outside the class, so that a benchmark can draw the grid without going
// through a window's paint cycle.
class BenchGrid : public forms::TScanGrid {
public:
    using forms::TScanGrid::Paint;
    using forms::TScanGrid::TScanGrid;
};

// A form, a grid filling it and an image of the same size. The form is not shown: Repaint draws
// straight into the image, so the time holds no wait for the toolkit's next frame.
struct GridWindow {
    explicit GridWindow(int height) {
        form.SetClientSize(796, height);
        grid = new BenchGrid(&form);
        grid->SetBounds(0, 0, 796, height);
        grid->AddFiles(gPhotos);
        image = ui::Image(796, height);
    }
    void Repaint() {
        ui::Canvas& c = image.GetCanvas();
        grid->Paint(c);
    }
    ui::Form form;
    BenchGrid* grid = nullptr;
    ui::Image image;
};

// The window's view (796 x 502 at factor 1.0) and the whole 40-page grid.
void BM_GridRepaint(benchmark::State& state) {
    GridWindow w(static_cast<int>(state.range(0)));
    for (auto _ : state) w.Repaint();
    state.counters["pages_in_view"] = 0;
    // Counted after the timed loop. A page cut by the top or bottom edge counts; one whose bottom
    // is exactly 0 does not.
    int visible = 0;
    for (int i = 0; i < w.grid->PageCount(); ++i) {
        const ui::Rect r = w.grid->CellRect(i);
        if (r.Bottom > 0 && r.Top < w.grid->ClientHeight()) ++visible;
    }
    state.counters["pages_in_view"] = visible;
}
BENCHMARK(BM_GridRepaint)->Arg(502)->Arg(2800)->Unit(benchmark::kMillisecond);

// The baseline for BM_GridRepaint: one solid fill at the same width and the same two heights, 796
// x 502 being 399,592 pixels.
void BM_PlainFill(benchmark::State& state) {
    ui::Image image(796, static_cast<int>(state.range(0)));
    ui::Canvas& c = image.GetCanvas();
    for (auto _ : state) {
        c.Brush.Color = 0x201810;
        c.FillRect(ui::RectXYWH(0, 0, image.Width(), image.Height()));
    }
}
BENCHMARK(BM_PlainFill)->Arg(502)->Arg(2800)->Unit(benchmark::kMillisecond);

// Prints as usual and also keeps the times by full benchmark name, so main can work out ratios
// afterwards. The times are in each benchmark's own unit, here milliseconds; a name reported twice
// keeps the later value.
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
    // The benchmark library takes its own flags out of argv first; whatever is left over ends the
    // program before the toolkit starts.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!ui::App().Initialize(&argc, &argv)) {
        std::printf("bench_forms needs a display (run it under xvfb-run)\n");
        // A missing display counts as a skipped run, not a failed one, hence exit code 0.
        return 0;
    }
    LoadTheme();
    if (!MakePhotos()) {
        std::printf("bench_forms: no temporary folder\n");
        return 1;
    }
    if (!lawbench::Prepare()) {
        std::printf("bench_forms: the stand-in service's law text could not be read\n");
        return 1;
    }
    // Has to come before the run, since the search benchmarks only read the conversation built
    // here.
    searchbench::Prepare();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Looks up a time by name or by name plus a slash. BM_ThumbnailGrid is reported as
    // BM_ThumbnailGrid/iterations:40 and is found by the prefix; the slash keeps BM_GridRepaint/50
    // from matching BM_GridRepaint/502.
    auto t = [&](const std::string& name) {
        for (const auto& [k, v] : reporter.times)
            if (k == name || k.rfind(name + "/", 0) == 0) return v;
        // Marks a benchmark that did not run, for instance one left out by a filter. The checks
        // for values above 0 then skip its summary.
        return -1.0;
    };
    const double ours = t("BM_ThumbnailGrid"), plain = t("BM_ThumbnailPlainScale");
    if (ours > 0 && plain > 0)
        std::printf(
            "thumbnail of a 4000 x 3000 JPEG: grid %.1f ms, plain load and scale %.1f ms; "
            "ratio grid / plain = %.2f\n",
            ours, plain, ours / plain);
    const double view = t("BM_GridRepaint/502"), all = t("BM_GridRepaint/2800");
    const double fillView = t("BM_PlainFill/502"), fillAll = t("BM_PlainFill/2800");
    if (view > 0 && fillView > 0)
        std::printf(
            "repaint of the 40-page grid in the window: %.2f ms (target < 16 ms); plain fill "
            "%.2f ms; ratio = %.1f\n",
            view, fillView, view / fillView);
    if (all > 0 && fillAll > 0)
        std::printf(
            "repaint of all 40 pages at once (796 x 2800): %.2f ms (target < 16 ms); plain "
            "fill %.2f ms; ratio = %.1f\n",
            all, fillAll, all / fillAll);
    lawbench::Report(t);
    searchbench::Report(t);
    std::filesystem::remove_all(gDir);
    skin::FreeTheme();
    benchmark::Shutdown();
    return 0;
}
