/*
 * Scrolls a column of child controls inside a GtkScrolledWindow, through a viewport and a box that
 * holds the children. Width comes from outside: ContainerAllocated stores what GTK gave the box
 * and realigns the children to it. Height comes from inside: ChildrenChanged measures the visible
 * children and requests that much, from which GTK sets the range of the bar. The scroll position
 * itself lives in the vertical adjustment, not in a field.
 */
#include "ui/scrollbox.h"

#include <algorithm>

#include "ui/internal.h"

namespace ui {

namespace {

GtkScrolledWindow* ScrolledOf(const ScrollBox* s) {
    return GTK_SCROLLED_WINDOW(NativeWidget(*s));
}

}  // namespace

ScrollBox::ScrollBox(WinControl* parent)
    : WinControl(parent, WidgetHandle{gtk_scrolled_window_new(nullptr, nullptr)}) {
    GtkScrolledWindow* sw = ScrolledOf(this);
    gtk_scrolled_window_set_policy(sw, GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(sw, GTK_SHADOW_NONE);
    // A bar that is always there, not one that shows only under the pointer.
    gtk_scrolled_window_set_overlay_scrolling(sw, FALSE);
    GtkWidget* viewport = gtk_viewport_new(nullptr, nullptr);
    gtk_viewport_set_shadow_type(GTK_VIEWPORT(viewport), GTK_SHADOW_NONE);
    GtkWidget* box = UiBoxNew(this);
    gtk_container_add(GTK_CONTAINER(viewport), box);
    gtk_container_add(GTK_CONTAINER(sw), viewport);
    gtk_widget_show(box);
    gtk_widget_show(viewport);
    // Focusing a row scrolls it into view.
    gtk_container_set_focus_vadjustment(GTK_CONTAINER(box),
                                        gtk_scrolled_window_get_vadjustment(sw));
    Impl* im = GetImpl();
    // ChildrenChanged sizes the box through this pointer.
    im->container = box;
    ConnectContainerInput(this, box);
    SetBounds(0, 0, 200, 150);
}

ScrollBox::~ScrollBox() = default;

Rect ScrollBox::ClientRect() const {
    // Before the first allocation no content width is known, so the control's own width stands in;
    // the height does the same until the viewport is realized.
    int w = contentWidth_ > 0 ? contentWidth_ : Width();
    GtkWidget* viewport = gtk_bin_get_child(GTK_BIN(NativeWidget(*this)));
    int h = Height();
    if (viewport && gtk_widget_get_realized(viewport)) {
        GtkAllocation a;
        gtk_widget_get_allocation(viewport, &a);
        h = a.height;
    }
    return RectXYWH(0, 0, w, h);
}

void ScrollBox::ChildrenChanged() {
    int bottom = 0;
    for (Control* c : Controls())
        if (c->Visible()) bottom = std::max(bottom, c->BoundsRect().Bottom);
    contentHeight_ = bottom;
    // The requested width is 0 because, with no horizontal bar, GTK would pass a wider request on
    // to the scrolled window.
    UiBoxSetRequest(GetImpl()->container, 0, bottom);
}

void ScrollBox::ContainerAllocated(int width, int) {
    // The same width again ends here, so an allocation that follows from Realign does not start
    // another one.
    if (width == contentWidth_) return;
    contentWidth_ = width;
    Realign();
}

int ScrollBox::ScrollTop() const {
    return static_cast<int>(
        gtk_adjustment_get_value(gtk_scrolled_window_get_vadjustment(ScrolledOf(this))));
}

void ScrollBox::SetScrollTop(int y) {
    GtkAdjustment* adj = gtk_scrolled_window_get_vadjustment(ScrolledOf(this));
    double top = gtk_adjustment_get_upper(adj) - gtk_adjustment_get_page_size(adj);
    // With content of 500 and a page of 150 the last position is 350. The inner max keeps the
    // upper bound from falling below 0, which std::clamp requires.
    gtk_adjustment_set_value(adj, std::clamp(static_cast<double>(y), 0.0, std::max(top, 0.0)));
}

void ScrollBox::ScrollInView(const Control* child) {
    // Only a direct child has bounds in this box's content coordinates.
    if (!child || child->Parent() != this) return;
    // Moves no further than needed: with a height of 150 and the top at 100, a child from 240 to
    // 280 ends below 250, so the top becomes 280 - 150 = 130.
    const int h = ClientRect().Height(), top = ScrollTop();
    if (child->Top() < top)
        SetScrollTop(child->Top());
    else if (child->BoundsRect().Bottom > top + h)
        SetScrollTop(child->BoundsRect().Bottom - h);
}

void ScrollBox::SetBorder(bool border) {
    border_ = border;
    gtk_scrolled_window_set_shadow_type(ScrolledOf(this), border ? GTK_SHADOW_IN : GTK_SHADOW_NONE);
}

void ScrollBox::ApplyColor() {
    GtkWidget* viewport = gtk_bin_get_child(GTK_BIN(NativeWidget(*this)));
    if (viewport) ModifyBackground(viewport, EffectiveColor(), false);
    Invalidate();
}

}  // namespace ui
