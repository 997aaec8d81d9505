// The action interface of our objects: what a click does, the key that does
// it without moving there, and running it for a reader.
#include "ui/accessible_impl.h"

namespace vxacc {

namespace {

// The string must outlive the call: keep it with the object.
const gchar* Kept(gpointer obj, const char* key, const std::string& s) {
    // Storing under a key frees the string kept there before, so a result is valid until the next
    // call with that key on the same object. Name and key binding use different keys and do not
    // disturb each other.
    g_object_set_data_full(G_OBJECT(obj), key, g_strdup(s.c_str()), g_free);
    return static_cast<const gchar*>(g_object_get_data(G_OBJECT(obj), key));
}

// The shortcut of the object's action (its item's, for an item).
std::string ShortcutOf(AccData* d) {
    if (!ui::Alive(d)) return {};
    AccessibleInfo info = ui::DescribeOf(d->control);
    // An item index below 0 means the object stands for the control itself.
    if (d->item < 0) return info.shortcut;
    const ui::AccessibleItem* it = ItemOf(info, d->item);
    return it ? it->shortcut : std::string();
}

}  // namespace

// An empty name is how the functions below learn that there is no action: the control is gone, the
// item is no longer listed, or none was described. All items of a control share one action name.
std::string ActionNameOf(AccData* d) {
    if (!ui::Alive(d)) return {};
    AccessibleInfo info = ui::DescribeOf(d->control);
    if (d->item >= 0) return ItemOf(info, d->item) ? info.itemAction : std::string();
    return info.action;
}

gint vx_accessible_get_n_actions(AtkAction* a) {
    return ActionNameOf(DataOf(a)).empty() ? 0 : 1;
}

gboolean vx_accessible_do_action(AtkAction* a, gint i) {
    AccData* d = DataOf(a);
    // A name that is not empty also shows that the control is alive, which makes the use of
    // d->control below valid. Index 0 is the only action there is.
    if (i != 0 || ActionNameOf(d).empty()) return FALSE;
    ui::RunAction(d->control, d->item);
    return TRUE;
}

const gchar* vx_accessible_get_action_name(AtkAction* a, gint i) {
    if (i != 0) return nullptr;
    std::string name = ActionNameOf(DataOf(a));
    if (name.empty()) return nullptr;
    return Kept(a, "vx-action", name);
}

const gchar* vx_accessible_get_keybinding(AtkAction* a, gint i) {
    AccData* d = DataOf(a);
    // A shortcut without an action is not reported, as it would have nothing to run.
    if (i != 0 || ActionNameOf(d).empty()) return nullptr;
    const std::string binding = ui::KeyBindingOf(ShortcutOf(d));
    return binding.empty() ? nullptr : Kept(a, "vx-keys", binding);
}

void vx_accessible_action_init(AtkActionIface* iface) {
    iface->get_n_actions = vx_accessible_get_n_actions;
    iface->do_action = vx_accessible_do_action;
    iface->get_name = vx_accessible_get_action_name;
    iface->get_keybinding = vx_accessible_get_keybinding;
}

// The box versions reach the control through the widget, not through AccData. They cover the
// container alone; its items are objects with actions of their own.
gint vx_box_get_n_actions(AtkAction* a) {
    WinControl* owner = BoxOwnerOf(a);
    return owner && !ui::DescribeOf(owner).action.empty() ? 1 : 0;
}

gboolean vx_box_do_action(AtkAction* a, gint i) {
    WinControl* owner = BoxOwnerOf(a);
    if (i != 0 || !owner || ui::DescribeOf(owner).action.empty()) return FALSE;
    // The -1 stands for the control itself, as in AccData's item.
    ui::RunAction(owner, -1);
    return TRUE;
}

const gchar* vx_box_get_action_name(AtkAction* a, gint i) {
    WinControl* owner = BoxOwnerOf(a);
    if (i != 0 || !owner) return nullptr;
    const std::string name = ui::DescribeOf(owner).action;
    if (name.empty()) return nullptr;
    return Kept(a, "vx-action", name);
}

const gchar* vx_box_get_keybinding(AtkAction* a, gint i) {
    WinControl* owner = BoxOwnerOf(a);
    if (i != 0 || !owner) return nullptr;
    const AccessibleInfo info = ui::DescribeOf(owner);
    const std::string binding = ui::KeyBindingOf(info.shortcut);
    if (info.action.empty() || binding.empty()) return nullptr;
    return Kept(a, "vx-keys", binding);
}

void vx_box_accessible_action_init(AtkActionIface* iface) {
    iface->get_n_actions = vx_box_get_n_actions;
    iface->do_action = vx_box_do_action;
    iface->get_name = vx_box_get_action_name;
    iface->get_keybinding = vx_box_get_keybinding;
}

}  // namespace vxacc

namespace ui {

// For example "Ctrl+S" becomes ";;Ctrl+S", with the first two fields empty.
std::string KeyBindingOf(const std::string& shortcut) {
    // No mnemonics (nothing is underlined) and no key sequence to reach
    // the control: only the shortcut part.
    return shortcut.empty() ? std::string() : ";;" + shortcut;
}

void Control::SetShortcut(const std::string& accelerator) {
    // Setting the same shortcut again causes no change report.
    if (accelerator == shortcut_) return;
    shortcut_ = accelerator;
    AccessibleChanged(*this);
}

}  // namespace ui
