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
TLoginForm* gLoginForm = nullptr;
}  // namespace

TLoginForm* LoginForm() {
    return gLoginForm;
}

std::string TrimControls(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) < 33) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) < 33) --e;
    return s.substr(b, e - b);
}

TLoginForm::TLoginForm() {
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
    baseUrl_ = client_->BaseUrl();
    pendingJob_ = pjNone;
    LoadSession();
    SetStatus(true, kConnecting);
    StartJob(api::jkConnect);
}

TLoginForm::~TLoginForm() {
    FormDestroy();
    if (gLoginForm == this) gLoginForm = nullptr;
}

void TLoginForm::FormDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    if (pollTimer_) pollTimer_->SetEnabled(false);
    if (channelTimer_) channelTimer_->SetEnabled(false);
    api::JoinAndFree(worker_);
    client_.reset();
}

void TLoginForm::LoadSession() {
    api::TUserInfo saved;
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
    savedSessionToCheck_ = false;
    pendingJob_ = pjNone;
    passwordEdit_->SetText("");
    Show();
    SetStatus(true, kConnecting);
    StartJob(api::jkConnect);
}

// --- clicks and ticks ---

void TLoginForm::SignInClick() {
    if (worker_) return;
    const std::string email = TrimControls(emailEdit_->Text());
    if (email.empty() || passwordEdit_->Text().empty()) {
        ShowStatusText(kEmptyField);
        return;
    }
    SetStatus(true, kSigningIn);
    if (connected_) {
        StartJob(api::jkLogin);
    } else {
        pendingJob_ = pjLogin;
        StartJob(api::jkConnect);
    }
}

void TLoginForm::ProviderClick(skin::TSkinButton* button) {
    if (browserSignInActive_) {
        StopBrowserSignIn(kBrowserCancelled);
        return;
    }
    if (worker_) return;
    provider_ = button == apple_ ? "apple" : "google";
    SetStatus(true, kBrowserPreparing);
    if (connected_) {
        StartJob(api::jkDeviceStart);
    } else {
        pendingJob_ = pjDeviceStart;
        StartJob(api::jkConnect);
    }
}

void TLoginForm::RetryClick() {
    if (worker_ || !client_) return;
    pendingJob_ = pjNone;
    LoadSession();
    SetStatus(true, kConnecting);
    StartJob(api::jkConnect);
}

void TLoginForm::PollTimerTick() {
    if (browserSignInActive_ && !worker_ && !deviceCode_.empty()) StartJob(api::jkDevicePoll);
}

void TLoginForm::LinkClick(skin::TSkinLabel* link) {
    if (link == signUp_)
        ui::OpenUrl(baseUrl_ + kSignUpPath);
    else if (link == passwordLink_)
        ui::OpenUrl(baseUrl_ + kPasswordResetPath);
    else
        ui::OpenUrl(SourceLinkUrl(link->Tag, baseUrl_));
}

// --- jobs ---

void TLoginForm::StartJob(api::TJobKind kind) {
    if (worker_) return;
    if (!client_) {
        SetStatus(false, kIdle);
        return;
    }
    auto* w = new api::TChatWorker(client_.get(), kind);
    switch (kind) {
        case api::jkLogin:
            w->Login = TrimControls(emailEdit_->Text());
            w->Password = passwordEdit_->Text();
            break;
        case api::jkDevicePoll:
            w->Code = deviceCode_;
            break;
        case api::jkVerifyCode:
            w->Code = emailCode_;
            break;
        default:
            break;
    }
    w->OnTerminate = [this](ui::Thread* t) { WorkDone(*static_cast<api::TChatWorker*>(t)); };
    worker_ = w;
    w->Start();
}

void TLoginForm::WorkDone(api::TChatWorker& w) {
    worker_ = nullptr;
    try {
        HandleResult(w);
    } catch (...) {
        SetStatus(false, kUnexpected);
    }
}

void TLoginForm::HandleResult(api::TChatWorker& w) {
    switch (w.JobKind) {
        case api::jkConnect:
            if (w.Ok) {
                connected_ = true;
                SetOfflineView(false);
                if (savedSessionToCheck_) {
                    savedSessionToCheck_ = false;
                    SetStatus(true, kCheckingSaved);
                    StartJob(api::jkSessionCheck);
                } else if (pendingJob_ != pjNone) {
                    const TPendingJob job = pendingJob_;
                    pendingJob_ = pjNone;
                    StartJob(job == pjLogin ? api::jkLogin : api::jkDeviceStart);
                } else {
                    SetStatus(false, kIdle);
                }
            } else {
                pendingJob_ = pjNone;
                if (!w.Offline) {
                    SetOfflineView(false);
                    SetStatus(false, w.Error + kConnectRetrySuffix);
                } else if (offlineShown_) {
                    SetStatus(false, kStillOffline);
                } else {
                    SetOfflineView(true);
                    SetStatus(false, w.Error);
                }
            }
            break;
        case api::jkLogin:
            if (w.Ok)
                EmailCodeCheck(w.User);
            else
                SetStatus(false, w.Error);
            break;
        case api::jkSessionCheck:
            if (w.Ok && w.User.authenticated) {
                EmailCodeCheck(w.User);
            } else if (w.Ok) {
                app::ClearSavedSession();
                SetStatus(false, kSavedExpired);
            } else {
                if (w.Offline) SetOfflineView(true);
                SetStatus(false, w.Error);
            }
            break;
        case api::jkDeviceStart:
            if (w.Ok) {
                deviceCode_ = w.DeviceCode;
                browserSignInActive_ = true;
                pollFailures_ = 0;
                (provider_ == "apple" ? apple_ : google_)->SetCaption("Отказ");
                SetStatus(true, kBrowserWaiting);
                pollTimer_->SetEnabled(true);
                ui::OpenUrl(ApprovalUrl(w.DeviceUrl, provider_));
            } else {
                SetStatus(false, w.Error);
            }
            break;
        case api::jkDevicePoll:
            if (!browserSignInActive_) break;
            if (w.Ok && w.PollStatus == "approved") {
                AcceptSession(w.User);
            } else if (w.Ok && w.PollStatus == "pending") {
                if (pollFailures_ > 0) ShowStatusText(kBrowserWaiting);
                pollFailures_ = 0;
            } else if (w.PollStatus == "unknown") {
                StopBrowserSignIn(kCodeExpired);
            } else if (w.Ok) {
                StopBrowserSignIn(kRefused);
            } else {
                ++pollFailures_;
                if (pollFailures_ < kMaxPollFailures)
                    ShowStatusText(kPollRetry);
                else
                    StopBrowserSignIn(w.Error);
            }
            break;
        case api::jkVerifyCode:
            if (w.Ok)
                AcceptSession(w.User);
            else
                CodePrompt(w.Error + kCodePromptAgainSuffix);
            break;
        case api::jkResendCode:
            CodePrompt(kCodePromptNew);
            break;
        default:
            break;
    }
}

void TLoginForm::EmailCodeCheck(const api::TUserInfo& user) {
    if (user.mfa_required)
        CodePrompt(kCodePromptFirst);
    else
        AcceptSession(user);
}

void TLoginForm::CodePrompt(const std::string& prompt) {
    std::string value;
    if (!ui::InputQuery(kCodeCaption, prompt, value)) {
        SetStatus(false, kCodeCancelled);
        return;
    }
    emailCode_ = TrimControls(value);
    if (!emailCode_.empty()) {
        SetStatus(true, kCheckingCode);
        StartJob(api::jkVerifyCode);
    } else {
        SetStatus(true, kSendingCode);
        StartJob(api::jkResendCode);
    }
}

void TLoginForm::StopBrowserSignIn(const std::string& message) {
    browserSignInActive_ = false;
    pollFailures_ = 0;
    deviceCode_.clear();
    pollTimer_->SetEnabled(false);
    RestoreProviderCaptions();
    SetStatus(false, message);
}

// --- accepting the session ---

void TLoginForm::AcceptSession(const api::TUserInfo& user) {
    pollTimer_->SetEnabled(false);
    browserSignInActive_ = false;
    RestoreProviderCaptions();
    acceptedUser_ = user;
    if (acceptedUser_.agreement_required && !ConsentStep()) return;
    try {
        app::SaveSession(*client_, acceptedUser_);
    } catch (const std::exception&) {
        // A settings file that cannot be written costs the next start its
        // saved session, not this sign-in.
    }
    std::unique_ptr<api::TVandrilexClient> client = std::move(client_);
    if (OnHandOver) OnHandOver(std::move(client), acceptedUser_);
    ui::App().ProcessMessages();
    Hide();
}

bool TLoginForm::ConsentStep() {
    api::TAiConsent consent;
    std::string message;
    if (api::GetAgreement(*client_, consent, message)) {
        if (TConsentForm::Execute(*client_, consent)) return true;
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
