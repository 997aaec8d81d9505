// Theme colours for the parts of native controls the toolkit draws itself.
#include "forms/inputform_native.h"

#include "skin/skinengine.h"
#include "ui/checkbox.h"
#include "ui/edit.h"
#include "ui/native.h"

namespace forms {

namespace {

GdkColor Gdk(ui::TColor c) {
    GdkColor g;
    g.pixel = 0;
    g.red = static_cast<guint16>(ui::RedOf(c) * 257);
    g.green = static_cast<guint16>(ui::GreenOf(c) * 257);
    g.blue = static_cast<guint16>(ui::BlueOf(c) * 257);
    return g;
}

}  // namespace

// The toolkit draws frames, check indicators and scroll bars in its own light
// colours; these give them the theme's dark ones.
void StyleEntryFrame(ui::Edit& edit) {
    if (!skin::Theme) return;
    const GdkColor frame = Gdk(skin::Theme->Color("border"));
    gtk_widget_modify_bg(ui::NativeWidget(edit), GTK_STATE_NORMAL, &frame);
}

void StyleCheckIndicator(ui::CheckBox& box) {
    if (!skin::Theme) return;
    GtkWidget* w = ui::NativeWidget(box);
    const GdkColor face = Gdk(skin::Theme->Color("inset"));
    const GdkColor mark = Gdk(skin::Theme->Color("accent"));
    for (GtkStateType st : {GTK_STATE_NORMAL, GTK_STATE_PRELIGHT, GTK_STATE_ACTIVE}) {
        gtk_widget_modify_base(w, st, &face);
        gtk_widget_modify_text(w, st, &mark);
    }
    const GdkColor frame = Gdk(skin::Theme->Color("border"));
    gtk_widget_modify_bg(w, GTK_STATE_NORMAL, &frame);
}

void StyleScrollBar(const ui::Control& scrolled) {
    if (!skin::Theme) return;
    GtkWidget* bar =
        gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(ui::NativeWidget(scrolled)));
    if (!bar) return;
    const GdkColor thumb = Gdk(skin::Theme->Color("border"));
    const GdkColor hover = Gdk(skin::Theme->Color("muted"));
    const GdkColor trough = Gdk(skin::Theme->Color("inset"));
    const GdkColor arrow = Gdk(skin::Theme->Color("muted"));
    gtk_widget_modify_bg(bar, GTK_STATE_NORMAL, &thumb);
    gtk_widget_modify_bg(bar, GTK_STATE_PRELIGHT, &hover);
    gtk_widget_modify_bg(bar, GTK_STATE_ACTIVE, &trough);
    gtk_widget_modify_fg(bar, GTK_STATE_NORMAL, &arrow);
    gtk_widget_modify_fg(bar, GTK_STATE_PRELIGHT, &arrow);
}

}  // namespace forms
