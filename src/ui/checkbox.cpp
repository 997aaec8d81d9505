/*
 * Wraps a GTK check button and keeps no copy of its state: caption and check mark are read back
 * from the widget. GTK emits toggled for a user's click and for SetChecked alike, whenever the
 * state really changes. Both paths therefore meet in Toggled, which runs OnClick first and
 * OnChange second.
 */
#include "ui/checkbox.h"

#include "ui/exception.h"
#include "ui/internal.h"

namespace ui {

struct CheckBox::Signals {
    static void Toggled(GtkToggleButton*, gpointer data) {
        auto* c = static_cast<CheckBox*>(data);
        Guarded([&] {
            if (c->OnClick) c->OnClick(c);
        });
        if (c->OnChange) Guarded([&] { c->OnChange(c); });
    }
};

CheckBox::CheckBox(WinControl* parent)
    : WinControl(parent, WidgetHandle{gtk_check_button_new_with_label("")}) {
    GtkWidget* w = NativeWidget(*this);
    GetImpl()->focusWidget = w;
    ConnectNativeInput(this, w);
    g_signal_connect(w, "toggled", G_CALLBACK(Signals::Toggled), this);
    SetBounds(0, 0, 120, 20);
    // Virtual calls made while the base class is being constructed do not reach this class's
    // overrides, so the first styling has to happen here.
    ApplyFont();
    ApplyColor();
}

CheckBox::~CheckBox() = default;

std::string CheckBox::Caption() const {
    const gchar* label = gtk_button_get_label(GTK_BUTTON(NativeWidget(*this)));
    return label ? label : "";
}

void CheckBox::SetCaption(const std::string& caption) {
    gtk_button_set_label(GTK_BUTTON(NativeWidget(*this)), caption.c_str());
    ApplyFont();  // the label widget may be new
}

bool CheckBox::Checked() const {
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(NativeWidget(*this)));
}

void CheckBox::SetChecked(bool checked) {
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(NativeWidget(*this)), checked);
}

void CheckBox::ApplyFont() {
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(NativeWidget(*this)));
    if (!label) return;
    ModifyFont(label, Font());
    ModifyTextColor(label, Font().Color, false);
}

void CheckBox::ApplyColor() {
    // A window-less widget: a hover highlight is the only background it draws.
    ModifyBackground(NativeWidget(*this), EffectiveColor(), false);
}

}  // namespace ui
