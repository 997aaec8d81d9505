// TConversation: the window's conversation — its job slot (one job at a
// time, every completion through JobDone), sending and stopping a question,
// the streamed and the final answer, a wrong security code, loading the
// security code image, and a new or loaded conversation with its history.
//
// The window owns the client and the controls; the conversation reaches them
// through its host and the controls it is bound to. It uses the window's
// attachments, as-of date, suggestions and fill flow while a question goes
// out and its answer comes back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/chatworker.h"
#include "api/jobs.h"
#include "api/records.h"
#include "chat/chatview.h"

namespace api {
class TVandrilexClient;
}  // namespace api

namespace ui {
class Edit;
class Memo;
class Picture;
}  // namespace ui

namespace chat {

class TAttachmentTray;
class TAsOfDate;
class TFillFlow;
class TSuggestions;

inline constexpr const char* kBusyMessage =
    "Изчакайте да приключи текущата операция, после опитайте пак.";
inline constexpr const char* kTypingText = "Vandrilex пише…";
// The info bubble a session and every new conversation start with.
inline constexpr const char* kWelcomeText =
    "Здравейте! Задайте правен въпрос. Преди всяко изпращане въведете кода за сигурност от "
    "картинката долу. Натиснете картинката за нов код.\n\nVandrilex („Вандрилекс“) не е "
    "държавна институция и не представлява държавен орган. Текстовете са от официалните "
    "източници; правно обвързващ е обнародваният там текст. Връзки към тях: меню → "
    "„Официални източници“.";
inline constexpr const char* kStoppedMark = "(спряно)";
// The cursor appended to the answer while it streams.
inline constexpr const char* kStreamCursor = " ▌";
// Sources shown under one answer at most.
inline constexpr int kMaxSourceRows = 10;

class TConversation {
public:
    // What the conversation needs from its window.
    struct THost {
        // The window's client; nullptr without a session.
        std::function<api::TVandrilexClient*()> client;
        // The client is lent to a modal window that calls the service with it.
        std::function<bool()> lent;
        std::function<void(const std::string& text)> status;
        // The status line's text as shown now.
        std::function<std::string()> shownStatus;
        // The window's busy look on or off, with text in the status line.
        std::function<void(bool busy, const std::string& text)> busy;
        // Asking() changed: the send button follows.
        std::function<void()> sendButton;
        std::function<void(const std::string& title)> title;
        // The history or the view changed: the bulb and the bottom bar follow.
        std::function<void()> relayout;
        // A row of an answer's sources bubble was clicked.
        TSourceEvent source;
        // An answer ended: ok with its text, or failed with the error.
        std::function<void(bool ok, const std::string& answer, const std::string& error)>
            answerEnded;
    };
    // The window's parts a question and its answer go through.
    struct TParts {
        TAttachmentTray& attachments;
        TAsOfDate& asOf;
        TSuggestions& suggestions;
        TFillFlow& fill;
    };

    TConversation(THost host, TParts parts);
    ~TConversation();
    TConversation(const TConversation&) = delete;
    TConversation& operator=(const TConversation&) = delete;

    // The window's controls, once they exist (owned by the window).
    void Bind(TChatView* view, ui::Memo* question, ui::Edit* code, ui::Picture* captcha);

    // ---- the job slot ----
    // A job is running in the slot.
    bool Busy() const { return jobs_.Busy(); }
    // A job runs or the client is lent: no other call may use the client now.
    bool ClientBusy() const { return jobs_.Busy() || host_.lent(); }
    // Starts job in the slot with status as busy text; false when the client
    // is busy or missing (job is then dropped unstarted).
    bool RunJob(std::unique_ptr<api::TChatWorker> job, const std::string& status);
    // The completion closure of a job: the busy state ends, then handle runs
    // (a fault in it is logged under name and shown in the status line).
    template <class T>
    api::TDone<T> JobDone(const char* name, std::function<void(api::TReply<T>&)> handle);
    // Joins a running job (abort, join, free; its completion never runs) and
    // forgets the question in flight. The client must still exist.
    void Join();

    // ---- a question ----
    // Sends the question box's text with the typed code, or stops the answer
    // in flight.
    void Send();
    bool Asking() const { return asking_; }
    bool StopRequested() const { return stopRequested_; }
    // A new conversation that asks question about a library document.
    void AskAboutDocument(const std::string& docToken, const std::string& question);

    // ---- the security code ----
    void ReloadCaptcha();
    void LoadCaptcha(const std::string& status);
    // The job in the slot is the security code.
    bool CaptchaLoading() const { return captchaLoading_; }

    // ---- the conversation ----
    // Empty, without a status: a session starts.
    void Reset();
    void NewChat();
    // Adds the welcome bubble.
    void Welcome();
    void LoadConversation(const std::string& token, const std::string& title,
                          const api::TChatMsgArray& messages);
    // The saved conversation was deleted: the next question starts a new one.
    void ForgetChatToken() { chatToken_.clear(); }
    // Oldest first; the question in flight is not in it.
    const api::TChatMsgArray& History() const { return history_; }
    const std::string& ChatToken() const { return chatToken_; }
    const std::string& DocToken() const { return docToken_; }
    const std::string& LastQuestion() const { return lastQuestion_; }
    // The files sent with the last question (a fill flow may follow).
    const std::vector<std::string>& SentAttachments() const { return sentAttachments_; }

    // Shows a refusal or stop message that the next security code's statuses
    // leave standing for a few seconds.
    void HoldStatus(const std::string& text);
    // The held message is still shown and still within its time.
    bool StatusHeld() const;

private:
    void JobEnded(const char* name, const std::function<void()>& handle);
    void AskProgress(const api::TAskProgress& progress);
    void AskDone(api::TAskResult& result, const api::TAskProgress& last);
    void HandleAsk(const api::TAskResult& result);
    void ShowAnswer(const api::TAskResult& result);
    void HandleStopped(const api::TAskResult& result, const std::string& liveText);
    void CaptchaDone(api::TReply<std::string>& reply);
    // Empties history, view and bubbles; the as-of date goes, the caption
    // becomes title's.
    void Restart(const std::string& title);
    void ForgetBubbles();

    THost host_;
    TParts parts_;
    TChatView* view_ = nullptr;
    ui::Memo* question_ = nullptr;
    ui::Edit* code_ = nullptr;
    ui::Picture* captcha_ = nullptr;

    api::TJobSlot jobs_;
    bool captchaLoading_ = false;
    api::TChatMsgArray history_;
    std::string chatToken_;
    std::string docToken_;
    std::string lastQuestion_;
    std::vector<std::string> sentAttachments_;
    TChatBubble* botBubble_ = nullptr;
    TChatBubble* userBubble_ = nullptr;
    bool asking_ = false;
    bool stopRequested_ = false;
    std::string heldStatus_;
    std::int64_t heldUntilMs_ = 0;  // steady clock
};

template <class T>
api::TDone<T> TConversation::JobDone(const char* name,
                                     std::function<void(api::TReply<T>&)> handle) {
    return [this, name, handle = std::move(handle)](api::TReply<T>& r) {
        JobEnded(name, [&] { handle(r); });
    };
}

}  // namespace chat
