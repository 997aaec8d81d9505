// The other two ways into the chat window through the real program: the
// e-mail code asked in the toolkit's own input dialog, and the AI-processing
// consent window before the first chat.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/driver.h"
#include "support/devservice.h"
#include "support/tempdir.h"

namespace {

using e2e::Rect;
using e2e::Shot;

// Drives the real program against a local service through two sign-ins that meet an extra step
// before the chat window. Each test gets its own service and home directory from the fixture, and
// the shared helper starts the program and submits the form. The e-mail address passed to the
// helper is the only input that differs between the tests. Each then waits for its extra window,
// answers it, and checks the chat window, the request the service received and the closing of a
// window.
constexpr const char* kSignInName = "Vandrilex — вход";
constexpr const char* kChatName = "правен асистент";
constexpr uint32_t kPrimary = 0x28579E;  // face of a primary button

class SignInTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = e2e::WhyNotDrivable(); !why.empty()) GTEST_SKIP() << why;
        // A pointer left over a button could give it the hover face, which is not the colour the
        // consent test searches for.
        e2e::Sh("xdotool mousemove 0 0");
        svc_ = std::make_unique<vxtest::DevService>();
        home_ = std::make_unique<vxtest::TempDir>("vx-e2e-");
    }
    // The program goes before the service it talks to. After a skip the pointers are still null
    // and reset does nothing.
    void TearDown() override {
        app_.reset();
        svc_.reset();
    }

    bool Requested(const std::string& method, const std::string& path) {
        return e2e::Requests(*svc_, method, path) > 0;
    }

    // Starts the program and signs in with e-mail and the demo password.
    void StartAndSignIn(const std::string& email) {
        app_ = std::make_unique<e2e::Program>(std::vector<std::string>{
            "HOME=" + home_->Path(), "XDG_CONFIG_HOME=" + home_->Path() + "/config",
            "VANDRILEX_SERVICE_URL=" + svc_->Url(), "VANDRILEX_CA_FILE=" + svc_->CaFile(),
            "VANDRILEX_FONTS_READY="});
        const unsigned long login = e2e::WaitForWindow(kSignInName, 30000);
        ASSERT_NE(login, 0u) << "no sign-in window\n" << app_->Output();
        // Input starts only after the program has reached the service, not merely once its window
        // exists.
        ASSERT_TRUE(e2e::WaitUntil([&] { return Requested("GET", "/"); }, 10000))
            << "no connect call";
        // Offsets are from the window's corner to the middle of each control: 40 + 300 / 2 = 190
        // across, and 19 is half of a 38 pixel height.
        const Rect r = e2e::Geometry(login);
        e2e::Focus(login);
        e2e::Click(r.X + 190, r.Y + 104 + 19);
        e2e::Type(email);
        e2e::Click(r.X + 190, r.Y + 150 + 19);
        e2e::Type("demo1234");
        e2e::Click(r.X + 190, r.Y + 198 + 19);
    }

    std::unique_ptr<vxtest::DevService> svc_;
    std::unique_ptr<vxtest::TempDir> home_;
    std::unique_ptr<e2e::Program> app_;
};

TEST_F(SignInTest, TheEmailCodeIsTypedIntoTheInputDialog) {
    // A failed ASSERT inside the helper returns only from the helper; this wrapper makes it end
    // the test too.
    ASSERT_NO_FATAL_FAILURE(StartAndSignIn("code@vandrilex.test"));
    const unsigned long prompt = e2e::WaitForWindow("Потвърждение на входа", 15000);
    ASSERT_NE(prompt, 0u) << "no e-mail code dialog; screen: " << e2e::SaveScreen("failed-code")
                          << "\n"
                          << app_->Output();
    // The condition is never true, so this is a plain 400 ms pause.
    e2e::WaitUntil([] { return false; }, 400);
    e2e::SaveWindowShot(prompt, "code-prompt-1.0");
    e2e::Focus(prompt);
    e2e::Type("123456");
    e2e::Key("Return");
    const unsigned long chat = e2e::WaitForWindow(kChatName, 15000);
    ASSERT_NE(chat, 0u) << "no chat window after the code\n" << app_->Output();
    EXPECT_TRUE(Requested("POST", "/api/2fa/verify"));
    EXPECT_TRUE(e2e::WaitWindowGone(kSignInName, 5000));
}

TEST_F(SignInTest, TheConsentIsAcceptedBeforeTheChat) {
    ASSERT_NO_FATAL_FAILURE(StartAndSignIn("consent@vandrilex.test"));
    const unsigned long consent = e2e::WaitForWindow("Съгласие", 15000);
    ASSERT_NE(consent, 0u) << "no consent window\n" << app_->Output();
    // The accept button is the primary one; it is enabled once the
    // agreement has been read in.
    Rect accept;
    const bool found = e2e::WaitUntil(
        [&] {
            const Rect cr = e2e::Geometry(consent);
            const Shot s(cr);
            // Searches upwards from the bottom on a coarse grid; the size limits pass over small
            // patches of the same colour. Adding the window's corner gives screen coordinates: a
            // region at x 200 in a window at x 100 is clicked from x 300.
            for (int y = s.Height() - 1; y >= 0 && accept.Empty(); y -= 3)
                for (int x = 0; x < s.Width() && accept.Empty(); x += 6) {
                    const Rect r = e2e::RegionAt(s, x, y, kPrimary, 3);
                    if (r.W >= 60 && r.H >= 20) accept = {cr.X + r.X, cr.Y + r.Y, r.W, r.H};
                }
            return !accept.Empty();
        },
        10000);
    // Taken before the assertion, so a failed search leaves a picture as well.
    e2e::SaveWindowShot(consent, "consent-1.0");
    ASSERT_TRUE(found) << "no accept button in the consent window";
    e2e::Click(accept.CenterX(), accept.CenterY());
    const unsigned long chat = e2e::WaitForWindow(kChatName, 15000);
    ASSERT_NE(chat, 0u) << "no chat window after the consent\n" << app_->Output();
    EXPECT_TRUE(Requested("POST", "/api/agreement/accept"));
    EXPECT_TRUE(e2e::WaitWindowGone("Съгласие", 5000));
}

}  // namespace
