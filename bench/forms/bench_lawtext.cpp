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

// The law window's body on its own, painted straight into an image: the work
// of one step without the wait for the toolkit's next frame.
class BodyView : public skin::TSkinTextView {
public:
    using TSkinTextView::TSkinTextView;
    void Step() { DoMouseWheel(ui::ShiftState::None, -120, {50, 50}); }
    void PaintTo(ui::Canvas& c) { Paint(c); }
};

struct Body {
    ui::Form* form = new ui::Form;
    BodyView* view = new BodyView(form);
    ui::Image image{708, 608};
    explicit Body(const std::string& text) {
        form->SetClientSize(720, 620);
        view->SetBounds(6, 6, 708, 608);
        view->SetText(text);
        ui::testing::ShowAndWait(*form);
    }
    ~Body() {
        form->Free();
        ui::testing::ProcessFor(1);
    }
};

// A wheel step and the paint of what then shows, half-way down the text where
// the layout that follows the first paint has not arrived yet.
void BM_BodyScrollStep(benchmark::State& state) {
    Body b(state.range(0) ? gCode : gShort);
    b.view->SetScrollTop(b.view->MaxScroll() / 2);
    for (auto _ : state) {
        b.view->Step();
        b.view->PaintTo(b.image.GetCanvas());
    }
}
BENCHMARK(BM_BodyScrollStep)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(200);

// A new width (never seen before) and the paint of what then shows.
void BM_BodyResize(benchmark::State& state) {
    Body b(state.range(0) ? gCode : gShort);
    b.view->SetScrollTop(b.view->MaxScroll() / 3);
    int w = 500;
    for (auto _ : state) {
        w = w >= 700 ? 400 : w + 3;
        b.view->SetBounds(6, 6, w, 608);
        b.view->PaintTo(b.image.GetCanvas());
    }
}
BENCHMARK(BM_BodyResize)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(60);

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
            "window resized to its body painted on screen (the toolkit's frame clock included): "
            "%.1f ms; 30 KB %.1f ms; ratio = %.2f\n",
            resize, resizeShort, resize / resizeShort);
    if (scroll > 0 && scrollShort > 0)
        std::printf(
            "wheel step to the paint on screen (frame clock included), 3 MB: %.2f ms; 30 KB %.2f "
            "ms; ratio = %.2f\n",
            scroll, scrollShort, scroll / scrollShort);
    const double step = t("BM_BodyScrollStep/1"), stepShort = t("BM_BodyScrollStep/0");
    const double rewrap = t("BM_BodyResize/1"), rewrapShort = t("BM_BodyResize/0");
    if (step > 0 && stepShort > 0)
        std::printf(
            "scroll step (wheel and paint of the view) in the 3 MB text: %.2f ms (target <= 8 ms); "
            "30 KB %.2f ms; ratio = %.2f\n",
            step, stepShort, step / stepShort);
    if (rewrap > 0 && rewrapShort > 0)
        std::printf(
            "re-wrap to a new width and paint of the visible part, 3 MB: %.2f ms (target <= 50 "
            "ms); 30 KB %.2f ms; ratio = %.2f\n",
            rewrap, rewrapShort, rewrap / rewrapShort);
    if (whole > 0 && open > 0)
        std::printf(
            "the whole text wrapped by measuring candidates: %.0f ms; ratio to opening = %.0f\n",
            whole, whole / open);
}

}  // namespace lawbench
