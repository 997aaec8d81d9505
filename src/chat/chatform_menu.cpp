// TChatForm: the main menu, the history and documents windows, the official
// sources, the suggestions and the update bar.
#include <string>
#include <vector>

#include "api/callhelpers.h"
#include "api/client.h"
#include "api/client_chats.h"
#include "api/jobs.h"
#include "api/records.h"
#include "app/appearance.h"
#include "app/settings.h"
#include "chat/chatform.h"
#include "chat/chatview.h"
#include "forms/aboutform.h"
#include "forms/documentsform.h"
#include "forms/historyform.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "skin/skinmenu.h"
#include "ui/browser.h"
#include "ui/memo.h"
#include "ui/notify.h"
#include "ui/spell.h"
#include "ui/thread.h"

namespace chat {

using skin::ScalePx;

namespace {

constexpr const char* kWaitShort = "Изчакайте да приключи текущата операция.";

// When set, these stand in for the modal windows in RunHistory and RunDocuments. They belong to
// the module rather than to one window.
TChatForm::THistoryRunner g_historyRunner;
TChatForm::TDocumentsRunner g_documentsRunner;

// Marks the window's client as lent for the life of a modal window that
// calls the service with it.
class LentClient {
public:
    // conversation_ reads the same flag through a callback, so it knows of the loan while the
    // modal window runs.
    explicit LentClient(bool& flag) : flag_(flag) { flag_ = true; }
    // Being a destructor, this clears the flag even when the modal window ends with an exception.
    ~LentClient() { flag_ = false; }
    // A copy would clear the flag as soon as the first of the two went out of scope, while the
    // loan was still on.
    LentClient(const LentClient&) = delete;
    LentClient& operator=(const LentClient&) = delete;

private:
    bool& flag_;
};

bool RunHistory(api::TVandrilexClient& c, std::string& currentToken, std::string& token,
                std::string& title, api::TChatMsgArray& messages, std::string& hitQuery) {
    // A runner is not given hitQuery, so the query stays empty and OpenHistory marks no words.
    if (g_historyRunner) return g_historyRunner(c, currentToken, token, title, messages);
    return forms::THistoryForm::Execute(c, currentToken, token, title, messages, &hitQuery);
}

int RunDocuments(api::TVandrilexClient& c, std::string& token, std::string& name,
                 forms::TDocumentsStart start) {
    if (g_documentsRunner) return g_documentsRunner(c, token, name, start);
    return forms::TDocumentsForm::Execute(c, token, name, start);
}

}  // namespace

void TChatForm::SetHistoryRunner(THistoryRunner runner) {
    // Storing an empty function brings the real window back.
    g_historyRunner = std::move(runner);
}

void TChatForm::SetDocumentsRunner(TDocumentsRunner runner) {
    g_documentsRunner = std::move(runner);
}

std::string TChatForm::LegalityQuestion(const std::string& name) {
    return "Провери документа „" + name + "“ за законност: посочи клаузи или условия, " +
           "които противоречат на българското законодателство или са рискови/неизгодни за мен, " +
           "обясни защо и се позови на конкретните разпоредби. Ако документът е редовен, го "
           "посочи.";
}

std::string TChatForm::UpdateText(const std::string& version) {
    return "Налична е нова версия " + version + " (текуща: " + api::kProgramVersion + ").";
}

// Builds the menu anew at each opening, so the ticks and the enabled states match the moment it is
// shown.
void TChatForm::ShowMainMenu() {
    if (!MainMenu || !MenuButton) return;
    const bool idle = !conversation_.Busy();
    MainMenu->Clear();
    // The keys shown beside a command are those of chatform_keys.cpp.
    auto item = [this](const char* caption, TMenuCommand command, bool enabled,
                       const char* keys = "") {
        // The command's number becomes the item's id, and the Popup callback below casts it back
        // to TMenuCommand.
        MainMenu->AddItem(caption, static_cast<int>(command), enabled, keys);
    };
    item("Нов разговор", TMenuCommand::NewChat, idle, "Ctrl+N");
    item("История на разговорите", TMenuCommand::History, idle, "Ctrl+H");
    MainMenu->AddSeparator();
    item("Моите документи", TMenuCommand::Documents, idle, "Ctrl+D");
    item("Създай документ от снимки", TMenuCommand::PhotosToDocument, idle);
    MainMenu->AddSeparator();
    MainMenu->AddHeader("Външен вид");
    const app::TAppearance look = app::Appearance().Choice();
    auto check = [this](const char* caption, TMenuCommand command, bool checked) {
        MainMenu->AddCheckItem(caption, static_cast<int>(command), checked);
    };
    auto choice = [&](const char* caption, TMenuCommand command, app::TAppearance a) {
        check(caption, command, look == a);
    };
    // The three entries compare one value, read once, with different choices, so no more than one
    // of them is ticked.
    choice("Тъмна", TMenuCommand::AppearanceDark, app::TAppearance::Dark);
    choice("Светла", TMenuCommand::AppearanceLight, app::TAppearance::Light);
    choice("Като системата", TMenuCommand::AppearanceSystem, app::TAppearance::System);
    MainMenu->AddSeparator();
    check("Известия на работния плот", TMenuCommand::ToggleNotifications,
          ui::NotificationsEnabled());
    // Without a dictionary the entry stays in the menu, unticked and disabled, and its caption
    // gives the reason.
    if (!ui::SpellDictionaryAvailable())
        MainMenu->AddCheckItem("Проверка на правописа (няма български речник)",
                               static_cast<int>(TMenuCommand::ToggleSpellCheck), false, false);
    else
        check("Проверка на правописа", TMenuCommand::ToggleSpellCheck,
              QuestionMemo && ui::SpellCheckOn(*QuestionMemo));
    MainMenu->AddSeparator();
    item("Официални източници", TMenuCommand::OfficialSources, true);
    item("За програмата", TMenuCommand::About, true);
    item("Изтриване на профила", TMenuCommand::DeleteAccount, true);
    MainMenu->AddSeparator();
    item("Изход от профила", TMenuCommand::SignOut, idle);
    item("Затвори приложението", TMenuCommand::CloseApp, true, "Ctrl+Q");
    // The offset of the button's height opens the menu just below it.
    MainMenu->Popup(*MenuButton, 0, MenuButton->Height(),
                    [this](int id) { MenuCommand(static_cast<TMenuCommand>(id)); });
}

// Carries out a command without checking whether its menu entry was enabled. OpenHistory and
// OpenDocuments make their own checks for sign-in and for a busy client.
void TChatForm::MenuCommand(TMenuCommand command) {
    switch (command) {
        case TMenuCommand::NewChat:
            conversation_.NewChat();
            break;
        case TMenuCommand::History:
            OpenHistory();
            break;
        case TMenuCommand::SignOut:
            SignOut();
            break;
        case TMenuCommand::About:
            forms::ShowAbout();
            break;
        case TMenuCommand::CloseApp:
            Close();
            break;
        case TMenuCommand::Documents:
            OpenDocuments(forms::TDocumentsStart::List);
            break;
        case TMenuCommand::PhotosToDocument:
            // Opens the same window as the documents command; only the start mode differs.
            OpenDocuments(forms::TDocumentsStart::Photos);
            break;
        case TMenuCommand::DeleteAccount:
            RunAccountDeletion();
            break;
        case TMenuCommand::OfficialSources:
            OpenOfficialSources();
            break;
        case TMenuCommand::AppearanceDark:
            app::Appearance().Choose(app::TAppearance::Dark);
            break;
        case TMenuCommand::AppearanceLight:
            app::Appearance().Choose(app::TAppearance::Light);
            break;
        case TMenuCommand::AppearanceSystem:
            app::Appearance().Choose(app::TAppearance::System);
            break;
        case TMenuCommand::ToggleNotifications:
            ui::SetNotificationsEnabled(!ui::NotificationsEnabled());
            // The state is read back after the switch, so what is saved is what took effect and
            // not merely what was asked for.
            app::SaveNotificationsOption(ui::NotificationsEnabled());
            break;
        case TMenuCommand::ToggleSpellCheck:
            if (QuestionMemo) {
                const bool on = !ui::SpellCheckOn(*QuestionMemo);
                ui::SetSpellCheck(*QuestionMemo, on);
                app::SaveSpellCheckOption(on);
            }
            break;
    }
}

// Runs the history window and then acts on two separate results: whether a conversation was
// chosen, and whether the token of the current one came back empty.
void TChatForm::OpenHistory() {
    if (!client || !user.authenticated) {
        SetStatus("Историята е достъпна само след вход.");
        return;
    }
    if (ClientBusy()) {
        SetStatus(kWaitShort);
        return;
    }
    // Kept unchanged for comparison, because the window may empty current when the open
    // conversation is deleted.
    const std::string previous = conversation_.ChatToken();
    std::string current = previous;
    std::string token, title, hitQuery;
    api::TChatMsgArray messages;
    bool chosen = false;
    {
        // The inner block ends the loan before anything below goes back to conversation_.
        LentClient lent(clientLent);
        chosen = RunHistory(*client, current, token, title, messages, hitQuery);
    }
    // Done even when another conversation was chosen, so the deleted one's token is dropped before
    // the new one is loaded.
    if (current.empty()) conversation_.ForgetChatToken();
    if (chosen) {
        conversation_.LoadConversation(token, title, messages);
        // Opened from a text search: to the first message found, its words marked.
        if (!hitQuery.empty()) ChatView->ShowHits(hitQuery);
    } else if (!previous.empty() && current.empty()) {
        // Reached only if a conversation had a token before and has none now. With no token at the
        // start, closing the window without a choice changes nothing.
        SetTitle({});
        SetStatus("Разговорът е изтрит — следващият въпрос започва нов.");
    }
}

void TChatForm::OpenDocuments(forms::TDocumentsStart start) {
    if (!client || !user.authenticated) {
        SetStatus("Документите са достъпни само след вход.");
        return;
    }
    if (ClientBusy()) {
        SetStatus(kWaitShort);
        return;
    }
    std::string token, name;
    int result = 0;
    {
        // The loan must be over before AskDocumentCheck runs, since that method asks ClientBusy
        // again.
        LentClient lent(clientLent);
        result = RunDocuments(*client, token, name, start);
    }
    // Only result 1 with a token leads to a check of the document; any other outcome ends here
    // without a message.
    if (result == 1 && !token.empty()) AskDocumentCheck(token, name);
}

void TChatForm::AskDocumentCheck(const std::string& token, const std::string& name) {
    if (ClientBusy()) {
        SetStatus(kBusyMessage);
        return;
    }
    // The document travels by its token; its name appears only in the wording of the question.
    conversation_.AskAboutDocument(token, LegalityQuestion(name));
}

void TChatForm::OpenOfficialSources() {
    // Works before sign-in too, using the configured address while there is no client.
    const std::string base = client ? client->BaseUrl() : api::ServiceBaseUrl();
    ui::OpenLink(base + "/iztochnitsi", [this](const std::string& text) { SetStatus(text); });
}

void TChatForm::SuggestDone(api::TReply<std::vector<std::string>>& reply) {
    // A failed reply is stored as an empty list, so the menu opens with its "no suggestions" line.
    // The history size stored with it lets SuggestClick tell later whether the list is still
    // current.
    suggestions_.Take(reply.ok ? std::move(reply.value) : std::vector<std::string>(),
                      conversation_.History().size());
    ShowSuggestions();
}

void TChatForm::RefreshSuggestBulb() {
    if (!SuggestBulb) return;
    // This may change the room the memo has, so SetBusy and StartSession lay out the bottom bar
    // after calling it.
    SuggestBulb->SetVisible(HasAnswer(conversation_.History()));
}

// Shows the stored suggestions if the conversation has not moved on since they were fetched;
// otherwise it starts a job, and SuggestDone opens the menu when the reply comes.
void TChatForm::SuggestClick() {
    if (!client) return;
    const api::TChatMsgArray& history = conversation_.History();
    if (!HasAnswer(history)) return;
    // A mouse press hides the ring, so it shows only after Enter or Space.
    suggestByKeys_ = SuggestBulb && SuggestBulb->ShowsFocusRing();
    // Tested before ClientBusy because a list already at hand needs no call to the service, so it
    // can be shown even during another job.
    if (suggestions_.FreshFor(history.size())) {
        // From the keys after the key's own event: a menu opened inside it loses the keys.
        if (suggestByKeys_)
            ui::QueueAsyncCall(this, [this] { ShowSuggestions(); });
        else
            ShowSuggestions();
        return;
    }
    if (ClientBusy()) {
        SetStatus("Изчакайте отговора и опитайте пак за предложения.");
        return;
    }
    auto job = api::SuggestJob(
        *client, api::SuggestBody(history),
        JobDone<std::vector<std::string>>("suggestions", [this](auto& r) { SuggestDone(r); }));
    // suggestByKeys_ keeps its value until the reply arrives, so the menu that opens then still
    // knows whether the keys were used.
    RunJob(std::move(job), "Търся предложения…");
}

void TChatForm::ShowSuggestions() {
    if (!SuggestMenu || !SuggestBulb) return;
    SuggestMenu->Clear();
    SuggestMenu->AddHeader("Как да продължиш");
    const std::vector<std::string>& items = suggestions_.Items();
    if (items.empty()) {
        // The id -1 lies outside the list's indexes, and the entry is disabled, so it serves only
        // as a message.
        SuggestMenu->AddItem("Няма предложения в момента.", -1, false);
    } else {
        for (std::size_t i = 0; i < items.size(); ++i)
            SuggestMenu->AddItem(items[i], static_cast<int>(i), true);
    }
    SuggestMenu->Popup(*SuggestBulb, 0, SuggestBulb->Height() + ScalePx(2),
                       [this](int id) { SuggestionChosen(id); });
    // Comes after Popup, and only for a menu opened by keys, so that the arrows have an entry to
    // start from.
    if (suggestByKeys_) SuggestMenu->HighlightFirst();
}

void TChatForm::SuggestionChosen(int id) {
    // An id that matches no stored suggestion gives null and leaves the memo as it is.
    const std::string* item = suggestions_.Item(id);
    if (!item || !QuestionMemo) return;
    // Replaces whatever was typed, but does not send it; the caret goes to the end so the user can
    // edit first.
    QuestionMemo->SetText(*item);
    if (QuestionMemo->CanFocus()) QuestionMemo->SetFocus();
    QuestionMemo->CaretToEnd();
}

void TChatForm::StartVersionCheck() {
    versionCheck_.Start(client ? client->BaseUrl() : api::ServiceBaseUrl());
}

void TChatForm::ShowUpdate(const std::string& version) {
    if (!UpdateBar || !UpdateLabel) return;
    UpdateLabel->SetCaption(UpdateText(version));
    // Placed directly under the top bar before it is shown.
    UpdateBar->SetTop(TopBar ? TopBar->Top() + TopBar->Height() : 0);
    UpdateBar->Show();
    // Must follow Show, because LayoutUpdateBar skips a hidden bar.
    LayoutUpdateBar();
}

void TChatForm::UpdateLinkClick() {
    // With no download address known, the click does nothing.
    if (versionCheck_.DownloadUrl().empty()) return;
    ui::OpenLink(versionCheck_.DownloadUrl(), [this](const std::string& text) { SetStatus(text); });
}

void TChatForm::UpdateCloseClick() {
    if (UpdateBar) UpdateBar->Hide();
}

}  // namespace chat
