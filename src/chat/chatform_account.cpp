// TChatForm: the account flows — signing out, deleting the account — and the
// two calls made on the GUI thread under the hourglass: uploading the
// start-up document and reporting an answer.
#include <glib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "api/client.h"
#include "api/client_auth.h"
#include "api/client_chats.h"
#include "api/client_docs.h"
#include "api/encoding.h"
#include "api/jobs.h"
#include "api/json.h"
#include "app/settings.h"
#include "app/startupdoc.h"
#include "chat/chatform.h"
#include "forms/historysearch.h"
#include "forms/loginform.h"
#include "forms/reportform.h"
#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/pathname.h"
#include "ui/thread.h"
#include "ui/timer.h"

namespace chat {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDeleteCaption = "Изтриване на профила";

// When this is set, ReportAnswer calls it in place of the modal TReportForm. It is one variable
// for the whole program, not one per window.
TChatForm::TReportRunner g_reportRunner;

// Valid UTF-8 goes through GLib, so Cyrillic is raised too: "изтрий" becomes "ИЗТРИЙ". Text that
// is not valid UTF-8 gets only a-z raised and keeps its other bytes, because g_utf8_strup requires
// valid input.
std::string Utf8Upper(const std::string& s) {
    if (!g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr)) {
        std::string r = s;
        for (char& ch : r)
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        return r;
    }
    gchar* up = g_utf8_strup(s.data(), static_cast<gssize>(s.size()));
    std::string r = up ? up : "";
    // g_utf8_strup returns a newly allocated string that the caller must release.
    g_free(up);
    return r;
}

// Folds only A-Z. Other letters, Cyrillic included, must match byte for byte.
bool EqualsAsciiNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Puts the same text in place of each "%s" and copies everything else as it stands, so "%%" stays
// two characters. The inserted text is not scanned again, so a "%s" inside it is harmless.
std::string Printf(const char* fmt, const std::string& a) {
    std::string out;
    for (const char* p = fmt; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            out += a;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// The cursor shown while a call runs on the GUI thread.
class HourGlass {
public:
    // Keeps the cursor found on entry, so nested scopes each put back what they replaced. Copying
    // is deleted because a second destructor would restore the cursor again.
    HourGlass() : old_(ui::App().ScreenCursor()) {
        ui::App().SetScreenCursor(ui::Cursor::HourGlass);
    }
    ~HourGlass() { ui::App().SetScreenCursor(old_); }
    HourGlass(const HourGlass&) = delete;
    HourGlass& operator=(const HourGlass&) = delete;

private:
    ui::Cursor old_;
};

}  // namespace

void TChatForm::SetReportRunner(TReportRunner runner) {
    g_reportRunner = std::move(runner);
}

// Takes the pending path, uploads the file, lists the library and hands the matching entry's token
// to AskDocumentCheck. Both calls block the GUI thread.
void TChatForm::CheckStartupDocument() {
    if (app::StartupDocument.empty() || !client) return;
    const std::string path = app::StartupDocument;
    // Cleared before the other exits, so a document that is missing, refused or failed is not
    // tried again. Only the wait for the security code puts it back.
    app::StartupDocument.clear();
    const std::string name = ui::FileNameOf(path);
    std::error_code ec;
    // The error_code overload makes an unreadable path count as "not a file" instead of throwing.
    if (!fs::is_regular_file(path, ec)) {
        SetStatus("Файлът вече не е наличен: " + name);
        return;
    }
    if (conversation_.Busy() && conversation_.CaptchaLoading()) {
        // The session's first security code is still loading: check the
        // document once it is there rather than refusing it.
        app::StartupDocument = path;
        // The timer is made once and reused. A later wait only enables it again.
        if (!startupDocTimer) {
            startupDocTimer = std::make_shared<ui::Timer>();
            startupDocTimer->SetInterval(50);
            startupDocTimer->OnTimer = [this](ui::Timer* t) {
                if (conversation_.Busy() && conversation_.CaptchaLoading()) return;
                // Stopped before the call below, which may enable it again if another wait is
                // needed.
                t->SetEnabled(false);
                CheckStartupDocument();
            };
        }
        startupDocTimer->SetEnabled(true);
        return;
    }
    if (ClientBusy()) {
        SetStatus(kBusyMessage);
        return;
    }
    SetStatus("Качване на „" + name + "“…");
    std::string message;
    bool uploaded = false;
    api::TUserDocArray docs;
    bool listed = false;
    {
        HourGlass hg;
        uploaded = api::UploadDocuments(*client, {path}, message);
        if (uploaded) listed = api::ListDocuments(*client, docs, message);
    }
    if (!uploaded) {
        SetStatus("Качването не успя: " + message);
        return;
    }
    // Reported apart from a failed upload, because by now the document is already on the server.
    if (!listed) {
        SetStatus("Документът е качен, но библиотеката не се зареди: " + message);
        return;
    }
    // The library knows the file by the name the upload sent, which may
    // differ from the local one.
    const std::string sentName = api::SafeFileName(name);
    for (const api::TUserDoc& d : docs) {
        if (EqualsAsciiNoCase(d.name, sentName)) {
            AskDocumentCheck(d.token, d.name);
            return;
        }
    }
    SetStatus("Документът е качен, но не беше намерен в библиотеката.");
}

void TChatForm::SignOut() {
    if (ClientBusy() || !client) return;
    auto job = api::LogoutJob(*client, JobDone<api::TNoValue>("sign-out", [this](auto&) {
        app::ClearSavedSession();
        // FinishSignOut destroys the client that was passed to the job, so it is queued to run
        // after this callback has returned.
        ui::QueueAsyncCall(this, [this] { FinishSignOut(); });
    }));
    RunJob(std::move(job), "Излизане…");
}

// The common end of SignOut and RunAccountDeletion. Join comes before client.reset(), so that work
// still being waited for does not lose its client.
void TChatForm::FinishSignOut() {
    conversation_.Join();
    app::RemoveStaleSettingsTemporaries();
    // The conversation texts kept for searching were this user's.
    forms::SessionChatTexts().Clear();
    // From here on the null checks on client make the account methods return early.
    client.reset();
    UpdateSendButton();
    if (forms::TLoginForm* login = forms::LoginForm()) login->RestartSignIn();
    Hide();
}

// Asks the server first, and stops with its text if deletion is blocked. Then the user must accept
// a warning and type a word before DeleteAccount runs. Each refusal or failure returns with the
// saved session untouched.
void TChatForm::RunAccountDeletion() {
    if (!client) return;
    if (ClientBusy()) {
        SetStatus(kBusyMessage);
        return;
    }
    api::TAccountDeletion info;
    std::string message;
    bool ok = false;
    {
        // The inner scope ends before any dialog opens, so the questions appear under the normal
        // cursor.
        HourGlass hg;
        ok = api::GetAccountDeletion(*client, info, message);
    }
    if (!ok) {
        ui::ShowError(kDeleteCaption, "Не успяхме да проверим профила: " + message);
        return;
    }
    if (!info.blocked.empty()) {
        ui::ShowMessage(kDeleteCaption, info.blocked);
        return;
    }
    const std::string word = info.confirm_word.empty() ? std::string("ИЗТРИЙ") : info.confirm_word;
    const std::string question =
        "Това изтрива профила ви и всичко в него. Действието е окончателно.\n\n" +
        ("Разговори: " + std::to_string(info.chats) + "\nДокументи: " + std::to_string(info.docs)) +
        "\n\n" + "Фактурите и плащанията се пазят толкова, колкото законът изисква.";
    if (!ui::ConfirmDestructive(kDeleteCaption, question)) return;
    std::string typed;
    if (!ui::InputQuery(kDeleteCaption, Printf("Напишете %s, за да потвърдите:", word), typed))
        return;
    // Surrounding spaces and letter case are forgiven: " изтрий " passes for "ИЗТРИЙ".
    if (Utf8Upper(api::TrimSpace(typed)) != Utf8Upper(word)) {
        ui::ShowMessage(kDeleteCaption,
                        Printf("Не е потвърдено - трябва да напишете точно %s.", word));
        return;
    }
    // The dialogs above let other events run, so the client checked at the top may be gone by now.
    if (!client) return;
    // A job may have started while the questions were open.
    if (ClientBusy()) {
        SetStatus(kBusyMessage);
        return;
    }
    {
        HourGlass hg;
        ok = api::DeleteAccount(*client, typed, message);
    }
    if (!ok) {
        ui::ShowError(kDeleteCaption, message);
        return;
    }
    app::ClearSavedSession();
    ui::ShowMessage(kDeleteCaption, "Профилът и данните ви са изтрити.");
    ui::QueueAsyncCall(this, [this] { FinishSignOut(); });
}

// Does nothing for a blank answer. The client and the busy state are checked before the report
// dialog and again after it, since both can change while it is open.
void TChatForm::ReportAnswer(const std::string& text, const std::string& question) {
    if (!client || api::TrimSpace(text).empty()) return;
    if (ClientBusy()) {
        SetStatus(kBusyMessage);
        return;
    }
    std::string kind, note;
    const bool sent =
        g_reportRunner ? g_reportRunner(kind, note) : forms::TReportForm::Execute(kind, note);
    // False from the runner or the form means there is nothing to send, so the status line is left
    // alone.
    if (!sent || !client) return;
    // A job (the next security code, at least) may have started meanwhile.
    if (ClientBusy()) {
        SetStatus(kBusyMessage);
        return;
    }
    SetStatus("Изпращане на сигнала…");
    std::string message;
    bool ok = false;
    {
        HourGlass hg;
        ok = api::ReportContent(*client, kind, note, text, question, conversation_.ChatToken(),
                                message);
    }
    SetStatus(ok ? std::string("Благодарим — сигналът е получен и ще бъде прегледан.")
                 : "Сигналът не беше изпратен: " + message);
}

}  // namespace chat
