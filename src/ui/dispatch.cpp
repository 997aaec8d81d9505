// Mouse routing, tooltips, cursors and painting of windowed containers.
//
// A container's window receives every pointer event over its area. The
// target is the deepest control under the pointer: the topmost visible,
// enabled graphic child at that point, else the container itself. The
// target of a press keeps the mouse (gets the moves and the release) until
// the buttons are up; hover (enter/leave) follows the pointer all the time,
// so a press that moves out of a control still takes it out of hover.
//
//   event          effect
//   press          capture := target; MouseDown; a right press shows the
//                  popup menu of the target or its nearest ancestor
//   double press   DblClick on the capture (the release that follows
//                  fires no second Click)
//   release        MouseUp on the capture; Click when it was the left
//                  button and the pointer is still inside the capture
//   move           hover update (MouseLeave/MouseEnter); MouseMove on the
//                  capture, else on the hovered control; cursor update
//   wheel          DoMouseWheel on the target, then its parents until
//                  one uses it
//   leave          hover := none (also into a windowed child)
#include <algorithm>
#include <vector>

#include "ui/canvas.h"
#include "ui/exception.h"
#include "ui/form.h"
#include "ui/internal.h"

namespace ui {
namespace {

std::vector<WinControl*> gContainers;  // every container with routed input

using Life = std::weak_ptr<int>;

bool Alive(const Life& l) {
    return !l.expired();
}

// Pointer position in the box's coordinates, from root coordinates (events of
// inner windows and grabbed moves outside the box arrive relative to other
// windows).
Point BoxPoint(GtkWidget* box, double xRoot, double yRoot) {
    int ox = 0, oy = 0;
    if (GdkWindow* w = gtk_widget_get_window(box)) gdk_window_get_origin(w, &ox, &oy);
    return {static_cast<int>(xRoot) - ox, static_cast<int>(yRoot) - oy};
}

Point LocalPoint(WinControl* owner, Control* target, Point p) {
    if (target == owner) return p;
    return {p.X - target->Left(), p.Y - target->Top()};
}

bool ButtonOf(guint button, MouseButton* out) {
    switch (button) {
        case 1:
            *out = MouseButton::Left;
            return true;
        case 2:
            *out = MouseButton::Middle;
            return true;
        case 3:
            *out = MouseButton::Right;
            return true;
        default:
            return false;
    }
}

// The box's own area: a scroll box's content is taller than what it shows.
bool InBox(GtkWidget* box, Point p) {
    GtkAllocation a;
    gtk_widget_get_allocation(box, &a);
    return p.X >= 0 && p.Y >= 0 && p.X < a.width && p.Y < a.height;
}

Control* TargetAt(WinControl* owner, GtkWidget* box, Point p) {
    if (!InBox(box, p)) return nullptr;
    if (Control* g = owner->GraphicControlAt(p)) return g;
    return owner;
}

void SetHover(WinControl* owner, Control* now) {
    WinControl::Impl* im = owner->GetImpl();
    if (now == im->hover) return;
    Control* old = im->hover;
    im->hover = now;
    if (old) {
        Life life = ControlAccess::Life(owner);
        Guarded([&] { ControlAccess::MouseLeave(old); });
        if (!Alive(life)) return;
    }
    if (now && im->hover == now) Guarded([&] { ControlAccess::MouseEnter(now); });
}

gboolean OnBoxButtonPress(GtkWidget* box, GdkEventButton* e, gpointer data) {
    auto* owner = static_cast<WinControl*>(data);
    MouseButton b;
    if (!ButtonOf(e->button, &b) || !owner->IsEnabled()) return TRUE;
    WinControl::Impl* im = owner->GetImpl();
    const Point p = BoxPoint(box, e->x_root, e->y_root);
    ShiftState s = ShiftFromState(e->state);
    Life ownerLife = ControlAccess::Life(owner);
    if (e->type == GDK_BUTTON_PRESS) {
        Control* target = im->capture ? im->capture : TargetAt(owner, box, p);
        if (!target) return TRUE;
        im->capture = target;
        im->suppressClick = false;
        NoteMousePress(owner);
        if (owner->CanFocus() && !gtk_widget_has_focus(box)) gtk_widget_grab_focus(box);
        if (target == owner && im->focusChild) {  // the container itself takes it back
            im->focusChild = nullptr;
            if (Form* f = owner->ParentForm()) NoteFocusChange(f);
            if (!Alive(ownerLife)) return TRUE;
        }
        Life life = ControlAccess::Life(target);
        const Point lp = LocalPoint(owner, target, p);
        Guarded([&] { ControlAccess::MouseDown(target, b, s, lp.X, lp.Y); });
        if (!Alive(life) || !Alive(ownerLife)) return TRUE;
        // A synthetic event's time is not the server's: grab with CurrentTime.
        if (b == MouseButton::Right &&
            ShowContextMenu(target, e->button, e->send_event ? GDK_CURRENT_TIME : e->time)) {
            if (Alive(ownerLife)) im->capture = nullptr;  // the menu takes the pointer
        }
    } else if (e->type == GDK_2BUTTON_PRESS && b == MouseButton::Left) {
        Control* target = im->capture ? im->capture : TargetAt(owner, box, p);
        if (!target) return TRUE;
        im->suppressClick = true;
        Guarded([&] { ControlAccess::DblClick(target); });
    }
    return TRUE;
}

gboolean OnBoxButtonRelease(GtkWidget* box, GdkEventButton* e, gpointer data) {
    auto* owner = static_cast<WinControl*>(data);
    MouseButton b;
    if (!ButtonOf(e->button, &b)) return TRUE;
    WinControl::Impl* im = owner->GetImpl();
    const Point p = BoxPoint(box, e->x_root, e->y_root);
    Control* target = im->capture;
    const bool wasCaptured = target != nullptr;
    if (!target) target = TargetAt(owner, box, p);
    if (!target || !owner->IsEnabled()) return TRUE;
    const bool suppress = im->suppressClick;
    // The capture ends with the last button.
    const guint held = e->state & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK);
    const guint self = e->button == 1   ? GDK_BUTTON1_MASK
                       : e->button == 2 ? GDK_BUTTON2_MASK
                                        : GDK_BUTTON3_MASK;
    if ((held & ~self) == 0) {
        im->capture = nullptr;
        im->suppressClick = false;
    }
    Life life = ControlAccess::Life(target);
    const Point lp = LocalPoint(owner, target, p);
    Guarded([&] { ControlAccess::MouseUp(target, b, ShiftFromState(e->state), lp.X, lp.Y); });
    if (!Alive(life)) return TRUE;
    if (b == MouseButton::Left && wasCaptured && !suppress && target->IsEnabled() &&
        target->ClientRect().Contains(lp))
        Guarded([&] { ControlAccess::Click(target); });
    return TRUE;
}

gboolean OnBoxMotion(GtkWidget* box, GdkEventMotion* e, gpointer data) {
    auto* owner = static_cast<WinControl*>(data);
    if (!owner->IsEnabled()) return TRUE;
    WinControl::Impl* im = owner->GetImpl();
    const Point p = BoxPoint(box, e->x_root, e->y_root);
    Life ownerLife = ControlAccess::Life(owner);
    SetHover(owner, TargetAt(owner, box, p));
    if (!Alive(ownerLife)) return TRUE;
    Control* target = im->capture ? im->capture : im->hover;
    if (target) {
        const Point lp = LocalPoint(owner, target, p);
        Guarded([&] { ControlAccess::MouseMove(target, ShiftFromState(e->state), lp.X, lp.Y); });
        if (!Alive(ownerLife)) return TRUE;
    }
    RefreshCursor(owner);
    return TRUE;
}

gboolean OnBoxEnter(GtkWidget* box, GdkEventCrossing* e, gpointer data) {
    auto* owner = static_cast<WinControl*>(data);
    if (!owner->IsEnabled()) return FALSE;
    Life ownerLife = ControlAccess::Life(owner);
    SetHover(owner, TargetAt(owner, box, BoxPoint(box, e->x_root, e->y_root)));
    if (Alive(ownerLife)) RefreshCursor(owner);
    return FALSE;
}

gboolean OnBoxLeave(GtkWidget*, GdkEventCrossing*, gpointer data) {
    SetHover(static_cast<WinControl*>(data), nullptr);
    return FALSE;
}

gboolean OnScroll(Control* target, ShiftState s, GdkScrollDirection dir, Point p) {
    int delta = 0;
    if (dir == GDK_SCROLL_UP) delta = kWheelDelta;
    if (dir == GDK_SCROLL_DOWN) delta = -kWheelDelta;
    if (delta == 0) return FALSE;
    // p is in target coordinates; each parent gets it in its own.
    for (Control* c = target; c; c = c->Parent()) {
        if (!c->IsEnabled()) break;
        bool used = false;
        Life life = ControlAccess::Life(c);
        Guarded([&] { used = ControlAccess::MouseWheel(c, s, delta, p); });
        if (used || !Alive(life)) return TRUE;
        p = {p.X + c->Left(), p.Y + c->Top()};
        if (dynamic_cast<Form*>(c)) break;
    }
    return FALSE;
}

gboolean OnBoxScroll(GtkWidget* box, GdkEventScroll* e, gpointer data) {
    auto* owner = static_cast<WinControl*>(data);
    const Point p = BoxPoint(box, e->x_root, e->y_root);
    Control* target = TargetAt(owner, box, p);
    if (!target) target = owner;
    return OnScroll(target, ShiftFromState(e->state), e->direction, LocalPoint(owner, target, p));
}

gboolean OnBoxQueryTooltip(GtkWidget*, gint x, gint y, gboolean keyboard, GtkTooltip* tip,
                           gpointer data) {
    if (keyboard) return FALSE;
    auto* owner = static_cast<WinControl*>(data);
    const Point p{x, y};
    std::string text = owner->HintAt(p);
    if (text.empty()) return FALSE;
    gtk_tooltip_set_text(tip, text.c_str());
    Control* g = owner->GraphicControlAt(p, true);
    Rect area = (g && !g->Hint().empty()) ? g->BoundsRect() : owner->ClientRect();
    GdkRectangle r{area.Left, area.Top, area.Width(), area.Height()};
    gtk_tooltip_set_tip_area(tip, &r);  // moving onto another control asks again
    return TRUE;
}

void OnRealize(GtkWidget*, gpointer data) {
    RefreshCursor(static_cast<WinControl*>(data));
}

// Native widgets: our handlers first, then GTK's own.
Point NativePoint(WinControl* owner, double xRoot, double yRoot) {
    Point o = owner->ClientToScreen({0, 0});
    return {static_cast<int>(xRoot) - o.X, static_cast<int>(yRoot) - o.Y};
}

gboolean OnNativePress(GtkWidget*, GdkEventButton* e, gpointer data) {
    auto* owner = static_cast<WinControl*>(data);
    MouseButton b;
    if (e->type != GDK_BUTTON_PRESS || !ButtonOf(e->button, &b)) return FALSE;
    const Point p = NativePoint(owner, e->x_root, e->y_root);
    Life life = ControlAccess::Life(owner);
    NoteMousePress(owner);
    Guarded([&] { ControlAccess::MouseDown(owner, b, ShiftFromState(e->state), p.X, p.Y); });
    if (Alive(life) && b == MouseButton::Right && owner->GetPopupMenu())
        return ShowContextMenu(owner, e->button, e->send_event ? GDK_CURRENT_TIME : e->time)
                   ? TRUE
                   : FALSE;
    return FALSE;
}

gboolean OnNativeRelease(GtkWidget*, GdkEventButton* e, gpointer data) {
    auto* owner = static_cast<WinControl*>(data);
    MouseButton b;
    if (!ButtonOf(e->button, &b)) return FALSE;
    const Point p = NativePoint(owner, e->x_root, e->y_root);
    Guarded([&] { ControlAccess::MouseUp(owner, b, ShiftFromState(e->state), p.X, p.Y); });
    return FALSE;
}

gboolean OnNativeScroll(GtkWidget*, GdkEventScroll* e, gpointer data) {
    auto* owner = static_cast<WinControl*>(data);
    return OnScroll(owner, ShiftFromState(e->state), e->direction,
                    NativePoint(owner, e->x_root, e->y_root));
}

gboolean OnNativeEnter(GtkWidget*, GdkEventCrossing*, gpointer data) {
    auto* owner = static_cast<WinControl*>(data);
    WinControl::Impl* im = owner->GetImpl();
    if (!im->nativeHovered) {
        im->nativeHovered = true;
        Guarded([&] { ControlAccess::MouseEnter(owner); });
    }
    return FALSE;
}

gboolean OnNativeLeave(GtkWidget* w, GdkEventCrossing* e, gpointer data) {
    auto* owner = static_cast<WinControl*>(data);
    WinControl::Impl* im = owner->GetImpl();
    // Moving between the widget's own inner windows is no leave.
    if (e->detail == GDK_NOTIFY_INFERIOR || !im->nativeHovered) return FALSE;
    // Where the pointer is now, in the widget's own coordinates (the crossing
    // event's window may be an inner one).
    int x = 0, y = 0;
    GdkWindow* win = gtk_widget_get_window(w);
    GdkDevice* pointer = gdk_event_get_device(reinterpret_cast<GdkEvent*>(e));
    if (!pointer && win)
        pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(win)));
    if (win && pointer) gdk_window_get_device_position(win, pointer, &x, &y, nullptr);
    GtkAllocation a;
    gtk_widget_get_allocation(w, &a);
    if (!gtk_widget_get_has_window(w)) {
        x -= a.x;
        y -= a.y;
    }
    if (x >= 0 && y >= 0 && x < a.width && y < a.height && e->mode == GDK_CROSSING_NORMAL)
        return FALSE;
    im->nativeHovered = false;
    Guarded([&] { ControlAccess::MouseLeave(owner); });
    return FALSE;
}

}  // namespace

void ConnectContainerInput(WinControl* owner, GtkWidget* box) {
    gtk_widget_add_events(box, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                   GDK_POINTER_MOTION_MASK | GDK_ENTER_NOTIFY_MASK |
                                   GDK_LEAVE_NOTIFY_MASK | GDK_SCROLL_MASK);
    g_signal_connect(box, "button-press-event", G_CALLBACK(OnBoxButtonPress), owner);
    g_signal_connect(box, "button-release-event", G_CALLBACK(OnBoxButtonRelease), owner);
    g_signal_connect(box, "motion-notify-event", G_CALLBACK(OnBoxMotion), owner);
    g_signal_connect(box, "enter-notify-event", G_CALLBACK(OnBoxEnter), owner);
    g_signal_connect(box, "leave-notify-event", G_CALLBACK(OnBoxLeave), owner);
    g_signal_connect(box, "scroll-event", G_CALLBACK(OnBoxScroll), owner);
    g_signal_connect(box, "query-tooltip", G_CALLBACK(OnBoxQueryTooltip), owner);
    g_signal_connect_after(box, "realize", G_CALLBACK(OnRealize), owner);
    gtk_widget_set_has_tooltip(box, TRUE);
    gContainers.push_back(owner);
}

void ForgetContainer(WinControl* owner) {
    gContainers.erase(std::remove(gContainers.begin(), gContainers.end(), owner),
                      gContainers.end());
}

void RefreshAllCursors() {
    for (WinControl* c : gContainers) RefreshCursor(c);
}

void ConnectNativeInput(WinControl* owner, GtkWidget* w) {
    gtk_widget_add_events(w, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_SCROLL_MASK |
                                 GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
    g_signal_connect(w, "button-press-event", G_CALLBACK(OnNativePress), owner);
    g_signal_connect(w, "button-release-event", G_CALLBACK(OnNativeRelease), owner);
    g_signal_connect(w, "scroll-event", G_CALLBACK(OnNativeScroll), owner);
    g_signal_connect(w, "enter-notify-event", G_CALLBACK(OnNativeEnter), owner);
    g_signal_connect(w, "leave-notify-event", G_CALLBACK(OnNativeLeave), owner);
}

void RefreshCursor(WinControl* owner) {
    WinControl::Impl* im = owner->GetImpl();
    GtkWidget* w = PaintWidget(*owner);
    GdkWindow* win = w ? gtk_widget_get_window(w) : nullptr;
    if (!win || !gtk_widget_get_has_window(w)) return;
    ui::Cursor kind = ScreenCursor();
    if (kind == ui::Cursor::Default) {
        kind = owner->GetCursor();
        if (im->hover && im->hover != owner) kind = im->hover->GetCursor();
    }
    if (im->cursorSet && kind == im->cursorKind) return;
    GdkCursor* old = im->cursor;
    im->cursor = NewCursor(kind);
    im->cursorKind = kind;
    im->cursorSet = true;
    gdk_window_set_cursor(win, im->cursor);
    if (old) g_object_unref(old);
}

void ControlAccess::ForgetControl(WinControl* parent, Control* gone) {
    WinControl::Impl* im = parent->GetImpl();
    if (!im) return;
    if (im->hover == gone) im->hover = nullptr;
    if (im->capture == gone) im->capture = nullptr;
    if (im->focusChild == gone) im->focusChild = nullptr;
}

void ControlAccess::BoxAllocated(WinControl* owner, GtkWidget*, const GtkAllocation& a) {
    Guarded([&] { ControlAccess::ContainerAllocated(owner, a.width, a.height); });
}

namespace {

void ResetCanvas(Canvas& canvas, const Control& c) {
    canvas.Font = c.Font();
    TColor color = c.EffectiveColor();
    canvas.Brush = Brush{IsRealColor(color) ? color : clWhite, BrushStyle::Solid};
    canvas.Pen = Pen{};
}

}  // namespace

void ControlAccess::PaintBox(WinControl* owner, cairo_t* cr) {
    GdkRectangle clip;
    if (!gdk_cairo_get_clip_rectangle(cr, &clip)) return;  // nothing to draw
    cairo_save(cr);
    std::unique_ptr<Canvas> canvas = MakeCanvas(cr);
    const Rect area = RectXYWH(clip.x, clip.y, clip.width, clip.height);
    Guarded([&] {
        ResetCanvas(*canvas, *owner);
        auto* cc = dynamic_cast<CustomControl*>(owner);
        if (!(cc && cc->Opaque()) && IsRealColor(owner->EffectiveColor())) canvas->FillRect(area);
        owner->Paint(*canvas);
    });
    // Graphic children in z-order, each clipped to its bounds and paint
    // margin. A copy of the list, as painting must not change it but a faulty
    // child might.
    std::vector<Control*> kids = owner->Controls();
    for (Control* c : kids) {
        if (c->IsWindowed() || !c->Visible() || c->BoundsRect().Empty()) continue;
        const Rect b = c->BoundsRect();
        const int m = std::max(c->PaintMargin(), 0);
        GdkRectangle gr{b.Left - m, b.Top - m, b.Width() + 2 * m, b.Height() + 2 * m};
        if (!gdk_rectangle_intersect(&clip, &gr, nullptr)) continue;
        cairo_save(cr);
        cairo_rectangle(cr, gr.x, gr.y, gr.width, gr.height);
        cairo_clip(cr);
        cairo_translate(cr, b.Left, b.Top);
        Guarded([&] {
            ResetCanvas(*canvas, *c);
            ControlAccess::Paint(c, *canvas);
        });
        cairo_restore(cr);
    }
    canvas.reset();
    cairo_restore(cr);
}

}  // namespace ui
