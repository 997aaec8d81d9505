// Files dropped on a form: the uri list of its window's drop, and of the drop
// targets native text widgets have of their own.
#include <string>
#include <vector>

#include "ui/exception.h"
#include "ui/form.h"
#include "ui/internal.h"

namespace ui {

// True means the form takes files and the selection held a uri list, even when no path came out of
// it or no handler is set. OnTextDragData then finishes the drag itself; on false it leaves the
// drop to the widget's own handler.
bool DeliverDroppedUris(Form* f, GtkSelectionData* sel) {
    if (!f || !f->AllowDropFiles()) return false;
    gchar** uris = gtk_selection_data_get_uris(sel);
    if (!uris) return false;
    std::vector<std::string> files;
    for (gchar** u = uris; *u; ++u) {
        // A uri that names no local file, such as an http one, gives null and is left out, while
        // the other files still go through.
        gchar* path = g_filename_from_uri(*u, nullptr, nullptr);
        if (path) files.emplace_back(path);
        g_free(path);
    }
    g_strfreev(uris);
    if (!files.empty() && f->OnDropFiles) Guarded([&] { f->OnDropFiles(f, files); });
    return true;
}

namespace {

GdkAtom UriListAtom() {
    return gdk_atom_intern_static_string("text/uri-list");
}

// Asked at each drag event, so a change of AllowDropFiles takes effect without connecting anything
// again.
bool TakesFiles(WinControl* owner) {
    Form* f = owner->ParentForm();
    return f && f->AllowDropFiles();
}

bool OffersUris(GdkDragContext* ctx) {
    for (GList* l = gdk_drag_context_list_targets(ctx); l; l = l->next)
        if (GDK_POINTER_TO_ATOM(l->data) == UriListAtom()) return true;
    return false;
}

// Our handlers run before the text widget's own, and a TRUE stops those.
gboolean OnTextDragMotion(GtkWidget*, GdkDragContext* ctx, gint, gint, guint time, gpointer data) {
    if (!TakesFiles(static_cast<WinControl*>(data)) || !OffersUris(ctx)) return FALSE;
    gdk_drag_status(ctx, GDK_ACTION_COPY, time);
    return TRUE;
}

gboolean OnTextDragDrop(GtkWidget* w, GdkDragContext* ctx, gint, gint, guint time, gpointer data) {
    if (!TakesFiles(static_cast<WinControl*>(data)) || !OffersUris(ctx)) return FALSE;
    // The list arrives later through drag-data-received, so the drag stays open until
    // OnTextDragData finishes it.
    gtk_drag_get_data(w, ctx, UriListAtom(), time);
    return TRUE;
}

void OnTextDragData(GtkWidget* w, GdkDragContext* ctx, gint, gint, GtkSelectionData* sel, guint,
                    guint time, gpointer data) {
    // Dropped text comes through the same signal and stays with the widget's own handler.
    if (gtk_selection_data_get_target(sel) != UriListAtom()) return;
    auto* owner = static_cast<WinControl*>(data);
    if (!DeliverDroppedUris(owner->ParentForm(), sel)) return;
    // This signal has no return value to stop it with, so the emission is ended by name.
    g_signal_stop_emission_by_name(w, "drag-data-received");
    // The FALSE tells the source not to delete what it offered: the files are copied, never moved.
    gtk_drag_finish(ctx, TRUE, FALSE, time);
}

}  // namespace

// The owner is passed as a bare pointer and must stay alive as long as these handlers can run.
void ConnectFileDrops(WinControl* owner, GtkWidget* w) {
    g_signal_connect(w, "drag-motion", G_CALLBACK(OnTextDragMotion), owner);
    g_signal_connect(w, "drag-drop", G_CALLBACK(OnTextDragDrop), owner);
    g_signal_connect(w, "drag-data-received", G_CALLBACK(OnTextDragData), owner);
}

}  // namespace ui
