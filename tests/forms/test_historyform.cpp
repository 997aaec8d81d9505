// The history window against the stand-in service: layout, loading with the
// current conversation preselected, open (button and double click), rename,
// delete with the caller's token, failures.
#include <fontconfig/fontconfig.h>
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "api/client.h"
#include "api/client_chats.h"
#include "forms/historyform.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "skin/skinscroll.h"
#include "support/devservice.h"
#include "support/shippedtheme.h"
#include "ui/application.h"
#include "ui/native.h"
#include "ui/testhooks.h"
#include "ui/testing.h"
#include "ui/thread.h"

namespace {

using forms::THistoryForm;

constexpr const char* kSecond = "c-3b9e7c12";  // second of the seven seeded, newest first
constexpr const char* kSecondTitle = "Предсрочно прекратяване на договор за наем";

using HistoryTheme = vxtest::ShippedTheme;

vxtest::DevService& Dev() {
    return vxtest::DevService::Shared();
}

THistoryForm* OpenHistoryForm() {
    for (ui::Form* f : ui::App().Forms())
        if (auto* h = dynamic_cast<THistoryForm*>(f)) return h;
    return nullptr;
}

void ClickButton(skin::TSkinButton* b) {
    ui::testing::Click(*b, b->Width() / 2, b->Height() / 2);
}

void ClickRow(skin::TSkinList* list, int row) {
    ui::testing::Click(*list, list->Width() / 2, row * list->ItemHeight() + list->ItemHeight() / 2);
}

int RequestsTo(const std::string& path) {
    const nlohmann::json state = Dev().State();
    int n = 0;
    for (const auto& r : state["requests"])
        if (r.value("path", "") == path) ++n;
    return n;
}

int gScriptKey;

class HistoryFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ui::App().Initialize()) GTEST_SKIP() << "no display";
        Dev().Reset();
        client_ = std::make_unique<api::TVandrilexClient>(Dev().Url());
        client_->Http().SetCaFile(Dev().CaFile());
        client_->SetSessionCookie(Dev().NewSession());
        std::string message;
        ASSERT_TRUE(client_->Connect(message)) << message;
    }
    void TearDown() override {
        while (!ui::App().Forms().empty()) ui::App().Forms().back()->Free();
        ui::testing::ProcessFor(5);
    }

    // A window built and loaded the way Execute does, shown without a modal loop.
    THistoryForm* ShowForm(const std::string& current) {
        auto* f = new THistoryForm(*client_, current);
        f->LoadList();
        EXPECT_TRUE(ui::testing::ShowAndWait(*f));
        ui::testing::ProcessFor(30);
        return f;
    }

    // Execute with script acting on the window from inside its modal loop. A
    // script that leaves the window open gets it cancelled.
    bool ExecuteWith(const std::function<void(THistoryForm&)>& script, std::string& current,
                     std::string& token, std::string& title, api::TChatMsgArray& messages) {
        bool ran = false;
        ui::QueueAsyncCall(&gScriptKey, [script, &ran] {
            THistoryForm* f = OpenHistoryForm();
            if (!f) return;
            ui::testing::RunUntil([f] {
                GdkWindow* w = ui::NativeWindow(*f);
                return w && gdk_window_is_viewable(w);
            });
            ui::testing::ProcessFor(30);
            script(*f);
            ran = true;
            if (f->Modal() && f->ModalResult() == ui::mrNone) f->SetModalResult(ui::mrCancel);
        });
        const bool opened = THistoryForm::Execute(*client_, current, token, title, messages);
        EXPECT_TRUE(ran);
        return opened;
    }

    std::unique_ptr<api::TVandrilexClient> client_;
};

TEST(HistoryStampText, IsoAndServiceStampsAndShortOnes) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"2026-03-05T14:07:31Z", "2026-03-05 14:07"},
        {"05.03.2026 14:07", "05.03.2026 14:07"},  // exactly 16
        {"2026-03-05T14:0", "2026-03-05"},         // 15
        {"2026-03-05", "2026-03-05"},
        {"вчера", "вчера"},
        {"", ""},
        // characters, not bytes: ten Cyrillic letters, a separator, five more
        {"абвгдежзий-клмнопр", "абвгдежзий клмно"},
    };
    for (const Case& c : cases) EXPECT_EQ(forms::HistoryStampText(c.in), c.out) << c.in;
}

TEST(HistoryRowLayout, RightAlignedFromTheEdge) {
    // "Затвори" ends 12 before the edge; each further button 8 to its left.
    EXPECT_EQ(forms::RightAlignedLefts(840, {80, 70, 120, 75}, 12, 8),
              (std::vector<int>{748, 670, 542, 459}));
    EXPECT_TRUE(forms::RightAlignedLefts(100, {}, 12, 8).empty());
}

TEST_F(HistoryFormTest, LayoutAndCurrentPreselectedAtBothScales) {
    for (double factor : {1.0, 1.5}) {
        SCOPED_TRACE(factor);
        HistoryTheme theme(factor);
        const auto px = skin::ScalePx;
        THistoryForm* f = ShowForm(kSecond);

        EXPECT_EQ(f->Caption(), "История на разговорите");
        EXPECT_EQ(f->GetBorderStyle(), ui::BorderStyle::Sizeable);
        EXPECT_EQ(f->GetBorderIcons(), ui::biSystemMenu);
        EXPECT_EQ(f->Color(), skin::Theme->Color("bg"));
        EXPECT_EQ(f->ClientWidth(), px(840));
        EXPECT_EQ(f->ClientHeight(), px(600));

        EXPECT_EQ(f->StatusLabel()->BoundsRect(),
                  ui::RectXYWH(px(12), px(6), px(840) - px(12), px(30)));
        EXPECT_EQ(f->StatusLabel()->ColorName(), "muted");
        EXPECT_EQ(f->StatusLabel()->Caption(), "Запазени разговори: 8");
        EXPECT_EQ(f->ButtonBar()->BoundsRect(), ui::RectXYWH(0, px(600) - px(54), px(840), px(54)));
        EXPECT_EQ(f->ButtonBar()->PartName(), "");
        EXPECT_EQ(f->ButtonBar()->Backdrop(), skin::Theme->Color("bg"));
        const int listTop = px(6) + px(30) + px(12);
        EXPECT_EQ(f->List()->BoundsRect(), ui::RectXYWH(px(12), listTop, px(840) - 2 * px(12),
                                                        px(600) - px(54) - px(12) - listTop));

        // Right-aligned, as wide as the bold caption plus 30, centred in the bar.
        skin::TSkinButton* order[] = {f->CloseButton(), f->DeleteButton(), f->RenameButton(),
                                      f->OpenButton()};
        const char* captions[] = {"Затвори", "Изтрий", "Преименувай", "Отвори"};
        int right = px(840) - px(12);
        for (int i = 0; i < 4; ++i) {
            skin::TSkinButton* b = order[i];
            EXPECT_EQ(b->Caption(), captions[i]);
            const int w = forms::BarButtonWidth(captions[i], px(30));
            EXPECT_EQ(b->BoundsRect(), ui::RectXYWH(right - w, (px(54) - px(36)) / 2, w, px(36)))
                << captions[i];
            EXPECT_EQ(b->PartName(), i == 3 ? "button.primary" : "button");
            EXPECT_EQ(b->Backdrop, skin::Theme->Color("bg"));
            right -= w + px(8);
        }
        EXPECT_GT(forms::BarButtonWidth("Преименувай", 0), forms::BarButtonWidth("Отвори", 0));

        // Rows in the service's order with the stamp text; the current one selected.
        ASSERT_EQ(f->List()->Count(), 8);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(f->List()->Titles()[i], f->Chats()[i].title);
            EXPECT_EQ(f->List()->Subtitles()[i], forms::HistoryStampText(f->Chats()[i].updated));
        }
        EXPECT_EQ(f->List()->Titles()[1], kSecondTitle);
        EXPECT_EQ(f->List()->ItemIndex(), 1);
        EXPECT_TRUE(f->OpenButton()->Enabled());
        EXPECT_TRUE(f->RenameButton()->Enabled());
        EXPECT_TRUE(f->DeleteButton()->Enabled());

        const std::string name = factor == 1.0 ? "1.0" : "1.5";
        EXPECT_TRUE(ui::testing::SaveScreenshot(
            *f, ui::testing::ScreenshotDir(VX_BINARY_DIR) + "/history-list-" + name + ".png"));

        // The buttons follow a resize.
        f->SetClientSize(px(700), px(500));
        ui::testing::ProcessFor(30);
        const int w = forms::BarButtonWidth("Затвори", px(30));
        EXPECT_EQ(f->CloseButton()->Left(), px(700) - px(12) - w);
        f->Free();
    }
}

TEST_F(HistoryFormTest, EmptyHistoryLeavesOnlyClose) {
    HistoryTheme theme(1.0);
    api::TChatList chats;
    std::string message;
    ASSERT_TRUE(api::ListChats(*client_, chats, message)) << message;
    for (const auto& c : chats) ASSERT_TRUE(api::DeleteChat(*client_, c.token, message)) << message;

    THistoryForm* f = ShowForm(kSecond);
    EXPECT_EQ(f->StatusLabel()->Caption(), "Няма запазени разговори.");
    EXPECT_EQ(f->List()->Count(), 0);
    EXPECT_EQ(f->List()->ItemIndex(), -1);
    EXPECT_FALSE(f->OpenButton()->Enabled());
    EXPECT_FALSE(f->RenameButton()->Enabled());
    EXPECT_FALSE(f->DeleteButton()->Enabled());
    EXPECT_TRUE(f->CloseButton()->Enabled());
    EXPECT_TRUE(ui::testing::SaveScreenshot(
        *f, ui::testing::ScreenshotDir(VX_BINARY_DIR) + "/history-empty-1.0.png"));
}

TEST_F(HistoryFormTest, NoCurrentOrUnknownCurrentSelectsNothing) {
    HistoryTheme theme(1.0);
    for (const char* current : {"", "c-unknown"}) {
        THistoryForm* f = ShowForm(current);
        EXPECT_EQ(f->List()->Count(), 8);
        EXPECT_EQ(f->List()->ItemIndex(), -1) << current;
        EXPECT_FALSE(f->OpenButton()->Enabled());
        // A click selects and enables; a click below the rows clears again.
        ClickRow(f->List(), 3);
        EXPECT_EQ(f->List()->ItemIndex(), 3);
        EXPECT_TRUE(f->DeleteButton()->Enabled());
        ui::testing::Click(*f->List(), 20, f->List()->Height() - 4);
        EXPECT_EQ(f->List()->ItemIndex(), -1);
        EXPECT_FALSE(f->RenameButton()->Enabled());
        f->Free();
    }
}

TEST_F(HistoryFormTest, OpenButtonReturnsTheLoadedConversation) {
    HistoryTheme theme(1.0);
    std::string current = kSecond, token, title;
    api::TChatMsgArray messages;
    const bool opened = ExecuteWith(
        [](THistoryForm& f) {
            ClickRow(f.List(), 2);
            ClickButton(f.OpenButton());
        },
        current, token, title, messages);
    ASSERT_TRUE(opened);
    EXPECT_EQ(token, "c-51d04e9a");
    EXPECT_EQ(title, "Неизползван платен отпуск при напускане");
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0].role, "user");
    EXPECT_EQ(current, kSecond);
}

TEST_F(HistoryFormTest, DoubleClickOpensWithoutTheButton) {
    HistoryTheme theme(1.0);
    std::string current, token, title;
    api::TChatMsgArray messages;
    const bool opened = ExecuteWith(
        [](THistoryForm& f) {
            skin::TSkinList* l = f.List();
            ui::testing::DblClick(*l, l->Width() / 2, 4 * l->ItemHeight() + l->ItemHeight() / 2);
        },
        current, token, title, messages);
    ASSERT_TRUE(opened);
    EXPECT_EQ(token, "c-9e44b2d8");
    EXPECT_EQ(title, "Давност на неплатена фактура");
    EXPECT_FALSE(messages.empty());
}

TEST_F(HistoryFormTest, DeletingTheCurrentOneEmptiesTheCallersToken) {
    HistoryTheme theme(1.0);
    ui::ScopedTestHooks hooks;
    hooks->MessageAnswers = {ui::mrNo, ui::mrYes};
    std::string current = kSecond, token = "kept", title = "kept";
    api::TChatMsgArray messages;
    const bool opened = ExecuteWith(
        [](THistoryForm& f) {
            ClickButton(f.DeleteButton());  // No: nothing happens
            EXPECT_EQ(f.List()->Count(), 8);
            EXPECT_FALSE(f.CurrentDeleted());
            ClickButton(f.DeleteButton());  // Yes
            EXPECT_TRUE(f.CurrentDeleted());
            EXPECT_EQ(f.List()->Count(), 7);
            EXPECT_EQ(f.StatusLabel()->Caption(), "Запазени разговори: 7");
            EXPECT_EQ(f.List()->ItemIndex(), -1);
            EXPECT_FALSE(f.DeleteButton()->Enabled());
            ClickButton(f.CloseButton());
        },
        current, token, title, messages);
    EXPECT_FALSE(opened);
    EXPECT_EQ(current, "");
    EXPECT_EQ(token, "kept");
    EXPECT_EQ(title, "kept");
    ASSERT_EQ(hooks->Shown.size(), 2u);
    EXPECT_EQ(hooks->Shown[1].Kind, "message");
    EXPECT_EQ(hooks->Shown[1].Caption, "Изтриване");
    EXPECT_EQ(hooks->Shown[1].Text, std::string("Да се изтрие ли разговорът „") + kSecondTitle +
                                        "“? Действието е необратимо.");
    EXPECT_EQ(RequestsTo(std::string("/api/chats/") + kSecond + "/delete"), 1);
    EXPECT_EQ(Dev().State()["chats"].size(), 7u);
}

TEST_F(HistoryFormTest, DeletingAnotherOneKeepsTheCurrentSelected) {
    HistoryTheme theme(1.0);
    ui::ScopedTestHooks hooks;
    hooks->MessageAnswers = {ui::mrYes};
    std::string current = kSecond, token, title;
    api::TChatMsgArray messages;
    ExecuteWith(
        [](THistoryForm& f) {
            ClickRow(f.List(), 0);
            ClickButton(f.DeleteButton());
            EXPECT_FALSE(f.CurrentDeleted());
            EXPECT_EQ(f.List()->Count(), 7);
            EXPECT_EQ(f.List()->ItemIndex(), 0);  // the current one moved up
            EXPECT_EQ(f.List()->Titles()[0], kSecondTitle);
        },
        current, token, title, messages);
    EXPECT_EQ(current, kSecond);
}

TEST_F(HistoryFormTest, RenameToBlanksDoesNothingAndARealNameReloads) {
    HistoryTheme theme(1.0);
    ui::ScopedTestHooks hooks;
    hooks->InputAnswers = {std::string("   \t "), std::nullopt, std::string("  Наем — депозит  ")};
    THistoryForm* f = ShowForm(kSecond);
    ClickRow(f->List(), 0);
    const std::string firstToken = f->Chats()[0].token;
    const std::string firstTitle = f->Chats()[0].title;
    const std::string renamePath = "/api/chats/" + firstToken + "/rename";

    ClickButton(f->RenameButton());  // blanks
    ClickButton(f->RenameButton());  // cancelled
    EXPECT_EQ(RequestsTo(renamePath), 0);
    EXPECT_EQ(f->List()->Titles()[0], firstTitle);
    EXPECT_EQ(f->List()->ItemIndex(), 0);
    ASSERT_GE(hooks->Shown.size(), 1u);
    EXPECT_EQ(hooks->Shown[0].Kind, "input");
    EXPECT_EQ(hooks->Shown[0].Caption, "Преименуване");
    EXPECT_EQ(hooks->Shown[0].Text, "Ново име на разговора:");
    EXPECT_EQ(hooks->Shown[0].Value, firstTitle);

    ClickButton(f->RenameButton());  // trimmed name
    EXPECT_EQ(RequestsTo(renamePath), 1);
    EXPECT_EQ(f->List()->Titles()[0], "Наем — депозит");
    // After the reload the selection falls back to the current conversation.
    EXPECT_EQ(f->List()->ItemIndex(), 1);
    EXPECT_EQ(f->StatusLabel()->Caption(), "Запазени разговори: 8");
}

TEST_F(HistoryFormTest, FailuresStayInTheStatusLine) {
    HistoryTheme theme(1.0);
    {
        api::TVandrilexClient offline("https://127.0.0.1:" +
                                      std::to_string(vxtest::UnusedLoopbackPort()));
        auto* f = new THistoryForm(offline, kSecond);
        f->LoadList();
        EXPECT_EQ(f->StatusLabel()->Caption().rfind("Грешка при зареждане: Мрежова грешка: ", 0),
                  0u)
            << f->StatusLabel()->Caption();
        EXPECT_EQ(f->List()->Count(), 0);
        EXPECT_FALSE(f->OpenButton()->Enabled());
        f->Free();
    }
    // The conversation went away on the service: opening and renaming it fail.
    ui::ScopedTestHooks hooks;
    hooks->InputAnswers = {std::string("Ново")};
    THistoryForm* f = ShowForm(kSecond);
    std::string message;
    ASSERT_TRUE(api::DeleteChat(*client_, kSecond, message)) << message;
    ClickButton(f->OpenButton());
    EXPECT_EQ(f->StatusLabel()->Caption().rfind("Грешка: ", 0), 0u) << f->StatusLabel()->Caption();
    EXPECT_GT(f->StatusLabel()->Caption().size(), std::string("Грешка: ").size());
    EXPECT_EQ(f->ModalResult(), ui::mrNone);
    EXPECT_TRUE(f->ResultToken().empty());
    ClickButton(f->RenameButton());
    EXPECT_EQ(f->StatusLabel()->Caption().rfind("Грешка: ", 0), 0u) << f->StatusLabel()->Caption();
    EXPECT_EQ(f->List()->Count(), 8);  // no reload after a failure
}

}  // namespace
