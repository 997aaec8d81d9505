// The chat window from the keyboard: its tab order, its shortcuts and the
// conversation's scrolling keys, all with real key events.
#include <map>
#include <string>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "skin/skincontrols.h"
#include "skin/skinmenu.h"
#include "test_chatform_fixture.h"
#include "test_viewfocus.h"
#include "ui/picture.h"
#include "ui/popupmenu.h"

namespace chattest {
namespace {

namespace t = ui::testing;

// Pixels of colour within 3 pixels of the control's edge, as shown.
int EdgePixels(ui::Control& c, ui::TColor color) {
    // Each call passes the same picture path, so tests compare the returned counts, not the
    // pictures.
    return t::EdgePixels(c, color, 3, t::ScreenshotDir(VX_BINARY_DIR) + "/chat-keys-edge.png");
}

// The list is checked as a whole first, then a few steps are made with real keys, since a right
// list doesn't prove that Tab is handled by the window and not by the memo.
TEST_F(ChatFormTest, TabGoesFromTheQuestionToSendAttachTheFieldsAndRoundTheWindow) {
    OpenWindow();
    // The order is that of a round trip: the question is the fourth stop, and after the code field
    // the round goes on with the menu button.
    const std::vector<ui::Control*> expected = {
        form_->MenuButton,   form_->NewChatButton, form_->ChatView->ContentPanel(),
        form_->QuestionMemo, form_->SendButton,    form_->AttachButton,
        form_->DateEdit,     form_->CaptchaImage,  form_->CodeEdit};
    EXPECT_EQ(form_->TabOrderList(), expected);

    t::FocusWindow(*form_);
    form_->QuestionMemo->SetFocus();
    // A typed letter first proves that keys reach the memo, so the unchanged text after Tab means
    // something.
    t::Key(*form_, 'A');
    t::Key(*form_, ui::kKeyTab);
    EXPECT_EQ(form_->ActiveControl(), form_->SendButton);
    EXPECT_EQ(form_->QuestionMemo->Text(), "a");  // no tab in the question
    t::Key(*form_, ui::kKeyTab, ui::ShiftState::Shift);
    EXPECT_EQ(form_->ActiveControl(), form_->QuestionMemo);
    // From the last stop round to the first.
    form_->CodeEdit->SetFocus();
    t::Key(*form_, ui::kKeyTab);
    EXPECT_EQ(form_->ActiveControl(), form_->MenuButton);
}

// Enter sends the question when pressed in the memo; on the code picture it has to load a new code
// instead.
TEST_F(ChatFormTest, EnterOnTheFocusedSecurityCodeAsksForANewOne) {
    OpenWindow();
    ASSERT_TRUE(WaitIdle());
    t::FocusWindow(*form_);
    form_->CaptchaImage->SetFocus();
    ASSERT_EQ(form_->ActiveControl(), form_->CaptchaImage);
    t::Key(*form_, ui::kKeyReturn);
    // Checked straight after the key, before any waiting, because the flag would be down again
    // once the new code has arrived.
    EXPECT_TRUE(form_->Conversation().CaptchaLoading());
    EXPECT_FALSE(form_->Conversation().Asking());  // not sent as a question
    // Lets the load finish before the window is closed.
    ASSERT_TRUE(WaitIdle());
}

// Counts pixels in the ring's colour near the picture's edge before, during and after it has the
// focus.
TEST_F(ChatFormTest, TheSecurityCodeShowsTheRingWhenTabbedTo) {
    OpenWindow();
    ASSERT_TRUE(WaitIdle());
    t::FocusWindow(*form_);
    // Read after the window is open, because the theme is loaded on the way there.
    const ui::TColor ring = skin::FocusRingColor();
    // The date field is the stop just before the picture, so one Tab lands on it and the next one
    // leaves it.
    form_->DateEdit->SetFocus();
    t::ProcessFor(20);
    // The picture may hold pixels of this colour itself, so the ring is judged by the increase and
    // not by a count from zero.
    const int before = EdgePixels(*form_->CaptchaImage, ring);
    ASSERT_GE(before, 0);
    t::Key(*form_, ui::kKeyTab);
    ASSERT_EQ(form_->ActiveControl(), form_->CaptchaImage);
    t::ProcessFor(20);
    // The margin of 40 keeps a few stray pixels from passing for a ring.
    EXPECT_GT(EdgePixels(*form_->CaptchaImage, ring), before + 40);
    t::Key(*form_, ui::kKeyTab);
    t::ProcessFor(20);
    EXPECT_EQ(EdgePixels(*form_->CaptchaImage, ring), before);
}

TEST_F(ChatFormTest, ShortcutsFocusTheQuestionStartANewChatAndOpenTheMenu) {
    OpenWindow();
    t::FocusWindow(*form_);
    struct Case {
        int key;
        ui::ShiftState shift;
    };
    // The second key is F6, five after F1. Each round starts on the menu button, so the focus in
    // the question can't be left over from the round before.
    for (const Case c :
         {Case{'L', ui::ShiftState::Ctrl}, Case{ui::kKeyF1 + 5, ui::ShiftState::None}}) {
        form_->MenuButton->SetFocus();
        t::Key(*form_, c.key, c.shift);
        EXPECT_EQ(form_->ActiveControl(), form_->QuestionMemo) << c.key;
    }
    // Ctrl+N: a new conversation, as the button does.
    form_->SetStatus("");
    // The status was emptied just before, so the text checked next comes from this key.
    t::Key(*form_, 'N', ui::ShiftState::Ctrl);
    EXPECT_EQ(Status(), "Нов разговор.");
    // F10: the main menu with its first item highlighted; Escape closes it.
    t::Key(*form_, ui::kKeyF1 + 9);
    // F10 is nine after F1. The menu is given up to a second to appear.
    ASSERT_TRUE(t::RunUntil([&] { return form_->MainMenu->Showing(); }, 1000));
    EXPECT_EQ(form_->MainMenu->HoverIndex(), 0);
    EXPECT_EQ(form_->MainMenu->Caption(0), "Нов разговор");
    // Showing alone is not enough for the next key: the popup's window must be mapped and have its
    // bounds before keys are sent to it.
    ASSERT_TRUE(t::RunUntil([&] {
        return t::MappedAsPopupOf(*form_->MainMenu->Window(), *form_) &&
               !form_->MainMenu->Window()->PopupBounds().Empty();
    }));
    t::Key(*form_->MainMenu->Window(), ui::kKeyDown);  // the menu has the keys
    EXPECT_EQ(form_->MainMenu->HoverIndex(), 1);
    t::Key(*form_->MainMenu->Window(), ui::kKeyEscape);
    EXPECT_TRUE(t::RunUntil([&] { return !form_->MainMenu->Showing(); }, 1000));
    // The hints name the shortcuts.
    EXPECT_EQ(form_->NewChatButton->Hint(), "Нов разговор (Ctrl+N)");
    EXPECT_EQ(form_->MenuButton->Hint(), "Меню (F10)");
}

// Whoever opens the menu by keyboard needs a starting item for the arrows; whoever clicks has the
// pointer, so nothing is highlighted.
TEST_F(ChatFormTest, TheMenuButtonOpensTheMenuOnItsFirstItemFromTheKeysOnNoneFromAClick) {
    OpenWindow();
    t::FocusWindow(*form_);
    skin::TSkinPopup& menu = *form_->MainMenu;
    struct Case {
        const char* what;
        int key;  // on the focused button; none: a click
        int highlighted;
    };
    const Case cases[] = {
        {"Enter", ui::kKeyReturn, 0},
        {"Space", ui::kKeySpace, 0},
        {"a click", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form_->MenuButton->SetFocus();
        // Zero marks the click case, which is why it also skips the arrow check further down.
        if (c.key) {
            t::Key(*form_, ui::kKeyTab);  // keyboard use shows the ring
            // Tab has just moved the focus on, so it is brought back before the button gets its
            // key.
            form_->MenuButton->SetFocus();
            t::Key(*form_, c.key);
        } else {
            t::Click(*form_->MenuButton, 4, 4);
        }
        ASSERT_TRUE(t::RunUntil([&] { return menu.Showing(); }, 2000));
        // An index of -1 means that no item is highlighted.
        EXPECT_EQ(menu.HoverIndex(), c.highlighted);
        if (c.key) {
            t::Key(*menu.Window(), ui::kKeyDown);  // the menu has the keys
            EXPECT_EQ(menu.HoverIndex(), 1);
        }
        // Closes the menu the way losing the focus does. The wait after it makes the next case
        // start with a closed menu, or its check for an open one would pass at once.
        menu.WindowDeactivate();
        ASSERT_TRUE(t::RunUntil([&] { return !menu.Showing(); }, 2000));
    }
}

// Captions are the keys of the table, so a renamed command or a changed shortcut has to be changed
// here too.
TEST_F(ChatFormTest, TheMainMenuShowsTheKeysOfItsCommands) {
    OpenWindow();
    form_->ShowMainMenu();
    const skin::TSkinPopup& m = *form_->MainMenu;
    const std::map<std::string, std::string> keys = {{"Нов разговор", "Ctrl+N"},
                                                     {"История на разговорите", "Ctrl+H"},
                                                     {"Моите документи", "Ctrl+D"},
                                                     {"Затвори приложението", "Ctrl+Q"}};
    int shown = 0;
    for (int i = 0; i < m.Count(); ++i) {
        const auto k = keys.find(m.Caption(i));
        // Items missing from the table must show no shortcut at all, so one given to another
        // command fails here until it is listed.
        EXPECT_EQ(m.Shortcut(i), k == keys.end() ? "" : k->second) << m.Caption(i);
        shown += k != keys.end();
    }
    // Each match added one, so a table entry without an item in the menu makes the count fall
    // short of four.
    EXPECT_EQ(shown, static_cast<int>(keys.size()));
    form_->MainMenu->Window()->Hide();
}

TEST_F(ChatFormTest, EscapeStopsTheAnswerInFlight) {
    OpenWindow();
    t::FocusWindow(*form_);
    // Slowed down so that the answer is still on its way when Escape is pressed.
    Dev().Scenario("ask_slow", true, R"({"interval_ms": 150})");
    Ask("Какво обезщетение ми се полага след ПТП?");
    // Without a question in flight Escape would have nothing to stop and the checks below would
    // pass for nothing.
    ASSERT_TRUE(form_->Conversation().Asking());
    t::Key(*form_, ui::kKeyEscape);
    EXPECT_TRUE(WaitIdle());
    EXPECT_FALSE(form_->Conversation().Asking());
}

TEST_F(ChatFormTest, TheConversationScrollsByPagesLinesAndToItsEnds) {
    OpenWindow();
    for (int i = 0; i < 30; ++i)
        form_->ChatView->AddBubble(chat::TBubbleKind::Info, "Ред " + std::to_string(i));
    t::ProcessFor(20);
    chat::TChatView& view = *form_->ChatView;
    // More than one further screen of content is needed, otherwise Page Down could be cut short by
    // the end and the line step after it would not move.
    ASSERT_GT(view.MaxScroll(), view.ClientHeight());
    t::FocusWindow(*form_);
    view.ContentPanel()->SetFocus();
    ASSERT_EQ(form_->ActiveControl(), view.ContentPanel());
    t::Key(*form_, ui::kKeyHome);
    EXPECT_EQ(view.ScrollTop(), 0);
    t::Key(*form_, ui::kKeyPageDown);
    const int page = view.ScrollTop();
    // At least half a screen is asked for, not an exact height, so the overlap between pages is
    // left open. The steps back are exact: a line up returns to this position and a page up to 0.
    EXPECT_GT(page, view.ClientHeight() / 2);
    t::Key(*form_, ui::kKeyDown);
    EXPECT_GT(view.ScrollTop(), page);
    t::Key(*form_, ui::kKeyUp);
    EXPECT_EQ(view.ScrollTop(), page);
    t::Key(*form_, ui::kKeyPageUp);
    EXPECT_EQ(view.ScrollTop(), 0);
    t::Key(*form_, ui::kKeyEnd);
    EXPECT_EQ(view.ScrollTop(), view.MaxScroll());
    // End does more than move: the view is also left sticking to the bottom.
    EXPECT_TRUE(view.StickToBottom());
}

// The menu acts on an answer even when the focus is on something else. A focused part leads to the
// answer it belongs to; without one, the lowest answer in sight is taken.
TEST_F(ChatFormTest, TheMenuKeyOnTheConversationOpensTheMenuOfTheAnswerItStandsFor) {
    OpenWindow();
    chat::TChatView& view = *form_->ChatView;
    chat::TChatBubble* early = view.AddBubble(chat::TBubbleKind::Answer, "Първият отговор.");
    // The sources and the download row follow the first answer, and the second answer comes after
    // them, so "the answer it follows" and "the nearest answer below" are different bubbles.
    chat::TChatBubble* sources = view.AddSourcesBubble(
        {{"Кодекс на труда", "чл. 344", "", "", "law", ""}}, [](auto&&...) {});
    chat::TChatBubble* row = view.AddDownloadBubble("Първият отговор.");
    chat::TChatBubble* next = view.AddBubble(chat::TBubbleKind::Answer, "Вторият отговор.");
    // Thirty rows keep the last answer out of sight when the view is scrolled to the first ones;
    // otherwise it would be the lowest one in each case.
    for (int i = 0; i < 30; ++i)
        view.AddBubble(chat::TBubbleKind::Info, "Ред " + std::to_string(i));
    chat::TChatBubble* late = view.AddBubble(chat::TBubbleKind::Answer, "Последният отговор.");
    view.AddBubble(chat::TBubbleKind::Info, "Бележка под него.");
    t::ProcessFor(20);
    ui::PopupMenu& menu = *view.ContextMenu();
    t::FocusWindow(*form_);
    view.ContentPanel()->SetFocus();
    struct Case {
        const char* what;
        int key;
        ui::ShiftState shift;
        chat::TChatBubble* top;   // the bubble at the view's top; none: the view's end
        chat::TChatBubble* part;  // a focused part, or none
        int link;
        chat::TChatBubble* expected;
    };
    // In the third and fourth cases the view stands at the same place, and just the focused part
    // changes the expected answer from the second to the first.
    const Case cases[] = {
        {"the lowest answer in sight", ui::kKeyApps, ui::ShiftState::None, nullptr, nullptr, -1,
         late},
        {"the same by Shift+F10", ui::kKeyF1 + 9, ui::ShiftState::Shift, nullptr, nullptr, -1,
         late},
        {"the lowest answer in sight higher up", ui::kKeyApps, ui::ShiftState::None, row, nullptr,
         -1, next},
        {"a download chip: the answer it follows", ui::kKeyApps, ui::ShiftState::None, row, row, 1,
         early},
        {"the sources header: the answer they follow", ui::kKeyF1 + 9, ui::ShiftState::Shift,
         sources, sources, 0, early},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.top)
            view.SetScrollTop(c.top->LayoutY());
        else
            view.ScrollToEnd();
        // Called for the cases without a part too, with none and -1, so that no focus is carried
        // over from the case before.
        view.FocusPart(c.part, c.link);
        t::ProcessFor(20);
        t::Key(*form_, c.key, c.shift);
        // The origin is awaited together with the menu, because the position check below reads it.
        ASSERT_TRUE(t::RunUntil([&] { return menu.IsShown() && chat::ShownMenuOrigin(); }, 2000));
        // The menu's commands work on this component, so it has to be the answer itself and not
        // the row or the header that had the focus.
        EXPECT_EQ(menu.PopupComponent(), c.expected);
        EXPECT_TRUE(menu.Items().Find("Свали като файл")->Enabled);
        // At the focused part, not at the answer far above it.
        if (c.part) {
            EXPECT_TRUE(chat::OpenedAt(chat::ShownMenuOrigin(), view.FocusedPart()));
        }
        menu.Close();
        // The next case must not find this menu still open, or its wait would end before its own
        // key had any effect.
        ASSERT_TRUE(t::RunUntil([&] { return !menu.IsShown(); }, 1000));
    }
    // Without an answer the key has nothing to open.
    view.Clear();
    view.AddBubble(chat::TBubbleKind::Info, "Само бележка.");
    t::ProcessFor(20);
    view.ContentPanel()->SetFocus();
    t::Key(*form_, ui::kKeyApps);
    t::ProcessFor(100);
    // There is no event to wait for when nothing should happen, so the test gives the menu a fixed
    // 100 ms to appear and then checks that it hasn't.
    EXPECT_FALSE(menu.IsShown());
}

}  // namespace
}  // namespace chattest
