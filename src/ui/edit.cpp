/*
 * Wraps a GtkEntry as a control. The entry alone holds the text, while the hint, length limit,
 * mask, border and read-only state are also kept in fields, which the getters read. Setters pass
 * changes on to the widget; GTK's signals come back through static trampolines that get the Edit
 * as their data pointer and run the user's callbacks inside Guarded. The placeholder is painted
 * over the entry's own drawing, so whatever affects its visibility has to queue a redraw.
 */
#include "ui/edit.h"

#include <pango/pangocairo.h>

#include "ui/exception.h"
#include "ui/internal.h"

namespace ui {

namespace {

GtkEntry* EntryOf(const Edit* e) {
    return GTK_ENTRY(NativeWidget(*e));
}

}  // namespace

struct Edit::Signals {
    static void Changed(GtkEditable*, gpointer data) {
        auto* e = static_cast<Edit*>(data);
        if (e->OnChange) Guarded([&] { e->OnChange(e); });
    }
    static void Activate(GtkEntry*, gpointer data) {
        auto* e = static_cast<Edit*>(data);
        if (e->OnEditingDone) Guarded([&] { e->OnEditingDone(e); });
    }
    static gboolean FocusChange(GtkWidget* w, GdkEventFocus* ev, gpointer data) {
        auto* e = static_cast<Edit*>(data);
        gtk_widget_queue_draw(w);  // the placeholder comes or goes
        // Only losing the focus ends editing. Pressing Enter and then leaving the field therefore
        // calls OnEditingDone twice, so handlers must tolerate a repeat.
        if (!ev->in && e->OnEditingDone) Guarded([&] { e->OnEditingDone(e); });
        // FALSE lets GTK's own focus handling run as well.
        return FALSE;
    }
    // Draws the placeholder where GTK would draw the text, after GTK has
    // drawn the (empty) field.
    static gboolean Draw(GtkWidget* w, cairo_t* cr, gpointer data) {
        auto* e = static_cast<Edit*>(data);
        if (!e->TextHintShown()) return FALSE;
        int lx = 0, ly = 0;
        gtk_entry_get_layout_offsets(GTK_ENTRY(w), &lx, &ly);
        PangoLayout* layout = gtk_widget_create_pango_layout(w, e->textHint_.c_str());
        TColor fg = e->Font().Color;
        if (!IsRealColor(fg)) fg = clBlack;
        // Half-strength text colour over the field reads as a hint.
        cairo_save(cr);
        cairo_set_source_rgba(cr, RedOf(fg) / 255.0, GreenOf(fg) / 255.0, BlueOf(fg) / 255.0, 0.5);
        cairo_move_to(cr, lx, ly);
        pango_cairo_show_layout(cr, layout);
        cairo_restore(cr);
        g_object_unref(layout);
        return FALSE;
    }
};

Edit::Edit(WinControl* parent) : WinControl(parent, WidgetHandle{gtk_entry_new()}) {
    GtkWidget* w = NativeWidget(*this);
    // CanFocus, Focused and SetFocus all work through focusWidget; left null, the field would
    // count as unable to take the focus.
    GetImpl()->focusWidget = w;
    ConnectNativeInput(this, w);
    ConnectFileDrops(this, w);
    g_signal_connect(w, "changed", G_CALLBACK(Signals::Changed), this);
    g_signal_connect(w, "activate", G_CALLBACK(Signals::Activate), this);
    g_signal_connect(w, "focus-in-event", G_CALLBACK(Signals::FocusChange), this);
    g_signal_connect(w, "focus-out-event", G_CALLBACK(Signals::FocusChange), this);
    // Connected after the default handler, since the entry's own drawing would otherwise paint
    // over the placeholder.
    g_signal_connect_after(w, "draw", G_CALLBACK(Signals::Draw), this);
    SetBounds(0, 0, 120, 24);
    ApplyFont();
}

Edit::~Edit() = default;

std::string Edit::Text() const {
    return gtk_entry_get_text(EntryOf(this));
}

void Edit::SetText(const std::string& text) {
    // Setting the same text again leaves caret and selection alone and raises no OnChange; a
    // different text does raise it, just as typing does.
    if (text == Text()) return;
    gtk_entry_set_text(EntryOf(this), text.c_str());
}

void Edit::SetTextHint(const std::string& hint) {
    textHint_ = hint;
    gtk_widget_queue_draw(NativeWidget(*this));
}

bool Edit::TextHintShown() const {
    GtkWidget* w = NativeWidget(*this);
    return !textHint_.empty() && gtk_entry_get_text_length(EntryOf(this)) == 0 &&
           !gtk_widget_has_focus(w);
}

void Edit::SetMaxLength(int chars) {
    // Negative limits become 0, so -5 means no limit. Text already longer than a new limit is cut
    // by GTK.
    maxLength_ = chars < 0 ? 0 : chars;
    gtk_entry_set_max_length(EntryOf(this), maxLength_);
}

void Edit::SetPasswordChar(char32_t c) {
    passwordChar_ = c;
    gtk_entry_set_visibility(EntryOf(this), c == U'\0');
    // The mask is set only for a real character; U'\0' just makes the text visible.
    if (c != U'\0') gtk_entry_set_invisible_char(EntryOf(this), static_cast<gunichar>(c));
}

void Edit::SetBorder(bool border) {
    border_ = border;
    gtk_entry_set_has_frame(EntryOf(this), border);
    // The theme still draws a frame line round a "flat" entry.
    ModifyExtraCss(NativeWidget(*this),
                   border ? "" : "entry { border-style: none; box-shadow: none; }\n");
}

void Edit::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    gtk_editable_set_editable(GTK_EDITABLE(EntryOf(this)), !readOnly);
}

void Edit::SelectAll() {
    gtk_editable_select_region(GTK_EDITABLE(EntryOf(this)), 0, -1);
}

void Edit::CaretToEnd() {
    // -1 stands for the position after the last character.
    gtk_editable_set_position(GTK_EDITABLE(EntryOf(this)), -1);
}

void Edit::ApplyFont() {
    GtkWidget* w = NativeWidget(*this);
    ModifyFont(w, Font());
    ModifyTextColor(w, Font().Color, true);
}

void Edit::ApplyColor() {
    ModifyBackground(NativeWidget(*this), Color(), true);
}

}  // namespace ui
