/*
 * Keeps the item strings beside GTK's own list model, where items_[i] belongs to row i. The
 * selection lives in the toolkit alone, and Text() uses its index to look up the string. The
 * toolkit's changed signal, whether from a user's pick or from code, leads to OnChange. Font and
 * colours go to two places, the cell renderers and the button inside the combo.
 */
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

// Both tests take the ancestors into account, so a combo in a hidden or disabled parent is no tab
// stop.
bool ComboBox::CanFocus() const {
    return IsVisible() && IsEnabled();
}

void ComboBox::AddItem(const std::string& text) {
    items_.push_back(text);
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(ComboOf(this)), text.c_str());
}

void ComboBox::Clear() {
    // Emptied before the model: removing the selected row makes GTK emit changed, and an OnChange
    // handler then already finds no items.
    items_.clear();
    gtk_list_store_clear(GTK_LIST_STORE(gtk_combo_box_get_model(ComboOf(this))));
}

int ComboBox::ItemIndex() const {
    return gtk_combo_box_get_active(ComboOf(this));
}

void ComboBox::SetItemIndex(int index) {
    // Anything out of range selects nothing: with 3 items, 0 to 2 are kept, while 3 or -5 become
    // -1.
    if (index < -1 || index >= static_cast<int>(items_.size())) index = -1;
    gtk_combo_box_set_active(ComboOf(this), index);
}

std::string ComboBox::Text() const {
    int i = ItemIndex();
    return i >= 0 && i < static_cast<int>(items_.size()) ? items_[static_cast<std::size_t>(i)]
                                                         : std::string();
}

// g_object_set copies the values it is given, so one font description serves all the cells and is
// freed after the loop, and the colours can be locals. The cell list is the caller's to free, but
// the renderers in it are not.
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

namespace {

// What StyleInnerButton applies: with font true only fg is read, otherwise only bg, and the caller
// fills the other with clDefault.
struct ButtonLook {
    TColor fg, bg;
    bool font;
};

// The closed list is drawn as a button inside the combo's internal box; its
// drop-down arrow takes the button's text colour.
void StyleInnerButton(GtkWidget* w, gpointer data) {
    const auto* look = static_cast<const ButtonLook*>(data);
    if (GTK_IS_BUTTON(w)) {
        if (look->font)
            ModifyTextColor(w, look->fg, false);
        else {
            ModifyBackground(w, look->bg, false);
            // Our layout gives the list its height: the theme's padding would
            // cut the text. Its light frame line would ring a dark face.
            std::string css = "button { padding-top: 0; padding-bottom: 0; min-height: 0; }\n";
            if (IsRealColor(look->bg))
                css += "button { border-color: " + CssColor(look->bg) + "; box-shadow: none; }\n";
            ModifyExtraCss(w, css);
        }
        return;
    }
    // Descends through the combo's internal box until a button is met; forall also visits internal
    // children, which foreach would leave out.
    if (GTK_IS_CONTAINER(w)) gtk_container_forall(GTK_CONTAINER(w), StyleInnerButton, data);
}

}  // namespace

void ComboBox::ApplyFont() {
    StyleCells();
    ButtonLook look{Font().Color, clDefault, true};
    gtk_container_forall(GTK_CONTAINER(ComboOf(this)), StyleInnerButton, &look);
}

void ComboBox::ApplyColor() {
    StyleCells();
    ButtonLook look{clDefault, Color(), false};
    gtk_container_forall(GTK_CONTAINER(ComboOf(this)), StyleInnerButton, &look);
}

}  // namespace ui
