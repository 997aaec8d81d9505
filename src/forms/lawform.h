// The law text window: a plain, resizable reading window for the text of a
// law article or court act, with an optional warning strip on top. Several
// can be open at once; each frees itself when closed.
#pragma once

#include <string>
#include <string_view>

#include "ui/form.h"

namespace skin {
class TSkinLabel;
class TSkinTextView;
}  // namespace skin

namespace forms {

class TLawForm : public ui::Form {
public:
    TLawForm(const std::string& title, const std::string& text, const std::string& warning);
    ~TLawForm() override;

    // nullptr when the window has no warning strip.
    skin::TSkinLabel* WarningLabel() const { return warning_; }
    skin::TSkinTextView* TextView() const { return view_; }

    // Shows the window and sets the text again, wrapped for the view's final size.
    void ShowWithText();

protected:
    void DoClose(ui::CloseAction& action) override;

private:
    skin::TSkinLabel* warning_ = nullptr;
    skin::TSkinTextView* view_ = nullptr;
    std::string text_;
};

// Opens a new law text window: title as its caption, text as the body and,
// when not blank, warning in a strip above the body.
void ShowText(const std::string& title, const std::string& text, const std::string& warning);

// The estimated height of the warning wrapped word by word at width pixels in
// the theme's base font: ScalePx(6) plus the lines at 130% of the line height.
// A word is never broken, so one long word is one line.
int WarningHeight(std::string_view s, int width);

}  // namespace forms
