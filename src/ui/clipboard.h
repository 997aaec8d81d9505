// The desktop clipboard, plain UTF-8 text.
#pragma once

#include <string>

namespace ui {

void SetClipboardText(const std::string& text);
// Empty when the clipboard holds no text.
std::string ClipboardText();

}  // namespace ui
