// The chat view on a real window (run under xvfb-run): one streamed update of
// a 10 KB and a 100 KB answer with the repaint it causes, a scroll step in a
// 5- and a 500-bubble conversation, a relayout at an unchanged width, and the
// memory a long conversation holds per byte of its text.
//
// A repaint is waited for until the view's panel has really painted on the
// next frame of the frame clock. Frames come at most every 16 ms, so the
// figures are the GUI thread's CPU time per step, not the time on the clock.
#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <stdlib.h>

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "chat/chatview.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "ui/application.h"
#include "ui/form.h"
#include "ui/testing.h"

namespace benchstream {
void StreamingCpu(int pairs);
}

namespace {

using chat::TChatBubble;
using chat::TChatView;

bool gReady = false;

void LoadTheme() {
    const std::string dir = std::string(VX_SOURCE_DIR) + "/theme";
    if (!std::filesystem::exists(dir + "/theme.ini")) {
        skin::InitTheme("");
        return;
    }
    const char* home = getenv("HOME");
    const std::string saved = home ? home : "";
    unsetenv("HOME");  // the fonts are not installed anywhere
    skin::InitTheme(dir);
    if (home) setenv("HOME", saved.c_str(), 1);
    for (const std::string& f : {skin::Theme->FontRegular, skin::Theme->FontBold}) {
        if (f.empty()) continue;
        const std::string p = skin::Theme->Dir + "/" + f;
        FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(p.c_str()));
    }
}

// A realistic answer of about `bytes` bytes: headings, paragraphs with
// citations and inline styles, lists.
std::string Answer(std::size_t bytes) {
    std::string s = "## Отговор\n\n";
    for (int i = 1; s.size() < bytes; ++i) {
        s += "Съгласно (Закон за задълженията и договорите, чл. " + std::to_string(i) +
             ") **страните** по договора носят отговорност за неизпълнение, а *кредиторът* "
             "може да иска обезщетение за вредите, които са пряка последица от него.\n";
        if (i % 4 == 0)
            s += "\n### Раздел " + std::to_string(i / 4) + "\n- първо\n- второ с `код`\n\n";
    }
    return s;
}

struct Window {
    ui::Form* form = nullptr;
    TChatView* view = nullptr;
    ui::GraphicControl* probe = nullptr;  // under every bubble: painted with any part of the panel
    long paints = 0;
    Window() {
        form = new ui::Form();
        form->SetClientSize(720, 560);
        view = new TChatView(form);
        view->SetAlign(ui::Align::Client);
        probe = new ui::GraphicControl(view->ContentPanel());
        probe->SetBounds(0, 0, 4000, 4000);
        probe->OnPaint = [this](ui::Control*, ui::Canvas&) { ++paints; };
        ui::testing::ShowAndWait(*form);
        ui::testing::RunUntil([&] { return view->ClientWidth() == 720; });
    }
    ~Window() {
        form->Free();
        ui::testing::ProcessFor(5);
    }
    // Asks for a frame and waits until the panel has painted in it.
    void Repaint() {
        const long before = paints;
        form->Update();
        view->Update();
        view->ContentPanel()->Update();
        ui::testing::RunUntil([&] { return paints > before; }, 500);
    }
};

// One streamed update of the last bubble and its repaint; the text alternates
// between the answer and the answer with one more delta, as a stream grows.
void BM_StreamUpdate(benchmark::State& state) {
    if (!gReady) {
        state.SkipWithError("no display");
        return;
    }
    Window w;
    w.view->AddBubble(chat::TBubbleKind::User, "Какви са последиците от неизпълнение на договор?");
    const std::string base = Answer(static_cast<std::size_t>(state.range(0)) * 1024);
    const std::string longer = base + "Следващото изречение на отговора се появява.";
    TChatBubble* bot = w.view->AddBubble(chat::TBubbleKind::Answer, base + " ▌");
    w.Repaint();
    bool flip = false;
    for (auto _ : state) {
        w.view->UpdateBubble(bot, chat::TBubbleKind::Answer, (flip ? longer : base) + " ▌");
        w.Repaint();
        flip = !flip;
    }
    state.counters["height"] = bot->Height();
}
BENCHMARK(BM_StreamUpdate)->Arg(10)->Arg(25)->Arg(100)->Unit(benchmark::kMillisecond);

// The four shapes a streamed answer's update takes. Each benchmark steps
// through kSteps successive states of one answer (each a real next state
// of the stream from the one before) and starts over, untimed, from the first.
enum Shape { kAppend, kToolLabel, kFinalText, kOneParagraph };
constexpr int kSteps = 32;
const char* const kDelta = " Кредиторът може да иска и неустойка, уговорена в договора.";

std::string ToolLines(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i)
        s += "🔎 Търся в Закон за задълженията и договорите, чл. " + std::to_string(40 + i) + "\n";
    return s;
}

std::string OneParagraph(std::size_t bytes) {
    std::string s = "Съгласно (Закон за задълженията и договорите, чл. 79)";
    while (s.size() < bytes)
        s += " страните по договора носят **отговорност** за неизпълнение, а кредиторът може да "
             "иска обезщетение за вредите.";
    return s;
}

// The bubble's text at each step: [0] is where a cycle starts (untimed).
std::vector<std::string> ShapeStates(Shape shape, std::size_t bytes) {
    std::vector<std::string> out;
    const std::string answer = Answer(bytes);
    const std::string one = OneParagraph(bytes);
    for (int i = 0; i <= kSteps; ++i) {
        std::string deltas;
        for (int k = 0; k < i; ++k) deltas += kDelta;
        switch (shape) {
            case kAppend:
                out.push_back(answer + deltas + " ▌");
                break;
            case kToolLabel:  // a new label line above an unchanged text
                out.push_back(ToolLines(i + 1) + "\n" + answer + " ▌");
                break;
            case kFinalText:  // even steps stream with labels, odd ones end it
                out.push_back(i % 2 ? answer + deltas
                                    : ToolLines(3) + "\n" + answer + deltas + " ▌");
                break;
            case kOneParagraph:
                out.push_back(one + deltas + " ▌");
                break;
        }
    }
    return out;
}

void BM_StreamShape(benchmark::State& state) {
    if (!gReady) {
        state.SkipWithError("no display");
        return;
    }
    const Shape shape = static_cast<Shape>(state.range(0));
    const auto states = ShapeStates(shape, static_cast<std::size_t>(state.range(1)) * 1024);
    Window w;
    w.view->AddBubble(chat::TBubbleKind::User, "Какви са последиците от неизпълнение на договор?");
    TChatBubble* bot = w.view->AddBubble(chat::TBubbleKind::Answer, states[0]);
    w.Repaint();
    int i = 0;
    for (auto _ : state) {
        if (++i > kSteps) {
            state.PauseTiming();
            i = 1;
            w.view->UpdateBubble(bot, chat::TBubbleKind::Answer, states[0]);
            w.Repaint();
            state.ResumeTiming();
        }
        w.view->UpdateBubble(bot, chat::TBubbleKind::Answer, states[static_cast<std::size_t>(i)]);
        w.Repaint();
    }
    state.counters["height"] = bot->Height();
}
BENCHMARK(BM_StreamShape)
    ->ArgsProduct({{kAppend, kToolLabel, kFinalText, kOneParagraph}, {10, 100}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// A scroll step of one wheel notch back and forth, with its repaint. Both
// conversations repeat the same five bubbles, and both views show the same
// five: in the long one the five from the middle, so the pictures match and
// only the number of bubbles differs.
void BM_ScrollStep(benchmark::State& state) {
    if (!gReady) {
        state.SkipWithError("no display");
        return;
    }
    Window w;
    const std::string text = Answer(700);
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        if (i % 5 == 1 || i % 5 == 3)
            w.view->AddBubble(chat::TBubbleKind::Answer, text);
        else
            w.view->AddBubble(chat::TBubbleKind::User, "Въпрос номер " + std::to_string(i % 5));
    }
    const chat::TChatMetrics m = w.view->Metrics();
    // Offset into a block of five: half of what a lone block can scroll.
    const int blockH = w.view->Bubbles()[4]->LayoutY() + w.view->Bubbles()[4]->Height() + m.Margin;
    const int inBlock = std::max(0, blockH - w.view->ClientHeight()) / 2;
    const int first = count > 5 ? (count / 10) * 5 : 0;
    const int mid =
        w.view->Bubbles()[static_cast<std::size_t>(first)]->LayoutY() - m.Margin + inBlock;
    w.view->SetScrollTop(mid);
    w.Repaint();
    const int step = skin::ScalePx(TChatView::kWheelStep);
    bool up = false;
    for (auto _ : state) {
        w.view->SetScrollTop(up ? mid : mid + step);
        w.Repaint();
        up = !up;
    }
    state.counters["offset"] = w.view->ScrollTop();
}
BENCHMARK(BM_ScrollStep)->Arg(5)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// Relayout at an unchanged width of a 500-bubble conversation; counts the
// bubbles measured again.
void BM_Relayout(benchmark::State& state) {
    if (!gReady) {
        state.SkipWithError("no display");
        return;
    }
    Window w;
    const std::string text = Answer(700);
    for (int i = 0; i < state.range(0); ++i) w.view->AddBubble(chat::TBubbleKind::Answer, text);
    auto measures = [&] {
        long n = 0;
        for (TChatBubble* b : w.view->Bubbles()) n += b->MeasureCount();
        return n;
    };
    const long before = measures();
    for (auto _ : state) w.view->Relayout();
    state.counters["remeasured"] = static_cast<double>(measures() - before);
}
BENCHMARK(BM_Relayout)->Arg(500)->Unit(benchmark::kMicrosecond);

// A width change of the window with 500 bubbles: every bubble is laid out
// again at the new width (word widths come from the cache).
void BM_RelayoutResize(benchmark::State& state) {
    if (!gReady) {
        state.SkipWithError("no display");
        return;
    }
    Window w;
    w.view->SetAlign(ui::Align::None);
    const std::string text = Answer(700);
    for (int i = 0; i < state.range(0); ++i) w.view->AddBubble(chat::TBubbleKind::Answer, text);
    bool narrow = false;
    for (auto _ : state) {
        w.view->SetBounds(0, 0, narrow ? 560 : 720, 560);
        narrow = !narrow;
    }
}
BENCHMARK(BM_RelayoutResize)->Arg(500)->Unit(benchmark::kMillisecond);

// A long conversation's messages as the service sends them: short
// questions and answers of a heading, two sentences, sometimes a list, and
// a citation.
std::vector<std::pair<bool, std::string>> Conversation(int messages) {
    static const char* kQuestions[] = {
        "Какъв е срокът за издаване на удостоверение от общината?",
        "Може ли кметът да откаже разрешение за строеж без мотиви?",
        "Как се обжалва заповед на областния управител?",
        "Кой определя размера на местните такси?",
    };
    static const char* kSentences[] = {
        "Общинският съвет издава мотивирано решение в срок до четиринадесет дни от постъпване "
        "на искането.",
        "Кметът на общината отменя административния акт след изслушване на заинтересованите "
        "лица. Актът подлежи на обжалване пред съответния административен съд.",
        "Компетентният орган вписва заповед за изпълнение по ред, определен с наредба на "
        "общинския съвет.",
        "Заявителят предоставя удостоверение за наличие на обстоятелства въз основа на писмено "
        "заявление по образец.",
        "Органът по приходите определя бюджета на общината при условията и по реда на "
        "Административнопроцесуалния кодекс.",
    };
    std::vector<std::pair<bool, std::string>> out;
    for (int i = 0; static_cast<int>(out.size()) < messages; ++i) {
        out.emplace_back(false, kQuestions[i % 4]);
        std::string a = "## Отговор " + std::to_string(i + 1) + "\n\n" + kSentences[i % 5] + " " +
                        kSentences[(i + 2) % 5] + "\n\n";
        if (i % 2)
            for (int k = 1; k <= 3; ++k)
                a += std::to_string(k) + ". " + kSentences[(i + k) % 5] + "\n";
        a += "\nОснование: (КМУ, чл. " + std::to_string(i % 400 + 1) + ").";
        out.emplace_back(true, a);
    }
    out.resize(static_cast<std::size_t>(messages));
    return out;
}

// Shows a conversation as the chat window loads one: in one batch, an answer
// followed by its download row, then scrolled to its end and painted.
void OpenConversation(TChatView& view, const std::vector<std::pair<bool, std::string>>& msgs) {
    view.Clear();
    {
        chat::TBubbleBatch batch(view);
        for (const auto& [answer, text] : msgs) {
            if (answer) {
                view.AddBubble(chat::TBubbleKind::Answer, text);
                view.AddDownloadBubble(text);
            } else {
                view.AddBubble(chat::TBubbleKind::User, text);
            }
        }
    }
    view.ScrollToEnd();
}

// Opening a conversation of n messages in an empty view, to its first paint.
void BM_OpenConversation(benchmark::State& state) {
    if (!gReady) {
        state.SkipWithError("no display");
        return;
    }
    Window w;
    const auto msgs = Conversation(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        w.view->Clear();
        w.Repaint();
        state.ResumeTiming();
        OpenConversation(*w.view, msgs);
        w.Repaint();
    }
    state.counters["bubbles"] = w.view->BubbleCount();
}
BENCHMARK(BM_OpenConversation)
    ->Arg(500)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

long RssBytes() {
    std::ifstream f("/proc/self/statm");
    long pages = 0, rss = 0;
    f >> pages >> rss;
    return rss * sysconf(_SC_PAGESIZE);
}

// RSS of the shared-memory segments mapped by the X drawing path (image
// uploads): not the view's own memory.
long SharedRssBytes() {
    std::ifstream f("/proc/self/smaps");
    std::string line;
    bool shm = false;
    long kb = 0;
    while (std::getline(f, line)) {
        const std::size_t dash = line.find('-');
        const bool header = dash != std::string::npos && dash > 0 &&
                            line.find_first_not_of("0123456789abcdef") == dash;
        if (header) {
            shm = line.find("SYSV") != std::string::npos ||
                  line.find("/dev/shm") != std::string::npos ||
                  line.find("(deleted)") != std::string::npos;
        } else if (shm && line.rfind("Rss:", 0) == 0) {
            kb += std::stol(line.substr(4));
        }
    }
    return kb * 1024;
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            times[r.benchmark_name()] = r.GetAdjustedCPUTime();
            for (const auto& [k, v] : r.counters) counters[r.benchmark_name() + ":" + k] = v;
        }
    }
    std::map<std::string, double> times;
    std::map<std::string, double> counters;
};

void Memory() {
    const long before = RssBytes();
    const long sharedBefore = SharedRssBytes();
    std::size_t textBytes = 0, cache = 0, budget = 0;
    {
        Window w;
        const std::string text = Answer(2000);
        for (int i = 0; i < 500; ++i) {
            const std::string& t = i % 2 ? text : std::string("Въпрос номер ") + std::to_string(i);
            w.view->AddBubble(i % 2 ? chat::TBubbleKind::Answer : chat::TBubbleKind::User, t);
            textBytes += t.size();
        }
        std::size_t layouts = 0;
        for (TChatBubble* b : w.view->Bubbles()) layouts += b->RichLayout().Bytes();
        for (int y = 0; y < w.view->MaxScroll(); y += 4000) {
            w.view->SetScrollTop(y);
            w.Repaint();
        }
        cache = w.view->CacheBytes();
        budget = w.view->CacheBudget();
        const long after = RssBytes();
        const long shared = SharedRssBytes() - sharedBefore;
        const double perByte = static_cast<double>(after - before) / static_cast<double>(textBytes);
        std::printf(
            "memory: 500 bubbles, %zu KB of text, scrolled through: RSS +%ld KB = %.1f "
            "bytes per text byte (of which X shared memory %ld KB); text layouts %zu KB = "
            "%.1f bytes per text byte; painted images %zu KB (budget %zu KB)\n",
            textBytes / 1024, (after - before) / 1024, perByte, shared / 1024, layouts / 1024,
            static_cast<double>(layouts) / static_cast<double>(textBytes), cache / 1024,
            budget / 1024);
    }
}

// RSS of the process after opening a 5 000-message conversation.
void OpenMemory() {
    Window w;
    const auto msgs = Conversation(5000);
    OpenConversation(*w.view, msgs);
    w.Repaint();
    std::printf("RSS after opening 5000 messages: %ld MB (target <= 150 MB)\n", RssBytes() >> 20);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    gReady = ui::App().Initialize(&argc, &argv);
    if (!gReady) {
        std::printf("bench_chat needs a display (run it under xvfb-run)\n");
        return 0;
    }
    LoadTheme();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // By name, ignoring suffixes such as "/min_time:1.000".
    auto t = [&](const std::string& name) {
        for (const auto& [k, v] : reporter.times)
            if (k == name || k.rfind(name + "/", 0) == 0) return v;
        return -1.0;
    };
    const double u10 = t("BM_StreamUpdate/10"), u100 = t("BM_StreamUpdate/100");
    if (u10 > 0 && u100 > 0)
        std::printf(
            "streaming update: 10 KB %.2f ms, 100 KB %.2f ms (target <= 8 ms); "
            "ratio 100 KB / 10 KB = %.2f (target <= 2)\n",
            u10, u100, u100 / u10);
    const double s5 = t("BM_ScrollStep/5"), s500 = t("BM_ScrollStep/500");
    if (s5 > 0 && s500 > 0)
        std::printf(
            "scroll step: 5 bubbles %.1f us, 500 bubbles %.1f us; ratio = %.2f "
            "(target <= 1.5)\n",
            s5, s500, s500 / s5);
    auto rm = reporter.counters.find("BM_Relayout/500:remeasured");
    if (rm != reporter.counters.end())
        std::printf(
            "relayout of 500 bubbles at an unchanged width: %.1f us, %.0f bubbles "
            "measured again (target 0)\n",
            t("BM_Relayout/500"), rm->second);
    const double resize = t("BM_RelayoutResize/500");
    if (resize > 0) std::printf("width change with 500 bubbles: %.2f ms per relayout\n", resize);
    auto median = [&](const std::string& name) {
        for (const auto& [k, v] : reporter.times)
            if (k.rfind(name + "/", 0) == 0 && k.size() > 7 && k.substr(k.size() - 7) == "_median")
                return v;
        return -1.0;
    };
    static const char* kShapeNames[] = {"appended text", "new tool label", "final text",
                                        "one growing paragraph"};
    for (int k = 0; k < 4; ++k) {
        const std::string n = "BM_StreamShape/" + std::to_string(k);
        const double a = median(n + "/10"), b = median(n + "/100");
        if (a > 0 && b > 0)
            std::printf(
                "update, %s: 10 KB %.2f ms (target <= 4), 100 KB %.2f ms (target <= 8); "
                "ratio %.2f (target <= 2)\n",
                kShapeNames[k], a, b, b / a);
    }
    const double o500 = median("BM_OpenConversation/500"),
                 o5000 = median("BM_OpenConversation/5000");
    if (o500 > 0 && o5000 > 0)
        std::printf(
            "open a conversation: 500 messages %.1f ms, 5000 messages %.1f ms (target <= 150 ms); "
            "ratio = %.2f (target <= 12)\n",
            o500, o5000, o5000 / o500);
    const double s5000 = t("BM_ScrollStep/5000");
    if (s5000 > 0) std::printf("scroll step: 5000 bubbles %.1f us (target <= 8000 us)\n", s5000);
    // VX_BENCH_QUICK=1 leaves out the memory and streaming lines (a minute or
    // two), for a quick look at the filtered benchmarks.
    const char* quick = getenv("VX_BENCH_QUICK");
    if (!quick || std::string(quick) != "1") {
        Memory();
        OpenMemory();
        benchstream::StreamingCpu(3);
    }
    skin::FreeTheme();
    benchmark::Shutdown();
    return 0;
}
