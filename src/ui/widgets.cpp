// The widgets behind controls: which control a widget belongs to, which
// widget holds a control's pixels, and the styling of native widgets from
// our fonts and colours.
#include "ui/internal.h"

namespace ui {

// Walks from w up through its parents and returns the nearest tagged control, so an inner part of
// a composite widget resolves to the control around it. Null when w is null or no ancestor is
// tagged.
Control* ControlOfWidget(GtkWidget* w) {
    for (; w; w = gtk_widget_get_parent(w))
        if (auto* c = static_cast<Control*>(g_object_get_data(G_OBJECT(w), "ui-control"))) return c;
    return nullptr;
}

// A control without a widget of its own is drawn on its nearest windowed ancestor, found by
// recursion; without a parent the result is null. For a windowed control the container, where
// there is one, comes before the widget.
GtkWidget* PaintWidget(const Control& c) {
    if (!c.IsWindowed()) return c.Parent() ? PaintWidget(*c.Parent()) : nullptr;
    const WinControl::Impl* im = static_cast<const WinControl&>(c).GetImpl();
    return im->container ? im->container : im->widget;
}

// Unlike PaintWidget, this neither climbs to a parent nor prefers the container.
GtkWidget* NativeWidget(const Control& control) {
    if (!control.IsWindowed()) return nullptr;
    return static_cast<const WinControl&>(control).GetImpl()->widget;
}

// Also null while the widget is not realized, as GTK has no window for it yet.
GdkWindow* NativeWindow(const Control& control) {
    GtkWidget* w = PaintWidget(control);
    return w ? gtk_widget_get_window(w) : nullptr;
}

namespace {

// What a control asked of one native widget, kept on the widget and written
// into its own style provider, which ranks above the theme's.
// Above the application's screen-wide styling, as a control's own colours
// are more particular than a style class.
constexpr guint kControlStylePriority = GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1;

// fontCss holds bare declarations that ApplyLook wraps in a rule, while extraCss holds complete
// rules that it appends as they are.
struct WidgetLook {
    std::string fontCss;
    TColor fg = clDefault;
    TColor bg = clDefault;
    bool textWidget = false;
    std::string extraCss;
    GtkCssProvider* provider = nullptr;
};

// Runs when the widget's data is cleared. The unref drops the creation reference; the style
// context holds its own.
void FreeLook(gpointer data) {
    auto* look = static_cast<WidgetLook*>(data);
    if (look->provider) g_object_unref(look->provider);
    delete look;
}

// Creates the look on first use. One provider per widget means that a later change replaces the
// earlier CSS instead of piling up beside it.
WidgetLook* LookOf(GtkWidget* w) {
    auto* look = static_cast<WidgetLook*>(g_object_get_data(G_OBJECT(w), "ui-look"));
    if (look) return look;
    look = new WidgetLook();
    look->provider = gtk_css_provider_new();
    gtk_style_context_add_provider(gtk_widget_get_style_context(w),
                                   GTK_STYLE_PROVIDER(look->provider), kControlStylePriority);
    g_object_set_data_full(G_OBJECT(w), "ui-look", look, FreeLook);
    return look;
}

// Rebuilds the whole sheet from the look, because loading data into a provider discards what it
// held. For a text view with textWidget set, the colour selectors are "textview" and "textview
// text".
void ApplyLook(GtkWidget* w, const WidgetLook& look) {
    const char* name = gtk_widget_class_get_css_name(GTK_WIDGET_GET_CLASS(w));
    const std::string node = name ? name : "*";
    // A text view draws its text and background in its "text" node.
    const std::string inner = look.textWidget && GTK_IS_TEXT_VIEW(w) ? node + " text" : node;
    std::string css;
    if (!look.fontCss.empty()) css += node + " { " + look.fontCss + " }\n";
    if (IsRealColor(look.fg))  // disabled text keeps the toolkit's greyed colour
        css += node + ":not(:disabled), " + inner +
               ":not(:disabled) { color: " + CssColor(look.fg) + "; }\n";
    // A theme's background image is drawn over the background colour, so it has to be switched off
    // for the colour to show.
    if (IsRealColor(look.bg))
        css += node + ", " + inner + " { background-color: " + CssColor(look.bg) +
               "; background-image: none; }\n";
    // Placed last, so that it wins over the rules above at equal specificity.
    css += look.extraCss;
    gtk_css_provider_load_from_data(look.provider, css.c_str(), -1, nullptr);
}

}  // namespace

// Eight bytes fit "#", six hex digits and the terminator: 255, 128, 0 gives "#ff8000".
std::string CssColor(TColor c) {
    char buf[8];
    g_snprintf(buf, sizeof buf, "#%02x%02x%02x", RedOf(c), GreenOf(c), BlueOf(c));
    return buf;
}

std::string FontCss(const Font& f) {
    PangoFontDescription* desc = NewFontDescription(f);
    std::string css;
    if (const char* family = pango_font_description_get_family(desc)) {
        std::string quoted;
        // Quotes and backslashes are dropped so that a family name cannot end the CSS string
        // early.
        for (const char* p = family; *p; ++p)
            if (*p != '"' && *p != '\\') quoted += *p;
        css += "font-family: \"" + quoted + "\"; ";
    }
    // Pango counts in 1/1024 of a point, so 10240 is 10pt. A size of 0 means unset, and font-size
    // is left out.
    const double size = static_cast<double>(pango_font_description_get_size(desc)) / PANGO_SCALE;
    if (size > 0) {
        char buf[G_ASCII_DTOSTR_BUF_SIZE];
        // Writes a decimal point in any locale; a comma, as in "9,5pt", would not parse as CSS.
        css += std::string("font-size: ") + g_ascii_dtostr(buf, sizeof buf, size) + "pt; ";
    }
    // The normal values are written out too, so that a bold or italic theme font is overridden.
    // Semi-bold (600) is below the bold limit of 700 and becomes normal.
    css += pango_font_description_get_weight(desc) >= PANGO_WEIGHT_BOLD ? "font-weight: bold; "
                                                                        : "font-weight: normal; ";
    css += pango_font_description_get_style(desc) == PANGO_STYLE_ITALIC ? "font-style: italic; "
                                                                        : "font-style: normal; ";
    if (f.Underline) css += "text-decoration-line: underline; ";
    pango_font_description_free(desc);
    return css;
}

void ModifyFont(GtkWidget* w, const Font& f) {
    WidgetLook* look = LookOf(w);
    look->fontCss = FontCss(f);
    ApplyLook(w, *look);
}

// Equal text returns early and saves parsing the sheet again.
void ModifyExtraCss(GtkWidget* w, const std::string& css) {
    WidgetLook* look = LookOf(w);
    if (look->extraCss == css) return;
    look->extraCss = css;
    ApplyLook(w, *look);
}

void ModifyTextColor(GtkWidget* w, TColor c, bool textWidget) {
    WidgetLook* look = LookOf(w);
    look->fg = c;
    // Sticky: once a call has marked the widget as a text widget, a later call passing false does
    // not undo it.
    look->textWidget = look->textWidget || textWidget;
    ApplyLook(w, *look);
}

void ModifyBackground(GtkWidget* w, TColor c, bool textWidget) {
    WidgetLook* look = LookOf(w);
    look->bg = c;
    look->textWidget = look->textWidget || textWidget;
    ApplyLook(w, *look);
}

// Maps 0..255 to 0..1, so 51 becomes 0.2; alpha is fixed at opaque.
GdkRGBA ToRgba(TColor c) {
    return GdkRGBA{RedOf(c) / 255.0, GreenOf(c) / 255.0, BlueOf(c) / 255.0, 1.0};
}

}  // namespace ui
