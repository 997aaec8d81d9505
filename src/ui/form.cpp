/*
 * Implements top-level windows on a GtkWindow. Requests go out to GTK through the Apply methods,
 * and what the user or the window manager does comes back through the static callbacks and
 * ContainerAllocated. Showing and hiding meet in ApplyVisible, which places, sizes and maps the
 * window around the OnShow and OnHide handlers. Closing is shared between Close and ShowModal: for
 * a modal form Close only sets the result, and the nested loop asks the handlers. Both hold a weak
 * reference to the form's life, because a handler may delete the form.
 */
#include "ui/form.h"

#include <algorithm>

#include "ui/application.h"
#include "ui/exception.h"
#include "ui/form_impl.h"
#include "ui/internal.h"
#include "ui/thread.h"

namespace ui {

// Form's friend, so that the plain functions GTK calls can reach f_. Each callback gets the Form
// as its data pointer.
struct FormAccess {
    static GtkWindow* Window(Form* f) { return GTK_WINDOW(f->f_->window); }

    // Works in two layers: window hints that GTK accepts at any time, then the choice of single
    // caption buttons, which needs a realized window. The setters may run before that, so
    // ApplyVisible calls this again after showing a top-level window.
    static void ApplyDecorations(Form* f) {
        Form::FormImpl& fi = *f->f_;
        GtkWindow* w = GTK_WINDOW(fi.window);
        const bool sizeable = fi.borderStyle == BorderStyle::Sizeable;
        gtk_window_set_decorated(w, fi.borderStyle != BorderStyle::None);
        gtk_window_set_resizable(w, sizeable);
        // Window managers read the type hint when the window is mapped, so a later change is not
        // attempted.
        if (!gtk_widget_get_mapped(fi.window))
            gtk_window_set_type_hint(w, fi.popupParent ? GDK_WINDOW_TYPE_HINT_POPUP_MENU
                                        : fi.borderStyle == BorderStyle::Dialog
                                            ? GDK_WINDOW_TYPE_HINT_DIALOG
                                            : GDK_WINDOW_TYPE_HINT_NORMAL);
        // A window that cannot be resized takes its size from its request.
        UiBoxSetRequest(fi.client, sizeable ? 0 : f->Width(), sizeable ? 0 : f->Height());
        GdkWindow* gw = gtk_widget_get_window(fi.window);
        // There is no GdkWindow before the widget is realized. The icons stay in borderIcons until
        // a later call gets past this point.
        if (!gw) return;
        unsigned funcs = GDK_FUNC_MOVE;
        unsigned decor = GDK_DECOR_BORDER | GDK_DECOR_TITLE;
        if (sizeable) {
            funcs |= GDK_FUNC_RESIZE;
            decor |= GDK_DECOR_RESIZEH;
        }
        if (fi.borderIcons & biSystemMenu) {
            funcs |= GDK_FUNC_CLOSE;
            decor |= GDK_DECOR_MENU;
        }
        if (fi.borderIcons & biMinimize) {
            funcs |= GDK_FUNC_MINIMIZE;
            decor |= GDK_DECOR_MINIMIZE;
        }
        // Maximizing is a resize too, so a fixed-size form goes without it: a Single form with all
        // three icons ends up with move, close and minimize.
        if ((fi.borderIcons & biMaximize) && sizeable) {
            funcs |= GDK_FUNC_MAXIMIZE;
            decor |= GDK_DECOR_MAXIMIZE;
        }
        // Setting decorations here for BorderStyle::None would bring back the frame that
        // gtk_window_set_decorated has just taken away.
        if (fi.borderStyle != BorderStyle::None)
            gdk_window_set_decorations(gw, static_cast<GdkWMDecoration>(decor));
        gdk_window_set_functions(gw, static_cast<GdkWMFunction>(funcs));
    }

    // Where the first Show puts the window.
    static void PlaceFirstTime(Form* f) {
        Form::FormImpl& fi = *f->f_;
        Rect area = App().WorkArea();
        int x = f->Left(), y = f->Top();
        // The main form stands in when no other form is active. If the form chosen is missing,
        // hidden or this one, area remains the work area and the result is the same as for
        // ScreenCenter.
        if (fi.position == FormPosition::OwnerFormCenter) {
            Form* owner = App().ActiveForm();
            if (!owner || owner == f) owner = App().MainForm();
            if (owner && owner != f && owner->Visible()) area = owner->BoundsRect();
        }
        if (fi.position != FormPosition::Designed) {
            // A 320 by 240 form over an owner at 100, 100 that measures 800 by 600 lands at 100 +
            // 240 = 340 and 100 + 180 = 280. A form larger than its owner gets a negative offset
            // and overhangs it evenly on both sides.
            x = area.Left + (area.Width() - f->Width()) / 2;
            y = area.Top + (area.Height() - f->Height()) / 2;
            f->BoundsFromToolkit(RectXYWH(x, y, f->Width(), f->Height()));
        }
        gtk_window_move(GTK_WINDOW(fi.window), f->Left(), f->Top());
    }

    // A window larger than the work area is shrunk to it, and one lying off
    // it (a saved position, a centre over a far owner) is moved onto it, so
    // its caption and bottom buttons can be reached.
    static void FitWorkArea(Form* f) {
        const Rect area = App().WorkArea();
        // An empty work area gives nothing to fit into, and shrinking to it would leave the form
        // without a size.
        if (area.Width() <= 0 || area.Height() <= 0) return;
        // The size is cut before the position is clamped: with w no larger than the area, the
        // upper limit cannot fall below the lower one, which std::clamp requires. In an area from
        // 0 to 1920, a form 400 wide at 1800 moves to 1520.
        const int w = std::min(f->Width(), area.Width());
        const int h = std::min(f->Height(), area.Height());
        const int x = std::clamp(f->Left(), area.Left, area.Right - w);
        const int y = std::clamp(f->Top(), area.Top, area.Bottom - h);
        if (x != f->Left() || y != f->Top() || w != f->Width() || h != f->Height())
            f->SetBoundsRect(RectXYWH(x, y, w, h));
    }

    // GTK destroys a window after delete-event unless the handler returns TRUE, and the Form would
    // then be left with a dead widget.
    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
        Guarded([&] { static_cast<Form*>(data)->Close(); });
        return TRUE;  // the form decides about hiding and freeing
    }

    static gboolean OnConfigure(GtkWidget* w, GdkEventConfigure*, gpointer data) {
        auto* f = static_cast<Form*>(data);
        // A Wayland compositor tells a client nothing of where its windows
        // are (the toolkit reports 0, 0): the form keeps the position it was
        // given, so a saved position survives a Wayland session unchanged.
        if (g_str_has_prefix(G_OBJECT_TYPE_NAME(gtk_widget_get_display(w)), "GdkWayland"))
            return FALSE;
        // gtk_window_get_position answers in the terms gtk_window_move takes, so a position read
        // here can be set again without drifting by the frame. Only the position is taken; a new
        // size arrives through ContainerAllocated.
        int x = 0, y = 0;
        gtk_window_get_position(GTK_WINDOW(w), &x, &y);
        if (x != f->Left() || y != f->Top())
            f->BoundsFromToolkit(RectXYWH(x, y, f->Width(), f->Height()));
        return FALSE;
    }

    static gboolean OnWindowState(GtkWidget*, GdkEventWindowState* e, gpointer data) {
        auto* f = static_cast<Form*>(data);
        // A maximized window that gets minimized can carry both flags, so the iconified one is
        // tested first. Once restored, the window reports Maximized again.
        if (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED)
            f->f_->state = WindowState::Minimized;
        else if (e->new_window_state & GDK_WINDOW_STATE_MAXIMIZED)
            f->f_->state = WindowState::Maximized;
        else
            f->f_->state = WindowState::Normal;
        return FALSE;
    }

    static void OnActiveChanged(GObject*, GParamSpec*, gpointer data) {
        auto* f = static_cast<Form*>(data);
        const bool active = gtk_window_is_active(GTK_WINDOW(f->f_->window));
        // Becoming active ends the demand for attention that MarkIfFocusRefused may have raised.
        if (active) gtk_window_set_urgency_hint(GTK_WINDOW(f->f_->window), FALSE);
        SetActiveForm(f, active);
        Guarded([&] {
            if (active)
                f->Activate();
            else
                f->Deactivate();
        });
    }

    static gboolean OnKey(GtkWidget* w, GdkEventKey* e, gpointer data) {
        return FormKeyEvent(static_cast<Form*>(data), w, e);
    }

    static void OnSetFocus(GtkWindow*, GtkWidget*, gpointer data) {
        NoteFocusChange(static_cast<Form*>(data));
    }

    // The default and cancel controls are held as raw pointers beside a weak token of their life.
    // Once the token has expired the pointer must not be used, so nullptr is returned instead.
    static Control* Alive(Control* c, const std::weak_ptr<int>& life) {
        return (c && !life.expired()) ? c : nullptr;
    }

    static void OnDragData(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* sel, guint,
                           guint, gpointer data) {
        DeliverDroppedUris(static_cast<Form*>(data), sel);
    }
};

// Puts a single client box into the window and makes it the container and focus widget, so the
// form's size is that of the box and not of the framed window. RegisterForm comes last, when the
// widgets and signals are in place; the destructor undoes it.
Form::Form()
    : CustomControl(nullptr, WidgetHandle{gtk_window_new(GTK_WINDOW_TOPLEVEL)}),
      f_(std::make_unique<FormImpl>()) {
    visible_ = false;
    Impl* im = GetImpl();
    f_->window = im->widget;
    f_->client = UiBoxNew(this);
    gtk_container_add(GTK_CONTAINER(f_->window), f_->client);
    gtk_widget_show(f_->client);
    im->container = f_->client;
    im->focusWidget = f_->client;
    ConnectContainerInput(this, f_->client);
    GtkWindow* w = GTK_WINDOW(f_->window);
    gtk_window_set_default_size(w, 320, 240);
    ChangeBounds(RectXYWH(0, 0, 320, 240), false);
    gtk_widget_add_events(f_->window, GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK |
                                          GDK_STRUCTURE_MASK | GDK_FOCUS_CHANGE_MASK);
    g_signal_connect(f_->window, "delete-event", G_CALLBACK(FormAccess::OnDelete), this);
    g_signal_connect(f_->window, "configure-event", G_CALLBACK(FormAccess::OnConfigure), this);
    g_signal_connect(f_->window, "window-state-event", G_CALLBACK(FormAccess::OnWindowState), this);
    g_signal_connect(f_->window, "notify::is-active", G_CALLBACK(FormAccess::OnActiveChanged),
                     this);
    g_signal_connect(f_->window, "key-press-event", G_CALLBACK(FormAccess::OnKey), this);
    g_signal_connect(f_->window, "key-release-event", G_CALLBACK(FormAccess::OnKey), this);
    // Connected to run after GTK's own handler, so the window's focus has already moved when
    // NoteFocusChange looks at it.
    g_signal_connect_after(f_->window, "set-focus", G_CALLBACK(FormAccess::OnSetFocus), this);
    g_signal_connect(f_->window, "drag-data-received", G_CALLBACK(FormAccess::OnDragData), this);
    gtk_widget_add_events(f_->window, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(f_->window, "button-press-event", G_CALLBACK(PopupPressOutside), this);
    g_signal_connect(f_->window, "grab-broken-event", G_CALLBACK(PopupGrabBroken), this);
    RegisterForm(this);
}

Form::~Form() {
    HidePopupsOf(this, true);
    UngrabPopup(this);
    // Destroying the widgets later can still change the focus, and the callback would then run on
    // a form that is partly gone.
    g_signal_handlers_disconnect_by_func(f_->window,
                                         reinterpret_cast<gpointer>(FormAccess::OnSetFocus), this);
    f_->modal = false;
    // Two owners are cleared: the key under which Release queues its Free, and the form itself for
    // calls queued by others. A release left waiting after a plain delete would call Free on a
    // dead object.
    RemoveAsyncCalls(&f_->releaseKey);
    RemoveAsyncCalls(this);
    UnregisterForm(this);
}

const std::string& Form::Caption() const {
    return f_->caption;
}

void Form::SetCaption(const std::string& caption) {
    f_->caption = caption;
    gtk_window_set_title(GTK_WINDOW(f_->window), caption.c_str());
}

void Form::SetClientSize(int width, int height) {
    SetBounds(Left(), Top(), width, height);
}

BorderStyle Form::GetBorderStyle() const {
    return f_->borderStyle;
}
void Form::SetBorderStyle(BorderStyle style) {
    f_->borderStyle = style;
    FormAccess::ApplyDecorations(this);
}
unsigned Form::GetBorderIcons() const {
    return f_->borderIcons;
}
void Form::SetBorderIcons(unsigned icons) {
    f_->borderIcons = icons;
    FormAccess::ApplyDecorations(this);
}
FormPosition Form::GetPosition() const {
    return f_->position;
}
void Form::SetPosition(FormPosition position) {
    f_->position = position;
}

WindowState Form::GetWindowState() const {
    return f_->state;
}
void Form::SetWindowState(WindowState state) {
    GtkWindow* w = GTK_WINDOW(f_->window);
    // Normal undoes both conditions, since a window can be minimized and maximized at once.
    switch (state) {
        case WindowState::Normal:
            gtk_window_deiconify(w);
            gtk_window_unmaximize(w);
            break;
        case WindowState::Minimized:
            gtk_window_iconify(w);
            break;
        case WindowState::Maximized:
            gtk_window_maximize(w);
            break;
    }
    // While the form is visible, OnWindowState records what the window manager really did. While
    // it is hidden the wish is stored here, and ApplyVisible carries it out at the next show.
    if (!Visible()) f_->state = state;
}

bool Form::ShowInTaskBar() const {
    return f_->showInTaskBar;
}
void Form::SetShowInTaskBar(bool show) {
    f_->showInTaskBar = show;
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(f_->window), !show);
}
bool Form::StayOnTop() const {
    return f_->stayOnTop;
}
void Form::SetStayOnTop(bool onTop) {
    f_->stayOnTop = onTop;
    gtk_window_set_keep_above(GTK_WINDOW(f_->window), onTop);
}

bool Form::AllowDropFiles() const {
    return f_->allowDropFiles;
}
void Form::SetAllowDropFiles(bool allow) {
    if (allow == f_->allowDropFiles) return;
    f_->allowDropFiles = allow;
    if (allow) {
        // With GTK_DEST_DEFAULT_ALL, GTK itself accepts the drag and fetches the data, so
        // drag-data-received is the only signal to handle.
        static GtkTargetEntry targets[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
        gtk_drag_dest_set(f_->window, GTK_DEST_DEFAULT_ALL, targets, 1, GDK_ACTION_COPY);
    } else {
        gtk_drag_dest_unset(f_->window);
    }
}

void Form::SetDefaultControl(Control* c) {
    f_->defaultControl = c;
    f_->defaultLife = c ? ControlAccess::Life(c) : std::weak_ptr<int>();
}
void Form::SetCancelControl(Control* c) {
    f_->cancelControl = c;
    f_->cancelLife = c ? ControlAccess::Life(c) : std::weak_ptr<int>();
}
Control* Form::DefaultControl() const {
    return FormAccess::Alive(f_->defaultControl, f_->defaultLife);
}
Control* Form::CancelControl() const {
    return FormAccess::Alive(f_->cancelControl, f_->cancelLife);
}

// A form already visible is only raised; OnShow does not run again.
void Form::Show() {
    if (Visible())
        Present();
    else
        SetVisible(true);
}

void Form::Hide() {
    SetVisible(false);
}

// OnShow runs before the window is mapped, so sizes and contents set there are in place when it
// first appears. The handler may also hide the form, so visibility is tested again after it.
void Form::ApplyVisible() {
    GtkWindow* w = GTK_WINDOW(f_->window);
    if (Visible()) {
        // Fitting comes before placing, so that centring uses the size already cut to the work
        // area. Until shownOnce is set ApplyBounds does not move the window; PlaceFirstTime makes
        // the first move.
        if (!f_->shownOnce) {
            if (!PopupParent()) FormAccess::FitWorkArea(this);
            f_->shownOnce = true;
            FormAccess::PlaceFirstTime(this);
        }
        Guarded([&] { DoShow(); });
        if (!Visible()) return;  // OnShow hid it again
        // OnShow may have sized it anew.
        if (!PopupParent() && f_->state == WindowState::Normal) FormAccess::FitWorkArea(this);
        // The default size serves a window that was never mapped, the resize one that was shown
        // before. GTK takes no size below 1, so an empty form asks for 1 by 1, an allocation that
        // ContainerAllocated ignores.
        gtk_window_set_default_size(w, std::max(Width(), 1), std::max(Height(), 1));
        gtk_window_resize(w, std::max(Width(), 1), std::max(Height(), 1));
        // A popup is decorated before it is mapped, while its type hint can still be set, and it
        // skips the maximize, minimize and present steps below.
        if (PopupParent()) {
            FormAccess::ApplyDecorations(this);
            ShowPopupGrabbed(this);
            return;
        }
        // Showing realizes the window, which lets the ApplyDecorations call after it reach the
        // caption buttons.
        gtk_widget_show(f_->window);
        FormAccess::ApplyDecorations(this);
        if (f_->state == WindowState::Maximized) gtk_window_maximize(w);
        if (f_->state == WindowState::Minimized) gtk_window_iconify(w);
        gtk_window_present(w);
    } else {
        // The form's popups and its own grab go first, so that no input stays tied to a window
        // that is off the screen. OnHide runs last, with the window already hidden.
        HidePopupsOf(this, false);
        UngrabPopup(this);
        gtk_widget_hide(f_->window);
        Guarded([&] { DoHide(); });
    }
}

// A fixed-size window follows the request of its client box, so that is updated too. A sizeable
// form gets no request here, because it would act as a minimum and keep the user from shrinking
// the window.
void Form::ApplyBounds() {
    GtkWindow* w = GTK_WINDOW(f_->window);
    if (f_->borderStyle != BorderStyle::Sizeable) UiBoxSetRequest(f_->client, Width(), Height());
    if (f_->shownOnce) gtk_window_move(w, Left(), Top());
    // Before it is mapped GTK 3 sizes a window by its default size.
    if (!gtk_widget_get_mapped(f_->window))
        gtk_window_set_default_size(w, std::max(Width(), 1), std::max(Height(), 1));
    gtk_window_resize(w, std::max(Width(), 1), std::max(Height(), 1));
}

void Form::ApplyParent(WinControl*) {}  // a form has no parent

// Takes over a size that came from outside, such as the user dragging the border. An allocation
// equal to the current size stops here, which also ends the echo of a resize made by ApplyBounds.
void Form::ContainerAllocated(int width, int height) {
    // A size the window manager gave us; ours until the toolkit answers.
    if (!Visible() || (width == Width() && height == Height())) return;
    if (width <= 1 && height <= 1) return;  // not yet really allocated
    BoundsFromToolkit(RectXYWH(Left(), Top(), width, height));
}

void Form::BoundsChanged() {
    if (OnChangeBounds) OnChangeBounds(this);
}

// The inner loop handles events until something ends the wait; the outer one then asks the
// handlers. If the close box is clicked, Close sets mrCancel and the inner loop ends. If
// CloseQuery refuses or OnClose answers None, the result goes back to mrNone and the wait starts
// over.
int Form::ShowModal() {
    Application& app = App();
    GtkWindow* w = GTK_WINDOW(f_->window);
    Form* owner = app.ActiveForm();
    if (!owner || owner == this || !owner->Visible()) owner = app.MainForm();
    if (owner && owner != this && owner->Visible())
        gtk_window_set_transient_for(w, GTK_WINDOW(owner->f_->window));
    gtk_window_set_modal(w, TRUE);
    f_->modal = true;
    f_->modalResult = mrNone;
    std::weak_ptr<int> life = ControlAccess::Life(this);
    Show();
    CloseAction action = CloseAction::Hide;
    for (;;) {
        // The iteration blocks until there is something to dispatch, and the conditions are tested
        // after each one. The life token comes first because the other tests read the form.
        while (!life.expired() && f_->modalResult == mrNone && !app.Terminated() && Visible())
            g_main_context_iteration(nullptr, TRUE);
        // A handler has deleted the form, so f_ and the window are gone and the cleanup below must
        // be skipped.
        if (life.expired()) return mrCancel;
        // Here the form is already hidden or the program is ending, so neither CloseQuery nor
        // OnClose is asked. A result set before is kept; only mrNone becomes mrCancel.
        if (app.Terminated() || !Visible()) {
            if (f_->modalResult == mrNone) f_->modalResult = mrCancel;
            break;
        }
        bool canClose = false;
        // Since canClose starts as false, a query that does not run to its end leaves the form
        // open.
        Guarded([&] { canClose = CloseQuery(); });
        if (life.expired()) return mrCancel;
        if (!canClose) {
            f_->modalResult = mrNone;
            continue;
        }
        // Reset in each round, because an earlier OnClose may have left it at None.
        action = CloseAction::Hide;
        Guarded([&] { DoClose(action); });
        if (life.expired()) return mrCancel;
        if (action == CloseAction::None) {
            f_->modalResult = mrNone;
            continue;
        }
        break;
    }
    // Copied before Hide, as OnHide runs in there and may set another result. The modal flag is
    // cleared first too, so that a Close from that handler takes the ordinary path. An action of
    // Minimize also ends with the form hidden.
    const int result = f_->modalResult;
    f_->modal = false;
    gtk_window_set_modal(w, FALSE);
    Hide();
    gtk_window_set_transient_for(w, nullptr);
    // The release is only queued, so the caller can still read values from the form right after
    // ShowModal returns.
    if (action == CloseAction::Free) Release();
    return result;
}

bool Form::Modal() const {
    return f_->modal;
}
int Form::ModalResult() const {
    return f_->modalResult;
}
void Form::SetModalResult(int result) {
    f_->modalResult = result;
}

void Form::Close() {
    // A result already chosen is kept, and closing again does not turn it into mrCancel. The
    // handlers are left to ShowModal, which would otherwise ask them a second time.
    if (f_->modal) {
        if (f_->modalResult == mrNone) f_->modalResult = mrCancel;
        return;
    }
    std::weak_ptr<int> life = ControlAccess::Life(this);
    // The query may have freed the form. The token is a local variable, so testing it touches no
    // member.
    if (!CloseQuery() || life.expired()) return;
    CloseAction action = CloseAction::Hide;
    DoClose(action);
    if (life.expired() || action == CloseAction::None) return;
    // Tested ahead of the switch, so for the main form any action but None terminates the
    // application, Minimize included.
    if (App().MainForm() == this) {
        App().Terminate();
        return;
    }
    switch (action) {
        case CloseAction::Hide:
            Hide();
            break;
        case CloseAction::Minimize:
            SetWindowState(WindowState::Minimized);
            break;
        case CloseAction::Free:
            Release();
            break;
        case CloseAction::None:
            break;
    }
}

// A repeated call replaces the entry that is waiting, so Free is queued once however often this is
// called.
void Form::Release() {
    RemoveAsyncCalls(&f_->releaseKey);
    QueueAsyncCall(&f_->releaseKey, [this] { Free(); });
}

// Needs a form created with new, and nothing may touch a member afterwards. The freeing flag turns
// a Free called from OnDestroy into a no-op; without it the form would be deleted twice.
void Form::Free() {
    if (f_->freeing) return;
    f_->freeing = true;
    RemoveAsyncCalls(&f_->releaseKey);
    Guarded([&] {
        if (OnDestroy) OnDestroy(this);
    });
    delete this;
}

bool Form::Active() const {
    return gtk_window_is_active(GTK_WINDOW(f_->window));
}

namespace {

// A window that is still not active a while after it was presented was
// refused the focus (a Wayland compositor gives it only with an activation
// token from the user's own action, never at another process's request): it
// then demands attention until it is activated. The timer holds its own
// reference, so a window destroyed meanwhile is only looked at, not touched.
gboolean MarkIfFocusRefused(gpointer data) {
    GtkWindow* w = GTK_WINDOW(data);
    if (gtk_widget_get_visible(GTK_WIDGET(w)) && !gtk_window_is_active(w))
        gtk_window_set_urgency_hint(w, TRUE);
    return G_SOURCE_REMOVE;
}

}  // namespace

void Form::Present() {
    // gtk_window_present would map a hidden window, bypassing the placing and OnShow in
    // ApplyVisible.
    if (!Visible()) return;
    GtkWindow* w = GTK_WINDOW(f_->window);
    gtk_window_present(w);
    // Each call starts its own one-shot timer. It is given the window and not the Form, so it may
    // fire after the form was deleted; g_object_unref drops the reference when the timer is
    // removed.
    g_timeout_add_full(G_PRIORITY_DEFAULT, kFocusRefusedAfterMs, MarkIfFocusRefused,
                       g_object_ref(w), g_object_unref);
}

bool Form::DemandsAttention() const {
    return gtk_window_get_urgency_hint(GTK_WINDOW(f_->window));
}

// Without a handler the answer is yes; a handler only has to clear canClose to refuse.
bool Form::CloseQuery() {
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    return canClose;
}

// The callers preset action to Hide, so a form without a handler is hidden and a handler changes
// only what it wants different.
void Form::DoClose(CloseAction& action) {
    if (OnClose) OnClose(this, action);
}

void Form::DoShow() {
    if (OnShow) OnShow(this);
}

void Form::DoHide() {
    if (OnHide) OnHide(this);
}

void Form::Activate() {
    if (OnActivate) OnActivate(this);
}

void Form::Deactivate() {
    if (OnDeactivate) OnDeactivate(this);
}

// Gives code outside this file a way to FormAccess, which is defined here. The type hint depends
// on popupParent, which none of the setters above changes.
void ApplyFormDecorations(Form* f) {
    FormAccess::ApplyDecorations(f);
}

}  // namespace ui
