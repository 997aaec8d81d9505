// The real program's start: a second start raises the first and exits with
// code 0, and a service that refuses the connection gets the offline view,
// which the retry button leaves once the service answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "e2e/driver.h"
#include "support/devservice.h"
#include "support/tempdir.h"

namespace {

using e2e::Rect;
using e2e::Shot;

constexpr const char* kSignInName = "Vandrilex — вход";
constexpr uint32_t kInset = 0x0B0F14;    // the text fields
constexpr uint32_t kPrimary = 0x28579E;  // face of a primary button
constexpr uint32_t kPrimaryHover = 0x2F62AE;

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = e2e::WhyNotDrivable(); !why.empty()) GTEST_SKIP() << why;
        e2e::Sh("xdotool mousemove 0 0");  // no hover left from an earlier test
        home_ = std::make_unique<vxtest::TempDir>("vx-e2e-");
    }

    std::vector<std::string> Env(const std::string& url, const std::string& ca = {}) const {
        return {"HOME=" + home_->Path(),        "XDG_CONFIG_HOME=" + home_->Path() + "/config",
                "VANDRILEX_SERVICE_URL=" + url, "VANDRILEX_CA_FILE=" + ca,
                "VANDRILEX_FONTS_READY=",       "VX_BENCH_MARK=1"};
    }

    // Pixels of the sign-in window that hold the colour, inside the design
    // rectangle r of its client area.
    static int Count(const Shot& s, const Rect& r, uint32_t color) {
        int n = 0;
        for (int y = r.Y; y < r.Y + r.H; ++y)
            for (int x = r.X; x < r.X + r.W; ++x) n += e2e::Near(s.At(x, y), color, 3);
        return n;
    }
    // A primary button's face, also under the pointer.
    static int CountPrimary(const Shot& s, const Rect& r) {
        return Count(s, r, kPrimary) + Count(s, r, kPrimaryHover);
    }
    // The offline view: no e-mail field, the retry button where the
    // password field stood, no Apple or Google buttons.
    static bool OfflineView(unsigned long id) {
        const Shot s(e2e::Geometry(id));
        return Count(s, {40, 104, 300, 20}, kInset) == 0 &&
               CountPrimary(s, {40, 206, 300, 38}) > 3000 &&
               Count(s, {40, 314, 300, 38}, 0x1F2833) == 0;
    }
    static bool SignInView(unsigned long id) {
        const Shot s(e2e::Geometry(id));
        return Count(s, {45, 110, 290, 26}, kInset) > 3000 &&
               CountPrimary(s, {40, 198, 300, 38}) > 3000;
    }

    std::unique_ptr<vxtest::TempDir> home_;
};

TEST_F(StartupTest, ASecondStartRaisesTheFirstAndExitsWithZero) {
    vxtest::DevService svc;
    e2e::Program first(Env(svc.Url(), svc.CaFile()));
    const unsigned long login = e2e::WaitForWindow(kSignInName, 30000);
    ASSERT_NE(login, 0u) << "no sign-in window\n" << first.Output();
    ASSERT_TRUE(first.WaitForOutput("vandrilex: first paint", 10000)) << first.Output();

    e2e::Program second(Env(svc.Url(), svc.CaFile()));
    EXPECT_EQ(second.Wait(10000), 0) << second.Output();
    EXPECT_EQ(second.Output().find("first paint"), std::string::npos) << second.Output();
    EXPECT_TRUE(first.WaitForOutput("vandrilex: brought to front", 5000)) << first.Output();
    EXPECT_TRUE(first.Running());
    const auto windows = e2e::FindWindows(kSignInName);
    ASSERT_EQ(windows.size(), 1u) << "a second sign-in window showed";
    EXPECT_EQ(windows[0], login);
    // With a window manager the raised window is also the active one.
    int rc = 0;
    const std::string active = e2e::Sh("xdotool getactivewindow", &rc);
    if (rc == 0 && !active.empty()) {
        EXPECT_EQ(std::stoul(active), login);
    }
    e2e::SaveWindowShot(login, "instance-raised");
}

// Ctrl+Q in the chat window closes the application, as its menu's last item does.
TEST_F(StartupTest, CtrlQInTheChatWindowEndsTheProgramWithZero) {
    e2e::Session s("vx-e2e-quit-");
    e2e::Program& app = s.Start();
    const unsigned long login = e2e::WaitForWindow(kSignInName, 30000);
    ASSERT_NE(login, 0u) << "no sign-in window\n" << app.Output();
    ASSERT_TRUE(e2e::WaitUntil([&] { return s.Requests("GET", "/") > 0; }, 10000));
    e2e::Focus(login);
    e2e::WaitUntil([] { return false; }, 300);  // the window takes the focus
    e2e::Type("demo@vandrilex.test");
    e2e::Key("Tab");
    e2e::Type("demo1234");
    e2e::Key("Return");
    const unsigned long chat = e2e::WaitForWindow("правен асистент", 20000);
    ASSERT_NE(chat, 0u) << "no chat window\n" << app.Output();
    e2e::Focus(chat);
    e2e::WaitUntil([] { return false; }, 500);
    e2e::Key("ctrl+q");
    EXPECT_EQ(app.Wait(10000), 0) << app.Output();
}

TEST_F(StartupTest, ARefusedPortShowsTheOfflineViewAndRetryRecovers) {
    const int port = vxtest::UnusedLoopbackPort();
    const std::string url = "https://127.0.0.1:" + std::to_string(port);
    e2e::Program app(Env(url));
    const unsigned long login = e2e::WaitForWindow(kSignInName, 30000);
    ASSERT_NE(login, 0u) << "no sign-in window\n" << app.Output();
    ASSERT_TRUE(e2e::WaitUntil([&] { return OfflineView(login); }, 15000))
        << "no offline view; screen: " << e2e::SaveWindowShot(login, "failed-offline");
    e2e::SaveWindowShot(login, "offline");

    // Retry while the port still refuses: the offline view stays.
    e2e::Focus(login);
    const Rect r = e2e::Geometry(login);
    e2e::Click(r.X + 190, r.Y + 206 + 19);
    e2e::WaitUntil([] { return false; }, 1500);
    EXPECT_TRUE(OfflineView(login)) << e2e::SaveWindowShot(login, "failed-offline-retry");
    EXPECT_TRUE(app.Running());
}

TEST_F(StartupTest, RetryLeavesTheOfflineViewOnceTheServiceAnswers) {
    const int port = vxtest::UnusedLoopbackPort();
    // The client trusts the CA that the service will write into this
    // state directory once it starts.
    vxtest::TempDir state("vx-e2e-state-");
    e2e::Program app(Env("https://127.0.0.1:" + std::to_string(port), state.File("ca.pem")));
    const unsigned long login = e2e::WaitForWindow(kSignInName, 30000);
    ASSERT_NE(login, 0u) << "no sign-in window\n" << app.Output();
    ASSERT_TRUE(e2e::WaitUntil([&] { return OfflineView(login); }, 15000))
        << "no offline view; screen: " << e2e::SaveWindowShot(login, "failed-offline");

    // The service comes up on the refused port, writing its CA where the
    // client looks for it.
    vxtest::DevService svc({"--port", std::to_string(port), "--state-dir", state.Path()});
    ASSERT_EQ(svc.Port(), port);
    e2e::Focus(login);
    const Rect r = e2e::Geometry(login);
    e2e::Click(r.X + 190, r.Y + 206 + 19);  // "Опитай отново"
    ASSERT_TRUE(e2e::WaitUntil([&] { return SignInView(login); }, 15000))
        << "the sign-in view did not come back; screen: "
        << e2e::SaveWindowShot(login, "failed-online");
    e2e::SaveWindowShot(login, "online-again");
}

}  // namespace

namespace {

// The look saved in the settings file is the first one the program shows;
// following the desktop without a portal or a dark toolkit theme gives light.
TEST_F(StartupTest, TheSavedLookIsTheFirstOneShown) {
    constexpr uint32_t kLightInset = 0xFFFFFF;  // the light theme's text fields
    const struct {
        const char* word;
        uint32_t fields;
    } cases[] = {{"light", kLightInset}, {"system", kLightInset}, {"dark", kInset}};
    vxtest::DevService svc;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const std::string dir = home_->Path() + "/config/vandrilex";
        e2e::Sh("mkdir -p '" + dir + "'");
        {
            std::ofstream ini(dir + "/vandrilex.ini");
            ini << "[appearance]\ntheme=" << c.word << "\n";
        }
        std::vector<std::string> env = Env(svc.Url(), svc.CaFile());
        // No session bus: the desktop's word is the toolkit's, Adwaita on Xvfb.
        env.push_back("DBUS_SESSION_BUS_ADDRESS=");
        env.push_back("XDG_RUNTIME_DIR=");
        env.push_back("GTK_THEME=");
        e2e::Program app(env);
        const unsigned long login = e2e::WaitForWindow(kSignInName, 30000);
        ASSERT_NE(login, 0u) << "no sign-in window\n" << app.Output();
        ASSERT_TRUE(app.WaitForOutput("vandrilex: first paint", 10000)) << app.Output();
        const bool shown = e2e::WaitUntil(
            [&] {
                const Shot s(e2e::Geometry(login));
                return Count(s, {45, 110, 290, 26}, c.fields) > 3000 &&
                       CountPrimary(s, {40, 198, 300, 38}) > 3000;
            },
            10000);
        EXPECT_TRUE(shown) << e2e::SaveWindowShot(login, std::string("failed-look-") + c.word);
        e2e::SaveWindowShot(login, std::string("signin-look-") + c.word);
        app.Kill();
        app.Wait(5000);
        e2e::WaitUntil([] { return e2e::FindWindows(kSignInName).empty(); }, 5000);
    }
}

}  // namespace
