// The chat window's menu and account flows, attachments and the as-of date
// against the stand-in service, with dialogs and the browser scripted.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "api/client_chats.h"
#include "app/appearance.h"
#include "app/settings.h"
#include "app/startupdoc.h"
#include "forms/aboutform.h"
#include "forms/documentsform.h"
#include "forms/historyform.h"
#include "forms/historysearch.h"
#include "forms/lawform.h"
#include "forms/loginform.h"
#include "skin/skinmenu.h"
#include "skin/themeswitch.h"
#include "support/shippedtheme.h"
#include "test_chatform_fixture.h"
#include "ui/browser.h"
#include "ui/notify.h"
#include "ui/popupmenu.h"
#include "ui/spell.h"
#include "ui/testhooks.h"
#include "ui/timer.h"

namespace chattest {
namespace {

namespace fs = std::filesystem;

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

class ChatMenuTest : public ChatFormTest {
protected:
    void SetUp() override {
        ChatFormTest::SetUp();
        files_ = std::make_unique<vxtest::TempDir>("vx-chatmenu-");
        chat::TChatForm::SetHistoryRunner(nullptr);
        chat::TChatForm::SetDocumentsRunner(nullptr);
        chat::TChatForm::SetReportRunner(nullptr);
        app::StartupDocument.clear();
    }
    void TearDown() override {
        CloseLawWindows();
        ChatFormTest::TearDown();
        chat::TChatForm::SetHistoryRunner(nullptr);
        chat::TChatForm::SetDocumentsRunner(nullptr);
        chat::TChatForm::SetReportRunner(nullptr);
        app::StartupDocument.clear();
    }

    std::string File(const std::string& name) const { return files_->Path() + "/" + name; }

    // The requests the service saw whose path starts with prefix.
    std::vector<nlohmann::json> Requests(const std::string& prefix) {
        std::vector<nlohmann::json> out;
        const nlohmann::json st = Dev().State();
        for (const auto& r : st["requests"])
            if (r["path"].get<std::string>().rfind(prefix, 0) == 0) out.push_back(r);
        return out;
    }

    std::vector<forms::TLawForm*> LawWindows() const {
        std::vector<forms::TLawForm*> out;
        for (ui::Form* f : ui::App().Forms())
            if (auto* l = dynamic_cast<forms::TLawForm*>(f)) out.push_back(l);
        return out;
    }
    void CloseLawWindows() {
        for (forms::TLawForm* l : LawWindows()) l->Free();
        ui::testing::ProcessFor(5);
    }

    // Asks a question and waits for the answer and the next captcha.
    void AskAndWait(const std::string& question) {
        Ask(question);
        ASSERT_TRUE(
            ui::testing::RunUntil([this] { return !form_->Conversation().Asking(); }, 20000));
        ASSERT_TRUE(WaitIdle());
    }

    std::unique_ptr<vxtest::TempDir> files_;
};

// ---- main menu ----

TEST_F(ChatMenuTest, TheOptionItemsTurnNotificationsAndSpellCheckOffForGood) {
    OpenWindow();
    ASSERT_TRUE(ui::NotificationsEnabled());
    form_->MenuCommand(chat::TMenuCommand::ToggleNotifications);
    EXPECT_FALSE(ui::NotificationsEnabled());
    EXPECT_FALSE(app::LoadNotificationsOption());
    if (ui::SpellDictionaryAvailable()) {
        ASSERT_TRUE(ui::SpellCheckOn(*form_->QuestionMemo));
        form_->MenuCommand(chat::TMenuCommand::ToggleSpellCheck);
        EXPECT_FALSE(ui::SpellCheckOn(*form_->QuestionMemo));
        EXPECT_FALSE(app::LoadSpellCheckOption());
    }
    // The next window starts with what was chosen.
    CloseWindow();
    ui::SetNotificationsEnabled(true);
    OpenWindow();
    EXPECT_FALSE(ui::NotificationsEnabled());
    EXPECT_FALSE(ui::SpellCheckOn(*form_->QuestionMemo));
    form_->ShowMainMenu();
    skin::TSkinPopup& m = *form_->MainMenu;
    int notices = -1;
    for (int i = 0; i < m.Count(); ++i)
        if (m.Caption(i) == "Известия на работния плот") notices = i;
    ASSERT_GE(notices, 0);
    EXPECT_TRUE(m.Checkable(notices));
    EXPECT_FALSE(m.Checked(notices));
    form_->MenuCommand(chat::TMenuCommand::ToggleNotifications);
    EXPECT_TRUE(ui::NotificationsEnabled());
}

TEST_F(ChatMenuTest, WhileAnAnswerStreamsOnlyTheAlwaysItemsOfTheMenuAreUsable) {
    OpenWindow();
    Dev().Scenario("ask_slow", true, R"({"interval_ms": 300})");
    ui::ScopedTestHooks hooks;
    Ask("Какви са сроковете за обжалване?");
    ASSERT_TRUE(form_->Conversation().Asking());
    form_->ShowMainMenu();
    skin::TSkinPopup& m = *form_->MainMenu;
    ASSERT_TRUE(ui::testing::RunUntil([&] { return m.Showing(); }));
    enum Mark { none, off, on };
    struct Row {
        const char* caption;
        chat::TMenuCommand id;  // separators: unused
        bool usable;
        Mark mark = none;
    };
    const bool spell = ui::SpellDictionaryAvailable();
    const std::vector<Row> expected = {
        {"Нов разговор", chat::TMenuCommand::NewChat, false},
        {"История на разговорите", chat::TMenuCommand::History, false},
        {"", chat::TMenuCommand::NewChat, false},
        {"Моите документи", chat::TMenuCommand::Documents, false},
        {"Създай документ от снимки", chat::TMenuCommand::PhotosToDocument, false},
        {"", chat::TMenuCommand::NewChat, false},
        {"Външен вид", static_cast<chat::TMenuCommand>(-1), false},
        {"Тъмна", chat::TMenuCommand::AppearanceDark, true, on},
        {"Светла", chat::TMenuCommand::AppearanceLight, true, off},
        {"Като системата", chat::TMenuCommand::AppearanceSystem, true, off},
        {"", chat::TMenuCommand::NewChat, false},
        {"Известия на работния плот", chat::TMenuCommand::ToggleNotifications, true, on},
        {spell ? "Проверка на правописа" : "Проверка на правописа (няма български речник)",
         chat::TMenuCommand::ToggleSpellCheck, spell, spell ? on : off},
        {"", chat::TMenuCommand::NewChat, false},
        {"Официални източници", chat::TMenuCommand::OfficialSources, true},
        {"За програмата", chat::TMenuCommand::About, true},
        {"Изтриване на профила", chat::TMenuCommand::DeleteAccount, true},
        {"", chat::TMenuCommand::NewChat, false},
        {"Изход от профила", chat::TMenuCommand::SignOut, false},
        {"Затвори приложението", chat::TMenuCommand::CloseApp, true},
    };
    ASSERT_EQ(m.Count(), static_cast<int>(expected.size()));
    for (int i = 0; i < m.Count(); ++i) {
        const Row& r = expected[static_cast<std::size_t>(i)];
        SCOPED_TRACE(i);
        EXPECT_EQ(m.IsSeparator(i), std::string(r.caption).empty());
        if (m.IsSeparator(i)) continue;
        EXPECT_EQ(m.Caption(i), r.caption);
        EXPECT_EQ(m.Id(i), static_cast<int>(r.id));
        EXPECT_EQ(m.Selectable(i), r.usable);
        EXPECT_EQ(m.Checkable(i), r.mark != none);
        EXPECT_EQ(m.Checked(i), r.mark == on);
    }
    // A click on the disabled "Изход от профила" does nothing; the menu stays.
    const int before = form_->ChatView->BubbleCount();
    m.WindowMouseUp(ui::MouseButton::Left, m.TextLeft() + 4, m.ItemTop(18) + 2);
    ui::testing::ProcessFor(20);
    EXPECT_TRUE(m.Showing());
    EXPECT_NE(form_->Client(), nullptr);
    // "Официални източници" works while busy.
    m.WindowMouseUp(ui::MouseButton::Left, m.TextLeft() + 4, m.ItemTop(14) + 2);
    ASSERT_TRUE(ui::testing::RunUntil([&] { return !hooks->OpenedUrls.empty(); }));
    EXPECT_EQ(hooks->OpenedUrls.back(), Dev().Url() + "/iztochnitsi");
    EXPECT_FALSE(m.Showing());
    EXPECT_EQ(form_->ChatView->BubbleCount(), before);

    // The commands behind disabled rows refuse while the job runs.
    form_->MenuCommand(chat::TMenuCommand::History);
    EXPECT_EQ(Status(), "Изчакайте да приключи текущата операция.");
    form_->MenuCommand(chat::TMenuCommand::Documents);
    EXPECT_EQ(Status(), "Изчакайте да приключи текущата операция.");
    form_->MenuCommand(chat::TMenuCommand::SignOut);
    EXPECT_NE(form_->Client(), nullptr);

    form_->Conversation().Send();  // stop
    ASSERT_TRUE(WaitIdle());
    form_->ShowMainMenu();
    for (int i = 0; i < m.Count(); ++i) {
        if (!m.IsSeparator(i) && !m.IsHeader(i)) {
            EXPECT_TRUE(m.Selectable(i)) << m.Caption(i);
        }
    }
    m.WindowDeactivate();
}

TEST_F(ChatMenuTest, DeletingTheOpenConversationInHistoryStartsANewOneNext) {
    OpenWindow();
    AskAndWait("Как се прекратява трудов договор?");
    const std::string first = form_->Conversation().ChatToken();
    ASSERT_FALSE(first.empty());
    ASSERT_NE(form_->Caption(), form_->DefaultCaption());

    std::string offered;
    chat::TChatForm::SetHistoryRunner([&](api::TVandrilexClient& c, std::string& current,
                                          std::string&, std::string&, api::TChatMsgArray&) {
        offered = current;
        std::string message;
        EXPECT_TRUE(api::DeleteChat(c, current, message)) << message;
        current.clear();
        return false;
    });
    form_->MenuCommand(chat::TMenuCommand::History);
    EXPECT_EQ(offered, first);
    EXPECT_EQ(form_->Conversation().ChatToken(), "");
    EXPECT_EQ(form_->Caption(), form_->DefaultCaption());
    EXPECT_EQ(Status(), "Разговорът е изтрит — следващият въпрос започва нов.");

    AskAndWait("А при съкращение?");
    EXPECT_FALSE(form_->Conversation().ChatToken().empty());
    EXPECT_NE(form_->Conversation().ChatToken(), first);

    // Closing history without a choice and without deleting changes nothing.
    chat::TChatForm::SetHistoryRunner([](api::TVandrilexClient&, std::string&, std::string&,
                                         std::string&, api::TChatMsgArray&) { return false; });
    form_->SetStatus("x");
    form_->OpenHistory();
    EXPECT_EQ(Status(), "x");
}

TEST_F(ChatMenuTest, TheRealHistoryWindowDeletingTheOpenConversation) {
    OpenWindow();
    AskAndWait("Какво е обезщетение за неизползван отпуск?");
    ASSERT_FALSE(form_->Conversation().ChatToken().empty());
    ui::ScopedTestHooks hooks;
    hooks->MessageAnswers.push_back(ui::mrYes);
    // Inside the history window's modal loop: delete the preselected (open)
    // conversation, then close the window.
    bool deleted = false;
    ui::Timer driver;
    driver.SetInterval(20);
    driver.OnTimer = [&](ui::Timer* t) {
        for (ui::Form* f : ui::App().Forms()) {
            auto* h = dynamic_cast<forms::THistoryForm*>(f);
            if (!h || !h->Modal()) continue;
            if (!deleted) {
                h->DeleteClick();
                deleted = true;
            } else {
                t->SetEnabled(false);
                h->CloseClick();
            }
            return;
        }
    };
    driver.SetEnabled(true);
    form_->OpenHistory();
    driver.SetEnabled(false);
    EXPECT_TRUE(deleted);
    ASSERT_FALSE(hooks->Shown.empty());
    EXPECT_EQ(hooks->Shown[0].Caption, "Изтриване");
    EXPECT_EQ(form_->Conversation().ChatToken(), "");
    EXPECT_EQ(form_->Caption(), form_->DefaultCaption());
    EXPECT_EQ(Status(), "Разговорът е изтрит — следващият въпрос започва нов.");
}

TEST_F(ChatMenuTest, ASearchMatchOpensAtItsMessageWithTheWordsMarked) {
    OpenWindow();
    // Inside the history window's modal loop: search the texts, then open
    // the one conversation found.
    int step = 0;
    ui::Timer driver;
    driver.SetInterval(20);
    driver.OnTimer = [&](ui::Timer* t) {
        for (ui::Form* f : ui::App().Forms()) {
            auto* h = dynamic_cast<forms::THistoryForm*>(f);
            if (!h || !h->Modal()) continue;
            if (step == 0) {
                step = 1;
                h->SearchEdit()->SetText("отговор 1234");
                h->SearchClick();
            } else if (step == 1 && !h->Searching() &&
                       h->Rows() == forms::THistoryForm::TRows::Texts) {
                step = 2;
                t->SetEnabled(false);
                EXPECT_EQ(h->List()->Count(), 1);
                h->List()->SetItemIndex(0);
                h->OpenClick();
            }
            return;
        }
    };
    driver.SetEnabled(true);
    form_->OpenHistory();
    driver.SetEnabled(false);
    ASSERT_EQ(step, 2);
    EXPECT_EQ(form_->Conversation().ChatToken(), "c-5000msg0");
    ui::testing::ProcessFor(30);

    // The answer headed "Отговор 1234" stands at the top of the view, its
    // words marked; nothing else is marked.
    chat::TChatView* view = form_->ChatView;
    chat::TChatBubble* hit = nullptr;
    for (chat::TChatBubble* b : view->Bubbles()) {
        const bool holds = b->Text().find("## Отговор 1234\n") != std::string::npos;
        if (holds && !b->IsDownload()) hit = b;
        if (!holds) {
            EXPECT_TRUE(b->MarkRects().empty());
        }
    }
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(view->ScrollTop(), hit->LayoutY() - view->Metrics().Margin);
    EXPECT_FALSE(view->StickToBottom());
    EXPECT_EQ(hit->Top(), view->Metrics().Margin);
    ASSERT_EQ(hit->MarkRects().size(), 1u);  // one hit over the heading's two words
    EXPECT_GT(hit->MarkRects()[0].Width(), hit->MarkRects()[0].Height());
    EXPECT_TRUE(ui::testing::SaveScreenshot(
        *form_, ui::testing::ScreenshotDir(VX_BINARY_DIR) + "/chat-search-hit-1.0.png"));

    // A new conversation forgets the marks with its bubbles.
    form_->Conversation().NewChat();
    ASSERT_EQ(view->BubbleCount(), 1);  // the welcome
    EXPECT_TRUE(view->Bubbles()[0]->MarkRects().empty());
}

TEST_F(ChatMenuTest, AConversationChosenInHistoryIsLoaded) {
    OpenWindow();
    chat::TChatForm::SetHistoryRunner([](api::TVandrilexClient&, std::string&, std::string& token,
                                         std::string& title, api::TChatMsgArray& messages) {
        token = "tok-1";
        title = "Наем";
        messages = {{"user", "Въпрос"}, {"assistant", "Отговор"}};
        return true;
    });
    form_->OpenHistory();
    EXPECT_EQ(form_->Conversation().ChatToken(), "tok-1");
    EXPECT_EQ(form_->Conversation().History().size(), 2u);
    EXPECT_TRUE(form_->SuggestBulb->Visible());
}

// ---- law texts and court acts ----

TEST_F(ChatMenuTest, ACitationWithAnAsOfDateLoadsTheArticleAsOfThatDate) {
    OpenWindow();
    form_->DateEdit->SetText("1.2.2024");
    int key = ui::kKeyReturn;
    form_->AsOf().KeyDown(key, ui::ShiftState::None);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(form_->AsOf().Date(), "2024-02-01");
    EXPECT_EQ(form_->DateEdit->Text(), "01.02.2024");

    form_->SourceClicked(nullptr, "ЗЗД", "чл. 45", "law", "");
    EXPECT_EQ(Status(), "Зареждане на „ЗЗД чл. 45“ към 01.02.2024 г.…");
    ASSERT_TRUE(WaitIdle());
    const auto law = Requests("/api/law");
    ASSERT_EQ(law.size(), 1u);
    const std::string q = law[0]["query"].get<std::string>();
    EXPECT_NE(q.find("as_of=2024-02-01"), std::string::npos) << q;
    EXPECT_NE(q.find("art=45"), std::string::npos) << q;
    ASSERT_TRUE(ui::testing::RunUntil([&] { return !LawWindows().empty(); }));
    const std::string title = LawWindows().back()->Caption();
    EXPECT_NE(title.find("чл. 45"), std::string::npos) << title;
}

TEST_F(ChatMenuTest, LawTextOutcomesOpenTheLawWindowWithTheRightTitle) {
    OpenWindow();
    // Without an as-of date the status has no date.
    form_->OpenLawArticle("ЗЗД", "чл. 45, ал. 1");
    EXPECT_EQ(Status(), "Зареждане на „ЗЗД чл. 45, ал. 1“…");
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(LawWindows().size(), 1u);
    EXPECT_EQ(LawWindows()[0]->Caption().rfind("Закон за задълженията и договорите", 0), 0u)
        << LawWindows()[0]->Caption();
    CloseLawWindows();

    // An article that the service does not have.
    form_->OpenLawArticle("ЗЗД", "чл. 9999");
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(LawWindows().size(), 1u);
    EXPECT_EQ(LawWindows()[0]->Caption(), "Текстът не е наличен");
    CloseLawWindows();

    // A past edition that lacks a later amendment: the title names the
    // edition and the warning lists what it does not include.
    form_->AsOf().Set("2024-02-01");
    form_->OpenLawArticle("ЗЗД", "чл. 111");
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(LawWindows().size(), 1u);
    EXPECT_NE(LawWindows()[0]->Caption().find(" — чл. 111 (ред. "), std::string::npos)
        << LawWindows()[0]->Caption();
    ASSERT_NE(LawWindows()[0]->WarningLabel(), nullptr);
    EXPECT_EQ(LawWindows()[0]->WarningLabel()->Caption(),
              "⚠ Показаната редакция не включва 1 изменение, обнародвани преди избраната дата: "
              "ДВ, бр. 50 от 2008 г.");  // the entry's own "." ends the sentence
    CloseLawWindows();

    // Not in force at the as-of date: the service's own error with the date.
    form_->AsOf().Set("1951-01-01");
    form_->OpenLawArticle("ЗЗД", "чл. 45");
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(LawWindows().size(), 1u);
    EXPECT_NE(LawWindows()[0]->Caption(), "Текстът не е наличен");
}

TEST_F(ChatMenuTest, ACourtActRowWithoutDocIdOpensALawRequest) {
    OpenWindow();
    form_->SourceClicked(nullptr, "ВКС", "Решение № 60/2019", "case_law", "");
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Requests("/api/law").size(), 1u);
    EXPECT_TRUE(Requests("/api/case/").empty());
    CloseLawWindows();

    form_->SourceClicked(nullptr, "ВКС", "Решение № 60/2019", "case_law", "vks-r-60-2019");
    EXPECT_EQ(Status(), "Зареждане на акта…");
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(Requests("/api/case/").size(), 1u);
    EXPECT_EQ(Requests("/api/case/")[0]["path"], "/api/case/vks-r-60-2019");
    ASSERT_EQ(LawWindows().size(), 1u);
    EXPECT_EQ(LawWindows()[0]->Caption(), "ВКС — Решение № 60/2019");
    ASSERT_NE(LawWindows()[0]->WarningLabel(), nullptr);
    EXPECT_NE(LawWindows()[0]->WarningLabel()->Caption().find("илюстративна"), std::string::npos);
    CloseLawWindows();

    form_->OpenCourtAct("no-such-act", "");
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(LawWindows().size(), 1u);
    EXPECT_EQ(LawWindows()[0]->Caption(), "Актът не е наличен");
}

// ---- export ----

TEST_F(ChatMenuTest, ExportToANameWithoutExtensionAppendsItAndAsksBeforeOverwriting) {
    OpenWindow();
    ui::ScopedTestHooks hooks;
    const std::string content = "# Отговор: срокове?\n\nТекст на **отговора**.";
    WriteFile(File("otgovor.pdf"), "old");

    // Refused overwrite: nothing is exported.
    hooks->SaveAnswers.push_back(File("otgovor"));
    hooks->MessageAnswers.push_back(ui::mrNo);
    form_->DownloadAnswer(content, "pdf");
    ASSERT_EQ(hooks->Shown.size(), 2u);
    EXPECT_EQ(hooks->Shown[0].Kind, "save");
    EXPECT_EQ(hooks->Shown[0].Caption, "Свали отговора като файл");
    EXPECT_EQ(hooks->Shown[0].Value, "Отговор- срокове-.pdf|");
    EXPECT_EQ(hooks->Shown[0].Text, "PDF документ (*.pdf)|*.pdf|Всички файлове (*.*)|*.*");
    EXPECT_EQ(hooks->Shown[1].Caption, "Презаписване");
    EXPECT_EQ(hooks->Shown[1].Text, "Файлът „otgovor.pdf“ вече съществува. Да бъде ли презаписан?");
    EXPECT_FALSE(form_->Conversation().Busy());

    // Accepted: the export job writes the file.
    hooks->SaveAnswers.push_back(File("otgovor"));
    hooks->MessageAnswers.push_back(ui::mrYes);
    form_->DownloadAnswer(content, "pdf");
    EXPECT_EQ(Status(), "Сваляне на файла…");
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Status(), "Файлът е свален: " + File("otgovor.pdf"));
    std::ifstream f(File("otgovor.pdf"), std::ios::binary);
    std::string head(4, '\0');
    f.read(head.data(), 4);
    EXPECT_EQ(head, "%PDF");

    // A name that has the extension is not asked about again here, and a
    // new file is not asked about at all.
    const std::size_t shown = hooks->Shown.size();
    hooks->SaveAnswers.push_back(File("novo.PDF"));
    form_->DownloadAnswer(content, "pdf");
    EXPECT_EQ(hooks->Shown.size(), shown + 1);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Status(), "Файлът е свален: " + File("novo.PDF"));

    form_->DownloadAnswer("  \n ", "pdf");
    EXPECT_EQ(Status(), "Няма съдържание за сваляне.");

    Dev().Scenario("export_fail");
    hooks->SaveAnswers.push_back(File("x.txt"));
    form_->DownloadAnswer(content, "txt");
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Status(), "Неуспешно сваляне: Експортът не успя — опитайте отново.");
}

// ---- report ----

TEST_F(ChatMenuTest, AReportGoesWithTheAnswerQuestionAndConversation) {
    OpenWindow();
    AskAndWait("Кой срок за обжалване важи?");
    int runs = 0;
    chat::TChatForm::SetReportRunner([&](std::string& kind, std::string& note) {
        ++runs;
        kind = "wrong_law";
        note = "Цитиран е отменен текст.";
        return true;
    });
    form_->ReportAnswer("   ", "Въпрос");
    EXPECT_EQ(runs, 0);
    form_->ReportAnswer("Отговорът", "Кой срок за обжалване важи?");
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(Status(), "Благодарим — сигналът е получен и ще бъде прегледан.");
    const nlohmann::json reports = Dev().State()["reports"];
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["reason"], "wrong_law");
    EXPECT_EQ(reports[0]["note"], "Цитиран е отменен текст.");
    EXPECT_EQ(reports[0]["answer"], "Отговорът");
    EXPECT_EQ(reports[0]["question"], "Кой срок за обжалване важи?");
    EXPECT_EQ(reports[0]["chat_token"], form_->Conversation().ChatToken());

    // Cancelled: nothing is sent. A refused report names the service's reason.
    chat::TChatForm::SetReportRunner([](std::string&, std::string&) { return false; });
    form_->SetStatus("-");
    form_->ReportAnswer("Отговорът", "Кой срок за обжалване важи?");
    EXPECT_EQ(Status(), "-");
    chat::TChatForm::SetReportRunner([](std::string& kind, std::string&) {
        kind = " ";
        return true;
    });
    form_->ReportAnswer("Отговорът", "Кой срок за обжалване важи?");
    EXPECT_EQ(Status(), "Сигналът не беше изпратен: Изберете вид на проблема.");
}

TEST_F(ChatMenuTest, AReportCarriesTheQuestionOfTheReportedAnswer) {
    OpenWindow();
    AskAndWait("Какъв е срокът за обжалване на уволнение?");
    // A conversation opened from history: neither of its answers replies to
    // the question asked last in this window.
    form_->Conversation().LoadConversation("tok-naem", "Наем",
                                           {{"user", "Може ли наемодателят да влиза в жилището?"},
                                            {"assistant", "Само с ваше съгласие."},
                                            {"user", "А да вдигне наема?"},
                                            {"assistant", "Не, преди края на срока."}});
    chat::TChatForm::SetReportRunner([](std::string& kind, std::string&) {
        kind = "wrong_law";
        return true;
    });
    ui::PopupMenu* menu = form_->ChatView->ContextMenu();
    ui::MenuItem* report = menu->Items().Find("Докладвай проблем…");
    ASSERT_TRUE(report);
    const struct {
        const char* answer;
        const char* question;
    } cases[] = {
        {"Не, преди края на срока.", "А да вдигне наема?"},
        {"Само с ваше съгласие.", "Може ли наемодателят да влиза в жилището?"},
    };
    for (const auto& c : cases) {
        chat::TChatBubble* answer = nullptr;
        for (chat::TChatBubble* b : form_->ChatView->Bubbles())
            if (b->Kind() == chat::TBubbleKind::Answer && b->Text() == c.answer) answer = b;
        ASSERT_TRUE(answer) << c.answer;
        menu->Popup(100, 100, answer);
        ui::testing::ProcessFor(10);
        menu->Close();
        report->Click();
        const nlohmann::json reports = Dev().State()["reports"];
        ASSERT_FALSE(reports.empty()) << Status();
        EXPECT_EQ(reports.back()["answer"], c.answer);
        EXPECT_EQ(reports.back()["question"], c.question);
        EXPECT_EQ(reports.back()["chat_token"], "tok-naem");
    }
}

TEST_F(ChatMenuTest, ReportAndAccountDeletionWaitWhileAnAnswerStreams) {
    OpenWindow();
    const std::string question = "Колко дни платен отпуск ми се полагат?";
    AskAndWait(question);
    const std::string whole = form_->Conversation().History().back().content;
    ASSERT_FALSE(whole.empty());
    form_->Conversation().NewChat();

    int reportWindows = 0;
    chat::TChatForm::SetReportRunner([&](std::string& kind, std::string&) {
        ++reportWindows;
        kind = "wrong_law";
        return true;
    });
    ui::ScopedTestHooks hooks;
    Dev().Scenario("ask_slow", true, R"({"interval_ms": 200})");
    Ask(question);
    chat::TChatBubble* answer = Bubble(-1);
    ASSERT_TRUE(ui::testing::RunUntil(
        [&] { return answer->Text() != chat::kTypingText || !form_->Conversation().Asking(); },
        20000));
    ASSERT_TRUE(form_->Conversation().Asking()) << "the stream must still run";
    const std::string deletionPreviews = "/api/account/delete";
    const std::size_t previewsBefore = Requests(deletionPreviews).size();

    form_->ReportAnswer("Отговорът", "Кой срок за обжалване важи?");
    EXPECT_EQ(Status(), chat::kBusyMessage);
    form_->MenuCommand(chat::TMenuCommand::DeleteAccount);
    EXPECT_EQ(Status(), chat::kBusyMessage);
    EXPECT_EQ(reportWindows, 0);
    EXPECT_TRUE(hooks->Shown.empty());

    ASSERT_TRUE(ui::testing::RunUntil([this] { return !form_->Conversation().Asking(); }, 60000));
    EXPECT_EQ(form_->Conversation().History().back().content, whole);
    EXPECT_EQ(answer->Text(), whole);
    for (chat::TBubbleKind kind : Kinds()) EXPECT_NE(kind, chat::TBubbleKind::Error);
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(Dev().State()["reports"].empty());
    EXPECT_EQ(Requests(deletionPreviews).size(), previewsBefore);
}

TEST_F(ChatMenuTest, AReportFinishedWhileAJobStartedIsNotSentOverIt) {
    OpenWindow();
    chat::TChatForm::SetReportRunner([&](std::string& kind, std::string&) {
        kind = "wrong_law";
        form_->Conversation().ReloadCaptcha();  // the job that starts while the window is open
        return true;
    });
    form_->ReportAnswer("Отговорът", "Кой срок за обжалване важи?");
    EXPECT_TRUE(form_->Conversation().Busy());
    EXPECT_EQ(Status(), chat::kBusyMessage);
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(Dev().State()["reports"].empty());
}

TEST_F(ChatMenuTest, NothingElseCallsTheClientWhileAWindowHoldsIt) {
    OpenWindow();
    AskAndWait("Какво е давност?");
    // Every request but the version check, which has a client of its own.
    auto windowRequests = [this] { return Requests("/").size() - Requests("/api/version").size(); };
    const std::size_t requestsBefore = windowRequests();
    ui::ScopedTestHooks hooks;
    int reportWindows = 0;
    chat::TChatForm::SetReportRunner([&](std::string&, std::string&) {
        ++reportWindows;
        return true;
    });
    std::vector<std::string> statuses;
    chat::TChatForm::SetHistoryRunner(
        [&](api::TVandrilexClient&, std::string&, std::string&, std::string&, api::TChatMsgArray&) {
            const std::vector<std::function<void()>> commands = {
                [&] { form_->ReportAnswer("Отговорът", "Кой срок за обжалване важи?"); },
                [&] { form_->RunAccountDeletion(); },
                [&] { form_->OpenLawArticle("ЗЗД", "чл. 45"); },
                [&] { form_->OpenCourtAct("vks-1", "ВКС"); },
                [&] { form_->SuggestClick(); },
                [&] { form_->DownloadAnswer("Текст", "pdf"); },
                [&] { form_->Conversation().ReloadCaptcha(); },
            };
            for (const auto& command : commands) {
                form_->SetStatus("-");
                command();
                statuses.push_back(Status());
                EXPECT_FALSE(form_->Conversation().Busy());
            }
            return false;
        });
    form_->OpenHistory();
    EXPECT_FALSE(form_->ClientLent());
    EXPECT_EQ(statuses,
              (std::vector<std::string>{
                  chat::kBusyMessage, chat::kBusyMessage, chat::kBusyMessage, chat::kBusyMessage,
                  "Изчакайте отговора и опитайте пак за предложения.", chat::kBusyMessage, "-"}));
    EXPECT_EQ(reportWindows, 0);
    EXPECT_TRUE(hooks->Shown.empty());
    ui::testing::ProcessFor(50);
    EXPECT_EQ(windowRequests(), requestsBefore);
}

// ---- suggestions ----

TEST_F(ChatMenuTest, SuggestionsAskedTwiceWithoutANewAnswerMakeOneRequest) {
    OpenWindow();
    AskAndWait("Мога ли да върна стока, купена онлайн?");
    ASSERT_TRUE(form_->SuggestBulb->Visible());
    form_->SuggestClick();
    EXPECT_EQ(Status(), "Търся предложения…");
    ASSERT_TRUE(WaitIdle());
    skin::TSkinPopup& m = *form_->SuggestMenu;
    ASSERT_TRUE(ui::testing::RunUntil([&] { return m.Showing(); }));
    ASSERT_EQ(m.Count(), 4);
    EXPECT_TRUE(m.IsHeader(0));
    EXPECT_EQ(m.Caption(0), "Как да продължиш");
    EXPECT_EQ(m.Caption(1), form_->Suggestions().Items()[0]);
    m.WindowDeactivate();

    form_->SuggestClick();
    EXPECT_FALSE(form_->Conversation().Busy());
    EXPECT_TRUE(m.Showing());
    const auto suggest = Requests("/api/suggest");
    ASSERT_EQ(suggest.size(), 1u);
    const nlohmann::json body = nlohmann::json::parse(suggest[0]["body"].get<std::string>());
    ASSERT_EQ(body["history"].size(), 2u);
    EXPECT_EQ(body["history"][1]["role"], "assistant");

    // Choosing one puts it in the question box without sending it.
    m.WindowMouseUp(ui::MouseButton::Left, m.TextLeft() + 4, m.ItemTop(2) + 2);
    ASSERT_TRUE(ui::testing::RunUntil([&] { return !m.Showing(); }));
    EXPECT_EQ(form_->QuestionMemo->Text(), form_->Suggestions().Items()[1]);
    EXPECT_FALSE(form_->Conversation().Asking());
}

TEST_F(ChatMenuTest, SuggestionsOpenedFromTheKeyboardStartOnTheFirstOne) {
    OpenWindow();
    AskAndWait("Мога ли да върна стока, купена онлайн?");
    ASSERT_TRUE(form_->SuggestBulb->Visible());
    ui::testing::FocusWindow(*form_);
    form_->SuggestBulb->SetFocus();
    ui::testing::Key(*form_, ui::kKeyTab);  // keyboard use shows the ring
    ui::testing::Key(*form_, ui::kKeyTab, ui::ShiftState::Shift);
    ASSERT_EQ(form_->ActiveControl(), form_->SuggestBulb);
    ui::testing::Key(*form_, ui::kKeyReturn);
    ASSERT_TRUE(WaitIdle());
    skin::TSkinPopup& m = *form_->SuggestMenu;
    ASSERT_TRUE(ui::testing::RunUntil([&] { return m.Showing(); }));
    EXPECT_EQ(m.HoverIndex(), 1);  // past the header
    m.WindowDeactivate();
    ASSERT_TRUE(ui::testing::RunUntil([&] { return !m.Showing(); }));
    // Again, from what was fetched: on the first one, and the menu has the keys.
    ui::testing::Key(*form_, ui::kKeyReturn);
    ASSERT_TRUE(ui::testing::RunUntil([&] { return m.Showing(); }));
    EXPECT_EQ(m.HoverIndex(), 1);
    ui::testing::Key(*m.Window(), ui::kKeyDown);
    EXPECT_EQ(m.HoverIndex(), 2);
    m.WindowDeactivate();
    // A click leaves nothing highlighted, as before.
    ui::testing::Click(*form_->SuggestBulb, 4, 4);
    ASSERT_TRUE(ui::testing::RunUntil([&] { return m.Showing(); }));
    EXPECT_EQ(m.HoverIndex(), -1);
    m.WindowDeactivate();
}

TEST_F(ChatMenuTest, FailedSuggestionsShowTheEmptyRowUntilHistoryChanges) {
    OpenWindow();
    AskAndWait("Какво е неустойка?");
    Dev().Scenario("suggest_fail");
    form_->SuggestClick();
    ASSERT_TRUE(WaitIdle());
    skin::TSkinPopup& m = *form_->SuggestMenu;
    ASSERT_EQ(m.Count(), 2);
    EXPECT_EQ(m.Caption(1), "Няма предложения в момента.");
    EXPECT_EQ(m.Id(1), -1);
    EXPECT_FALSE(m.Selectable(1));
    m.WindowDeactivate();
    form_->SuggestClick();
    EXPECT_EQ(Requests("/api/suggest").size(), 1u);
    m.WindowDeactivate();
}

// ---- version check ----

TEST_F(ChatMenuTest, ANewerVersionShowsTheUpdateBar) {
    Dev().Scenario("version_newer");
    OpenWindow();
    ui::ScopedTestHooks hooks;
    form_->StartVersionCheck();
    ASSERT_TRUE(ui::testing::RunUntil(
        [this] { return form_->VersionCheck().Checked() && !form_->VersionCheck().Running(); }));
    ASSERT_TRUE(ui::testing::RunUntil([this] { return form_->UpdateBar->Visible(); }));
    EXPECT_EQ(form_->UpdateLabel->Caption(), "Налична е нова версия 1.1.0 (текуща: 1.0.4).");
    EXPECT_FALSE(form_->VersionCheck().HasClient());
    EXPECT_FALSE(form_->Conversation().Busy());
    form_->UpdateLinkClick();
    ASSERT_EQ(hooks->OpenedUrls.size(), 1u);
    EXPECT_EQ(hooks->OpenedUrls[0], form_->VersionCheck().DownloadUrl());
    hooks->BrowserFails = true;
    form_->UpdateLinkClick();
    EXPECT_EQ(Status(), ui::kBrowserFailed);
    form_->SetStatus("");
    form_->OpenOfficialSources();
    EXPECT_EQ(Status(), ui::kBrowserFailed);
    hooks->BrowserFails = false;
    form_->UpdateCloseClick();
    EXPECT_FALSE(form_->UpdateBar->Visible());
    // Once per run.
    const std::size_t checks = Requests("/api/version").size();
    form_->StartVersionCheck();
    ui::testing::ProcessFor(50);
    EXPECT_EQ(Requests("/api/version").size(), checks);
    EXPECT_FALSE(form_->UpdateBar->Visible());
}

TEST_F(ChatMenuTest, TheSameVersionShowsNoBar) {
    OpenWindow();
    form_->StartVersionCheck();
    ASSERT_TRUE(ui::testing::RunUntil(
        [this] { return form_->VersionCheck().Checked() && !form_->VersionCheck().Running(); }));
    ASSERT_GE(Requests("/api/version").size(), 1u);
    ui::testing::ProcessFor(20);
    EXPECT_FALSE(form_->UpdateBar->Visible());
}

// ---- account ----

TEST_F(ChatMenuTest, AccountDeletionAcceptsTheConfirmWordInAnyCaseAndSignsOut) {
    OpenWindow();
    ui::ScopedTestHooks hooks;
    // A wrong word stops before anything is deleted.
    hooks->MessageAnswers = {ui::mrYes};
    hooks->InputAnswers = {std::string("изтрии")};
    form_->MenuCommand(chat::TMenuCommand::DeleteAccount);
    ASSERT_EQ(hooks->Shown.size(), 3u);
    EXPECT_EQ(hooks->Shown[0].Caption, "Изтриване на профила");
    EXPECT_EQ(hooks->Shown[0].Default, ui::mrNo);
    EXPECT_EQ(hooks->Shown[0].Text,
              "Това изтрива профила ви и всичко в него. Действието е окончателно.\n\n"
              "Разговори: 8\nДокументи: 6\n\n"
              "Фактурите и плащанията се пазят толкова, колкото законът изисква.");
    EXPECT_EQ(hooks->Shown[1].Kind, "input");
    EXPECT_EQ(hooks->Shown[1].Text, "Напишете ИЗТРИЙ, за да потвърдите:");
    EXPECT_EQ(hooks->Shown[2].Text, "Не е потвърдено - трябва да напишете точно ИЗТРИЙ.");
    EXPECT_TRUE(Requests("/api/account/delete").size() == 1u);  // only the preview

    // No to the question stops at once.
    hooks->Shown.clear();
    hooks->MessageAnswers = {ui::mrNo};
    form_->RunAccountDeletion();
    EXPECT_EQ(hooks->Shown.size(), 1u);

    hooks->Shown.clear();
    hooks->MessageAnswers = {ui::mrYes, ui::mrOk};
    hooks->InputAnswers = {std::string("изтрий ")};
    form_->RunAccountDeletion();
    ASSERT_EQ(hooks->Shown.size(), 3u);
    EXPECT_EQ(hooks->Shown[2].Text, "Профилът и данните ви са изтрити.");
    const auto posts = Requests("/api/account/delete");
    ASSERT_EQ(posts.back()["method"], "POST");
    EXPECT_EQ(nlohmann::json::parse(posts.back()["body"].get<std::string>())["confirm"], "изтрий ");
    ASSERT_TRUE(ui::testing::RunUntil([this] { return form_->Client() == nullptr; }));
    EXPECT_FALSE(form_->Visible());
}

TEST_F(ChatMenuTest, SignOutReturnsToTheSignInWindowAndSigningInAgainResetsTheChat) {
    OpenWindow();
    AskAndWait("Какво е давност?");
    auto* login = new forms::TLoginForm();
    int handOvers = 0;
    login->OnHandOver = [&](std::unique_ptr<api::TVandrilexClient> c, const api::TUserInfo& u) {
        ++handOvers;
        login->Hide();
        form_->StartSession(std::move(c), u);
        form_->Show();
    };
    ASSERT_TRUE(ui::testing::RunUntil([&] { return !login->Busy(); }, 20000));
    login->Hide();
    app::SaveSession(*form_->Client(), form_->User());  // the saved session goes with the sign-out
    // So do the conversation texts a search loaded.
    forms::SessionChatTexts().Put("c-8f2a41d0", forms::MakeChatText("", "", {{"user", "текст"}}));

    form_->MenuCommand(chat::TMenuCommand::SignOut);
    EXPECT_EQ(Status(), "Излизане…");
    ASSERT_TRUE(ui::testing::RunUntil([this] { return form_->Client() == nullptr; }, 20000));
    EXPECT_FALSE(form_->Visible());
    EXPECT_TRUE(login->Visible());
    EXPECT_EQ(forms::SessionChatTexts().Size(), 0u);
    {
        api::TVandrilexClient probe(Dev().Url());
        api::TUserInfo saved;
        EXPECT_FALSE(app::LoadSavedSession(probe, saved));
    }
    EXPECT_EQ(Requests("/accounts/logout/").size(), 1u);

    ASSERT_TRUE(ui::testing::RunUntil([&] { return !login->Busy(); }, 20000));
    login->EmailEdit()->SetText("demo@vandrilex.test");
    login->PasswordEdit()->SetText("demo1234");
    login->SignInClick();
    ASSERT_TRUE(ui::testing::RunUntil([&] { return handOvers == 1; }, 20000));
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(form_->Visible());
    EXPECT_NE(form_->Client(), nullptr);
    EXPECT_TRUE(form_->Conversation().History().empty());
    EXPECT_EQ(form_->Conversation().ChatToken(), "");
    EXPECT_EQ(form_->ChatView->BubbleCount(), 1);
    login->Free();
}

// ---- documents ----

TEST_F(ChatMenuTest, AStartUpDocumentIsUploadedAndCheckedUpToTheCaptchaPrompt) {
    WriteFile(File("Договор за наем.txt"), "Наемателят плаща неустойка 50% на ден.\n");
    app::StartupDocument = File("Договор за наем.txt");
    OpenWindow();
    ASSERT_TRUE(ui::testing::RunUntil(
        [this] { return Status() == "Въведете кода за сигурност от картинката."; }, 20000))
        << Status();
    EXPECT_TRUE(app::StartupDocument.empty());
    EXPECT_EQ(Requests("/api/documents/upload").size(), 1u);
    EXPECT_EQ(form_->QuestionMemo->Text(),
              chat::TChatForm::LegalityQuestion("Договор за наем.txt"));
    EXPECT_FALSE(form_->Conversation().DocToken().empty());
    EXPECT_FALSE(form_->Conversation().Asking());
    EXPECT_TRUE(Requests("/api/ask").empty());
}

TEST_F(ChatMenuTest, StartUpDocumentFailures) {
    OpenWindow();
    app::StartupDocument = File("gone.pdf");
    form_->CheckStartupDocument();
    EXPECT_EQ(Status(), "Файлът вече не е наличен: gone.pdf");
    EXPECT_TRUE(app::StartupDocument.empty());

    WriteFile(File("big.pdf"), "%PDF-1.4\n");
    Dev().Scenario("upload_413");
    app::StartupDocument = File("big.pdf");
    form_->CheckStartupDocument();
    EXPECT_EQ(Status(), "Качването не успя: Файлът е твърде голям — максимумът е 25 MB.");
}

TEST_F(ChatMenuTest, AStartUpDocumentIsFoundUnderTheNameItWasUploadedWith) {
    OpenWindow();
    struct Case {
        const char* local;
        const char* stored;
    } cases[] = {
        {"Договор \"Наем\".txt", "Договор _Наем_.txt"},
        {"Оферта\tфирма.txt", "Оферта_фирма.txt"},
        {"Акт\\2024.txt", "2024.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.local);
        WriteFile(File(c.local), "Наемателят плаща неустойка.\n");
        app::StartupDocument = File(c.local);
        form_->CheckStartupDocument();
        EXPECT_EQ(Status(), "Въведете кода за сигурност от картинката.");
        EXPECT_EQ(form_->QuestionMemo->Text(), chat::TChatForm::LegalityQuestion(c.stored));
        EXPECT_FALSE(form_->Conversation().DocToken().empty());
    }
}

TEST_F(ChatMenuTest, TheRealDocumentsWindowChoosesADocumentForTheLegalityCheck) {
    OpenWindow();
    std::string chosenName;
    ui::Timer driver;
    driver.SetInterval(20);
    driver.OnTimer = [&](ui::Timer* t) {
        for (ui::Form* f : ui::App().Forms()) {
            auto* d = dynamic_cast<forms::TDocumentsForm*>(f);
            if (!d || !d->Modal() || d->Docs().empty()) continue;
            t->SetEnabled(false);
            for (std::size_t i = 0; i < d->Docs().size(); ++i) {
                if (d->Docs()[i].status != "done") continue;
                chosenName = d->Docs()[i].name;
                d->List()->SetItemIndex(static_cast<int>(i));
                d->CheckClick();
                return;
            }
            d->CloseClick();
            return;
        }
    };
    driver.SetEnabled(true);
    form_->MenuCommand(chat::TMenuCommand::Documents);
    driver.SetEnabled(false);
    ASSERT_FALSE(chosenName.empty());
    EXPECT_FALSE(form_->Conversation().DocToken().empty());
    EXPECT_EQ(form_->QuestionMemo->Text(), chat::TChatForm::LegalityQuestion(chosenName));
    EXPECT_EQ(Status(), "Въведете кода за сигурност от картинката.");
}

TEST_F(ChatMenuTest, ADocumentChosenForTheLegalityCheckIsAskedAboutInANewChat) {
    OpenWindow();
    AskAndWait("Първи въпрос");
    int mode = -1;
    chat::TChatForm::SetDocumentsRunner([&](api::TVandrilexClient&, std::string& token,
                                            std::string& name, forms::TDocumentsStart start) {
        mode = start == forms::TDocumentsStart::Photos ? 1 : 0;
        token = "doc-lease";
        name = "Договор.docx";
        return 1;
    });
    form_->MenuCommand(chat::TMenuCommand::PhotosToDocument);
    EXPECT_EQ(mode, 1);
    EXPECT_TRUE(form_->Conversation().History().empty());
    EXPECT_EQ(form_->Conversation().DocToken(), "doc-lease");
    EXPECT_EQ(form_->QuestionMemo->Text(),
              "Провери документа „Договор.docx“ за законност: посочи клаузи или условия, "
              "които противоречат на българското законодателство или са рискови/неизгодни "
              "за мен, обясни защо и се позови на конкретните разпоредби. Ако документът е "
              "редовен, го посочи.");
    EXPECT_EQ(Status(), "Въведете кода за сигурност от картинката.");
}

// ---- attachments ----

TEST_F(ChatMenuTest, AttachmentsFromTheDialogBecomeChipsAndGoAwayOneByOne) {
    OpenWindow();
    ui::ScopedTestHooks hooks;
    const std::string longName =
        File("Искова молба за неизпълнение на договор за строителство на жилищна сграда.pdf");
    WriteFile(File("a.pdf"), "%PDF-1.4 a");
    WriteFile(longName, "%PDF-1.4 b");
    WriteFile(File("archive.zip"), "zip");
    hooks->OpenAnswers.push_back(
        std::vector<std::string>{File("a.pdf"), longName, File("archive.zip")});
    form_->Attachments().Choose();
    ASSERT_EQ(hooks->Shown.size(), 1u);
    EXPECT_EQ(hooks->Shown[0].Caption, "Прикачване на файлове");
    EXPECT_EQ(hooks->Shown[0].Text,
              "Документи и изображения|*.pdf;*.png;*.jpg;*.jpeg;*.gif;*.webp;*.txt;*.md;*.docx|"
              "Всички файлове|*");
    EXPECT_EQ(Status(), "Добавени 2 файл(а). 1 пропуснати (неподдържан вид).");
    EXPECT_EQ(form_->AttachButton->Hint(), "Прикачени файлове: 2");
    ASSERT_EQ(form_->Attachments().Chips().size(), 2u);
    EXPECT_TRUE(form_->AttachPanel->Visible());
    // The long name is shortened with "…" and the chip stays inside the panel.
    skin::TSkinPanel* chip = form_->Attachments().Chips()[1];
    EXPECT_LE(chip->Left() + chip->Width(), form_->AttachPanel->Width());
    bool shortened = false;
    for (ui::Control* c : chip->Controls())
        if (auto* l = dynamic_cast<skin::TSkinLabel*>(c)) {
            const std::string cap = l->Caption();
            shortened = cap.size() > 3 && cap.substr(cap.size() - 3) == "…";
            EXPECT_EQ(l->Hint(), longName);
        }
    EXPECT_TRUE(shortened);

    hooks->OpenAnswers.push_back(std::vector<std::string>{File("A.PDF")});
    WriteFile(File("A.PDF"), "x");
    form_->Attachments().Choose();
    EXPECT_EQ(Status(), "Файловете вече са прикачени.");

    form_->Attachments().Remove(File("a.pdf"));
    ui::testing::ProcessFor(20);
    EXPECT_EQ(form_->Attachments().Chips().size(), 1u);
    form_->Attachments().Remove(longName);
    EXPECT_EQ(Status(), "Прикачените файлове са премахнати.");
    ui::testing::ProcessFor(20);
    EXPECT_TRUE(form_->Attachments().Chips().empty());
    EXPECT_FALSE(form_->AttachPanel->Visible());
    EXPECT_EQ(form_->AttachButton->Hint(), "Изберете или пуснете файлове в прозореца");
}

TEST_F(ChatMenuTest, AFileGoneBeforeItIsAddedIsSkippedAtOnce) {
    OpenWindow();
    ui::ScopedTestHooks hooks;
    WriteFile(File("a.pdf"), "%PDF-1.4 a");
    hooks->OpenAnswers.push_back(std::vector<std::string>{File("gone.pdf"), File("a.pdf")});
    form_->Attachments().Choose();
    EXPECT_EQ(Status(), "Добавени 1 файл(а). 1 пропуснати (неподдържан вид).");
    EXPECT_EQ(form_->Attachments().Files(), std::vector<std::string>{File("a.pdf")});
    ASSERT_EQ(form_->Attachments().Chips().size(), 1u);

    form_->FormDropFiles({File("gone.txt")});
    EXPECT_EQ(Status(), "1 пропуснати (неподдържан вид).");
    EXPECT_EQ(form_->Attachments().Chips().size(), 1u);
}

TEST_F(ChatMenuTest, FilesDroppedWhileAnAnswerStreamsAreIgnored) {
    OpenWindow();
    WriteFile(File("a.pdf"), "%PDF-1.4 a");
    Dev().Scenario("ask_slow", true, R"({"interval_ms": 300})");
    Ask("Въпрос без файлове");
    ASSERT_TRUE(form_->Conversation().Asking());
    form_->SetStatus("x");
    form_->FormDropFiles({File("a.pdf")});
    EXPECT_TRUE(form_->Attachments().Files().empty());
    EXPECT_EQ(Status(), "x");
    form_->Conversation().Send();
    ASSERT_TRUE(WaitIdle());
    form_->FormDropFiles({File("a.pdf"), files_->Path()});
    EXPECT_EQ(form_->Attachments().Files().size(), 1u);
    EXPECT_EQ(Status(), "Добавени 1 файл(а). 1 пропуснати (неподдържан вид).");
}

TEST_F(ChatMenuTest, FilesDroppedOnTheTextFieldsAreAttachedNotTyped) {
    OpenWindow();
    WriteFile(File("a.pdf"), "%PDF-1.4 a");
    const std::string uris = "file://" + File("a.pdf") + "\r\n";  // a plain temporary path
    // The question box and the edits take dropped text themselves; the
    // window takes what falls anywhere else.
    struct Case {
        const char* name;
        ui::Control* target;
    };
    const Case cases[] = {{"question box", form_->QuestionMemo},
                          {"code field", form_->CodeEdit},
                          {"date field", form_->DateEdit},
                          {"window", form_}};
    for (const Case& c : cases) {
        form_->QuestionMemo->SetText("");
        form_->CodeEdit->SetText("");
        form_->DateEdit->SetText("");
        ASSERT_TRUE(ui::testing::DropUris(*c.target, uris)) << c.name;
        ui::testing::ProcessFor(20);
        EXPECT_EQ(form_->Attachments().Files(), std::vector<std::string>{File("a.pdf")}) << c.name;
        EXPECT_EQ(form_->QuestionMemo->Text(), "") << c.name;
        EXPECT_EQ(form_->CodeEdit->Text(), "") << c.name;
        EXPECT_EQ(form_->DateEdit->Text(), "") << c.name;
        form_->Attachments().Remove(File("a.pdf"));
        ui::testing::ProcessFor(20);
    }
}

// ---- as-of date ----

TEST_F(ChatMenuTest, TheDateFieldValidatesNormalisesAndShowsTheBanner) {
    OpenWindow();
    struct Case {
        const char* typed;
        const char* asOf;    // after the edit
        const char* field;   // what the field shows
        const char* status;  // "" leaves "-" in place
    };
    const std::vector<Case> cases = {
        {"01.02.2024 г.", "2024-02-01", "01.02.2024",
         "Отговаряме по закона, обнародван към 01.02.2024 г."},
        {"2024-02-01", "2024-02-01", "01.02.2024", "-"},
        {"31.02.2024", "2024-02-01", "01.02.2024", "Невалидна дата — въведете я като дд.мм.гггг."},
        {"01.01.2999", "2024-02-01", "01.02.2024", "Датата не може да е в бъдещето."},
        {"", "", "", "Отговаряме по действащия закон."},
        {"", "", "", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        form_->SetStatus("-");
        form_->DateEdit->SetText(c.typed);
        int key = ui::kKeyReturn;
        form_->AsOf().KeyDown(key, ui::ShiftState::None);
        EXPECT_EQ(form_->AsOf().Date(), c.asOf);
        EXPECT_EQ(form_->DateEdit->Text(), c.field);
        EXPECT_EQ(Status(), c.status);
        EXPECT_EQ(form_->AsOfBanner->Visible(), std::string(c.asOf) != "");
    }
    // The banner text in full when it fits; otherwise shortened with the full
    // text as its hint, and "Към днес" still whole inside the banner.
    const std::string banner = "Отговаряме по закона, обнародван към 06.05.2023 г.";
    form_->SetClientSize(700, 640);
    ASSERT_TRUE(ui::testing::RunUntil([this] { return form_->ClientWidth() == 700; }));
    form_->AsOf().Set("2023-05-06");
    EXPECT_EQ(form_->AsOfLabel->Caption(), banner);
    EXPECT_EQ(form_->AsOfLabel->Left(), 8);
    EXPECT_EQ(form_->AsOfTodayLink->Left(), form_->AsOfLabel->Width() - 4 + 8 + 14);
    form_->SetClientSize(380, 640);
    ASSERT_TRUE(ui::testing::RunUntil([this] { return form_->ClientWidth() == 380; }));
    form_->AsOf().Set(form_->AsOf().Date());  // the banner laid out again
    const std::string shortCap = form_->AsOfLabel->Caption();
    EXPECT_EQ(shortCap.substr(shortCap.size() - 3), "…");
    EXPECT_EQ(form_->AsOfLabel->Hint(), banner);
    EXPECT_LE(form_->AsOfTodayLink->Left() + form_->AsOfTodayLink->Width(),
              form_->AsOfBanner->Width());
    form_->DateEdit->SetText("7.7.2020");
    int esc = ui::kKeyEscape;
    form_->AsOf().KeyDown(esc, ui::ShiftState::None);
    EXPECT_EQ(esc, 0);
    EXPECT_EQ(form_->DateEdit->Text(), "06.05.2023");
    EXPECT_EQ(form_->AsOf().Date(), "2023-05-06");

    form_->AsOf().TodayClick();
    EXPECT_EQ(form_->AsOf().Date(), "");
    EXPECT_EQ(form_->DateEdit->Text(), "");
    EXPECT_FALSE(form_->AsOfBanner->Visible());
    EXPECT_EQ(Status(), "Отговаряме по действащия закон.");

    // A new chat clears the date.
    form_->AsOf().Set("2023-05-06");
    form_->Conversation().NewChat();
    EXPECT_EQ(form_->AsOf().Date(), "");
}

TEST_F(ChatMenuTest, TheAsOfDateTravelsWithTheQuestion) {
    OpenWindow();
    form_->AsOf().Set("2024-02-01");
    AskAndWait("Каква е отговорността по чл. 45 ЗЗД?");
    const auto asks = Requests("/api/ask");
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_NE(asks[0]["body"].get<std::string>().find("2024-02-01"), std::string::npos);
}

}  // namespace
}  // namespace chattest

namespace chattest {
namespace {

// The RGB of one pixel of a window's screenshot.
unsigned PixelOf(const ui::Control& c, int x, int y) {
    const std::string path = ui::testing::ScreenshotDir(VX_BINARY_DIR) + "/chatmenu-pixel.png";
    if (!ui::testing::SaveScreenshot(c, path)) return 0xFFFFFFFFu;
    GdkPixbuf* pb = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    std::filesystem::remove(path);
    if (!pb) return 0xFFFFFFFFu;
    const guchar* p = gdk_pixbuf_get_pixels(pb) + y * gdk_pixbuf_get_rowstride(pb) +
                      x * gdk_pixbuf_get_n_channels(pb);
    const unsigned rgb = (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2];
    g_object_unref(pb);
    return rgb;
}

unsigned Rgb(skin::TColor c) {
    return (skin::Red(c) << 16) | (skin::Green(c) << 8) | skin::Blue(c);
}

TEST_F(ChatMenuTest, TheLookChosenInTheMenuRepaintsEveryOpenWindowAndIsSaved) {
    OpenWindow();
    app::TAppearanceControl& look = app::Appearance();
    look.Begin(vxtest::ShippedTheme::DarkDir(), app::TAppearance::Dark);
    ASSERT_TRUE(skin::SwitchTheme(vxtest::ShippedTheme::DarkDir()));  // whatever VX_TEST_THEME says
    Ask("Какъв е срокът за обжалване на решение на районния съд?");
    ASSERT_TRUE(ui::testing::RunUntil([this] { return !form_->Conversation().Asking(); }, 20000));
    ASSERT_TRUE(WaitIdle());
    forms::ShowAbout();
    ui::Form* about = nullptr;
    for (ui::Form* f : ui::App().Forms())
        if (dynamic_cast<forms::TAboutForm*>(f)) about = f;
    ASSERT_NE(about, nullptr);
    ASSERT_TRUE(ui::testing::ShowAndWait(*about));

    skin::TSkinTheme dark, light;
    dark.LoadFromDir(vxtest::ShippedTheme::DarkDir());
    light.LoadFromDir(vxtest::ShippedLightThemeDir());
    const ui::Control& view = *form_->ChatView;
    const int viewX = 3, viewY = 3;  // the margin left of the bubbles
    ASSERT_EQ(PixelOf(view, viewX, viewY), Rgb(dark.Color("bg")));
    ASSERT_EQ(PixelOf(*about, 2, 2), Rgb(dark.Color("bg")));

    form_->ShowMainMenu();
    skin::TSkinPopup& m = *form_->MainMenu;
    ASSERT_TRUE(ui::testing::RunUntil([&] { return m.Showing(); }));
    ASSERT_EQ(m.Caption(8), "Светла");
    m.WindowMouseUp(ui::MouseButton::Left, m.TextLeft() + 4, m.ItemTop(8) + 2);
    ASSERT_TRUE(ui::testing::RunUntil([] { return !app::Appearance().WantsDark(); }));
    ui::testing::ProcessFor(100);
    EXPECT_EQ(skin::CurrentTheme().Dir, vxtest::ShippedLightThemeDir());
    EXPECT_EQ(PixelOf(view, viewX, viewY), Rgb(light.Color("bg"))) << "chat view";
    EXPECT_EQ(PixelOf(*form_->TopBar, 4, 4), Rgb(light.Color("panel"))) << "top bar";
    EXPECT_EQ(PixelOf(*about, 2, 2), Rgb(light.Color("bg"))) << "about window";
    EXPECT_EQ(app::LoadAppearance(), "light");
    Shot("chat-light");

    // The menu marks the choice; back to dark, the same pixels as before.
    form_->ShowMainMenu();
    ASSERT_TRUE(ui::testing::RunUntil([&] { return m.Showing(); }));
    EXPECT_EQ(m.Caption(7), "Тъмна");
    EXPECT_FALSE(m.Checked(7));
    EXPECT_EQ(m.Caption(8), "Светла");
    EXPECT_TRUE(m.Checked(8));
    m.WindowDeactivate();
    form_->MenuCommand(chat::TMenuCommand::AppearanceDark);
    ui::testing::ProcessFor(100);
    EXPECT_EQ(PixelOf(view, viewX, viewY), Rgb(dark.Color("bg")));
    EXPECT_EQ(PixelOf(*about, 2, 2), Rgb(dark.Color("bg")));
    EXPECT_EQ(app::LoadAppearance(), "dark");
    about->Close();
}

}  // namespace
}  // namespace chattest
