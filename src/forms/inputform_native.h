// Theme colours for what the toolkit draws of native controls in its own
// light colours: entry frames, check indicators, scroll bars. Nothing without
// a theme.
#pragma once

namespace ui {
class CheckBox;
class Control;
class Edit;
}  // namespace ui

namespace forms {

// The frame around the entry in the "border" colour.
void StyleEntryFrame(ui::Edit& edit);
// The indicator's face in "inset" with its mark in "accent".
void StyleCheckIndicator(ui::CheckBox& box);
// The vertical bar of a scrolled native control (a scroll box, a memo): the
// thumb in "border", its trough in "inset".
void StyleScrollBar(const ui::Control& scrolled);

}  // namespace forms
