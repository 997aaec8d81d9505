/*
 * Shows an agreement with its points and two links in a modal dialog and reports whether the user
 * accepted it. Execute owns the whole run: it builds the form, waits for the modal loop and reads
 * the answer. Accepting calls the service through client_ and closes the dialog only on success.
 * CloseQuery ties this together through accepted_ and leaving_: with neither set, the dialog
 * refuses to close.
 */
#include "forms/consentform.h"

#include "api/client.h"
#include "api/client_auth.h"
#include "forms/formcontrols.h"
#include "forms/loginform_layout.h"
#include "forms/loginform_sites.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "ui/browser.h"

namespace forms {

bool TConsentForm::Execute(api::TVandrilexClient& client, const api::TAiConsent& consent) {
    auto* form = new TConsentForm(client, consent);
    form->ShowModal();
    // The answer lives in the form, so it is read before Free.
    const bool accepted = form->Accepted();
    form->Free();
    return accepted;
}

TConsentForm::TConsentForm(api::TVandrilexClient& client, const api::TAiConsent& consent)
    : client_(client), consent_(consent) {
    SetCaption(consent_.title);
    SetBorderStyle(ui::BorderStyle::Dialog);
    SetPosition(ui::FormPosition::ScreenCenter);
    SetColor(skin::PaletteColor("bg"));
    BuildLayout();
}

TConsentForm::~TConsentForm() = default;

void TConsentForm::BuildLayout() {
    // The loop below indexes Headings and Texts once per point, so the layout has to be computed
    // for this same count.
    const TConsentLayout l = ConsentLayout(skin::ScalePx, static_cast<int>(consent_.points.size()));
    SetClientSize(l.ClientWidth, l.ClientHeight);

    title_ = NewLabel(this, l.Title, consent_.title, "ink");
    title_->StyleName = std::string("h");
    title_->Bold = true;
    title_->WordWrap = true;
    intro_ = NewLabel(this, l.Intro, consent_.intro, "muted");
    intro_->WordWrap = true;

    for (std::size_t i = 0; i < consent_.points.size(); ++i) {
        auto* h = NewLabel(this, l.Headings[i], consent_.points[i].heading, "ink");
        h->Bold = true;
        headings_.push_back(h);
        auto* t = NewLabel(this, l.Texts[i], consent_.points[i].text, "muted");
        t->WordWrap = true;
        texts_.push_back(t);
    }

    agreementLink_ = NewLabel(this, l.AgreementLink, "Потребителско споразумение", "accent");
    agreementLink_->SetCursor(ui::Cursor::HandPoint);
    agreementLink_->OnClick = [this](ui::Control*) { AgreementLinkClick(); };
    privacyLink_ = NewLabel(this, l.PrivacyLink, "Политика за поверителност", "accent");
    privacyLink_->SetCursor(ui::Cursor::HandPoint);
    privacyLink_->OnClick = [this](ui::Control*) { PrivacyLinkClick(); };

    decline_ =
        NewButton(this, l.Decline, "button", consent_.decline_label, skin::PaletteColor("bg"));
    decline_->OnClick = [this](ui::Control*) { DeclineClick(); };
    accept_ = NewButton(this, l.Accept, "button_primary", consent_.accept_label,
                        skin::PaletteColor("bg"));
    accept_->OnClick = [this](ui::Control*) { AcceptClick(); };
    SetDefaultControl(accept_);
    SetCancelControl(decline_);
}

void TConsentForm::AcceptClick() {
    // Once recorded, a click still queued behind the first is not a second call.
    if (leaving_ || accepted_) return;
    // While the request runs, leaving_ makes a second AcceptClick or a DeclineClick return at
    // once.
    leaving_ = true;
    accept_->SetEnabled(false);
    decline_->SetEnabled(false);
    std::string message;
    if (api::AcceptAgreement(client_, message)) {
        // Set before SetModalResult, since CloseQuery passes an accepted dialog on this flag once
        // leaving_ is cleared.
        accepted_ = true;
        leaving_ = false;
        SetModalResult(ui::mrOk);
    } else {
        title_->SetCaption(consent_.title);
        // On failure the reason replaces the introduction and the dialog stays open for another
        // try.
        intro_->SetCaption(message);
        accept_->SetEnabled(true);
        decline_->SetEnabled(true);
    }
    leaving_ = false;
}

void TConsentForm::DeclineClick() {
    if (leaving_) return;
    accepted_ = false;
    // leaving_ stays set here: with accepted_ false it is what lets CloseQuery pass.
    leaving_ = true;
    SetModalResult(ui::mrCancel);
}

void TConsentForm::AgreementLinkClick() {
    // The two parts are joined with no separator added.
    ui::OpenLinkOrShowError(client_.BaseUrl() + consent_.agreement_url, Caption());
}

void TConsentForm::PrivacyLinkClick() {
    ui::OpenLinkOrShowError(client_.BaseUrl() + consent_.privacy_url, Caption());
}

bool TConsentForm::CloseQuery() {
    if (!accepted_ && !leaving_) return false;
    return ui::Form::CloseQuery();
}

}  // namespace forms
