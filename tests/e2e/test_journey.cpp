// The user's journey through the real program against the stand-in service:
// sign in, ask a question with the security code, watch the answer stream,
// open a cited article, export the answer through the real save dialog, open
// the history and sign out. Every step waits with a bound; on failure it
// saves a screenshot of the whole screen and names what it waited for.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/driver.h"
#include "support/devservice.h"
#include "support/tempdir.h"

namespace {

using e2e::Rect;
using e2e::Shot;

constexpr const char* kSignInName = "Vandrilex — вход";
constexpr const char* kQuestion =
    "Блъснаха колата ми на кръстовище. Какво обезщетение мога да търся?";

// Palette and drawing colours of the dark theme the build copies beside the program.
constexpr uint32_t kInset = 0x0B0F14;     // text fields
constexpr uint32_t kPrimary = 0x28579E;   // face of a primary button
constexpr uint32_t kDanger = 0x9F2D2A;    // face of the stop button
constexpr uint32_t kChipFill = 0x243140;  // a download chip

// The citation green and its dimmer underline.
bool IsCiteGreen(uint32_t c) {
    const int r = int(c >> 16) & 0xFF, g = int(c >> 8) & 0xFF, b = int(c) & 0xFF;
    return g >= 0x60 && g > r + 40 && g > b + 30;
}

using e2e::ReadFile;

bool Requested(vxtest::DevService& svc, const std::string& method, const std::string& path) {
    return e2e::Requests(svc, method, path) > 0;
}

// The journey runs at scale 1.0 on the test's own display, at 1.5 on a
// private 144 dpi X server (the program takes its scale from the screen) and
// at 2.0 as device scale 2 (GDK_SCALE=2) on a private 96 dpi one: the same
// logical layout with every design pixel two screen pixels.
class JourneyTest : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override {
        if (const std::string why = e2e::WhyNotDrivable(); !why.empty()) GTEST_SKIP() << why;
        scale_ = GetParam();
        deviceScale_ = scale_ == 2.0 ? 2 : 1;
        tag_ = scale_ == 1.0 ? "1.0" : scale_ == 1.5 ? "1.5" : "device2";
        if (scale_ != 1.0) {
            if (e2e::Sh("command -v Xvfb").empty()) GTEST_SKIP() << "Xvfb not installed";
            // Room for the chat window's device pixels.
            x_ = std::make_unique<e2e::XServer>(static_cast<int>(96 * scale_ / deviceScale_),
                                                1600 * deviceScale_, 1200 * deviceScale_);
            ASSERT_FALSE(x_->Display().empty()) << "no private X server";
            e2e::UseDisplay(x_->Display());
        }
        e2e::Sh("xdotool mousemove 0 0");  // no hover left from an earlier test
        session_ = std::make_unique<e2e::Session>("vx-e2e-");
    }

    void TearDown() override {
        // The program first, then the service it talks to.
        session_.reset();
        e2e::UseDisplay({});
        x_.reset();
    }

    // A design size on this screen (halves to even, as the theme scales).
    int S(int n) const { return static_cast<int>(std::nearbyint(n * scale_)); }
    std::string Shoot(unsigned long id, const std::string& step) {
        return e2e::SaveWindowShot(id, step + "-" + tag_);
    }

    std::vector<std::string> Env() const {
        return {"GDK_SCALE=" + std::to_string(deviceScale_), "VX_BENCH_MARK=1",
                "DISPLAY=" + (x_ ? x_->Display() : std::string(std::getenv("DISPLAY")))};
    }

    // Records a failed wait: a screenshot of the whole screen and a message
    // naming what was awaited, with the program's output.
    ::testing::AssertionResult Waited(bool ok, const std::string& step, const std::string& what) {
        if (ok) return ::testing::AssertionSuccess();
        const std::string path = e2e::ScreenshotDir() + "/e2e-failed-" + step + "-" + tag_ + ".png";
        Shot({0, 0, 1600 * deviceScale_, 1200 * deviceScale_}).Save(path);
        return ::testing::AssertionFailure() << "step " << step << ": waited in vain for " << what
                                             << "\nscreen: " << path << "\nprogram output:\n"
                                             << session_->Output();
    }

    Rect ChatArea() const { return e2e::Geometry(chat_); }

    // The code box and the question box of the chat window, found on its
    // pixels: the two text fields a column through both crosses, from the
    // bottom up. Both empty when not found.
    void FindFields(Rect& code, Rect& question) {
        code = question = {};
        const Rect area = ChatArea();
        const Shot s(area);
        std::vector<Rect> found;
        const int x = S(270);  // inside the code box (158..308) and the question box
        for (int y = s.Height() - 1; y >= 0 && found.size() < 2; --y) {
            if (!e2e::Near(s.At(x, y), kInset, 3)) continue;
            const Rect r = e2e::RegionAt(s, x, y, kInset, 3);
            if (r.W < S(100) || r.H < S(16)) continue;
            found.push_back({area.X + r.X, area.Y + r.Y, r.W, r.H});
            y = r.Y;  // go on above this field
        }
        if (found.size() == 2) {
            question = found[0];
            code = found[1];
        }
    }

    bool ChatShows(uint32_t color, int minRun) {
        const Shot s(ChatArea());
        for (int y = 0; y < s.Height(); y += 2)
            if (!e2e::RunsOnRow(s, y, color, 4, minRun).empty()) return true;
        return false;
    }

    // Opens the main menu and clicks its item number `item` (0-based among
    // the rows of text, separators not counted, the "Външен вид" header
    // counted), found as the rows of text under the menu button.
    ::testing::AssertionResult MenuItem(int item, const std::string& step) {
        const Rect area = ChatArea();
        e2e::Click(area.X + S(8) + S(15), area.Y + S(7) + S(15));
        std::vector<std::pair<int, int>> bands;
        const Rect menu{area.X + S(8), area.Y + S(7) + S(30), S(160), S(680)};
        const bool shown = e2e::WaitUntil(
            [&] {
                bands = e2e::TextBands(Shot(menu), 100, 3);
                return bands.size() >= 13;
            },
            3000);
        if (!shown) return Waited(false, step, "the main menu's twelve items and its header");
        Shot(menu).Save(e2e::ScreenshotDir() + "/e2e-menu-" + tag_ + ".png");
        const auto& b = bands[static_cast<size_t>(item)];
        e2e::Click(menu.X + S(40), menu.Y + (b.first + b.second) / 2);
        return ::testing::AssertionSuccess();
    }

    double scale_ = 1.0;
    int deviceScale_ = 1;
    std::string tag_ = "1.0";
    std::unique_ptr<e2e::XServer> x_;
    std::unique_ptr<e2e::Session> session_;
    unsigned long chat_ = 0;
};

TEST_P(JourneyTest, SignInAskOpenArticleExportHistorySignOut) {
    // ---- start: a first start, in the theme's fonts from the first paint on ----
    e2e::Program& app = session_->Start(Env());
    vxtest::DevService& svc = session_->Service();
    const vxtest::TempDir& home = session_->Home();
    unsigned long login = e2e::WaitForWindow(kSignInName, 30000);
    ASSERT_TRUE(Waited(login != 0, "start", "the sign-in window \"Vandrilex — вход\""));
    ASSERT_TRUE(Waited(app.WaitForOutput("vandrilex: first paint", 10000), "start",
                       "the sign-in window's first paint"));
    ASSERT_TRUE(Waited(e2e::WaitUntil([&] { return Requested(svc, "GET", "/"); }, 10000), "start",
                       "the connect call (GET /)"));
    Rect lr = e2e::Geometry(login);
    EXPECT_EQ(lr.W, S(380));
    EXPECT_EQ(lr.H, S(586));
    Shoot(login, "signin");

    // ---- sign in with the demo account ----
    e2e::Focus(login);
    e2e::Click(lr.X + S(190), lr.Y + S(104) + S(19));  // e-mail field
    e2e::Type("demo@vandrilex.test");
    e2e::Click(lr.X + S(190), lr.Y + S(150) + S(19));  // password field
    e2e::Type("demo1234");
    Shoot(login, "signin-filled");
    e2e::Click(lr.X + S(190), lr.Y + S(198) + S(19));  // "Вход"

    chat_ = e2e::WaitForWindow("правен асистент", 20000);
    ASSERT_TRUE(Waited(chat_ != 0, "signin", "the chat window \"Vandrilex — правен асистент\""));
    EXPECT_TRUE(e2e::WaitWindowGone(kSignInName, 5000)) << "the sign-in window stays visible";
    EXPECT_NE(e2e::WindowName(chat_).find("(127.0.0.1)"), std::string::npos)
        << e2e::WindowName(chat_);
    ASSERT_TRUE(Waited(e2e::WaitUntil([&] { return Requested(svc, "GET", "/api/captcha"); }, 10000),
                       "signin", "the security code image (GET /api/captcha)"));
    {
        const auto saved = ReadFile(home.Path() + "/config/vandrilex/vandrilex.ini");
        EXPECT_NE(saved.find("sessionid"), std::string::npos) << "the session was not saved";
    }

    // ---- ask a question with the code the service drew ----
    Rect code, question;
    ASSERT_TRUE(Waited(e2e::WaitUntil(
                           [&] {
                               FindFields(code, question);
                               return !code.Empty();
                           },
                           5000),
                       "ask", "the code box and the question box of the chat window"));
    Shoot(chat_, "chat-welcome");
    const std::string captcha = svc.State().value("captcha", "");
    ASSERT_EQ(captcha.size(), 5u);
    e2e::Focus(chat_);
    e2e::Click(code.CenterX(), code.CenterY());
    e2e::Type(captcha);
    e2e::Click(question.CenterX(), question.CenterY());
    e2e::Type(kQuestion);
    Shoot(chat_, "chat-question");
    e2e::Key("Return");

    // The send button turns into the red stop button while the answer streams.
    ASSERT_TRUE(Waited(e2e::WaitUntil([&] { return ChatShows(kDanger, S(20)); }, 10000), "ask",
                       "the stop button of a streaming answer"));
    e2e::WaitUntil(
        [&] {
            const Shot s(ChatArea());
            for (int y = 0; y < s.Height(); y += 1)
                if (!e2e::RunsWhere(s, y, IsCiteGreen, S(12)).empty()) return true;
            return false;
        },
        3000);
    Shoot(chat_, "answer-streaming");
    ASSERT_TRUE(Waited(e2e::WaitUntil([&] { return !ChatShows(kDanger, S(20)); }, 30000), "ask",
                       "the end of the answer (the stop button gone)"));
    ASSERT_TRUE(Waited(e2e::WaitUntil([&] { return ChatShows(kChipFill, S(20)); }, 5000), "ask",
                       "the download chips under the answer"));
    e2e::WaitUntil([] { return false; }, 400);  // the last repaint
    Shoot(chat_, "answer-done");
    {
        const nlohmann::json state = svc.State();
        ASSERT_FALSE(state["chats"].empty());
        bool asked = false;
        for (const auto& r : state["requests"])
            if (r.value("path", "") == "/api/ask") {
                asked = true;
                EXPECT_EQ(r.value("status", 0), 200) << r.dump();
            }
        EXPECT_TRUE(asked);
        // The question reached the service as typed.
        EXPECT_NE(state["chats"].dump().find(kQuestion), std::string::npos)
            << state["chats"].dump().substr(0, 600);
    }
    const std::string titled = e2e::WindowName(chat_);
    EXPECT_NE(titled.find(" — Vandrilex"), std::string::npos) << titled;

    // ---- open a cited article: a click on the first green underlined citation ----
    {
        const Rect area = ChatArea();
        const Shot s(area);
        int cx = -1, cy = -1;
        for (int y = S(60); y < s.Height() && cx < 0; ++y) {
            const auto runs = e2e::RunsWhere(s, y, IsCiteGreen, S(12));
            if (runs.empty()) continue;
            cx = (runs[0].first + runs[0].second) / 2;
            cy = y - S(6);  // the word stands above its underline
        }
        ASSERT_TRUE(Waited(cx >= 0, "article", "a citation underline in the answer"));
        e2e::Click(area.X + cx, area.Y + cy);
    }
    const unsigned long law = e2e::WaitForWindow("— чл\\. ", 15000);
    ASSERT_TRUE(Waited(law != 0, "article", "the law text window of the cited article"));
    EXPECT_TRUE(Requested(svc, "GET", "/api/law"));
    e2e::WaitUntil([] { return false; }, 500);
    Shoot(law, "law");
    e2e::CloseWindow(law);
    ASSERT_TRUE(Waited(e2e::WaitWindowGone("— чл\\. ", 5000), "article",
                       "the law window to close through its close box"));

    // ---- export the answer as text through the real save dialog ----
    // An ASCII name: xdotool's typing of characters outside the keyboard map
    // now and then drops one.
    const std::string exported = home.File("answer.txt");
    {
        const Rect area = ChatArea();
        const Shot s(area);
        int cx = -1, cy = -1;
        for (int y = s.Height() - 1; y >= 0 && cx < 0; --y) {
            const auto runs = e2e::RunsOnRow(s, y, kChipFill, 2, S(20));
            if (runs.size() < 4) continue;
            cx = (runs[3].first + runs[3].second) / 2;  // DOCX, PDF, MD, TXT
            cy = y - S(4);
        }
        ASSERT_TRUE(Waited(cx >= 0, "export", "the four download chips"));
        e2e::Click(area.X + cx, area.Y + cy);
    }
    const unsigned long save = e2e::WaitForWindow("Свали отговора като файл", 10000);
    ASSERT_TRUE(Waited(save != 0, "export", "the save dialog \"Свали отговора като файл\""));
    e2e::WaitUntil([] { return false; }, 500);
    Shoot(save, "export-dialog");
    e2e::Focus(save);
    e2e::Key("ctrl+a");
    e2e::Type(exported);
    e2e::Key("Return");
    ASSERT_TRUE(Waited(e2e::WaitWindowGone("Свали отговора като файл", 10000), "export",
                       "the save dialog to close"));
    struct stat st {};
    ASSERT_TRUE(Waited(
        e2e::WaitUntil([&] { return stat(exported.c_str(), &st) == 0 && st.st_size > 0; }, 15000),
        "export", "the exported file " + exported));
    e2e::WaitUntil([] { return false; }, 300);
    const std::string text = ReadFile(exported);
    EXPECT_NE(text.find("ЗЗД"), std::string::npos) << text.substr(0, 400);
    EXPECT_EQ(text.find("**"), std::string::npos) << "markup left in the text export";
    Shoot(chat_, "exported");

    // ---- history: the conversation just saved is preselected; open it ----
    ASSERT_TRUE(MenuItem(1, "history"));  // "История на разговорите"
    const unsigned long hist = e2e::WaitForWindow("История на разговорите", 10000);
    ASSERT_TRUE(Waited(hist != 0, "history", "the history window"));
    e2e::WaitUntil([] { return false; }, 500);
    Shoot(hist, "history");
    {
        const Rect hr = e2e::Geometry(hist);
        const Shot s({hr.X, hr.Y + hr.H - S(54), hr.W, S(54)});
        Rect open;
        for (int x = 0; x < s.Width() && open.Empty(); x += 4)
            open = e2e::RegionAt(s, x, S(27), kPrimary, 4);
        ASSERT_TRUE(Waited(!open.Empty(), "history", "the \"Отвори\" button"));
        e2e::Click(s.Area().X + open.CenterX(), s.Area().Y + open.CenterY());
    }
    ASSERT_TRUE(Waited(e2e::WaitWindowGone("История на разговорите", 10000), "history",
                       "the history window to close after \"Отвори\""));
    e2e::WaitUntil([] { return false; }, 500);
    EXPECT_EQ(e2e::WindowName(chat_), titled);
    {
        bool loaded = false;
        std::string paths;
        const nlohmann::json state = svc.State();
        for (const auto& r : state["requests"]) {
            paths += r.value("method", "") + " " + r.value("path", "") + "\n";
            loaded = loaded || (r.value("method", "") == "GET" &&
                                r.value("path", "").rfind("/api/chats/", 0) == 0);
        }
        EXPECT_TRUE(loaded) << "the conversation was not loaded; requests:\n" << paths;
    }
    Shoot(chat_, "history-opened");

    // ---- sign out: the sign-in window comes back ----
    ASSERT_TRUE(MenuItem(13, "signout"));  // "Изход от профила"
    login = e2e::WaitForWindow(kSignInName, 10000);
    ASSERT_TRUE(Waited(login != 0, "signout", "the sign-in window after sign-out"));
    EXPECT_TRUE(e2e::WaitWindowGone("правен асистент", 5000)) << "the chat window stays visible";
    EXPECT_TRUE(Requested(svc, "POST", "/accounts/logout/"));
    e2e::WaitUntil([] { return false; }, 800);
    Shoot(login, "signed-out");
    {
        const auto saved = ReadFile(home.Path() + "/config/vandrilex/vandrilex.ini");
        EXPECT_EQ(saved.find("sessionid="), std::string::npos) << saved;
    }
    ASSERT_TRUE(app.Running());

    // ---- closing the visible sign-in window ends the program ----
    e2e::CloseWindow(login);
    const int exitCode = app.Wait(10000);
    ASSERT_TRUE(Waited(exitCode != -1, "quit", "the program to end after its window was closed"));
    EXPECT_EQ(exitCode, 0) << app.Output();
}

INSTANTIATE_TEST_SUITE_P(Scales, JourneyTest, ::testing::Values(1.0, 1.5, 2.0),
                         [](const ::testing::TestParamInfo<double>& p) {
                             return p.param == 1.0   ? std::string("Scale100")
                                    : p.param == 1.5 ? std::string("Scale150")
                                                     : std::string("DeviceScale2");
                         });
}  // namespace
