// The law text window on the stand-in service's code of more than 3 MB: open
// to first paint, re-wrap after a resize until the visible part is painted,
// and one wheel step, beside the same on an empty window or a short text, and
// beside wrapping the whole text candidate line by candidate line.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench_lawtext.h"
#include "forms/lawform.h"
#include "skin/scrollmath.h"
#include "skin/skinengine.h"
#include "skin/skinscroll.h"
#include "ui/application.h"
#include "ui/canvas.h"
#include "ui/form.h"
#include "ui/image.h"
#include "ui/testing.h"

namespace {

std::string gCode;   // the whole code, as the service sends it
std::string gShort;  // its first 30 KB, cut at a line break

std::string ReadCode() {
    const std::string cmd = "python3 -c \"import sys; sys.path.insert(0, '" +
                            std::string(VX_SOURCE_DIR) +
                            "/devservice'); import lawdb; "
                            "sys.stdout.write(lawdb.whole_act('КМУ')['text'])\"";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[65536];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// Runs the loop until the control has painted once more.
bool WaitForPaint(ui::Control& c) {
    bool painted = false;
    c.OnPaint = [&](ui::Control*, ui::Canvas&) { painted = true; };
    const bool ok = ui::testing::RunUntil([&] { return painted; }, 10000);
    c.OnPaint = nullptr;
    return ok;
}

void BM_LawWindowOpen(benchmark::State& state) {
    const std::string& text = state.range(0) ? gCode : gShort;
    for (auto _ : state) {
        auto* f = new forms::TLawForm("Кодекс", text, "");
        f->ShowWithText();
        if (!WaitForPaint(*f->TextView())) {
            state.SkipWithError("no paint");
            break;
        }
        state.PauseTiming();
        f->Free();
        ui::testing::ProcessFor(1);
        state.ResumeTiming();
    }
    state.SetLabel(std::to_string(text.size() / 1024) + " KB");
}
BENCHMARK(BM_LawWindowOpen)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_EmptyWindowOpen(benchmark::State& state) {
    for (auto _ : state) {
        auto* f = new ui::Form;
        f->SetBounds(0, 0, skin::ScalePx(720), skin::ScalePx(620));
        f->Show();
        if (!WaitForPaint(*f)) {
            state.SkipWithError("no paint");
            break;
        }
        state.PauseTiming();
        f->Free();
        ui::testing::ProcessFor(1);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EmptyWindowOpen)->Unit(benchmark::kMillisecond)->Iterations(10);

// Each resize goes to a width not seen before, so nothing comes from the cache.
void BM_LawWindowResize(benchmark::State& state) {
    const std::string& text = state.range(0) ? gCode : gShort;
    auto* f = new forms::TLawForm("Кодекс", text, "");
    f->ShowWithText();
    ui::testing::ShowAndWait(*f);
    int w = 500;
    for (auto _ : state) {
        w = w >= 900 ? 500 : w + 7;
        f->SetClientSize(w, 600);
        if (!WaitForPaint(*f->TextView())) {
            state.SkipWithError("no paint");
            break;
        }
    }
    f->Free();
    ui::testing::ProcessFor(1);
}
BENCHMARK(BM_LawWindowResize)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(20);

// Wheel steps down from the middle of the text, where the layout that
// follows the first paint has not arrived yet.
void BM_LawWindowScroll(benchmark::State& state) {
    const std::string& text = state.range(0) ? gCode : gShort;
    auto* f = new forms::TLawForm("Кодекс", text, "");
    f->ShowWithText();
    ui::testing::ShowAndWait(*f);
    skin::TSkinTextView* v = f->TextView();
    v->SetScrollTop(v->MaxScroll() / 2);
    WaitForPaint(*v);
    for (auto _ : state) {
        ui::testing::Wheel(*v, 50, 50, -1);
        if (!WaitForPaint(*v)) {
            state.SkipWithError("no paint");
            break;
        }
    }
    f->Free();
    ui::testing::ProcessFor(1);
}
BENCHMARK(BM_LawWindowScroll)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(40);

// The whole text wrapped by measuring candidate lines, as one pass would.
void BM_WrapWholeByCandidates(benchmark::State& state) {
    ui::Canvas& c = ui::MeasureCanvas();
    c.Font = ui::Font();
    c.Font.Family = skin::Theme ? skin::Theme->FontFamily : "default";
    c.Font.Size = 12;
    for (auto _ : state) {
        auto lines =
            skin::WrapPlainText(gCode, 640, [&](std::string_view s) { return c.TextWidth(s); });
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_WrapWholeByCandidates)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

namespace lawbench {

bool Prepare() {
    gCode = ReadCode();
    if (gCode.size() < 3 * 1024 * 1024) return false;
    const std::size_t cut = gCode.rfind('\n', 30 * 1024);
    gShort = gCode.substr(0, cut == std::string::npos ? 30 * 1024 : cut);
    return true;
}

void Report(const std::function<double(const std::string&)>& t) {
    const double open = t("BM_LawWindowOpen/1"), openShort = t("BM_LawWindowOpen/0");
    const double empty = t("BM_EmptyWindowOpen");
    const double resize = t("BM_LawWindowResize/1"), resizeShort = t("BM_LawWindowResize/0");
    const double scroll = t("BM_LawWindowScroll/1"), scrollShort = t("BM_LawWindowScroll/0");
    const double whole = t("BM_WrapWholeByCandidates");
    if (open > 0 && empty > 0)
        std::printf(
            "law text of %zu KB, open to first paint: %.1f ms (target <= 100 ms); 30 KB %.1f ms; "
            "an empty window %.1f ms; ratio 3 MB / empty = %.2f\n",
            gCode.size() / 1024, open, openShort, empty, open / empty);
    if (resize > 0 && resizeShort > 0)
        std::printf(
            "re-wrap after a resize to the visible part painted: %.1f ms (target <= 50 ms); 30 KB "
            "%.1f ms; ratio = %.2f\n",
            resize, resizeShort, resize / resizeShort);
    if (scroll > 0 && scrollShort > 0)
        std::printf(
            "wheel step in the 3 MB text: %.2f ms (target <= 8 ms); 30 KB %.2f ms; ratio = %.2f\n",
            scroll, scrollShort, scroll / scrollShort);
    if (whole > 0 && open > 0)
        std::printf(
            "the whole text wrapped by measuring candidates: %.0f ms; ratio to opening = %.0f\n",
            whole, whole / open);
}

}  // namespace lawbench
