// TChatForm: clicks in the chat view's bubbles — a source opens its law
// article or court act, a download row exports the answer.
#include <filesystem>
#include <string>
#include <system_error>

#include "api/client.h"
#include "api/jobs.h"
#include "api/json.h"
#include "chat/articleref.h"
#include "chat/asof.h"
#include "chat/chatform.h"
#include "chat/chatview.h"
#include "forms/lawform.h"
#include "ui/dialogs.h"
#include "ui/pathname.h"

namespace chat {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLawMissingTitle = "Текстът не е наличен";
constexpr const char* kLawMissingText =
    "Пълният текст на този член не е наличен в базата на приложението.";

}  // namespace

// A source opens as a court act only if its kind is case_law and it has a document id. Case law
// without an id goes the way of a law article. The act's title joins both parts, so "A" and "B"
// give "A — B".
void TChatForm::SourceClicked(TChatBubble* bubble, const std::string& law, const std::string& ref,
                              const std::string& kind, const std::string& docId) {
    (void)bubble;
    if (kind != "case_law" || docId.empty())
        OpenLawArticle(law, ref);
    else
        OpenCourtAct(docId, api::TrimSpace(law + " — " + ref));
}

void TChatForm::OpenLawArticle(const std::string& law, const std::string& ref) {
    if (!client) return;
    if (ClientBusy()) {
        SetStatus(kBusyMessage);
        return;
    }
    std::string status = "Зареждане на „" + law + " " + ref + "“";
    // The status names the date only when one is set, so the user sees which wording of the law is
    // being loaded.
    if (!asOf_.Date().empty()) status += " към " + DateDisplayYear(asOf_.Date());
    // The callback keeps its own copy of the date, because the one in asOf_ may change before the
    // reply arrives and LawTextDone must name the date that was requested.
    auto job = api::LawTextJob(
        *client, law, ArticleNumber(ref), asOf_.Date(),
        JobDone<api::TLawText>("law text",
                               [this, asOf = asOf_.Date()](auto& r) { LawTextDone(r, asOf); }));
    RunJob(std::move(job), status + "…");
}

void TChatForm::OpenCourtAct(const std::string& docId, const std::string& title) {
    if (!client) return;
    if (ClientBusy()) {
        SetStatus(kBusyMessage);
        return;
    }
    auto job = api::CaseTextJob(
        *client, docId,
        JobDone<api::TCaseText>("court act", [this, title](auto& r) { CaseTextDone(r, title); }));
    RunJob(std::move(job), "Зареждане на акта…");
}

// Checks the content, asks for a file name, settles the final name and any overwriting, and only
// then starts the export job.
void TChatForm::DownloadAnswer(const std::string& content, const std::string& format) {
    if (!client) return;
    if (api::TrimSpace(content).empty()) {
        SetStatus("Няма съдържание за сваляне.");
        return;
    }
    if (ClientBusy()) {
        SetStatus(kBusyMessage);
        return;
    }
    ui::SaveDialogOptions o;
    o.Title = "Свали отговора като файл";
    o.FileName = ExportFileName(SuggestedExportName(content), format);
    // The extension is added below, where an existing file of the final name
    // is asked about; the dialog itself only saw the name as typed.
    o.DefaultExt.clear();
    o.Filter = ExportFilter(format);
    o.OverwritePrompt = true;
    std::string chosen;
    if (!ui::SaveFileDialog(o, chosen)) return;
    // Checked again because the state may have changed while the dialog was open.
    if (ClientBusy() || !client) {
        SetStatus(kBusyMessage);
        return;
    }
    const std::string path = EnsureExportExtension(chosen, format);
    std::error_code ec;
    // Asks only when adding the extension changed the name, as the dialog has already asked about
    // the name it saw. The error code keeps exists from throwing; on an error it returns false and
    // no question is put.
    if (path != chosen && fs::exists(path, ec)) {
        if (!ui::Confirm("Презаписване", "Файлът „" + ui::FileNameOf(path) +
                                             "“ вече съществува. Да бъде ли презаписан?"))
            return;
    }
    // The path is captured by value, since this method has returned by the time the status is
    // written.
    auto job = api::ExportJob(
        *client, content, format, path, JobDone<api::TNoValue>("export", [this, path](auto& r) {
            SetStatus(r.ok ? "Файлът е свален: " + path : "Неуспешно сваляне: " + r.error);
        }));
    RunJob(std::move(job), "Сваляне на файла…");
}

// Sorts the reply into four outcomes: the text, the service's own message for a dated request, a
// missing text, and a failure to load. The order matters, as each branch relies on the earlier
// ones having failed.
void TChatForm::LawTextDone(api::TReply<api::TLawText>& reply, const std::string& asOf) {
    const api::TLawText& t = reply.value;
    const std::string& error = reply.error;
    if (reply.ok && !api::TrimSpace(t.text).empty()) {
        forms::ShowText(LawWindowTitle(t), t.text, LawStaleNote(t.stale_by));
    } else if (!reply.ok && !asOf.empty() && t.serviceError && !api::TrimSpace(error).empty()) {
        // Only for a request with a date: the service's own explanation is shown with that date
        // added.
        forms::ShowText(LawWindowTitle(t), error + " (" + DateDisplayYear(asOf) + ").", {});
    } else if (reply.ok) {
        // The call succeeded but the text is blank, which is reported as missing and not as an
        // error.
        forms::ShowText(kLawMissingTitle, kLawMissingText, {});
    } else if (error.find("не е намерен") == std::string::npos) {
        // An error without the "not found" wording counts as a loading failure and is shown in
        // full; one with it falls through to the missing-text message.
        forms::ShowText("Грешка при зареждане",
                        "Не може да се зареди текстът на закона.\n\n" + error, {});
    } else {
        forms::ShowText(kLawMissingTitle, kLawMissingText, {});
    }
}

// A blank text is treated like a failed call. In both cases the window shows the notice followed
// by whatever error text the reply holds.
void TChatForm::CaseTextDone(api::TReply<api::TCaseText>& reply, const std::string& title) {
    const api::TCaseText& act = reply.value;
    if (reply.ok && !api::TrimSpace(act.text).empty())
        forms::ShowText(CaseWindowTitle(title, act), act.text, CaseNotes(act));
    else
        forms::ShowText("Актът не е наличен",
                        "Пълният текст на този акт не е наличен.\n\n" + reply.error, {});
}

}  // namespace chat
