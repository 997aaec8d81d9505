// The chat window from the keyboard: its shortcuts (shown in the hints of the
// controls they stand for), its tab order and the keys of the conversation.
//
//   shortcut            does
//   Ctrl+N              a new conversation (while no job runs)
//   Ctrl+H              the history of conversations
//   Ctrl+D              my documents
//   Ctrl+L, F6          the focus to the question box
//   Ctrl+Q              closes the application
//   F10                 the main menu, its first item highlighted (so too
//                       Enter or Space on the menu button)
//   Escape              stops the answer in flight (else the focused field's)
//   in the view         Page Up/Down, Up/Down, Home/End scroll; the menu key
//                       or Shift+F10 with no part focused opens the menu of
//                       the lowest answer in sight
#include <algorithm>

#include "chat/chatform.h"
#include "chat/chatview.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "skin/skinmenu.h"
#include "ui/application.h"
#include "ui/memo.h"
#include "ui/picture.h"
#include "ui/popupmenu.h"

namespace chat {

namespace {

using skin::ScalePx;

bool Only(ui::ShiftState shift, ui::ShiftState wanted) {
    const ui::ShiftState mods =
        shift & (ui::ShiftState::Shift | ui::ShiftState::Ctrl | ui::ShiftState::Alt);
    return mods == wanted;
}

// The answer the menu key stands for when no part of the view has the focus
// (a focused part opens its own): the lowest answer in sight, else the last.
TChatBubble* MenuAnswer(const TChatView& view) {
    if (view.FocusedPart().Bubble) return nullptr;
    const std::vector<TChatBubble*>& bubbles = view.Bubbles();
    const auto isAnswer = [](const TChatBubble* b) { return b->Kind() == TBubbleKind::Answer; };
    const int top = view.ScrollTop(), bottom = top + view.ClientHeight();
    TChatBubble* last = nullptr;
    for (auto it = bubbles.rbegin(); it != bubbles.rend(); ++it) {
        TChatBubble* b = *it;
        if (!isAnswer(b)) continue;
        if (!last) last = b;
        if (b->LayoutY() < bottom && b->LayoutY() + b->Height() > top) return b;
    }
    return last;
}

// Opens the view's context menu on that answer, at its visible top left;
// false when the view holds no answer.
bool OpenAnswerMenu(TChatView& view) {
    TChatBubble* b = MenuAnswer(view);
    ui::PopupMenu* menu = view.ContextMenu();
    if (!b || !menu) return false;
    const int hidden = std::max(view.ScrollTop() - b->LayoutY(), 0);
    const int inset = ScalePx(8);
    const ui::Point p =
        b->ClientToScreen({std::min(inset, b->Width()), std::min(hidden + inset, b->Height())});
    menu->Popup(p.X, p.Y, b);
    return true;
}

}  // namespace

void TChatForm::WireKeys() {
    KeyPreview = true;
    OnKeyDown = [this](ui::Control*, int& key, ui::ShiftState shift) {
        ShortcutKeyDown(key, shift);
    };
    // The question row first: the box, then sending, then attaching; the
    // rest of the bar in reading order.
    QuestionPanel->SetTabOrder(0);
    SendButton->SetTabOrder(1);
    AttachButton->SetTabOrder(2);
    SetDefaultControl(SendButton);

    // The hints show the keys; readers get the plain name, and the key as
    // the key binding of the button's action.
    auto command = [](ui::Control* c, const char* name, const char* keys, const char* accel) {
        c->SetAccessibleName(name);
        c->SetHint(std::string(name) + " (" + keys + ")");
        c->SetShortcut(accel);
    };
    command(MenuButton, "Меню", "F10", "F10");
    command(NewChatButton, "Нов разговор", "Ctrl+N", "<Control>n");
    SendButton->SetHint("Изпраща въпроса (Enter); спира отговора (Esc)");
    SendButton->SetShortcut("Return");
    QuestionMemo->SetHint("Въпросът (Ctrl+L или F6)");

    // A new security code from the keyboard too.
    CaptchaImage->SetTabStop(true);
    CaptchaImage->OnKeyDown = [this](ui::Control*, int& key, ui::ShiftState shift) {
        if ((key == ui::kKeyReturn || key == ui::kKeySpace) && shift == ui::ShiftState::None) {
            key = 0;
            conversation_.ReloadCaptcha();
        }
    };

    // The conversation scrolls from the keyboard once it has the focus.
    skin::TSkinPanel* content = ChatView->ContentPanel();
    content->SetTabStop(true);
    content->OnKeyDown = [this](ui::Control*, int& key, ui::ShiftState shift) {
        ViewKeyDown(key, shift);
    };
}

void TChatForm::ShowMainMenuFromKeys() {
    // After the key's own event: a menu opened inside it loses the keys.
    ui::QueueAsyncCall(this, [this] {
        ShowMainMenu();
        if (MainMenu) MainMenu->HighlightFirst();
    });
}

void TChatForm::FocusQuestion() {
    if (QuestionMemo && QuestionMemo->CanFocus()) QuestionMemo->SetFocus();
}

void TChatForm::ShortcutKeyDown(int& key, ui::ShiftState shift) {
    const bool idle = !conversation_.Busy();
    auto use = [&key](bool allowed, auto&& run) {
        key = 0;
        if (allowed) run();
    };
    if (Only(shift, ui::ShiftState::Ctrl)) {
        switch (key) {
            case 'N':
                use(idle && !conversation_.Asking(), [this] { conversation_.NewChat(); });
                return;
            case 'H':
                use(idle, [this] { MenuCommand(TMenuCommand::History); });
                return;
            case 'D':
                use(idle, [this] { MenuCommand(TMenuCommand::Documents); });
                return;
            case 'L':
                use(true, [this] { FocusQuestion(); });
                return;
            case 'Q':
                use(true, [this] { MenuCommand(TMenuCommand::CloseApp); });
                return;
            default:
                return;
        }
    }
    if (!Only(shift, ui::ShiftState::None)) return;
    if (key == ui::kKeyF1 + 5) {
        use(true, [this] { FocusQuestion(); });
    } else if (key == ui::kKeyF1 + 9) {
        use(true, [this] { ShowMainMenuFromKeys(); });
    } else if (key == ui::kKeyEscape && conversation_.Asking()) {
        use(true, [this] { conversation_.Send(); });
    }
}

void TChatForm::ViewKeyDown(int& key, ui::ShiftState shift) {
    if (!ChatView) return;
    const bool menuKey = (key == ui::kKeyApps && Only(shift, ui::ShiftState::None)) ||
                         (key == ui::kKeyF1 + 9 && Only(shift, ui::ShiftState::Shift));
    if (menuKey && OpenAnswerMenu(*ChatView)) {
        key = 0;
        return;
    }
    if (!Only(shift, ui::ShiftState::None)) return;
    const int page = std::max(ChatView->ClientHeight() * 9 / 10, 1);
    const int line = ScalePx(TChatView::kWheelStep);
    const int top = ChatView->ScrollTop();
    switch (key) {
        case ui::kKeyPageUp:
            ChatView->SetScrollTop(top - page);
            break;
        case ui::kKeyPageDown:
            ChatView->SetScrollTop(top + page);
            break;
        case ui::kKeyUp:
            ChatView->SetScrollTop(top - line);
            break;
        case ui::kKeyDown:
            ChatView->SetScrollTop(top + line);
            break;
        case ui::kKeyHome:
            ChatView->SetScrollTop(0);
            break;
        case ui::kKeyEnd:
            ChatView->ScrollToEnd();
            break;
        default:
            return;
    }
    key = 0;
}

}  // namespace chat
