#include "ui/popupmenu.h"

#include <gtk/gtk.h>

#include <unordered_set>

#include "ui/exception.h"
#include "ui/internal.h"

namespace ui {

struct PopupMenu::Impl {
    GtkWidget* menu = nullptr;
    Control* component = nullptr;
    std::weak_ptr<int> componentLife;
    int x = 0, y = 0;
};

MenuItem* MenuItem::Add(const std::string& caption, std::function<void(MenuItem*)> onClick) {
    auto item = std::make_unique<MenuItem>();
    item->Caption = caption;
    item->OnClick = std::move(onClick);
    item->menu_ = menu_;
    items_.push_back(std::move(item));
    return items_.back().get();
}

MenuItem* MenuItem::Find(const std::string& caption) {
    for (auto& i : items_) {
        if (i->Caption == caption) return i.get();
        if (MenuItem* m = i->Find(caption)) return m;
    }
    return nullptr;
}

void MenuItem::Click() {
    if (Enabled && OnClick) OnClick(this);
}

namespace {

// The menus that exist, so a deferred choice finds out whether its item is gone.
std::unordered_set<PopupMenu*>& LiveMenus() {
    static std::unordered_set<PopupMenu*> menus;
    return menus;
}

bool Holds(const MenuItem& parent, const MenuItem* item) {
    for (const auto& i : parent.Items())
        if (i.get() == item || Holds(*i, item)) return true;
    return false;
}

// The choice runs once the activation has returned: a screen reader's action
// activates the item inside its call, and a modal window opened there would
// hold the reader's reply and with it every other call of the reader.
void OnActivate(GtkMenuItem*, gpointer data) {
    auto* item = static_cast<MenuItem*>(data);
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer p) -> gboolean {
            auto* chosen = static_cast<MenuItem*>(p);
            for (PopupMenu* m : LiveMenus())
                if (Holds(m->Items(), chosen)) {
                    Guarded([&] { chosen->Click(); });
                    break;
                }
            return G_SOURCE_REMOVE;
        },
        item, nullptr);
}

GtkWidget* BuildMenu(const MenuItem& parent) {
    GtkWidget* menu = gtk_menu_new();
    for (const auto& item : parent.Items()) {
        if (!item->Visible) continue;
        GtkWidget* w;
        if (item->IsSeparator()) {
            w = gtk_separator_menu_item_new();
        } else {
            w = gtk_menu_item_new_with_label(item->Caption.c_str());
            gtk_widget_set_sensitive(w, item->Enabled);
            if (!item->Items().empty())
                gtk_menu_item_set_submenu(GTK_MENU_ITEM(w), BuildMenu(*item));
            else
                g_signal_connect(w, "activate", G_CALLBACK(OnActivate), item.get());
        }
        gtk_widget_show(w);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), w);
    }
    return menu;
}

}  // namespace

PopupMenu::PopupMenu() : impl_(std::make_unique<Impl>()) {
    root_.menu_ = this;
    LiveMenus().insert(this);
}

PopupMenu::~PopupMenu() {
    LiveMenus().erase(this);
    if (impl_->menu) gtk_widget_destroy(impl_->menu);
}

Control* PopupMenu::PopupComponent() const {
    return impl_->componentLife.expired() ? nullptr : impl_->component;
}

bool PopupMenu::IsShown() const {
    return impl_->menu && gtk_widget_get_visible(impl_->menu);
}

void PopupMenu::Close() {
    if (impl_->menu) gtk_menu_popdown(GTK_MENU(impl_->menu));
}

// The window a menu opened on the component pops up from.
static GdkWindow* AnchorOf(Control* component) {
    if (component) {
        GtkWidget* w = PaintWidget(*component);
        if (w) w = gtk_widget_get_toplevel(w);
        if (w && gtk_widget_get_realized(w)) return gtk_widget_get_window(w);
    }
    return gdk_screen_get_root_window(gdk_screen_get_default());
}

// The event a menu opens on: the press being handled (GTK's current event),
// else one made for the pointer where it is now (a queued call), so that GTK
// has a device and a position to grab and place with.
static GdkEvent* TriggerOn(GdkWindow* anchor) {
    if (GdkEvent* ev = gtk_get_current_event()) return ev;
    GdkDevice* pointer =
        gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(anchor)));
    double x = 0, y = 0;
    gdk_window_get_device_position_double(anchor, pointer, &x, &y, nullptr);
    GdkEvent* ev = gdk_event_new(GDK_BUTTON_PRESS);
    ev->button.window = GDK_WINDOW(g_object_ref(anchor));
    ev->button.send_event = TRUE;
    ev->button.time = GDK_CURRENT_TIME;
    ev->button.x = x;
    ev->button.y = y;
    ev->button.button = 3;
    gdk_event_set_device(ev, pointer);
    return ev;
}

static void Show(PopupMenu* self, PopupMenu::Impl* impl, MenuItem& root, Control* component,
                 bool atPoint) {
    impl->component = component;
    impl->componentLife = component ? ControlAccess::Life(component) : std::weak_ptr<int>();
    if (self->OnPopup) self->OnPopup(self);
    if (impl->menu) gtk_widget_destroy(impl->menu);
    impl->menu = BuildMenu(root);
    GdkWindow* anchor = AnchorOf(component);
    GdkEvent* trigger = TriggerOn(anchor);
    if (atPoint) {
        // A screen point, as a rectangle on the window it lies over: the menu
        // is then a popup of that window (what Wayland allows), placed by GTK.
        int ox = 0, oy = 0;
        gdk_window_get_origin(anchor, &ox, &oy);
        const GdkRectangle at{impl->x - ox, impl->y - oy, 1, 1};
        gtk_menu_popup_at_rect(GTK_MENU(impl->menu), anchor, &at, GDK_GRAVITY_NORTH_WEST,
                               GDK_GRAVITY_NORTH_WEST, trigger);
    } else {
        gtk_menu_popup_at_pointer(GTK_MENU(impl->menu), trigger);
    }
    gdk_event_free(trigger);
}

void PopupMenu::Popup(int screenX, int screenY, Control* component) {
    impl_->x = screenX;
    impl_->y = screenY;
    Show(this, impl_.get(), root_, component, true);
}

void PopupMenu::PopupAtPointer(Control* component, unsigned, unsigned) {
    // GTK 3 takes the press from its current event, not from button and time.
    Show(this, impl_.get(), root_, component, false);
}

bool ShowContextMenu(Control* target, guint button, guint32 time) {
    for (Control* c = target; c; c = c->Parent()) {
        if (PopupMenu* m = c->GetPopupMenu()) {
            m->PopupAtPointer(target, button, time);
            return true;
        }
    }
    return false;
}

}  // namespace ui
