// Helpers for tests that drive windows headless under Xvfb: running the main
// loop until something happens, real GDK input events, screenshots.
//
// The input helpers build GdkEvents and hand them to gtk_main_do_event, so
// they travel the same way as events from the X server: to the widget under
// the point, through our routing to graphic children. Coordinates are in the
// target control's client coordinates.
#pragma once

#include <functional>
#include <string>

#include "ui/types.h"

namespace ui {

class Control;
class Form;

namespace testing {

// Iterates the main loop until pred() holds or timeoutMs passed; returns pred().
bool RunUntil(const std::function<bool()>& pred, int timeoutMs = 5000);
// Handles pending events, then waits up to ms for more and handles them too.
void ProcessFor(int ms);
// Shows the form and waits until its window is mapped and drawn.
bool ShowAndWait(Form& form, int timeoutMs = 5000);

void MouseMove(Control& c, int x, int y, ShiftState shift = ShiftState::None);
void MouseDown(Control& c, MouseButton b, int x, int y, ShiftState shift = ShiftState::None);
void MouseUp(Control& c, MouseButton b, int x, int y, ShiftState shift = ShiftState::None);
// Press and release (with a move there first).
void Click(Control& c, int x, int y, MouseButton b = MouseButton::Left);
// Press, release, press, double press, release, as the X server sends them.
void DblClick(Control& c, int x, int y);
// One wheel notch per step; positive steps turn away from the user.
void Wheel(Control& c, int x, int y, int steps);
// The pointer enters / leaves the control's window.
void Enter(Control& c, int x, int y);
void Leave(Control& c);
// A key press and release on the form (to its focused widget); key is a
// virtual-key code, text (optional) the typed UTF-8 character.
void Key(Form& form, int key, ShiftState shift = ShiftState::None);
// Gives the form's window the keyboard focus as a window manager would.
void FocusWindow(Form& form, bool in = true);
// The form's window is mapped as a popup menu transient for parent's window.
bool MappedAsPopupOf(const Form& popup, const Form& parent);

// Delivers a drop of text/uri-list data (lines of URIs) to the widget that
// would take it over the control: a form's window, or a native text
// widget's own drop target, with its own handlers after ours. False when no
// drop could be made (no X11 display, nothing realized).
bool DropUris(Control& c, const std::string& uriList);

// Saves the control's pixels (a form: its client area) as a PNG. They are
// drawn off screen for the purpose, so windows lying over it do not matter.
bool SaveScreenshot(const Control& c, const std::string& path);
// $VX_SCREENSHOT_DIR, else "screenshots" under the build directory given;
// created when missing.
std::string ScreenshotDir(const std::string& buildDir);
// Pixels of color within edge drawing units of the control's sides, as
// SaveScreenshot shows it (saved to path); -1 when no picture could be made.
int EdgePixels(const Control& c, TColor color, int edge, const std::string& path);

}  // namespace testing
}  // namespace ui
