// Theme colours for native text fields, scaled stock icons, raising a window.
// These take the native GTK widget of a control.
#pragma once

#include <string>

#include "skin/skintypes.h"

typedef struct _GtkWidget GtkWidget;

namespace skin {

class TSkinTheme;

// Style classes of the theme's native styling.
inline constexpr const char* kFieldClass = "vandrilex-field";    // text fields, memos, lists
inline constexpr const char* kFrameClass = "vandrilex-frame";    // an entry's frame line
inline constexpr const char* kCheckClass = "vandrilex-check";    // a check box's indicator
inline constexpr const char* kScrollClass = "vandrilex-scroll";  // a scroller's bars

// The CSS that gives widgets of the field class the field colours (face,
// text, caret, selection) in every state.
std::string FieldStyleText(TColor bg, TColor fg);
// The CSS of the frame, check and scroll classes.
std::string ControlStyleText(TColor border, TColor muted, TColor inset, TColor accent);
// The keyboard focus ring of a check box (the toolkit draws it only while
// its window shows focus rings).
std::string FocusStyleText(TColor focus);
// All of it, from a theme: what the one screen-wide provider holds.
std::string NativeStyleText(const TSkinTheme& theme);
// The "gtk-icon-sizes" value for a scale factor.
std::string StockIconSizesText(double factor);

// Gives a native widget the theme's field colours (nothing without a theme
// or a widget). The theme's styling lives in one provider for the screen,
// loaded (again when the theme changed) on first use.
void StyleField(GtkWidget* widget);
// StyleField on the widget and on the single child inside it (a scrolled memo).
void StyleFieldDeep(GtkWidget* widget);
// Puts the widget in one of the style classes above.
void StyleWith(GtkWidget* widget, const char* styleClass);
// Whether the theme's window background is dark.
bool ThemeIsDark(const TSkinTheme& theme);
// The toolkit's own windows (file chooser, message and input boxes) in the
// theme's light or dark variant, and the theme's styling provider in place.
void ApplyToolkitLook();
// Before the toolkit's settings exist: they start in the theme's variant, so
// the toolkit reads its stylesheet once rather than again on the switch.
void PreferToolkitVariantAtStart();
// Scales the toolkit's stock icon sizes by the theme's factor when above 1.05.
void ScaleStockIcons();
// Raises the widget's top-level window.
void PresentWindow(GtkWidget* widget);

}  // namespace skin
