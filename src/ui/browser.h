// Opening a web address in the desktop's default browser.
#pragma once

#include <functional>
#include <string>

namespace ui {

// Starts xdg-open with the address as its one argument (no shell). Only
// http:// and https:// addresses are opened; anything else, or a failure to
// start, returns false.
bool OpenUrl(const std::string& url);

// What a window says when OpenUrl returned false.
inline constexpr const char* kBrowserFailed = "Браузърът не можа да се отвори.";

// A link of a window with a status line: opens url, or shows kBrowserFailed
// through showStatus. True when the browser was started.
bool OpenLink(const std::string& url, const std::function<void(const std::string&)>& showStatus);

// A link of a window without a status line: opens url, or says kBrowserFailed
// in an error message box with that caption.
bool OpenLinkOrShowError(const std::string& url, const std::string& caption);

}  // namespace ui
