// TAboutForm: the product name, version and web site; one at a time.
#pragma once

#include <string>

#include "ui/form.h"

namespace skin {
class TSkinButton;
class TSkinLabel;
class TSkinPicture;
}  // namespace skin

namespace forms {

// The product line and the notice line of the about window.
inline constexpr const char* kAboutVersionText = "Vandrilex · версия 1.0.4";
inline constexpr const char* kAboutNoticeText = "Отговорите не заместват съвет от юрист.";

class TAboutForm : public ui::Form {
public:
    TAboutForm();
    ~TAboutForm() override;

    skin::TSkinPicture* Logo() const { return logo_; }
    skin::TSkinLabel* NameLabel() const { return name_; }
    skin::TSkinLabel* VersionLabel() const { return version_; }
    skin::TSkinLabel* DescriptionLabel() const { return description_; }
    skin::TSkinLabel* WebLink() const { return webLink_; }
    skin::TSkinLabel* NoticeLabel() const { return notice_; }
    skin::TSkinButton* CloseButton() const { return close_; }

private:
    skin::TSkinPicture* logo_ = nullptr;
    skin::TSkinLabel* name_ = nullptr;
    skin::TSkinLabel* version_ = nullptr;
    skin::TSkinLabel* description_ = nullptr;
    skin::TSkinLabel* webLink_ = nullptr;
    skin::TSkinLabel* notice_ = nullptr;
    skin::TSkinButton* close_ = nullptr;
};

// Opens the about window, or brings the open one to the front.
void ShowAbout();
// The open about window, or nullptr.
TAboutForm* AboutForm();

}  // namespace forms
