// TLoginForm: the first window of the program. It connects to the service,
// signs the user in (saved session, password with e-mail code, or browser
// approval), runs the consent step when the service asks for it, saves the
// session and hands the client over to the chat window. It stays alive,
// hidden, for the whole run and hosts the single-instance timer.
//
// Every service call of the sign-in runs as a typed job (api/jobs.h) on the
// window's own client, one at a time in the window's job slot; its *Done
// handler reads the result on the GUI thread. The consent step and the
// settings store run only from those handlers, after the job has ended.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "api/chatworker.h"
#include "api/jobs.h"
#include "api/userinfo.h"
#include "ui/form.h"

namespace api {
class TVandrilexClient;
}
namespace skin {
class TSkinButton;
class TSkinLabel;
class TSkinPanel;
class TSkinPicture;
}  // namespace skin
namespace ui {
class Edit;
class Timer;
}  // namespace ui

namespace forms {

struct TLoginLayout;

// The job that waits for the connect call.
enum class TPendingJob { None, Login, DeviceStart };

// Interval of the browser sign-in poll and of the single-instance channel.
inline constexpr int kPollIntervalMs = 2500;
inline constexpr int kChannelIntervalMs = 400;
// Failed polls in a row that end a browser sign-in.
inline constexpr int kMaxPollFailures = 4;

class TLoginForm : public ui::Form {
public:
    // When the window loads a saved session and starts connecting: at once,
    // or when the program calls BeginChecks (after the first frame, so that
    // neither the keyring nor the connection holds up the first paint).
    enum class TStart { AtOnce, Deferred };
    // FormCreate: builds the window, creates the client and, with
    // TStart::AtOnce, begins the checks.
    explicit TLoginForm(TStart start = TStart::AtOnce);
    ~TLoginForm() override;

    // Set by the program; creates the one chat window if needed, calls its
    // StartSession(client, user) and shows it.
    std::function<void(std::unique_ptr<api::TVandrilexClient>, const api::TUserInfo&)> OnHandOver;
    // Loads a saved session and starts connecting; only the first call counts.
    void BeginChecks();
    // Called by the chat window after sign-out: a new client, connecting again.
    void RestartSignIn();

    // Handlers of the window's controls and timers.
    void SignInClick();
    void ProviderClick(skin::TSkinButton* button);
    void RetryClick();
    void PollTimerTick();

    // State, for the chat window and for tests.
    api::TVandrilexClient* Client() const { return client_.get(); }
    bool Busy() const { return jobs_.Busy(); }
    bool Connected() const { return connected_; }
    bool OfflineShown() const { return offlineShown_; }
    bool BrowserSignInActive() const { return browserSignInActive_; }
    bool SavedSessionToCheck() const { return savedSessionToCheck_; }
    TPendingJob PendingJob() const { return pendingJob_; }
    const std::string& DeviceCode() const { return deviceCode_; }
    const std::string& Provider() const { return provider_; }
    int PollFailures() const { return pollFailures_; }
    const api::TUserInfo& AcceptedUser() const { return acceptedUser_; }
    std::string StatusText() const;
    // Shows text in the status line, grown (with the window) to hold it whole.
    void ShowStatusText(const std::string& text);

    // The controls.
    skin::TSkinPicture* Logo() const { return logo_; }
    skin::TSkinLabel* TitleLabel() const { return title_; }
    skin::TSkinPanel* EmailField() const { return emailField_; }
    skin::TSkinPanel* PasswordField() const { return passwordField_; }
    ui::Edit* EmailEdit() const { return emailEdit_; }
    ui::Edit* PasswordEdit() const { return passwordEdit_; }
    skin::TSkinButton* SignInButton() const { return signIn_; }
    skin::TSkinLabel* DividerLabel() const { return divider_; }
    skin::TSkinButton* AppleButton() const { return apple_; }
    skin::TSkinButton* GoogleButton() const { return google_; }
    skin::TSkinLabel* SignUpLink() const { return signUp_; }
    skin::TSkinLabel* PasswordLink() const { return passwordLink_; }
    skin::TSkinLabel* StatusLabel() const { return status_; }
    skin::TSkinLabel* DisclaimerLabel() const { return disclaimer_; }
    skin::TSkinLabel* SourceLink(int i) const { return sources_[static_cast<std::size_t>(i)]; }
    skin::TSkinLabel* AllSourcesLink() const { return allSources_; }
    skin::TSkinLabel* OfflineTitle() const { return offlineTitle_; }
    skin::TSkinLabel* OfflineText() const { return offlineText_; }
    skin::TSkinButton* RetryButton() const { return retry_; }
    ui::Timer* PollTimer() const { return pollTimer_.get(); }
    ui::Timer* ChannelTimer() const { return channelTimer_.get(); }

protected:
    void DoShow() override;

private:
    // loginform_view.cpp
    void BuildLayout();
    void BuildLinks(const TLoginLayout& l);
    void BuildOfflineView(const TLoginLayout& l, ui::TColor bg);
    void SetStatus(bool busy, const std::string& text);
    void OpenLink(const std::string& url);
    void SetOfflineView(bool on);
    void RestoreProviderCaptions();

    // loginform.cpp
    void FormDestroy();
    // The job slot takes a job only with a client and no job running.
    bool CanStart();
    template <class T>
    api::TDone<T> Handler(void (TLoginForm::*handle)(api::TReply<T>&));
    void StartConnect();
    void StartLogin();
    void StartSessionCheck();
    void StartDeviceStart();
    void StartDevicePoll();
    void StartVerifyCode();
    void StartResendCode();
    void ConnectDone(api::TReply<api::TConnectState>& r);
    void LoginDone(api::TReply<api::TUserInfo>& r);
    void SessionCheckDone(api::TReply<api::TSessionState>& r);
    void DeviceStartDone(api::TReply<api::TDeviceStartState>& r);
    void DevicePollDone(api::TReply<api::TDevicePollState>& r);
    void VerifyCodeDone(api::TReply<api::TUserInfo>& r);
    void ResendCodeDone(api::TReply<api::TNoValue>& r);
    void EmailCodeCheck(const api::TUserInfo& user);
    void CodePrompt(const std::string& prompt);
    void StopBrowserSignIn(const std::string& message);
    void AcceptSession(const api::TUserInfo& user);
    bool ConsentStep();
    void LoadSession();
    bool checksBegun_ = false;

    std::unique_ptr<api::TVandrilexClient> client_;
    api::TJobSlot jobs_;  // after client_: joined before the client goes
    std::string baseUrl_;
    bool connected_ = false;
    bool savedSessionToCheck_ = false;
    TPendingJob pendingJob_ = TPendingJob::None;
    bool offlineShown_ = false;
    bool browserSignInActive_ = false;
    std::string deviceCode_;
    std::string provider_;
    int pollFailures_ = 0;
    std::string emailCode_;
    api::TUserInfo acceptedUser_;
    bool destroyed_ = false;

    skin::TSkinPicture* logo_ = nullptr;
    skin::TSkinLabel* title_ = nullptr;
    skin::TSkinPanel* emailField_ = nullptr;
    skin::TSkinPanel* passwordField_ = nullptr;
    ui::Edit* emailEdit_ = nullptr;
    ui::Edit* passwordEdit_ = nullptr;
    skin::TSkinButton* signIn_ = nullptr;
    skin::TSkinLabel* divider_ = nullptr;
    skin::TSkinButton* apple_ = nullptr;
    skin::TSkinButton* google_ = nullptr;
    skin::TSkinLabel* signUp_ = nullptr;
    skin::TSkinLabel* passwordLink_ = nullptr;
    skin::TSkinLabel* status_ = nullptr;
    skin::TSkinLabel* disclaimer_ = nullptr;
    std::array<skin::TSkinLabel*, 3> sources_{};
    skin::TSkinLabel* allSources_ = nullptr;
    skin::TSkinLabel* offlineTitle_ = nullptr;
    skin::TSkinLabel* offlineText_ = nullptr;
    skin::TSkinButton* retry_ = nullptr;
    std::unique_ptr<ui::Timer> pollTimer_;
    std::unique_ptr<ui::Timer> channelTimer_;
};

// The one sign-in window (nullptr before start-up created it and after it went).
TLoginForm* LoginForm();

// Trims leading and trailing characters with codes below 33.
std::string TrimControls(const std::string& s);

// Status texts of the sign-in window.
namespace loginmsg {
inline constexpr const char* kConnecting = "Свързване със сървъра…";
inline constexpr const char* kIdle = "Въведете имейл и парола или използвайте Google.";
inline constexpr const char* kEmptyField = "Въведете имейл и парола.";
inline constexpr const char* kSigningIn = "Влизане…";
inline constexpr const char* kCheckingSaved = "Проверка на запазения вход…";
inline constexpr const char* kSavedExpired = "Запазената сесия е изтекла — влезте отново.";
inline constexpr const char* kConnectRetrySuffix = " Опитайте пак с бутоните долу.";
inline constexpr const char* kStillOffline =
    "Все още няма връзка със сървъра. Проверете мрежата и опитайте пак.";
inline constexpr const char* kBrowserPreparing = "Подготовка на входа през браузъра…";
inline constexpr const char* kBrowserWaiting = "Довършете входа в браузъра и одобрете. Изчакване…";
inline constexpr const char* kPollRetry = "Проблем с връзката — нов опит…";
inline constexpr const char* kCodeExpired = "Кодът за вход изтече. Опитайте отново.";
inline constexpr const char* kRefused = "Входът беше отказан или изтече. Опитайте отново.";
inline constexpr const char* kBrowserCancelled = "Входът през браузъра беше отказан.";
inline constexpr const char* kCheckingCode = "Проверка на кода…";
inline constexpr const char* kSendingCode = "Изпращане на нов код…";
inline constexpr const char* kCodeCancelled =
    "Входът изисква код от имейла. Натиснете „Вход“, за да опитате отново.";
inline constexpr const char* kConsentDeclined =
    "Без съгласие не може да се ползват функциите с изкуствен интелект.";
inline constexpr const char* kConsentNotLoaded =
    "Съгласието за обработка не се зареди. Опитайте отново.";
inline constexpr const char* kUnexpected = "Възникна грешка. Опитайте пак.";
inline constexpr const char* kCodeCaption = "Потвърждение на входа";
inline constexpr const char* kCodePromptFirst =
    "Изпратихме код за вход на имейла ви. Въведете го (празно = нов код):";
inline constexpr const char* kCodePromptNew = "Изпратихме нов код на имейла ви. Въведете го:";
inline constexpr const char* kCodePromptAgainSuffix =
    " Въведете кода отново (или оставете празно за нов код):";
}  // namespace loginmsg

}  // namespace forms
