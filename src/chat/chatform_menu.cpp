// TChatForm: the main menu, the account flows, clicks in the chat view, the
// suggestions and the version check.
#include <string>

#include "api/client.h"
#include "chat/chatform.h"
#include "skin/skincontrols.h"
#include "skin/skinmenu.h"

namespace chat {

void TChatForm::ShowMainMenu() {
    if (!MainMenu || !MenuButton) return;
    const bool idle = job == nullptr;
    MainMenu->Clear();
    MainMenu->AddItem("Нов разговор", 0, idle);
    MainMenu->AddItem("История на разговорите", 1, idle);
    MainMenu->AddSeparator();
    MainMenu->AddItem("Моите документи", 5, idle);
    MainMenu->AddItem("Създай документ от снимки", 6, idle);
    MainMenu->AddSeparator();
    MainMenu->AddItem("Официални източници", 8, true);
    MainMenu->AddItem("За програмата", 3, true);
    MainMenu->AddItem("Изтриване на профила", 7, true);
    MainMenu->AddSeparator();
    MainMenu->AddItem("Изход от профила", 2, idle);
    MainMenu->AddItem("Затвори приложението", 4, true);
    const ui::Point p = MenuButton->ClientToScreen({0, MenuButton->Height()});
    MainMenu->Popup(p.X, p.Y, [this](int id) { MenuCommand(id); });
}

void TChatForm::MenuCommand(int id) {
    switch (id) {
        case 0: NewChat(); break;
        case 1: OpenHistory(); break;
        case 2: SignOut(); break;
        case 4: Close(); break;
        case 5: OpenDocuments(0); break;
        case 6: OpenDocuments(1); break;
        case 7: RunAccountDeletion(); break;
        case 8: OpenOfficialSources(); break;
        default: break;
    }
}

void TChatForm::OpenHistory() {}
void TChatForm::OpenDocuments(int mode) { (void)mode; }

void TChatForm::AskDocumentCheck(const std::string& token, const std::string& name) {
    (void)token;
    (void)name;
}

void TChatForm::CheckStartupDocument() {}
void TChatForm::OpenOfficialSources() {}

void TChatForm::SignOut() {
    if (job || !client) return;
    StartJob(api::jkLogout, {}, "Излизане…");
}

void TChatForm::FinishSignOut() {
    api::JoinAndFree(job);
    client.reset();
    Hide();
}

void TChatForm::RunAccountDeletion() {}

void TChatForm::SourceClicked(TChatBubble* bubble, const std::string& law, const std::string& ref,
                              const std::string& kind, const std::string& docId) {
    (void)bubble;
    (void)kind;
    (void)docId;
    OpenLawArticle(law, ref);
}

void TChatForm::OpenLawArticle(const std::string& law, const std::string& ref) {
    (void)law;
    (void)ref;
}

void TChatForm::OpenCourtAct(const std::string& docId, const std::string& title) {
    (void)docId;
    (void)title;
}

void TChatForm::ReportAnswer(const std::string& text) { (void)text; }

void TChatForm::DownloadAnswer(const std::string& content, const std::string& format) {
    (void)content;
    (void)format;
}

void TChatForm::MenuJobDone(api::TChatWorker* worker) {
    if (worker->JobKind == api::jkLogout) FinishSignOut();
}

void TChatForm::RefreshSuggestBulb() {
    if (!SuggestBulb) return;
    bool answered = false;
    for (const api::TChatMsg& m : history) answered = answered || m.role == "assistant";
    SuggestBulb->SetVisible(answered);
}

void TChatForm::SuggestClick() {}
void TChatForm::ShowSuggestions() {}
void TChatForm::SuggestionChosen(int id) { (void)id; }

void TChatForm::StartVersionCheck() { versionChecked = true; }
void TChatForm::VersionDone(api::TChatWorker* worker) { (void)worker; }
void TChatForm::ShowUpdate(const std::string& version) { (void)version; }
void TChatForm::UpdateLinkClick() {}

void TChatForm::UpdateCloseClick() {
    if (UpdateBar) UpdateBar->Hide();
}

}  // namespace chat
