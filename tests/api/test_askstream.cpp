// AskStream and Ask against the stand-in service: live text and labels, the
// scenarios of a broken, chunked, HTML or plain reply, and Abort.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "api/ask.h"
#include "api/client.h"
#include "support/devservice.h"
#include "support/scopedenv.h"
#include "support/tempdir.h"

namespace api {
namespace {

using Clock = std::chrono::steady_clock;

// Sends questions to a shared service and compares what arrives live with the final TAskResult.
// SetUp resets the service and connects a fresh session, then a test chooses the scenario that
// shapes the reply. AskNow gathers the handlers' texts in deltas_ and tools_; both keep growing
// across calls, so a test that asks twice and checks them must clear them. Scenarios add up until
// they are switched off or the service is reset. A stream that breaks after some text still counts
// as a success with a marked answer, while one that breaks before it is a failure.
class AskStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The service object is shared between tests, so the reset must come before anything else,
        // or scenarios and sessions of the previous test would shape this one.
        svc_.Reset();
        // Lets the made-up captcha values of these tests pass; WrongCaptcha switches it off again
        // to get the refusal.
        svc_.Scenario("captcha_any");
        client_.SetSessionCookie(svc_.NewSession());
        std::string m;
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs on an
        // unconnected client.
        ASSERT_TRUE(client_.Connect(m)) << m;
    }

    // Asks with a simple URL-encoded body and records what the handlers saw.
    TAskResult AskNow(const std::string& question = "Колко дни е платеният годишен отпуск?") {
        TAskResult r;
        // The delta handler gets the whole answer so far and not just the new piece, so each
        // stored entry is a complete snapshot.
        AskStream(
            client_, r, BuildAskBody(question, "12345", "", {}, {}, "", ""),
            [&](const std::string& s) { deltas_.push_back(s); },
            [&](const std::string& s) { tools_.push_back(s); });
        return r;
    }

    // Every delta call held the text before it plus more.
    void ExpectGrowingDeltas(const std::string& finalAnswer) {
        // Guards the back() below; a fatal assertion leaves this helper but not the test that
        // called it.
        ASSERT_FALSE(deltas_.empty());
        // Compares neighbours, so "а", "аб", "абв" passes and a rewritten beginning fails. Two
        // equal texts in a row pass as well.
        for (size_t i = 1; i < deltas_.size(); ++i)
            EXPECT_TRUE(deltas_[i].starts_with(deltas_[i - 1])) << i;
        // The final answer may be longer than the last live text, as when the broken-off mark is
        // added to it.
        EXPECT_TRUE(finalAnswer.starts_with(deltas_.back()));
        // Cyrillic letters take two bytes, so a text shown after half a letter would fail here.
        for (const std::string& d : deltas_) EXPECT_TRUE(IsValidUtf8(d));
    }

    // Members are built in this order: ca_ and client_ both use svc_, and ca_ must stand before
    // client_ so that the variable is set when the client is constructed.
    vxtest::DevService& svc_ = vxtest::DevService::Shared();
    vxtest::ScopedEnv ca_{"VANDRILEX_CA_FILE", svc_.CaFile()};
    TVandrilexClient client_{svc_.Url()};
    std::vector<std::string> deltas_;
    std::vector<std::string> tools_;
};

TEST_F(AskStreamTest, StreamedAnswerGrowsLiveAndEndsDone) {
    TAskResult r = AskNow();
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(r.answer.empty());
    EXPECT_EQ(r.answer.find("отговорът прекъсна"), std::string::npos);
    ExpectGrowingDeltas(r.answer);
    // Stricter than the prefix check in the helper: after an unbroken stream the last live text is
    // the answer itself.
    EXPECT_EQ(deltas_.back(), r.answer);
    EXPECT_FALSE(r.chat_token.empty());
    EXPECT_TRUE(r.chat_new);
    EXPECT_FALSE(r.sources.empty());
    // Each tool call shows the labels so far, one per line.
    for (size_t i = 0; i < tools_.size(); ++i)
        EXPECT_EQ(std::count(tools_[i].begin(), tools_[i].end(), '\n'), static_cast<long>(i));
    // The handlers are dropped afterwards and the next request is HTTP/1.1 again.
    client_.ResetRequest();
    client_.AddCsrfHeaders();
    // The echo reply describes the request it received, which is how the test learns the HTTP
    // version that was used.
    ASSERT_TRUE(client_.Post("/__echo"));
    EXPECT_EQ(nlohmann::json::parse(client_.Body())["http_version"], "HTTP/1.1");
}

TEST_F(AskStreamTest, CrlfLinesReadTheSame) {
    svc_.Scenario("ask_crlf");
    TAskResult r = AskNow();
    ASSERT_TRUE(r.ok) << r.error;
    ExpectGrowingDeltas(r.answer);
    EXPECT_EQ(deltas_.back(), r.answer);
    EXPECT_EQ(r.answer.find('\r'), std::string::npos);
}

TEST_F(AskStreamTest, TwoToolEventsGiveTwoLabels) {
    svc_.Scenario("ask_two_tools");
    TAskResult r = AskNow();
    ASSERT_TRUE(r.ok) << r.error;
    // Fatal, because the two indexed reads below need both entries.
    ASSERT_EQ(tools_.size(), 2u);
    EXPECT_EQ(tools_[0], "Търся в законите трудов договор — Кодекс на труда");
    // The second call repeats the first label and adds its own after a newline, so a view can
    // replace its text instead of appending.
    EXPECT_EQ(tools_[1],
              "Търся в законите трудов договор — Кодекс на труда\n"
              "Чета Закон за задълженията и договорите, чл. 45");
}

TEST_F(AskStreamTest, CutAfterDeltasKeepsThePartialAnswer) {
    // The third argument holds the scenario's options as JSON; a count of 3 gives the three delta
    // calls checked below.
    svc_.Scenario("ask_cut_after_deltas", true, R"({"count":3})");
    TAskResult r = AskNow();
    // A cut after some text is still ok, so a caller that must know the answer is incomplete has
    // to look for the mark at its end.
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(deltas_.size(), 3u);
    EXPECT_TRUE(r.answer.ends_with("\n…(отговорът прекъсна)")) << r.answer;
    EXPECT_TRUE(r.answer.starts_with(deltas_.back()));
}

TEST_F(AskStreamTest, CutBeforeAnyEventIsAFailure) {
    // Both option sets must give the same failure, since neither leaves answer text worth keeping.
    for (const char* args : {"", R"({"tools":true})"}) {
        svc_.Scenario("ask_cut_before_any", true, args);
        deltas_.clear();
        TAskResult r = AskNow();
        EXPECT_FALSE(r.ok) << args;
        EXPECT_EQ(r.error, kStreamBrokeMessage) << args;
        EXPECT_TRUE(r.answer.empty());
        EXPECT_TRUE(deltas_.empty());
    }
}

TEST_F(AskStreamTest, ChunkedReplyShowsNoLiveTextButTheFullAnswer) {
    svc_.Scenario("ask_chunked");
    TAskResult r = AskNow();
    ASSERT_TRUE(r.ok) << r.error;
    // Empty handlers' lists with a full answer mean that the reply was read after it had arrived
    // whole.
    EXPECT_TRUE(deltas_.empty());
    EXPECT_TRUE(tools_.empty());
    EXPECT_FALSE(r.answer.empty());
    EXPECT_FALSE(r.chat_token.empty());
}

TEST_F(AskStreamTest, ErrorEventAfterDeltas) {
    svc_.Scenario("ask_error_after_deltas", true, R"({"count":2})");
    TAskResult r = AskNow();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Услугата е временно претоварена. Опитайте отново след минута.");
    // Unlike a cut, an error sent by the service discards the partial answer, although two deltas
    // were already shown.
    EXPECT_TRUE(r.answer.empty());
    EXPECT_EQ(deltas_.size(), 2u);
}

TEST_F(AskStreamTest, HtmlErrorPageIsABrokenReply) {
    svc_.Scenario("ask_html");
    TAskResult r = AskNow();
    EXPECT_FALSE(r.ok);
    // AskStream gives its general message here; Ask reports the HTTP status for the same scenario.
    EXPECT_EQ(r.error, kStreamBrokeMessage);
    EXPECT_TRUE(deltas_.empty());
}

TEST_F(AskStreamTest, PlainReplyObject) {
    svc_.Scenario("ask_plain_object");
    TAskResult r = AskNow();
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(r.answer.empty());
    EXPECT_FALSE(r.chat_token.empty());
    EXPECT_TRUE(deltas_.empty());
}

// A plain reply replaces what the events before it gave; it never carries a
// form.
TEST_F(AskStreamTest, PlainReplyAfterTypedEventsReplacesTheirResults) {
    svc_.Scenario("ask_plain_after_events");
    TAskResult r = AskNow();
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.answer, "Простият отговор.");
    EXPECT_TRUE(r.sources.empty());
    EXPECT_FALSE(r.form.present);
    EXPECT_TRUE(r.form.fields.empty());
}

// A reply read live is not kept whole as well; one that never ends stops at
// the limit with its own message, not as a cut-off answer.
TEST_F(AskStreamTest, LiveReplyIsNotKeptAndAnEndlessOneStopsAtTheLimit) {
    TAskResult r = AskNow();
    ASSERT_TRUE(r.ok) << r.error;
    // The successful live reply has been consumed by the stream reader, leaving nothing in Body().
    EXPECT_TRUE(client_.Body().empty());

    svc_.Scenario("endless_body", true, "{\"path\": \"/api/ask\", \"fill\": \"delta\"}");
    std::size_t shown = 0;
    // Keeps just the size of each text. Every delta repeats all the text before it, so storing
    // them as AskNow does would take far more memory than the reply itself.
    AskStream(client_, r, BuildAskBody("Въпрос", "12345", "", {}, {}, "", ""),
              [&](const std::string& s) { shown = s.size(); }, {});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Мрежова грешка: отговорът на сървъра е твърде голям (над 64 MB)");
    EXPECT_TRUE(r.answer.empty());
    EXPECT_GT(shown, 0u) << "it was shown while it arrived";
    EXPECT_TRUE(client_.Body().empty());
}

TEST_F(AskStreamTest, WrongCaptcha) {
    // Switches off what SetUp allowed, so the "12345" sent by AskNow is refused.
    svc_.Scenario("captcha_any", false);
    TAskResult r = AskNow();
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.captchaWrong);
    EXPECT_EQ(r.error, "Грешен код за сигурност. Опитайте отново.");
}

TEST_F(AskStreamTest, NeedsInputFormAndManySources) {
    svc_.Scenario("ask_needs_input");
    TAskResult r = AskNow("Искам договор за наем");
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_TRUE(r.form.present);
    EXPECT_FALSE(r.form.fields.empty());
    for (const TInputField& f : r.form.fields) EXPECT_FALSE(f.name.empty());

    // Without this the form scenario would stay active beside the next one.
    svc_.Scenario("ask_needs_input", false);
    svc_.Scenario("ask_many_sources");
    r = AskNow();
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.sources.size(), 14u);
    EXPECT_FALSE(r.form.present);
}

TEST_F(AskStreamTest, FilesGoAsMultipart) {
    vxtest::TempDir dir;
    std::string file = dir.Write("бележка.txt", "Наемателят не плаща от три месеца.");
    TAskResult r;
    AskStream(client_, r,
              BuildAskBody("Какво да направя?", "1", "", {{"user", "Здравей"}}, {file}, "", ""),
              nullptr, nullptr);
    ASSERT_TRUE(r.ok) << r.error;
    // The note naming the file shows that the service received it under its Cyrillic name.
    EXPECT_NE(r.files_note.find("бележка.txt"), std::string::npos) << r.files_note;
}

TEST_F(AskStreamTest, ThrowingHandlersDoNotStopTheReading) {
    svc_.Scenario("ask_fast", true, R"({"count":20,"interval_ms":0})");
    TAskResult r;
    int calls = 0;
    AskStream(
        client_, r, BuildAskBody("Здравей", "1", "", {}, {}, "", ""),
        [&](const std::string&) {
            // Counted before the throw, so a total of 20 proves that the handler is still called
            // after it has thrown.
            ++calls;
            throw std::runtime_error("view gone");
        },
        [&](const std::string&) { throw 1; });
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(calls, 20);
    EXPECT_TRUE(r.answer.starts_with("дума1 дума2 ")) << r.answer;
}

// Abort from another thread ends a slow stream quickly; the text received so
// far stays, marked as broken off.
TEST_F(AskStreamTest, AbortDuringTheStream) {
    svc_.Scenario("ask_slow", true, R"({"interval_ms":400})");
    // Both flags are written on this thread and read on the other. The second one ends the wait if
    // the stream returns without a delta; otherwise join would hang.
    std::atomic<bool> gotDelta{false}, returned{false};
    TAskResult r;
    // Needs no atomic: the other thread writes it, and this one reads it only after join.
    Clock::time_point abortedAt = Clock::now();
    std::thread stopper([&] {
        // Aborting before the first delta would leave no text to keep and so test a different
        // outcome.
        while (!gotDelta.load() && !returned.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        abortedAt = Clock::now();
        client_.Abort();
    });
    AskStream(
        client_, r, BuildAskBody("Здравей", "1", "", {}, {}, "", ""),
        [&](const std::string&) { gotDelta.store(true); }, nullptr);
    // Must be set before join, which waits for the loop that reads it.
    returned.store(true);
    stopper.join();
    auto took = Clock::now() - abortedAt;
    EXPECT_LT(took, std::chrono::milliseconds(2000));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.answer.ends_with("\n…(отговорът прекъсна)")) << r.answer;
}

TEST_F(AskStreamTest, UnreachableServiceIsABrokenConnection) {
    TVandrilexClient offline("https://127.0.0.1:" + std::to_string(vxtest::UnusedLoopbackPort()));
    TAskResult r;
    // Old text in the result shows that a failed call clears it.
    r.answer = "old";
    AskStream(offline, r, BuildAskBody("q", "1", "", {}, {}, "", ""), nullptr, nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, kStreamBrokeMessage);
    EXPECT_TRUE(r.answer.empty());
}

TEST_F(AskStreamTest, AskReadsAPlainReplyFromAJsonBody) {
    nlohmann::json body = {{"question", "Колко е давността за фактура?"},
                           {"captcha", "1"},
                           {"history", nlohmann::json::array()}};
    TAskResult r;
    Ask(client_, r, body.dump());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(r.answer.empty());
    EXPECT_FALSE(r.chat_token.empty());

    svc_.Scenario("captcha_any", false);
    body["captcha"] = "wrong";
    Ask(client_, r, body.dump());
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.captchaWrong);

    svc_.Scenario("ask_html");
    // The body still holds the wrong captcha, yet the HTML page decides the outcome: the message
    // carries its status line.
    Ask(client_, r, body.dump());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Неочакван отговор от сървъра (502 Bad Gateway)");

    TVandrilexClient offline("https://127.0.0.1:" + std::to_string(vxtest::UnusedLoopbackPort()));
    Ask(offline, r, body.dump());
    EXPECT_FALSE(r.ok);
    // Checks the prefix alone, because the rest describes the particular network failure.
    EXPECT_TRUE(r.error.starts_with("Мрежова грешка: ")) << r.error;
}

}  // namespace
}  // namespace api
