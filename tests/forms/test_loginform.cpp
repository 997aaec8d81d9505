// The sign-in window against the stand-in service: saved sessions, the
// offline view, password sign-in with the e-mail code, browser sign-in, the
// consent step, hand-over and shutdown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/client.h"
#include "forms/consentform.h"
#include "forms/loginform.h"
#include "forms/loginform_layout.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "test_loginform_fixture.h"
#include "ui/application.h"
#include "ui/browser.h"
#include "ui/canvas.h"
#include "ui/edit.h"
#include "ui/testhooks.h"
#include "ui/testing.h"
#include "ui/timer.h"

namespace {

using namespace forms::loginmsg;
using logintest::SignInTest;
using logintest::WhenShown;

// Records every status text the window shows while the loop runs.
struct StatusLog {
    forms::TLoginForm* form;
    std::vector<std::string> seen;
    // Called on each turn of a wait, this keeps only changes: the samples A, A, B are stored as A,
    // B. So seen can be compared with an exact list of texts, however often the loop turned.
    void Take() {
        const std::string s = form->StatusText();
        if (seen.empty() || seen.back() != s) seen.push_back(s);
    }
    bool Saw(const std::string& s) const {
        for (const std::string& x : seen)
            if (x == s) return true;
        return false;
    }
};

bool IsConsent(ui::Form* f) {
    return dynamic_cast<forms::TConsentForm*>(f) != nullptr;
}

// Has to be called before the step that leads to the consent window, as that window appears while
// the loop is running. accept is captured by value because the lambda runs after this function has
// returned. The static_cast is covered by IsConsent, which lets only a TConsentForm through.
void AnswerConsent(bool accept) {
    WhenShown(IsConsent, [accept](ui::Form* f) {
        auto* c = static_cast<forms::TConsentForm*>(f);
        if (accept)
            c->AcceptClick();
        else
            c->DeclineClick();
    });
}

// Being a copy, state is not const, so operator[] on a missing "requests" key gives null, over
// which the loop runs zero times, and the count is 0. An entry without a path counts as having an
// empty one.
int CountRequests(nlohmann::json state, const std::string& path) {
    int n = 0;
    for (const auto& r : state["requests"])
        if (r.value("path", "") == path) ++n;
    return n;
}

class LoginFormTest : public SignInTest {
protected:
    // Expects the service to be reachable and no session to be saved, so that connecting ends in
    // the plain idle state. Tests of the sign-in itself start here; those of a saved session or a
    // failed connect call NewLoginForm directly.
    forms::TLoginForm* StartIdle() {
        forms::TLoginForm* f = NewLoginForm();
        EXPECT_TRUE(WaitIdle(f));
        EXPECT_EQ(f->StatusText(), kIdle);
        return f;
    }
    void Type(forms::TLoginForm* f, const std::string& email, const std::string& password) {
        f->EmailEdit()->SetText(email);
        f->PasswordEdit()->SetText(password);
    }
    // Waits for the hand-over and for the window to stop being busy, as the count may go up before
    // the job has ended. handOvers_ is a running count, so a second wait in one test would already
    // be met by the first hand-over. The log, if given, is fed on each check of the condition.
    bool WaitHandOver(forms::TLoginForm* f, StatusLog* log = nullptr) {
        return ui::testing::RunUntil(
            [&] {
                if (log) log->Take();
                return handOvers_ > 0 && !f->Busy();
            },
            15000);
    }
};

// --- saved sessions ---

TEST_F(LoginFormTest, ValidSavedSessionHandsOverWithoutInput) {
    SaveServiceSession("demo@vandrilex.test");
    forms::TLoginForm* f = NewLoginForm();
    StatusLog log{f, {}};
    // Taken before Show and before the loop runs, so the first entry is the text the new window
    // begins with, kConnecting.
    log.Take();
    f->Show();
    ASSERT_TRUE(WaitHandOver(f, &log));
    EXPECT_EQ(log.seen.front(), kConnecting);
    EXPECT_TRUE(log.Saw(kCheckingSaved));
    EXPECT_EQ(handOvers_, 1);
    EXPECT_EQ(handedUser_.email, "demo@vandrilex.test");
    ASSERT_TRUE(handedClient_);
    EXPECT_EQ(f->Client(), nullptr);  // the window holds no client after the hand-over
    EXPECT_FALSE(f->Visible());
    EXPECT_TRUE(ui::Hooks().Shown.empty());
    EXPECT_TRUE(HasSavedSession());
}

TEST_F(LoginFormTest, SavedSessionWaitingForCodeAsksOnceThenHandsOver) {
    SaveServiceSession("code@vandrilex.test", /*mfaPending=*/true);
    // Queued before the window exists, because the prompt opens while the loop runs and takes its
    // answer from here. The blanks around the code must not keep the sign-in from going through.
    ui::Hooks().InputAnswers.push_back(std::string(" 123456 "));
    forms::TLoginForm* f = NewLoginForm();
    ASSERT_TRUE(WaitHandOver(f));
    ASSERT_EQ(ui::Hooks().Shown.size(), 1u);
    EXPECT_EQ(ui::Hooks().Shown[0].Caption, kCodeCaption);
    EXPECT_EQ(ui::Hooks().Shown[0].Text, kCodePromptFirst);
    EXPECT_EQ(handedUser_.email, "code@vandrilex.test");
}

TEST_F(LoginFormTest, SavedSessionNeedingConsentShowsTheConsentWindow) {
    SaveServiceSession("consent@vandrilex.test");
    AnswerConsent(true);
    forms::TLoginForm* f = NewLoginForm();
    ASSERT_TRUE(WaitHandOver(f));
    EXPECT_EQ(handedUser_.email, "consent@vandrilex.test");
    EXPECT_EQ(CountRequests(Service().State(), "/api/agreement/accept"), 1);
    EXPECT_TRUE(HasSavedSession());
}

TEST_F(LoginFormTest, ExpiredSavedSessionIsForgotten) {
    // An id the service does not know. Its refusal is a real answer, so the saved session is
    // deleted; the network failure in the next test says nothing about the session and leaves it
    // saved.
    SaveSessionCookie("no-such-session-123");
    forms::TLoginForm* f = NewLoginForm();
    ASSERT_TRUE(WaitIdle(f, [&] { return f->StatusText() == kSavedExpired; }));
    EXPECT_FALSE(HasSavedSession());
    EXPECT_EQ(handOvers_, 0);
    EXPECT_TRUE(f->Connected());
    EXPECT_TRUE(f->SignInButton()->Enabled());
}

TEST_F(LoginFormTest, SavedSessionStaysWhenTheCheckFailsForTheNetwork) {
    SaveServiceSession("demo@vandrilex.test");
    relay_->CutAfter(1);  // the connect call gets through, the session check does not
    forms::TLoginForm* f = NewLoginForm();
    ASSERT_TRUE(WaitIdle(f, [&] { return f->OfflineShown(); }));
    // Connected and offline at once: the connect call set the first, the failed session check the
    // second.
    EXPECT_TRUE(f->Connected());
    EXPECT_NE(f->StatusText().find("Мрежова грешка"), std::string::npos) << f->StatusText();
    EXPECT_TRUE(HasSavedSession());
    EXPECT_EQ(handOvers_, 0);
}

// --- offline view ---

TEST_F(LoginFormTest, NoNetworkShowsTheOfflineViewAndEachFailedRetrySaysSo) {
    relay_->SetCut(true);
    forms::TLoginForm* f = NewLoginForm();
    ASSERT_TRUE(WaitIdle(f, [&] { return f->OfflineShown(); }));
    EXPECT_EQ(f->StatusText().rfind("Няма връзка с ", 0), 0u) << f->StatusText();
    using Controls = std::initializer_list<ui::Control*>;
    for (ui::Control* c : Controls{f->TitleLabel(), f->EmailField(), f->PasswordField(),
                                   f->SignInButton(), f->DividerLabel(), f->AppleButton(),
                                   f->GoogleButton(), f->SignUpLink(), f->PasswordLink()})
        EXPECT_FALSE(c->Visible());
    // The sign-in controls give way to the offline title, text and retry button, while the logo,
    // status line, disclaimer and sources link stay.
    for (ui::Control* c : Controls{f->OfflineTitle(), f->OfflineText(), f->RetryButton(), f->Logo(),
                                   f->StatusLabel(), f->DisclaimerLabel(), f->AllSourcesLink()})
        EXPECT_TRUE(c->Visible());
    EXPECT_TRUE(f->RetryButton()->Enabled());

    // Run twice, since a failed retry must leave the view ready for another. RetryClick changes
    // the text and disables the button before it returns, so both are checked without running the
    // loop; the outcome comes only with WaitIdle.
    for (int i = 0; i < 2; ++i) {
        f->RetryClick();
        EXPECT_EQ(f->StatusText(), kConnecting);
        EXPECT_FALSE(f->RetryButton()->Enabled());
        ASSERT_TRUE(WaitIdle(f));
        EXPECT_EQ(f->StatusText(), kStillOffline);
        EXPECT_TRUE(f->OfflineShown());
    }

    relay_->SetCut(false);
    f->RetryClick();
    ASSERT_TRUE(WaitIdle(f));
    EXPECT_FALSE(f->OfflineShown());
    EXPECT_TRUE(f->EmailField()->Visible());
    EXPECT_FALSE(f->RetryButton()->Visible());
    EXPECT_EQ(f->StatusText(), kIdle);
}

TEST_F(LoginFormTest, RetryChecksASessionSavedMeanwhile) {
    relay_->SetCut(true);
    forms::TLoginForm* f = NewLoginForm();
    ASSERT_TRUE(WaitIdle(f, [&] { return f->OfflineShown(); }));
    relay_->SetCut(false);
    // Saved after the window was made and its first connect had failed, so the retry itself has to
    // look for a session again.
    SaveServiceSession("demo@vandrilex.test");
    f->RetryClick();
    EXPECT_TRUE(f->SavedSessionToCheck());
    ASSERT_TRUE(WaitHandOver(f));
    EXPECT_EQ(handedUser_.email, "demo@vandrilex.test");
}

// --- password sign-in ---

TEST_F(LoginFormTest, SignInNeedsBothFields) {
    forms::TLoginForm* f = StartIdle();
    struct Case {
        const char* email;
        const char* password;
    } cases[] = {{"", "demo1234"}, {" \t ", "demo1234"}, {"demo@vandrilex.test", ""}};
    // An address of blanks alone counts as empty. The check comes before any job is started, so
    // the window does not become busy and the button stays enabled.
    for (const Case& c : cases) {
        Type(f, c.email, c.password);
        f->SignInClick();
        EXPECT_EQ(f->StatusText(), kEmptyField);
        EXPECT_FALSE(f->Busy());
        EXPECT_TRUE(f->SignInButton()->Enabled());
    }
}

TEST_F(LoginFormTest, FailedPasswordSignInsShowTheServiceMessage) {
    forms::TLoginForm* f = StartIdle();
    Type(f, "demo@vandrilex.test", "wrong");
    f->SignInClick();
    EXPECT_EQ(f->StatusText(), kSigningIn);
    EXPECT_FALSE(f->SignInButton()->Enabled());
    EXPECT_FALSE(f->GoogleButton()->Enabled());
    ASSERT_TRUE(WaitIdle(f));
    // Kept to tell the two failures apart: the texts come from the service, so the test compares
    // them with each other instead of with fixed wording.
    const std::string wrong = f->StatusText();
    EXPECT_NE(wrong, kSigningIn);
    EXPECT_FALSE(wrong.empty());
    EXPECT_TRUE(f->SignInButton()->Enabled());

    Service().Scenario("login_429");
    Type(f, "demo@vandrilex.test", "demo1234");
    f->SignInClick();
    ASSERT_TRUE(WaitIdle(f));
    EXPECT_NE(f->StatusText(), kSigningIn);
    EXPECT_NE(f->StatusText(), wrong);
    EXPECT_EQ(handOvers_, 0);

    Service().Scenario("login_429", false);
    f->SignInClick();
    ASSERT_TRUE(WaitHandOver(f));
    EXPECT_EQ(handedUser_.email, "demo@vandrilex.test");
    EXPECT_TRUE(HasSavedSession());
}

TEST_F(LoginFormTest, SignInAfterAFailedConnectConnectsFirst) {
    // The service answers here, only with an error, so the window stays in the sign-in view
    // without being connected. The status then ends in the retry suffix.
    Service().Scenario("root_500");
    forms::TLoginForm* f = NewLoginForm();
    ASSERT_TRUE(WaitIdle(f));
    EXPECT_FALSE(f->OfflineShown());
    const std::string s = f->StatusText();
    const std::string suffix = kConnectRetrySuffix;
    // Guards the substr below: with a text shorter than the suffix the unsigned difference would
    // wrap to a huge position and substr would throw.
    ASSERT_GT(s.size(), suffix.size());
    EXPECT_EQ(s.substr(s.size() - suffix.size()), suffix);
    EXPECT_FALSE(f->Connected());

    Service().Scenario("root_500", false);
    Type(f, "  demo@vandrilex.test ", "demo1234");
    StatusLog log{f, {}};
    f->SignInClick();
    // Not connected yet, so the click keeps the sign-in as a pending job and connects first.
    EXPECT_EQ(f->PendingJob(), forms::TPendingJob::Login);
    ASSERT_TRUE(WaitHandOver(f, &log));
    // The log is filled only inside the wait, so exactly one text means that the connecting step
    // was not seen to put its own over kSigningIn.
    EXPECT_EQ(log.seen, std::vector<std::string>{kSigningIn});
}

TEST_F(LoginFormTest, EmailCodeEmptyEntryAsksForANewCodeAndARejectedCodeAsksAgain) {
    forms::TLoginForm* f = StartIdle();
    auto& hooks = ui::Hooks();
    // One answer for each prompt in turn: the empty entry makes the window ask the service for a
    // new code, 000000 is rejected and leads to another prompt, and 123456 is accepted. That makes
    // three prompts but a single resend request, because a rejected code does not ask for a new
    // one.
    hooks.InputAnswers = {std::string(""), std::string("000000"), std::string("123456")};
    Type(f, "code@vandrilex.test", "demo1234");
    f->SignInClick();
    ASSERT_TRUE(WaitHandOver(f));
    ASSERT_EQ(hooks.Shown.size(), 3u);
    EXPECT_EQ(hooks.Shown[0].Text, kCodePromptFirst);
    EXPECT_EQ(hooks.Shown[1].Text, kCodePromptNew);
    const std::string again = hooks.Shown[2].Text;
    const std::string suffix = kCodePromptAgainSuffix;
    ASSERT_GT(again.size(), suffix.size());
    EXPECT_EQ(again.substr(again.size() - suffix.size()), suffix);
    for (const auto& d : hooks.Shown) {
        EXPECT_EQ(d.Kind, "input");
        EXPECT_EQ(d.Caption, kCodeCaption);
        EXPECT_EQ(d.Value, "");
    }
    EXPECT_EQ(CountRequests(Service().State(), "/api/2fa/resend"), 1);
    EXPECT_EQ(handedUser_.email, "code@vandrilex.test");
}

TEST_F(LoginFormTest, CancelledCodePromptLeavesTheWindowIdle) {
    forms::TLoginForm* f = StartIdle();
    // No value at all stands for a cancelled prompt, unlike the empty string, which asks for a new
    // code.
    ui::Hooks().InputAnswers.push_back(std::nullopt);
    Type(f, "code@vandrilex.test", "demo1234");
    f->SignInClick();
    ASSERT_TRUE(WaitIdle(f, [&] { return f->StatusText() == kCodeCancelled; }));
    EXPECT_TRUE(f->SignInButton()->Enabled());
    EXPECT_EQ(handOvers_, 0);
}

// --- browser sign-in ---

class BrowserSignInTest : public LoginFormTest {
protected:
    // Leaves the window waiting for approval with its poll timer running. The first text is set
    // inside ProviderClick; the device code comes from the service, so the active state has to be
    // waited for. Tests that count polls or hold the state switch the timer off right after this.
    forms::TLoginForm* StartBrowser(bool google = true) {
        forms::TLoginForm* f = StartIdle();
        f->ProviderClick(google ? f->GoogleButton() : f->AppleButton());
        EXPECT_EQ(f->StatusText(), kBrowserPreparing);
        EXPECT_TRUE(WaitIdle(f, [&] { return f->BrowserSignInActive(); }));
        return f;
    }
    // One poll by hand. The tick either starts a job or ends the flow within the call, which is
    // what the first check allows. Used for polls that leave the window open; tests of an approval
    // call PollTimerTick and wait for the hand-over instead.
    void Poll(forms::TLoginForm* f) {
        f->PollTimerTick();
        EXPECT_TRUE(f->Busy() || !f->BrowserSignInActive());
        EXPECT_TRUE(WaitIdle(f));
    }
};

TEST_F(BrowserSignInTest, WaitingStateOpensTheApprovalPageAndLeavesOnlyCancel) {
    forms::TLoginForm* f = StartBrowser(/*google=*/true);
    EXPECT_EQ(f->StatusText(), kBrowserWaiting);
    EXPECT_EQ(f->Provider(), "google");
    EXPECT_FALSE(f->DeviceCode().empty());
    ASSERT_EQ(ui::Hooks().OpenedUrls.size(), 1u);
    // The address is made of the service's base, the device code and the provider, so the page
    // opened is the one for this very code.
    EXPECT_EQ(ui::Hooks().OpenedUrls[0],
              RelayUrl() + "/device/" + f->DeviceCode() + "?provider=google");
    EXPECT_EQ(f->GoogleButton()->Caption(), "Отказ");
    EXPECT_TRUE(f->GoogleButton()->Enabled());
    EXPECT_FALSE(f->AppleButton()->Enabled());
    EXPECT_FALSE(f->SignInButton()->Enabled());
    EXPECT_TRUE(f->PollTimer()->Enabled());
    EXPECT_EQ(f->PollTimer()->Interval(), 2500);

    // The button that started the flow is now its cancel button. What follows is checked without
    // running the loop: cancelling takes effect within the click.
    f->ProviderClick(f->GoogleButton());
    EXPECT_EQ(f->StatusText(), kBrowserCancelled);
    EXPECT_FALSE(f->BrowserSignInActive());
    EXPECT_FALSE(f->PollTimer()->Enabled());
    EXPECT_TRUE(f->DeviceCode().empty());
    EXPECT_EQ(f->GoogleButton()->Caption(), "Продължи с Google");
    EXPECT_TRUE(f->AppleButton()->Enabled());
    EXPECT_TRUE(f->SignInButton()->Enabled());
}

TEST_F(BrowserSignInTest, ABrowserThatCannotStartIsReportedAndTheSignInStillWaits) {
    ui::Hooks().BrowserFails = true;
    forms::TLoginForm* f = StartBrowser(/*google=*/true);
    f->PollTimer()->SetEnabled(false);  // ticks by hand
    EXPECT_EQ(f->StatusText(), ui::kBrowserFailed);
    EXPECT_TRUE(ui::Hooks().OpenedUrls.empty());
    EXPECT_TRUE(f->GoogleButton()->Enabled());
    EXPECT_FALSE(f->SignInButton()->Enabled());
    // The flow goes on as ever: it polls, and an approval hands over.
    Poll(f);
    EXPECT_TRUE(f->BrowserSignInActive());
    EXPECT_EQ(f->StatusText(), ui::kBrowserFailed) << "a pending poll keeps the report";
    Service().Device(f->DeviceCode(), "approved");
    f->PollTimerTick();
    ASSERT_TRUE(WaitHandOver(f));
}

TEST_F(BrowserSignInTest, ApprovalOnTheTimersOwnPollHandsOver) {
    // The timer is left enabled here, unlike in the neighbouring tests, so this also shows that it
    // is wired to the poll.
    forms::TLoginForm* f = StartBrowser(/*google=*/false);
    EXPECT_EQ(f->AppleButton()->Caption(), "Отказ");
    Service().Device(f->DeviceCode(), "approved");
    // No tick by hand: the 2.5 s timer polls.
    ASSERT_TRUE(WaitHandOver(f));
    EXPECT_EQ(handedUser_.email, "demo@vandrilex.test");
    EXPECT_FALSE(f->BrowserSignInActive());
    EXPECT_FALSE(f->PollTimer()->Enabled());
    EXPECT_EQ(f->AppleButton()->Caption(), "Sign in with Apple");
}

TEST_F(BrowserSignInTest, PendingThenApproved) {
    forms::TLoginForm* f = StartBrowser();
    f->PollTimer()->SetEnabled(false);  // ticks by hand
    Poll(f);
    EXPECT_TRUE(f->BrowserSignInActive());
    EXPECT_EQ(f->StatusText(), kBrowserWaiting);
    Service().Device(f->DeviceCode(), "approved");
    f->PollTimerTick();
    ASSERT_TRUE(WaitHandOver(f));
}

TEST_F(BrowserSignInTest, UnknownAndRefusedEndTheFlow) {
    // Both statuses are final answers, so one poll ends the flow, whereas a network failure is
    // tolerated three times in a row.
    struct Case {
        const char* status;
        const char* text;
    } cases[] = {{"unknown", kCodeExpired}, {"refused", kRefused}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        forms::TLoginForm* f = StartBrowser();
        f->PollTimer()->SetEnabled(false);
        Service().Device(f->DeviceCode(), c.status);
        Poll(f);
        EXPECT_FALSE(f->BrowserSignInActive());
        EXPECT_EQ(f->StatusText(), c.text);
        EXPECT_EQ(f->GoogleButton()->Caption(), "Продължи с Google");
        EXPECT_TRUE(f->SignInButton()->Enabled());
        f->Free();
    }
}

TEST_F(BrowserSignInTest, ThreeFailedPollsKeepTheFlowAndTheFourthEndsIt) {
    forms::TLoginForm* f = StartBrowser();
    f->PollTimer()->SetEnabled(false);
    relay_->SetCut(true);
    // Three failures in a row are put up with and counted, each showing the retry text.
    for (int i = 1; i <= 3; ++i) {
        Poll(f);
        EXPECT_TRUE(f->BrowserSignInActive());
        EXPECT_EQ(f->PollFailures(), i);
        EXPECT_EQ(f->StatusText(), kPollRetry);
    }
    relay_->SetCut(false);
    Poll(f);  // pending: the count starts again and the waiting text comes back
    EXPECT_EQ(f->PollFailures(), 0);
    EXPECT_EQ(f->StatusText(), kBrowserWaiting);

    relay_->SetCut(true);
    // That makes six failures in this flow, but only three since the good poll, so it is still
    // alive; the next one, the fourth in a row, ends it with the network error.
    for (int i = 1; i <= 3; ++i) Poll(f);
    EXPECT_TRUE(f->BrowserSignInActive());
    Poll(f);
    EXPECT_FALSE(f->BrowserSignInActive());
    EXPECT_EQ(f->StatusText().rfind("Мрежова грешка", 0), 0u) << f->StatusText();
    EXPECT_EQ(f->GoogleButton()->Caption(), "Продължи с Google");
    EXPECT_EQ(handOvers_, 0);
}

TEST_F(BrowserSignInTest, AnApprovalPageOffTheServiceIsNeverOpened) {
    // The service hands out an approval address that is not its own. The window must refuse it
    // before the browser is called, end the flow and give the buttons back.
    Service().Scenario("device_foreign_url");
    forms::TLoginForm* f = StartIdle();
    f->ProviderClick(f->AppleButton());
    ASSERT_TRUE(WaitIdle(f));
    EXPECT_FALSE(f->BrowserSignInActive());
    EXPECT_EQ(f->StatusText(), "Сървърът върна недопустим адрес за вход.");
    EXPECT_TRUE(ui::Hooks().OpenedUrls.empty());
    EXPECT_EQ(f->AppleButton()->Caption(), "Sign in with Apple");
    EXPECT_TRUE(f->AppleButton()->Enabled());
}

TEST_F(BrowserSignInTest, APollResultAfterCancelIsIgnored) {
    forms::TLoginForm* f = StartBrowser();
    f->PollTimer()->SetEnabled(false);
    // Approved on purpose: if the late result were taken, it would sign the user in after the
    // cancel, and handOvers_ would show it.
    Service().Device(f->DeviceCode(), "approved");
    f->PollTimerTick();
    ASSERT_TRUE(f->Busy());
    f->ProviderClick(f->GoogleButton());  // cancel while the poll runs
    EXPECT_EQ(f->StatusText(), kBrowserCancelled);
    ASSERT_TRUE(WaitIdle(f));
    EXPECT_EQ(handOvers_, 0);
    EXPECT_EQ(f->StatusText(), kBrowserCancelled);
    EXPECT_NE(f->Client(), nullptr);
}

// --- consent step ---

TEST_F(LoginFormTest, DeclinedConsentSignsOutButStaysConnected) {
    SaveServiceSession("consent@vandrilex.test");
    // Makes sure there is something to lose, so that the later check for no saved session means
    // the decline removed it.
    ASSERT_TRUE(HasSavedSession());
    AnswerConsent(false);
    forms::TLoginForm* f = NewLoginForm();
    ASSERT_TRUE(WaitIdle(f, [&] { return f->StatusText() == kConsentDeclined; }));
    EXPECT_EQ(handOvers_, 0);
    EXPECT_FALSE(HasSavedSession());
    EXPECT_TRUE(f->Connected());
    // Signing out clears the cookie but keeps the client and its connection, which is why the next
    // sign-in shows no connecting text.
    EXPECT_TRUE(f->Client()->GetSessionCookie().empty());
    EXPECT_TRUE(f->SignInButton()->Enabled());

    // The next sign-in goes straight to the sign-in call.
    Type(f, "consent@vandrilex.test", "demo1234");
    AnswerConsent(true);
    StatusLog log{f, {}};
    f->SignInClick();
    ASSERT_TRUE(WaitHandOver(f, &log));
    EXPECT_FALSE(log.Saw(kConnecting));
    EXPECT_EQ(CountRequests(Service().State(), "/api/agreement/accept"), 1);
    EXPECT_TRUE(HasSavedSession());
}

// --- links, restart, shutdown ---

TEST_F(LoginFormTest, LinksOpenTheirSites) {
    forms::TLoginForm* f = StartIdle();
    ASSERT_TRUE(ui::testing::ShowAndWait(*f));
    const std::string base = RelayUrl();
    struct Case {
        skin::TSkinLabel* link;
        std::string url;
    } cases[] = {{f->SignUpLink(), base + "/accounts/signup/"},
                 {f->PasswordLink(), base + "/accounts/password/reset/"},
                 {f->SourceLink(0), "https://dv.parliament.bg"},
                 {f->SourceLink(1), "https://eur-lex.europa.eu"},
                 {f->SourceLink(2), "https://legalacts.justice.bg"},
                 {f->AllSourcesLink(), base + "/iztochnitsi"}};
    for (const Case& c : cases) {
        // Cleared for each link, so that a count of one belongs to this click.
        ui::Hooks().OpenedUrls.clear();
        ui::testing::Click(*f, c.link->Left() + c.link->Width() / 2,
                           c.link->Top() + c.link->Height() / 2);
        ui::testing::ProcessFor(5);
        ASSERT_EQ(ui::Hooks().OpenedUrls.size(), 1u) << c.url;
        EXPECT_EQ(ui::Hooks().OpenedUrls[0], c.url);
        EXPECT_EQ(c.link->GetCursor(), ui::Cursor::HandPoint);
    }
    // No browser could be started: the status line says so.
    ui::Hooks().BrowserFails = true;
    for (const Case& c : cases) {
        // Emptied first, or the text left by the previous link's failure would satisfy the check
        // below.
        f->StatusLabel()->SetCaption("");
        ui::testing::Click(*f, c.link->Left() + c.link->Width() / 2,
                           c.link->Top() + c.link->Height() / 2);
        ui::testing::ProcessFor(5);
        EXPECT_EQ(f->StatusText(), ui::kBrowserFailed) << c.url;
    }
}

TEST_F(LoginFormTest, RestartSignInAfterSignOutConnectsWithANewClient) {
    forms::TLoginForm* f = StartIdle();
    Type(f, "demo@vandrilex.test", "demo1234");
    f->SignInClick();
    ASSERT_TRUE(WaitHandOver(f));
    ASSERT_EQ(f->Client(), nullptr);

    // The hand-over left the window without a client, so a restart has to make one. It clears the
    // password but keeps the address, and goes through connecting to idle without checking the
    // saved session.
    f->RestartSignIn();
    EXPECT_TRUE(f->Visible());
    EXPECT_NE(f->Client(), nullptr);
    EXPECT_EQ(f->StatusText(), kConnecting);
    EXPECT_EQ(f->PasswordEdit()->Text(), "");
    EXPECT_EQ(f->EmailEdit()->Text(), "demo@vandrilex.test");
    ASSERT_TRUE(WaitIdle(f));
    // The saved session is not taken up again.
    EXPECT_EQ(f->StatusText(), kIdle);
    EXPECT_EQ(handOvers_, 1);
}

TEST_F(LoginFormTest, ClosingTheWindowEndsTheProgram) {
    forms::TLoginForm* f = StartIdle();
    ASSERT_TRUE(ui::testing::ShowAndWait(*f));
    // The window is made the main form first; closing it then sets the application's terminated
    // flag.
    ui::App().SetMainForm(f);
    f->Close();
    EXPECT_TRUE(ui::App().Terminated());
    ui::App().Run();  // returns at once, frees the forms and clears the flag
    EXPECT_EQ(forms::LoginForm(), nullptr);
}

TEST_F(LoginFormTest, FreeingTheWindowDuringAJobJoinsIt) {
    // The connect call is in flight when the window goes.
    forms::TLoginForm* f = NewLoginForm();
    // Without a running job there would be nothing to join, so this is a precondition and not the
    // thing tested.
    ASSERT_TRUE(f->Busy());
    f->Free();
    EXPECT_EQ(forms::LoginForm(), nullptr);
    // Gives a callback of the job, had one been left behind, the chance to run into the freed
    // window here rather than in a later test.
    ui::testing::ProcessFor(50);
}

TEST_F(LoginFormTest, SingleInstanceTimerRunsEvery400ms) {
    forms::TLoginForm* f = StartIdle();
    EXPECT_EQ(f->ChannelTimer()->Interval(), 400);
    EXPECT_TRUE(f->ChannelTimer()->Enabled());
}

}  // namespace

namespace {

// --- screenshots ---

class LoginScreenshotTest : public BrowserSignInTest {
protected:
    void Shot(forms::TLoginForm* f, const std::string& state, double factor) {
        // An ASSERT in a helper returns from the helper only: no picture is taken, but the calling
        // test goes on.
        ASSERT_TRUE(ui::testing::ShowAndWait(*f));
        ui::testing::ProcessFor(100);
        const std::string name = "login-" + state + "-" + (factor == 1.0 ? "1.0" : "1.5") + ".png";
        EXPECT_TRUE(ui::testing::SaveScreenshot(*f, logintest::ScreenshotPath(name)));
    }
};

TEST_F(LoginScreenshotTest, EveryControlSitsAtItsLayoutBounds) {
    for (double factor : {1.0, 1.5}) {
        SCOPED_TRACE(factor);
        // The reset is needed besides the assignment: make_unique would build the new theme first
        // and only then would the old one be destroyed, so the two would overlap and the old one's
        // clean-up would come last.
        theme_.reset();
        theme_ = std::make_unique<logintest::TestTheme>(factor);
        forms::TLoginForm* f = StartIdle();
        // Called without a status height, so these are the designed bounds before any growth for a
        // long text.
        const forms::TLoginLayout l = forms::LoginLayout(skin::ScalePx, 38, 10);
        struct Case {
            const char* name;
            ui::Control* control;
            ui::Rect want;
        } cases[] = {{"logo", f->Logo(), l.Logo},
                     {"title", f->TitleLabel(), l.Title},
                     {"email", f->EmailField(), l.Email},
                     {"password", f->PasswordField(), l.Password},
                     {"sign-in", f->SignInButton(), l.SignIn},
                     {"divider", f->DividerLabel(), l.Divider},
                     {"apple", f->AppleButton(), l.Apple},
                     {"google", f->GoogleButton(), l.Google},
                     {"sign-up", f->SignUpLink(), l.SignUp},
                     {"password link", f->PasswordLink(), l.PasswordLink},
                     {"status", f->StatusLabel(), l.Status},
                     {"disclaimer", f->DisclaimerLabel(), l.Disclaimer},
                     {"source 0", f->SourceLink(0), l.Sources[0]},
                     {"source 1", f->SourceLink(1), l.Sources[1]},
                     {"source 2", f->SourceLink(2), l.Sources[2]},
                     {"all sources", f->AllSourcesLink(), l.AllSources},
                     {"offline title", f->OfflineTitle(), l.OfflineTitle},
                     {"offline text", f->OfflineText(), l.OfflineText},
                     {"retry", f->RetryButton(), l.Retry},
                     {"email edit", f->EmailEdit(), l.EditInField},
                     {"password edit", f->PasswordEdit(), l.EditInField}};
        // Both edits are expected at the same rectangle although their fields sit at different
        // places, so an edit's bounds count from its own field and not from the window.
        for (const Case& c : cases) EXPECT_EQ(c.control->BoundsRect(), c.want) << c.name;
        EXPECT_EQ(f->EmailEdit()->TextHint(), "Имейл");
        EXPECT_EQ(f->PasswordEdit()->TextHint(), "Парола");
        EXPECT_EQ(f->PasswordEdit()->PasswordChar(), U'•');
        EXPECT_EQ(f->EmailEdit()->PasswordChar(), U'\0');
        EXPECT_FALSE(f->EmailEdit()->Border());
        EXPECT_EQ(f->EmailEdit()->Color(), skin::Theme->FieldBg);
        EXPECT_EQ(f->EmailField()->PartName(), "input");
        EXPECT_EQ(f->SignInButton()->PartName(), "button.primary");
        EXPECT_EQ(f->AppleButton()->GlyphName(), "siwa");
        EXPECT_TRUE(f->AppleButton()->GlyphOwnColors);
        EXPECT_EQ(f->AppleButton()->Backdrop, skin::PaletteColor("bg"));
        EXPECT_EQ(f->Caption(), "Vandrilex — вход");
        f->Free();
    }
}

// The longest status texts: the transport's Bulgarian failure texts after the
// client's prefixes, a reply's reason phrase, and libcurl's own text at the
// full length of its error buffer.
std::vector<std::string> LongestStatusTexts() {
    const std::string host = "Няма връзка с https://127.0.0.1:54321: ";
    // The base is lengthened in whole pieces until it has 255 characters or more, then cut to
    // exactly 255. It is plain ASCII, so the cut cannot fall inside a letter, as it could in the
    // Bulgarian texts.
    std::string curl = "OpenSSL SSL_connect: SSL_ERROR_SYSCALL in connection to 127.0.0.1:54321";
    while (curl.size() < 255) curl += " (error:0A000126:SSL routines::unexpected eof)";
    curl.resize(255);  // CURL_ERROR_SIZE less its terminator
    // The order matters to the test below: it takes item 1 for the long-status picture and the
    // last one for the offline picture.
    return {
        "Мрежова грешка: сертификатът на сървъра не може да бъде проверен",
        host + "сертификатът на сървъра не може да бъде проверен",
        host + "файлът с удостоверяващи органи (CA) не може да бъде прочетен",
        host + "защитената връзка (TLS) не може да бъде установена",
        "Сървърът върна 503 Service Temporarily Unavailable For Maintenance" +
            std::string(forms::loginmsg::kConnectRetrySuffix),
        host + curl,
        "Мрежова грешка: " + curl,
    };
}

TEST_F(LoginScreenshotTest, EveryStatusTextIsShownWhole) {
    for (double factor : {1.0, 1.5}) {
        SCOPED_TRACE(factor);
        theme_.reset();
        theme_ = std::make_unique<logintest::TestTheme>(factor);
        forms::TLoginForm* f = StartIdle();
        const forms::TLoginLayout designed = forms::LoginLayout(skin::ScalePx, 38, 10);
        ui::Canvas& mc = ui::MeasureCanvas();
        for (const std::string& text : LongestStatusTexts()) {
            SCOPED_TRACE(text);
            f->ShowStatusText(text);
            skin::TSkinLabel* status = f->StatusLabel();
            // The number of lines is measured on a separate canvas with the label's font and
            // width, so the label's height is checked against a count it did not supply.
            mc.Font = status->LabelFont();
            const int lines = static_cast<int>(mc.WrapText(text, status->Width()).size());
            EXPECT_GE(lines, 2);
            EXPECT_GE(status->Height(), lines * mc.LineHeight());
            EXPECT_EQ(status->Top(), designed.Status.Top);
            EXPECT_LE(status->Top() + status->Height(), f->DisclaimerLabel()->Top());
            const ui::Rect all = f->AllSourcesLink()->BoundsRect();
            EXPECT_LE(all.Bottom, f->ClientHeight());
            // The gap below the last link stays as designed, so the window grows by the same
            // amount as the controls move down.
            EXPECT_EQ(f->ClientHeight() - all.Bottom,
                      designed.ClientHeight - designed.AllSources.Bottom);
            EXPECT_EQ(f->StatusText(), text);
        }
        f->ShowStatusText(LongestStatusTexts()[1]);
        Shot(f, "status-long", factor);
        // A short text gives the designed window back.
        f->ShowStatusText(forms::loginmsg::kIdle);
        EXPECT_EQ(f->StatusLabel()->BoundsRect(), designed.Status);
        EXPECT_EQ(f->DisclaimerLabel()->BoundsRect(), designed.Disclaimer);
        EXPECT_EQ(f->ClientHeight(), designed.ClientHeight);
        f->Free();

        // The offline view with the longest libcurl text.
        vxtest::ScopedEnv down("VANDRILEX_SERVICE_URL",
                               "https://127.0.0.1:" + std::to_string(vxtest::UnusedLoopbackPort()));
        // Made while the variable points at a port with no listener. The setting lasts until the
        // end of this round, so the next round's StartIdle reaches the service again.
        f = NewLoginForm();
        ASSERT_TRUE(WaitIdle(f, [&] { return f->OfflineShown(); }));
        f->ShowStatusText(LongestStatusTexts().back());
        mc.Font = f->StatusLabel()->LabelFont();
        EXPECT_GE(f->StatusLabel()->Height(),
                  static_cast<int>(mc.WrapText(f->StatusText(), f->StatusLabel()->Width()).size()) *
                      mc.LineHeight());
        Shot(f, "offline-long", factor);
        f->Free();
    }
}

TEST(LoginStatusLayoutTest, TheStatusLineGrowsAndMovesWhatIsBelow) {
    const forms::TScaleFn one = [](int v) { return v; };
    // Integer arithmetic, so a scaled value is rounded down: 18 becomes 27, and 7 becomes 10.
    const forms::TScaleFn half = [](int v) { return v * 3 / 2; };
    struct Case {
        const char* name;
        const forms::TScaleFn* scale;
        int statusHeight;
        // The growth is what the text needs beyond the designed status height, and not less than
        // 0. That height is 40 at 1.0 and 60 at 1.5: 54 - 40 = 14, 81 - 60 = 21 and 189 - 60 =
        // 129, while 0, 18 and 40 fit and give 0.
        int grow;
    } cases[] = {
        {"nothing asked", &one, 0, 0},         {"one line", &one, 18, 0},
        {"exactly two lines", &one, 40, 0},    {"three lines", &one, 54, 14},
        {"three lines at 1.5", &half, 81, 21}, {"seven lines at 1.5", &half, 189, 129},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const forms::TLoginLayout d = forms::LoginLayout(*c.scale, 38, 10);
        const forms::TLoginLayout l = forms::LoginLayout(*c.scale, 38, 10, c.statusHeight);
        EXPECT_EQ(l.Status.Height(), d.Status.Height() + c.grow);
        EXPECT_EQ(l.Status.Top, d.Status.Top);
        EXPECT_EQ(l.ClientHeight, d.ClientHeight + c.grow);
        EXPECT_EQ(l.Disclaimer.Top, d.Disclaimer.Top + c.grow);
        EXPECT_EQ(l.AllSources.Top, d.AllSources.Top + c.grow);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(l.Sources[i].Top, d.Sources[i].Top + c.grow);
        // Above the status line nothing moves.
        EXPECT_EQ(l.PasswordLink, d.PasswordLink);
        EXPECT_EQ(l.Retry, d.Retry);
        EXPECT_EQ(l.OfflineText, d.OfflineText);
    }
}

TEST_F(LoginScreenshotTest, NormalOfflineAndBrowserWaiting) {
    for (double factor : {1.0, 1.5}) {
        SCOPED_TRACE(factor);
        theme_.reset();  // the old theme goes before the new one loads
        theme_ = std::make_unique<logintest::TestTheme>(factor);

        forms::TLoginForm* f = StartIdle();
        EXPECT_EQ(f->ClientWidth(), skin::ScalePx(380));
        EXPECT_EQ(f->ClientHeight(), skin::ScalePx(586));
        EXPECT_EQ(f->SignInButton()->BoundsRect(),
                  ui::RectXYWH(skin::ScalePx(40), skin::ScalePx(198), skin::ScalePx(300),
                               skin::ScalePx(38)));
        f->EmailEdit()->SetText("demo@vandrilex.test");
        f->EmailEdit()->CaretToEnd();
        f->PasswordEdit()->SetText("тайна");  // its echo shows
        Shot(f, "normal", factor);
        f->Free();

        {
            // Nothing listens: the message a machine without the service gets.
            vxtest::ScopedEnv down(
                "VANDRILEX_SERVICE_URL",
                "https://127.0.0.1:" + std::to_string(vxtest::UnusedLoopbackPort()));
            // The braces around this step end the setting before the browser sign-in below, which
            // needs the service again.
            f = NewLoginForm();
            ASSERT_TRUE(WaitIdle(f, [&] { return f->OfflineShown(); }));
            Shot(f, "offline", factor);
            f->Free();
        }

        f = StartBrowser(/*google=*/true);
        // A poll during the picture could change the state or the text, so the timer is stopped.
        f->PollTimer()->SetEnabled(false);
        Shot(f, "browser-waiting", factor);
        f->Free();
    }
}

}  // namespace
