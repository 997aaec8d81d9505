/*
 * Turns the theme's colours into GTK CSS and keeps it in one provider for the default screen.
 * NativeStyleText joins the parts, EnsureProvider loads them, and the Style functions put on
 * widgets the classes that the CSS selects. The remaining functions adjust GtkSettings, for the
 * dark variant and the stock icon sizes, or raise a window. Without a loaded theme the styling and
 * settings functions do nothing. PreferToolkitVariantAtStart belongs between loading the theme and
 * initialising the toolkit, while ApplyToolkitLook and ScaleStockIcons need the toolkit running.
 */
#include "skin/nativestyle.h"

#include <gtk/gtk.h>

#include <cstdio>

#include "skin/skinengine.h"

namespace skin {

namespace {

std::string HexColor(TColor c) {
    const TColor rgb = ColorToRGB(c);
    // Exactly "#", six hex digits and the terminating null.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%.2x%.2x%.2x", Red(rgb), Green(rgb), Blue(rgb));
    return buf;
}

// The same number serves as width and height: 24 at a factor of 1.5 gives "36,36".
std::string IconSize(int n, double factor) {
    const std::string s = std::to_string(RoundHalfEven(n * factor));
    return s + "," + s;
}

// The one provider of the theme's native styling, for the whole screen, and
// the text it holds now.
GtkCssProvider* gProvider = nullptr;
std::string gLoaded;

// Does nothing until there is both a screen and a theme, so a later call makes up for an early
// one.
void EnsureProvider() {
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen || !ThemeLoaded()) return;
    if (!gProvider) {
        gProvider = gtk_css_provider_new();
        gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(gProvider),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    // A theme loaded again may have other colours.
    const std::string text = NativeStyleText(CurrentTheme());
    // AddClass comes through here for every widget, and loading the same text again would make GTK
    // parse it and restyle the screen for nothing.
    if (text == gLoaded) return;
    gtk_css_provider_load_from_data(gProvider, text.c_str(), -1, nullptr);
    gLoaded = text;
}

void AddClass(GtkWidget* widget, const char* styleClass) {
    EnsureProvider();
    gtk_style_context_add_class(gtk_widget_get_style_context(widget), styleClass);
}

}  // namespace

// background-image is cleared because CSS paints it over the background colour, and a toolkit
// theme's gradient would hide the field's. Selected text keeps its colour on a 30 percent tint of
// it.
std::string FieldStyleText(TColor bg, TColor fg) {
    const std::string b = HexColor(bg), f = HexColor(fg);
    // Every state alike, disabled included; a text view paints in its text node.
    return ".vandrilex-field, .vandrilex-field text {\n"
           "  background-color: " +
           b +
           ";\n"
           "  background-image: none;\n"
           "  color: " +
           f +
           ";\n"
           "  caret-color: " +
           f +
           ";\n"
           "}\n"
           ".vandrilex-field selection, .vandrilex-field text selection {\n"
           "  background-color: alpha(" +
           f +
           ", 0.3);\n"
           "  color: " +
           f +
           ";\n"
           "}\n";
}

// GTK draws the tick in the check node's color, hence the accent there. The slider takes the
// border colour at rest and the muted one under the pointer or while dragged.
std::string ControlStyleText(TColor border, TColor muted, TColor inset, TColor accent) {
    const std::string bo = HexColor(border), mu = HexColor(muted), in = HexColor(inset),
                      ac = HexColor(accent);
    return "entry.vandrilex-frame { border-color: " + bo +
           "; }\n"
           ".vandrilex-check check {\n"
           "  background-color: " +
           in + ";\n  background-image: none;\n  border-color: " + bo +
           ";\n  box-shadow: none;\n  color: " + ac +
           ";\n}\n"
           ".vandrilex-scroll scrollbar, .vandrilex-scroll scrollbar trough {\n"
           "  background-color: " +
           in + ";\n  background-image: none;\n  border-color: " + in +
           ";\n}\n"
           ".vandrilex-scroll scrollbar slider { background-color: " +
           bo + "; border-color: " + bo +
           "; }\n"
           ".vandrilex-scroll scrollbar slider:hover, .vandrilex-scroll scrollbar slider:active "
           "{ background-color: " +
           mu +
           "; }\n"
           ".vandrilex-scroll scrollbar button { background-color: " +
           in + "; background-image: none; color: " + mu + "; }\n";
}

std::string FocusStyleText(TColor focus) {
    return ".vandrilex-check { outline-color: " + HexColor(focus) +
           "; outline-style: solid; outline-width: 2px; outline-offset: 1px; }\n";
}

std::string NativeStyleText(const TSkinTheme& theme) {
    return FieldStyleText(theme.FieldBg, theme.FieldText) +
           ControlStyleText(theme.Color("border"), theme.Color("muted"), theme.Color("inset"),
                            theme.Color("accent")) +
           FocusStyleText(theme.ParseColor("focus", theme.Color("accent")));
}

// The setting takes name=width,height entries joined by colons; at a factor of 1.5 it starts with
// gtk-menu=24,24 and ends with gtk-dialog=72,72.
std::string StockIconSizesText(double factor) {
    return "gtk-menu=" + IconSize(16, factor) + ":gtk-small-toolbar=" + IconSize(16, factor) +
           ":gtk-button=" + IconSize(16, factor) + ":gtk-large-toolbar=" + IconSize(24, factor) +
           ":gtk-dnd=" + IconSize(32, factor) + ":gtk-dialog=" + IconSize(48, factor);
}

void StyleField(GtkWidget* widget) {
    if (!ThemeLoaded() || !widget) return;
    AddClass(widget, kFieldClass);
}

// A style class is not passed on to children, so the widget inside a container such as a scrolled
// window needs its own. Only the direct child of a GtkBin is reached.
void StyleFieldDeep(GtkWidget* widget) {
    if (!ThemeLoaded() || !widget) return;
    AddClass(widget, kFieldClass);
    if (GTK_IS_BIN(widget))
        if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget))) AddClass(child, kFieldClass);
}

void StyleWith(GtkWidget* widget, const char* styleClass) {
    if (!ThemeLoaded() || !widget) return;
    AddClass(widget, styleClass);
}

bool ThemeIsDark(const TSkinTheme& theme) {
    const TColor bg = ColorToRGB(theme.Color("bg"));
    // Rec. 601 luma, as the eye weighs the channels.
    return 299 * Red(bg) + 587 * Green(bg) + 114 * Blue(bg) < 128 * 1000;
}

void ApplyToolkitLook() {
    if (!ThemeLoaded() || !gdk_screen_get_default()) return;
    EnsureProvider();
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return;
    // Every set of the variant re-reads the toolkit's whole stylesheet, even
    // to the value it has.
    const bool want = ThemeIsDark(CurrentTheme());
    // Starts as the opposite of want, so if the property cannot be read the value is still set.
    gboolean now = !want;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &now, nullptr);
    if ((now != FALSE) != want)
        g_object_set(settings, "gtk-application-prefer-dark-theme", want ? TRUE : FALSE, nullptr);
}

void PreferToolkitVariantAtStart() {
    // Only a dark theme needs this, as the property's default is already FALSE.
    if (!ThemeLoaded() || !ThemeIsDark(CurrentTheme())) return;
    // A new settings object takes each value from its property's default,
    // then the desktop's own settings override it as usual.
    auto* klass = static_cast<GObjectClass*>(g_type_class_ref(GTK_TYPE_SETTINGS));
    if (GParamSpec* prop = g_object_class_find_property(klass, "gtk-application-prefer-dark-theme"))
        if (G_IS_PARAM_SPEC_BOOLEAN(prop)) G_PARAM_SPEC_BOOLEAN(prop)->default_value = TRUE;
    g_type_class_unref(klass);
}

void ScaleStockIcons() {
    // At a factor of 1.05 or less the toolkit keeps its own icon sizes.
    if (!ThemeLoaded() || CurrentTheme().ScaleFactor <= 1.05) return;
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return;
    g_object_set(settings, "gtk-icon-sizes", StockIconSizesText(CurrentTheme().ScaleFactor).c_str(),
                 nullptr);
}

void PresentWindow(GtkWidget* widget) {
    if (!widget) return;
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    // For a widget not yet placed in a window, GTK returns its topmost ancestor or the widget
    // itself, hence the type check.
    if (top && GTK_IS_WINDOW(top)) gtk_window_present(GTK_WINDOW(top));
}

}  // namespace skin
