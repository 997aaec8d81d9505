// TConversation: the job slot, sending and stopping a question, the streamed
// and the final answer, the security code, a new chat and a loaded
// conversation.
#include "chat/conversation.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "api/ask.h"
#include "api/client.h"
#include "api/diaglog.h"
#include "api/json.h"
#include "chat/asof.h"
#include "chat/asofpart.h"
#include "chat/attachtray.h"
#include "chat/chatform_geometry.h"
#include "chat/fillflow.h"
#include "chat/plaintext.h"
#include "chat/suggestions.h"
#include "ui/accessible.h"
#include "ui/edit.h"
#include "ui/exception.h"
#include "ui/memo.h"
#include "ui/picture.h"
#include "ui/thread.h"

namespace chat {

namespace {

// fmt must take exactly one int. Output beyond 255 bytes is cut, and a Cyrillic letter takes two
// bytes in UTF-8.
std::string Format(const char* fmt, int n) {
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, n);
    return buf;
}

// Keeps the first kMaxSourceRows sources in their given order. Edition and stale labels are filled
// only for a dated source that is not current; otherwise they keep their defaults.
TSourceRowArray SourceRows(const api::TSourceArray& sources) {
    TSourceRowArray rows;
    for (const api::TSourceInfo& s : sources) {
        if (static_cast<int>(rows.size()) >= kMaxSourceRows) break;
        TSourceRow row;
        row.Law = s.kind == "case_law" ? s.court : s.law;
        row.Ref = s.ref;
        row.Kind = s.kind;
        row.DocId = s.doc_id;
        if (!s.at_date.empty() && !s.is_current) {
            row.Edition = EditionLabel(s.issue, s.at_date);
            row.Stale = StaleLabel(s.stale_by);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// How long a refusal or stop message outlives the next code's statuses: the
// code usually arrives well within a second, before the message was read.
constexpr std::int64_t kHeldStatusMs = 4000;

// A steady clock, so setting the system time neither shortens nor prolongs a held message.
std::int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// parts holds references, so the tray, date, suggestions and fill flow must outlive the
// conversation.
TConversation::TConversation(THost host, TParts parts) : host_(std::move(host)), parts_(parts) {}

// Queued steps hold this conversation; none may run after it went.
TConversation::~TConversation() {
    ui::RemoveAsyncCalls(this);
}

void TConversation::Bind(TChatView* view, ui::Memo* question, ui::Edit* code,
                         ui::Picture* captcha) {
    view_ = view;
    question_ = question;
    code_ = code;
    captcha_ = captcha;
}

// Turns the busy look on only once the job has started. JobEnded turns it off again, so the job's
// completion must pass through there.
bool TConversation::RunJob(std::unique_ptr<api::TChatWorker> job, const std::string& status) {
    if (ClientBusy() || !host_.client() || !jobs_.Start(std::move(job))) return false;
    // After Start: the busy look reads the slot. The completion runs from the
    // main loop, never before this returns.
    host_.busy(true, status);
    return true;
}

// The flags and the busy look are settled before handle runs, so they are right even if it throws.
// Catching everything here also lets AskDone go on to ReloadCaptcha after a failed handler.
void TConversation::JobEnded(const char* name, const std::function<void()>& handle) {
    asking_ = false;
    host_.busy(false, StatusHeld() ? heldStatus_ : std::string());
    try {
        handle();
    } catch (...) {
        api::DiagLog(std::string("WorkDone(") + name + ") EXCEPTION " +
                     ui::ExceptionClassName(std::current_exception()));
        host_.status("Възникна грешка при обработката на отговора.");
    }
}

// A joined job's completion does not run, so the flags that JobEnded, AskDone and CaptchaDone
// would have lowered are lowered here.
void TConversation::Join() {
    jobs_.Join();
    captchaLoading_ = false;
    asking_ = false;
    stopRequested_ = false;
    ForgetBubbles();
}

void TConversation::Send() {
    api::TVandrilexClient* client = host_.client();
    // Tested before ClientBusy, since the running question itself fills the slot. Stopping only
    // sets the flag and aborts; the bubbles and history are settled later, when AskDone sees the
    // flag.
    if (asking_) {
        stopRequested_ = true;
        // One Abort ends the job wherever it is (the job holds the client).
        if (client) client->Abort();
        host_.status("Спиране…");
        return;
    }
    if (!client) return;
    if (ClientBusy()) {
        host_.status(kBusyMessage);
        return;
    }
    const std::string q = api::TrimSpace(question_->Text());
    const std::string code = api::TrimSpace(code_->Text());
    const std::vector<std::string>& files = parts_.attachments.Files();
    if (q.empty() && files.empty()) {
        host_.status("Въведете въпрос или прикачете файл.");
        question_->SetFocus();
        return;
    }
    if (code.empty()) {
        host_.status("Въведете кода за сигурност от картинката.");
        code_->SetFocus();
        return;
    }
    api::TRequestBody body;
    // Nothing has been changed up to here, so a failure leaves the typed question, the code, the
    // attachments and docToken_ in place for another try.
    try {
        body =
            api::BuildAskBody(q, code, chatToken_, history_, files, docToken_, parts_.asOf.Date());
    } catch (const std::exception& e) {
        host_.status(std::string("Файлът не може да се прочете: ") + e.what());
        return;
    }
    // Copied, because files refers to the tray's own list and the tray is cleared when the answer
    // comes, while a fill flow may still need the names.
    sentAttachments_ = files;
    // The body already carries the token, so it goes with one question only.
    docToken_.clear();
    lastQuestion_ = q;

    userBubble_ = view_->AddBubble(TBubbleKind::User, UserBubbleText(q, files));
    botBubble_ = view_->AddBubble(TBubbleKind::Answer, kTypingText);

    question_->SetText({});
    code_->SetText({});
    stopRequested_ = false;
    // Raised before RunJob, so that host_.busy already finds Asking() true; a refused job lowers
    // it again.
    asking_ = true;
    auto job = api::AskStreamJob(
        *client, body, [this](const api::TAskProgress& p) { AskProgress(p); },
        [this](api::TAskResult& r, const api::TAskProgress& last) { AskDone(r, last); });
    if (!RunJob(std::move(job), kTypingText)) asking_ = false;
    host_.sendButton();
}

// NewChat clears docToken_, so the token is set after it. If Send turns back for want of a
// security code, the token and the question text stay for the next press.
void TConversation::AskAboutDocument(const std::string& docToken, const std::string& question) {
    NewChat();
    docToken_ = docToken;
    question_->SetText(question);
    Send();
}

// Each update replaces the whole bubble text rather than appending to it. Progress that comes
// after ForgetBubbles is dropped.
void TConversation::AskProgress(const api::TAskProgress& progress) {
    if (!botBubble_ || !view_) return;
    view_->UpdateBubble(botBubble_, TBubbleKind::Answer,
                        StreamingText(progress.toolLog, progress.liveText));
}

void TConversation::AskDone(api::TAskResult& result, const api::TAskProgress& last) {
    JobEnded("ask", [&] {
        // Read and cleared before the handlers, so an exception cannot carry the stop over to the
        // next question. The flag decides alone: an answer that came in complete after the stop
        // request is still handled as stopped.
        const bool stopped = stopRequested_;
        stopRequested_ = false;
        if (stopped)
            HandleStopped(result, last.liveText);
        else
            HandleAsk(result);
    });
    // Runs after success, refusal, failure and stop alike, since the next question needs a fresh
    // code.
    ReloadCaptcha();
}

void TConversation::HoldStatus(const std::string& text) {
    host_.status(text);
    heldStatus_ = text;
    heldUntilMs_ = SteadyMs() + kHeldStatusMs;
}

// The hold ends by time or as soon as another text is shown. A message set at 10000 ms is held
// while the clock reads less than 14000.
bool TConversation::StatusHeld() const {
    return host_.shownStatus() == heldStatus_ && SteadyMs() < heldUntilMs_;
}

void TConversation::CaptchaDone(api::TReply<std::string>& reply) {
    captchaLoading_ = false;
    std::string failure;
    if (!reply.ok) {
        failure = reply.error + " — натиснете картинката за нов код.";
    } else if (!captcha_->LoadFromBytes(reply.value)) {
        failure = "Кодът за сигурност не може да се покаже — натиснете картинката за нов код.";
    } else {
        // What was typed belonged to the previous picture. After a failed load the box is left as
        // it is.
        code_->SetText({});
        if (!StatusHeld()) host_.status("Въведете кода от картинката и задайте въпрос.");
        return;
    }
    // A failed code matters too: it goes beside a message still being read.
    host_.status(StatusHeld() ? heldStatus_ + " " + failure : failure);
}

// Passing the held message as the busy text keeps it in the status line, so StatusHeld stays true
// while the new code loads.
void TConversation::ReloadCaptcha() {
    LoadCaptcha(StatusHeld() ? heldStatus_ : std::string("Зареждане на нов код за сигурност…"));
}

void TConversation::LoadCaptcha(const std::string& status) {
    api::TVandrilexClient* client = host_.client();
    if (!client) return;
    auto job = api::CaptchaJob(
        *client, JobDone<std::string>("captcha", [this](auto& r) { CaptchaDone(r); }));
    // Setting the flag after the start is in time, because the completion runs from the main loop,
    // after RunJob has returned.
    if (RunJob(std::move(job), status)) captchaLoading_ = true;
}

void TConversation::HandleAsk(const api::TAskResult& r) {
    api::DiagLog(std::string("HandleAsk: Ok=") + (r.ok ? "True" : "False") +
                 " captchaWrong=" + (r.captchaWrong ? "True" : "False") +
                 " answerLen=" + std::to_string(r.answer.size()) +
                 " sources=" + std::to_string(r.sources.size()) + " err=\"" + r.error + "\"");
    // Tested before ok: a wrong code takes both bubbles back and returns the question to its box.
    // The attachments stay in the tray, so sending again needs only the new code.
    if (r.captchaWrong) {
        if (botBubble_) view_->RemoveBubble(botBubble_);
        if (userBubble_) view_->RemoveBubble(userBubble_);
        ForgetBubbles();
        question_->SetText(lastQuestion_);
        HoldStatus(r.error);
    } else if (r.ok) {
        ShowAnswer(r);
    } else {
        // Only the answer bubble goes; the user's question stays above the error.
        if (botBubble_) view_->RemoveBubble(botBubble_);
        view_->AddBubble(TBubbleKind::Error, FailureText(r.error));
        ui::Announce(*view_, "Грешка: " + FailureText(r.error));
        parts_.attachments.Clear();
    }
    ForgetBubbles();
    host_.relayout();
    // The form is shown from the event queue, after the new captcha has been
    // asked for: a fill job started from it would otherwise keep the slot
    // busy, and the next question would carry a used code.
    if (parts_.fill.Pending().present)
        ui::QueueAsyncCall(this, [this] { parts_.fill.RunPending(); });
    // Optional, unlike the other host callbacks used here. A wrong code is reported as not ok, and
    // a stopped answer does not come this way.
    if (host_.answerEnded) host_.answerEnded(r.ok && !r.captchaWrong, r.answer, r.error);
    api::DiagLog("HandleAsk: done");
}

// The question enters the history only now, together with its answer, because Send passes it to
// BuildAskBody apart from the history. A question of files alone has no text and adds no entry of
// its own.
void TConversation::ShowAnswer(const api::TAskResult& r) {
    if (!lastQuestion_.empty()) history_.push_back({"user", lastQuestion_});
    if (!r.files_note.empty()) history_.push_back({"user", r.files_note});
    parts_.attachments.Clear();
    history_.push_back({"assistant", r.answer});
    parts_.suggestions.Forget();
    // A reply without a token leaves the current one in force.
    if (!r.chat_token.empty()) chatToken_ = r.chat_token;
    if (!r.chat_title.empty()) host_.title(r.chat_title);

    api::DiagLog("  -> UpdateBubble(final answer)");
    if (botBubble_)
        view_->UpdateBubble(botBubble_, TBubbleKind::Answer, r.answer);
    else
        view_->AddBubble(TBubbleKind::Answer, r.answer);
    if (!api::TrimSpace(r.answer).empty()) view_->AddDownloadBubble(r.answer);

    const TSourceRowArray rows = SourceRows(r.sources);
    api::DiagLog("  -> AddSourcesBubble(" + std::to_string(rows.size()) + ")");
    if (!rows.empty()) view_->AddSourcesBubble(rows, host_.source);
    if (!r.as_of_notes.empty()) {
        std::vector<std::string> lines;
        for (const api::TAsOfNote& n : r.as_of_notes)
            lines.push_back(OutOfScopeLine(n.law, n.ref, n.missing, n.reliable_from));
        view_->AddBubble(TBubbleKind::Info, OutOfScopeText(lines));
    }
    api::DiagLog("  -> answer finalized");
    ui::Announce(*view_, "Отговор: " + PlainText(r.answer));
    if (r.form.present) {
        api::DiagLog("  -> needs_input: " + std::to_string(r.form.fields.size()) + " field(s)");
        // Only offered here; HandleAsk queues the run. The tray was cleared above, so the files
        // come from the copy made in Send.
        parts_.fill.Offer(r.form, sentAttachments_);
    }
}

// StoppedText returning the bare mark means that nothing had arrived: no download bubble is added,
// but the mark still enters the history as the reply to the question.
void TConversation::HandleStopped(const api::TAskResult& r, const std::string& liveText) {
    const std::string finalText = StoppedText(r.answer, liveText);
    const bool anyText = finalText != kStoppedMark;
    if (botBubble_) view_->UpdateBubble(botBubble_, TBubbleKind::Answer, finalText);
    if (anyText) view_->AddDownloadBubble(finalText);
    if (!lastQuestion_.empty()) history_.push_back({"user", lastQuestion_});
    history_.push_back({"assistant", finalText});
    parts_.suggestions.Forget();
    parts_.attachments.Clear();
    ForgetBubbles();
    host_.relayout();
    // Held, so the message outlasts the code that AskDone loads next.
    HoldStatus("Спряно.");
}

void TConversation::ForgetBubbles() {
    botBubble_ = nullptr;
    userBubble_ = nullptr;
}

// The bubble pointers are dropped right after Clear, which takes their bubbles out of the view.
// docToken_ is not touched, so callers clear it themselves.
void TConversation::Restart(const std::string& title) {
    history_.clear();
    parts_.suggestions.Forget();
    if (view_) view_->Clear();
    ForgetBubbles();
    chatToken_.clear();
    parts_.asOf.Set({});
    host_.title(title);
}

// Lowers the flags without ending a running job; that is Join's work.
void TConversation::Reset() {
    Restart({});
    docToken_.clear();
    asking_ = false;
    stopRequested_ = false;
}

void TConversation::NewChat() {
    // Asks only about the slot: nothing here calls the client, so a lent one does not matter.
    if (jobs_.Busy()) {
        host_.status(kBusyMessage);
        return;
    }
    Restart({});
    docToken_.clear();
    Welcome();
    host_.status("Нов разговор.");
    host_.relayout();
    if (question_->CanFocus()) question_->SetFocus();
}

void TConversation::Welcome() {
    if (view_) view_->AddBubble(TBubbleKind::Info, kWelcomeText);
}

void TConversation::LoadConversation(const std::string& token, const std::string& title,
                                     const api::TChatMsgArray& messages) {
    Restart(title);
    // Set after Restart, which clears the token.
    chatToken_ = token;
    {
        // Laid out once, however long the conversation.
        TBubbleBatch batch(*view_);
        for (const api::TChatMsg& m : messages) {
            // Any role other than assistant is shown and stored as the user's.
            if (m.role == "assistant") {
                view_->AddBubble(TBubbleKind::Answer, m.content);
                if (!api::TrimSpace(m.content).empty()) view_->AddDownloadBubble(m.content);
                history_.push_back({"assistant", m.content});
            } else {
                view_->AddBubble(TBubbleKind::User, m.content);
                history_.push_back({"user", m.content});
            }
        }
    }
    // The batch ended with the block above, so its single layout comes before the scroll.
    view_->ScrollToEnd();
    host_.status(Format("Зареден разговор (%d съобщения).", static_cast<int>(messages.size())));
    host_.relayout();
}

}  // namespace chat
