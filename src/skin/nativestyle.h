// Theme colours for native text fields, scaled stock icons, raising a window.
// These take the native GTK widget of a control.
#pragma once

#include <string>

#include "skin/skintypes.h"

typedef struct _GtkWidget GtkWidget;

namespace skin {

// The GTK resource text that gives widgets named "vandrilex_field" the field colours.
std::string FieldStyleText(TColor bg, TColor fg);
// The "gtk-icon-sizes" value for a scale factor.
std::string StockIconSizesText(double factor);

// Gives a native text field the theme's field colours (nothing without a theme
// or a widget).
void StyleField(GtkWidget* widget);
// StyleField on the widget and on the single child inside it (a scrolled memo).
void StyleFieldDeep(GtkWidget* widget);
// Scales the toolkit's stock icon sizes by the theme's factor when above 1.05.
void ScaleStockIcons();
// Raises the widget's top-level window.
void PresentWindow(GtkWidget* widget);

}  // namespace skin
