// Internals shared by the sources of src/ui. Not for use outside src/ui.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "ui/control.h"
#include "ui/native.h"

namespace ui {

// ---- the container widget (uibox.cpp) ----
//
// A GtkContainer with its own GdkWindow that places each child exactly at the
// rectangle we give it and asks for no size of its own (unless told), so our
// layout, not GTK's, decides every size. Its draw handler paints the owning
// control first, then GTK draws the window-less children.
GtkWidget* UiBoxNew(WinControl* owner);
bool IsUiBox(GtkWidget* w);
void UiBoxPut(GtkWidget* box, GtkWidget* child, const Rect& r);
void UiBoxMove(GtkWidget* box, GtkWidget* child, const Rect& r);
void UiBoxSetRequest(GtkWidget* box, int width, int height);
WinControl* UiBoxOwner(GtkWidget* box);

// ---- the windowed control's toolkit state ----
struct WinControl::Impl {
    WinControl* self = nullptr;
    GtkWidget* widget = nullptr;       // outer widget (we hold a reference)
    GtkWidget* container = nullptr;    // UiBox the children's widgets go into
    GtkWidget* focusWidget = nullptr;  // takes the keyboard (entry, text view)
    // Mouse state of a container: the deepest control under the pointer
    // (this control or a graphic child), the control that got the press and
    // keeps the mouse until release, and whether the next release is the end
    // of a double click (no second Click).
    Control* hover = nullptr;
    Control* capture = nullptr;
    bool suppressClick = false;
    bool nativeHovered = false;
    // The graphic child that has the focus while this container's widget has
    // it (nullptr: the container itself).
    Control* focusChild = nullptr;
    // A form's: whether focus rings show, and the focused control last told.
    bool focusRingVisible = false;
    int tabDirection = 0;  // while SelectNext moves the focus
    Control* lastFocus = nullptr;
    std::weak_ptr<int> lastFocusLife;
    GdkCursor* cursor = nullptr;  // cursor currently set on the window
    ui::Cursor cursorKind = ui::Cursor::Default;
    bool cursorSet = false;
};

// ---- accessibility (accessible.cpp) ----
// The accessible type of the container widget: lists the graphic children.
GType UiBoxAccessibleType();
// The shown graphic children of parent may have changed.
void AccessibleChildrenChanged(WinControl* parent);
// The control goes away: its objects become defunct.
void AccessibleControlGone(Control* c);
// popup shows as a popup placed at anchor (Form::PopupAt): while it shows,
// readers hear the anchor expanded.
void AccessiblePopupAt(Form* popup, Control& anchor);
// The control was shown or hidden.
void AccessibleVisibleChanged(Control* c);

// Calls into the protected parts of controls.
struct ControlAccess {
    static void MouseDown(Control* c, MouseButton b, ShiftState s, int x, int y) {
        c->MouseDown(b, s, x, y);
    }
    static void MouseUp(Control* c, MouseButton b, ShiftState s, int x, int y) {
        c->MouseUp(b, s, x, y);
    }
    static void MouseMove(Control* c, ShiftState s, int x, int y) { c->MouseMove(s, x, y); }
    static void MouseEnter(Control* c) { c->MouseEnter(); }
    static void MouseLeave(Control* c) { c->MouseLeave(); }
    static bool MouseWheel(Control* c, ShiftState s, int d, Point p) {
        return c->DoMouseWheel(s, d, p);
    }
    static void Click(Control* c) { c->Click(); }
    static void DblClick(Control* c) { c->DblClick(); }
    static void KeyDown(Control* c, int& key, ShiftState s) { c->KeyDown(key, s); }
    static void KeyUp(Control* c, int& key, ShiftState s) { c->KeyUp(key, s); }
    static void Paint(Control* c, Canvas& canvas) { c->Paint(canvas); }
    static void Enter(Control* c) { c->DoEnter(); }
    static void Exit(Control* c) { c->DoExit(); }
    static void BoundsFromToolkit(Control* c, const Rect& r) { c->BoundsFromToolkit(r); }
    static std::weak_ptr<int> Life(Control* c) { return c->life_; }
    static void ContainerAllocated(WinControl* c, int w, int h) { c->ContainerAllocated(w, h); }
    static void ChildrenChanged(WinControl* c) {
        c->ChildrenChanged();
        AccessibleChildrenChanged(c);
    }
    // Painting of a container's window: itself, then its graphic children,
    // on the context of its draw signal (clipped to the damaged area).
    static void PaintBox(WinControl* owner, cairo_t* cr);
    // The container's GdkWindow got its allocation.
    static void BoxAllocated(WinControl* owner, GtkWidget* box, const GtkAllocation& a);
    // Drops hover/capture references to a control that goes away.
    static void ForgetControl(WinControl* parent, Control* gone);
};

// The control a widget belongs to (walking up to its parents), or nullptr.
Control* ControlOfWidget(GtkWidget* w);
// Mouse routing: a container's own window (hit-testing graphic children), or
// a native widget's (events go on to GTK's own handling afterwards).
void ConnectContainerInput(WinControl* owner, GtkWidget* box);
void ConnectNativeInput(WinControl* owner, GtkWidget* w);
// A native text widget is a drop target of its own (it takes dropped text):
// files dropped on it go to its form, as anywhere else on a form that takes
// files, and are never inserted as text.
void ConnectFileDrops(WinControl* owner, GtkWidget* w);
// Hands the local paths of a dropped uri list to the form's OnDropFiles;
// false when the form takes no files (formdrop.cpp).
bool DeliverDroppedUris(Form* f, GtkSelectionData* sel);
// The widget whose GdkWindow holds the control's pixels (a graphic control's
// windowed parent's container).
GtkWidget* PaintWidget(const Control& c);
// Sets the container's window cursor for what is under the pointer now.
void RefreshCursor(WinControl* owner);
void RefreshAllCursors();
void ForgetContainer(WinControl* owner);
// Shows the control's (or its nearest ancestor's) popup menu at the pointer.
bool ShowContextMenu(Control* target, guint button, guint32 time);

// ---- focus and keys (focus.cpp) ----
// The key events of a form's window: preview, the focused control, focus
// moves, activation, default and cancel controls.
gboolean FormKeyEvent(Form* form, GtkWidget* window, GdkEventKey* e);
// Tells the form's focused control's change, if any (enter, exit, listener).
void NoteFocusChange(Form* form);
// A mouse press in the form: its focus rings hide.
void NoteMousePress(Control* c);

// ---- input translation (input.cpp) ----
ShiftState ShiftFromState(guint state);
// The virtual-key code of a key event (layout-independent for letters).
int VirtualKeyOf(const GdkEventKey* e);
// Maps a key code back to a GDK key value (tests), 0 when unknown.
guint KeyvalOfVirtualKey(int key);
GdkCursor* NewCursor(ui::Cursor c);  // nullptr for Default

// ---- application internals (application.cpp) ----
void RegisterForm(Form* f);
void UnregisterForm(Form* f);
void SetActiveForm(Form* f, bool active);
// The environment for the programs we start: ours without what we set for
// the toolkit alone (its Bulgarian), as the user's desktop gave it.
gchar** ChildEnvironment();
// The screen-wide cursor (hourglass while busy); Default when none.
ui::Cursor ScreenCursor();

// The opaque GdkRGBA of a colour value.
GdkRGBA ToRgba(TColor c);

// Native widget styling from our fonts and colours, through a style
// provider of the widget's own (above the theme): the font, the text colour
// (of the text node for text widgets) and the background, in every state but
// disabled text, which keeps the toolkit's greyed colour. clDefault and
// clNone leave the toolkit's colour.
void ModifyFont(GtkWidget* w, const Font& f);
void ModifyTextColor(GtkWidget* w, TColor c, bool textWidget);
void ModifyBackground(GtkWidget* w, TColor c, bool textWidget);
// Further rules of the widget's own provider (a frame taken away).
void ModifyExtraCss(GtkWidget* w, const std::string& css);
// CSS text of a colour (#rrggbb) and of a font's properties.
std::string CssColor(TColor c);
std::string FontCss(const Font& f);

}  // namespace ui
