// The sign-in window's keys: Enter presses the button of the view shown,
// Escape cancels a browser sign-in and nothing else (an idle window is the
// program's main window), Ctrl+Q closes the window and with it the program.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "api/client.h"
#include "forms/loginform.h"
#include "skin/skincontrols.h"
#include "test_loginform_fixture.h"
#include "ui/application.h"
#include "ui/edit.h"
#include "ui/testing.h"

namespace {

using namespace forms::loginmsg;
using logintest::SignInTest;
namespace t = ui::testing;

// Each test opens a real sign-in window through Shown, which waits for the window's jobs, lets the
// caller steer it into a state and only then shows and focuses it. A key is sent next, and the
// outcome is read from the status text, the window's visibility and the application's terminated
// flag. The relay from the base fixture decides whether requests get through, so a state with no
// connection can be set up and undone between cases.
class LoginKeysTest : public SignInTest {
public:
    using SignInTest::WaitIdle;
    // Public, like the WaitIdle using-declaration, because the prepare lambdas reach the fixture
    // through a LoginKeysTest reference, which gives a test body no access to protected members.
    void CutNetwork(bool cut) { relay_->SetCut(cut); }

protected:
    // A shown, focused window in the state prepare leaves it in.
    forms::TLoginForm* Shown(const std::function<void(forms::TLoginForm*)>& prepare) {
        forms::TLoginForm* f = NewLoginForm();
        EXPECT_TRUE(WaitIdle(f));
        prepare(f);
        EXPECT_TRUE(t::ShowAndWait(*f));
        t::FocusWindow(*f);
        // The email field takes the focus so that the key starts from a text field, where a user's
        // Enter would.
        f->EmailEdit()->SetFocus();
        return f;
    }
};

TEST_F(LoginKeysTest, EnterAndEscapeInEachStateOfTheWindow) {
    struct Case {
        const char* name;
        std::function<void(LoginKeysTest&, forms::TLoginForm*)> prepare;
        int key;
        // Awaited together with an idle window, since a key may start a job whose result arrives
        // later.
        std::function<bool(forms::TLoginForm*)> done;  // what the key did, awaited
        const char* status;
    };
    const Case cases[] = {
        {"idle: Enter signs in (and asks for both fields)",
         [](LoginKeysTest&, forms::TLoginForm*) {}, ui::kKeyReturn,
         [](forms::TLoginForm*) { return true; }, kEmptyField},
        {"idle: Escape leaves the window as it is", [](LoginKeysTest&, forms::TLoginForm*) {},
         ui::kKeyEscape, [](forms::TLoginForm* f) { return f->Visible(); }, kIdle},
        {"browser sign-in: Escape cancels it as „Отказ“ does",
         [](LoginKeysTest& self, forms::TLoginForm* f) {
             f->ProviderClick(f->GoogleButton());
             EXPECT_TRUE(self.WaitIdle(f, [&] { return f->BrowserSignInActive(); }));
         },
         ui::kKeyEscape, [](forms::TLoginForm* f) { return !f->BrowserSignInActive(); },
         kBrowserCancelled},
        {"after a browser sign-in: Escape cancels nothing again",
         [](LoginKeysTest& self, forms::TLoginForm* f) {
             f->ProviderClick(f->AppleButton());
             EXPECT_TRUE(self.WaitIdle(f, [&] { return f->BrowserSignInActive(); }));
             // The second click on the same button ends the wait, so the cancelled text is already
             // there when Escape arrives and must still be there afterwards.
             f->ProviderClick(f->AppleButton());
         },
         ui::kKeyEscape, [](forms::TLoginForm* f) { return f->Visible(); }, kBrowserCancelled},
        {"offline: Enter retries",
         [](LoginKeysTest& self, forms::TLoginForm* f) {
             self.CutNetwork(true);
             f->RetryClick();
             EXPECT_TRUE(self.WaitIdle(f, [&] { return f->OfflineShown(); }));
         },
         ui::kKeyReturn, [](forms::TLoginForm* f) { return !f->Busy(); }, kStillOffline},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One relay serves the whole loop; without this reset, a case after a cut one would start
        // offline.
        CutNetwork(false);
        forms::TLoginForm* f = Shown([&](forms::TLoginForm* w) { c.prepare(*this, w); });
        t::Key(*f, c.key);
        EXPECT_TRUE(t::RunUntil([&] { return !f->Busy() && c.done(f); }, 15000));
        EXPECT_EQ(f->StatusText(), c.status);
        EXPECT_TRUE(f->Visible());
        EXPECT_FALSE(ui::App().Terminated());
        f->Free();
    }
}

TEST_F(LoginKeysTest, CtrlQClosesTheWindowAndEndsTheProgram) {
    forms::TLoginForm* f = Shown([](forms::TLoginForm*) {});
    // Only the main form's closing ends the program, so the window has to take that role first.
    ui::App().SetMainForm(f);
    t::Key(*f, 'Q', ui::ShiftState::Ctrl);
    EXPECT_TRUE(ui::App().Terminated());
    ui::App().Run();  // returns at once, frees the forms and clears the flag
    // Run has freed the form, so f dangles here and only the global accessor may be asked.
    EXPECT_EQ(forms::LoginForm(), nullptr);
}

}  // namespace
