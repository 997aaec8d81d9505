// UiBox: the fixed-position container widget of every windowed container.
#include <gtk/gtk.h>

#include <algorithm>

#include "ui/internal.h"

namespace {

// One placed child. ui_box_add allocates it zeroed and ui_box_remove frees it, so rect is all
// zeros until UiBoxPut or UiBoxMove fills it in. The rect is relative to the box's own window.
struct UiBoxChild {
    GtkWidget* widget;
    GtkAllocation rect;
};

// The instance struct GObject allocates. The parent instance has to stay the first member, because
// GTK casts between the two pointer types.
struct UiBox {
    GtkContainer container;
    GList* children;  // UiBoxChild*, bottom first
    // May be null: the box then paints nothing of its own and reports no allocations. The box does
    // not free it.
    ui::WinControl* owner;
    gint reqWidth, reqHeight;
};

struct UiBoxClass {
    GtkContainerClass parentClass;
};

GType ui_box_get_type();
G_DEFINE_TYPE(UiBox, ui_box, GTK_TYPE_CONTAINER)

UiBox* AsBox(gpointer w) {
    return G_TYPE_CHECK_INSTANCE_CAST(w, ui_box_get_type(), UiBox);
}

// Linear search by widget pointer; null when the widget is not a direct child of this box.
UiBoxChild* FindChild(UiBox* box, GtkWidget* child) {
    for (GList* l = box->children; l; l = l->next) {
        auto* c = static_cast<UiBoxChild*>(l->data);
        if (c->widget == child) return c;
    }
    return nullptr;
}

// Hands a child its stored rect, raising each side to at least 1: a rect of 0 by 20 is allocated
// as 1 by 20, while the stored one keeps its 0.
void AllocateChild(UiBoxChild* c) {
    GtkRequisition req;
    // The answer is not used. GTK 3 warns when a widget is allocated a size without having been
    // asked for its preferred one.
    gtk_widget_get_preferred_size(c->widget, &req, nullptr);  // asked before an allocation
    GtkAllocation a = c->rect;
    a.width = std::max(a.width, 1);
    a.height = std::max(a.height, 1);
    gtk_widget_size_allocate(c->widget, &a);
}

// Gives the box a GdkWindow of its own at the allocation stored so far. The default handler is not
// chained to, as it serves widgets without a window.
void ui_box_realize(GtkWidget* widget) {
    gtk_widget_set_realized(widget, TRUE);
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    GdkWindowAttr attrs = {};
    attrs.window_type = GDK_WINDOW_CHILD;
    attrs.x = a.x;
    attrs.y = a.y;
    attrs.width = a.width;
    attrs.height = a.height;
    attrs.wclass = GDK_INPUT_OUTPUT;
    attrs.visual = gtk_widget_get_visual(widget);
    attrs.event_mask = gtk_widget_get_events(widget) | GDK_EXPOSURE_MASK | GDK_BUTTON_PRESS_MASK |
                       GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK | GDK_ENTER_NOTIFY_MASK |
                       GDK_LEAVE_NOTIFY_MASK | GDK_SCROLL_MASK | GDK_KEY_PRESS_MASK |
                       GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK;
    // The mask names the optional attributes GDK should honour; without GDK_WA_X and GDK_WA_Y the
    // position set above would be ignored.
    GdkWindow* window = gdk_window_new(gtk_widget_get_parent_window(widget), &attrs,
                                       GDK_WA_X | GDK_WA_Y | GDK_WA_VISUAL);
    gtk_widget_set_window(widget, window);
    gtk_widget_register_window(widget, window);
}

// Only what we were told; the children's own wishes do not size the box.
void ui_box_preferred_width(GtkWidget* widget, gint* minimum, gint* natural) {
    *minimum = *natural = AsBox(widget)->reqWidth;
}

void ui_box_preferred_height(GtkWidget* widget, gint* minimum, gint* natural) {
    *minimum = *natural = AsBox(widget)->reqHeight;
}

// Stores the allocation, moves the window, places the visible children and tells the owner last,
// so that the owner is called with the children already in place.
void ui_box_size_allocate(GtkWidget* widget, GtkAllocation* a) {
    UiBox* box = AsBox(widget);
    gtk_widget_set_allocation(widget, a);
    // Before realization there is no window to move; ui_box_realize later creates it from the
    // allocation stored above.
    if (gtk_widget_get_realized(widget))
        gdk_window_move_resize(gtk_widget_get_window(widget), a->x, a->y, a->width, a->height);
    for (GList* l = box->children; l; l = l->next) {
        auto* c = static_cast<UiBoxChild*>(l->data);
        if (gtk_widget_get_visible(c->widget)) AllocateChild(c);
    }
    if (box->owner) ui::ControlAccess::BoxAllocated(box->owner, widget, *a);
}

// The owner paints first and the parent class then draws the children, so the children appear on
// top of the owner's painting.
gboolean ui_box_draw(GtkWidget* widget, cairo_t* cr) {
    UiBox* box = AsBox(widget);
    if (box->owner && gtk_cairo_should_draw_window(cr, gtk_widget_get_window(widget))) {
        // GTK hands a child the context of its parent's pass, clipped to the
        // parent's damage: our own area bounds what we paint.
        cairo_save(cr);
        cairo_rectangle(cr, 0, 0, gtk_widget_get_allocated_width(widget),
                        gtk_widget_get_allocated_height(widget));
        cairo_clip(cr);
        ui::ControlAccess::PaintBox(box->owner, cr);
        cairo_restore(cr);
    }
    return GTK_WIDGET_CLASS(ui_box_parent_class)->draw(widget, cr);
}

// Records the child with a zero rect and parents it. Callers with a position go through UiBoxPut,
// which fills the rect afterwards.
void ui_box_add(GtkContainer* container, GtkWidget* child) {
    UiBox* box = AsBox(container);
    auto* c = g_new0(UiBoxChild, 1);
    c->widget = child;
    box->children = g_list_append(box->children, c);
    gtk_widget_set_parent(child, GTK_WIDGET(container));
}

void ui_box_remove(GtkContainer* container, GtkWidget* child) {
    UiBox* box = AsBox(container);
    UiBoxChild* c = FindChild(box, child);
    if (!c) return;
    // Read before unparenting, which drops the box's reference and may destroy the child.
    const bool wasVisible = gtk_widget_get_visible(child);
    gtk_widget_unparent(child);
    box->children = g_list_remove(box->children, c);
    g_free(c);
    if (wasVisible && gtk_widget_get_visible(GTK_WIDGET(container)))
        gtk_widget_queue_resize(GTK_WIDGET(container));
}

// GTK's own walks over the children, such as the default draw, come through here. The ignored flag
// asks for internal children, and the box has none.
void ui_box_forall(GtkContainer* container, gboolean, GtkCallback callback, gpointer data) {
    UiBox* box = AsBox(container);
    GList* l = box->children;
    while (l) {
        auto* c = static_cast<UiBoxChild*>(l->data);
        l = l->next;  // the callback may remove c
        callback(c->widget, data);
    }
}

GType ui_box_child_type(GtkContainer*) {
    return GTK_TYPE_WIDGET;
}

void ui_box_class_init(UiBoxClass* klass) {
    GtkWidgetClass* wc = GTK_WIDGET_CLASS(klass);
    wc->realize = ui_box_realize;
    wc->get_preferred_width = ui_box_preferred_width;
    wc->get_preferred_height = ui_box_preferred_height;
    wc->size_allocate = ui_box_size_allocate;
    wc->draw = ui_box_draw;
    gtk_widget_class_set_accessible_type(wc, ui::UiBoxAccessibleType());
    GtkContainerClass* cc = GTK_CONTAINER_CLASS(klass);
    cc->add = ui_box_add;
    cc->remove = ui_box_remove;
    cc->forall = ui_box_forall;
    cc->child_type = ui_box_child_type;
}

// With a window of its own, the box gets child coordinates that start at its top left corner
// rather than at its parent's.
void ui_box_init(UiBox* box) {
    gtk_widget_set_has_window(GTK_WIDGET(box), TRUE);
    box->children = nullptr;
    box->owner = nullptr;
    box->reqWidth = 0;
    box->reqHeight = 0;
}

// Negative sizes become 0, since a rect may be inverted: a Width() of -6 gives 0. Left and Top
// pass unchanged and may be negative.
GtkAllocation ToAllocation(const ui::Rect& r) {
    GtkAllocation a;
    a.x = r.Left;
    a.y = r.Top;
    a.width = std::max(r.Width(), 0);
    a.height = std::max(r.Height(), 0);
    return a;
}

}  // namespace

namespace ui {

// The result carries a floating reference, which the container it is added to takes over.
GtkWidget* UiBoxNew(WinControl* owner) {
    GtkWidget* w = GTK_WIDGET(g_object_new(ui_box_get_type(), nullptr));
    AsBox(w)->owner = owner;
    return w;
}

bool IsUiBox(GtkWidget* w) {
    return w && G_TYPE_CHECK_INSTANCE_TYPE(w, ui_box_get_type());
}

// Null both for a widget that is not a UiBox and for a box without an owner.
WinControl* UiBoxOwner(GtkWidget* box) {
    return IsUiBox(box) ? AsBox(box)->owner : nullptr;
}

// The rect can be set after the add because parenting a child merely queues a resize; the
// allocation that reads the rect runs later.
void UiBoxPut(GtkWidget* box, GtkWidget* child, const Rect& r) {
    gtk_container_add(GTK_CONTAINER(box), child);
    UiBoxChild* c = FindChild(AsBox(box), child);
    if (c) c->rect = ToAllocation(r);
}

// Does nothing for a widget that is not in the box. The new rect is stored even when the child is
// hidden, ready for the next allocation.
void UiBoxMove(GtkWidget* box, GtkWidget* child, const Rect& r) {
    UiBoxChild* c = FindChild(AsBox(box), child);
    if (!c) return;
    c->rect = ToAllocation(r);
    // Placed now when the box already has its size; else its first allocation does it.
    if (gtk_widget_get_visible(child) && gtk_widget_get_realized(box)) AllocateChild(c);
}

void UiBoxSetRequest(GtkWidget* box, int width, int height) {
    UiBox* b = AsBox(box);
    // An unchanged request returns early, which spares the whole window a new layout pass.
    if (b->reqWidth == width && b->reqHeight == height) return;
    b->reqWidth = width;
    b->reqHeight = height;
    gtk_widget_queue_resize(box);
}

}  // namespace ui
