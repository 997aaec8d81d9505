// The user's journey through the real program with the keyboard alone (xdotool
// keys and typing, no pointer): sign in, type the security code and a
// question, send it, wait for the answer, open the history and a conversation
// from it, sign out from the main menu.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "e2e/driver.h"
#include "support/devservice.h"
#include "support/tempdir.h"

namespace {

constexpr const char* kSignInName = "Vandrilex — вход";
constexpr const char* kHistoryName = "История на разговорите";
constexpr const char* kQuestion = "Колко дни платен отпуск ми се полагат?";

std::string Program() {
    return std::string(VX_BINARY_DIR) + "/vandrilex";
}

int Requests(vxtest::DevService& svc, const std::string& method, const std::string& path) {
    int n = 0;
    const nlohmann::json state = svc.State();
    for (const auto& r : state["requests"])
        if (r.value("method", "") == method && r.value("path", "") == path) ++n;
    return n;
}

class KeyboardJourney : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no display";
        if (access(Program().c_str(), X_OK) != 0) GTEST_SKIP() << "vandrilex not built";
        if (e2e::Sh("command -v xdotool").empty()) GTEST_SKIP() << "xdotool not installed";
        ASSERT_TRUE(e2e::InitDisplay());
        svc_ = std::make_unique<vxtest::DevService>();
        home_ = std::make_unique<vxtest::TempDir>("vx-e2e-keys-");
    }
    void TearDown() override {
        app_.reset();
        svc_.reset();
    }
    ::testing::AssertionResult Waited(bool ok, const std::string& step) {
        if (ok) return ::testing::AssertionSuccess();
        const std::string path = e2e::SaveScreen("keyboard-failed-" + step);
        return ::testing::AssertionFailure()
               << "step " << step << " did not happen\nscreen: " << path << "\nprogram output:\n"
               << (app_ ? app_->Output() : std::string());
    }

    std::unique_ptr<vxtest::DevService> svc_;
    std::unique_ptr<vxtest::TempDir> home_;
    std::unique_ptr<e2e::Program> app_;
};

TEST_F(KeyboardJourney, SignInAskHistoryAndSignOutWithoutThePointer) {
    app_ = std::make_unique<e2e::Program>(std::vector<std::string>{
        "HOME=" + home_->Path(), "XDG_CONFIG_HOME=" + home_->Path() + "/config",
        "VANDRILEX_SERVICE_URL=" + svc_->Url(), "VANDRILEX_CA_FILE=" + svc_->CaFile(),
        "VANDRILEX_FONTS_READY="});
    const unsigned long login = e2e::WaitForWindow(kSignInName, 30000);
    ASSERT_TRUE(Waited(login != 0, "start"));
    ASSERT_TRUE(
        Waited(e2e::WaitUntil([&] { return Requests(*svc_, "GET", "/") > 0; }, 10000), "connect"));

    // ---- sign in: the e-mail field has the focus, Tab to the password, Enter ----
    e2e::Focus(login);
    e2e::WaitUntil([] { return false; }, 300);
    e2e::Type("demo@vandrilex.test");
    e2e::Key("Tab");
    e2e::Type("demo1234");
    e2e::SaveWindowShot(login, "keyboard-signin");
    e2e::Key("Return");
    const unsigned long chat = e2e::WaitForWindow("правен асистент", 20000);
    ASSERT_TRUE(Waited(chat != 0, "signin"));
    ASSERT_TRUE(
        Waited(e2e::WaitUntil([&] { return Requests(*svc_, "GET", "/api/captcha") > 0; }, 10000),
               "captcha"));

    // ---- the question in its box, Tab on to the code, back with Ctrl+L, Enter ----
    e2e::Focus(chat);
    e2e::WaitUntil([] { return false; }, 500);
    e2e::Type(kQuestion);
    for (int i = 0; i < 5; ++i) e2e::Key("Tab");  // send, attach, date, the security code, code
    const std::string captcha = svc_->State().value("captcha", "");
    ASSERT_EQ(captcha.size(), 5u);
    e2e::Type(captcha);
    e2e::Key("ctrl+l");
    e2e::SaveWindowShot(chat, "keyboard-question");
    e2e::Key("Return");
    ASSERT_TRUE(Waited(
        e2e::WaitUntil([&] { return Requests(*svc_, "POST", "/api/ask") > 0; }, 10000), "ask"));
    ASSERT_TRUE(Waited(e2e::WaitUntil(
                           [&] {
                               const nlohmann::json s = svc_->State();
                               return s["chats"].dump().find(kQuestion) != std::string::npos;
                           },
                           10000),
                       "the question reached the service"));
    e2e::WaitUntil([] { return false; }, 4000);  // the answer streams to its end
    e2e::SaveWindowShot(chat, "keyboard-answer");

    // ---- the history with Ctrl+H, the next conversation with Down, Enter opens it ----
    e2e::Key("ctrl+h");
    const unsigned long hist = e2e::WaitForWindow(kHistoryName, 10000);
    ASSERT_TRUE(Waited(hist != 0, "history"));
    e2e::WaitUntil([] { return false; }, 1000);
    e2e::Focus(hist);
    e2e::Key("Tab");  // from the search field to the list
    e2e::Key("Down");
    e2e::SaveWindowShot(hist, "keyboard-history");
    e2e::Key("Return");
    ASSERT_TRUE(Waited(e2e::WaitWindowGone(kHistoryName, 10000), "open a conversation"));

    // ---- sign out: F10, the next-to-last item, Enter ----
    e2e::Focus(chat);
    e2e::WaitUntil([] { return false; }, 500);
    e2e::Key("F10");
    e2e::WaitUntil([] { return false; }, 800);
    e2e::Key("End");
    e2e::Key("Up");
    e2e::SaveScreen("keyboard-menu");
    e2e::Key("Return");
    ASSERT_TRUE(Waited(e2e::WaitForWindow(kSignInName, 15000) != 0, "sign out"));
}

}  // namespace
