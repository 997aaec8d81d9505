/*
 * Checks how a reply to a question is read, and how tool labels, source and form records and the
 * request body are built. ReadReply sends one reply down two paths: a live reader fed in blocks,
 * which fills the deltas and tools, and ReadAskStream over the complete body, which fills the
 * result. ApplyBrokenOff then settles a reply that had no terminal event. Expectations on deltas
 * therefore speak for the live path and those on the result for the final one. The record, label
 * and body tests skip that path and call their functions directly.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "api/ask.h"
#include "api/askstream_reader.h"
#include "api/errors.h"
#include "support/tempdir.h"

namespace api {
namespace {

// No Transfer-Encoding, so the body bytes follow as they are and can be read live.
const std::string kHttp10Head = "HTTP/1.0 200 OK\r\nContent-Type: application/x-ndjson\r\n\r\n";
// The capital C checks that the encoding's name is matched without regard to case.
const std::string kChunkedHead =
    "HTTP/1.1 200 OK\r\nContent-Type: application/x-ndjson\r\nTransfer-Encoding: Chunked\r\n\r\n";

// The pieces join to "Здравей", and the done event makes the reply complete.
const std::string kTwoDeltasDone =
    "{\"type\":\"delta\",\"text\":\"Здра\"}\n"
    "{\"type\":\"delta\",\"text\":\"вей\"}\n"
    "{\"type\":\"done\",\"chat_token\":\"c-1\",\"chat_title\":\"Поздрав\",\"chat_new\":true}\n";

// What the handlers saw and how the reply ended, for a reply fed in blocks.
struct TRun {
    // Each entry is the whole answer so far, not the new piece: "Здра", then "Здравей".
    std::vector<std::string> deltas;
    // Each entry is the whole tool log so far, with one label per line.
    std::vector<std::string> tools;
    TAskResult result;
    // What ReadAskStream returned: false when the body stopped before an event or object that ends
    // the reply.
    bool terminal = false;
    // The largest size the reader's buffer reached, in bytes.
    size_t peak = 0;
    bool chunked = false;
};

// Feeds head + body to a live reader in blocks of blockSize bytes, then reads
// the body whole as the call does at the end.
TRun ReadReply(const std::string& head, const std::string& body, size_t blockSize = 1 << 20) {
    TRun run;
    TAskStreamReader reader;
    reader.Start([&](const std::string& s) { run.deltas.push_back(s); },
                 [&](const std::string& s) { run.tools.push_back(s); });
    const std::string bytes = head + body;
    // substr shortens the last block by itself: 10 bytes in blocks of 4 are fed as 4, 4 and 2. The
    // default block of 1 MiB feeds the small replies here in one go.
    for (size_t i = 0; i < bytes.size(); i += blockSize)
        reader.Feed(std::string_view(bytes).substr(i, blockSize));
    reader.Stop();
    run.peak = reader.PeakBufferSize();
    run.chunked = reader.Chunked();
    // The status is 200 whatever the head says, so a test about another status has to call
    // ReadAskStream itself.
    run.terminal = ReadAskStream(body, 200, "OK", run.result);
    // Has to follow ReadAskStream, as it works on the result and the terminal flag which that call
    // gives.
    ApplyBrokenOff(run.result, run.terminal);
    return run;
}

TEST(AskStreamReaderTest, DeltasGrowTheAnswerThenDone) {
    TRun run = ReadReply(kHttp10Head, kTwoDeltasDone);
    EXPECT_EQ(run.deltas, (std::vector<std::string>{"Здра", "Здравей"}));
    EXPECT_TRUE(run.tools.empty());
    EXPECT_TRUE(run.terminal);
    EXPECT_TRUE(run.result.ok);
    EXPECT_EQ(run.result.answer, "Здравей");
    EXPECT_EQ(run.result.chat_token, "c-1");
    EXPECT_EQ(run.result.chat_title, "Поздрав");
    EXPECT_TRUE(run.result.chat_new);
}

// Every block size splits the reply somewhere else: inside a Cyrillic letter,
// between "\r" and "\n", inside the header separator. The outcome is the same.
TEST(AskStreamReaderTest, BlockBoundariesAnywhereGiveTheSameOutcome) {
    std::string crlfBody = kTwoDeltasDone;
    // Stepping by 2 passes the "\r\n" just written. A step of 1 would land on the same "\n" again
    // and the loop would not end.
    for (size_t p = 0; (p = crlfBody.find('\n', p)) != std::string::npos; p += 2)
        crlfBody.replace(p, 1, "\r\n");
    // Bare "\n" line ends, and a content type other than ndjson: neither may stop the live
    // reading.
    const std::string bareHead = "HTTP/1.0 200 OK\nContent-Type: text/plain\n\n";
    for (const std::string* head : {&kHttp10Head, &bareHead}) {
        // The cast gives both pointers one type, which a braced list in a range-for needs.
        for (const std::string* body :
             {&kTwoDeltasDone, static_cast<const std::string*>(&crlfBody)}) {
            // Two heads, two bodies and 40 sizes make 160 runs. A block of 1 cuts through each
            // two-byte Cyrillic letter.
            for (size_t block = 1; block <= 40; ++block) {
                TRun run = ReadReply(*head, *body, block);
                SCOPED_TRACE("block " + std::to_string(block));
                EXPECT_EQ(run.deltas, (std::vector<std::string>{"Здра", "Здравей"}));
                EXPECT_EQ(run.result.answer, "Здравей");
            }
        }
    }
}

// Blocks of 7 bytes cut both events many times. The second call repeats the first label because
// the handler gets the log, and "чл.45" comes out as "чл. 45".
TEST(AskStreamReaderTest, TwoToolEventsGiveTwoLabels) {
    std::string body =
        R"({"type":"tool","name":"get_article","args":{"law":"Закон за задълженията и договорите","article":"чл.45"}})"
        "\n"
        R"({"type":"tool","name":"search_laws","args":{"query":"трудов договор","law":"Кодекс на труда"}})"
        "\n" +
        kTwoDeltasDone;
    TRun run = ReadReply(kHttp10Head, body, 7);
    ASSERT_EQ(run.tools.size(), 2u);
    EXPECT_EQ(run.tools[0], "Чета Закон за задълженията и договорите, чл. 45");
    EXPECT_EQ(run.tools[1],
              "Чета Закон за задълженията и договорите, чл. 45\n"
              "Търся в законите трудов договор — Кодекс на труда");
    EXPECT_EQ(run.result.answer, "Здравей");
}

// The last line is cut inside its type and is dropped. With answer text already there, the reply
// still counts as ok: the text is kept with a notice on a new line, and the sources stay.
TEST(AskStreamReaderTest, CutAfterDeltasKeepsThePartialAnswer) {
    std::string body =
        "{\"type\":\"delta\",\"text\":\"Здра\"}\n{\"type\":\"delta\",\"text\":\"вей\"}\n"
        "{\"type\":\"sources\",\"sources\":[{\"law\":\"КТ\"}]}\n{\"type\":\"del";
    TRun run = ReadReply(kHttp10Head, body);
    EXPECT_FALSE(run.terminal);
    EXPECT_TRUE(run.result.ok);
    EXPECT_EQ(run.result.answer, "Здравей\n…(отговорът прекъсна)");
    ASSERT_EQ(run.result.sources.size(), 1u);
}

// A reply cut before any answer text: an empty body, a tool event alone, a delta with empty text,
// and a delta cut inside its string. None leaves text worth keeping, so the outcome is an error
// and not a partial answer.
TEST(AskStreamReaderTest, CutBeforeAnyAnswerIsAFailure) {
    const char* bodies[] = {
        "",
        "{\"type\":\"tool\",\"name\":\"search_laws\"}\n",
        "{\"type\":\"sources\",\"sources\":[]}\n{\"type\":\"delta\",\"text\":\"\"}\n",
        "{\"type\":\"delta\",\"text\":\"Здр",
    };
    for (const char* body : bodies) {
        TRun run = ReadReply(kHttp10Head, body);
        EXPECT_FALSE(run.result.ok) << body;
        EXPECT_EQ(run.result.error, kStreamBrokeMessage) << body;
        EXPECT_TRUE(run.result.answer.empty()) << body;
        EXPECT_TRUE(run.result.sources.empty()) << body;
    }
}

// The body is fed without chunk framing, which does no harm here because the live reader is
// expected to leave a chunked body alone. The result comes from the whole body that ReadReply
// passes on separately.
TEST(AskStreamReaderTest, ChunkedReplyIsNotReadLiveButReadWhole) {
    for (size_t block : {1, 5, 4096}) {
        TRun run = ReadReply(kChunkedHead, kTwoDeltasDone, block);
        EXPECT_TRUE(run.chunked);
        EXPECT_TRUE(run.deltas.empty());
        // The block that completes the head can bring along almost a whole block of body, hence
        // the extra block in the bound.
        EXPECT_LE(run.peak, kChunkedHead.size() + block);  // the body is not kept
        EXPECT_TRUE(run.result.ok);
        EXPECT_EQ(run.result.answer, "Здравей");
    }
}

// The live handler has already shown "Здра" when the error comes, but the final result drops it,
// and the later done event does not bring it back. An error text that is missing, not a string or
// blank is replaced by a general message.
TEST(AskStreamReaderTest, ErrorEventAfterDeltasDropsTheAnswer) {
    struct Case {
        std::string errorEvent;
        std::string expected;
    } cases[] = {
        {R"({"type":"error","error":"Услугата е претоварена."})", "Услугата е претоварена."},
        {R"({"type":"error"})", "грешка от сървъра"},
        {R"({"type":"error","error":5})", "грешка от сървъра"},
        {R"({"type":"error","error":"  "})", "грешка от сървъра"},
    };
    for (const Case& c : cases) {
        std::string body =
            "{\"type\":\"delta\",\"text\":\"Здра\"}\n" + c.errorEvent + "\n{\"type\":\"done\"}\n";
        TRun run = ReadReply(kHttp10Head, body);
        EXPECT_EQ(run.deltas, (std::vector<std::string>{"Здра"}));
        EXPECT_FALSE(run.result.ok);
        EXPECT_EQ(run.result.error, c.expected);
        EXPECT_TRUE(run.result.answer.empty());
    }
}

// No line of the page is a JSON object, so nothing is terminal and ApplyBrokenOff puts the
// broken-stream message in place of the one that names the status.
TEST(AskStreamReaderTest, HtmlPageIsABrokenReply) {
    std::string html =
        "<!DOCTYPE html>\n<html><head><title>502</title></head>\n<body>Bad Gateway</body></html>\n";
    TRun run = ReadReply("HTTP/1.0 502 Bad Gateway\r\nContent-Type: text/html\r\n\r\n", html);
    EXPECT_TRUE(run.deltas.empty());
    EXPECT_FALSE(run.result.ok);
    EXPECT_EQ(run.result.error, kStreamBrokeMessage);

    // Read alone, the reply names its status.
    TAskResult r;
    EXPECT_FALSE(ReadAskStream(html, 502, "Bad Gateway", r));
    EXPECT_EQ(r.error, "Неочакван отговор от сървъра (502 Bad Gateway)");
}

TEST(AskStreamReaderTest, PlainReplyObject) {
    // The two raw strings join into one object without a "type". It counts as a complete reply
    // even though no newline ends it.
    TRun ok = ReadReply(
        kHttp10Head,
        R"({"answer":"Да.","chat_token":"t/1","chat_new":true,"files_note":"Прочетох 1 файл",)"
        R"("sources":[{"law":"КТ","score":0.5}],"as_of":"2024-01-01"})");
    EXPECT_TRUE(ok.terminal);
    EXPECT_TRUE(ok.result.ok);
    EXPECT_EQ(ok.result.answer, "Да.");
    EXPECT_EQ(ok.result.chat_token, "");  // not a safe token
    EXPECT_TRUE(ok.result.chat_new);
    EXPECT_EQ(ok.result.files_note, "Прочетох 1 файл");
    ASSERT_EQ(ok.result.sources.size(), 1u);
    EXPECT_DOUBLE_EQ(ok.result.sources[0].score, 0.5);
    EXPECT_EQ(ok.result.as_of, "2024-01-01");

    // The error wins over the "answer" member beside it, and "captcha":true marks the code as the
    // reason.
    TRun wrong = ReadReply(kHttp10Head,
                           R"({"error":"Грешен код за сигурност.","captcha":true,"answer":"x"})");
    EXPECT_FALSE(wrong.result.ok);
    EXPECT_TRUE(wrong.result.captchaWrong);
    EXPECT_EQ(wrong.result.error, "Грешен код за сигурност.");
    EXPECT_TRUE(wrong.result.answer.empty());
}

// A plain reply ends the reading at once: what came before it is replaced and
// what follows it is not read.
TEST(AskStreamReaderTest, PlainReplyAmongEventsEndsTheReading) {
    std::string body =
        "{\"type\":\"delta\",\"text\":\"Здра\"}\n{\"answer\":\"Цял\"}\n{\"type\":\"error\","
        "\"error\":\"x\"}\n";
    // If reading went on, the error line would clear the answer and make ok false.
    TAskResult r;
    EXPECT_TRUE(ReadAskStream(body, 200, "OK", r));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.answer, "Цял");
}

// The first five lines are text, an array, a string, an empty line and blanks, and none of them
// counts as an event. A lone "\r" separates the first two sources events; were it not a line end,
// both would be lost as one bad line and the list would be empty.
TEST(AskStreamReaderTest, LaterEventsOverwriteAndJunkLinesAreSkipped) {
    std::string body =
        "not json\n[1,2]\n\"s\"\n\n   \n"
        "{\"type\":\"sources\",\"sources\":[{\"law\":\"A\"},{\"law\":\"B\"}],\"as_of\":\"2020-01-"
        "01\"}\r"
        "{\"type\":\"sources\",\"sources\":[{\"law\":\"C\"}],\"as_of\":\"2021-01-01\","
        "\"as_of_notes\":[{\"law\":\"C\",\"missing\":\"no-history\"},7]}\n"
        "{\"type\":\"sources\",\"sources\":\"none\"}\n"
        "{\"type\":\"delta\",\"text\":5}\n{\"type\":\"delta\",\"text\":\"ok\"}\n"
        "{\"type\":\"unknown\",\"text\":\"x\"}\n"
        "{\"type\":\"done\",\"chat_token\":\"a\"}\n{\"type\":\"done\",\"chat_token\":\"b\"}";
    TRun run = ReadReply(kHttp10Head, body, 3);
    // A delta whose text is a number counts as empty text but still calls the handler, hence the
    // first "".
    EXPECT_EQ(run.deltas, (std::vector<std::string>{"", "ok"}));
    const TAskResult& r = run.result;
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.answer, "ok");
    ASSERT_EQ(r.sources.size(), 1u);  // a non-array "sources" keeps the list
    EXPECT_EQ(r.sources[0].law, "C");
    EXPECT_EQ(r.as_of, "");  // the third event had no "as_of"
    // The notes outlive the third event, unlike as_of. The element 7 is not an object and leaves
    // an empty note, so positions match the reply.
    ASSERT_EQ(r.as_of_notes.size(), 2u);
    EXPECT_EQ(r.as_of_notes[0].missing, "no-history");
    EXPECT_EQ(r.as_of_notes[1].law, "");
    // A second done event is still read, so done does not stop the reading as a plain reply does.
    // It also shows that a last line without a newline counts.
    EXPECT_EQ(r.chat_token, "b");
}

// One handler throws a standard exception and the other an int, so catching std::exception alone
// would not do. The reader has to go on: both deltas reach the handler and the answer and log are
// complete.
TEST(AskStreamReaderTest, HandlerExceptionsAreSwallowed) {
    TAskStreamReader reader;
    int calls = 0;
    reader.Start(
        [&](const std::string&) {
            ++calls;
            throw std::runtime_error("display gone");
        },
        [&](const std::string&) { throw 42; });
    reader.Feed(kHttp10Head + "{\"type\":\"tool\",\"name\":\"x\"}\n" + kTwoDeltasDone);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(reader.Answer(), "Здравей");
    // An unknown tool is logged under its own name.
    EXPECT_EQ(reader.ToolLog(), "x");
}

// Each delta line is 36 bytes, about 720000 in all. At most one block of 512 plus the unfinished
// rest of a line, up to 35 bytes, should be held at a time, which stays below 576.
TEST(AskStreamReaderTest, BufferHoldsOnlyTheUnfinishedLine) {
    std::string body;
    for (int i = 0; i < 20000; ++i) body += "{\"type\":\"delta\",\"text\":\"дума \"}\n";
    TRun run = ReadReply(kHttp10Head, body + "{\"type\":\"done\"}\n", 512);
    EXPECT_EQ(run.deltas.size(), 20000u);
    EXPECT_LT(run.peak, 512u + 64u);
    EXPECT_EQ(run.result.answer.size(), 20000u * std::string("дума ").size());
}

TEST(AskStreamReaderTest, NoLinesBeforeTheHeadersEnd) {
    TAskStreamReader reader;
    std::vector<std::string> deltas;
    // The tool handler is null here; no tool event is fed.
    reader.Start([&](const std::string& s) { deltas.push_back(s); }, nullptr);
    // Without a blank line nothing counts as body, even a JSON-looking line.
    reader.Feed("HTTP/1.0 200 OK\r\n{\"type\":\"delta\",\"text\":\"a\"}\r\n");
    EXPECT_FALSE(reader.HeadersDone());
    EXPECT_TRUE(deltas.empty());
    // The leading "\r\n" completes the blank line begun by the end of the previous block, so the
    // head ends across two feeds. The earlier "a" was a header line and is not reported
    // afterwards.
    reader.Feed("\r\n{\"type\":\"delta\",\"text\":\"b\"}\n");
    EXPECT_TRUE(reader.HeadersDone());
    EXPECT_EQ(deltas, (std::vector<std::string>{"b"}));
}

// The first source has each member set, the second has just a law to show the defaults, and the
// third is not an object. Of stale_by, " ДВ 5 " is trimmed and kept, while the number and the
// empty string are dropped. A score given as text reads as 0.
TEST(AskRecordsTest, SourcesDefaultsAndEmptyEntries) {
    TJsonDoc doc = ParseJsonObject(
        R"({"s":[{"law":"КТ","ref":"чл. 1","is_current":false,"kind":"case_law","stale_by":[" ДВ 5 ",1,""],)"
        R"("score":"high","court":"ВКС","doc_id":"d1","act_kind":"решение","date":"2020-01-01",)"
        R"("at_date":"2019-01-01","issue":"ДВ 1"},{"law":"ЗЗД"},"x"]})");
    ASSERT_TRUE(doc);
    TSourceArray s;
    ReadSources(doc->Member("s"), s);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_FALSE(s[0].is_current);
    EXPECT_EQ(s[0].kind, "case_law");
    EXPECT_EQ(s[0].stale_by, (TStaleList{"ДВ 5"}));
    EXPECT_EQ(s[0].score, 0);
    EXPECT_EQ(s[0].court, "ВКС");
    EXPECT_EQ(s[0].doc_id, "d1");
    EXPECT_EQ(s[0].act_kind, "решение");
    EXPECT_EQ(s[0].date, "2020-01-01");
    EXPECT_EQ(s[0].at_date, "2019-01-01");
    EXPECT_EQ(s[0].issue, "ДВ 1");
    EXPECT_TRUE(s[1].is_current);
    EXPECT_EQ(s[1].kind, "law");
    EXPECT_EQ(s[2].law, "");  // a non-object element stays an empty entry

    // A missing member leaves the array as it was instead of emptying it.
    TSourceArray kept = s;
    ReadSources(doc->Member("missing"), kept);
    EXPECT_EQ(kept.size(), 3u);
}

// Of the seven elements the first four are dropped: no name, an empty name, a number as name, and
// a bare string. That leaves "kind", "other" and "w" at positions 0 to 2.
TEST(AskRecordsTest, InputFormKeepsOnlyNamedFields) {
    TJsonDoc doc =
        ParseJsonObject(R"({"form":{"id":"f1","title":"Данни","note":"н","mark":false,"fields":[
        {"label":"без име"},
        {"name":"","label":"празно"},
        {"name":5},
        "text",
        {"name":"kind","type":"select","options":["Наем",3,"Other",""],"required":true,
         "section":"Договор","section_optional":true,"help":"помощ","value":"Наем","placeholder":"п"},
        {"name":"other","when":{"field":"kind","equals":"other"}},
        {"name":"w","when":"kind"}
    ]}, "unnamed":{"title":"x","fields":[{"label":"a"}]}, "nofields":{"fields":{}}})");
    ASSERT_TRUE(doc);
    TInputForm f = ReadInputForm(doc->Member("form"));
    ASSERT_TRUE(f.present);
    EXPECT_EQ(f.id, "f1");
    EXPECT_EQ(f.title, "Данни");
    EXPECT_EQ(f.note, "н");
    EXPECT_FALSE(f.mark);
    ASSERT_EQ(f.fields.size(), 3u);
    const TInputField& kind = f.fields[0];
    EXPECT_EQ(kind.name, "kind");
    EXPECT_EQ(kind.label, "kind");  // defaults to the name
    EXPECT_EQ(kind.type, "select");
    // The number 3 is dropped, but the empty string is kept as a choice.
    EXPECT_EQ(kind.options, (TOptionList{"Наем", "Other", ""}));
    EXPECT_TRUE(kind.required);
    EXPECT_EQ(kind.section, "Договор");
    EXPECT_TRUE(kind.section_optional);
    EXPECT_EQ(kind.help, "помощ");
    EXPECT_EQ(kind.value, "Наем");
    EXPECT_EQ(kind.placeholder, "п");
    EXPECT_EQ(f.fields[1].type, "text");
    EXPECT_EQ(f.fields[1].whenField, "kind");
    EXPECT_EQ(f.fields[1].whenEquals, "other");
    // A "when" that is not an object gives no condition, and the field itself stays.
    EXPECT_EQ(f.fields[2].whenField, "");

    // A form whose fields all lack a name counts as no form at all.
    TInputForm unnamed = ReadInputForm(doc->Member("unnamed"));
    EXPECT_FALSE(unnamed.present);
    EXPECT_TRUE(unnamed.fields.empty());
    EXPECT_EQ(unnamed.title, "");  // not read without fields
    EXPECT_FALSE(ReadInputForm(doc->Member("nofields")).present);
    EXPECT_FALSE(ReadInputForm(TJsonRef()).present);

    // The temporary document lives until the end of the full expression, so the reference from
    // Root() is valid for the whole read.
    TInputForm defaults = ReadInputForm(ParseJsonObject(R"({"fields":[{"name":"a"}]})").Root());
    EXPECT_EQ(defaults.id, "needs-input");
    EXPECT_TRUE(defaults.mark);
}

// A form without any answer text is a successful reply, not a broken one.
TEST(AskRecordsTest, NeedsInputEventSetsTheForm) {
    TAskResult r;
    ReadAskStream(
        "{\"type\":\"needs_input\",\"form\":{\"fields\":[{\"name\":\"egn\",\"label\":\"ЕГН\"}]}}\n"
        "{\"type\":\"done\"}\n",
        200, "OK", r);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.form.present);
    ASSERT_EQ(r.form.fields.size(), 1u);
    EXPECT_EQ(r.form.fields[0].label, "ЕГН");
}

std::string Label(const std::string& eventJson) {
    TJsonDoc doc = ParseJsonObject(eventJson);
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(doc) << eventJson;
    return ToolLabel(doc.Root());
}

// Each row pairs an event with its exact label. Articles are normalised: "  чл . 45 " and "45а"
// give "чл. 45" and "чл. 45а", while a bare "чл." or a number leaves just the law. Details that
// are blank or not text vanish together with their space. Reading a document with empty args means
// part 1, but with no args no part is named. Names are matched with case, and an unknown one is
// its own label.
TEST(ToolLabelTest, EveryToolOfTheTable) {
    struct Case {
        const char* event;
        const char* label;
    } cases[] = {
        {R"({"name":"search_laws","args":{"query":"трудов договор","law":"Кодекс на труда"}})",
         "Търся в законите трудов договор — Кодекс на труда"},
        {R"({"name":"search_laws","args":{"query":"отпуск"}})", "Търся в законите отпуск"},
        {R"({"name":"search_case_law","args":{"query":"обезщетение"}})",
         "Проверявам съдебна практика обезщетение"},
        {R"({"name":"grep_laws","args":{"pattern":"неустойка"}})", "Търся точния израз неустойка"},
        {R"({"name":"get_article","args":{"law":"Кодекс на труда","article":"чл. 128"}})",
         "Чета Кодекс на труда, чл. 128"},
        {R"({"name":"get_article","args":{"law":"ЗЗД","article":"  чл . 45 "}})",
         "Чета ЗЗД, чл. 45"},
        {R"({"name":"get_article","args":{"law":"ЗЗД","article":"45а"}})", "Чета ЗЗД, чл. 45а"},
        {R"({"name":"get_article","args":{"law":"ЗЗД","article":"чл."}})", "Чета ЗЗД"},
        {R"({"name":"get_article","args":{"law":"ЗЗД","article":45}})", "Чета ЗЗД"},
        {R"({"name":"find_law","args":{"name":"Закон за здравето"}})",
         "Разпознавам акта Закон за здравето"},
        {R"({"name":"law_history","args":{"law":"ЗДДС"}})", "Преглеждам историята на ЗДДС"},
        {R"({"name":"amendment_diff","args":{"law":"ЗДДС"}})", "Сравнявам редакциите на ЗДДС"},
        {R"({"name":"corpus_status","args":{"query":"x"}})", "Проверявам индекса"},
        {R"({"name":"list_my_documents"})", "Преглеждам вашите документи"},
        {R"({"name":"search_my_documents","args":{"query":"наем"}})",
         "Търся във вашите документи наем"},
        {R"({"name":"read_my_document","args":{}})", "Чета вашия документ част 1"},
        {R"({"name":"read_my_document","args":{"part":"3"}})", "Чета вашия документ част 3"},
        {R"({"name":"read_my_document"})", "Чета вашия документ"},
        {R"({"name":"dv_issue","args":{"issue":"45","year":"2023"}})",
         "Отварям Държавен вестник бр. 45/2023"},
        {R"({"name":"dv_search","args":{"pattern":"обнародван"}})",
         "Търся в архива на ДВ обнародван"},
        {R"({"name":"web_search","args":{"query":"НАП срок"}})", "Проверявам в интернет НАП срок"},
        {R"({"name":"ask_user","args":{"question":"?"}})", "Питам ви за уточнение"},
        {R"({"name":"new_tool","args":{"query":"x"}})", "new_tool"},
        {R"({"name":"search_laws","args":{"query":"  "}})", "Търся в законите"},
        {R"({"name":"search_laws","args":{"query":7}})", "Търся в законите"},
        {R"({"name":"search_laws","args":"query"})", "Търся в законите"},
        {R"({"name":"search_laws","args":{"query":"наем","as_of":"2020-05-01"}})",
         "Търся в законите наем (към 2020-05-01)"},
        {R"({"name":"corpus_status","args":{"as_of":"2020-05-01"}})",
         "Проверявам индекса (към 2020-05-01)"},
        {R"({"name":"SEARCH_LAWS"})", "SEARCH_LAWS"},
        {R"({"args":{"query":"x"}})", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Label(c.event), c.label) << c.event;
}

// The limit is 120 bytes of detail, not letters, and the leading phrase does not count. Each "ж"
// takes two bytes, so 130 of them are 260 bytes and the cut keeps 60 letters.
TEST(ToolLabelTest, LongDetailIsCutOnACharacterBoundary) {
    std::string letters;
    for (int i = 0; i < 130; ++i) letters += "ж";
    std::string label = Label(R"({"name":"grep_laws","args":{"pattern":")" + letters + "\"}}");
    EXPECT_EQ(label, "Търся точния израз " + letters.substr(0, 120) + "...");

    // An odd cut falls inside a letter and moves back before it.
    std::string odd = "a" + letters;
    label = Label(R"({"name":"grep_laws","args":{"pattern":")" + odd + "\"}}");
    EXPECT_EQ(label, "Търся точния израз " + odd.substr(0, 119) + "...");

    // Exactly 120 bytes still fit, so no dots are added.
    std::string exact(120, 'x');
    EXPECT_EQ(Label(R"({"name":"x","args":{}})"), "x");
    EXPECT_EQ(Label(R"({"name":"web_search","args":{"query":")" + exact + "\"}}"),
              "Проверявам в интернет " + exact);
    // The as-of note counts toward the limit.
    std::string asOf =
        Label(R"({"name":"web_search","args":{"query":")" + exact + R"(","as_of":"2020-01-01"}})");
    // The query alone fills the limit, so the note is cut off entirely and just the dots show that
    // something followed.
    EXPECT_EQ(asOf, "Проверявам в интернет " + exact + "...");
}

// The quotes inside the question check that HistoryJson escapes them.
const TChatMsgArray kHistory = {{"user", "Какво е \"неустойка\"?"}, {"assistant", "Обезщетение."}};

// A space is encoded as %20 and not as "+". An empty chat is still sent as "chat=", whereas doc
// and as_of are left out when empty.
TEST(AskBodyTest, WithoutFilesItIsUrlEncodedInOrder) {
    TRequestBody b = BuildAskBody("Здравей & до?", "x7K", "", kHistory, {}, "", "");
    EXPECT_EQ(b.contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(b.body,
              "stream=1&question=%D0%97%D0%B4%D1%80%D0%B0%D0%B2%D0%B5%D0%B9%20%26%20%D0%B4%D0%BE%3F"
              "&captcha=x7K&chat=&history=" +
                  UrlEncode(HistoryJson(kHistory)));
    EXPECT_EQ(HistoryJson(kHistory), R"([{"role":"user","content":"Какво е \"неустойка\"?"},)"
                                     R"({"role":"assistant","content":"Обезщетение."}])");
    EXPECT_EQ(HistoryJson({}), "[]");

    // An empty history is sent as "[]", encoded as %5B%5D; doc and as_of come last, in that order.
    TRequestBody withDoc = BuildAskBody("q", "c", "tok", {}, {}, "d-1", "2024-05-01");
    EXPECT_EQ(withDoc.body,
              "stream=1&question=q&captcha=c&chat=tok&history=%5B%5D&doc=d-1&as_of=2024-05-01");
}

// The text parts of a multipart body, in order, as name -> value, plus the
// file parts' headers.
struct TParts {
    std::vector<std::pair<std::string, std::string>> parts;
    // Counts the closing delimiters; a well-formed body has one.
    int endLines = 0;
};

// Looks for each delimiter in turn. One followed by "--" and a line end closes the body; otherwise
// a part follows, with its headers up to the blank line and its value up to the next delimiter.
// Each part is expected to have a delimiter after it.
TParts SplitMultipart(const std::string& body, const std::string& boundary) {
    TParts out;
    const std::string delim = "--" + boundary;
    size_t pos = 0;
    while ((pos = body.find(delim, pos)) != std::string::npos) {
        pos += delim.size();
        if (body.compare(pos, 4, "--\r\n") == 0) {
            ++out.endLines;
            pos += 4;
            continue;
        }
        size_t headEnd = body.find("\r\n\r\n", pos);
        size_t next = body.find("\r\n" + delim, headEnd);
        // The 2 skips the line end after the delimiter and the 4 the blank line after the headers,
        // so neither string contains them.
        out.parts.emplace_back(body.substr(pos + 2, headEnd - pos - 2),
                               body.substr(headEnd + 4, next - headEnd - 4));
        // next is at the line end before the delimiter; adding 2 puts the next search right on it.
        pos = next + 2;
    }
    return out;
}

// Six text parts and two files make 8; the empty doc adds none. The files come last, in the order
// given, under their bare names without the folder. The type goes by the extension whatever its
// case: .PDF is application/pdf, and .md is sent as text/plain.
TEST(AskBodyTest, WithFilesItIsMultipartWithEveryFieldAsATextPart) {
    vxtest::TempDir dir;
    std::string a = dir.Write("договор.PDF", "%PDF-1");
    std::string b = dir.Write("бележки.md", "# x");
    const std::string boundary = "----VandrilexBoundary0000000001F2ABCDEF01";
    TRequestBody body =
        BuildAskBody("въпрос", "c", "t", kHistory, {a, b}, "", "2024-05-01", boundary);
    EXPECT_EQ(body.contentType, "multipart/form-data; boundary=" + boundary);
    TParts p = SplitMultipart(body.body, boundary);
    EXPECT_EQ(p.endLines, 1);
    EXPECT_TRUE(body.body.ends_with("--" + boundary + "--\r\n"));
    ASSERT_EQ(p.parts.size(), 8u);
    const char* names[] = {"stream", "question", "captcha", "chat", "history", "as_of"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(p.parts[i].first,
                  std::string("Content-Disposition: form-data; name=\"") + names[i] + "\"");
    EXPECT_EQ(p.parts[1].second, "въпрос");
    EXPECT_EQ(p.parts[4].second, HistoryJson(kHistory));
    EXPECT_EQ(p.parts[6].first,
              "Content-Disposition: form-data; name=\"files\"; filename=\"договор.PDF\"\r\n"
              "Content-Type: application/pdf");
    EXPECT_EQ(p.parts[6].second, "%PDF-1");
    EXPECT_EQ(p.parts[7].first,
              "Content-Disposition: form-data; name=\"files\"; filename=\"бележки.md\"\r\n"
              "Content-Type: text/plain");

    // The default boundary has the upload prefix.
    TRequestBody fresh = BuildAskBody("q", "c", "", {}, {a}, "", "");
    EXPECT_TRUE(
        fresh.contentType.starts_with("multipart/form-data; boundary=----VandrilexBoundary"));
}

// A field holding the delimiter line would end its own part early and start a made-up one, so the
// builder has to refuse it. The delimiter is put into the question, captcha, history, doc and
// as_of in turn.
TEST(AskBodyTest, BoundaryInAnyTextFieldRefusesTheRequest) {
    vxtest::TempDir dir;
    std::string file = dir.Write("a.txt", "x");
    const std::string boundary = "----VandrilexBoundary00000000000100000001";
    const std::string line = "\r\n--" + boundary + "\r\n";
    auto build = [&](std::string q, std::string c, std::string t, TChatMsgArray h, std::string d,
                     std::string asOf) {
        return BuildAskBody(q, c, t, h, {file}, d, asOf, boundary);
    };
    EXPECT_THROW(build("a" + line, "c", "", {}, "", ""), EVxError);
    EXPECT_THROW(build("q", line, "", {}, "", ""), EVxError);
    EXPECT_THROW(build("q", "c", "", {{"user", line}}, "", ""), EVxError);
    EXPECT_THROW(build("q", "c", "", {}, line, ""), EVxError);
    EXPECT_THROW(build("q", "c", "", {}, "", line), EVxError);
    // EXPECT_THROW cannot look at the message, so the first call is repeated here. It was already
    // shown to throw, so the catch block is reached.
    try {
        build("a" + line, "c", "", {}, "", "");
    } catch (const EVxError& e) {
        EXPECT_STREQ(e.what(), "Отказан опит за подправяне на заявката.");
    }
    // The delimiter starts with six dashes, two plus the boundary's four. Here two plus three make
    // five, so the text contains the boundary but not the delimiter, and it is accepted.
    EXPECT_NO_THROW(build("--" + boundary.substr(1), "c", "", {}, "", ""));
    // A file that cannot be read raises too.
    EXPECT_THROW(BuildAskBody("q", "c", "", {}, {dir.File("missing.pdf")}, "", ""), EVxError);
}

}  // namespace
}  // namespace api
