/*
 * Supplies the system's default font and the resolution that turns points into pixels. The font is
 * read from GTK's settings on the first request and then kept, while the resolution is a plain
 * variable that its setter also hands on to GTK.
 */
#include "ui/font.h"

#include <gtk/gtk.h>

#include <cmath>

namespace ui {
namespace {

double gResolution = 96.0;

struct SystemFont {
    std::string family = "Sans";
    double size = 10;
};

const SystemFont& SystemDefault() {
    // The lambda runs on the first call only, so a call made before a display is open fixes Sans
    // at 10 for the rest of the process.
    static const SystemFont font = [] {
        SystemFont f;
        if (!gdk_display_get_default()) return f;
        GtkSettings* settings = gtk_settings_get_default();
        if (!settings) return f;
        gchar* name = nullptr;
        g_object_get(settings, "gtk-font-name", &name, nullptr);
        if (name) {
            PangoFontDescription* desc = pango_font_description_from_string(name);
            const char* fam = pango_font_description_get_family(desc);
            if (fam && *fam) f.family = fam;
            int size = pango_font_description_get_size(desc);
            // Pango counts in units of 1/PANGO_SCALE, so 11 points arrive as 11264. An absolute
            // size is in device units, not points, and leaves the default of 10.
            if (size > 0 && !pango_font_description_get_size_is_absolute(desc))
                f.size = static_cast<double>(size) / PANGO_SCALE;
            pango_font_description_free(desc);
            g_free(name);
        }
        return f;
    }();
    return font;
}

}  // namespace

std::string DefaultFontFamily() {
    return SystemDefault().family;
}
double DefaultFontSize() {
    return SystemDefault().size;
}

void SetTextResolution(double dpi) {
    // Zero and negative values fall back to 96. GTK takes the setting in 1024ths of a dpi, so 96
    // is passed as 98304.
    gResolution = dpi > 0 ? dpi : 96.0;
    // The toolkit's own text (native fields, dialogs) in the same points.
    if (gdk_display_get_default())
        if (GtkSettings* settings = gtk_settings_get_default())
            g_object_set(settings, "gtk-xft-dpi",
                         static_cast<gint>(std::lround(gResolution * 1024)), nullptr);
}
double TextResolution() {
    return gResolution;
}

}  // namespace ui
