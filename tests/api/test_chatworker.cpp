// The typed jobs against the stand-in service: the throttled hand-off of live
// text, completion on the GUI thread, errors from exceptions, and the join
// path of a window destroyed while its worker runs. The GUI thread here is the
// test's own, pumped through the default GLib main context.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "api/chatworker.h"
#include "api/client.h"
#include "api/client_auth.h"
#include "api/errors.h"
#include "api/jobs.h"
#include "support/devservice.h"
#include "support/tempdir.h"
#include "ui/thread.h"

using api::TChatWorker;
using api::TVandrilexClient;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

vxtest::DevService& Dev() {
    return vxtest::DevService::Shared();
}

std::unique_ptr<TVandrilexClient> NewClient(const std::string& url = Dev().Url()) {
    auto c = std::make_unique<TVandrilexClient>(url);
    c->Http().SetCaFile(Dev().CaFile());
    return c;
}

// Runs the GUI thread's main loop until done() or the time is up.
bool PumpUntil(const std::function<bool()>& done, Clock::duration limit = 30s) {
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(500);
    }
    return true;
}

void PumpFor(Clock::duration d) {
    const auto end = Clock::now() + d;
    PumpUntil([&] { return Clock::now() >= end; }, d + 1s);
}

// Ends the test program when a join hangs, instead of leaving it to CTest's
// timeout.
class Watchdog {
public:
    Watchdog(const char* what, Clock::duration limit)
        : thread_([this, what, limit] {
              std::unique_lock<std::mutex> lock(m_);
              if (!cv_.wait_for(lock, limit, [this] { return done_; })) {
                  std::fprintf(stderr, "watchdog: %s did not return\n", what);
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(m_);
            done_ = true;
        }
        cv_.notify_one();
        thread_.join();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

// What the window side of a job saw.
struct Seen {
    int terminated = 0;
    bool terminatedOnGui = false;
    bool busyInDone = false;         // the slot still held the job in its closure
    std::vector<std::string> texts;  // the live text of each hand-off that changed it
    std::vector<Clock::time_point> textTimes;
    std::vector<std::string> tools;
    bool progressOffGui = false;
    // Copied in the completion closure.
    bool ok = false;
    std::string error;
    api::TAskResult ask;
};

class ChatWorker : public ::testing::Test {
protected:
    void SetUp() override {
        ui::InitGuiThread();
        Dev().Reset();
    }

    // The completion a window writes: the slot is already free; the result is
    // copied.
    void Completed(bool ok, const std::string& error) {
        ++seen_.terminated;
        seen_.terminatedOnGui = ui::IsGuiThread();
        seen_.busyInDone = slot_.Busy();
        seen_.ok = ok;
        seen_.error = error;
    }

    template <class T>
    api::TDone<T> Done(T* value = nullptr) {
        return [this, value](api::TReply<T>& r) {
            if (value) *value = r.value;
            Completed(r.ok, r.error);
        };
    }

    // An ask stream wired the way the chat window wires it.
    std::unique_ptr<api::TChatWorker> AskJob(TVandrilexClient& c, bool withProgress = true,
                                             const std::string& contentType = {}) {
        api::TAskJob::TProgress progress;
        if (withProgress)
            progress = [this](const api::TAskProgress& p) {
                if (!ui::IsGuiThread()) seen_.progressOffGui = true;
                if (seen_.texts.empty() ? !p.liveText.empty() : p.liveText != seen_.texts.back()) {
                    seen_.texts.push_back(p.liveText);
                    seen_.textTimes.push_back(Clock::now());
                }
                if (seen_.tools.empty() || p.toolLog != seen_.tools.back())
                    seen_.tools.push_back(p.toolLog);
            };
        return api::AskStreamJob(c, {AskBody(), contentType}, std::move(progress),
                                 [this](api::TAskResult& r, const api::TAskProgress&) {
                                     seen_.ask = r;
                                     Completed(r.ok, r.error);
                                 });
    }

    void RunToEnd(std::unique_ptr<api::TChatWorker> job) {
        ASSERT_TRUE(slot_.Start(std::move(job)));
        ASSERT_TRUE(PumpUntil([&] { return seen_.terminated > 0; })) << "no completion";
        EXPECT_FALSE(slot_.Busy());
        EXPECT_FALSE(seen_.busyInDone);
    }

    // A signed-in client whose every security code is accepted.
    std::unique_ptr<TVandrilexClient> AskingClient() {
        Dev().Scenario("captcha_any");
        auto c = NewClient();
        c->SetSessionCookie(Dev().NewSession());
        return c;
    }

    static std::string AskBody() {
        return api::BuildAskBody("Какъв е срокът на предизвестието?", "12345", "", {}, {}, "", "")
            .body;
    }

    static std::string Words(int count) {
        std::string s;
        for (int i = 1; i <= count; ++i) s += "дума" + std::to_string(i) + " ";
        return s;
    }

    api::TJobSlot slot_;
    Seen seen_;
};

TEST_F(ChatWorker, DeltasEvery10MsReachTheGuiAbout90MsApartAndTheAnswerArrivesWhole) {
    const int count = 100;
    Dev().Scenario("ask_fast", true,
                   "{\"count\": " + std::to_string(count) + ", \"interval_ms\": 10}");
    auto c = AskingClient();
    const auto start = Clock::now();
    RunToEnd(AskJob(*c));
    const auto elapsed = Clock::now() - start;

    ASSERT_TRUE(seen_.ok) << seen_.error;
    EXPECT_TRUE(seen_.ask.ok);
    EXPECT_EQ(seen_.ask.answer, Words(count));
    EXPECT_FALSE(seen_.progressOffGui);
    EXPECT_TRUE(seen_.terminatedOnGui);
    EXPECT_EQ(seen_.terminated, 1);

    // About 11 a second: far fewer hand-offs than deltas, never two close
    // together (the GUI side sees them with some scheduling jitter).
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    ASSERT_GE(seen_.texts.size(), 3u);
    EXPECT_LE(seen_.texts.size(), static_cast<std::size_t>(ms / 80 + 2));
    for (std::size_t i = 1; i < seen_.textTimes.size(); ++i)
        EXPECT_GE(seen_.textTimes[i] - seen_.textTimes[i - 1], 60ms) << "hand-off " << i;
    // Each is the answer so far.
    for (const std::string& t : seen_.texts)
        EXPECT_EQ(seen_.ask.answer.compare(0, t.size(), t), 0) << t;
}

TEST_F(ChatWorker, FirstDeltaIsHandedOffAtOnceAndEveryToolLabelToo) {
    Dev().Scenario("ask_fast", true, "{\"count\": 5, \"interval_ms\": 0}");
    auto c = AskingClient();
    RunToEnd(AskJob(*c));

    ASSERT_TRUE(seen_.ok) << seen_.error;
    ASSERT_FALSE(seen_.texts.empty());
    EXPECT_EQ(seen_.texts.front(), "дума1 ");
    EXPECT_EQ(seen_.ask.answer, Words(5));
    // The labels grow one line at a time, each one shown.
    ASSERT_FALSE(seen_.tools.empty());
    for (std::size_t i = 1; i < seen_.tools.size(); ++i) {
        EXPECT_EQ(seen_.tools[i].compare(0, seen_.tools[i - 1].size(), seen_.tools[i - 1]), 0);
        EXPECT_EQ(std::count(seen_.tools[i].begin(), seen_.tools[i].end(), '\n'),
                  std::count(seen_.tools[i - 1].begin(), seen_.tools[i - 1].end(), '\n') + 1)
            << seen_.tools[i];
    }
}

TEST_F(ChatWorker, AStreamRunsToItsEndWhileTheGuiIsBusyAndTheNewestTextIsShownAfter) {
    Dev().Scenario("ask_fast", true, "{\"count\": 60, \"interval_ms\": 5}");
    auto c = AskingClient();
    ASSERT_TRUE(slot_.Start(AskJob(*c)));
    ASSERT_TRUE(PumpUntil([&] { return !seen_.texts.empty(); }));
    // The GUI serves nothing meanwhile: the worker must not wait for it.
    const api::TChatWorker* job = slot_.Job();
    const auto start = Clock::now();
    while (!job->Finished() && Clock::now() - start < 10s) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(job->Finished()) << "the stream waited for the GUI";
    ASSERT_TRUE(PumpUntil([&] { return seen_.terminated > 0; }));
    ASSERT_TRUE(seen_.ok) << seen_.error;
    EXPECT_EQ(seen_.ask.answer, Words(60));
    // The texts shown while catching up: few, each the answer so far.
    EXPECT_LE(seen_.texts.size(), 3u);
    for (const std::string& t : seen_.texts)
        EXPECT_EQ(seen_.ask.answer.compare(0, t.size(), t), 0) << t;
}

TEST_F(ChatWorker, StreamWithoutProgressHandlerOrContentTypeStillAnswers) {
    Dev().Scenario("ask_fast", true, "{\"count\": 20, \"interval_ms\": 5}");
    auto c = AskingClient();
    RunToEnd(AskJob(*c, false, ""));
    ASSERT_TRUE(seen_.ok) << seen_.error;
    EXPECT_EQ(seen_.ask.answer, Words(20));
    EXPECT_TRUE(seen_.texts.empty());
}

TEST_F(ChatWorker, ConnectToRefusedPortIsOffline) {
    auto c = NewClient("https://127.0.0.1:1");
    api::TConnectState state;
    RunToEnd(api::ConnectJob(*c, Done(&state)));
    EXPECT_FALSE(seen_.ok);
    EXPECT_TRUE(state.offline);
    EXPECT_EQ(seen_.error.rfind("Няма връзка с https://127.0.0.1:1: ", 0), 0u) << seen_.error;
}

TEST_F(ChatWorker, JobsLeaveTheirOutputs) {
    auto c = NewClient();
    std::string image;
    RunToEnd(api::CaptchaJob(*c, Done(&image)));
    ASSERT_TRUE(seen_.ok) << seen_.error;
    EXPECT_EQ(image.substr(0, 8), "\x89PNG\r\n\x1a\n");

    seen_ = Seen();
    api::TUserInfo user;
    RunToEnd(api::LoginJob(*c, "demo@vandrilex.test", "demo1234", Done(&user)));
    ASSERT_TRUE(seen_.ok) << seen_.error;
    EXPECT_TRUE(user.authenticated);
    EXPECT_EQ(user.email, "demo@vandrilex.test");
}

TEST_F(ChatWorker, FillWhoseSourceCannotBeReadEndsWithClassAndMessage) {
    vxtest::TempDir dir;
    struct Case {
        std::string source;
        const char* cls;
    };
    std::vector<Case> cases = {{"/proc/self/mem", "EInOutError"}};  // opens, read fails
    if (geteuid() != 0) {                                           // root reads a file of mode 000
        std::string locked = dir.Write("locked.docx", "PK");
        ::chmod(locked.c_str(), 0);
        cases.push_back({locked, "EFOpenError"});
    }
    auto c = NewClient();
    for (const Case& k : cases) {
        seen_ = Seen();
        api::TFillRequest fill;
        fill.source = k.source;
        fill.output = dir.File("out.docx");
        fill.answers = {{"Име", "Иван"}};
        RunToEnd(api::FillDocumentJob(*c, fill, Done<api::TFilledState>()));
        EXPECT_FALSE(seen_.ok) << k.source;
        EXPECT_EQ(seen_.error.rfind(std::string(k.cls) + ": Файлът \"" + k.source + "\"", 0), 0u)
            << seen_.error;
    }
}

TEST_F(ChatWorker, SlotRefusesASecondJobWhileOneRuns) {
    auto c = NewClient("https://127.0.0.1:1");
    ASSERT_TRUE(slot_.Start(api::ConnectJob(*c, Done<api::TConnectState>())));
    EXPECT_TRUE(slot_.Busy());
    EXPECT_FALSE(slot_.Start(api::ConnectJob(*c, Done<api::TConnectState>())));
    EXPECT_FALSE(slot_.Start(nullptr));
    ASSERT_TRUE(PumpUntil([&] { return seen_.terminated > 0; }));
    PumpFor(100ms);
    EXPECT_EQ(seen_.terminated, 1);
    EXPECT_FALSE(slot_.Busy());
}

TEST(ChatWorkerError, ClassNameColonMessage) {
    EXPECT_EQ(TChatWorker::ExceptionError(api::EFOpenError("не")), "EFOpenError: не");
    EXPECT_EQ(TChatWorker::ExceptionError(std::runtime_error("x")), "std::runtime_error: x");
}

// The join path of a window being destroyed.

TEST_F(ChatWorker, JoinWhileWorkerWaitsInSynchronizeEndsCleanly) {
    Dev().Scenario("ask_slow", true, "{\"interval_ms\": 300}");
    auto c = AskingClient();
    ASSERT_TRUE(slot_.Start(AskJob(*c)));
    ASSERT_TRUE(PumpUntil([&] { return !seen_.texts.empty(); }));
    const std::size_t shown = seen_.texts.size() + seen_.tools.size();
    // Without the loop running, the next delta leaves the worker blocked in
    // its hand-off.
    std::this_thread::sleep_for(700ms);

    const auto start = Clock::now();
    {
        Watchdog dog("Join", 20s);
        slot_.Join();
    }
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_FALSE(slot_.Busy());
    c.reset();
    PumpFor(300ms);
    EXPECT_EQ(seen_.terminated, 0);
    EXPECT_EQ(seen_.texts.size() + seen_.tools.size(), shown);
}

TEST_F(ChatWorker, JoinAtAnyPointOfAStreamLeavesNothingRunning) {
    // From right after Start (before the request is on the wire, where the
    // call's own reset would forget a single Abort) to mid-stream.
    Dev().Scenario("ask_slow", true, "{\"interval_ms\": 200}");
    for (auto delay : {0ms, 2ms, 10ms, 50ms, 200ms, 600ms}) {
        seen_ = Seen();
        auto c = AskingClient();
        ASSERT_TRUE(slot_.Start(AskJob(*c)));
        PumpFor(delay);
        const auto start = Clock::now();
        {
            Watchdog dog("Join", 20s);
            slot_.Join();
        }
        EXPECT_LT(Clock::now() - start, 3s) << delay.count() << " ms";
        c.reset();  // the window frees its client right after
        PumpFor(50ms);
        EXPECT_EQ(seen_.terminated, 0) << delay.count() << " ms";
    }
}

TEST_F(ChatWorker, OneAbortBeforeTheFirstRequestEndsTheJob) {
    // A window's stop lands right after the job started, before its first
    // request: the job's calls must not forget it.
    struct Case {
        const char* path;
        std::string error;  // a part of the job's error
        std::function<std::unique_ptr<api::TChatWorker>(TVandrilexClient&)> job;
    } cases[] = {
        {"/", "заявката е прекратена",
         [this](TVandrilexClient& c) { return api::ConnectJob(c, Done<api::TConnectState>()); }},
        {"/api/me", "заявката е прекратена",
         [this](TVandrilexClient& c) {
             return api::SessionCheckJob(c, Done<api::TSessionState>());
         }},
        {"/api/ask", std::string(api::kStreamBrokeMessage),
         [this](TVandrilexClient& c) { return AskJob(c); }},
    };
    for (const Case& k : cases) {
        seen_ = Seen();
        Dev().Reset();
        auto c = AskingClient();
        ASSERT_TRUE(slot_.Start(k.job(*c)));
        c->Abort();
        ASSERT_TRUE(PumpUntil([&] { return seen_.terminated > 0; })) << k.path;
        EXPECT_FALSE(seen_.ok) << k.path;
        EXPECT_NE(seen_.error.find(k.error), std::string::npos) << k.path << ": " << seen_.error;
        const nlohmann::json state = Dev().State();  // outlives the loop over its requests
        for (const nlohmann::json& r : state["requests"])
            EXPECT_NE(r.value("path", ""), k.path) << "the aborted job reached the service";

        // The abort belonged to that job only: the window's next call runs.
        std::string m;
        EXPECT_TRUE(c->Connect(m)) << k.path << ": " << m;
    }
}

TEST_F(ChatWorker, AJobRefusedByABusySlotLeavesTheRunningJobsAbortAlone) {
    Dev().Scenario("ask_slow", true, "{\"interval_ms\": 200}");
    auto c = AskingClient();
    ASSERT_TRUE(slot_.Start(AskJob(*c, false)));
    c->Abort();
    // A second job made and dropped while the first runs.
    EXPECT_FALSE(slot_.Start(api::ConnectJob(*c, Done<api::TConnectState>())));
    const auto start = Clock::now();
    ASSERT_TRUE(PumpUntil([&] { return seen_.terminated > 0; }));
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_EQ(seen_.error, api::kStreamBrokeMessage);
    EXPECT_EQ(seen_.terminated, 1);
}

TEST_F(ChatWorker, AbortBetweenTwoCallsOfAJobEndsTheSecond) {
    auto c = NewClient();
    c->BeginJob();
    std::string m;
    ASSERT_TRUE(c->Connect(m)) << m;
    c->Abort();
    api::TUserInfo user;
    EXPECT_FALSE(api::GetMe(*c, user, m));
    EXPECT_EQ(m, "Мрежова грешка: заявката е прекратена");
    c->EndJob();
    EXPECT_TRUE(api::GetMe(*c, user, m)) << m;
}

TEST_F(ChatWorker, JoinAfterTheWorkerEndedDropsItsPendingCompletion) {
    auto c = NewClient("https://127.0.0.1:1");
    ASSERT_TRUE(slot_.Start(api::ConnectJob(*c, Done<api::TConnectState>())));
    // Without pumping, the completion stays queued.
    const api::TChatWorker* w = slot_.Job();
    const auto end = Clock::now() + 20s;
    while (!w->Finished() && Clock::now() < end) std::this_thread::sleep_for(2ms);
    ASSERT_TRUE(w->Finished());
    slot_.Join();
    EXPECT_FALSE(slot_.Busy());
    PumpFor(100ms);
    EXPECT_EQ(seen_.terminated, 0);

    slot_.Join();  // nothing to do
    api::TChatWorker* none = nullptr;
    api::JoinAndFree(none);
}

}  // namespace
