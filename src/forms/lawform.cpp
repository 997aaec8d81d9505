// The law text window.
#include "forms/lawform.h"

#include <string>

#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "skin/skinscroll.h"
#include "ui/canvas.h"
#include "ui/image.h"
#include "ui/types.h"

namespace forms {
namespace {

// Builds a resizable reading window for a text, with a warning strip above it when the warning is
// not blank. ShowText creates the window and keeps no pointer to it, so DoClose, which asks for
// Free, is what ends its life. The strip's height is estimated by WarningHeight before align goes
// on, and text_ keeps the body so that ShowWithText can set it again after Show.
bool IsBlank(std::string_view s) {
    // Without the cast, UTF-8 bytes above 127 would be negative where char is signed, and Cyrillic
    // text would count as blank.
    for (char c : s)
        if (static_cast<unsigned char>(c) > ' ') return false;
    return true;
}

ui::BorderSpacing Around(int n) {
    ui::BorderSpacing s;
    s.Around = n;
    return s;
}

}  // namespace

int WarningHeight(std::string_view s, int width) {
    ui::Image bitmap(4, 4);
    ui::Canvas& c = bitmap.GetCanvas();
    ui::Font f;
    f.Family = skin::CurrentTheme().FontFamily;
    f.Size = skin::CurrentTheme().BaseSize;
    c.Font = f;
    int lines = 1;
    std::string cur;
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t j = s.find(' ', i);
        if (j == std::string_view::npos) j = s.size();
        const std::string_view word = s.substr(i, j - i);
        i = j;
        // Only the first word finds cur empty; its line is already counted in lines, so an empty
        // text also measures one line.
        if (cur.empty()) {
            cur.assign(word);
            continue;
        }
        std::string joined = cur + " ";
        joined.append(word);
        if (c.TextWidth(joined) <= width) {
            cur = std::move(joined);
        } else {
            ++lines;
            cur.assign(word);
        }
    }
    // The height of one line is rounded down before multiplying: a text height of 15 gives 1950 /
    // 100 = 19, so three lines take 57 plus the padding.
    return skin::ScalePx(6) + lines * (c.TextHeight("Ащj") * 130 / 100);
}

TLawForm::TLawForm(const std::string& title, const std::string& text, const std::string& warning)
    : text_(text) {
    SetCaption(title);
    SetBounds(0, 0, skin::ScalePx(720), skin::ScalePx(620));
    SetPosition(ui::FormPosition::ScreenCenter);
    SetBorderStyle(ui::BorderStyle::Sizeable);
    SetColor(skin::PaletteColor("bg"));

    DisableAlign();
    if (!IsBlank(warning)) {
        warning_ = new skin::TSkinLabel(this);
        warning_->SetAlign(ui::Align::Top);
        warning_->SetBorderSpacing(Around(skin::ScalePx(6)));
        warning_->SetColorName("warn");
        warning_->WordWrap = true;
        warning_->SetCaption(warning);
        // The estimate is made once, for the starting width; resizing the window does not repeat
        // it.
        warning_->SetHeight(WarningHeight(warning, Width() - skin::ScalePx(24)));
    }
    view_ = new skin::TSkinTextView(this);
    view_->SetAlign(ui::Align::Client);
    view_->SetBorderSpacing(Around(skin::ScalePx(6)));
    EnableAlign();
    view_->SetText(text_);

    // A reading window: nothing for Enter to confirm; Escape closes it.
    KeyPreview = true;
    OnKeyDown = [this](ui::Control*, int& key, ui::ShiftState shift) {
        const ui::ShiftState mods =
            shift & (ui::ShiftState::Shift | ui::ShiftState::Ctrl | ui::ShiftState::Alt);
        if (key != ui::kKeyEscape || mods != ui::ShiftState::None) return;
        key = 0;
        Close();
    };
}

TLawForm::~TLawForm() = default;

void TLawForm::ShowWithText() {
    Show();
    view_->SetText(text_);
}

void TLawForm::DoClose(ui::CloseAction& action) {
    // Set before the base class runs, so that it is handed Free.
    action = ui::CloseAction::Free;
    ui::Form::DoClose(action);
}

void ShowText(const std::string& title, const std::string& text, const std::string& warning) {
    auto* form = new TLawForm(title, text, warning);
    form->ShowWithText();
}

}  // namespace forms
