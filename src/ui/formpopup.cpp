// Forms as popup menus: attached to a parent window, placed by the toolkit
// at a point of a control, holding the seat while shown.
#include <algorithm>

#include "ui/application.h"
#include "ui/exception.h"
#include "ui/form.h"
#include "ui/form_impl.h"
#include "ui/internal.h"

namespace ui {

Form* PopupParentOf(Form* f) {
    return f->GetFormImpl()->popupParentLife.expired() ? nullptr : f->GetFormImpl()->popupParent;
}

// The offset of a form's client area in its toplevel GdkWindow (which on
// Wayland also holds the client-side frame and shadow).
Point ClientOffset(Form* f) {
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(f->GetFormImpl()->client, f->GetFormImpl()->window, 0, 0, &x,
                                     &y);
    return {x, y};
}

void OnMovedToRect(GdkWindow*, GdkRectangle*, GdkRectangle* finalRect, gboolean, gboolean,
                   gpointer data) {
    // In root coordinates, which on Wayland start at the parent's corner.
    auto* f = static_cast<Form*>(data);
    Form* parent = PopupParentOf(f);
    const Point o = parent ? parent->ClientToScreen({0, 0}) : Point{};
    f->GetFormImpl()->popupBounds =
        RectXYWH(finalRect->x - o.X, finalRect->y - o.Y, finalRect->width, finalRect->height);
}

void MapForGrab(GdkSeat*, GdkWindow*, gpointer data) {
    gtk_widget_show(GTK_WIDGET(data));
}

// A shown popup takes the seat (pointer and keyboard, our own windows
// still seeing their events) and the toolkit's grab, which hands it the
// presses on our other windows. On Wayland the seat grab must come before
// the popup is mapped, so the grab maps it. A compositor without a seat
// (a headless one) gives no grab: the popup only shows.
void ShowPopupGrabbed(Form* f) {
    Form::FormImpl& fi = *f->GetFormImpl();
    GtkWidget* w = fi.window;
    gtk_widget_realize(w);
    GdkWindow* gw = gtk_widget_get_window(w);
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(w));
    GdkGrabStatus status = GDK_GRAB_FAILED;
    if (seat) {
        GdkEvent* trigger = gtk_get_current_event();
        status =
            gdk_seat_grab(seat, gw, GDK_SEAT_CAPABILITY_ALL, TRUE, nullptr, trigger, MapForGrab, w);
        if (trigger) gdk_event_free(trigger);
    }
    if (status == GDK_GRAB_SUCCESS) fi.grabSeat = seat;
    gtk_widget_show(w);
    gtk_grab_add(w);
    fi.gtkGrab = true;
}

// A window's popups go before it (Wayland unmaps no parent of a popup).
void HidePopupsOf(Form* parent, bool forget) {
    const std::vector<Form*> forms = App().Forms();
    for (Form* f : forms) {
        if (f == parent || PopupParentOf(f) != parent) continue;
        if (f->Visible()) f->Hide();
        if (forget) f->SetPopupParent(nullptr);
    }
}

void UngrabPopup(Form* f) {
    Form::FormImpl& fi = *f->GetFormImpl();
    if (fi.gtkGrab) gtk_grab_remove(fi.window);
    fi.gtkGrab = false;
    if (fi.grabSeat) gdk_seat_ungrab(fi.grabSeat);
    fi.grabSeat = nullptr;
}

// A press that reaches the popup's window itself came from outside its
// client area: from another of our windows (the toolkit's grab), or from
// anywhere else on the screen (the seat grab, with coordinates outside).
gboolean PopupPressOutside(GtkWidget* w, GdkEventButton* e, gpointer data) {
    auto* f = static_cast<Form*>(data);
    if (!f->GetFormImpl()->gtkGrab) return FALSE;
    GdkWindow* own = gtk_widget_get_window(w);
    bool outside = gdk_window_get_toplevel(e->window) != own;
    if (!outside && e->window == own)
        outside = e->x < 0 || e->y < 0 || e->x >= gtk_widget_get_allocated_width(w) ||
                  e->y >= gtk_widget_get_allocated_height(w);
    if (!outside) return FALSE;
    Guarded([&] { f->Close(); });
    return TRUE;
}

// Another program or window took the seat away: the popup goes, as a
// press outside it would make it.
gboolean PopupGrabBroken(GtkWidget* w, GdkEventGrabBroken* e, gpointer data) {
    auto* f = static_cast<Form*>(data);
    if (!f->GetFormImpl()->grabSeat || e->grab_window == gtk_widget_get_window(w)) return FALSE;
    f->GetFormImpl()->grabSeat = nullptr;
    Guarded([&] { f->Close(); });
    return FALSE;
}

void Form::SetPopupParent(Form* parent) {
    if (parent == this) parent = nullptr;
    if (parent == PopupParentOf(this)) return;
    f_->popupParent = parent;
    f_->popupParentLife = parent ? ControlAccess::Life(parent) : std::weak_ptr<int>();
    GtkWindow* w = GTK_WINDOW(f_->window);
    gtk_window_set_transient_for(w, parent ? GTK_WINDOW(parent->f_->window) : nullptr);
    gtk_window_set_skip_pager_hint(w, parent != nullptr);
    gtk_window_set_skip_taskbar_hint(w, parent != nullptr || !f_->showInTaskBar);
    ApplyFormDecorations(this);
}

Form* Form::PopupParent() const {
    return PopupParentOf(const_cast<Form*>(this));
}

void Form::PopupAt(Control& anchor, Point at) {
    Form* parent = PopupParent();
    const Point screen = anchor.ClientToScreen(at);
    const bool attached =
        parent && parent->Visible() && gtk_widget_get_realized(parent->f_->window);
    // Shown already as this parent's popup, it is only placed anew: hidden and
    // shown again it would give up its grab, and the focus-out that follows
    // would close it once it is back. Wayland moves no mapped popup, so
    // there it is shown anew.
    const bool wayland =
        g_str_has_prefix(G_OBJECT_TYPE_NAME(gtk_widget_get_display(f_->window)), "GdkWayland");
    if (Visible() && (!attached || wayland)) Hide();
    AccessiblePopupAt(this, anchor);
    if (!attached) {
        // Nothing to attach to: a top-level at that point of the screen.
        SetPopupParent(nullptr);
        SetBounds(screen.X, screen.Y, Width(), Height());
        Show();
        return;
    }
    // The point in the parent's toplevel window, as the toolkit places by it.
    const Point client = parent->ClientToScreen({0, 0});
    const Point o = ClientOffset(parent);
    const GdkRectangle rect{screen.X - client.X + o.X, screen.Y - client.Y + o.Y, 1, 1};
    f_->shownOnce = true;  // placed here, not by the first Show
    f_->popupBounds = Rect();
    BoundsFromToolkit(RectXYWH(screen.X, screen.Y, Width(), Height()));
    GtkWindow* w = GTK_WINDOW(f_->window);
    gtk_window_set_default_size(w, std::max(Width(), 1), std::max(Height(), 1));
    gtk_window_resize(w, std::max(Width(), 1), std::max(Height(), 1));
    gtk_widget_realize(f_->window);
    GdkWindow* gw = gtk_widget_get_window(f_->window);
    g_signal_handlers_disconnect_by_func(gw, reinterpret_cast<gpointer>(OnMovedToRect), this);
    g_signal_connect(gw, "moved-to-rect", G_CALLBACK(OnMovedToRect), this);
    gdk_window_move_to_rect(
        gw, &rect, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
        static_cast<GdkAnchorHints>(GDK_ANCHOR_FLIP_Y | GDK_ANCHOR_SLIDE_X | GDK_ANCHOR_SLIDE_Y), 0,
        0);
    SetVisible(true);
}

Rect Form::PopupBounds() const {
    return f_->popupBounds;
}

}  // namespace ui
