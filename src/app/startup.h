// Start-up steps of the program that need the toolkit: the scale factor from
// the screen, the application icon and raising the application's window.
#pragma once

#include <string>

namespace app {

// The file name of the application icon, looked for beside the executable.
inline constexpr const char* kIconFileName = "vandrilex.ico";

// The theme's scale factor from the screen's pixels per inch (never below
// 1.0). Does nothing without a theme or before the toolkit started.
void ApplyScreenScale();

// The icon path for a program path (argument zero): its directory plus
// "vandrilex.ico" ("vandrilex.ico" alone when argv0 names no directory).
std::string IconPathFor(const std::string& argv0);

// Loads the icon beside argv0 (else beside the running executable) as the
// default icon of every window. False, and nothing changed, when no such file
// loads as an image.
bool SetApplicationIcon(const std::string& argv0);

// Raises the application's window: the active form if visible, else the first
// visible top-level form, else the main form; restores it when minimized,
// shows it and asks the window manager to present it.
void BringApplicationToFront();

// SIGTERM and SIGINT end the event loop like closing the last window, so a
// session manager or a test ending the program frees every window first.
void QuitOnTerminateSignals();

}  // namespace app
