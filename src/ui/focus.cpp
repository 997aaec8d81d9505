// The keyboard focus and the keys of a form's window.
//
// A windowed control has the focus when its focus widget is its window's
// focus widget. A graphic control has it when its parent's container widget
// has it and names it as its focusChild; the container then takes the keys
// for it. Focus rings are a form's state: shown after keyboard use, hidden
// at a mouse press.
//
// Key routing of a form's window (before GTK's own handling, which a TRUE
// stops):
//   key press / release   effect
//   any                   form's KeyDown when KeyPreview; then the focused
//                         control's (a graphic child's, else its container's);
//                         a swallowed key (0) ends here
//   menu key, Shift+F10   the focused control's popup menu
//   Tab, Shift+Tab        the focus moves through the tab order (never a tab
//                         character in a memo)
//   Enter, Space          a focused graphic control is clicked
//   Enter                 the default control (not in a memo, no Ctrl/Alt)
//   Escape                the cancel control
//   an arrow on a box     swallowed: GTK would move the focus to another widget
#include <algorithm>

#include "ui/exception.h"
#include "ui/form.h"
#include "ui/internal.h"
#include "ui/popupmenu.h"

namespace ui {
namespace {

std::function<void(Control*)> gFocusListener;

GtkWidget* BoxOf(const WinControl& c) {
    return c.GetImpl()->container;
}

// Tab order among siblings: an explicit order first, then reading order.
bool TabsBefore(const Control* a, const Control* b) {
    const bool ea = a->TabOrder() >= 0, eb = b->TabOrder() >= 0;
    if (ea != eb) return ea;
    if (ea) return a->TabOrder() < b->TabOrder();
    if (a->Top() != b->Top()) return a->Top() < b->Top();
    return a->Left() < b->Left();
}

void CollectTabStops(const WinControl& w, std::vector<Control*>& out) {
    std::vector<Control*> kids = w.Controls();
    std::stable_sort(kids.begin(), kids.end(), TabsBefore);
    for (Control* c : kids) {
        if (!c->Visible() || !c->Enabled() || dynamic_cast<Form*>(c)) continue;
        if (c->CanFocus()) out.push_back(c);
        if (c->IsWindowed()) CollectTabStops(static_cast<const WinControl&>(*c), out);
    }
}

bool IsTextWidget(GtkWidget* w) {
    return w && (GTK_IS_TEXT_VIEW(w) || GTK_IS_ENTRY(w));
}

// The menu key and Shift+F10: the popup menu of the focused control (or of
// its nearest ancestor with one), below its top left corner.
bool ShowMenuOf(Control* c) {
    for (Control* m = c; m; m = m->Parent()) {
        if (PopupMenu* menu = m->GetPopupMenu()) {
            const Point p = c->ClientToScreen({std::min(8, c->Width()), std::min(8, c->Height())});
            menu->Popup(p.X, p.Y, c);
            return true;
        }
    }
    return false;
}

bool IsArrow(int key) {
    return key == kKeyLeft || key == kKeyRight || key == kKeyUp || key == kKeyDown;
}

}  // namespace

void SetFocusListener(std::function<void(Control*)> listener) {
    gFocusListener = std::move(listener);
}

bool Control::CanFocus() const {
    return false;
}

bool GraphicControl::CanFocus() const {
    return TabStop() && Parent() && IsVisible() && IsEnabled();
}

bool WinControl::CanFocus() const {
    GtkWidget* fw = impl_->focusWidget;
    return fw && gtk_widget_get_can_focus(fw) && IsVisible() && IsEnabled();
}

bool CustomControl::CanFocus() const {
    return TabStop() && WinControl::CanFocus();
}

bool Form::CanFocus() const {
    return Visible();
}

void Control::SetTabStop(bool t) {
    if (t == tabStop_) return;
    tabStop_ = t;
    ApplyTabStop();
}

void CustomControl::ApplyTabStop() {
    if (GtkWidget* fw = GetImpl()->focusWidget) gtk_widget_set_can_focus(fw, TabStop());
}

bool Control::Focused() const {
    if (!IsWindowed()) {
        if (!parent_ || parent_->impl_->focusChild != this) return false;
        GtkWidget* box = BoxOf(*parent_);
        return box && gtk_widget_has_focus(box);
    }
    const WinControl::Impl* im = static_cast<const WinControl*>(this)->GetImpl();
    return im->focusWidget && gtk_widget_has_focus(im->focusWidget) && !im->focusChild;
}

void Control::SetFocus() {
    if (auto* f = dynamic_cast<Form*>(this)) {
        f->Present();
        return;
    }
    if (!CanFocus()) return;
    GtkWidget* target = nullptr;
    if (IsWindowed()) {
        auto* self = static_cast<WinControl*>(this);
        self->impl_->focusChild = nullptr;
        target = self->impl_->focusWidget;
    } else {
        parent_->impl_->focusChild = this;
        target = BoxOf(*parent_);
        // The container holds the focus for its graphic children.
        if (target) gtk_widget_set_can_focus(target, TRUE);
    }
    if (target) gtk_widget_grab_focus(target);
    // Moving between two children of one container changes no GTK focus.
    if (Form* f = ParentForm()) NoteFocusChange(f);
}

bool Control::ShowsFocusRing() const {
    Form* f = ParentForm();
    return f && f->FocusRingVisible() && f->ActiveControl() == this;
}

void Control::DoEnter() {
    Invalidate();
    if (OnEnter) OnEnter(this);
}

void Control::DoExit() {
    Invalidate();
    if (OnExit) OnExit(this);
}

// ---------------------------------------------------------------- Form

Control* Form::ActiveControl() const {
    GtkWidget* fw = gtk_window_get_focus(GTK_WINDOW(NativeWidget(*this)));
    Control* c = fw ? ControlOfWidget(fw) : nullptr;
    if (!c) return nullptr;
    if (c->IsWindowed()) {
        Control* child = static_cast<WinControl*>(c)->GetImpl()->focusChild;
        if (child && child->CanFocus()) return child;
    }
    return c == this ? nullptr : c;
}

std::vector<Control*> Form::TabOrderList() const {
    std::vector<Control*> out;
    CollectTabStops(*this, out);
    return out;
}

bool Form::SelectNext(bool forward) {
    const std::vector<Control*> stops = TabOrderList();
    if (stops.empty()) return false;
    const auto n = static_cast<std::ptrdiff_t>(stops.size());
    const auto it = std::find(stops.begin(), stops.end(), ActiveControl());
    std::ptrdiff_t i = 0;
    if (it == stops.end())
        i = forward ? 0 : n - 1;
    else
        i = ((it - stops.begin()) + (forward ? 1 : n - 1)) % n;
    std::weak_ptr<int> life = ControlAccess::Life(this);
    GetImpl()->tabDirection = forward ? 1 : -1;
    stops[static_cast<std::size_t>(i)]->SetFocus();
    if (!life.expired()) GetImpl()->tabDirection = 0;
    return true;
}

int Form::TabDirection() const {
    return GetImpl()->tabDirection;
}

bool Form::FocusFromPointer() const {
    GdkEvent* e = gtk_get_current_event();
    if (!e) return false;
    const GdkEventType t = e->type;
    gdk_event_free(e);
    return t == GDK_BUTTON_PRESS || t == GDK_2BUTTON_PRESS || t == GDK_3BUTTON_PRESS ||
           t == GDK_TOUCH_BEGIN;
}

bool Form::FocusRingVisible() const {
    return GetImpl()->focusRingVisible;
}

void Form::SetFocusRingVisible(bool visible) {
    Impl* im = GetImpl();
    if (visible == im->focusRingVisible) return;
    im->focusRingVisible = visible;
    // Native widgets draw their own focus only in a window that shows it.
    gtk_window_set_focus_visible(GTK_WINDOW(NativeWidget(*this)), visible);
    if (Control* c = ActiveControl()) {
        c->Invalidate();
        if (c->Parent()) c->Parent()->Invalidate();  // an edit's ring is its panel's
    }
}

// ---------------------------------------------------------------- routing

void NoteFocusChange(Form* form) {
    WinControl::Impl* im = form->GetImpl();
    Control* now = form->ActiveControl();
    Control* was = im->lastFocusLife.expired() ? nullptr : im->lastFocus;
    if (now == was) return;
    im->lastFocus = now;
    im->lastFocusLife = now ? ControlAccess::Life(now) : std::weak_ptr<int>();
    std::weak_ptr<int> formLife = ControlAccess::Life(form);
    auto tell = [&](Control* c, bool enter) {
        if (!c) return;
        std::weak_ptr<int> life = ControlAccess::Life(c);
        Guarded([&] {
            if (enter)
                ControlAccess::Enter(c);
            else
                ControlAccess::Exit(c);
        });
        if (!life.expired() && c->Parent()) c->Parent()->Invalidate();
    };
    tell(was, false);
    if (formLife.expired()) return;
    if (now && !im->lastFocusLife.expired() && im->lastFocus == now) tell(now, true);
    if (formLife.expired()) return;
    if (gFocusListener) Guarded([&] { gFocusListener(form->ActiveControl()); });
}

void NoteMousePress(Control* c) {
    if (Form* f = c ? c->ParentForm() : nullptr) f->SetFocusRingVisible(false);
}

gboolean FormKeyEvent(Form* f, GtkWidget* window, GdkEventKey* e) {
    int key = VirtualKeyOf(e);
    if (key == 0) return FALSE;
    const bool down = e->type == GDK_KEY_PRESS;
    const ShiftState s = ShiftFromState(e->state);
    std::weak_ptr<int> formLife = ControlAccess::Life(f);
    auto send = [&](Control* c) {
        Guarded([&] {
            if (down)
                ControlAccess::KeyDown(c, key, s);
            else
                ControlAccess::KeyUp(c, key, s);
        });
    };
    GtkWidget* fw = gtk_window_get_focus(GTK_WINDOW(window));
    const bool inText = IsTextWidget(fw);
    if (down && (!inText || key == kKeyTab)) f->SetFocusRingVisible(true);
    if (f->KeyPreview) {
        send(f);
        if (formLife.expired() || key == 0) return TRUE;
    }
    Control* fc = f->ActiveControl();
    if (!fc && fw) fc = ControlOfWidget(fw);  // the form's own client
    if (fc && (fc != f || !f->KeyPreview)) {
        std::weak_ptr<int> life = ControlAccess::Life(fc);
        send(fc);
        if (formLife.expired() || key == 0) return TRUE;
        if (life.expired()) fc = nullptr;
    }
    if (!down) return FALSE;
    if (f->KeyPreview && f->OnUTF8KeyPress && !Has(s, ShiftState::Ctrl | ShiftState::Alt)) {
        const gunichar ch = gdk_keyval_to_unicode(e->keyval);
        if (ch && g_unichar_isgraph(ch)) {
            char buf[8] = {};
            g_unichar_to_utf8(ch, buf);
            Guarded([&] { f->OnUTF8KeyPress(f, buf); });
            if (formLife.expired()) return TRUE;
        }
    }
    if (fc && (key == kKeyApps || (key == kKeyF1 + 9 && s == ShiftState::Shift)) && ShowMenuOf(fc))
        return TRUE;
    if (key == kKeyTab && !Has(s, ShiftState::Alt)) {
        f->SelectNext(!Has(s, ShiftState::Shift));
        return TRUE;
    }
    if ((key == kKeyReturn || key == kKeySpace) && fc && !fc->IsWindowed() &&
        !Has(s, ShiftState::Ctrl | ShiftState::Alt)) {
        Guarded([&] { ControlAccess::Click(fc); });
        return TRUE;
    }
    const bool inMemo = fw && GTK_IS_TEXT_VIEW(fw);
    Control* target = nullptr;
    if (key == kKeyReturn && !inMemo && !Has(s, ShiftState::Ctrl | ShiftState::Alt))
        target = f->DefaultControl();
    if (key == kKeyEscape) target = f->CancelControl();
    if (target && target->IsVisible() && target->IsEnabled()) {
        Guarded([&] { ControlAccess::Click(target); });
        return TRUE;
    }
    return IsArrow(key) && fw && IsUiBox(fw) ? TRUE : FALSE;
}

}  // namespace ui
