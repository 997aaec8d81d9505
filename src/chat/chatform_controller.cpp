// TChatForm: the job slot, sending and stopping a question, the streamed and
// the final answer, the captcha, a new chat and a loaded conversation.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "api/ask.h"
#include "api/client.h"
#include "api/diaglog.h"
#include "api/errors.h"
#include "api/jobs.h"
#include "api/json.h"
#include "chat/asof.h"
#include "chat/attachrules.h"
#include "chat/chatform.h"
#include "chat/chatform_geometry.h"
#include "chat/chatview.h"
#include "skin/skincontrols.h"
#include "ui/edit.h"
#include "ui/exception.h"
#include "ui/memo.h"
#include "ui/picture.h"
#include "ui/thread.h"
#include "ui/timer.h"

namespace chat {

namespace {

// Holds the result in 256 bytes: snprintf cuts a longer text and still ends it with a null. The
// format must take exactly one int, since nothing checks it against the argument.
std::string Format(const char* fmt, int n) {
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, n);
    return buf;
}

// Turns the server's sources into the rows of the sources bubble, in the order received. Once
// kMaxSourceRows rows exist the rest are dropped without a trace.
TSourceRowArray SourceRows(const api::TSourceArray& sources) {
    TSourceRowArray rows;
    for (const api::TSourceInfo& s : sources) {
        if (static_cast<int>(rows.size()) >= kMaxSourceRows) break;
        TSourceRow row;
        // Court decisions are listed under their court, other kinds under the law they belong to.
        row.Law = s.kind == "case_law" ? s.court : s.law;
        row.Ref = s.ref;
        row.Kind = s.kind;
        row.DocId = s.doc_id;
        // Only a dated source that is not the current edition gets the edition and stale labels;
        // for the rest both fields keep their defaults.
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

// Milliseconds of the steady clock, which a change of the system time does not move. The value has
// no meaning as a time of day; only the distance between two readings counts.
std::int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// Common entry for jobs on the single slot. The checks run left to right, so nothing is started
// while the client is busy or absent. On false neither the busy look nor the status has changed,
// and the caller has to take back any flag it set beforehand, as Send does with asking.
bool TChatForm::RunJob(std::unique_ptr<api::TChatWorker> job, const std::string& status) {
    if (ClientBusy() || !client || !jobs.Start(std::move(job))) return false;
    // After Start: the busy look reads the slot. The completion runs from the
    // main loop, never before this returns.
    SetBusy(true, status);
    return true;
}

// Common end of a job: the busy look goes first, then the handler runs, so a handler that throws
// cannot leave the window busy. The exception stops here, is logged under name and becomes a
// status message. The handler is called before this returns, which is why AskDone may capture its
// arguments by reference.
void TChatForm::JobEnded(const char* name, const std::function<void()>& handle) {
    asking = false;
    // A message still being held is passed on as the new status, so that ending a job does not
    // wipe it.
    SetBusy(false, StatusHeld() ? heldStatus_ : std::string());
    try {
        handle();
    } catch (...) {
        api::DiagLog(std::string("WorkDone(") + name + ") EXCEPTION " +
                     ui::ExceptionClassName(std::current_exception()));
        SetStatus("Възникна грешка при обработката на отговора.");
    }
}

// One command for both sending and stopping: while a question is in flight it aborts, otherwise it
// checks the input and starts an ask job. The checks come before any change to the window, so a
// refused send leaves the typed text and the attachments as they were.
void TChatForm::Send() {
    if (asking) {
        // AskDone reads this flag to tell a stop from a failure. asking stays true until the job
        // really ends, so the button keeps meaning stop until then.
        stopRequested = true;
        // One Abort ends the job wherever it is (the job holds the client).
        if (client) client->Abort();
        SetStatus("Спиране…");
        return;
    }
    if (!client) return;
    if (ClientBusy()) {
        SetStatus(kBusyMessage);
        return;
    }
    const std::string q = api::TrimSpace(QuestionMemo->Text());
    const std::string code = api::TrimSpace(CodeEdit->Text());
    // Attachments alone make a valid question; q is then empty, and the handlers leave it out of
    // history.
    if (q.empty() && attachTray_.Empty()) {
        SetStatus("Въведете въпрос или прикачете файл.");
        QuestionMemo->SetFocus();
        return;
    }
    if (code.empty()) {
        SetStatus("Въведете кода за сигурност от картинката.");
        CodeEdit->SetFocus();
        return;
    }
    // Building the body can throw, for example on an attachment that cannot be read. It is done
    // before the bubbles are added and the fields emptied, so the user can correct the files and
    // send again.
    api::TRequestBody body;
    try {
        body = api::BuildAskBody(q, code, chatToken, history, attachTray_.Files(), docToken,
                                 asOf_.Date());
    } catch (const std::exception& e) {
        SetStatus(std::string("Файлът не може да се прочете: ") + e.what());
        return;
    }
    // A copy for the form the answer may ask for: HandleAsk empties the tray before it offers that
    // form.
    sentAttachments = attachTray_.Files();
    // The body already has the token, so it goes with this question and not with the next.
    docToken.clear();
    // Kept because the memo is emptied below: a wrong code puts the question back, and an answer
    // or a stop writes it to history.
    lastQuestion = q;

    userBubble = ChatView->AddBubble(TBubbleKind::User, UserBubbleText(q, attachTray_.Files()));
    botBubble = ChatView->AddBubble(TBubbleKind::Answer, kTypingText);

    QuestionMemo->SetText({});
    CodeEdit->SetText({});
    // Cleared for the new question, or an earlier stop request could make its answer look stopped.
    stopRequested = false;
    asking = true;
    auto job = api::AskStreamJob(
        *client, body, [this](const api::TAskProgress& p) { AskProgress(p); },
        [this](api::TAskResult& r, const api::TAskProgress& last) { AskDone(r, last); });
    if (!RunJob(std::move(job), kTypingText)) asking = false;
    UpdateSendButton();
}

// Rebuilds the whole bubble text from the progress on each call instead of appending to it.
// Without an answer bubble there is nothing to update.
void TChatForm::AskProgress(const api::TAskProgress& progress) {
    if (!botBubble || !ChatView) return;
    ChatView->UpdateBubble(botBubble, TBubbleKind::Answer,
                           StreamingText(progress.toolLog, progress.liveText));
}

// Ends an ask job by one of two ways: a requested stop keeps the partial text, anything else goes
// by the result. The flag is read and reset together, so it serves one answer only.
void TChatForm::AskDone(api::TAskResult& result, const api::TAskProgress& last) {
    JobEnded("ask", [&] {
        const bool stopped = stopRequested;
        stopRequested = false;
        if (stopped)
            HandleStopped(result, last.liveText);
        else
            HandleAsk(result);
    });
    // Runs after JobEnded, since loading a picture is itself a job and RunJob refuses it while the
    // client is busy. As JobEnded swallows exceptions, a new code is asked for even when the
    // handler failed.
    ReloadCaptcha();
}

// Shows a message and protects it from the routine statuses that follow. Set at 10000 ms, it
// counts as held up to 13999 ms and no longer at 14000.
void TChatForm::HoldStatus(const std::string& text) {
    SetStatus(text);
    heldStatus_ = text;
    heldUntilMs_ = SteadyMs() + kHeldStatusMs;
}

// The caption is compared too, so any other status shown in the meantime ends the hold before its
// time is up.
bool TChatForm::StatusHeld() const {
    return StatusLabel && StatusLabel->Caption() == heldStatus_ && SteadyMs() < heldUntilMs_;
}

void TChatForm::CaptchaDone(api::TReply<std::string>& reply) {
    captchaLoading = false;
    std::string failure;
    if (!reply.ok) {
        failure = reply.error + " — натиснете картинката за нов код.";
    } else if (!CaptchaImage->LoadFromBytes(reply.value)) {
        // The reply arrived, but its bytes did not load as a picture.
        failure = "Кодът за сигурност не може да се покаже — натиснете картинката за нов код.";
    } else {
        // What was typed belonged to the previous picture. It is cleared only once the new one is
        // on display.
        CodeEdit->SetText({});
        if (!StatusHeld()) SetStatus("Въведете кода от картинката и задайте въпрос.");
        return;
    }
    // A failed code matters too: it goes beside a message still being read.
    SetStatus(StatusHeld() ? heldStatus_ + " " + failure : failure);
}

// The held text travels as the job's busy status, so a refusal or stop message stays readable
// while the picture loads.
void TChatForm::ReloadCaptcha() {
    LoadCaptcha(StatusHeld() ? heldStatus_ : std::string("Зареждане на нов код за сигурност…"));
}

void TChatForm::LoadCaptcha(const std::string& status) {
    if (!client) return;
    auto job = api::CaptchaJob(
        *client, JobDone<std::string>("captcha", [this](auto& r) { CaptchaDone(r); }));
    // The flag is set only for a job that started, because CaptchaDone, which clears it, runs only
    // for such a job.
    if (RunJob(std::move(job), status)) captchaLoading = true;
}

// Applies a result that was not stopped, in one of three ways: a wrong code undoes the bubbles and
// returns the question, a success fills history and view, a failure shows an error bubble and
// leaves history alone.
void TChatForm::HandleAsk(const api::TAskResult& r) {
    api::DiagLog(std::string("HandleAsk: Ok=") + (r.ok ? "True" : "False") +
                 " captchaWrong=" + (r.captchaWrong ? "True" : "False") +
                 " answerLen=" + std::to_string(r.answer.size()) +
                 " sources=" + std::to_string(r.sources.size()) + " err=\"" + r.error + "\"");
    // The question was not answered, so it must not stay in the view or enter history. The tray is
    // left filled for the next try.
    if (r.captchaWrong) {
        if (botBubble) ChatView->RemoveBubble(botBubble);
        if (userBubble) ChatView->RemoveBubble(userBubble);
        botBubble = userBubble = nullptr;
        QuestionMemo->SetText(lastQuestion);
        // Held because AskDone asks for a new code right after this, whose statuses would replace
        // the reason.
        HoldStatus(r.error);
    } else if (r.ok) {
        // History is sent with later questions, so the order matters: the question, the note on
        // its files, then the answer.
        if (!lastQuestion.empty()) history.push_back({"user", lastQuestion});
        if (!r.files_note.empty()) history.push_back({"user", r.files_note});
        attachTray_.Clear();
        history.push_back({"assistant", r.answer});
        suggestions_.Forget();
        // An empty token or title in the reply means no change; the conversation keeps the one it
        // has.
        if (!r.chat_token.empty()) chatToken = r.chat_token;
        if (!r.chat_title.empty()) SetTitle(r.chat_title);

        api::DiagLog("  -> UpdateBubble(final answer)");
        if (botBubble)
            ChatView->UpdateBubble(botBubble, TBubbleKind::Answer, r.answer);
        else
            ChatView->AddBubble(TBubbleKind::Answer, r.answer);
        if (!api::TrimSpace(r.answer).empty()) ChatView->AddDownloadBubble(r.answer);

        const TSourceRowArray rows = SourceRows(r.sources);
        api::DiagLog("  -> AddSourcesBubble(" + std::to_string(rows.size()) + ")");
        if (!rows.empty())
            ChatView->AddSourcesBubble(
                rows, [this](TChatBubble* b, const std::string& law, const std::string& ref,
                             const std::string& kind, const std::string& docId) {
                    SourceClicked(b, law, ref, kind, docId);
                });
        if (!r.as_of_notes.empty()) {
            std::vector<std::string> lines;
            for (const api::TAsOfNote& n : r.as_of_notes)
                lines.push_back(OutOfScopeLine(n.law, n.ref, n.missing, n.reliable_from));
            ChatView->AddBubble(TBubbleKind::Info, OutOfScopeText(lines));
        }
        api::DiagLog("  -> answer finalized");
        if (r.form.present) {
            api::DiagLog("  -> needs_input: " + std::to_string(r.form.fields.size()) + " field(s)");
            fill_.Offer(r.form, sentAttachments);
        }
    } else {
        // Only the typing placeholder goes; the question stays above the error bubble.
        if (botBubble) ChatView->RemoveBubble(botBubble);
        ChatView->AddBubble(TBubbleKind::Error, FailureText(r.error));
        attachTray_.Clear();
    }
    // The bubbles are finished. Dropping the pointers keeps later progress from writing into them.
    botBubble = nullptr;
    userBubble = nullptr;
    RefreshSuggestBulb();
    LayoutBottomBar();
    // The form is shown from the event queue, after the new captcha has been
    // asked for: a fill job started from it would otherwise keep the slot
    // busy, and the next question would carry a used code.
    if (fill_.Pending().present) ui::QueueAsyncCall(this, [this] { fill_.RunPending(); });
    api::DiagLog("HandleAsk: done");
}

// Keeps what had arrived as a regular answer, mark included, so that the next question is sent
// with it in history.
void TChatForm::HandleStopped(const api::TAskResult& r, const std::string& liveText) {
    const std::string finalText = StoppedText(r.answer, liveText);
    // The mark alone means no text arrived, and there is nothing to offer for download.
    const bool anyText = finalText != kStoppedMark;
    if (botBubble) ChatView->UpdateBubble(botBubble, TBubbleKind::Answer, finalText);
    if (anyText) ChatView->AddDownloadBubble(finalText);
    if (!lastQuestion.empty()) history.push_back({"user", lastQuestion});
    history.push_back({"assistant", finalText});
    suggestions_.Forget();
    attachTray_.Clear();
    botBubble = nullptr;
    userBubble = nullptr;
    RefreshSuggestBulb();
    LayoutBottomBar();
    HoldStatus("Спряно.");
}

// Refused while a job runs, because its completion would write into the conversation just cleared.
void TChatForm::NewChat() {
    if (jobs.Busy()) {
        SetStatus(kBusyMessage);
        return;
    }
    history.clear();
    suggestions_.Forget();
    ChatView->Clear();
    botBubble = nullptr;
    userBubble = nullptr;
    // Without the old token the next question is not sent as part of the previous conversation.
    chatToken.clear();
    docToken.clear();
    asOf_.Set({});
    SetTitle({});
    SetStatus("Нов разговор.");
    RefreshSuggestBulb();
    LayoutBottomBar();
    if (QuestionMemo->CanFocus()) QuestionMemo->SetFocus();
}

// Replaces view and history with a stored conversation. It makes no busy check of its own, so it
// expects no question in flight.
void TChatForm::LoadConversation(const std::string& token, const std::string& title,
                                 const api::TChatMsgArray& messages) {
    history.clear();
    suggestions_.Forget();
    ChatView->Clear();
    botBubble = nullptr;
    userBubble = nullptr;
    chatToken = token;
    asOf_.Set({});
    SetTitle(title);
    {
        // Laid out once, however long the conversation.
        TBubbleBatch batch(*ChatView);
        for (const api::TChatMsg& m : messages) {
            // Any role other than assistant is shown and stored as the user's.
            if (m.role == "assistant") {
                ChatView->AddBubble(TBubbleKind::Answer, m.content);
                if (!api::TrimSpace(m.content).empty()) ChatView->AddDownloadBubble(m.content);
                history.push_back({"assistant", m.content});
            } else {
                ChatView->AddBubble(TBubbleKind::User, m.content);
                history.push_back({"user", m.content});
            }
        }
    }
    // Outside the batch's block, so the end is looked for after the bubbles have been laid out.
    ChatView->ScrollToEnd();
    SetStatus(Format("Зареден разговор (%d съобщения).", static_cast<int>(messages.size())));
    RefreshSuggestBulb();
    LayoutBottomBar();
}

}  // namespace chat
