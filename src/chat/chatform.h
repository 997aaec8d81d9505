// TChatForm: the main window once a user is signed in — the top bar with the
// menu, the conversation view, the question box with the security code, the
// as-of date and the attachments, and the footer with the status line.
//
// One class behind this header, its implementation split by concern:
//   chatform_build.cpp       building the controls and wiring their events
//   chatform_layout.cpp      window events, layout, geometry, session start,
//                            exception handler
//   conversation.{h,cpp}     TConversation: the job slot, sending and
//                            stopping, the answer, the captcha, new and
//                            loaded conversations
//   fillflow.{h,cpp}         TFillFlow: the needs-input form and filling
//   attachtray.{h,cpp}       TAttachmentTray: attachments and their chips
//   chatform_menu.cpp        the main menu, the history and documents
//                            windows, suggestions, the update bar
//   chatform_account.cpp     sign-out, account deletion, the start-up
//                            document, the report of an answer
//   chatform_sources.cpp     bubble clicks: law text, court act, download
//   asofpart.{h,cpp}         TAsOfDate: the as-of date field and banner
//
// Everything runs on the GUI thread. At most one job (a typed job on the
// window's client) runs at a time; the conversation's job slot is the busy
// marker, and no call outside the job slot touches the client while it is
// set. The state is private; the parts keep their own, and tests read it
// through the accessors. See README.md here for who calls whom.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/chatworker.h"
#include "api/inputform.h"
#include "api/jobs.h"
#include "api/records.h"
#include "api/userinfo.h"
#include "chat/asofpart.h"
#include "chat/attachtray.h"
#include "chat/conversation.h"
#include "chat/fillflow.h"
#include "chat/suggestions.h"
#include "chat/versioncheck.h"
#include "ui/form.h"

namespace api {
class TVandrilexClient;
}  // namespace api

namespace ui {
class Canvas;
class Edit;
class Memo;
class Picture;
class Timer;
}  // namespace ui

namespace skin {
class TSkinPanel;
class TSkinButton;
class TSkinIconButton;
class TSkinLabel;
class TSkinBulb;
class TSkinScrollBar;
class TSkinPopup;
}  // namespace skin

namespace forms {
enum class TDocumentsStart;
}  // namespace forms

namespace chat {

class TChatView;
class TChatBubble;

// The caption without a conversation title (the host name follows in
// parentheses).
inline constexpr const char* kDefaultCaption = "Vandrilex — правен асистент";
inline constexpr const char* kDisclaimerText =
    "Разговаряте с изкуствен интелект, а не с човек. Отговорите са информативни и не "
    "представляват правен съвет.";

// Design sizes of the window (before ScalePx).
inline constexpr int kFormWidth = 470;
inline constexpr int kFormHeight = 640;
inline constexpr int kMinFormWidth = 380;
inline constexpr int kMinFormHeight = 420;

// The main menu's commands; the values are the menu items' ids.
enum class TMenuCommand {
    NewChat = 0,
    History = 1,
    SignOut = 2,
    About = 3,
    CloseApp = 4,
    Documents = 5,
    PhotosToDocument = 6,
    DeleteAccount = 7,
    OfficialSources = 8,
    AppearanceDark = 9,
    AppearanceLight = 10,
    AppearanceSystem = 11,
    ToggleNotifications = 12,
    ToggleSpellCheck = 13,
};

class TChatForm : public ui::Form {
public:
    TChatForm();
    ~TChatForm() override;

    // ---- window events (chatform_layout.cpp) ----
    void FormCreate();
    void FormShow();
    void PlaceFocus();
    void FormResize();
    void FormChangeBounds();
    void FormDestroy();
    void FormActivate();
    void FormClose(ui::CloseAction& action);
    // The application-wide handler of escaping exceptions while this window lives.
    void HandleAppException(std::exception_ptr e);

    // ---- session and chrome (chatform_layout.cpp) ----
    // Takes over the signed-in client and resets the window for the user.
    void StartSession(std::unique_ptr<api::TVandrilexClient> client, const api::TUserInfo& user);
    void SetStatus(const std::string& text);
    void SetBusy(bool busy, const std::string& text);
    void UpdateSendButton();
    // title + " — Vandrilex", or the default caption for an empty title.
    void SetTitle(const std::string& title);
    std::string DefaultCaption() const;
    // The service host shown in the default caption.
    std::string ServiceHost() const;
    void LayoutTopBar();
    void LayoutUpdateBar();
    void LayoutBottomBar();
    void LayoutFooter();
    // Mirrors the memo's native vertical adjustment in QuestionScrollBar.
    void SyncMemoScrollBar();
    void QuestionScrollBarScroll(int position);
    void MemoKeyDown(int& key, ui::ShiftState shift);
    void MemoMouseWheel(int delta, bool& handled);
    // The field line height: text height of "Ащj" at the field font size.
    int FieldLineHeight();
    void RestoreGeometry();

    // ---- the conversation and the job slot (chat/conversation.h) ----
    TConversation& Conversation() { return conversation_; }
    const TConversation& Conversation() const { return conversation_; }

    // ---- needs-input form and filling (chat/fillflow.h) ----
    TFillFlow& Fill() { return fill_; }

    // ---- attachments (chat/attachtray.h) ----
    TAttachmentTray& Attachments() { return attachTray_; }
    // Files dropped on the window join the attachments while no job runs.
    void FormDropFiles(const std::vector<std::string>& files);

    // ---- main menu (chatform_menu.cpp), account flows (chatform_account.cpp),
    //      bubble clicks (chatform_sources.cpp) ----
    void ShowMainMenu();
    void MenuCommand(TMenuCommand command);
    void OpenHistory();
    void OpenDocuments(forms::TDocumentsStart start);
    void AskDocumentCheck(const std::string& token, const std::string& name);
    void CheckStartupDocument();
    void OpenOfficialSources();
    void SignOut();
    void FinishSignOut();
    void RunAccountDeletion();
    void SourceClicked(TChatBubble* bubble, const std::string& law, const std::string& ref,
                       const std::string& kind, const std::string& docId);
    void OpenLawArticle(const std::string& law, const std::string& ref);
    void OpenCourtAct(const std::string& docId, const std::string& title);
    void ReportAnswer(const std::string& text, const std::string& question);
    void DownloadAnswer(const std::string& content, const std::string& format);
    void LawTextDone(api::TReply<api::TLawText>& reply, const std::string& asOf);
    void CaseTextDone(api::TReply<api::TCaseText>& reply, const std::string& title);
    void SuggestDone(api::TReply<std::vector<std::string>>& reply);
    void RefreshSuggestBulb();
    void SuggestClick();
    void ShowSuggestions();
    void SuggestionChosen(int id);
    const TVersionCheck& VersionCheck() const { return versionCheck_; }
    const TSuggestions& Suggestions() const { return suggestions_; }
    void StartVersionCheck();
    void ShowUpdate(const std::string& version);
    void UpdateLinkClick();
    void UpdateCloseClick();

    // ---- as-of date (chat/asofpart.h) ----
    TAsOfDate& AsOf() { return asOf_; }

    // ---- controls (built by FormCreate, owned by their parents) ----
    TChatView* ChatView = nullptr;
    skin::TSkinPanel* TopBar = nullptr;
    skin::TSkinIconButton* MenuButton = nullptr;
    skin::TSkinIconButton* NewChatButton = nullptr;
    skin::TSkinLabel* UserLabel = nullptr;
    skin::TSkinPanel* UpdateBar = nullptr;
    skin::TSkinLabel* UpdateLabel = nullptr;
    skin::TSkinLabel* UpdateLink = nullptr;
    skin::TSkinIconButton* UpdateCloseButton = nullptr;
    skin::TSkinPanel* BottomBar = nullptr;
    ui::Picture* CaptchaImage = nullptr;
    skin::TSkinLabel* CodeLabel = nullptr;
    skin::TSkinPanel* CodePanel = nullptr;
    ui::Edit* CodeEdit = nullptr;
    skin::TSkinPanel* AttachPanel = nullptr;
    skin::TSkinLabel* AttachTitle = nullptr;
    skin::TSkinPanel* AsOfBanner = nullptr;
    skin::TSkinLabel* AsOfLabel = nullptr;
    skin::TSkinLabel* AsOfTodayLink = nullptr;
    skin::TSkinLabel* DateLabel = nullptr;
    skin::TSkinPanel* DatePanel = nullptr;
    ui::Edit* DateEdit = nullptr;
    skin::TSkinIconButton* AttachButton = nullptr;
    skin::TSkinPanel* QuestionPanel = nullptr;
    ui::Memo* QuestionMemo = nullptr;
    skin::TSkinScrollBar* QuestionScrollBar = nullptr;
    skin::TSkinButton* SendButton = nullptr;
    skin::TSkinBulb* SuggestBulb = nullptr;
    std::unique_ptr<skin::TSkinPopup> MainMenu;
    std::unique_ptr<skin::TSkinPopup> SuggestMenu;
    skin::TSkinPanel* Footer = nullptr;
    skin::TSkinLabel* DisclaimerLabel = nullptr;
    skin::TSkinLabel* StatusLabel = nullptr;

    // ---- window state, read by the parts' tests ----
    api::TVandrilexClient* Client() const { return client.get(); }
    const api::TUserInfo& User() const { return user; }
    bool ClientLent() const { return clientLent; }
    bool GeometryTracking() const { return geometryTracking; }
    // The last normal-state bounds, saved on close.
    const ui::Rect& NormalBounds() const { return normalBounds; }

    // ---- menu, attachments and as-of date ----
    // The history and documents windows; tests replace them. Default:
    // forms::THistoryForm::Execute and forms::TDocumentsForm::Execute.
    using THistoryRunner =
        std::function<bool(api::TVandrilexClient& client, std::string& currentToken,
                           std::string& token, std::string& title, api::TChatMsgArray& messages)>;
    // An empty runner brings the default back.
    static void SetHistoryRunner(THistoryRunner runner);
    // 1 when a document was chosen for the legality check (token, name set).
    using TDocumentsRunner = std::function<int(api::TVandrilexClient& client, std::string& token,
                                               std::string& name, forms::TDocumentsStart start)>;
    static void SetDocumentsRunner(TDocumentsRunner runner);
    // The report window; tests replace it. Default: forms::TReportForm::Execute.
    using TReportRunner = std::function<bool(std::string& kind, std::string& note)>;
    static void SetReportRunner(TReportRunner runner);
    // The question asked about a library document.
    static std::string LegalityQuestion(const std::string& name);
    // The update bar's text for a newer version.
    static std::string UpdateText(const std::string& version);

private:
    // chatform_build.cpp: FormCreate's steps.
    void BuildTopBars();
    void BuildCodeDateAndAttachments();
    void BuildQuestionRow();
    void BuildFooter();
    void WireWindowEvents();
    // chatform_keys.cpp: shortcuts, tab order, keys of the conversation view.
    void WireKeys();
    void ShortcutKeyDown(int& key, ui::ShiftState shift);
    void ViewKeyDown(int& key, ui::ShiftState shift);
    void FocusQuestion();
    // The main menu after the key's own event, its first item highlighted
    // (F10, Enter or Space on the menu button).
    void ShowMainMenuFromKeys();
    // The theme's field font for the native edits.
    static ui::Font FieldFont();

    // The conversation's job slot, for the menu's and the bubbles' jobs.
    bool ClientBusy() const { return conversation_.ClientBusy(); }
    bool RunJob(std::unique_ptr<api::TChatWorker> job, const std::string& status) {
        return conversation_.RunJob(std::move(job), status);
    }
    template <class T>
    api::TDone<T> JobDone(const char* name, std::function<void(api::TReply<T>&)> handle) {
        return conversation_.JobDone<T>(name, std::move(handle));
    }

    // Waits for the session's first security code before the start-up
    // document is checked.
    std::shared_ptr<ui::Timer> startupDocTimer;
    std::unique_ptr<api::TVandrilexClient> client;
    api::TUserInfo user;
    // The client is lent to a modal window (history, documents) that calls the
    // service with it, from the GUI thread or from a worker of its own.
    bool clientLent = false;
    ui::Rect normalBounds;
    ui::Canvas* measureBitmap = nullptr;  // measuring only; not owned
    bool geometryTracking = false;
    bool firstShowDone = false;
    bool created = false;  // the controls exist

    TAttachmentTray attachTray_;
    TAsOfDate asOf_;
    TVersionCheck versionCheck_;
    TSuggestions suggestions_;
    // The bulb was pressed from the keyboard: the list opens on its first item.
    bool suggestByKeys_ = false;
    TFillFlow fill_;
    // After the parts it uses; its slot is joined before the client goes.
    TConversation conversation_;
    bool layingOut_ = false;  // LayoutBottomBar is running
};

// The one chat window, or nullptr before it was created (and after it went).
TChatForm* ChatForm();
// Creates the chat window once and returns it.
TChatForm* EnsureChatForm();

}  // namespace chat
