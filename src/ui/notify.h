// Desktop notifications (libnotify) about a window the user is not looking at.
//
// A notification is shown only while its form is not the active window and
// notifications are on; clicking it (its default action) raises the form as
// the single-instance raise does (the main form when that one has closed
// meanwhile). Without a session bus or a notification
// server nothing is shown and nothing fails.
//
// GUI thread only.
#pragma once

#include <string>

namespace ui {

class Form;

// On by default; the program sets it from its settings.
void SetNotificationsEnabled(bool enabled);
bool NotificationsEnabled();

// Shows summary and body as a desktop notification unless the form is the
// active window. Returns whether the notification server took it.
bool NotifyUnlessActive(Form& form, const std::string& summary, const std::string& body);

// The first non-blank line of text, trimmed and cut to at most maxChars
// characters (ending in "…" when cut); valid UTF-8 only.
std::string NotificationLine(const std::string& text, std::size_t maxChars = 120);

}  // namespace ui
