/*
 * Drives real forms from a test: builds GDK events by hand, gives them straight to GTK's
 * dispatcher and takes pictures of the result. Pointer calls go through PointerAt, which finds the
 * GDK window and offsets for a control, then Place, which fills the common fields, then Dispatch,
 * which delivers and frees the event. The held buttons and the clock are shared by all calls, so a
 * MouseDown shows in every later pointer or key event until its MouseUp. A form needs its GDK
 * window first, normally through ShowAndWait; without one, input calls do nothing.
 */
#include "ui/testing.h"

#include <gdk/gdkkeysyms.h>
#include <glib/gstdio.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "ui/form.h"
#include "ui/internal.h"

// From gdk/gdkx.h, which would bring X11's macros into our names.
extern "C" GType gdk_x11_drag_context_get_type(void);

namespace ui::testing {
namespace {

guint gButtonsHeld = 0;  // GDK button masks of the synthetic pointer
guint32 gTime = 1000;    // event times, increasing like the server's

guint32 NextTime() {
    return gTime += 10;
}

// The GDK window that receives pointer events for c, and c's origin in it.
GdkWindow* TargetWindow(const Control& c, int* ox, int* oy) {
    *ox = 0;
    *oy = 0;
    // A control without its own widget is drawn by its nearest windowed ancestor, so its offsets
    // add up on the way there: a label at (10, 20) in a panel turns the point (3, 4) into (13,
    // 24).
    const Control* w = &c;
    while (w && !w->IsWindowed()) {
        *ox += w->Left();
        *oy += w->Top();
        w = w->Parent();
    }
    if (!w) return nullptr;
    GtkWidget* widget = PaintWidget(*w);
    if (!widget) return nullptr;
    // Such a widget shares its parent's GDK window, and its allocation is its place within that
    // window.
    if (!gtk_widget_get_has_window(widget)) {
        GtkAllocation a;
        gtk_widget_get_allocation(widget, &a);
        *ox += a.x;
        *oy += a.y;
    }
    // Still nullptr before the widget is realized; PointerAt then reports failure.
    return gtk_widget_get_window(widget);
}

guint MaskOf(MouseButton b) {
    switch (b) {
        case MouseButton::Left:
            return GDK_BUTTON1_MASK;
        case MouseButton::Middle:
            return GDK_BUTTON2_MASK;
        case MouseButton::Right:
            return GDK_BUTTON3_MASK;
    }
    // Reached only by a value outside the enum.
    return 0;
}

// GDK counts the middle button as 2 and the right one as 3.
guint NumberOf(MouseButton b) {
    switch (b) {
        case MouseButton::Left:
            return 1;
        case MouseButton::Middle:
            return 2;
        case MouseButton::Right:
            return 3;
    }
    return 1;
}

guint StateOf(ShiftState s) {
    // Starts from the buttons held by earlier MouseDown calls, so a MouseMove between press and
    // release looks like a drag.
    guint st = gButtonsHeld;
    if (Has(s, ShiftState::Shift)) st |= GDK_SHIFT_MASK;
    if (Has(s, ShiftState::Ctrl)) st |= GDK_CONTROL_MASK;
    if (Has(s, ShiftState::Alt)) st |= GDK_MOD1_MASK;
    return st;
}

// The seat's pointer: GTK 3 routes an event by its device (grabs, crossing
// state), so a synthetic event must name the real one.
GdkDevice* PointerOf(GdkWindow* win) {
    return gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(win)));
}

// Takes over the event, which must not be used after the call. Handlers run before this returns,
// without a trip through the display server or the event queue.
void Dispatch(GdkEvent* ev) {
    // The pointer events' device, and the source device GTK's scrolling reads.
    if (GdkDevice* d = gdk_event_get_device(ev)) gdk_event_set_source_device(ev, d);
    gtk_main_do_event(ev);
    gdk_event_free(ev);  // also drops the window reference
}

// Where a pointer event at (x, y) of a control lands.
struct TPointerAt {
    GdkWindow* win = nullptr;
    double x = 0, y = 0;
    double xRoot = 0, yRoot = 0;
};

// Fills in the position both relative to the window and on the screen. The result may be used only
// when this returns true.
bool PointerAt(const Control& c, int x, int y, TPointerAt& at) {
    int ox = 0, oy = 0;
    at.win = TargetWindow(c, &ox, &oy);
    if (!at.win) return false;
    int rx = 0, ry = 0;
    gdk_window_get_origin(at.win, &rx, &ry);
    at.x = x + ox;
    at.y = y + oy;
    at.xRoot = rx + x + ox;
    at.yRoot = ry + y + oy;
    return true;
}

// The fields every pointer event shares (button, motion, scroll, crossing).
template <class TEvent>
void Place(TEvent& e, const TPointerAt& at, ShiftState shift) {
    // The event must own a reference, because gdk_event_free gives one back.
    e.window = GDK_WINDOW(g_object_ref(at.win));
    e.send_event = TRUE;
    e.time = NextTime();
    e.x = at.x;
    e.y = at.y;
    e.x_root = at.xRoot;
    e.y_root = at.yRoot;
    e.state = StateOf(shift);
}

void SendButton(Control& c, GdkEventType type, MouseButton b, int x, int y, ShiftState shift) {
    TPointerAt at;
    if (!PointerAt(c, x, y, at)) return;
    GdkEvent* ev = gdk_event_new(type);
    Place(ev->button, at, shift);
    ev->button.button = NumberOf(b);
    ev->button.device = PointerOf(at.win);
    Dispatch(ev);
}

}  // namespace

// Tests the condition before running anything, so one that already holds returns at once, and even
// a timeout of 0 tests it once. The deadline is looked at only between iterations, so a slow
// callback can overrun it.
bool RunUntil(const std::function<bool()>& pred, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (pred()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        // One source dispatch at a time without blocking, so the condition is tested after each;
        // when nothing is pending, a sleep of 1 ms avoids a busy loop.
        if (g_main_context_pending(nullptr))
            g_main_context_iteration(nullptr, FALSE);
        else
            g_usleep(1000);
    }
}

void ProcessFor(int ms) {
    // A condition that never holds makes the loop run for the full time.
    RunUntil([] { return false; }, ms);
}

bool ShowAndWait(Form& form, int timeoutMs) {
    form.Show();
    GtkWidget* client = PaintWidget(form);
    bool ok = RunUntil(
        [&] {
            // Asked for anew on each pass, as the window may appear only while the loop runs.
            // Viewable means that its ancestors are mapped too.
            GdkWindow* w = client ? gtk_widget_get_window(client) : nullptr;
            return w && gdk_window_is_viewable(w);
        },
        timeoutMs);
    // A frame of the frame clock (about 16 ms) has drawn what was queued.
    ProcessFor(40);
    return ok;
}

void MouseMove(Control& c, int x, int y, ShiftState shift) {
    TPointerAt at;
    if (!PointerAt(c, x, y, at)) return;
    GdkEvent* ev = gdk_event_new(GDK_MOTION_NOTIFY);
    Place(ev->motion, at, shift);
    ev->motion.is_hint = FALSE;
    ev->motion.device = PointerOf(at.win);
    Dispatch(ev);
}

void MouseDown(Control& c, MouseButton b, int x, int y, ShiftState shift) {
    SendButton(c, GDK_BUTTON_PRESS, b, x, y, shift);
    // Set after the event is sent, because an event's state tells what was held before it: a left
    // press carries no button mask, its release carries GDK_BUTTON1_MASK.
    gButtonsHeld |= MaskOf(b);
}

void MouseUp(Control& c, MouseButton b, int x, int y, ShiftState shift) {
    SendButton(c, GDK_BUTTON_RELEASE, b, x, y, shift);
    // Cleared after sending for the same reason as in MouseDown.
    gButtonsHeld &= ~MaskOf(b);
}

void Click(Control& c, int x, int y, MouseButton b) {
    MouseMove(c, x, y);
    MouseDown(c, b, x, y);
    MouseUp(c, b, x, y);
}

void DblClick(Control& c, int x, int y) {
    MouseMove(c, x, y);
    MouseDown(c, MouseButton::Left, x, y);
    MouseUp(c, MouseButton::Left, x, y);
    // GDK reports the second press twice, first as an ordinary press and then as
    // GDK_2BUTTON_PRESS. The latter goes through SendButton directly, since the button is already
    // held.
    MouseDown(c, MouseButton::Left, x, y);
    SendButton(c, GDK_2BUTTON_PRESS, MouseButton::Left, x, y, ShiftState::None);
    MouseUp(c, MouseButton::Left, x, y);
}

void Wheel(Control& c, int x, int y, int steps) {
    TPointerAt at;
    if (!PointerAt(c, x, y, at)) return;
    // One event for each step: 3 sends three upward, -2 two downward and 0 none. All land on the
    // place worked out above.
    for (int i = 0; i < (steps < 0 ? -steps : steps); ++i) {
        GdkEvent* ev = gdk_event_new(GDK_SCROLL);
        Place(ev->scroll, at, ShiftState::None);
        ev->scroll.direction = steps > 0 ? GDK_SCROLL_UP : GDK_SCROLL_DOWN;
        ev->scroll.device = PointerOf(at.win);
        Dispatch(ev);
    }
}

namespace {

void SendCrossing(Control& c, GdkEventType type, int x, int y, GdkNotifyType detail) {
    TPointerAt at;
    if (!PointerAt(c, x, y, at)) return;
    GdkEvent* ev = gdk_event_new(type);
    Place(ev->crossing, at, ShiftState::None);
    ev->crossing.mode = GDK_CROSSING_NORMAL;
    ev->crossing.detail = detail;
    // A crossing event has no device field of its own to assign, so the setter stores it.
    gdk_event_set_device(ev, PointerOf(at.win));
    Dispatch(ev);
}

}  // namespace

void Enter(Control& c, int x, int y) {
    SendCrossing(c, GDK_ENTER_NOTIFY, x, y, GDK_NOTIFY_ANCESTOR);
}

void Leave(Control& c) {
    // The point just outside the control's top left corner.
    SendCrossing(c, GDK_LEAVE_NOTIFY, -1, -1, GDK_NOTIFY_ANCESTOR);
}

// Sends a press and a release to the form's top-level window, from which GTK passes them on to the
// focused widget.
void Key(Form& form, int key, ShiftState shift) {
    GtkWidget* window = NativeWidget(form);
    GdkWindow* win = window ? gtk_widget_get_window(window) : nullptr;
    if (!win) return;
    guint keyval = KeyvalOfVirtualKey(key);
    // Shift with a letter gives the capital's keyval: 'C' becomes GDK_KEY_A + 2.
    if (Has(shift, ShiftState::Shift) && key >= 'A' && key <= 'Z') keyval = GDK_KEY_A + (key - 'A');
    // GTK looks up shortcuts by hardware key code as well as keyval, so the first key that yields
    // the keyval is filled in. It stays 0 when the keyboard layout has none.
    guint16 hw = 0;
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_window_get_display(win)),
                                          keyval, &keys, &n) &&
        n > 0)
        hw = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* ev = gdk_event_new(type);
        ev->key.window = GDK_WINDOW(g_object_ref(win));
        ev->key.send_event = TRUE;
        ev->key.time = NextTime();
        ev->key.state = StateOf(shift);
        ev->key.keyval = keyval;
        ev->key.hardware_keycode = hw;
        gunichar ch = gdk_keyval_to_unicode(keyval);
        // g_unichar_to_utf8 writes no terminator; the zeroed buffer supplies it, and gives an
        // empty string for keys without a character.
        gchar buf[8] = {};
        if (ch) g_unichar_to_utf8(ch, buf);
        // A heap copy, because gdk_event_free releases the string.
        ev->key.string = g_strdup(buf);
        ev->key.length = static_cast<gint>(strlen(buf));
        gdk_event_set_device(
            ev, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(win))));
        Dispatch(ev);
    }
}

// Tells the form that it gained or lost the focus without asking the window manager, so the
// display's real focus stays where it is.
void FocusWindow(Form& form, bool in) {
    GtkWidget* window = NativeWidget(form);
    GdkWindow* win = window ? gtk_widget_get_window(window) : nullptr;
    if (!win) return;
    GdkEvent* ev = gdk_event_new(GDK_FOCUS_CHANGE);
    ev->focus_change.window = GDK_WINDOW(g_object_ref(win));
    ev->focus_change.send_event = TRUE;
    ev->focus_change.in = in;
    gdk_event_set_device(
        ev, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(win))));
    Dispatch(ev);
}

// Checks what GTK was told about the window: that it is mapped, transient for the parent and
// hinted as a popup menu. Where it lies on the screen is not looked at.
bool MappedAsPopupOf(const Form& popup, const Form& parent) {
    GtkWidget* w = NativeWidget(popup);
    GtkWidget* p = NativeWidget(parent);
    return w && p && gtk_widget_get_mapped(w) &&
           gtk_window_get_transient_for(GTK_WINDOW(w)) == GTK_WINDOW(p) &&
           gtk_window_get_type_hint(GTK_WINDOW(w)) == GDK_WINDOW_TYPE_HINT_POPUP_MENU;
}

namespace {

void ProvideUris(GtkClipboard*, GtkSelectionData* sel, guint, gpointer data) {
    const auto* text = static_cast<const std::string*>(data);
    // 8 is the size of one data unit in bits. GTK copies the bytes.
    gtk_selection_data_set(sel, gdk_atom_intern_static_string("text/uri-list"), 8,
                           reinterpret_cast<const guchar*>(text->data()),
                           static_cast<gint>(text->size()));
}

}  // namespace

// Delivers a drop by emitting drag-data-received on the control's widget. True means that the
// signal was emitted, not that a handler accepted the files.
bool DropUris(Control& c, const std::string& uriList) {
    GtkWidget* target = nullptr;
    if (dynamic_cast<Form*>(&c))
        target = NativeWidget(c);
    else if (c.IsWindowed())
        target = static_cast<WinControl&>(c).GetImpl()->focusWidget;
    GdkDisplay* display = gdk_display_get_default();
    // The drag context below is an X11 type, so on another display the drop is refused.
    if (!target || !gtk_widget_get_realized(target) ||
        g_strcmp0(G_OBJECT_TYPE_NAME(display), "GdkX11Display") != 0)
        return false;
    // GtkSelectionData has no public constructor: a private selection of
    // ours answers with the data, as a drag source would.
    const GdkAtom uriAtom = gdk_atom_intern_static_string("text/uri-list");
    GtkClipboard* board =
        gtk_clipboard_get_for_display(display, gdk_atom_intern_static_string("VX_TEST_DROP"));
    GtkTargetEntry entry{const_cast<gchar*>("text/uri-list"), 0, 0};
    // The clipboard keeps only the address of this string, which must therefore live until
    // gtk_clipboard_clear.
    std::string data = uriList;
    if (!gtk_clipboard_set_with_data(board, &entry, 1, ProvideUris, nullptr, &data)) return false;
    // Waits in a nested main loop, so other pending callbacks may run here.
    GtkSelectionData* sel = gtk_clipboard_wait_for_contents(board, uriAtom);
    gtk_clipboard_clear(board);
    if (!sel) return false;
    // A context of no protocol: finishing the drop sends nothing anywhere.
    auto* ctx = GDK_DRAG_CONTEXT(g_object_new(gdk_x11_drag_context_get_type(), nullptr));
    g_signal_emit_by_name(target, "drag-data-received", ctx, 5, 5, sel, 0u, NextTime());
    g_object_unref(ctx);
    gtk_selection_data_free(sel);
    return true;
}

bool SaveScreenshot(const Control& c, const std::string& path) {
    // The control as its parent's window shows it (with what the parent paints
    // around a native widget), or a form's whole client area.
    const Control* host = c.Parent() ? static_cast<const Control*>(c.Parent()) : &c;
    // A child is cut out of its parent's picture at its own position; a control without a parent
    // is taken from 0, 0.
    const int ox = c.Parent() ? c.Left() : 0, oy = c.Parent() ? c.Top() : 0;
    GtkWidget* widget = PaintWidget(*host);
    if (!widget || !gtk_widget_get_window(widget) || c.Width() <= 0 || c.Height() <= 0)
        return false;
    // Drawn off screen: other windows lying over ours (tests running side by
    // side on one X server) do not get into the picture.
    // At the window's device scale, as the screen shows it: one picture pixel
    // per device pixel.
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    const int scale = std::max(gtk_widget_get_scale_factor(widget), 1);
    cairo_surface_t* surface = cairo_image_surface_create(
        CAIRO_FORMAT_RGB24, std::max(a.width, 1) * scale, std::max(a.height, 1) * scale);
    cairo_surface_set_device_scale(surface, scale, scale);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(widget, cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    // Back to 1 so that the cut below counts in device pixels: at scale 2 a control of 100 x 50 at
    // (10, 20) is cut at (20, 40) with 200 x 100.
    cairo_surface_set_device_scale(surface, 1, 1);
    GdkPixbuf* pb = gdk_pixbuf_get_from_surface(surface, ox * scale, oy * scale, c.Width() * scale,
                                                c.Height() * scale);
    cairo_surface_destroy(surface);
    if (!pb) return false;
    // Written aside and renamed, so a reader never sees half a file.
    const std::string tmp = path + ".part" + std::to_string(getpid());
    // The process id keeps tests running at once off each other's temporary file. If saving fails
    // there is no rename, and an older picture at path stays.
    bool ok = gdk_pixbuf_save(pb, tmp.c_str(), "png", nullptr, nullptr) &&
              g_rename(tmp.c_str(), path.c_str()) == 0;
    g_object_unref(pb);
    return ok;
}

// Counts the pixels of exactly this color in a frame of the given width along the control's four
// sides, or gives -1 when no picture could be made or read. The picture stays at path.
int EdgePixels(const Control& c, TColor color, int edge, const std::string& path) {
    if (!SaveScreenshot(c, path)) return -1;
    GdkPixbuf* pb = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    if (!pb) return -1;
    const int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
    const int stride = gdk_pixbuf_get_rowstride(pb), n = gdk_pixbuf_get_n_channels(pb);
    const guchar* px = gdk_pixbuf_get_pixels(pb);
    // The picture is at the window's device scale.
    const int e = edge * std::max(w / std::max(c.Width(), 1), 1);
    int count = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Skips the inside: a picture of 10 x 10 with a frame of 1 leaves 100 - 64 = 36 pixels
            // to compare.
            if (x >= e && y >= e && x < w - e && y < h - e) continue;
            // Rows may be padded, so they are stepped by the stride and not by w * n.
            const guchar* p = px + y * stride + x * n;
            if (RGBColor(p[0], p[1], p[2]) == color) ++count;
        }
    g_object_unref(pb);
    return count;
}

std::string ScreenshotDir(const std::string& buildDir) {
    const char* env = std::getenv("VX_SCREENSHOT_DIR");
    // An empty variable counts as unset.
    std::string dir = (env && *env) ? env : buildDir + "/screenshots";
    g_mkdir_with_parents(dir.c_str(), 0755);
    return dir;
}

}  // namespace ui::testing
