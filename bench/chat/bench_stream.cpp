// GUI-thread CPU while a 200 KB one-paragraph answer streams in: the stand-in
// service sends one word per delta 1 ms apart over TLS, the real ask job
// reads it and hands the text to the GUI thread, which shows it in a chat
// view on a real window. Beside it the same stream read by the same job with
// a GUI that shows nothing: the producer's own time. Pairs alternate; the
// medians are printed with the GUI thread's CPU as a share of one core and
// stream time / producer time.
#include <glib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "api/ask.h"
#include "api/client.h"
#include "api/jobs.h"
#include "chat/chatform_geometry.h"
#include "chat/chatview.h"
#include "support/devservice.h"
#include "ui/form.h"
#include "ui/testing.h"

namespace benchstream {
namespace {

using Clock = std::chrono::steady_clock;

double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Deltas "дума1 ", "дума2 ", … that add up to at least bytes.
int WordsFor(std::size_t bytes) {
    std::size_t n = 0;
    int count = 0;
    while (n < bytes) n += std::string("дума").size() + std::to_string(++count).size() + 1;
    return count;
}

struct TRun {
    double wallMs = 0, guiCpuMs = 0;
    std::size_t bytes = 0;
    int shown = 0;
    std::string error;
};

TRun Stream(vxtest::DevService& dev, int words, bool show) {
    dev.Scenario("captcha_any");
    dev.Scenario("ask_fast", true,
                 "{\"count\": " + std::to_string(words) + ", \"interval_ms\": 1}");
    auto client = std::make_unique<api::TVandrilexClient>(dev.Url());
    client->Http().SetCaFile(dev.CaFile());
    client->SetSessionCookie(dev.NewSession());

    ui::Form* form = nullptr;
    chat::TChatView* view = nullptr;
    chat::TChatBubble* bot = nullptr;
    if (show) {
        form = new ui::Form();
        form->SetClientSize(720, 560);
        view = new chat::TChatView(form);
        view->SetAlign(ui::Align::Client);
        ui::testing::ShowAndWait(*form);
        view->AddBubble(chat::TBubbleKind::User, "Какви са последиците от неизпълнение?");
        bot = view->AddBubble(chat::TBubbleKind::Answer, "Vandrilex пише…");
        ui::testing::ProcessFor(40);
    }
    TRun run;
    bool done = false;
    api::TJobSlot slot;
    auto job = api::AskStreamJob(
        *client,
        api::BuildAskBody("Какви са последиците от неизпълнение?", "12345", "", {}, {}, "", ""),
        [&](const api::TAskProgress& p) {
            ++run.shown;
            if (show)
                view->UpdateBubble(bot, chat::TBubbleKind::Answer,
                                   chat::StreamingText(p.toolLog, p.liveText));
        },
        [&](api::TAskResult& r, const api::TAskProgress&) {
            if (!r.ok) run.error = r.error.empty() ? "no answer" : r.error;
            run.bytes = r.answer.size();
            if (show) view->UpdateBubble(bot, chat::TBubbleKind::Answer, r.answer);
            done = true;
        });
    const double cpu0 = ThreadCpuMs();
    const auto t0 = Clock::now();
    slot.Start(std::move(job));
    // Blocking iterations: the GUI thread costs only what it does.
    while (!done) g_main_context_iteration(nullptr, TRUE);
    run.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    run.guiCpuMs = ThreadCpuMs() - cpu0;
    if (form) {
        form->Free();
        ui::testing::ProcessFor(5);
    }
    return run;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

void StreamingCpu(int pairs) {
    std::unique_ptr<vxtest::DevService> dev;
    try {
        dev = std::make_unique<vxtest::DevService>();
    } catch (const std::exception& e) {
        std::printf("streaming a 200 KB paragraph: no stand-in service (%s)\n", e.what());
        return;
    }
    const int words = WordsFor(200 * 1024);
    std::vector<double> cpu, ratio, wall, producer;
    for (int i = 0; i < pairs; ++i) {
        const TRun base = Stream(*dev, words, false);
        const TRun shown = Stream(*dev, words, true);
        if (!base.error.empty() || !shown.error.empty()) {
            std::printf("streaming a 200 KB paragraph failed: %s\n",
                        (base.error.empty() ? shown.error : base.error).c_str());
            return;
        }
        cpu.push_back(100.0 * shown.guiCpuMs / shown.wallMs);
        ratio.push_back(shown.wallMs / base.wallMs);
        wall.push_back(shown.wallMs);
        producer.push_back(base.wallMs);
        std::printf(
            "  pair %d: %zu bytes in %d deltas, %d shown; producer %.0f ms, shown %.0f ms, GUI "
            "CPU %.0f ms\n",
            i + 1, shown.bytes, words, shown.shown, base.wallMs, shown.wallMs, shown.guiCpuMs);
    }
    std::printf(
        "streaming a 200 KB paragraph at 1 ms per delta: GUI thread %.1f%% of one core (target "
        "<= 50%%); stream %.0f ms / producer %.0f ms = %.2f (target <= 1.2), medians of %d "
        "pairs\n",
        Median(cpu), Median(wall), Median(producer), Median(ratio), pairs);
}

}  // namespace benchstream
