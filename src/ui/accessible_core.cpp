// The registry of ATK objects and what a control's description says of its
// states, origin and action.
#include "ui/accessible_impl.h"

#include <algorithm>

#include "ui/exception.h"
#include "ui/form.h"
#include "ui/picture.h"

namespace ui {

// Translates what a control says of itself into ATK's terms and holds the registry the other
// accessibility code works on. DescribeOf gathers a control's AccessibleInfo, StatesOf combines it
// with the live control into StateBit flags, and AddStates spreads those flags over an
// AtkStateSet. The same flags go into snapshots, so later refreshes can compare them. Actions run
// in the other direction, from a reader to the control, by way of an idle callback.
AtkRole ToAtk(AccRole r) {
    switch (r) {
        case AccRole::Default:
        case AccRole::Panel:
            return ATK_ROLE_PANEL;
        case AccRole::PushButton:
            return ATK_ROLE_PUSH_BUTTON;
        case AccRole::ToggleButton:
            return ATK_ROLE_TOGGLE_BUTTON;
        case AccRole::Link:
            return ATK_ROLE_LINK;
        case AccRole::Label:
            return ATK_ROLE_LABEL;
        case AccRole::List:
            return ATK_ROLE_LIST;
        case AccRole::ListItem:
            return ATK_ROLE_LIST_ITEM;
        case AccRole::ScrollBar:
            return ATK_ROLE_SCROLL_BAR;
        case AccRole::Menu:
            return ATK_ROLE_MENU;
        case AccRole::MenuItem:
            return ATK_ROLE_MENU_ITEM;
        case AccRole::CheckMenuItem:
            return ATK_ROLE_CHECK_MENU_ITEM;
        case AccRole::Image:
            return ATK_ROLE_IMAGE;
        case AccRole::Text:
            return ATK_ROLE_TEXT;
        case AccRole::StatusBar:
            return ATK_ROLE_STATUSBAR;
        case AccRole::Separator:
            return ATK_ROLE_SEPARATOR;
    }
    return ATK_ROLE_PANEL;
}

// Built on the first call, so it does not depend on the order in which static objects are
// initialised.
Registry& Reg() {
    static Registry r;
    return r;
}

AccessibleInfo DescribeOf(const Control* c) {
    AccessibleInfo info;
    if (!c) return info;
    Guarded([&] { c->Describe(info); });
    // A shortcut set by Describe wins; the control's own only fills a blank.
    if (info.shortcut.empty()) info.shortcut = c->Shortcut();
    const bool shown = PopupShownAt(c);
    // A popup showing now counts even if the control never declared one: HasPopup() false with
    // shown true still gives hasPopup, expandable and expanded.
    if (c->HasPopup() || shown) info.hasPopup = info.expandable = true;
    if (shown) info.expanded = true;
    return info;
}

// A weak_ptr that was never assigned counts as expired, so an announcer, which has no control, is
// not alive either.
bool Alive(const AccData* d) {
    return d && d->control && !d->life.expired();
}

unsigned StatesOf(const Control* c, const AccessibleInfo& info, GtkWidget* box) {
    unsigned s = 0;
    if (c->IsEnabled()) s |= kEnabled;
    if (c->Visible()) s |= kVisible;
    if (c->IsVisible() && box && gtk_widget_get_mapped(box)) s |= kShowing;
    if (info.focusable) s |= kFocusable;
    // Focus implies focusable: a focused control whose info says otherwise still gets 16 | 8 = 24.
    if (c->Focused() || info.focused) s |= kFocused | kFocusable;
    if (info.checkable && info.checked) s |= kChecked;
    if (info.expandable && info.expanded) s |= kExpanded;
    return s;
}

// Checkable, expandable and has-popup have no StateBit, so they are taken from info directly.
void AddStates(AtkStateSet* set, unsigned s, const AccessibleInfo& info) {
    if (s & kEnabled) {
        atk_state_set_add_state(set, ATK_STATE_ENABLED);
        atk_state_set_add_state(set, ATK_STATE_SENSITIVE);
    }
    if (s & kVisible) atk_state_set_add_state(set, ATK_STATE_VISIBLE);
    if (s & kShowing) atk_state_set_add_state(set, ATK_STATE_SHOWING);
    if (s & kFocusable) atk_state_set_add_state(set, ATK_STATE_FOCUSABLE);
    if (s & kFocused) atk_state_set_add_state(set, ATK_STATE_FOCUSED);
    if (info.checkable) atk_state_set_add_state(set, ATK_STATE_CHECKABLE);
    if (s & kChecked) atk_state_set_add_state(set, ATK_STATE_CHECKED);
    if (info.expandable) atk_state_set_add_state(set, ATK_STATE_EXPANDABLE);
    if (s & kExpanded) atk_state_set_add_state(set, ATK_STATE_EXPANDED);
    if (info.hasPopup) atk_state_set_add_state(set, ATK_STATE_HAS_POPUP);
}

// The graphic children a container shows readers, bottom first.
std::vector<Control*> ShownGraphics(const WinControl* w) {
    std::vector<Control*> out;
    if (!w) return out;
    // Positions in this list become child indexes in ObjectOf and RefreshBox, so both must use
    // this same filter and order.
    for (Control* c : w->Controls())
        if (!c->IsWindowed() && c->Visible()) out.push_back(c);
    return out;
}

// Runs a reader's action once its call has returned: a click may open a
// modal window, whose nested loop must not hold the reader's reply.
void RunAction(Control* c, int item) {
    // The raw pointer may be used only while life has not expired, as the control can be destroyed
    // before the idle callback runs.
    struct Job {
        Control* c;
        std::weak_ptr<int> life;
        int item;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer p) -> gboolean {
            std::unique_ptr<Job> job(static_cast<Job*>(p));
            // The life test must come first, because IsEnabled() already dereferences the control.
            // Enabledness is judged when the action runs, not when it was asked for.
            if (!job->life.expired() && job->c->IsEnabled())
                Guarded([&] { job->c->AccessibleAction(job->item); });
            return G_SOURCE_REMOVE;
        },
        new Job{c, ControlAccess::Life(c), item}, nullptr);
}

// Screen position of control coordinates (0, 0) of c; false before realize.
bool ScreenOrigin(const Control& c, int& x, int& y) {
    GtkWidget* box =
        c.IsWindowed() ? PaintWidget(c) : (c.Parent() ? PaintWidget(*c.Parent()) : nullptr);
    if (!box || !gtk_widget_get_realized(box)) return false;
    GdkWindow* win = gtk_widget_get_window(box);
    if (!win) return false;
    gdk_window_get_origin(win, &x, &y);
    // A graphic control has no window, so its offset is added to its parent's origin: 300, 200
    // with Left 12 and Top 8 gives 312, 208.
    if (!c.IsWindowed()) {
        x += c.Left();
        y += c.Top();
    }
    return true;
}

// Gives the origin of the window around c, without c's own offset; subtracting it from
// ScreenOrigin's result gives window-relative coordinates.
bool ToplevelOrigin(const Control& c, int& x, int& y) {
    GtkWidget* box =
        c.IsWindowed() ? PaintWidget(c) : (c.Parent() ? PaintWidget(*c.Parent()) : nullptr);
    if (!box) return false;
    GtkWidget* top = gtk_widget_get_toplevel(box);
    if (!top || !gtk_widget_get_window(top)) return false;
    gdk_window_get_origin(gtk_widget_get_window(top), &x, &y);
    return true;
}

}  // namespace ui
