// Conversation, law-text and miscellaneous calls against the stand-in service.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "api/ask.h"
#include "api/callhelpers.h"
#include "api/client_chats.h"
#include "api/json.h"
#include "calls_fixture.h"
#include "support/tempdir.h"

namespace api {
namespace {

using ChatCallTest = api::testing::ServiceCallTest;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Any failure of stat counts as absent, and a directory counts as existing.
bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The steps share one session and build on each other: the token from the first listing drives the
// reopen, rename and delete. The list is fetched again after each change because RenameChat and
// DeleteChat hand back no list.
TEST_F(ChatCallTest, ConversationListReopenRenameDelete) {
    SignIn();
    TChatList list;
    std::string message;
    ASSERT_TRUE(ListChats(C(), list, message)) << message;
    // Two entries are needed because list[0] is read again after the first one is deleted.
    ASSERT_GE(list.size(), 2u);
    // A copy, not a reference: the later ListChats calls refill list, while the old token and
    // title are still compared.
    const TChatListItem first = list[0];
    EXPECT_EQ(first.token, "c-8f2a41d0");
    EXPECT_EQ(first.title, "Обезщетение след ПТП с незастрахован водач");
    EXPECT_FALSE(first.updated.empty());

    std::string title;
    TChatMsgArray messages;
    ASSERT_TRUE(GetChat(C(), first.token, title, messages, message)) << message;
    EXPECT_EQ(title, first.title);
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].role, "user");
    EXPECT_EQ(messages[1].role, "assistant");
    EXPECT_FALSE(messages[1].content.empty());

    ASSERT_TRUE(RenameChat(C(), first.token, "Ново име „в кавички“", message)) << message;
    nlohmann::json rename = LastRequestTo("/api/chats/" + first.token + "/rename");
    // Both sides are compared as parsed JSON, so spacing or escaping in the sent text does not
    // matter, only the single title member and its value.
    EXPECT_EQ(nlohmann::json::parse(rename["body"].get<std::string>()),
              nlohmann::json({{"title", "Ново име „в кавички“"}}));
    ASSERT_TRUE(ListChats(C(), list, message));
    EXPECT_EQ(list[0].title, "Ново име „в кавички“");

    size_t before = list.size();
    ASSERT_TRUE(DeleteChat(C(), first.token, message)) << message;
    ASSERT_TRUE(ListChats(C(), list, message));
    EXPECT_EQ(list.size(), before - 1);
    EXPECT_NE(list[0].token, first.token);
}

// title and messages start non-empty, so the checks after the failed GetChat prove that it clears
// them instead of leaving an earlier conversation on screen.
TEST_F(ChatCallTest, ConversationFailures) {
    SignIn();
    std::string title = "old", message;
    TChatMsgArray messages(2);
    EXPECT_FALSE(GetChat(C(), "c-none", title, messages, message));
    EXPECT_EQ(message, "Разговорът не е намерен.");
    EXPECT_EQ(title, "");
    EXPECT_TRUE(messages.empty());

    EXPECT_FALSE(DeleteChat(C(), "c-none", message));
    // DeleteChat reports a missing conversation by status and reason phrase, where GetChat gives a
    // sentence. Reason() is read after the call because it belongs to the latest reply.
    EXPECT_EQ(message, "Сървърът върна 404 " + C().Reason());
    EXPECT_FALSE(RenameChat(C(), "c-8f2a41d0", "   ", message));
    EXPECT_EQ(message, "Сървърът върна 400 " + C().Reason());

    // A token with path characters stays one path segment.
    EXPECT_FALSE(DeleteChat(C(), "../documents/d-4c1a9e77", message));
    // The count is the real check, since a false result could have other causes. Joined raw,
    // "/api/chats/../documents/d-4c1a9e77/delete" would resolve to the path counted here and
    // delete a document.
    EXPECT_EQ(CountRequestsTo("/api/documents/d-4c1a9e77/delete"), 0);

    Dev().Scenario("html_errors");
    TChatList list(1);
    EXPECT_FALSE(GetChat(C(), "c-none", title, messages, message));
    EXPECT_EQ(message, "Неочакван отговор от сървъра (404 " + C().Reason() + ")");

    // html_errors is still in force, so the 403 arrives with an unreadable body and is reported as
    // an unexpected reply rather than as a request to sign in.
    Dev().Scenario("session_expired");
    EXPECT_FALSE(ListChats(C(), list, message));
    EXPECT_EQ(message, "Неочакван отговор от сървъра (403 " + C().Reason() + ")");
    EXPECT_TRUE(list.empty());

    auto offline = OfflineClient();
    EXPECT_FALSE(ListChats(*offline, list, message));
    // rfind with start 0 can match at position 0 alone, so this is a starts-with test. The rest of
    // the message is the network error's own wording and is left open.
    EXPECT_EQ(message.rfind("Мрежова грешка: ", 0), 0u) << message;
}

TEST_F(ChatCallTest, Suggestions) {
    SignIn();
    // The old entry must vanish on success: Suggest replaces the vector and does not append to it.
    std::vector<std::string> suggestions = {"stale"};
    std::string message;
    const std::string body =
        R"({"history":[{"role":"user","content":"Как да прекратя договор за наем?"},)"
        R"({"role":"assistant","content":"С едномесечно предизвестие."}]})";
    ASSERT_TRUE(Suggest(C(), body, suggestions, message)) << message;
    EXPECT_FALSE(suggestions.empty());
    for (const std::string& s : suggestions) {
        EXPECT_FALSE(s.empty());
        EXPECT_EQ(s, TrimSpace(s));
        EXPECT_NE(s, "stale");
    }
    nlohmann::json sent = LastRequestTo("/api/suggest");
    // Compared as text, not as parsed JSON: Suggest has to forward the prepared body byte for
    // byte.
    EXPECT_EQ(sent["body"], body);
    EXPECT_EQ(sent["headers"]["content-type"], "application/json; charset=utf-8");

    Dev().Scenario("suggest_fail");
    EXPECT_FALSE(Suggest(C(), body, suggestions, message));
    EXPECT_EQ(message, "Предложенията са временно недостъпни.");
    EXPECT_TRUE(suggestions.empty());
}

// Ten messages go in and numbers 3 to 10 come out, oldest first. The comparison is on exact text,
// so key order, the absence of spaces and unescaped Cyrillic are all part of the expected form.
TEST(SuggestBody, LastEightMessagesWrittenAsTheAskRequestWritesThem) {
    TChatMsgArray history;
    for (int i = 1; i <= 10; ++i)
        history.push_back({i % 2 ? "user" : "assistant", "съобщение " + std::to_string(i)});
    std::string expected = "{\"history\":[";
    for (int i = 3; i <= 10; ++i) {
        if (i > 3) expected += ",";
        // The std::string wrapper is needed because two character pointers cannot be added.
        expected += std::string("{\"role\":\"") + (i % 2 ? "user" : "assistant") +
                    "\",\"content\":\"съобщение " + std::to_string(i) + "\"}";
    }
    expected += "]}";
    EXPECT_EQ(SuggestBody(history), expected);

    // Below the limit of eight nothing is cut, and the result must equal HistoryJson's array in
    // its wrapper, which keeps the two writers in step.
    TChatMsgArray two(history.begin(), history.begin() + 2);
    EXPECT_EQ(SuggestBody(two), "{\"history\":" + HistoryJson(two) + "}");
    EXPECT_EQ(SuggestBody({}), "{\"history\":[]}");
}

TEST_F(ChatCallTest, ContentReport) {
    SignIn();
    std::string message;
    ASSERT_TRUE(ReportContent(C(), "wrong", "бележка", "Отговор", "Въпрос", "c-8f2a41d0", message))
        << message;
    nlohmann::json sent = LastRequestTo("/api/report-content");
    // ordered_json keeps the members in the order they were sent; plain nlohmann::json sorts them
    // by key and would hide a changed order.
    nlohmann::ordered_json body = nlohmann::ordered_json::parse(sent["body"].get<std::string>());
    std::vector<std::string> keys;
    for (auto& [k, v] : body.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"reason", "note", "answer", "question", "chat_token",
                                              "channel"}));
    // The caller passes no channel; ReportContent adds it itself.
    EXPECT_EQ(body["channel"], "desktop");
    EXPECT_EQ(body["note"], "бележка");

    // The empty reason is refused by the service and not by the client: the same call under
    // html_errors below comes back as a 400.
    EXPECT_FALSE(ReportContent(C(), "", "", "Отговор", "", "", message));
    EXPECT_EQ(message, "Изберете вид на проблема.");
    Dev().Scenario("html_errors");
    EXPECT_FALSE(ReportContent(C(), "", "", "Отговор", "", "", message));
    EXPECT_EQ(message, "Сървърът върна 400 " + C().Reason());
}

TEST_F(ChatCallTest, ExportWritesTheFile) {
    SignIn();
    vxtest::TempDir dir;
    // The first heading also supplies the file name: "## **Договор за наем**" is sent as "Договор
    // за наем", without the Markdown marks.
    const std::string content = "## **Договор за наем**\n\nТекст на отговора.";
    std::string message;
    const std::string path = dir.File("отговор.md");
    ASSERT_TRUE(ExportAnswer(C(), content, "md", path, message)) << message;
    EXPECT_EQ(ReadAll(path), content);
    nlohmann::json sent =
        nlohmann::json::parse(LastRequestTo("/api/export")["body"].get<std::string>());
    EXPECT_EQ(sent["filename"], "Договор за наем");
    EXPECT_EQ(sent["format"], "md");

    // Overwrites what was there.
    ASSERT_TRUE(ExportAnswer(C(), "кратко", "txt", path, message)) << message;
    // The new text is shorter than the old, so bytes left over from the first export would show
    // here.
    EXPECT_EQ(ReadAll(path), "кратко");

    // The parent directory does not exist, so writing fails although the service can deliver this
    // export. The size check below makes sure that a cause follows the fixed prefix.
    EXPECT_FALSE(ExportAnswer(C(), content, "md", dir.File("няма/отговор.md"), message));
    EXPECT_EQ(message.rfind("Файлът не може да се запише: ", 0), 0u) << message;
    EXPECT_GT(message.size(), std::string("Файлът не може да се запише: ").size());
}

// A failed export must leave no file behind, whether the service's error can be read or not.
TEST_F(ChatCallTest, ExportFailures) {
    SignIn();
    vxtest::TempDir dir;
    std::string message;
    Dev().Scenario("export_fail");
    EXPECT_FALSE(ExportAnswer(C(), "текст", "pdf", dir.File("a.pdf"), message));
    EXPECT_EQ(message, "Експортът не успя — опитайте отново.");
    EXPECT_FALSE(Exists(dir.File("a.pdf")));

    Dev().Scenario("html_errors");
    EXPECT_FALSE(ExportAnswer(C(), "текст", "pdf", dir.File("a.pdf"), message));
    EXPECT_EQ(message, "Сървърът върна 500 " + C().Reason());
    EXPECT_FALSE(Exists(dir.File("a.pdf")));
}

// Connect without SignIn: the version check has to work before the user has a session.
TEST_F(ChatCallTest, VersionCheckWithoutSession) {
    Connect();
    std::string version, url, message;
    ASSERT_TRUE(CheckVersion(C(), version, url, message)) << message;
    EXPECT_EQ(version, kProgramVersion);
    EXPECT_EQ(CompareVersions(kProgramVersion, version), 0);
    EXPECT_EQ(LastRequestTo("/api/version")["query"], "os=lin");

    Dev().Scenario("version_newer");
    ASSERT_TRUE(CheckVersion(C(), version, url, message)) << message;
    // CompareVersions gives -1 when its first argument is the older version and 0 when both are
    // equal.
    EXPECT_EQ(CompareVersions(kProgramVersion, version), -1) << version;
    // The slash after the base matters: without it, an address whose host or port merely begins
    // with the same characters would pass.
    EXPECT_EQ(url.rfind(Dev().Url() + "/", 0), 0u) << url;
}

TEST_F(ChatCallTest, VersionCheckBuildsAndFiltersTheDownloadUrl) {
    Connect();
    // In order: a foreign host is dropped; blanks around an address are trimmed; a template has
    // each {os} and {version} filled in; a base loses its trailing slashes and gains
    // "/lin/2.0.0/installer.zip"; plain http is dropped.
    struct Case {
        std::string args;
        std::string wantPath;  // after the base URL; empty: no url
    } cases[] = {
        {R"({"version":"2.0.0","download_url":"https://elsewhere.test/x.zip"})", ""},
        {R"({"version":"2.0.0","download_url":"  https://127.0.0.1/x.zip  "})", "/x.zip"},
        {R"({"version":"2.0.0","download_url":"","url_template":"https://127.0.0.1/{os}/v{version}/{os}.zip"})",
         "/lin/v2.0.0/lin.zip"},
        {R"({"version":"2.0.0","download_url":"","download_base":"https://127.0.0.1/dl//"})",
         "/dl/lin/2.0.0/installer.zip"},
        {R"({"version":"2.0.0","download_url":"","download_base":"http://127.0.0.1/dl"})", ""},
    };
    for (const Case& c : cases) {
        Dev().Scenario("version_newer", true, c.args);
        std::string version, url, message;
        // A rejected address is no failure: the call still succeeds and reports the version, with
        // url left empty.
        ASSERT_TRUE(CheckVersion(C(), version, url, message)) << message;
        EXPECT_EQ(version, "2.0.0");
        EXPECT_EQ(url, c.wantPath.empty() ? "" : "https://127.0.0.1" + c.wantPath) << c.args;
    }

    // A version made of blanks counts as missing, and that does fail the call.
    Dev().Scenario("version_newer", true, R"({"version":"  "})");
    std::string version = "x", url = "y", message;
    EXPECT_FALSE(CheckVersion(C(), version, url, message));
    EXPECT_EQ(message, "Сървърът не върна версия.");
}

TEST_F(ChatCallTest, LawText) {
    SignIn();
    TLawText text;
    std::string message;
    ASSERT_TRUE(GetLawText(C(), "ЗЗД", "111", "", text, message)) << message;
    EXPECT_EQ(text.law, "Закон за задълженията и договорите");
    EXPECT_EQ(text.ref, "чл. 111");
    EXPECT_EQ(text.text.rfind("Чл. 111.", 0), 0u);
    EXPECT_FALSE(text.is_current);
    EXPECT_EQ(text.stale_by, (TStaleList{"ДВ, бр. 50 от 2008 г."}));
    EXPECT_FALSE(text.serviceError);
    // Each Cyrillic letter is two UTF-8 bytes and so two escapes: З becomes %D0%97. The empty date
    // is left out of the query instead of being sent as "as_of=".
    EXPECT_EQ(LastRequestTo("/api/law")["query"], "law=%D0%97%D0%97%D0%94&art=111");

    ASSERT_TRUE(GetLawText(C(), "ЗЗД", "", "", text, message)) << message;
    EXPECT_EQ(LastRequestTo("/api/law")["query"], "law=%D0%97%D0%97%D0%94");

    ASSERT_TRUE(GetLawText(C(), "КТ", "155", "2005-01-01", text, message)) << message;
    EXPECT_EQ(text.at_date, "2005-01-01");
    EXPECT_EQ(LastRequestTo("/api/law")["query"], "law=%D0%9A%D0%A2&art=155&as_of=2005-01-01");
}

// serviceError separates a refusal the service worded itself from a reply that could not be read.
// In both cases law falls back to the name asked for, so the caller still has a heading to show.
TEST_F(ChatCallTest, LawTextServiceError) {
    SignIn();
    TLawText text;
    std::string message;
    Dev().Scenario("law_not_found");
    EXPECT_FALSE(GetLawText(C(), "ЗЗД", "45", "", text, message));
    EXPECT_TRUE(text.serviceError);
    EXPECT_EQ(text.law, "ЗЗД");
    EXPECT_FALSE(message.empty());
    EXPECT_TRUE(text.is_current);

    Dev().Scenario("html_errors");
    EXPECT_FALSE(GetLawText(C(), "ЗЗД", "45", "", text, message));
    // text is reused from the call before, so this also proves that the flag is reset.
    EXPECT_FALSE(text.serviceError);
    EXPECT_EQ(text.law, "ЗЗД");
    EXPECT_EQ(message, "Неочакван отговор от сървъра (404 " + C().Reason() + ")");
}

TEST_F(ChatCallTest, CourtActText) {
    SignIn();
    TCaseText act;
    std::string message;
    ASSERT_TRUE(GetCaseText(C(), "vks-r-60-2019", act, message)) << message;
    EXPECT_EQ(act.ref, "Решение № 60 от 12.04.2019 г.");
    EXPECT_EQ(act.court, "ВКС, III г.о.");
    EXPECT_EQ(act.act_kind, "Решение");
    EXPECT_EQ(act.date, "12.04.2019");
    // The trailing underscore is there because case is a C++ keyword.
    EXPECT_EQ(act.case_, "гр. д. № 2231/2018");
    EXPECT_EQ(act.judge, "Мариана Стоева");
    EXPECT_FALSE(act.text.empty());

    EXPECT_FALSE(GetCaseText(C(), "няма-такъв", act, message));
    EXPECT_EQ(message, "Актът „няма-такъв“ не е намерен.");
    // The act loaded before must not survive a failed lookup.
    EXPECT_EQ(act.court, "");

    // An empty number is refused before anything is sent, which the unchanged request count
    // proves.
    int before = static_cast<int>(Requests().size());
    EXPECT_FALSE(GetCaseText(C(), "", act, message));
    EXPECT_EQ(message, "Липсва номер на акта.");
    EXPECT_EQ(static_cast<int>(Requests().size()), before);
}

// The echo reply is a success that lacks the members these calls read. Lists and titles become
// empty, the law name comes from the request, and the text counts as current. A missing version is
// the exception and fails.
TEST_F(ChatCallTest, RepliesWithoutTheReadMembersGetTheDefaults) {
    auto echo = EchoClient();
    std::string message;
    TChatList list(3);
    ASSERT_TRUE(ListChats(*echo, list, message)) << message;
    EXPECT_TRUE(list.empty());

    std::string title = "x";
    TChatMsgArray messages(1);
    ASSERT_TRUE(GetChat(*echo, "c-1", title, messages, message)) << message;
    EXPECT_EQ(title, "");
    EXPECT_TRUE(messages.empty());

    std::string version, url;
    EXPECT_FALSE(CheckVersion(*echo, version, url, message));
    EXPECT_EQ(message, "Сървърът не върна версия.");

    TLawText text;
    ASSERT_TRUE(GetLawText(*echo, "ЗЗД", "", "", text, message)) << message;
    EXPECT_EQ(text.law, "ЗЗД");
    EXPECT_TRUE(text.is_current);
    EXPECT_TRUE(text.stale_by.empty());
}

}  // namespace
}  // namespace api
