// TConsentForm: the AI-processing agreement, run modally by the sign-in
// window before a session is handed over.
#pragma once

#include <vector>

#include "api/records.h"
#include "ui/form.h"

namespace api {
class TVandrilexClient;
}
namespace skin {
class TSkinButton;
class TSkinLabel;
}  // namespace skin

namespace forms {

class TConsentForm : public ui::Form {
public:
    // Shows the agreement modally; true when the user accepted and the
    // service recorded it. client is the caller's (not owned).
    static bool Execute(api::TVandrilexClient& client, const api::TAiConsent& consent);

    TConsentForm(api::TVandrilexClient& client, const api::TAiConsent& consent);
    ~TConsentForm() override;

    // Click handlers (also what tests drive).
    void AcceptClick();
    void DeclineClick();
    void AgreementLinkClick();
    void PrivacyLinkClick();

    bool Accepted() const { return accepted_; }

    skin::TSkinLabel* TitleLabel() const { return title_; }
    skin::TSkinLabel* IntroLabel() const { return intro_; }
    skin::TSkinButton* AcceptButton() const { return accept_; }
    skin::TSkinButton* DeclineButton() const { return decline_; }
    skin::TSkinLabel* AgreementLink() const { return agreementLink_; }
    skin::TSkinLabel* PrivacyLink() const { return privacyLink_; }
    const std::vector<skin::TSkinLabel*>& PointHeadings() const { return headings_; }
    const std::vector<skin::TSkinLabel*>& PointTexts() const { return texts_; }

protected:
    bool CloseQuery() override;

private:
    void BuildLayout();

    api::TVandrilexClient& client_;
    api::TAiConsent consent_;
    bool accepted_ = false;
    bool leaving_ = false;

    skin::TSkinLabel* title_ = nullptr;
    skin::TSkinLabel* intro_ = nullptr;
    skin::TSkinButton* accept_ = nullptr;
    skin::TSkinButton* decline_ = nullptr;
    skin::TSkinLabel* agreementLink_ = nullptr;
    skin::TSkinLabel* privacyLink_ = nullptr;
    std::vector<skin::TSkinLabel*> headings_;
    std::vector<skin::TSkinLabel*> texts_;
};

}  // namespace forms
