/*
 * Builds the about window and tracks the open one in gAbout. The constructor places the logo,
 * labels and close button in the rectangles of AboutLayout, scaled by skin::ScalePx. ShowAbout
 * creates the form or shows the one already there; closing frees it, and the destructor clears
 * gAbout so that the next call builds a new form.
 */
#include "forms/aboutform.h"

#include "api/client.h"
#include "forms/formcontrols.h"
#include "forms/loginform_layout.h"
#include "forms/loginform_sites.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "ui/browser.h"

namespace forms {

namespace {

TAboutForm* gAbout = nullptr;

constexpr const char* kDescription =
    "Настолен клиент за Vandrilex — правен асистент за българското законодателство. Чат с "
    "търсене в закони, отговори в реално време, история на разговорите и преглед на пълния "
    "текст на цитираните членове.";

skin::TColor Bg() {
    return skin::PaletteColor("bg");
}

}  // namespace

TAboutForm::TAboutForm() {
    SetCaption("За програмата");
    SetBorderStyle(ui::BorderStyle::Dialog);
    SetPosition(ui::FormPosition::ScreenCenter);
    SetColor(Bg());
    const TAboutLayout l = AboutLayout(skin::ScalePx);
    SetClientSize(l.ClientWidth, l.ClientHeight);

    logo_ = new skin::TSkinPicture(this);
    logo_->SetBoundsRect(l.Logo);
    logo_->SetImageName("scales2.png");
    logo_->SetBackdrop(Bg());

    name_ = NewLabel(this, l.Name, "Вандрилекс", "ink", ui::TextAlign::Center);
    name_->StyleName = std::string("h");
    name_->Bold = true;
    version_ = NewLabel(this, l.Version, kAboutVersionText, "muted", ui::TextAlign::Center);
    description_ = NewLabel(this, l.Description, kDescription, "ink", ui::TextAlign::Center);
    description_->WordWrap = true;

    const std::string base = api::ServiceBaseUrl();
    webLink_ = NewLabel(this, l.WebLink, api::UrlHost(base), "accent", ui::TextAlign::Center);
    webLink_->SetCursor(ui::Cursor::HandPoint);
    // base is captured by value, since the handler runs after the constructor's local is gone.
    webLink_->OnClick = [this, base](ui::Control*) { ui::OpenLinkOrShowError(base, Caption()); };
    notice_ = NewLabel(this, l.Notice, kAboutNoticeText, "muted", ui::TextAlign::Center);

    close_ = new skin::TSkinButton(this);
    close_->SetBoundsRect(l.Close);
    close_->SetPartName("button.primary");
    close_->SetCaption("Затвори");
    close_->Backdrop = Bg();
    close_->OnClick = [this](ui::Control*) { Close(); };
    SetDefaultControl(close_);
    SetCancelControl(close_);

    // ShowAbout makes the form with new and never deletes it; this action is what ends its life.
    OnClose = [](ui::Form*, ui::CloseAction& action) { action = ui::CloseAction::Free; };
}

TAboutForm::~TAboutForm() {
    // The comparison keeps a form built outside ShowAbout from clearing the pointer to the one
    // that ShowAbout opened.
    if (gAbout == this) gAbout = nullptr;
}

void ShowAbout() {
    if (gAbout) {
        gAbout->Show();
        gAbout->Present();
        return;
    }
    gAbout = new TAboutForm();
    gAbout->Show();
}

TAboutForm* AboutForm() {
    return gAbout;
}

}  // namespace forms
