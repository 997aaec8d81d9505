// Opening a web address in the desktop's default browser.
#pragma once

#include <string>

namespace ui {

// Starts xdg-open with the address as its one argument (no shell). Only
// http:// and https:// addresses are opened; anything else, or a failure to
// start, returns false.
bool OpenUrl(const std::string& url);

// What a window shows in its status line when OpenUrl returned false.
inline constexpr const char* kBrowserFailed = "Браузърът не можа да се отвори.";

}  // namespace ui
