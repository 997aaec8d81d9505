// The software-centre screenshots of the real program against the stand-in
// service, in the dark and the light theme at scale 1.0: the sign-in window, a
// conversation with a cited answer and its sources, the documents window.
// Disabled: scripts/appstream-shots runs them and puts the pictures into
// packaging/screenshots (VX_APPSTREAM_DIR).
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/driver.h"
#include "support/devservice.h"
#include "support/tempdir.h"

namespace {

constexpr const char* kSignInName = "Vandrilex — вход";
constexpr const char* kChatName = "правен асистент";
constexpr const char* kDocumentsName = "Моите документи";
constexpr const char* kQuestion = "Напускам работа и имам 12 дни неизползван отпуск. Губя ли ги?";
// Room for the question, the whole answer and its opened sources.
constexpr int kChatWidth = 900, kChatHeight = 1000;
// The sources header of the last bubble: its height above the window's
// bottom and its left, with the view scrolled to the end.
constexpr int kSourcesFromBottom = 272, kSourcesLeft = 80;
// A point of the documents window's first row.
constexpr struct { int X, Y; } kFirstDocument = {200, 70};

void Settle(int ms) {
    e2e::WaitUntil([] { return false; }, ms);
}

std::string OutputDir() {
    const char* dir = std::getenv("VX_APPSTREAM_DIR");
    return dir && *dir ? dir : e2e::ScreenshotDir();
}

// The window's pixels as <dir>/<name>.png, at the highest compression.
::testing::AssertionResult SaveShot(unsigned long id, const std::string& name) {
    const e2e::Shot shot(e2e::Geometry(id));
    if (!shot.Valid()) return ::testing::AssertionFailure() << name << ": no pixels";
    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, shot.Width(), shot.Height());
    guchar* px = gdk_pixbuf_get_pixels(pb);
    const int stride = gdk_pixbuf_get_rowstride(pb);
    for (int y = 0; y < shot.Height(); ++y)
        for (int x = 0; x < shot.Width(); ++x) {
            const uint32_t c = shot.At(x, y);
            guchar* p = px + y * stride + x * 3;
            p[0] = guchar(c >> 16);
            p[1] = guchar(c >> 8);
            p[2] = guchar(c);
        }
    const std::string path = OutputDir() + "/" + name + ".png";
    const bool ok = gdk_pixbuf_save(pb, path.c_str(), "png", nullptr, "compression", "9", nullptr);
    g_object_unref(pb);
    if (!ok) return ::testing::AssertionFailure() << "cannot write " << path;
    std::cout << "shot " << path << " " << shot.Width() << "x" << shot.Height() << "\n";
    return ::testing::AssertionSuccess();
}

// The service's saved answer to question, empty before its stream ended.
bool Answered(vxtest::DevService& svc, const std::string& question) {
    const nlohmann::json state = svc.State();
    for (const auto& chat : state["chats"]) {
        bool asked = false;
        for (const auto& m : chat["messages"]) {
            if (m.value("role", "") == "user" && m.value("content", "") == question) asked = true;
            if (asked && m.value("role", "") == "assistant") return true;
        }
    }
    return false;
}

class AppStreamShots : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (const std::string why = e2e::WhyNotDrivable(); !why.empty()) GTEST_SKIP() << why;
        e2e::Sh("xdotool mousemove 0 0");
        session_ = std::make_unique<e2e::Session>("vx-shots-");
        // The look and the chat window's size from the settings file, as a
        // user's earlier run would have left them.
        const std::string dir = session_->Home().Path() + "/config/vandrilex";
        std::filesystem::create_directories(dir);
        std::ofstream(dir + "/vandrilex.ini") << "[appearance]\ntheme=" << GetParam()
                                              << "\n[window]\nleft=40\ntop=40\nwidth=" << kChatWidth
                                              << "\nheight=" << kChatHeight << "\nmaximized=0\n";
    }
    void TearDown() override { session_.reset(); }

    std::string Name(const std::string& what) const {
        return std::string(GetParam()) == "light" ? what + "-light" : what;
    }
    ::testing::AssertionResult Waited(bool ok, const std::string& step) {
        if (ok) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "step " << step
               << " did not happen\nscreen: " << e2e::SaveScreen("appstream-failed-" + step)
               << "\nprogram output:\n"
               << session_->Output();
    }

    std::unique_ptr<e2e::Session> session_;
};

TEST_P(AppStreamShots, DISABLED_SignInConversationAndDocuments) {
    e2e::Session& s = *session_;
    vxtest::DevService& svc = s.Service();
    e2e::Program& app = s.Start();
    const unsigned long login = e2e::WaitForWindow(kSignInName, 30000);
    ASSERT_TRUE(Waited(login != 0, "start"));
    ASSERT_TRUE(
        Waited(e2e::WaitUntil([&] { return s.Requests("GET", "/") > 0; }, 10000), "connect"));
    e2e::Focus(login);
    Settle(500);
    e2e::Type("demo@vandrilex.test");
    e2e::Key("Tab");
    e2e::Type("demo1234");
    Settle(300);
    ASSERT_TRUE(SaveShot(login, Name("signin")));
    e2e::Key("Return");

    const unsigned long chat = e2e::WaitForWindow(kChatName, 20000);
    ASSERT_TRUE(Waited(chat != 0, "signin"));
    ASSERT_TRUE(Waited(e2e::WaitUntil([&] { return s.Requests("GET", "/api/captcha") > 0; }, 10000),
                       "captcha"));
    const e2e::Rect area = e2e::Geometry(chat);
    ASSERT_EQ(area.W, kChatWidth);
    ASSERT_EQ(area.H, kChatHeight);
    e2e::Focus(chat);
    Settle(500);
    e2e::Type(kQuestion);
    for (int i = 0; i < 5; ++i) e2e::Key("Tab");  // send, attach, date, the security code, code
    const std::string captcha = svc.State().value("captcha", "");
    ASSERT_EQ(captcha.size(), 5u);
    e2e::Type(captcha);
    e2e::Key("ctrl+l");
    e2e::Key("Return");
    ASSERT_TRUE(Waited(
        e2e::WaitUntil([&] { return Answered(svc, kQuestion); }, 30000),
        "the answer to the question as typed (xdotool may have dropped a letter: run again)"));
    ASSERT_TRUE(Waited(app.WaitForOutput("HandleAsk: done", 15000), "the answer finalized"));
    Settle(600);
    e2e::Sh("xdotool mousemove 0 0");
    e2e::Click(area.X + kSourcesLeft, area.Y + area.H - kSourcesFromBottom);
    e2e::Sh("xdotool mousemove 0 0");
    Settle(600);
    ASSERT_TRUE(SaveShot(chat, Name("chat")));

    e2e::Focus(chat);
    Settle(300);
    e2e::Key("ctrl+d");
    const unsigned long docs = e2e::WaitForWindow(kDocumentsName, 10000);
    ASSERT_TRUE(Waited(docs != 0, "documents"));
    ASSERT_TRUE(Waited(
        e2e::WaitUntil([&] { return s.Requests("GET", "/api/documents") > 0; }, 5000), "list"));
    Settle(800);
    const e2e::Rect dr = e2e::Geometry(docs);
    e2e::Click(dr.X + kFirstDocument.X, dr.Y + kFirstDocument.Y);  // its buttons come on
    e2e::Sh("xdotool mousemove 0 0");
    Settle(500);
    ASSERT_TRUE(SaveShot(docs, Name("documents")));
}

INSTANTIATE_TEST_SUITE_P(Themes, AppStreamShots, ::testing::Values("dark", "light"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                             return std::string(p.param);
                         });

}  // namespace
