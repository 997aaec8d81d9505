// Control, GraphicControl, WinControl, CustomControl: tree, geometry, state.
// Mouse routing and painting of containers live in dispatch.cpp.
#include "ui/control.h"

#include <algorithm>
#include <cassert>

#include "ui/accessible.h"
#include "ui/align.h"
#include "ui/canvas.h"
#include "ui/exception.h"
#include "ui/form.h"
#include "ui/internal.h"

namespace ui {

// ---------------------------------------------------------------- Control

Control::Control() = default;

// The derived parts are already gone here, and a WinControl's widget with them. What remains is to
// leave the parent's list and have the parent close the gap; a parent that is itself being
// destroyed gets neither a repaint nor a new layout.
Control::~Control() {
    AccessibleControlGone(this);
    if (parent_) {
        WinControl* p = parent_;
        auto& list = p->children_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        ControlAccess::ForgetControl(p, this);
        parent_ = nullptr;
        if (!p->destroying_) {
            // parent_ is null by now, so Invalidate() would not reach the parent's widget and the
            // area is queued on it directly.
            if (!windowed_ && visible_) {
                GtkWidget* box = PaintWidget(*p);
                if (box && gtk_widget_get_realized(box) && !bounds_.Empty())
                    gtk_widget_queue_draw_area(box, bounds_.Left, bounds_.Top, bounds_.Width(),
                                               bounds_.Height());
            }
            if (align_ != Align::None && visible_) p->Realign();
            ControlAccess::ChildrenChanged(p);
        }
    }
}

// Null on either side means no parent. Order matters: the old area is invalidated while parent_
// still names the old parent, and parent_ and the new list are set before ApplyParent, whose
// WinControl version puts the widget into the box of parent_.
void Control::SetParent(WinControl* parent) {
    if (parent == parent_) return;
    assert(parent != this);
    WinControl* old = parent_;
    if (old) {
        if (!IsWindowed() && visible_) Invalidate();
        auto& list = old->children_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        ControlAccess::ForgetControl(old, this);
    }
    parent_ = parent;
    if (parent) parent->children_.push_back(this);
    ApplyParent(old);
    // An inherited font is looked up through parent_, so a new parent can mean a new font for this
    // control and its inheriting children.
    if (parentFont_) PropagateFont();
    if (parent) {
        if (align_ != Align::None) parent->Realign();
        Invalidate();
    }
    if (old && align_ != Align::None) old->Realign();
    if (old) ControlAccess::ChildrenChanged(old);
    if (parent) ControlAccess::ChildrenChanged(parent);
}

Form* Control::ParentForm() const {
    for (const Control* c = this; c; c = c->parent_)
        if (auto* f = dynamic_cast<const Form*>(c)) return const_cast<Form*>(f);
    return nullptr;
}

// Starts at the parent, so a control is not its own ancestor; ParentForm starts at the control
// itself and returns a form for itself.
bool Control::HasAncestor(const Control* ancestor) const {
    for (const Control* c = parent_; c; c = c->parent_)
        if (c == ancestor) return true;
    return false;
}

// A negative size becomes 0: width -5 at left 10 gives a rectangle from 10 to 10.
void Control::SetBounds(int left, int top, int width, int height) {
    ChangeBounds(RectXYWH(left, top, std::max(width, 0), std::max(height, 0)), true);
}

// For bounds that GTK has already given the widget: they are stored and announced, but ApplyBounds
// is skipped so they are not pushed back.
void Control::BoundsFromToolkit(const Rect& r) {
    ChangeBounds(r, false);
}

// Equal bounds return at once, so a layout that changes nothing stops here. After a change of size
// the children are realigned before BoundsChanged and Resize run, so handlers find aligned
// children already moved unless alignment is locked.
void Control::ChangeBounds(const Rect& r, bool push) {
    if (r == bounds_) return;
    const Rect old = bounds_;
    const bool resized = old.Width() != r.Width() || old.Height() != r.Height();
    // A graphic control is painted on its parent, so the old and the new rectangle both need a
    // repaint: one call before bounds_ changes and one after.
    if (!IsWindowed() && visible_) Invalidate();
    bounds_ = r;
    if (push) ApplyBounds();
    if (!IsWindowed() && visible_) Invalidate();
    if (resized)
        if (auto* w = dynamic_cast<WinControl*>(this)) w->Realign();
    Guarded([&] { BoundsChanged(); });
    if (resized) Guarded([&] { Resize(); });
    // aligning_ is set while the parent itself is placing its children. At other times a change to
    // an aligned control asks the parent for a new layout, which has the last word on its place.
    if (parent_ && align_ != Align::None && !parent_->aligning_) parent_->Realign();
    if (parent_) ControlAccess::ChildrenChanged(parent_);
}

void Control::SetAlign(Align a) {
    if (a == align_) return;
    align_ = a;
    // Needed for Align::None too: the control drops out of the layout, and siblings still aligned
    // can take its room.
    if (parent_) parent_->Realign();
}

void Control::SetBorderSpacing(const ui::BorderSpacing& s) {
    if (s == spacing_) return;
    spacing_ = s;
    if (parent_ && align_ != Align::None) parent_->Realign();
}

void Control::SetVisible(bool v) {
    if (v == visible_) return;
    // Invalidate() does not look at visible_, so the flag is tested on both sides of the change:
    // hiding queues the repaint here, showing queues it once the flag is set.
    if (!IsWindowed() && visible_) Invalidate();
    visible_ = v;
    ApplyVisible();
    if (!IsWindowed() && visible_) Invalidate();
    if (parent_ && align_ != Align::None) parent_->Realign();
    if (parent_) ControlAccess::ChildrenChanged(parent_);
    AccessibleVisibleChanged(this);
    Guarded([&] { VisibleChanged(); });
}

bool Control::IsVisible() const {
    for (const Control* c = this; c; c = c->parent_)
        if (!c->visible_) return false;
    return true;
}

void Control::SetEnabled(bool e) {
    if (e == enabled_) return;
    enabled_ = e;
    ApplyEnabled();
    Guarded([&] { EnabledChanged(); });
    if (auto* w = dynamic_cast<WinControl*>(this)) {
        // Graphic children paint their disabled look from IsEnabled().
        for (Control* c : w->Controls())
            if (!c->IsWindowed()) Guarded([&] { c->EnabledChanged(); });
    }
}

bool Control::IsEnabled() const {
    for (const Control* c = this; c; c = c->parent_)
        if (!c->enabled_) return false;
    return true;
}

void Control::SetHint(const std::string& hint) {
    if (hint == hint_) return;
    hint_ = hint;
    ApplyHint();
    AccessibleChanged(*this);
}

void Control::SetCursor(ui::Cursor c) {
    if (c == cursor_) return;
    cursor_ = c;
    ApplyCursor();
}

void Control::ApplyCursor() {
    if (parent_) RefreshCursor(parent_);
}

void Control::SetColor(TColor c) {
    if (c == color_) return;
    color_ = c;
    ApplyColor();
    Guarded([&] { ColorChanged(); });
}

// The nearest real colour going up from the control wins. clNone also ends the search and is
// returned as it is, so callers must be ready for it; with neither found up to the root, the
// result is clBtnFace.
TColor Control::EffectiveColor() const {
    for (const Control* c = this; c; c = c->parent_)
        if (IsRealColor(c->color_) || c->color_ == clNone) return c->color_;
    return clBtnFace;
}

// Climbs until a control has its own font. A root that is set to inherit has nobody to ask and
// uses its font_.
const ui::Font& Control::Font() const {
    if (parentFont_ && parent_) return parent_->Font();
    return font_;
}

void Control::SetFont(const ui::Font& f) {
    // An inheriting control goes on even when f equals its font_, because the call must also end
    // the inheriting.
    if (!parentFont_ && f == font_) return;
    font_ = f;
    parentFont_ = false;
    PropagateFont();
}

void Control::SetParentFont(bool p) {
    if (p == parentFont_) return;
    // Has to come before parentFont_ changes, since Font() only asks the parent while the flag is
    // set.
    if (!p) font_ = Font();  // keeps the inherited font as its own
    parentFont_ = p;
    PropagateFont();
}

// Stops at a child with its own font: everything that inherits below it takes that font, which has
// not changed.
void Control::PropagateFont() {
    Guarded([&] { FontChanged(); });
    if (auto* w = dynamic_cast<WinControl*>(this))
        for (Control* c : w->Controls())
            if (c->parentFont_) c->PropagateFont();
}

void Control::FontChanged() {
    ApplyFont();
    Invalidate();
}

// A windowed control repaints its whole widget. A graphic one queues its rectangle on the parent's
// widget, widened by PaintMargin() on each side: left 10, width 50 and margin 2 queue 54 pixels
// from 8.
void Control::Invalidate() {
    AccessibleChanged(*this);
    if (IsWindowed()) {
        if (GtkWidget* w = PaintWidget(*this)) gtk_widget_queue_draw(w);
        return;
    }
    if (!parent_ || bounds_.Empty()) return;
    GtkWidget* box = PaintWidget(*parent_);
    const int m = std::max(PaintMargin(), 0);
    if (box && gtk_widget_get_realized(box))
        gtk_widget_queue_draw_area(box, bounds_.Left - m, bounds_.Top - m, bounds_.Width() + 2 * m,
                                   bounds_.Height() + 2 * m);
}

void Control::Update() {
    GtkWidget* w = PaintWidget(*this);
    // GTK 3 paints only on its frame clock: ask for that frame now instead of
    // painting synchronously.
    if (w && gtk_widget_get_realized(w))
        if (GdkFrameClock* clock = gtk_widget_get_frame_clock(w))
            gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
}

namespace {

// The end of the list is the front, which is why GraphicControlAt searches backwards. A control
// that is not in the list is left out rather than added.
void MoveInList(std::vector<Control*>& list, Control* c, bool front) {
    auto it = std::find(list.begin(), list.end(), c);
    if (it == list.end()) return;
    list.erase(it);
    if (front)
        list.push_back(c);
    else
        list.insert(list.begin(), c);
}

}  // namespace

void Control::BringToFront() {
    if (!parent_) return;
    MoveInList(parent_->children_, this, true);
    if (IsWindowed()) {
        GtkWidget* w = NativeWidget(*this);
        // A widget without a window of its own reports its parent's, and raising that would move
        // the parent instead.
        if (w && gtk_widget_get_window(w) && gtk_widget_get_has_window(w))
            gdk_window_raise(gtk_widget_get_window(w));
    }
    Invalidate();
}

void Control::SendToBack() {
    if (!parent_) return;
    MoveInList(parent_->children_, this, false);
    if (IsWindowed()) {
        GtkWidget* w = NativeWidget(*this);
        if (w && gtk_widget_get_window(w) && gtk_widget_get_has_window(w))
            gdk_window_lower(gtk_widget_get_window(w));
    }
    Invalidate();
}

// A graphic control, or a widget that has no window yet, adds its position and passes the point to
// its parent. For a graphic control at (10, 20) in a parent whose window starts at (100, 200) on
// the screen, (1, 2) becomes (11, 22) and then (111, 222).
Point Control::ClientToScreen(Point p) const {
    Point o{0, 0};
    if (IsWindowed()) {
        GtkWidget* w = PaintWidget(*this);
        GdkWindow* win = w ? gtk_widget_get_window(w) : nullptr;
        if (win) {
            gdk_window_get_origin(win, &o.X, &o.Y);
            // The window is then the one of an enclosing widget, and the allocation gives this
            // widget's place inside it.
            if (!gtk_widget_get_has_window(w)) {
                GtkAllocation a;
                gtk_widget_get_allocation(w, &a);
                o.X += a.x;
                o.Y += a.y;
            }
            return {p.X + o.X, p.Y + o.Y};
        }
        if (!parent_) return {p.X + Left(), p.Y + Top()};  // a form not yet shown
    }
    if (!parent_) return p;
    return parent_->ClientToScreen({p.X + Left(), p.Y + Top()});
}

// The mapping is a plain shift, so the screen position of (0, 0) is enough to undo it.
Point Control::ScreenToClient(Point p) const {
    Point o = ClientToScreen({0, 0});
    return {p.X - o.X, p.Y - o.Y};
}

void Control::MouseDown(MouseButton b, ShiftState s, int x, int y) {
    if (OnMouseDown) OnMouseDown(this, b, s, x, y);
}
void Control::MouseUp(MouseButton b, ShiftState s, int x, int y) {
    if (OnMouseUp) OnMouseUp(this, b, s, x, y);
}
void Control::MouseMove(ShiftState s, int x, int y) {
    if (OnMouseMove) OnMouseMove(this, s, x, y);
}
void Control::MouseEnter() {
    if (OnMouseEnter) OnMouseEnter(this);
}
void Control::MouseLeave() {
    if (OnMouseLeave) OnMouseLeave(this);
}
// The result stays false unless a handler sets handled, so without one the wheel counts as not
// handled.
bool Control::DoMouseWheel(ShiftState s, int delta, Point pos) {
    bool handled = false;
    if (OnMouseWheel) OnMouseWheel(this, s, delta, pos, handled);
    return handled;
}
void Control::Click() {
    if (OnClick) OnClick(this);
}
void Control::DblClick() {
    if (OnDblClick) OnDblClick(this);
}
// key is passed by reference, so a handler can change it for the caller.
void Control::KeyDown(int& key, ShiftState s) {
    if (OnKeyDown) OnKeyDown(this, key, s);
}
void Control::KeyUp(int& key, ShiftState s) {
    if (OnKeyUp) OnKeyUp(this, key, s);
}
void Control::Paint(Canvas& canvas) {
    if (OnPaint) OnPaint(this, canvas);
}
void Control::Resize() {
    if (OnResize) OnResize(this);
}

// ---------------------------------------------------------------- GraphicControl

GraphicControl::GraphicControl(WinControl* parent) {
    SetParent(parent);
}
GraphicControl::~GraphicControl() = default;

// ---------------------------------------------------------------- WinControl

WinControl::WinControl(WinControl* parent, const WidgetHandle& handle)
    : impl_(std::make_unique<Impl>()) {
    windowed_ = true;
    impl_->self = this;
    impl_->widget = handle.widget;
    // Holds a reference of our own until the destructor, so that the widget survives being taken
    // out of a container when the parent changes.
    g_object_ref_sink(impl_->widget);
    g_object_set_data(G_OBJECT(impl_->widget), "ui-control", this);
    if (!GTK_IS_WINDOW(impl_->widget)) gtk_widget_show(impl_->widget);
    // Comes last because it calls ApplyParent, which at this stage is WinControl's own version and
    // needs impl_->widget.
    SetParent(parent);
}

WinControl::~WinControl() {
    // Its widget's going moves the window's focus: no exit for a half-gone control.
    if (Form* f = ParentForm(); f && f != this && f->GetImpl()->lastFocus == this)
        f->GetImpl()->lastFocus = nullptr;
    destroying_ = true;
    DestroyChildren();
    GtkWidget* w = impl_->widget;
    g_object_set_data(G_OBJECT(w), "ui-control", nullptr);
    // Destroying a widget can emit signals, and their handlers would get a pointer to a
    // half-destroyed control; so all handlers carrying this are disconnected first, also on an
    // inner focus widget or container.
    g_signal_handlers_disconnect_matched(w, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    if (impl_->focusWidget && impl_->focusWidget != w)
        g_signal_handlers_disconnect_matched(impl_->focusWidget, G_SIGNAL_MATCH_DATA, 0, 0, nullptr,
                                             nullptr, this);
    if (impl_->container && impl_->container != w)
        g_signal_handlers_disconnect_matched(impl_->container, G_SIGNAL_MATCH_DATA, 0, 0, nullptr,
                                             nullptr, this);
    if (impl_->cursor) g_object_unref(impl_->cursor);
    ForgetContainer(this);
    gtk_widget_destroy(w);
    g_object_unref(w);
}

// Each child's destructor takes it out of children_, which is what ends the loop. destroying_
// spares a repaint and a layout per child; its former value is put back because the control may
// live on.
void WinControl::DestroyChildren() {
    const bool was = destroying_;
    destroying_ = true;
    while (!children_.empty()) delete children_.back();
    destroying_ = was;
}

// The topmost match wins. Unless allowDisabled is set, a disabled child is passed over and one
// lying beneath it can be found.
Control* WinControl::GraphicControlAt(Point p, bool allowDisabled) const {
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        Control* c = *it;
        if (c->IsWindowed() || !c->Visible()) continue;
        if (!allowDisabled && !c->Enabled()) continue;
        if (c->BoundsRect().Contains(p)) return c;
    }
    return nullptr;
}

// Disabled children count here, so they still show their hint; an empty hint falls back to the
// container's.
std::string WinControl::HintAt(Point p) const {
    if (Control* g = GraphicControlAt(p, true); g && !g->Hint().empty()) return g->Hint();
    return Hint();
}

ui::Cursor WinControl::CursorAt(Point p) const {
    if (ScreenCursor() != ui::Cursor::Default) return ScreenCursor();
    if (Control* g = GraphicControlAt(p)) return g->GetCursor();
    return GetCursor();
}

// A locked container only remembers the request for EnableAlign. A request made while a layout is
// running is dropped, which keeps the bounds changes of that layout from starting it again.
void WinControl::Realign() {
    if (destroying_) return;
    if (alignLock_ > 0) {
        alignPending_ = true;
        return;
    }
    if (aligning_) return;
    aligning_ = true;
    Guarded([&] { AlignControls(); });
    aligning_ = false;
}

void WinControl::DisableAlign() {
    ++alignLock_;
}

// Locks nest: after two DisableAlign calls only the second EnableAlign realigns, once, and only if
// a request came in meanwhile. A call without a lock does nothing.
void WinControl::EnableAlign() {
    if (alignLock_ > 0 && --alignLock_ == 0 && alignPending_) {
        alignPending_ = false;
        Realign();
    }
}

// items and aligned run in parallel, entry i of both standing for the same child, in list order.
// AlignLayout writes the new rectangles into items.
void WinControl::AlignControls() {
    std::vector<AlignItem> items;
    std::vector<Control*> aligned;
    for (Control* c : children_) {
        if (c->GetAlign() == Align::None) continue;
        items.push_back({c->GetAlign(), c->BoundsRect(), c->GetBorderSpacing(), c->Visible()});
        aligned.push_back(c);
    }
    if (items.empty()) return;
    AlignLayout(ClientRect(), items);
    // Hidden children take part in the list but keep their old bounds.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].visible) aligned[i]->SetBoundsRect(items[i].bounds);
}

void WinControl::ApplyBounds() {
    if (!parent_) return;
    GtkWidget* box = parent_->impl_->container;
    if (box) UiBoxMove(box, impl_->widget, BoundsRect());
}

void WinControl::ApplyVisible() {
    if (Visible())
        gtk_widget_show(impl_->widget);
    else
        gtk_widget_hide(impl_->widget);
}

void WinControl::ApplyEnabled() {
    // The control's own flag is enough, as GTK treats a widget as insensitive whenever its parent
    // is.
    gtk_widget_set_sensitive(impl_->widget, Enabled());
}

void WinControl::ApplyHint() {
    if (impl_->container) return;  // containers answer query-tooltip themselves
    gtk_widget_set_tooltip_text(impl_->widget, Hint().empty() ? nullptr : Hint().c_str());
}

void WinControl::ApplyCursor() {
    RefreshCursor(this);
}

void WinControl::ApplyParent(WinControl* oldParent) {
    // Removal drops the container's reference, and the one taken in the constructor keeps the
    // widget alive until it is put into the new box.
    if (oldParent && oldParent->impl_->container)
        gtk_container_remove(GTK_CONTAINER(oldParent->impl_->container), impl_->widget);
    if (parent_) {
        GtkWidget* box = parent_->impl_->container;
        assert(box && "this parent cannot hold controls");
        if (box) UiBoxPut(box, impl_->widget, BoundsRect());
    }
}

// ---------------------------------------------------------------- CustomControl

CustomControl::CustomControl(WinControl* parent)
    : CustomControl(parent, WidgetHandle{UiBoxNew(this)}) {}

// A UiBox serves as widget, container and focus widget in one. With any other widget container
// stays unset here, and a derived class has to set it before children are added, because
// ApplyParent asserts it.
CustomControl::CustomControl(WinControl* parent, const WidgetHandle& handle)
    : WinControl(parent, handle) {
    Impl* im = GetImpl();
    if (IsUiBox(im->widget)) {
        im->container = im->widget;
        im->focusWidget = im->widget;
        ConnectContainerInput(this, im->widget);
    }
}

CustomControl::~CustomControl() = default;

}  // namespace ui
