#include "ui/clipboard.h"

#include <gtk/gtk.h>

namespace ui {

namespace {

// A Wayland clipboard belongs to a seat; on a compositor without one (a
// headless one) the toolkit would dereference the missing seat's data device,
// so there is no clipboard then.
GtkClipboard* Clipboard() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !gdk_display_get_default_seat(display)) return nullptr;
    return gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
}

}  // namespace

void SetClipboardText(const std::string& text) {
    GtkClipboard* cb = Clipboard();
    if (!cb) return;
    gtk_clipboard_set_text(cb, text.c_str(), static_cast<gint>(text.size()));
    gtk_clipboard_store(cb);
}

std::string ClipboardText() {
    GtkClipboard* cb = Clipboard();
    if (!cb) return {};
    gchar* text = gtk_clipboard_wait_for_text(cb);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

}  // namespace ui
