// The user's journey through the real program with the keyboard alone (xdotool
// keys and typing, no pointer): sign in, type the security code and a
// question, send it, wait for the answer, open its first cited article,
// export the answer through the save dialog from its context menu, open the
// history and a conversation from it, sign out from the main menu and quit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "e2e/driver.h"
#include "support/devservice.h"
#include "support/tempdir.h"

namespace {

constexpr const char* kSignInName = "Vandrilex — вход";
constexpr const char* kChatName = "правен асистент";
constexpr const char* kHistoryName = "История на разговорите";
constexpr const char* kSaveName = "Свали отговора като файл";
constexpr const char* kQuestion = "Колко дни платен отпуск ми се полагат?";

// A short wait for the window to take the focus or draw what a key did:
// never what a step's outcome is judged by.
void Settle(int ms = 300) {
    e2e::WaitUntil([] { return false; }, ms);
}

// The service's saved answer to question, empty before its stream ended.
std::string SavedAnswer(vxtest::DevService& svc, const std::string& question) {
    const nlohmann::json state = svc.State();
    for (const auto& chat : state["chats"]) {
        bool asked = false;
        for (const auto& m : chat["messages"]) {
            if (m.value("role", "") == "user" && m.value("content", "") == question) asked = true;
            if (asked && m.value("role", "") == "assistant") return m.value("content", "");
        }
    }
    return {};
}

// The query of the service's last law-text request.
std::string LawQuery(vxtest::DevService& svc) {
    const nlohmann::json state = svc.State();
    std::string query;
    for (const auto& r : state["requests"])
        if (r.value("path", "") == "/api/law") query = r.value("query", "");
    return query;
}

// The first line of an answer without its markup: what the text export must hold.
std::string FirstWords(const std::string& answer) {
    std::string line = answer.substr(0, answer.find('\n'));
    std::string plain;
    for (char c : line)
        if (c != '*' && c != '#' && c != '_' && c != '`') plain += c;
    while (!plain.empty() && plain.front() == ' ') plain.erase(0, 1);
    // Whole UTF-8 characters, a few words' worth.
    std::size_t end = std::min<std::size_t>(plain.size(), 24);
    while (end < plain.size() && (static_cast<unsigned char>(plain[end]) & 0xC0) == 0x80) ++end;
    return plain.substr(0, end);
}

class KeyboardJourney : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = e2e::WhyNotDrivable(); !why.empty()) GTEST_SKIP() << why;
        session_ = std::make_unique<e2e::Session>("vx-e2e-keys-");
    }
    void TearDown() override { session_.reset(); }

    ::testing::AssertionResult Waited(bool ok, const std::string& step) {
        if (ok) return ::testing::AssertionSuccess();
        const std::string path = e2e::SaveScreen("keyboard-failed-" + step);
        return ::testing::AssertionFailure()
               << "step " << step << " did not happen\nscreen: " << path << "\nprogram output:\n"
               << session_->Output();
    }

    std::unique_ptr<e2e::Session> session_;
};

TEST_F(KeyboardJourney, SignInAskExportHistorySignOutAndQuitWithoutThePointer) {
    e2e::Session& s = *session_;
    vxtest::DevService& svc = s.Service();
    e2e::Program& app = s.Start();
    const unsigned long login = e2e::WaitForWindow(kSignInName, 30000);
    ASSERT_TRUE(Waited(login != 0, "start"));
    ASSERT_TRUE(
        Waited(e2e::WaitUntil([&] { return s.Requests("GET", "/") > 0; }, 10000), "connect"));

    // ---- sign in: the e-mail field has the focus, Tab to the password, Enter ----
    e2e::Focus(login);
    Settle();
    e2e::Type("demo@vandrilex.test");
    e2e::Key("Tab");
    e2e::Type("demo1234");
    e2e::SaveWindowShot(login, "keyboard-signin");
    e2e::Key("Return");
    const unsigned long chat = e2e::WaitForWindow(kChatName, 20000);
    ASSERT_TRUE(Waited(chat != 0, "signin"));
    ASSERT_TRUE(Waited(e2e::WaitUntil([&] { return s.Requests("GET", "/api/captcha") > 0; }, 10000),
                       "captcha"));

    // ---- the question in its box, Tab on to the code, back with Ctrl+L, Enter ----
    e2e::Focus(chat);
    Settle(500);
    e2e::Type(kQuestion);
    for (int i = 0; i < 5; ++i) e2e::Key("Tab");  // send, attach, date, the security code, code
    const std::string captcha = svc.State().value("captcha", "");
    ASSERT_EQ(captcha.size(), 5u);
    e2e::Type(captcha);
    e2e::Key("ctrl+l");
    e2e::SaveWindowShot(chat, "keyboard-question");
    e2e::Key("Return");
    ASSERT_TRUE(
        Waited(e2e::WaitUntil([&] { return s.Requests("POST", "/api/ask") > 0; }, 10000), "ask"));

    // ---- the answer: the service ended its stream, the window took it in ----
    std::string answer;
    ASSERT_TRUE(Waited(e2e::WaitUntil(
                           [&] {
                               answer = SavedAnswer(svc, kQuestion);
                               return !answer.empty();
                           },
                           30000),
                       "the end of the answer's stream"));
    ASSERT_TRUE(Waited(app.WaitForOutput("HandleAsk: done", 15000), "the answer finalized"));
    ASSERT_TRUE(Waited(
        e2e::WaitUntil(
            [&] { return e2e::WindowName(chat).find(" — Vandrilex") != std::string::npos; }, 5000),
        "the conversation's title in the window's"));
    Settle();
    e2e::SaveWindowShot(chat, "keyboard-answer");

    // ---- the cited article: Shift+Tab from the question box into the
    // conversation at its last link, back to the answer's first citation,
    // Enter; the law window, the article asked of the service; Escape ----
    e2e::Key("ctrl+l");
    // The sources header, the four download chips, then the citations from
    // the last: (ЗЗД, чл. 79), (ЗЗД, чл. 111), (КТ, чл. 224), (КТ, чл. 155).
    for (int i = 0; i < 9; ++i) e2e::Key("shift+Tab");
    Settle();
    e2e::SaveWindowShot(chat, "keyboard-citation");
    e2e::Key("Return");
    const unsigned long article = e2e::WaitForWindow("чл\\. 155", 15000);
    ASSERT_TRUE(Waited(article != 0, "the cited article's window"));
    EXPECT_EQ(s.Requests("GET", "/api/law"), 1);
    EXPECT_NE(LawQuery(svc).find("art=155"), std::string::npos) << LawQuery(svc);
    e2e::Focus(article);
    Settle();
    e2e::Key("Escape");
    ASSERT_TRUE(Waited(e2e::WaitWindowGone("чл\\. 155", 10000), "the article's window closed"));
    e2e::Focus(chat);
    Settle();

    // ---- export: Shift+Tab from the question box into the conversation, on
    // its last parts (the sources' header, then the answer's download row),
    // the answer's context menu from the menu key, "Свали като файл",
    // "Текст (.txt)" ----
    e2e::Key("ctrl+l");
    e2e::Key("shift+Tab");
    e2e::Key("shift+Tab");
    Settle();
    e2e::Key("Menu");
    Settle(500);
    e2e::SaveScreen("keyboard-context-menu");
    e2e::Key("Down");   // "Копирай текста"
    e2e::Key("Down");   // "Свали като файл"
    e2e::Key("Right");  // its submenu, on "Word (.docx)"
    Settle();
    e2e::Key("End");  // "Текст (.txt)"
    e2e::SaveScreen("keyboard-export-menu");
    e2e::Key("Return");
    const unsigned long save = e2e::WaitForWindow(kSaveName, 10000);
    ASSERT_TRUE(Waited(save != 0, "export dialog"));
    Settle(500);
    // An ASCII name: xdotool's typing of characters outside the keyboard map
    // now and then drops one.
    const std::string exported = s.Home().File("answer.txt");
    e2e::Key("ctrl+a");
    e2e::Type(exported);
    e2e::Key("Return");
    ASSERT_TRUE(Waited(e2e::WaitWindowGone(kSaveName, 10000), "export dialog closed"));
    struct stat st {};
    ASSERT_TRUE(Waited(
        e2e::WaitUntil([&] { return stat(exported.c_str(), &st) == 0 && st.st_size > 0; }, 15000),
        "the exported file"));
    const std::string words = FirstWords(answer);
    ASSERT_FALSE(words.empty()) << answer;
    ASSERT_TRUE(
        Waited(e2e::WaitUntil(
                   [&] { return e2e::ReadFile(exported).find(words) != std::string::npos; }, 5000),
               "the answer in the exported file"))
        << "wanted \"" << words << "\" in:\n"
        << e2e::ReadFile(exported).substr(0, 400);

    // ---- the history with Ctrl+H, the next conversation with Down, Enter opens it ----
    e2e::Focus(chat);
    Settle();
    // The history lists the conversations in the service's order, the one
    // just saved first and preselected; Down moves to the next.
    const nlohmann::json chats = svc.State()["chats"];
    ASSERT_GE(chats.size(), 2u);
    const std::string next = chats[1].value("title", "");
    e2e::Key("ctrl+h");
    const unsigned long hist = e2e::WaitForWindow(kHistoryName, 10000);
    ASSERT_TRUE(Waited(hist != 0, "history"));
    ASSERT_TRUE(Waited(e2e::WaitUntil([&] { return s.Requests("GET", "/api/chats") > 0; }, 5000),
                       "the history's list"));
    Settle(500);
    e2e::Focus(hist);
    e2e::Key("Tab");  // from the search field to the list
    e2e::Key("Down");
    e2e::SaveWindowShot(hist, "keyboard-history");
    e2e::Key("Return");
    ASSERT_TRUE(Waited(e2e::WaitWindowGone(kHistoryName, 10000), "open a conversation"));
    ASSERT_TRUE(Waited(
        e2e::WaitUntil(
            [&] { return e2e::WindowName(chat).find(next + " — Vandrilex") != std::string::npos; },
            5000),
        "the conversation opened (its title in the window's)"))
        << e2e::WindowName(chat) << " lacks " << next;

    // ---- sign out: F10, the next-to-last item, Enter ----
    e2e::Focus(chat);
    Settle(500);
    e2e::Key("F10");
    Settle(800);
    e2e::Key("End");
    e2e::Key("Up");
    e2e::SaveScreen("keyboard-menu");
    e2e::Key("Return");
    const unsigned long back = e2e::WaitForWindow(kSignInName, 15000);
    ASSERT_TRUE(Waited(back != 0, "sign out"));
    ASSERT_TRUE(Waited(e2e::WaitWindowGone(kChatName, 5000), "the chat window gone"));

    // ---- quit: Ctrl+Q on the sign-in window ends the program ----
    e2e::Focus(back);
    Settle();
    e2e::Key("ctrl+q");
    const int exitCode = app.Wait(10000);
    ASSERT_TRUE(Waited(exitCode != -1, "quit"));
    EXPECT_EQ(exitCode, 0) << app.Output();
}

}  // namespace
