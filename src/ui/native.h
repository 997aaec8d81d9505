// The GTK side of the platform layer, for code that calls GTK itself
// (native styling, window present, the memo's adjustment) and for tests.
// Only this header of src/ui exposes GTK, Cairo or Pango types.
#pragma once

#include <gtk/gtk.h>

#include <memory>

namespace ui {

class Canvas;
class Control;
class Image;
class Memo;
struct Font;

// A windowed control's outer widget (a form's GtkWindow; a memo's
// GtkScrolledWindow, whose child is the GtkTextView); nullptr for a graphic
// control.
GtkWidget* NativeWidget(const Control& control);
// The GDK window a control's pixels and input live on: its own for a windowed
// control, its windowed parent's for a graphic one (nullptr before realize).
GdkWindow* NativeWindow(const Control& control);
// The memo's vertical adjustment (upper, page size, value).
GtkAdjustment* MemoVAdjustment(const Memo& memo);

// Canvases over Cairo: on a Cairo context (the canvas keeps a reference).
std::unique_ptr<Canvas> MakeCanvas(cairo_t* cr);
cairo_t* NativeCairo(const Canvas& canvas);
cairo_surface_t* NativeSurface(const Image& image);
// A Pango font description of a font (free with pango_font_description_free).
PangoFontDescription* NewFontDescription(const Font& font);

// The handle a windowed control is built on: its outer widget (floating
// references are sunk by the control, which destroys the widget with itself).
struct WidgetHandle {
    GtkWidget* widget;
};

}  // namespace ui
