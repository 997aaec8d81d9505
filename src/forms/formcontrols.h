// Skin labels and buttons as the small windows build them: placed, captioned
// and coloured in one call.
#pragma once

#include <string>

#include "skin/skintypes.h"
#include "ui/types.h"

namespace ui {
class WinControl;
}  // namespace ui

namespace skin {
class TSkinButton;
class TSkinLabel;
}  // namespace skin

namespace forms {

skin::TSkinLabel* NewLabel(ui::WinControl* parent, const ui::Rect& r, const std::string& caption,
                           const char* colorName, ui::TextAlign align = ui::TextAlign::Left);

// The muted status line standing at the top of a window: aligned to the top,
// 12 px in from the left, 6 px down and 30 px high (design pixels).
skin::TSkinLabel* NewStatusLine(ui::WinControl* parent, const std::string& caption = "");

skin::TSkinButton* NewButton(ui::WinControl* parent, const ui::Rect& r, const char* partName,
                             const std::string& caption, skin::TColor backdrop);

}  // namespace forms
