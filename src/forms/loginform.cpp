// The sign-in window's flows: jobs and their results, the e-mail code, the
// browser sign-in, the consent step and the hand-over.
#include "forms/loginform.h"

#include <exception>

#include "api/client.h"
#include "api/client_auth.h"
#include "app/instance.h"
#include "app/settings.h"
#include "forms/consentform.h"
#include "forms/loginform_sites.h"
#include "skin/skincontrols.h"
#include "ui/application.h"
#include "ui/browser.h"
#include "ui/dialogs.h"
#include "ui/edit.h"
#include "ui/timer.h"

namespace forms {

using namespace loginmsg;

namespace {
// Drives the sign-in from the first connection to handing the client over. Each Start method
// launches a job on jobs_, and its Done handler picks the next step: ConnectDone goes on to the
// saved session or to the action parked in pendingJob_, while password, saved session, e-mail code
// and browser approval lead to AcceptSession. The jobs work on client_, which is empty after the
// hand-over until RestartSignIn makes a new one. Before client_ is released on destruction, the
// jobs are joined.
TLoginForm* gLoginForm = nullptr;
}  // namespace

TLoginForm* LoginForm() {
    return gLoginForm;
}

// Cuts bytes below 33 from both ends. UTF-8 bytes above 127 survive thanks to the unsigned cast,
// and a string of nothing but spaces ends with b equal to e, giving an empty result.
std::string TrimControls(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) < 33) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) < 33) --e;
    return s.substr(b, e - b);
}

TLoginForm::TLoginForm(TStart start) {
    gLoginForm = this;
    BuildLayout();
    OnClose = [](ui::Form*, ui::CloseAction& action) {
        action = ui::CloseAction::Free;
        ui::App().Terminate();
    };
    OnDestroy = [this](ui::Form*) { FormDestroy(); };

    channelTimer_ = std::make_unique<ui::Timer>();
    channelTimer_->SetInterval(kChannelIntervalMs);
    channelTimer_->OnTimer = [](ui::Timer*) { app::PollChannel(); };
    channelTimer_->SetEnabled(app::OpenChannel());

    client_ = std::make_unique<api::TVandrilexClient>();
    // Kept apart from the client because AcceptSession gives the client away and RestartSignIn
    // needs the address for the next one.
    baseUrl_ = client_->BaseUrl();
    pendingJob_ = TPendingJob::None;
    SetStatus(true, kConnecting);
    if (start == TStart::AtOnce) BeginChecks();
}

// Runs once, however often it is called. The session is loaded before connecting because
// ConnectDone reads savedSessionToCheck_ to choose its next step.
void TLoginForm::BeginChecks() {
    if (checksBegun_ || destroyed_) return;
    checksBegun_ = true;
    LoadSession();
    StartConnect();
}

TLoginForm::~TLoginForm() {
    FormDestroy();
    if (gLoginForm == this) gLoginForm = nullptr;
}

void TLoginForm::FormDestroy() {
    // Reached from both OnDestroy and the destructor; the second call must do nothing.
    if (destroyed_) return;
    destroyed_ = true;
    if (pollTimer_) pollTimer_->SetEnabled(false);
    if (channelTimer_) channelTimer_->SetEnabled(false);
    // The jobs were given a reference to *client_, so they have to end before the client is
    // released.
    jobs_.Join();
    client_.reset();
}

void TLoginForm::LoadSession() {
    api::TUserInfo saved;
    // Cleared first, so that an exception from loading leaves no session to check.
    savedSessionToCheck_ = false;
    try {
        savedSessionToCheck_ = app::LoadSavedSession(*client_, saved);
    } catch (const std::exception&) {
        // An unreadable settings file is a start without a saved session.
    }
}

void TLoginForm::RestartSignIn() {
    if (!client_) client_ = std::make_unique<api::TVandrilexClient>(baseUrl_);
    connected_ = false;
    // A restart asks for a fresh sign-in: with no saved session and no parked action, ConnectDone
    // just goes idle.
    savedSessionToCheck_ = false;
    pendingJob_ = TPendingJob::None;
    passwordEdit_->SetText("");
    Show();
    SetStatus(true, kConnecting);
    StartConnect();
}

// --- clicks and ticks ---

void TLoginForm::SignInClick() {
    if (jobs_.Busy()) return;
    // The e-mail is trimmed, but the password is used exactly as typed, spaces included.
    const std::string email = TrimControls(emailEdit_->Text());
    if (email.empty() || passwordEdit_->Text().empty()) {
        ShowStatusText(kEmptyField);
        return;
    }
    SetStatus(true, kSigningIn);
    if (connected_) {
        StartLogin();
    } else {
        // Parked until ConnectDone, which starts the login once the connection stands.
        pendingJob_ = TPendingJob::Login;
        StartConnect();
    }
}

void TLoginForm::ProviderClick(skin::TSkinButton* button) {
    // Tested before Busy, so that cancelling works even while a poll is running. Either provider
    // button cancels.
    if (browserSignInActive_) {
        StopBrowserSignIn(kBrowserCancelled);
        return;
    }
    if (jobs_.Busy()) return;
    provider_ = button == apple_ ? "apple" : "google";
    SetStatus(true, kBrowserPreparing);
    if (connected_) {
        StartDeviceStart();
    } else {
        pendingJob_ = TPendingJob::DeviceStart;
        StartConnect();
    }
}

void TLoginForm::RetryClick() {
    if (jobs_.Busy() || !client_) return;
    pendingJob_ = TPendingJob::None;
    LoadSession();
    SetStatus(true, kConnecting);
    StartConnect();
}

void TLoginForm::PollTimerTick() {
    // A tick that finds a job still running is skipped, so polls never overlap.
    if (browserSignInActive_ && !jobs_.Busy() && !deviceCode_.empty()) StartDevicePoll();
}

// --- jobs ---

bool TLoginForm::CanStart() {
    // Done handlers start follow-up jobs through this check, so jobs_ must no longer be busy when
    // a handler runs, or the chain would stop without a message.
    if (jobs_.Busy()) return false;
    if (!client_) {
        SetStatus(false, kIdle);
        return false;
    }
    return true;
}

// Wraps a Done method as a job callback. An exception thrown inside it becomes a status text
// instead of leaving the callback.
template <class T>
api::TDone<T> TLoginForm::Handler(void (TLoginForm::*handle)(api::TReply<T>&)) {
    return [this, handle](api::TReply<T>& r) {
        try {
            (this->*handle)(r);
        } catch (...) {
            SetStatus(false, kUnexpected);
        }
    };
}

void TLoginForm::StartConnect() {
    if (CanStart()) jobs_.Start(api::ConnectJob(*client_, Handler(&TLoginForm::ConnectDone)));
}

void TLoginForm::StartLogin() {
    if (!CanStart()) return;
    // The fields are read when the job starts, which after a parked login is later than the click.
    jobs_.Start(api::LoginJob(*client_, TrimControls(emailEdit_->Text()), passwordEdit_->Text(),
                              Handler(&TLoginForm::LoginDone)));
}

void TLoginForm::StartSessionCheck() {
    if (CanStart())
        jobs_.Start(api::SessionCheckJob(*client_, Handler(&TLoginForm::SessionCheckDone)));
}

void TLoginForm::StartDeviceStart() {
    if (CanStart())
        jobs_.Start(api::DeviceStartJob(*client_, Handler(&TLoginForm::DeviceStartDone)));
}

void TLoginForm::StartDevicePoll() {
    if (CanStart())
        jobs_.Start(
            api::DevicePollJob(*client_, deviceCode_, Handler(&TLoginForm::DevicePollDone)));
}

void TLoginForm::StartVerifyCode() {
    if (CanStart())
        jobs_.Start(api::VerifyCodeJob(*client_, emailCode_, Handler(&TLoginForm::VerifyCodeDone)));
}

void TLoginForm::StartResendCode() {
    if (CanStart()) jobs_.Start(api::ResendCodeJob(*client_, Handler(&TLoginForm::ResendCodeDone)));
}

void TLoginForm::ConnectDone(api::TReply<api::TConnectState>& r) {
    if (r.ok) {
        connected_ = true;
        SetOfflineView(false);
        if (savedSessionToCheck_) {
            savedSessionToCheck_ = false;
            SetStatus(true, kCheckingSaved);
            StartSessionCheck();
        } else if (pendingJob_ != TPendingJob::None) {
            // Copied and cleared before starting, so that a later connect does not run the same
            // action again.
            const TPendingJob job = pendingJob_;
            pendingJob_ = TPendingJob::None;
            if (job == TPendingJob::Login)
                StartLogin();
            else
                StartDeviceStart();
        } else {
            SetStatus(false, kIdle);
        }
        return;
    }
    // A failed connection drops the parked action; the user has to click again.
    pendingJob_ = TPendingJob::None;
    if (!r.value.offline) {
        SetOfflineView(false);
        SetStatus(false, r.error + kConnectRetrySuffix);
    } else if (offlineShown_) {
        SetStatus(false, kStillOffline);
    } else {
        SetOfflineView(true);
        SetStatus(false, r.error);
    }
}

void TLoginForm::LoginDone(api::TReply<api::TUserInfo>& r) {
    if (r.ok)
        EmailCodeCheck(r.value);
    else
        SetStatus(false, r.error);
}

void TLoginForm::SessionCheckDone(api::TReply<api::TSessionState>& r) {
    if (r.ok && r.value.user.authenticated) {
        EmailCodeCheck(r.value.user);
    } else if (r.ok) {
        // The service answered and did not accept the session, so the saved copy goes. A failed
        // check says nothing about the session and leaves it saved.
        app::ClearSavedSession();
        SetStatus(false, kSavedExpired);
    } else {
        if (r.value.offline) SetOfflineView(true);
        SetStatus(false, r.error);
    }
}

void TLoginForm::DeviceStartDone(api::TReply<api::TDeviceStartState>& r) {
    if (!r.ok) {
        SetStatus(false, r.error);
        return;
    }
    deviceCode_ = r.value.code;
    browserSignInActive_ = true;
    pollFailures_ = 0;
    // The button of the provider chosen in ProviderClick turns into the cancel button until
    // RestoreProviderCaptions.
    skin::TSkinButton* cancel = provider_ == "apple" ? apple_ : google_;
    cancel->SetCaption("Отказ");
    SetCancelControl(cancel);  // Escape cancels the browser sign-in as "Отказ" does
    SetStatus(true, kBrowserWaiting);
    pollTimer_->SetEnabled(true);
    // Without a browser the sign-in keeps waiting; its cancel button ends it.
    ui::OpenLink(ApprovalUrl(r.value.url, provider_),
                 [this](const std::string& text) { ShowStatusText(text); });
}

void TLoginForm::DevicePollDone(api::TReply<api::TDevicePollState>& r) {
    // A poll already running when the user cancelled still replies; that late answer is dropped
    // here, even an approval.
    if (!browserSignInActive_) return;
    const std::string& status = r.value.status;
    if (r.ok && status == "approved") {
        AcceptSession(r.value.user);
    } else if (r.ok && status == "pending") {
        // The waiting text is restored only if a failed poll had replaced it.
        if (pollFailures_ > 0) ShowStatusText(kBrowserWaiting);
        pollFailures_ = 0;
    } else if (status == "unknown") {
        // This status ends the sign-in whether or not r.ok is set, so it is tested before the
        // general failure branch.
        StopBrowserSignIn(kCodeExpired);
    } else if (r.ok) {
        StopBrowserSignIn(kRefused);
    } else {
        // Counts failures in a row, since a pending reply resets it. With a limit of 3, two
        // failures would show the retry text and the third would stop with the error.
        ++pollFailures_;
        if (pollFailures_ < kMaxPollFailures)
            ShowStatusText(kPollRetry);
        else
            StopBrowserSignIn(r.error);
    }
}

void TLoginForm::VerifyCodeDone(api::TReply<api::TUserInfo>& r) {
    if (r.ok)
        AcceptSession(r.value);
    else
        CodePrompt(r.error + kCodePromptAgainSuffix);
}

void TLoginForm::ResendCodeDone(api::TReply<api::TNoValue>&) {
    CodePrompt(kCodePromptNew);
}

// Shared by the password login and the saved session; an approved browser sign-in goes to
// AcceptSession directly.
void TLoginForm::EmailCodeCheck(const api::TUserInfo& user) {
    if (user.mfa_required)
        CodePrompt(kCodePromptFirst);
    else
        AcceptSession(user);
}

// Cancelling ends the sign-in, a code is verified, and an empty or all-space entry asks for a new
// code. A rejected code and a resend both come back here, so the prompt repeats until a code is
// accepted or the user cancels.
void TLoginForm::CodePrompt(const std::string& prompt) {
    std::string value;
    if (!ui::InputQuery(kCodeCaption, prompt, value)) {
        SetStatus(false, kCodeCancelled);
        return;
    }
    emailCode_ = TrimControls(value);
    if (!emailCode_.empty()) {
        SetStatus(true, kCheckingCode);
        StartVerifyCode();
    } else {
        SetStatus(true, kSendingCode);
        StartResendCode();
    }
}

void TLoginForm::StopBrowserSignIn(const std::string& message) {
    // Clearing the flag is what makes DevicePollDone ignore a poll still under way; the job itself
    // is not stopped.
    browserSignInActive_ = false;
    pollFailures_ = 0;
    deviceCode_.clear();
    pollTimer_->SetEnabled(false);
    RestoreProviderCaptions();
    SetStatus(false, message);
}

// --- accepting the session ---

void TLoginForm::AcceptSession(const api::TUserInfo& user) {
    // Polling ends before the consent step, so that no tick starts a poll while the user is
    // deciding.
    pollTimer_->SetEnabled(false);
    browserSignInActive_ = false;
    RestoreProviderCaptions();
    acceptedUser_ = user;
    if (acceptedUser_.agreement_required && !ConsentStep()) return;
    try {
        // Has to come before the move below, which empties client_.
        app::SaveSession(*client_, acceptedUser_);
    } catch (const std::exception&) {
        // A settings file that cannot be written costs the next start its
        // saved session, not this sign-in.
    }
    // From here on CanStart and RetryClick refuse to work. If OnHandOver is not set, the client is
    // destroyed when this method returns.
    std::unique_ptr<api::TVandrilexClient> client = std::move(client_);
    if (OnHandOver) OnHandOver(std::move(client), acceptedUser_);
    ui::App().ProcessMessages();
    // Hidden rather than closed, because OnClose terminates the application.
    Hide();
}

// Returns true only when the agreement was loaded and accepted. Declining it and failing to load
// it both log out and erase the saved session, but client_ stays, so the user can sign in again
// from the same window.
bool TLoginForm::ConsentStep() {
    api::TAiConsent consent;
    std::string message;
    if (api::GetAgreement(*client_, consent, message)) {
        if (TConsentForm::Execute(*client_, consent)) return true;
        // Logout reuses message, but its outcome is not checked: the local session is erased
        // either way.
        api::Logout(*client_, message);
        app::ClearSavedSession();
        SetStatus(false, kConsentDeclined);
        return false;
    }
    api::Logout(*client_, message);
    app::ClearSavedSession();
    SetStatus(false, kConsentNotLoaded);
    return false;
}

}  // namespace forms
