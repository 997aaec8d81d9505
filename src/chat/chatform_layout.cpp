// TChatForm: the window events, the layout of the bars, the saved geometry,
// starting a session and the exception handler.
#include <algorithm>
#include <string>

#include "api/client.h"
#include "api/diaglog.h"
#include "app/settings.h"
#include "app/startupdoc.h"
#include "chat/answernotify.h"
#include "chat/chatform.h"
#include "chat/chatform_geometry.h"
#include "chat/chatview.h"
#include "skin/nativestyle.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "skin/skinmenu.h"
#include "skin/skinscroll.h"
#include "ui/application.h"
#include "ui/canvas.h"
#include "ui/edit.h"
#include "ui/exception.h"
#include "ui/memo.h"
#include "ui/native.h"
#include "ui/picture.h"
#include "ui/thread.h"
#include "ui/timer.h"

namespace chat {

using skin::ScalePx;

namespace {

// Holds the open window. The constructor sets it and the destructor clears it, so ChatForm()
// returns null outside that span.
TChatForm* g_chatForm = nullptr;

// FieldLineHeight measures this text. It joins a Cyrillic capital to letters that reach below the
// baseline, so the height covers both.
constexpr const char* kLineProbe = "Ащj";

int BaseSize() {
    return skin::CurrentTheme().BaseSize;
}

// Leaves its font set on the canvas. Code that measures in another font afterwards must set that
// font again, as the LineCount callback in LayoutBottomBar does.
int TextWidthIn(ui::Canvas& c, const std::string& text, bool bold) {
    c.Font = skin::SkinFont(BaseSize(), bold, ui::clBlack);
    return c.TextWidth(text);
}

}  // namespace

TChatForm* ChatForm() {
    return g_chatForm;
}

TChatForm* EnsureChatForm() {
    // The constructor stores the new window in g_chatForm itself, which is why the result of new
    // is not kept here.
    if (!g_chatForm) new TChatForm();
    return g_chatForm;
}

// The helpers reach the window only through these callbacks, which capture this and look up the
// client, the memo and the status label at the moment they run.
TChatForm::TChatForm()
    : attachTray_(
          {[this](const std::string& text) { SetStatus(text); }, [this] { LayoutBottomBar(); }}),
      asOf_({[this](const std::string& text) { SetStatus(text); }, [this] { LayoutBottomBar(); },
             [this] {
                 if (QuestionMemo && QuestionMemo->CanFocus()) QuestionMemo->SetFocus();
             }}),
      versionCheck_([this](const std::string& version) { ShowUpdate(version); }),
      fill_({[this](const std::string& text) { SetStatus(text); }, [this] { return !!client; },
             [this] { return conversation_.Busy(); },
             [this](api::TFillRequest request, api::TDone<api::TFilledState> done,
                    const std::string& status) {
                 // Without a client this returns false and starts no job; the client is
                 // dereferenced only after that test.
                 return client &&
                        RunJob(api::FillDocumentJob(*client, std::move(request),
                                                    JobDone<api::TFilledState>("fill", done)),
                               status);
             },
             [this](const std::string& text) {
                 // The text goes into the memo first, then out through the same Send call that
                 // Enter makes in MemoKeyDown.
                 QuestionMemo->SetText(text);
                 conversation_.Send();
             }}),
      conversation_(
          {[this] { return client.get(); }, [this] { return clientLent; },
           [this](const std::string& text) { SetStatus(text); },
           [this] { return StatusLabel ? StatusLabel->Caption() : std::string(); },
           [this](bool busy, const std::string& text) { SetBusy(busy, text); },
           [this] { UpdateSendButton(); }, [this](const std::string& title) { SetTitle(title); },
           [this] {
               // The bulb's visibility is settled first because LayoutBottomBar reads it to decide
               // how much room the memo loses.
               RefreshSuggestBulb();
               LayoutBottomBar();
           },
           [this](TChatBubble* b, const std::string& law, const std::string& ref,
                  const std::string& kind,
                  const std::string& docId) { SourceClicked(b, law, ref, kind, docId); },
           [this](bool ok, const std::string& answer, const std::string& error) {
               NotifyAnswerEnded(*this, ok, answer, error);
           }},
          {attachTray_, asOf_, suggestions_, fill_}) {
    // Set before FormCreate, so ChatForm() already finds the window while its controls are being
    // made.
    g_chatForm = this;
    FormCreate();
}

TChatForm::~TChatForm() {
    FormDestroy();
    if (g_chatForm == this) g_chatForm = nullptr;
}

ui::Font TChatForm::FieldFont() {
    ui::Font f;
    f.Family = skin::CurrentTheme().FontFamily;
    f.Size = skin::CurrentTheme().FieldFontSize;
    f.Color = skin::CurrentTheme().FieldText;
    return f;
}

// Only the first showing restores the saved geometry; later ones keep the window where it is but
// style the fields and lay out the bars again.
void TChatForm::FormShow() {
    if (!firstShowDone) {
        RestoreGeometry();
        firstShowDone = true;
    }
    skin::StyleFieldDeep(ui::NativeWidget(*QuestionMemo));
    skin::StyleField(ui::NativeWidget(*CodeEdit));
    skin::StyleField(ui::NativeWidget(*DateEdit));
    LayoutTopBar();
    LayoutBottomBar();
    // Focus is queued so that it is set after the show event has ended. FormDestroy drops the call
    // if the window goes first.
    ui::QueueAsyncCall(this, [this] { PlaceFocus(); });
}

void TChatForm::PlaceFocus() {
    if (QuestionMemo && QuestionMemo->CanFocus()) QuestionMemo->SetFocus();
}

void TChatForm::FormResize() {
    // FormDestroy clears this flag, so a resize that arrives during teardown lays nothing out.
    if (!created) return;
    LayoutTopBar();
    LayoutUpdateBar();
    LayoutFooter();
    // The chips are rebuilt before the bottom bar is laid out, because that layout reads the
    // height of AttachPanel.
    if (!attachTray_.Empty()) attachTray_.RebuildChips();
    LayoutBottomBar();
}

void TChatForm::FormDropFiles(const std::vector<std::string>& files) {
    if (!client || conversation_.Busy()) return;
    attachTray_.Add(files);
}

// Remembers the last rectangle the window had in its normal state. Maximized and minimized bounds
// are skipped, so the saved size is the one to return to.
void TChatForm::FormChangeBounds() {
    if (geometryTracking && GetWindowState() == ui::WindowState::Normal)
        normalBounds = BoundsRect();
}

void TChatForm::RestoreGeometry() {
    int left = 0, top = 0, width = 0, height = 0;
    bool maximized = false;
    bool stored = false;
    // If loading throws, stored stays false and the branch below takes the window's present
    // bounds.
    try {
        stored = app::LoadWindowBounds(left, top, width, height, maximized);
    } catch (const std::exception&) {
        // An unreadable settings file leaves the designed geometry.
    }
    if (stored) {
        // The screen or the scaling may differ from when the bounds were saved, so they are fitted
        // to the current work area and the scaled minimum size.
        const ui::Rect r = ClampWindowBounds(left, top, width, height, ui::App().WorkArea(),
                                             ScalePx(kMinFormWidth), ScalePx(kMinFormHeight));
        SetPosition(ui::FormPosition::Designed);
        SetBoundsRect(r);
        // Tracking is still off here, so FormChangeBounds has not recorded the rectangle. It is
        // stored by hand, and before maximizing, so that the normal size is not lost.
        normalBounds = r;
        if (maximized) SetWindowState(ui::WindowState::Maximized);
    } else {
        normalBounds = BoundsRect();
    }
    // Switched on last, so bounds events raised while the geometry is being restored do not
    // overwrite normalBounds.
    geometryTracking = true;
}

// Takes the window down in a fixed order: save the geometry, detach the control events, drop the
// queued calls, join the helpers, then release the client.
void TChatForm::FormDestroy() {
    if (!created) return;
    // Cleared at once, so a second call returns early and FormResize and LayoutBottomBar do
    // nothing from here on.
    created = false;
    // A minimized window saves nothing and leaves the earlier stored geometry as it was. A
    // maximized one saves its normal bounds along with the maximized flag.
    if (geometryTracking && GetWindowState() != ui::WindowState::Minimized) {
        try {
            app::SaveWindowBounds(normalBounds.Left, normalBounds.Top, normalBounds.Width(),
                                  normalBounds.Height(),
                                  GetWindowState() == ui::WindowState::Maximized);
        } catch (const std::exception&) {
            // The geometry is a convenience; closing goes on without it.
        }
    }
    // The controls go after this window's state: their events must not reach it.
    if (QuestionMemo) {
        QuestionMemo->OnVScroll = nullptr;
        QuestionMemo->OnChange = nullptr;
        QuestionMemo->OnKeyDown = nullptr;
        QuestionMemo->OnKeyUp = nullptr;
        QuestionMemo->OnMouseWheel = nullptr;
    }
    if (DateEdit) {
        DateEdit->OnEditingDone = nullptr;
        DateEdit->OnKeyDown = nullptr;
    }
    if (ChatView) {
        ChatView->OnSource = nullptr;
        ChatView->OnDownload = nullptr;
        ChatView->OnReport = nullptr;
        ChatView->OnPrint = nullptr;
    }
    ui::App().RemoveOnException(this);
    // Queued calls hold a bare this pointer, so those still waiting must go before the window
    // does.
    ui::RemoveAsyncCalls(this);
    // Jobs are built from *client, so the client is released only after both joins.
    conversation_.Join();
    versionCheck_.Join();
    client.reset();
}

void TChatForm::FormActivate() {
    StartVersionCheck();
}

void TChatForm::FormClose(ui::CloseAction& action) {
    action = ui::CloseAction::Free;
    // Closing this window ends the whole application, not just the window.
    ui::App().Terminate();
}

void TChatForm::HandleAppException(std::exception_ptr e) {
    const std::string message = ui::ExceptionText(e);
    api::DiagLog("EXCEPTION " + ui::ExceptionClassName(e) + ": " + message);
    // C++ exceptions carry no address of where they were raised.
    api::DiagLog("  at (unknown)");
    SetStatus("Възникна грешка (записана в дневника): " + message);
}

// Starts afresh for a signed-in user: the new client and user are stored first, then the
// conversation, fields and attachments are cleared, and only then are the captcha and the welcome
// requested.
void TChatForm::StartSession(std::unique_ptr<api::TVandrilexClient> newClient,
                             const api::TUserInfo& newUser) {
    // conversation_ fetches the client through a callback, so from this line on it works with the
    // new one.
    client = std::move(newClient);
    user = newUser;

    conversation_.Reset();

    QuestionMemo->SetText({});
    CodeEdit->SetText({});
    UserLabel->SetCaption(user.username.empty() ? user.email : user.username);

    attachTray_.Clear();
    LayoutTopBar();
    LayoutBottomBar();

    conversation_.LoadCaptcha("Зареждане на код за сигурност…");
    conversation_.Welcome();
    RefreshSuggestBulb();
    // Laid out a second time because RefreshSuggestBulb may have changed the bulb's visibility
    // since the call above.
    LayoutBottomBar();
    // Queued, so the startup document is looked at only after the session is fully set up and this
    // method has returned.
    if (!app::StartupDocument.empty()) ui::QueueAsyncCall(this, [this] { CheckStartupDocument(); });
}

void TChatForm::SetStatus(const std::string& text) {
    if (StatusLabel) StatusLabel->SetCaption(text);
}

// The memo stays enabled while a job runs, so the next question can be typed. The Send button
// takes its state from conversation_, not from the busy argument.
void TChatForm::SetBusy(bool busy, const std::string& text) {
    if (NewChatButton) NewChatButton->SetEnabled(!busy);
    if (AttachButton) AttachButton->SetEnabled(!busy);
    SetStatus(text);
    RefreshSuggestBulb();
    LayoutBottomBar();
    UpdateSendButton();
}

void TChatForm::UpdateSendButton() {
    if (!SendButton) return;
    // While an answer is awaited the button stops it and must stay enabled. During any other job
    // it keeps its Send look but is disabled.
    if (conversation_.Asking()) {
        SendButton->SetGlyphName("stop");
        SendButton->SetCaption("Спри");
        SendButton->SetPartName("button.danger");
        SendButton->SetEnabled(true);
    } else {
        SendButton->SetGlyphName("send");
        SendButton->SetCaption("Изпрати");
        SendButton->SetPartName("button.primary");
        SendButton->SetEnabled(client != nullptr && !conversation_.Busy());
    }
}

std::string TChatForm::DefaultCaption() const {
    return WindowCaption({}, ServiceHost());
}

std::string TChatForm::ServiceHost() const {
    // Before sign-in there is no client, so the host comes from the configured service address.
    return client ? client->Host() : api::UrlHost(api::ServiceBaseUrl());
}

void TChatForm::SetTitle(const std::string& title) {
    SetCaption(WindowCaption(title, ServiceHost()));
}

void TChatForm::LayoutTopBar() {
    if (!TopBar || !MenuButton) return;
    const TTopBarLayout l = TopBarLayout(TopBar->ClientWidth(), TopBar->ClientHeight());
    MenuButton->SetBoundsRect(l.Menu);
    NewChatButton->SetBoundsRect(l.NewChat);
    UserLabel->SetBoundsRect(l.User);
}

void TChatForm::LayoutUpdateBar() {
    // A hidden bar is not laid out, so ShowUpdate has to show it before calling this.
    if (!UpdateBar || !UpdateBar->Visible()) return;
    UpdateBar->SetHeight(ScalePx(30));
    ui::Canvas& mc = ui::MeasureCanvas();
    const int d = TextWidthIn(mc, UpdateLabel->Caption(), false);
    const int e = TextWidthIn(mc, "Изтегли", true);
    const TUpdateBarLayout l = UpdateBarLayout(UpdateBar->ClientWidth(), d, e);
    UpdateLabel->SetBoundsRect(l.Label);
    UpdateLink->SetBoundsRect(l.Link);
    UpdateCloseButton->SetBoundsRect(l.Close);
}

int TChatForm::FieldLineHeight() {
    ui::Canvas& mc = ui::MeasureCanvas();
    mc.Font = FieldFont();
    const int h = mc.TextHeight(kLineProbe);
    // The fallback keeps the line height positive when the measurement gives nothing, since the
    // wheel step and the memo's height depend on it.
    return h > 0 ? h : 16;
}

// Gathers measurements into TBottomBarInput, lets BottomBarLayout compute the rectangles, then
// applies them. The bar's bottom edge stays put: with top 500 and height 100, a new height of 130
// moves the top to 470.
void TChatForm::LayoutBottomBar() {
    // Rebuilding the chips can call back into this method through the callback given to
    // attachTray_; layingOut_ makes such a nested call return at once.
    if (!BottomBar || !measureBitmap || !created || layingOut_) return;
    layingOut_ = true;
    ui::Canvas& mc = ui::MeasureCanvas();
    const int W = BottomBar->ClientWidth();
    // The panel gets its new width before the chips are rebuilt, so the height read below for
    // AttachHeight belongs to that width.
    if (AttachPanel->Width() != W) {
        AttachPanel->SetWidth(W);
        if (!attachTray_.Empty()) attachTray_.RebuildChips();
    }

    TBottomBarInput in;
    in.Width = W;
    in.AsOfShown = !asOf_.Empty();
    in.DateLabelTextW = TextWidthIn(mc, DateLabel->Caption(), false);
    in.AttachShown = !attachTray_.Empty();
    in.AttachHeight = AttachPanel->Height();
    // Measured for the Send caption even while the button shows the shorter stop caption, so the
    // button keeps its width when the two swap.
    in.SendTextW = TextWidthIn(mc, "Изпрати", true);
    in.LineHeight = FieldLineHeight();
    in.PadX = ScalePx(skin::CurrentTheme().FieldPadX);
    in.HasScrollBar = QuestionScrollBar != nullptr;
    const std::string text = QuestionMemo->Text();
    // While the bulb shows, the memo's text keeps clear of it.
    const int bulbRoom = SuggestBulb->Visible() ? ScalePx(24) + ScalePx(4) : 0;
    // The font is set again because TextWidthIn left another one on the shared canvas. With
    // ScalePx leaving sizes unchanged, a visible bulb takes 24 + 4 = 28, so a wrap width of 400 is
    // counted as 372.
    in.LineCount = [&](int wrapWidth) {
        mc.Font = FieldFont();
        return MemoLineCount(text, wrapWidth - bulbRoom,
                             [&](const std::string& s) { return mc.TextWidth(s); });
    };
    const TBottomBarLayout l = BottomBarLayout(in);

    AsOfBanner->SetVisible(in.AsOfShown);
    if (in.AsOfShown) {
        AsOfBanner->SetBoundsRect(l.AsOfBanner);
        // The banner's contents are arranged after its bounds are set, and only while it is shown.
        asOf_.LayoutBanner();
    }
    DateLabel->SetBoundsRect(l.DateLabel);
    DatePanel->SetBoundsRect(l.DatePanel);
    // The edit lies inside DatePanel, so its rectangle is worked out from the panel's size and not
    // its position. CodeEdit is placed the same way.
    DateEdit->SetBoundsRect(
        SingleLineFieldRect(l.DatePanel.Width(), l.DatePanel.Height(), in.PadX));
    CaptchaImage->SetBoundsRect(l.Captcha);
    CodeLabel->SetBoundsRect(l.CodeLabel);
    CodePanel->SetBoundsRect(l.CodePanel);
    CodeEdit->SetBoundsRect(
        SingleLineFieldRect(l.CodePanel.Width(), l.CodePanel.Height(), in.PadX));
    AttachPanel->SetVisible(in.AttachShown);
    if (in.AttachShown) AttachPanel->SetBoundsRect(l.AttachPanel);

    const int sb = QuestionScrollBar ? ScalePx(7) : 0;
    QuestionPanel->SetBoundsRect(l.QuestionPanel);
    QuestionMemo->SetBoundsRect(
        MemoFieldRect(l.QuestionPanel.Width(), l.QuestionPanel.Height(), in.PadX, sb));
    // The same margin that the line count subtracted; if the two differed, the memo would wrap
    // differently from the height computed for it.
    QuestionMemo->SetRightMargin(bulbRoom);
    if (QuestionScrollBar) QuestionScrollBar->SetBoundsRect(l.ScrollBar);
    AttachButton->SetBoundsRect(l.AttachButton);
    SendButton->SetBoundsRect(l.SendButton);
    SuggestBulb->SetBoundsRect(l.Bulb);
    // The bulb lies over the memo's area and would be hidden behind it otherwise.
    SuggestBulb->BringToFront();

    // Grows and shrinks at its top edge, so it stays above the footer.
    BottomBar->SetBounds(BottomBar->Left(), BottomBar->Top() + BottomBar->Height() - l.Height,
                         BottomBar->Width(), l.Height);
    layingOut_ = false;
    // Comes last because the visible page depends on the memo's new size.
    SyncMemoScrollBar();
}

void TChatForm::LayoutFooter() {
    if (!Footer || !DisclaimerLabel) return;
    int room = 0;
    // When FooterRoom reports no usable width, the footer keeps its present heights.
    if (!FooterRoom(Footer->ClientWidth(), room)) return;
    ui::Canvas& mc = ui::MeasureCanvas();
    mc.Font = skin::SkinFont(BaseSize(), false, ui::clBlack);
    const int textH = mc.WrappedExtent(DisclaimerLabel->Caption(), room).Height;
    int discH = 0, footH = 0;
    FooterHeights(textH, discH, footH);
    DisclaimerLabel->SetHeight(discH);
    Footer->SetHeight(footH);
}

// Copies the memo's scroll state to the skinned bar, which counts from 0. With Lower 5, Upper 205
// and Value 35, the bar gets range 200 and position 30. The page is at least 1.
void TChatForm::SyncMemoScrollBar() {
    if (!QuestionMemo || !QuestionScrollBar) return;
    const ui::MemoScroll s = QuestionMemo->VScroll();
    QuestionScrollBar->SetParams(static_cast<int>(s.Upper - s.Lower),
                                 std::max(1, static_cast<int>(s.Page)),
                                 static_cast<int>(s.Value - s.Lower));
}

void TChatForm::QuestionScrollBarScroll(int position) {
    if (!QuestionMemo) return;
    // Adds back the Lower that SyncMemoScrollBar subtracted, turning the bar's position into the
    // memo's own value.
    QuestionMemo->SetVScrollValue(position + QuestionMemo->VScroll().Lower);
    SyncMemoScrollBar();
}

void TChatForm::MemoKeyDown(int& key, ui::ShiftState shift) {
    // Enter sends the question, and zeroing the key keeps a line break out of the memo.
    // Shift+Enter passes through untouched.
    if (key == ui::kKeyReturn && !ui::Has(shift, ui::ShiftState::Shift)) {
        key = 0;
        conversation_.Send();
    }
}

void TChatForm::MemoMouseWheel(int delta, bool& handled) {
    handled = true;
    if (!QuestionMemo) return;
    // Three lines for each wheel notch: one notch at a line height of 16 gives 48. A positive
    // delta lowers the scroll value, moving towards the top.
    const int step = (delta / ui::kWheelDelta) * 3 * FieldLineHeight();
    QuestionMemo->SetVScrollValue(QuestionMemo->VScroll().Value - step);
    SyncMemoScrollBar();
}

}  // namespace chat
