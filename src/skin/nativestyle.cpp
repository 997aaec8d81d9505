#include "skin/nativestyle.h"

#include <gtk/gtk.h>

#include <cstdio>

#include "skin/skinengine.h"

namespace skin {

namespace {

std::string HexColor(TColor c) {
    const TColor rgb = ColorToRGB(c);
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%.2x%.2x%.2x", Red(rgb), Green(rgb), Blue(rgb));
    return buf;
}

std::string IconSize(int n, double factor) {
    const std::string s = std::to_string(RoundHalfEven(n * factor));
    return s + "," + s;
}

void ApplyFieldStyle(GtkWidget* widget) {
    gtk_widget_set_name(widget, "vandrilex_field");
    const std::string rc = FieldStyleText(Theme->FieldBg, Theme->FieldText);
    gtk_rc_parse_string(rc.c_str());
    gtk_widget_reset_rc_styles(widget);
}

}  // namespace

std::string FieldStyleText(TColor bg, TColor fg) {
    const std::string b = HexColor(bg), f = HexColor(fg);
    std::string s = "style \"vandrilex_field_style\" {\n  engine \"\" { }\n";
    for (const char* state : {"NORMAL", "ACTIVE", "INSENSITIVE", "PRELIGHT"})
        s += std::string("  base[") + state + "] = \"" + b + "\"\n";
    for (const char* state : {"NORMAL", "ACTIVE", "INSENSITIVE"})
        s += std::string("  text[") + state + "] = \"" + f + "\"\n";
    s += "}\nwidget \"*vandrilex_field\" style \"vandrilex_field_style\"";
    return s;
}

std::string StockIconSizesText(double factor) {
    return "gtk-menu=" + IconSize(16, factor) + ":gtk-small-toolbar=" + IconSize(16, factor) +
           ":gtk-button=" + IconSize(16, factor) + ":gtk-large-toolbar=" + IconSize(24, factor) +
           ":gtk-dnd=" + IconSize(32, factor) + ":gtk-dialog=" + IconSize(48, factor);
}

void StyleField(GtkWidget* widget) {
    if (!Theme || !widget) return;
    ApplyFieldStyle(widget);
}

void StyleFieldDeep(GtkWidget* widget) {
    if (!Theme || !widget) return;
    ApplyFieldStyle(widget);
    if (GTK_IS_BIN(widget))
        if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget))) ApplyFieldStyle(child);
}

void ScaleStockIcons() {
    if (!Theme || Theme->ScaleFactor <= 1.05) return;
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return;
    gtk_settings_set_string_property(settings, "gtk-icon-sizes",
                                     StockIconSizesText(Theme->ScaleFactor).c_str(), "vandrilex");
}

void PresentWindow(GtkWidget* widget) {
    if (!widget) return;
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    if (top && GTK_IS_WINDOW(top)) gtk_window_present(GTK_WINDOW(top));
}

}  // namespace skin
