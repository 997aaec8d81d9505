/*
 * Creates skin labels and buttons under a given parent and returns them as raw pointers, so the
 * caller can go on to set styles, wrapping and click handlers.
 */
#include "forms/formcontrols.h"

#include "skin/skincontrols.h"
#include "skin/skinengine.h"

namespace forms {

// r is applied as it comes, with no scaling here, so callers pass bounds already in screen pixels.
skin::TSkinLabel* NewLabel(ui::WinControl* parent, const ui::Rect& r, const std::string& caption,
                           const char* colorName, ui::TextAlign align) {
    auto* l = new skin::TSkinLabel(parent);
    l->SetBoundsRect(r);
    l->SetCaption(caption);
    l->SetColorName(colorName);
    l->Alignment = align;
    return l;
}

skin::TSkinLabel* NewStatusLine(ui::WinControl* parent, const std::string& caption) {
    auto* l = new skin::TSkinLabel(parent);
    l->SetColorName("muted");
    l->SetAlign(ui::Align::Top);
    ui::BorderSpacing spacing;
    // Unlike the other two helpers, this one takes no bounds and scales its own measures.
    spacing.Left = skin::ScalePx(12);
    spacing.Top = skin::ScalePx(6);
    l->SetBorderSpacing(spacing);
    l->SetHeight(skin::ScalePx(30));
    l->SetCaption(caption);
    return l;
}

skin::TSkinButton* NewButton(ui::WinControl* parent, const ui::Rect& r, const char* partName,
                             const std::string& caption, skin::TColor backdrop) {
    auto* b = new skin::TSkinButton(parent);
    b->SetBoundsRect(r);
    b->SetPartName(partName);
    b->SetCaption(caption);
    b->Backdrop = backdrop;
    return b;
}

}  // namespace forms
