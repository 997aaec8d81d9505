#include "ui/combobox.h"

#include "ui/exception.h"
#include "ui/internal.h"

namespace ui {

namespace {

GtkComboBox* ComboOf(const ComboBox* c) {
    return GTK_COMBO_BOX(NativeWidget(*c));
}

}  // namespace

struct ComboBox::Signals {
    static void Changed(GtkComboBox*, gpointer data) {
        auto* c = static_cast<ComboBox*>(data);
        if (c->OnChange) Guarded([&] { c->OnChange(c); });
    }
};

ComboBox::ComboBox(WinControl* parent)
    : WinControl(parent, WidgetHandle{gtk_combo_box_text_new()}) {
    GtkWidget* w = NativeWidget(*this);
    GetImpl()->focusWidget = w;
    ConnectNativeInput(this, w);
    g_signal_connect(w, "changed", G_CALLBACK(Signals::Changed), this);
    SetBounds(0, 0, 150, 26);
    ApplyFont();
}

ComboBox::~ComboBox() = default;

void ComboBox::AddItem(const std::string& text) {
    items_.push_back(text);
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(ComboOf(this)), text.c_str());
}

void ComboBox::Clear() {
    items_.clear();
    gtk_list_store_clear(GTK_LIST_STORE(gtk_combo_box_get_model(ComboOf(this))));
}

int ComboBox::ItemIndex() const {
    return gtk_combo_box_get_active(ComboOf(this));
}

void ComboBox::SetItemIndex(int index) {
    if (index < -1 || index >= static_cast<int>(items_.size())) index = -1;
    gtk_combo_box_set_active(ComboOf(this), index);
}

std::string ComboBox::Text() const {
    int i = ItemIndex();
    return i >= 0 && i < static_cast<int>(items_.size()) ? items_[static_cast<std::size_t>(i)]
                                                         : std::string();
}

void ComboBox::StyleCells() {
    GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(ComboOf(this)));
    PangoFontDescription* desc = NewFontDescription(Font());
    const TColor fg = Font().Color, bg = Color();
    for (GList* l = cells; l; l = l->next) {
        GObject* cell = G_OBJECT(l->data);
        if (!GTK_IS_CELL_RENDERER_TEXT(cell)) continue;
        g_object_set(cell, "font-desc", desc, nullptr);
        if (IsRealColor(fg)) {
            const GdkRGBA g = ToRgba(fg);
            g_object_set(cell, "foreground-rgba", &g, "foreground-set", TRUE, nullptr);
        }
        if (IsRealColor(bg)) {
            const GdkRGBA g = ToRgba(bg);
            g_object_set(cell, "cell-background-rgba", &g, "cell-background-set", TRUE, nullptr);
        }
    }
    pango_font_description_free(desc);
    g_list_free(cells);
}

void ComboBox::ApplyFont() {
    StyleCells();
    // The drop-down arrow is drawn in the closed list's text colour.
    TColor fg = Font().Color;
    gtk_container_forall(
        GTK_CONTAINER(ComboOf(this)),
        [](GtkWidget* child, gpointer data) {
            ModifyTextColor(child, *static_cast<TColor*>(data), false);
        },
        &fg);
}

void ComboBox::ApplyColor() {
    StyleCells();
    // The closed list is drawn as a button (an internal child): give it the
    // field colour too.
    TColor bg = Color();
    gtk_container_forall(
        GTK_CONTAINER(ComboOf(this)),
        [](GtkWidget* child, gpointer data) {
            ModifyBackground(child, *static_cast<TColor*>(data), false);
        },
        &bg);
}

}  // namespace ui
