// The consent window: one acceptance call, a failure shown in place of the
// introduction, decline, the close box, the links, screenshots.
#include <gtest/gtest.h>

#include <string>

#include "api/client.h"
#include "api/client_auth.h"
#include "forms/consentform.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "test_loginform_fixture.h"
#include "ui/application.h"
#include "ui/browser.h"
#include "ui/testhooks.h"
#include "ui/testing.h"

namespace {

using logintest::SignInTest;
using logintest::WhenShown;

// The cast yields null for a null pointer or a window of another class, so WhenShown runs its
// script only for a consent window.
bool IsConsent(ui::Form* f) {
    return dynamic_cast<forms::TConsentForm*>(f) != nullptr;
}

// Counts log entries by path alone, whatever the outcome of the call. An entry without a "path"
// falls back to "" and is passed over.
int AcceptCalls(vxtest::DevService& s) {
    int n = 0;
    const nlohmann::json state = s.State();
    for (const auto& r : state["requests"])
        if (r.value("path", "") == "/api/agreement/accept") ++n;
    return n;
}

// The point is built from the control's own Left and Top and handed to the form, so it fits only
// controls whose position is measured from the form itself.
void ClickCenter(ui::Form& form, ui::Control* c) {
    ui::testing::Click(form, c->Left() + c->Width() / 2, c->Top() + c->Height() / 2);
}

// Tests compare the window with consent_ as the service delivered it, so they pin no agreement
// text of their own.
class ConsentFormTest : public SignInTest {
protected:
    // A client signed in as the consent account, and the service's agreement.
    void SignIn(bool signedIn = true) {
        client_ = std::make_unique<api::TVandrilexClient>(RelayUrl());
        client_->SetSessionCookie(Service().NewSession("consent@vandrilex.test"));
        std::string message;
        ASSERT_TRUE(api::GetAgreement(*client_, consent_, message)) << message;
        // Dropped only after the agreement has been fetched: the window then has its texts, but
        // the acceptance call goes out without a session and fails.
        if (!signedIn) client_->Http().ClearCookies();
    }
    std::unique_ptr<api::TVandrilexClient> client_;
    api::TAiConsent consent_;
};

TEST_F(ConsentFormTest, AcceptClickedTwiceSendsOneCall) {
    SignIn();
    bool seen = false;
    // The script is registered before Execute, which returns only once the window has closed. The
    // locals it captures by reference outlive that call.
    WhenShown(IsConsent, [&](ui::Form* f) {
        auto* c = static_cast<forms::TConsentForm*>(f);
        seen = true;
        EXPECT_EQ(c->Caption(), consent_.title);
        EXPECT_EQ(c->PointHeadings().size(), consent_.points.size());
        ui::testing::ProcessFor(30);
        ClickCenter(*c, c->AcceptButton());
        // Sent without looking at the button's state. The count of 1 after Execute shows that this
        // second click started no call of its own.
        ClickCenter(*c, c->AcceptButton());
    });
    EXPECT_TRUE(forms::TConsentForm::Execute(*client_, consent_));
    EXPECT_TRUE(seen);
    EXPECT_EQ(AcceptCalls(Service()), 1);
}

TEST_F(ConsentFormTest, FailedAcceptShowsTheMessageInsteadOfTheIntro) {
    SignIn(/*signedIn=*/false);
    // Copied out of the window while it is open, so that the checks can run after Execute has
    // returned.
    std::string introAfter, titleAfter;
    bool enabledAfter = false, stillOpen = false;
    WhenShown(IsConsent, [&](ui::Form* f) {
        auto* c = static_cast<forms::TConsentForm*>(f);
        // Called directly and read from on the next line, so AcceptClick must not return before
        // the failed call has put its message in the label.
        c->AcceptClick();
        introAfter = c->IntroLabel()->Caption();
        titleAfter = c->TitleLabel()->Caption();
        enabledAfter = c->AcceptButton()->Enabled() && c->DeclineButton()->Enabled();
        // The close box does nothing before a choice: the window is still
        // there for the next look.
        c->Close();
        // Registered after Close(): if that had ended the window, this script would not run and
        // stillOpen would stay false. Declining here is what lets Execute return.
        WhenShown(IsConsent, [&](ui::Form* again) {
            stillOpen = true;
            static_cast<forms::TConsentForm*>(again)->DeclineClick();
        });
    });
    EXPECT_FALSE(forms::TConsentForm::Execute(*client_, consent_));
    EXPECT_FALSE(introAfter.empty());
    // Only a change from the introduction is required; the wording of the message is left open.
    EXPECT_NE(introAfter, consent_.intro);
    EXPECT_EQ(titleAfter, consent_.title);
    EXPECT_TRUE(enabledAfter);
    EXPECT_TRUE(stillOpen);
}

TEST_F(ConsentFormTest, DeclineClosesWithoutACall) {
    SignIn();
    WhenShown(IsConsent, [](ui::Form* f) { static_cast<forms::TConsentForm*>(f)->DeclineClick(); });
    EXPECT_FALSE(forms::TConsentForm::Execute(*client_, consent_));
    EXPECT_EQ(AcceptCalls(Service()), 0);
}

TEST_F(ConsentFormTest, LinksOpenTheServicePages) {
    SignIn();
    WhenShown(IsConsent, [](ui::Form* f) {
        auto* c = static_cast<forms::TConsentForm*>(f);
        ui::testing::ProcessFor(30);
        ClickCenter(*c, c->AgreementLink());
        ClickCenter(*c, c->PrivacyLink());
        c->DeclineClick();
    });
    forms::TConsentForm::Execute(*client_, consent_);
    ASSERT_EQ(ui::Hooks().OpenedUrls.size(), 2u);
    // The agreement holds paths, so the address opened is the service's base address followed by
    // the path.
    EXPECT_EQ(ui::Hooks().OpenedUrls[0], RelayUrl() + consent_.agreement_url);
    EXPECT_EQ(ui::Hooks().OpenedUrls[1], RelayUrl() + consent_.privacy_url);
}

TEST_F(ConsentFormTest, ALinkWithoutABrowserSaysSoInAMessageBoxAndTheWindowStays) {
    SignIn();
    // With this set, a link click records a message box in Shown and leaves OpenedUrls empty.
    ui::Hooks().BrowserFails = true;
    bool stillOpen = false;
    WhenShown(IsConsent, [&](ui::Form* f) {
        auto* c = static_cast<forms::TConsentForm*>(f);
        ui::testing::ProcessFor(30);
        ClickCenter(*c, c->AgreementLink());
        ClickCenter(*c, c->PrivacyLink());
        ui::testing::ProcessFor(5);
        stillOpen = c->Visible();
        c->DeclineClick();
    });
    EXPECT_FALSE(forms::TConsentForm::Execute(*client_, consent_));
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(ui::Hooks().OpenedUrls.empty());
    const auto& shown = ui::Hooks().Shown;
    // Fatal, and the two records are also the only ones: neither the decline nor anything else in
    // the window shows a dialog.
    ASSERT_EQ(shown.size(), 2u) << "one message box a click";
    for (const ui::DialogRecord& d : shown) {
        EXPECT_EQ(d.Kind, "message");
        EXPECT_EQ(d.Caption, consent_.title);
        EXPECT_EQ(d.Text, ui::kBrowserFailed);
    }
    EXPECT_EQ(AcceptCalls(Service()), 0);
}

TEST_F(ConsentFormTest, ScreenshotsWithTwoPoints) {
    SignIn();
    // The heights checked below depend on the number of points, so it is fixed at two whatever the
    // service sends.
    consent_.points.resize(2);
    for (double factor : {1.0, 1.5}) {
        theme_.reset();  // the old theme goes before the new one loads
        theme_ = std::make_unique<logintest::TestTheme>(factor);
        const std::string name =
            std::string("consent-twopoints-") + (factor == 1.0 ? "1.0" : "1.5") + ".png";
        // Filled by the script and compared after Execute, when the window has closed.
        ui::Rect accept, headings1;
        int clientW = 0;
        WhenShown(IsConsent, [&](ui::Form* f) {
            auto* c = static_cast<forms::TConsentForm*>(f);
            ui::testing::ProcessFor(100);
            EXPECT_TRUE(ui::testing::SaveScreenshot(*c, logintest::ScreenshotPath(name)));
            // The ring round a focused link, for people to look at.
            c->PrivacyLink()->SetFocus();
            c->SetFocusRingVisible(true);
            ui::testing::ProcessFor(50);
            EXPECT_TRUE(ui::testing::SaveScreenshot(
                *c, logintest::ScreenshotPath("consent-link-ring-" + name)));
            accept = c->AcceptButton()->BoundsRect();
            headings1 = c->PointHeadings()[1]->BoundsRect();
            clientW = c->ClientWidth();
            c->DeclineClick();
        });
        forms::TConsentForm::Execute(*client_, consent_);
        EXPECT_EQ(clientW, skin::ScalePx(520));
        EXPECT_EQ(headings1.Top, skin::ScalePx(186));
        // In design units the button ends at 276 + 220 = 496, which leaves 24 to the right edge at
        // 520. Each measure is scaled by itself, as rounding a sum could differ by a pixel.
        EXPECT_EQ(accept, ui::RectXYWH(skin::ScalePx(276), skin::ScalePx(288), skin::ScalePx(220),
                                       skin::ScalePx(38)));
    }
}

}  // namespace
