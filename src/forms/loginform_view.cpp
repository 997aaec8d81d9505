// The sign-in window's controls: building them at their bounds, the status
// line with the buttons it enables, the offline view.
#include <algorithm>
#include <string>

#include "forms/formcontrols.h"
#include "forms/loginform.h"
#include "forms/loginform_layout.h"
#include "forms/loginform_sites.h"
#include "skin/nativestyle.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "ui/browser.h"
#include "ui/canvas.h"
#include "ui/edit.h"
#include "ui/native.h"
#include "ui/timer.h"

namespace forms {

namespace {

constexpr const char* kAppleCaption = "Sign in with Apple";
constexpr const char* kGoogleCaption = "Продължи с Google";
constexpr const char* kDisclaimer =
    "Vandrilex („Вандрилекс“) не е държавна институция и не представлява държавен орган. "
    "Текстовете са от официалните източници; правно обвързващ е обнародваният там текст.";
constexpr const char* kSourceCaptions[3] = {"„Държавен вестник“", "EUR-Lex", "Съдебни актове"};

// Each button made here is one of the four that SetStatus enables and disables; another one would
// stay disabled until it got a line there.
skin::TSkinButton* AddButton(ui::WinControl* parent, const ui::Rect& r, const char* part,
                             const std::string& caption, skin::TColor backdrop) {
    // Enabled once the connection check has answered.
    auto* b = NewButton(parent, r, part, caption, backdrop);
    b->SetEnabled(false);
    return b;
}

// Changes only the cursor; the caller still has to set OnClick, without which the label looks like
// a link and does nothing.
void MakeLink(skin::TSkinLabel* l) {
    l->SetCursor(ui::Cursor::HandPoint);
}

}  // namespace

// Creates the controls from one LoginLayout result and keeps raw pointers to them in the members.
// ShowStatusText, SetStatus and SetOfflineView use those pointers without a null check, so this
// has to run before any of them.
void TLoginForm::BuildLayout() {
    SetCaption("Vandrilex — вход");
    SetBorderStyle(ui::BorderStyle::Dialog);
    SetPosition(ui::FormPosition::ScreenCenter);
    const skin::TColor bg = skin::PaletteColor("bg");
    SetColor(bg);

    const int fieldHeight = skin::CurrentTheme().FieldHeight;
    const int fieldPadX = skin::CurrentTheme().FieldPadX;
    // No status height is passed, so the window starts at its designed size; ShowStatusText lays
    // it out again once there is a message.
    const TLoginLayout l = LoginLayout(skin::ScalePx, fieldHeight, fieldPadX);
    SetClientSize(l.ClientWidth, l.ClientHeight);

    logo_ = new skin::TSkinPicture(this);
    logo_->SetBoundsRect(l.Logo);
    logo_->SetImageName("scales2.png");
    logo_->SetBackdrop(bg);
    logo_->SetAccessibleName("Вандрилекс");

    title_ = NewLabel(this, l.Title, "Вандрилекс", "ink", ui::TextAlign::Center);
    title_->Bold = true;
    title_->StyleName = std::string("h");

    const skin::TSkinTheme& theme = skin::CurrentTheme();
    ui::Font fieldFont;
    fieldFont.Family = theme.FontFamily;
    fieldFont.Size = theme.FieldFontSize;
    fieldFont.Color = theme.FieldText;
    // The edit is a child of its panel, so its bounds are relative to the panel and one
    // EditInField serves both fields. The edit comes back through the reference parameter, the
    // panel as the result.
    auto addField = [&](const ui::Rect& r, const char* hint, bool masked, ui::Edit*& edit) {
        auto* panel = new skin::TSkinPanel(this);
        panel->SetPartName("input");
        panel->SetBackdrop(bg);
        panel->SetBoundsRect(r);
        edit = new ui::Edit(panel);
        edit->SetBorder(false);
        edit->SetBoundsRect(l.EditInField);
        edit->SetColor(skin::CurrentTheme().FieldBg);
        edit->SetFont(fieldFont);
        edit->SetTextHint(hint);
        // The bullet the toolkit's own password entries echo.
        if (masked) edit->SetPasswordChar(U'•');
        edit->SetAccessibleName(hint);
        return panel;
    };
    emailField_ = addField(l.Email, "Имейл", false, emailEdit_);
    passwordField_ = addField(l.Password, "Парола", true, passwordEdit_);

    signIn_ = AddButton(this, l.SignIn, "button.primary", "Вход", bg);
    signIn_->OnClick = [this](ui::Control*) { SignInClick(); };
    SetDefaultControl(signIn_);  // Enter in the fields signs in
    // Ctrl+Q closes the window, which ends the program, as the close box does.
    KeyPreview = true;
    OnKeyDown = [this](ui::Control*, int& key, ui::ShiftState shift) {
        // Other flags in shift are masked out first, so they cannot spoil the comparison, while
        // Ctrl+Shift+Q and Ctrl+Alt+Q still do not match.
        const ui::ShiftState mods =
            shift & (ui::ShiftState::Shift | ui::ShiftState::Ctrl | ui::ShiftState::Alt);
        if (key == 'Q' && mods == ui::ShiftState::Ctrl) {
            key = 0;
            Close();
        }
    };

    divider_ =
        NewLabel(this, l.Divider, "─────────   или   ─────────", "muted", ui::TextAlign::Center);

    // On the window's colour like the others: a black backdrop shows as black corners on a light
    // one.
    apple_ = AddButton(this, l.Apple, "button", kAppleCaption, bg);
    apple_->SetGlyphName("siwa");
    apple_->GlyphOwnColors = true;
    apple_->OnClick = [this](ui::Control*) { ProviderClick(apple_); };
    google_ = AddButton(this, l.Google, "button", kGoogleCaption, bg);
    google_->OnClick = [this](ui::Control*) { ProviderClick(google_); };

    BuildLinks(l);
    BuildOfflineView(l, bg);

    pollTimer_ = std::make_unique<ui::Timer>();
    pollTimer_->SetInterval(kPollIntervalMs);
    pollTimer_->OnTimer = [this](ui::Timer*) { PollTimerTick(); };
}

// The ui:: prefix on the call is needed: without it the name would find this one-argument method
// instead. Any text handed to the callback ends up in the status line.
void TLoginForm::OpenLink(const std::string& url) {
    ui::OpenLink(url, [this](const std::string& text) { SetStatus(false, text); });
}

void TLoginForm::BuildLinks(const TLoginLayout& l) {
    signUp_ = NewLabel(this, l.SignUp, "Нямате профил? Регистрация в сайта", "accent",
                       ui::TextAlign::Center);
    MakeLink(signUp_);
    // baseUrl_ is read at the click, not while building, so the link follows whatever value the
    // window holds by then.
    signUp_->OnClick = [this](ui::Control*) { OpenLink(baseUrl_ + kSignUpPath); };
    passwordLink_ =
        NewLabel(this, l.PasswordLink, "Забравена парола", "accent", ui::TextAlign::Center);
    MakeLink(passwordLink_);
    passwordLink_->OnClick = [this](ui::Control*) { OpenLink(baseUrl_ + kPasswordResetPath); };

    status_ = NewLabel(this, l.Status, "", "muted", ui::TextAlign::Center);
    status_->WordWrap = true;
    status_->LiveStatus = true;

    disclaimer_ = NewLabel(this, l.Disclaimer, kDisclaimer, "muted", ui::TextAlign::Center);
    disclaimer_->StyleName = std::string("small");
    disclaimer_->WordWrap = true;

    for (int i = 0; i < 3; ++i) {
        auto* s = NewLabel(this, l.Sources[static_cast<std::size_t>(i)], kSourceCaptions[i],
                           "accent", ui::TextAlign::Center);
        s->StyleName = std::string("small");
        MakeLink(s);
        // i is captured by value, so each link keeps its own number from 0 to 2; a reference would
        // outlive the loop variable.
        s->OnClick = [this, i](ui::Control*) { OpenLink(SourceLinkUrl(i, baseUrl_)); };
        sources_[static_cast<std::size_t>(i)] = s;
    }
    allSources_ =
        NewLabel(this, l.AllSources, "Всички официални източници", "accent", ui::TextAlign::Center);
    allSources_->StyleName = std::string("small");
    MakeLink(allSources_);
    allSources_->OnClick = [this](ui::Control*) {
        // -1 matches no case in SourceLinkUrl and falls to its default, the service's own list
        // under baseUrl_.
        OpenLink(SourceLinkUrl(kAllSourcesLink, baseUrl_));
    };
}

// The three controls start hidden to agree with offlineShown_, which starts false. If one were
// left visible, SetOfflineView(false) would return early and never hide it.
void TLoginForm::BuildOfflineView(const TLoginLayout& l, ui::TColor bg) {
    offlineTitle_ = NewLabel(this, l.OfflineTitle, "Няма връзка", "ink", ui::TextAlign::Center);
    offlineTitle_->Bold = true;
    offlineTitle_->StyleName = std::string("h");
    offlineTitle_->Hide();
    offlineText_ = NewLabel(this, l.OfflineText,
                            "Няма връзка със сървъра. Свържете се с мрежата и опитайте отново.",
                            "muted", ui::TextAlign::Center);
    offlineText_->WordWrap = true;
    offlineText_->Hide();
    retry_ = AddButton(this, l.Retry, "button.primary", "Опитай отново", bg);
    retry_->OnClick = [this](ui::Control*) { RetryClick(); };
    retry_->Hide();
}

// The two edits are styled before the base class shows the form, and again at every later show.
void TLoginForm::DoShow() {
    skin::StyleField(ui::NativeWidget(*emailEdit_));
    skin::StyleField(ui::NativeWidget(*passwordEdit_));
    ui::Form::DoShow();
}

std::string TLoginForm::StatusText() const {
    return status_->Caption();
}

// Counts the lines the text wraps to, turns them into a height and asks LoginLayout for new
// bounds. It works both ways: a short message after a long one shrinks the window back. At 1:1
// with a line height of 20, four lines need 80, so the window is 40 taller than designed, 626
// instead of 586.
void TLoginForm::ShowStatusText(const std::string& text) {
    ui::Canvas& mc = ui::MeasureCanvas();
    // The font has to be set before both WrapText and LineHeight, or the lines would be measured
    // for whatever font the canvas had before.
    mc.Font = status_->LabelFont();
    // Measuring against the present width is sound because the layout changes only the status
    // line's height with the text, never its width.
    const int lines = static_cast<int>(mc.WrapText(text, status_->Width()).size());
    // Past this many lines (a libcurl text under a very long service address)
    // the line stops growing and its hint holds the whole text.
    constexpr int kMaxStatusLines = 10;
    // The hint is emptied for a text that fits, so that a long message's hint does not linger
    // under the next one.
    status_->SetHint(lines > kMaxStatusLines ? text : std::string());
    // With a line height of 20, a text of 12 lines gets 200, the same as one of 10.
    const int needed = std::min(lines, kMaxStatusLines) * mc.LineHeight();
    const int fieldHeight = skin::CurrentTheme().FieldHeight;
    const int fieldPadX = skin::CurrentTheme().FieldPadX;
    const TLoginLayout l = LoginLayout(skin::ScalePx, fieldHeight, fieldPadX, needed);
    // Only what depends on the status height is moved. The fields, buttons and offline controls
    // lie above the status line and keep their bounds.
    if (l.Status != status_->BoundsRect()) {
        status_->SetBoundsRect(l.Status);
        disclaimer_->SetBoundsRect(l.Disclaimer);
        for (std::size_t i = 0; i < sources_.size(); ++i) sources_[i]->SetBoundsRect(l.Sources[i]);
        allSources_->SetBoundsRect(l.AllSources);
        SetClientSize(l.ClientWidth, l.ClientHeight);
    }
    status_->SetCaption(text);
}

// While busy, the one button that can stay enabled is that of the provider whose browser sign-in
// is running: with "google" active, Google is on and the other three are off. browserSignInActive_
// and provider_ are read only at this moment, so they must be set before the call.
void TLoginForm::SetStatus(bool busy, const std::string& text) {
    ShowStatusText(text);
    signIn_->SetEnabled(!busy);
    retry_->SetEnabled(!busy);
    apple_->SetEnabled(!busy || (browserSignInActive_ && provider_ == "apple"));
    google_->SetEnabled(!busy || (browserSignInActive_ && provider_ == "google"));
}

// Swaps two sets of controls that share the same area: at 1:1 the retry button covers 206 to 244
// and the sign-in button 198 to 236, so both must never show together. The logo, status line,
// disclaimer and source links belong to both views and are left alone.
void TLoginForm::SetOfflineView(bool on) {
    if (on == offlineShown_) return;
    offlineShown_ = on;
    // The list type is spelled out because the pointers are of different classes; a bare braced
    // list would have no common type to loop over.
    for (ui::Control* c :
         std::initializer_list<ui::Control*>{title_, emailField_, passwordField_, signIn_, divider_,
                                             apple_, google_, signUp_, passwordLink_})
        c->SetVisible(!on);
    for (ui::Control* c : std::initializer_list<ui::Control*>{offlineTitle_, offlineText_, retry_})
        c->SetVisible(on);
    SetDefaultControl(on ? retry_ : signIn_);  // Enter presses the view's one button
}

// Resets both buttons without asking which provider was in use, so it can be called at any time,
// also when nothing was changed.
void TLoginForm::RestoreProviderCaptions() {
    apple_->SetCaption(kAppleCaption);
    google_->SetCaption(kGoogleCaption);
    // Only a browser sign-in has something to cancel: an idle window's Escape
    // would otherwise close it and with it the program.
    SetCancelControl(nullptr);
}

}  // namespace forms
