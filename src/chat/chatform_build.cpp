// TChatForm: building the controls and wiring their events to the window and
// its parts.
#include <string>
#include <vector>

#include "app/settings.h"
#include "chat/answerprint.h"
#include "chat/chatform.h"
#include "chat/chatview.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "skin/skinmenu.h"
#include "skin/skinscroll.h"
#include "ui/application.h"
#include "ui/canvas.h"
#include "ui/edit.h"
#include "ui/exception.h"
#include "ui/memo.h"
#include "ui/notify.h"
#include "ui/picture.h"
#include "ui/spell.h"

namespace chat {

using skin::ScalePx;

namespace {

// The shared background of the edits, the question memo, its scroll bar and the bulb, so that they
// look like one field.
ui::TColor FieldBg() {
    return skin::CurrentTheme().FieldBg;
}

// The security code: a tab stop (Enter or Space asks for a new one), so it
// shows the skin's ring like the skin's own controls.
class TCaptchaPicture final : public ui::Picture {
public:
    using ui::Picture::Picture;

protected:
    // The ring is drawn after the picture, otherwise the image would cover it.
    void Paint(ui::Canvas& canvas) override {
        ui::Picture::Paint(canvas);
        if (ShowsFocusRing()) skin::DrawFocusRing(canvas, ClientRect());
    }
};

// The part name selects the skin piece to draw, and the fill is a palette colour name. Plain
// strips such as UpdateBar pass an empty part. The panel is created under its parent, and callers
// keep a bare pointer.
skin::TSkinPanel* NewPanel(ui::WinControl* parent, const char* part, const char* fill) {
    auto* p = new skin::TSkinPanel(parent);
    p->SetPartName(part);
    p->SetBackdrop(skin::PaletteColor(fill));
    return p;
}

// The backdrop is fixed to "panel" because the bars that hold these buttons are filled with that
// colour. A button placed on another fill needs its Backdrop changed.
skin::TSkinIconButton* NewIconButton(ui::WinControl* parent, const char* glyph,
                                     const std::string& hint) {
    auto* b = new skin::TSkinIconButton(parent);
    b->SetGlyphName(glyph);
    b->Backdrop = skin::PaletteColor("panel");
    b->SetHint(hint);
    return b;
}

// The caption may be left out for labels whose text is set later, such as UserLabel and
// StatusLabel.
skin::TSkinLabel* NewLabel(ui::WinControl* parent, const char* colour,
                           const std::string& caption = {}) {
    auto* l = new skin::TSkinLabel(parent);
    l->SetColorName(colour);
    l->SetCaption(caption);
    return l;
}

// Has no border of its own: the code and date edits each sit inside an "input" panel that serves
// as the frame.
ui::Edit* NewFieldEdit(ui::WinControl* parent, int maxLength, const ui::Font& font) {
    auto* e = new ui::Edit(parent);
    e->SetBorder(false);
    e->SetMaxLength(maxLength);
    e->SetColor(FieldBg());
    e->SetFont(font);
    return e;
}

}  // namespace

// Builds the window in a fixed order: the bars first, then the controls inside them, then the
// window events, and last the binding of conversation_ to the finished controls. The builders rely
// on parents made by earlier ones, so their order matters.
void TChatForm::FormCreate() {
    // Installed before any control exists, so exceptions from the later event handlers already
    // have somewhere to go.
    ui::App().SetOnException([this](std::exception_ptr e) { HandleAppException(e); }, this);

    SetColor(skin::PaletteColor("bg"));
    SetCaption(DefaultCaption());
    SetBorderStyle(ui::BorderStyle::Sizeable);
    SetPosition(ui::FormPosition::ScreenCenter);
    SetClientSize(ScalePx(kFormWidth), ScalePx(kFormHeight));
    SetAllowDropFiles(true);

    suggestions_.Forget();
    // Only the address of the shared canvas is kept here; the form must not free it.
    measureBitmap = &ui::MeasureCanvas();

    ui::SetNotificationsEnabled(app::LoadNotificationsOption());
    ChatView = new TChatView(this);
    ChatView->SetAlign(ui::Align::Client);
    // The view only reports what was clicked. The form carries out the action, so ChatView needs
    // no knowledge of the client or the dialogs.
    ChatView->OnSource = [this](TChatBubble* b, const std::string& law, const std::string& ref,
                                const std::string& kind, const std::string& docId) {
        SourceClicked(b, law, ref, kind, docId);
    };
    ChatView->OnDownload = [this](const std::string& content, const std::string& format) {
        DownloadAnswer(content, format);
    };
    ChatView->OnReport = [this](const std::string& text, const std::string& question) {
        ReportAnswer(text, question);
    };
    ChatView->OnPrint = [this](TChatBubble* answer) {
        const std::string status = PrintAnswer(this, CollectAnswer(*ChatView, *answer));
        // An empty result means there is nothing to tell, and the status line keeps its text.
        if (!status.empty()) SetStatus(status);
    };

    BuildTopBars();
    BuildCodeDateAndAttachments();
    BuildQuestionRow();
    BuildFooter();
    WireWindowEvents();
    // Needs the code field and picture from BuildCodeDateAndAttachments and the memo from
    // BuildQuestionRow, so it cannot move above those calls.
    conversation_.Bind(ChatView, QuestionMemo, CodeEdit, CaptchaImage);
    WireKeys();

    // Set only when all the controls exist and are bound.
    created = true;
    UpdateSendButton();
    // The window got its size before OnResize was assigned, so the first layout has to be called
    // by hand.
    FormResize();
}

// Makes two strips aligned to the top: the menu bar and, under it, the update notice, which starts
// hidden.
void TChatForm::BuildTopBars() {
    TopBar = NewPanel(this, "topbar", "panel");
    TopBar->SetBounds(0, 0, Width(), ScalePx(44));
    TopBar->SetAlign(ui::Align::Top);
    MenuButton = NewIconButton(TopBar, "menu", "Меню");
    MenuButton->SetHasPopup(true);
    MenuButton->OnClick = [this](ui::Control*) {
        // The ring shows only after keyboard use: Enter or Space, not a click.
        if (MenuButton->ShowsFocusRing())
            ShowMainMenuFromKeys();
        else
            ShowMainMenu();
    };
    NewChatButton = NewIconButton(TopBar, "newchat", "Нов разговор");
    NewChatButton->OnClick = [this](ui::Control*) { conversation_.NewChat(); };
    UserLabel = NewLabel(TopBar, "muted");
    UserLabel->Alignment = ui::TextAlign::Right;

    UpdateBar = NewPanel(this, "", "panel");
    UpdateBar->SetVisible(false);
    // Starts at 44, the height of TopBar, so that it lies below that bar when both are aligned to
    // the top.
    UpdateBar->SetBounds(0, ScalePx(44), Width(), ScalePx(30));
    UpdateBar->SetAlign(ui::Align::Top);
    UpdateLabel = NewLabel(UpdateBar, "ink");
    UpdateLink = NewLabel(UpdateBar, "accent", "Изтегли");
    UpdateLink->Bold = true;
    UpdateLink->SetCursor(ui::Cursor::HandPoint);
    UpdateLink->SetHint("Отваря страницата за изтегляне");
    UpdateLink->OnClick = [this](ui::Control*) { UpdateLinkClick(); };
    UpdateCloseButton = NewIconButton(UpdateBar, "close", "Скрий");
    UpdateCloseButton->SetPartName("");
    UpdateCloseButton->SetGlyphColorName("muted");
    UpdateCloseButton->OnClick = [this](ui::Control*) { UpdateCloseClick(); };
}

// Creates BottomBar, the parent of everything here and of the question row, so it must run before
// BuildQuestionRow. The panels for attachments and for the as-of date start hidden.
void TChatForm::BuildCodeDateAndAttachments() {
    BottomBar = NewPanel(this, "bottombar", "panel");
    BottomBar->SetBounds(0, 0, Width(), ScalePx(120));
    BottomBar->SetAlign(ui::Align::Bottom);

    CaptchaImage = new TCaptchaPicture(BottomBar);
    CaptchaImage->SetCursor(ui::Cursor::HandPoint);
    // Stretch with Proportional scales the picture to the control without distorting it.
    CaptchaImage->Stretch = true;
    CaptchaImage->Proportional = true;
    CaptchaImage->Center = true;
    CaptchaImage->SetColor(skin::PaletteColor("panel"));
    CaptchaImage->SetHint("Натиснете за нов код");
    CaptchaImage->OnClick = [this](ui::Control*) { conversation_.ReloadCaptcha(); };
    CaptchaImage->SetAccessibleName(
        "Код за проверка: въведете знаците от картинката в полето „Код“; натиснете за нов код");
    CodeLabel = NewLabel(BottomBar, "muted", "Код:");
    CodePanel = NewPanel(BottomBar, "input", "panel");
    CodeEdit = NewFieldEdit(CodePanel, 6, FieldFont());
    CodeEdit->SetAccessibleName("Код от картинката");
    // Ties the edit to its visible label for assistive tools; the date field below does the same.
    CodeEdit->SetLabelledBy(CodeLabel);

    AttachPanel = NewPanel(BottomBar, "", "panel");
    AttachPanel->SetVisible(false);
    // 58 is the height RebuildChips works out for a single row of chips.
    AttachPanel->SetBounds(0, 0, Width(), ScalePx(58));
    AttachTitle =
        NewLabel(AttachPanel, "muted", "Прикачени файлове (изпращат се със следващия въпрос):");
    AttachTitle->StyleName = "small";

    AsOfBanner = NewPanel(BottomBar, "", "panel");
    AsOfBanner->SetVisible(false);
    AsOfLabel = NewLabel(AsOfBanner, "ink");
    AsOfTodayLink = NewLabel(AsOfBanner, "accent", "Към днес");
    AsOfTodayLink->Bold = true;
    AsOfTodayLink->SetCursor(ui::Cursor::HandPoint);
    AsOfTodayLink->SetHint("Отговаряй пак по действащия закон");
    AsOfTodayLink->OnClick = [this](ui::Control*) { asOf_.TodayClick(); };

    DateLabel = NewLabel(BottomBar, "muted", "Към дата");
    DatePanel = NewPanel(BottomBar, "input", "panel");
    // The pattern дд.мм.гггг takes 10 characters, so a limit of 12 leaves two to spare.
    DateEdit = NewFieldEdit(DatePanel, 12, FieldFont());
    DateEdit->SetTextHint("дд.мм.гггг");
    DateEdit->SetAccessibleName("Към дата (дд.мм.гггг)");
    DateEdit->SetLabelledBy(DateLabel);
    DateEdit->SetHint("Отговаряй по закона, обнародван към тази дата. Празно = днешният закон.");
    DateEdit->OnEditingDone = [this](ui::Control*) { asOf_.EditingDone(); };
    DateEdit->OnKeyDown = [this](ui::Control*, int& key, ui::ShiftState shift) {
        asOf_.KeyDown(key, shift);
    };
    // Comes after all four controls are made. The handlers above call asOf_ only when the user
    // acts, which is after this point.
    asOf_.Bind(AsOfBanner, AsOfLabel, AsOfTodayLink, DateEdit);

    AttachButton = NewIconButton(BottomBar, "attach", "Изберете или пуснете файлове в прозореца");
    AttachButton->SetPartName("iconbutton.attach");
    AttachButton->SetAccessibleName("Прикачи файлове");
    AttachButton->OnClick = [this](ui::Control*) { attachTray_.Choose(); };
    attachTray_.Bind(AttachPanel, AttachTitle, AttachButton);
}

// The memo shows no scroll bar of its own; a skinned one stands beside it. Typing, keys and
// scrolling in the memo update the bar through SyncMemoScrollBar or the layout, and dragging the
// bar goes back through QuestionScrollBarScroll.
void TChatForm::BuildQuestionRow() {
    QuestionPanel = NewPanel(BottomBar, "input", "panel");
    QuestionMemo = new ui::Memo(QuestionPanel);
    QuestionMemo->SetBorder(false);
    QuestionMemo->SetScrollBars(ui::MemoScrollBars::None);
    QuestionMemo->SetColor(FieldBg());
    QuestionMemo->SetFont(FieldFont());
    QuestionMemo->SetTextHint("Задайте правен въпрос…");
    QuestionMemo->SetAccessibleName("Въпрос");
    // The saved option is read here, while the memo is being built.
    ui::SetSpellCheck(*QuestionMemo, app::LoadSpellCheckOption());
    // Each edit lays out the whole bottom bar again, so LayoutBottomBar must stay cheap and must
    // not change the text itself.
    QuestionMemo->OnChange = [this](ui::Control*) { LayoutBottomBar(); };
    QuestionMemo->OnKeyDown = [this](ui::Control*, int& key, ui::ShiftState shift) {
        MemoKeyDown(key, shift);
    };
    QuestionMemo->OnKeyUp = [this](ui::Control*, int&, ui::ShiftState) { SyncMemoScrollBar(); };
    // The handled flag is passed on by reference, so MemoMouseWheel decides whether the wheel
    // event is used up.
    QuestionMemo->OnMouseWheel = [this](ui::Control*, ui::ShiftState, int delta, ui::Point,
                                        bool& handled) { MemoMouseWheel(delta, handled); };
    QuestionScrollBar = new skin::TSkinScrollBar(QuestionPanel);
    QuestionScrollBar->SetBackdrop(FieldBg());
    QuestionScrollBar->OnScroll = [this](skin::TSkinScrollBar*, int position) {
        QuestionScrollBarScroll(position);
    };
    // Text laid out, scrolled by the keyboard.
    QuestionMemo->OnVScroll = [this](ui::Control*) { SyncMemoScrollBar(); };

    SendButton = new skin::TSkinButton(BottomBar);
    SendButton->SetPartName("button.primary");
    SendButton->SetGlyphName("send");
    SendButton->SetCaption("Изпрати");
    SendButton->Backdrop = skin::PaletteColor("panel");
    SendButton->OnClick = [this](ui::Control*) { conversation_.Send(); };

    // A child of QuestionPanel rather than BottomBar, which is why it takes the field colour and
    // not "panel".
    SuggestBulb = new skin::TSkinBulb(QuestionPanel);
    SuggestBulb->SetBulbColor(FieldBg());
    SuggestBulb->SetVisible(false);
    SuggestBulb->SetHint("Предложения как да продължиш");
    SuggestBulb->SetAccessibleName("Предложения");
    SuggestBulb->SetHasPopup(true);
    SuggestBulb->OnClick = [this](ui::Control*) { SuggestClick(); };
}

void TChatForm::BuildFooter() {
    // The menus are created without a parent control, so the form owns them through unique_ptr.
    MainMenu = std::make_unique<skin::TSkinPopup>();
    SuggestMenu = std::make_unique<skin::TSkinPopup>();
    SuggestMenu->Title = "Предложения";

    Footer = NewPanel(this, "", "bg");
    // BottomBar is also aligned to the bottom but was created at top 0. Starting at Height() puts
    // the footer below it.
    Footer->SetBounds(0, Height(), Width(), ScalePx(72));
    Footer->SetAlign(ui::Align::Bottom);
    DisclaimerLabel = NewLabel(Footer, "muted", kDisclaimerText);
    // Takes 48 of the footer's 72, which leaves 24 for the status line that fills the rest.
    DisclaimerLabel->SetBounds(0, 0, Width(), ScalePx(48));
    DisclaimerLabel->SetAlign(ui::Align::Top);
    DisclaimerLabel->WordWrap = true;
    DisclaimerLabel->Alignment = ui::TextAlign::Center;
    DisclaimerLabel->SetBorderSpacing({ScalePx(10), 0, ScalePx(10), 0, 0});
    StatusLabel = NewLabel(Footer, "muted");
    StatusLabel->LiveStatus = true;
    StatusLabel->SetAlign(ui::Align::Client);
    StatusLabel->SetBorderSpacing({ScalePx(10), 0, ScalePx(10), 0, 0});
}

// Called after the builders, so none of these handlers can run while control pointers are still
// unset.
void TChatForm::WireWindowEvents() {
    SetShowInTaskBar(true);
    OnShow = [this](ui::Form*) { FormShow(); };
    OnResize = [this](ui::Control*) { FormResize(); };
    OnChangeBounds = [this](ui::Form*) { FormChangeBounds(); };
    OnDestroy = [this](ui::Form*) { FormDestroy(); };
    OnDropFiles = [this](ui::Form*, const std::vector<std::string>& files) {
        FormDropFiles(files);
    };
    OnActivate = [this](ui::Form*) { FormActivate(); };
    // The action is passed by reference, so FormClose can choose what closing does.
    OnClose = [this](ui::Form*, ui::CloseAction& action) { FormClose(action); };
}

}  // namespace chat
