// ATK objects of our controls: the container widget's accessible (which adds
// the graphic children), one object per graphic control and per item, change
// reports and announcements.
#include "ui/accessible.h"

#include "ui/accessible_impl.h"

#include <atk/atk.h>
#include <gtk/gtk-a11y.h>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "ui/exception.h"
#include "ui/form.h"
#include "ui/internal.h"
#include "ui/picture.h"

namespace vxacc {

// Declared ahead because the type macros below name these functions before they are defined.
void vx_accessible_component_init(AtkComponentIface* iface);
void vx_accessible_action_init(AtkActionIface* iface);
void vx_text_accessible_text_init(AtkTextIface* iface);
void vx_box_accessible_action_init(AtkActionIface* iface);
void vx_value_accessible_value_init(AtkValueIface* iface);

GType vx_accessible_get_type();
GType vx_text_accessible_get_type();
GType vx_box_accessible_get_type();

// The text and value types derive from this one, so they inherit its AccData, its finalizer and
// its AtkObject methods, and add one interface each.
G_DEFINE_TYPE_WITH_CODE(VxAccessible, vx_accessible, GTK_TYPE_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, vx_accessible_component_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, vx_accessible_action_init))
G_DEFINE_TYPE_WITH_CODE(VxTextAccessible, vx_text_accessible, vx_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, vx_text_accessible_text_init))
G_DEFINE_TYPE_WITH_CODE(VxValueAccessible, vx_value_accessible, vx_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_VALUE, vx_value_accessible_value_init))
// Containers read out text too: a text view is one.
G_DEFINE_TYPE_WITH_CODE(VxBoxAccessible, vx_box_accessible, GTK_TYPE_CONTAINER_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, vx_box_accessible_action_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, vx_text_accessible_text_init))

AccData* DataOf(gpointer obj) {
    // The check also holds for the derived text and value types. A box accessible has no AccData
    // and gives nullptr.
    return G_TYPE_CHECK_INSTANCE_TYPE(obj, vx_accessible_get_type())
               ? reinterpret_cast<VxAccessible*>(obj)->data
               : nullptr;
}

WinControl* BoxOwnerOf(gpointer obj) {
    // The widget pointer is null once the widget is gone, so callers have to expect a box without
    // an owner.
    GtkWidget* w = gtk_accessible_get_widget(GTK_ACCESSIBLE(obj));
    return w ? ui::UiBoxOwner(w) : nullptr;
}

// The item's record, or nullptr when the item is no longer there.
const ui::AccessibleItem* ItemOf(const AccessibleInfo& info, int i) {
    // Objects keep an item's index while the list is described anew for each call, so an index can
    // point past the end. The result points into info and must not be used after info is gone.
    if (i < 0 || i >= static_cast<int>(info.items.size())) return nullptr;
    return &info.items[static_cast<std::size_t>(i)];
}

// The type macros require these functions. They stay empty because GObject runs the base type's
// init first, which has already made the AccData.
void vx_text_accessible_init(VxTextAccessible*) {}
void vx_text_accessible_class_init(VxTextAccessibleClass*) {}
void vx_value_accessible_init(VxValueAccessible*) {}
void vx_value_accessible_class_init(VxValueAccessibleClass*) {}

// ---- one object per graphic control, item or announcer

void vx_accessible_init(VxAccessible* self) {
    self->data = new AccData();
}

void vx_accessible_finalize(GObject* obj) {
    auto* self = reinterpret_cast<VxAccessible*>(obj);
    if (self->data) {
        for (AtkObject* item : self->data->items) g_object_unref(item);
        // The snapshots are keyed by address. An entry left behind could be taken for that of a
        // later object allocated at the same place.
        ui::Reg().last.erase(ATK_OBJECT(obj));
        delete self->data;
        self->data = nullptr;
    }
    // Chaining up comes last, since the parent finalizers release the rest of the instance.
    G_OBJECT_CLASS(vx_accessible_parent_class)->finalize(obj);
}

// Describes the control afresh at each call, so nothing here goes stale. A control that is gone
// gives an empty description: no name, no items, the default role.
AccessibleInfo InfoOf(AccData* d) {
    if (!ui::Alive(d)) return {};
    return ui::DescribeOf(d->control);
}

// The name comes from one of three places: a fixed text for the announcer, the item's record for
// an item, otherwise the control. An item that has disappeared has an empty name. The pointer
// returned is valid until the next call on the same object, when replacing "vx-name" frees the old
// copy.
const gchar* vx_accessible_get_name(AtkObject* obj) {
    AccData* d = DataOf(obj);
    if (d && d->announcer) return "Състояние";
    AccessibleInfo info = InfoOf(d);
    std::string name = info.name;
    if (d && d->item >= 0) {
        const ui::AccessibleItem* it = ItemOf(info, d->item);
        name = it ? it->name : std::string();
    }
    // The string must outlive the call: keep it with the object.
    g_object_set_data_full(G_OBJECT(obj), "vx-name", g_strdup(name.c_str()), g_free);
    return static_cast<const gchar*>(g_object_get_data(G_OBJECT(obj), "vx-name"));
}

const gchar* vx_accessible_get_description(AtkObject* obj) {
    AccData* d = DataOf(obj);
    // Only a control as a whole has a description; items and the announcer give an empty string.
    if (!d || d->item >= 0 || d->announcer) return "";
    AccessibleInfo info = InfoOf(d);
    g_object_set_data_full(G_OBJECT(obj), "vx-desc", g_strdup(info.description.c_str()), g_free);
    return static_cast<const gchar*>(g_object_get_data(G_OBJECT(obj), "vx-desc"));
}

AtkRole vx_accessible_get_role(AtkObject* obj) {
    AccData* d = DataOf(obj);
    if (d && d->announcer) return ATK_ROLE_STATUSBAR;
    AccessibleInfo info = InfoOf(d);
    if (d && d->item >= 0) {
        const ui::AccessibleItem* it = ItemOf(info, d->item);
        // An item that has disappeared still has to answer, as a reader may hold its object longer
        // than the control lists it.
        return it ? ui::ToAtk(it->role) : ATK_ROLE_UNKNOWN;
    }
    return ui::ToAtk(info.role);
}

// Builds a new set that the caller owns. The announcer stands for no control, so it is answered
// before the Alive test, which would otherwise decide its state.
AtkStateSet* vx_accessible_ref_state_set(AtkObject* obj) {
    AtkStateSet* set = atk_state_set_new();
    AccData* d = DataOf(obj);
    if (d && d->announcer) {
        atk_state_set_add_state(set, ATK_STATE_VISIBLE);
        atk_state_set_add_state(set, ATK_STATE_SHOWING);
        return set;
    }
    if (!ui::Alive(d)) {
        // Defunct tells a reader to drop the object; it is used for a control that is gone and,
        // below, for an item no longer listed.
        atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
        return set;
    }
    AccessibleInfo info = ui::DescribeOf(d->control);
    Control* c = d->control;
    // A graphic control has no widget of its own and is painted on its parent's, so the parent's
    // widget is the one to ask.
    GtkWidget* box = c->IsWindowed() ? ui::PaintWidget(*c) : ui::PaintWidget(*c->Parent());
    if (d->item >= 0) {
        const ui::AccessibleItem* it = ItemOf(info, d->item);
        if (!it) {
            atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
            return set;
        }
        // An item shares only these three states with its control. Focus, selection and check
        // marks are its own and come from its record below.
        unsigned s = ui::StatesOf(c, info, box) & (ui::kEnabled | ui::kVisible | ui::kShowing);
        if (!it->enabled) s &= ~ui::kEnabled;
        // An empty description is passed so that the control's own flags, such as checkable or
        // expandable, are not handed on to the item.
        AccessibleInfo plain;
        ui::AddStates(set, s, plain);
        atk_state_set_add_state(set, ATK_STATE_SELECTABLE);
        if (it->selected) atk_state_set_add_state(set, ATK_STATE_SELECTED);
        // A focused item is reported as focusable too, even if its record sets only focused, so
        // the two states never contradict each other.
        if (it->focusable || it->focused) atk_state_set_add_state(set, ATK_STATE_FOCUSABLE);
        if (it->focused) atk_state_set_add_state(set, ATK_STATE_FOCUSED);
        if (it->checkable) atk_state_set_add_state(set, ATK_STATE_CHECKABLE);
        // The checked flag counts only for a checkable item.
        if (it->checkable && it->checked) atk_state_set_add_state(set, ATK_STATE_CHECKED);
        return set;
    }
    ui::AddStates(set, ui::StatesOf(c, info, box), info);
    return set;
}

gint vx_accessible_get_n_children(AtkObject* obj) {
    AccData* d = DataOf(obj);
    // Items are leaves: only the control's own object has children.
    if (!d || d->item >= 0 || d->announcer) return 0;
    return static_cast<gint>(InfoOf(d).items.size());
}

AtkObject* NewItemObject(Control* owner, int index, AtkObject* parent);

// Returns the same object each time for the same index, so a reader can recognise an item it
// already knows. The index is checked against a fresh description, not against the cached objects.
AtkObject* vx_accessible_ref_child(AtkObject* obj, gint i) {
    AccData* d = DataOf(obj);
    if (!ui::Alive(d) || d->item >= 0 || i < 0) return nullptr;
    AccessibleInfo info = ui::DescribeOf(d->control);
    if (i >= static_cast<gint>(info.items.size())) return nullptr;
    while (static_cast<gint>(d->items.size()) <= i) d->items.push_back(nullptr);
    AtkObject*& item = d->items[static_cast<std::size_t>(i)];
    // Objects are made on first request. The slot is a reference into the list, so the assignment
    // also stores the new object there.
    if (!item) item = NewItemObject(d->control, i, obj);
    // The list keeps its own reference and the caller gets another, which it has to release.
    return ATK_OBJECT(g_object_ref(item));
}

gint vx_accessible_get_index_in_parent(AtkObject* obj) {
    // Reads a stored number instead of searching the parent. NewItemObject writes it, and
    // vx_box_ref_child refreshes it for a box's items and announcer. With nothing stored the
    // answer is 0.
    return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(obj), "vx-index"));
}

AtkAttributeSet* vx_accessible_get_attributes(AtkObject* obj) {
    AccData* d = DataOf(obj);
    AtkAttributeSet* set = nullptr;
    // The announcer is live at all times, a control only if its description says so, and an item
    // never is.
    const bool live = (d && d->announcer) || (d && d->item < 0 && InfoOf(d).live);
    if (live) {
        for (const char* key : {"live", "container-live"}) {
            // The caller frees the list together with each attribute, name and value, so all of
            // them must be heap copies, not literals.
            auto* a = g_new(AtkAttribute, 1);
            a->name = g_strdup(key);
            a->value = g_strdup("polite");
            set = g_slist_prepend(set, a);
        }
        auto* a = g_new(AtkAttribute, 1);
        // Atomic asks the reader to speak the whole region after a change, not just the part that
        // differs.
        a->name = g_strdup("container-atomic");
        a->value = g_strdup("true");
        set = g_slist_prepend(set, a);
    }
    return set;
}

// The class inits of the text and value types are empty, so a method set here serves them as well.
void vx_accessible_class_init(VxAccessibleClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = vx_accessible_finalize;
    AtkObjectClass* ac = ATK_OBJECT_CLASS(klass);
    ac->get_name = vx_accessible_get_name;
    ac->get_description = vx_accessible_get_description;
    ac->get_role = vx_accessible_get_role;
    ac->ref_state_set = vx_accessible_ref_state_set;
    ac->get_n_children = vx_accessible_get_n_children;
    ac->ref_child = vx_accessible_ref_child;
    ac->get_index_in_parent = vx_accessible_get_index_in_parent;
    ac->get_attributes = vx_accessible_get_attributes;
    ac->ref_relation_set = vx_accessible_ref_relation_set;
}

// Control (or item) rectangle in screen or window coordinates.
void vx_accessible_get_extents(AtkComponent* comp, gint* x, gint* y, gint* w, gint* h,
                               AtkCoordType type) {
    *x = *y = G_MININT;
    *w = *h = 0;
    // Every early return leaves the values set above, so a caller sees a zero size at G_MININT.
    AccData* d = DataOf(comp);
    if (!ui::Alive(d)) return;
    Control* c = d->control;
    ui::Rect r = c->IsWindowed() ? ui::RectXYWH(0, 0, c->Width(), c->Height())
                                 : ui::RectXYWH(0, 0, c->Width(), c->Height());
    if (d->item >= 0) {
        AccessibleInfo info = ui::DescribeOf(c);
        const ui::AccessibleItem* it = ItemOf(info, d->item);
        if (!it) return;
        // Item bounds are relative to the control, so the origin worked out below is added to them
        // just as for the control itself.
        r = it->bounds;
    }
    int ox = 0, oy = 0;
    if (!ui::ScreenOrigin(*c, ox, oy)) return;
    // Window coordinates are the screen origin less that of the toplevel. With the control at
    // 500,300, the toplevel at 400,250 and an item at 10,5 the result is 110,55.
    if (type == ATK_XY_WINDOW) {
        int tx = 0, ty = 0;
        if (ui::ToplevelOrigin(*c, tx, ty)) {
            ox -= tx;
            oy -= ty;
        }
    } else if (type == ATK_XY_PARENT) {
        ox = c->IsWindowed() ? 0 : c->Left();
        oy = c->IsWindowed() ? 0 : c->Top();
        // An item's parent is the control, and its bounds are already relative to that.
        if (d->item >= 0) ox = oy = 0;
    }
    *x = ox + r.Left;
    *y = oy + r.Top;
    *w = r.Width();
    *h = r.Height();
}

gboolean vx_accessible_grab_focus(AtkComponent* comp) {
    AccData* d = DataOf(comp);
    // An item cannot be focused through this call, even one marked focusable.
    if (!ui::Alive(d) || d->item >= 0) return FALSE;
    d->control->SetFocus();
    return TRUE;
}

void vx_accessible_component_init(AtkComponentIface* iface) {
    iface->get_extents = vx_accessible_get_extents;
    iface->grab_focus = vx_accessible_grab_focus;
}

// Makes the object for one item; the caller owns the reference and keeps it in its cache. The
// index is stored twice: d->item finds the record in the description, while "vx-index" is the
// place among the parent's children, which differs for a box.
AtkObject* NewItemObject(Control* owner, int index, AtkObject* parent) {
    AtkObject* obj = ATK_OBJECT(g_object_new(vx_accessible_get_type(), nullptr));
    AccData* d = DataOf(obj);
    d->control = owner;
    // The control pointer alone cannot tell whether the control still exists. The life token is
    // stored with it, and users of d->control test Alive first.
    d->life = ui::ControlAccess::Life(owner);
    d->item = index;
    atk_object_set_parent(obj, parent);
    g_object_set_data(G_OBJECT(obj), "vx-index", GINT_TO_POINTER(index));
    return obj;
}

// ---- the container widget's accessible

AtkObject* GraphicObject(Control* c, AtkObject* parent, int index);
AtkObject* AnnouncerOf(Control* form, AtkObject* parent, bool make);

// Counts only the children GTK knows, those with widgets. It calls the parent class directly,
// because going through the object would come back to vx_box_get_n_children.
gint ParentCount(AtkObject* obj) {
    return ATK_OBJECT_CLASS(vx_box_accessible_parent_class)->get_n_children(obj);
}

void vx_box_accessible_initialize(AtkObject* obj, gpointer data) {
    ATK_OBJECT_CLASS(vx_box_accessible_parent_class)->initialize(obj, data);
    if (WinControl* owner = ui::UiBoxOwner(GTK_WIDGET(data))) {
        // The registry entry holds no reference; the finalizer below removes it.
        ui::Reg().boxes[owner] = obj;
        // As a reader finds it now: the first change report then tells only
        // what changed, and keeps the items it has already handed out.
        ui::Snapshot& snap = ui::Reg().last[obj];
        snap.children = ui::ShownGraphics(owner);
        const AccessibleInfo info = ui::DescribeOf(owner);
        snap.name = info.name;
        snap.text = info.text;
        snap.items = info.items;
    }
}

void vx_box_accessible_finalize(GObject* obj) {
    auto& reg = ui::Reg();
    // Searched by object, not by owner, because the widget that leads to the owner may already be
    // gone. The loop must stop after the erase, which invalidates the iterator.
    for (auto it = reg.boxes.begin(); it != reg.boxes.end(); ++it)
        if (it->second == ATK_OBJECT(obj)) {
            reg.boxes.erase(it);
            break;
        }
    reg.last.erase(ATK_OBJECT(obj));
    G_OBJECT_CLASS(vx_box_accessible_parent_class)->finalize(obj);
}

// The form whose client box this is, when it is one (it gets the announcer).
Control* FormOfClient(WinControl* owner) {
    auto* f = dynamic_cast<ui::Form*>(owner);
    return f;
}

// The children come in a fixed order: native widgets, shown graphic controls, items, then the
// announcer. vx_box_ref_child walks the same order, so a change to one must be made in the other.
gint vx_box_get_n_children(AtkObject* obj) {
    WinControl* owner = BoxOwnerOf(obj);
    gint n = ParentCount(obj);
    if (!owner) return n;
    n += static_cast<gint>(ui::ShownGraphics(owner).size());
    n += static_cast<gint>(ui::DescribeOf(owner).items.size());
    if (FormOfClient(owner) && AnnouncerOf(owner, obj, false)) ++n;
    return n;
}

// Takes i down group by group. With 2 native children, 3 graphics and 4 items, i = 6 gives k = 4,
// then 1 after the graphics, so it is item 1; i = 9 ends at k = 0 after the items, the announcer.
AtkObject* vx_box_ref_child(AtkObject* obj, gint i) {
    const gint native = ParentCount(obj);
    if (i < native) return ATK_OBJECT_CLASS(vx_box_accessible_parent_class)->ref_child(obj, i);
    WinControl* owner = BoxOwnerOf(obj);
    if (!owner) return nullptr;
    gint k = i - native;
    const std::vector<Control*> shown = ui::ShownGraphics(owner);
    if (k < static_cast<gint>(shown.size()))
        return ATK_OBJECT(g_object_ref(GraphicObject(shown[static_cast<std::size_t>(k)], obj, i)));
    k -= static_cast<gint>(shown.size());
    AccessibleInfo info = ui::DescribeOf(owner);
    if (k < static_cast<gint>(info.items.size())) {
        // A box accessible has no AccData, so its item objects are cached in the registry under
        // the owner.
        auto& items = ui::Reg().boxItems[owner];
        while (static_cast<gint>(items.size()) <= k) items.push_back(nullptr);
        AtkObject*& item = items[static_cast<std::size_t>(k)];
        if (!item) item = NewItemObject(owner, k, obj);
        // Refreshed at each fetch, because native children and graphics coming or going ahead of
        // the items shift their place, while k stays the same.
        g_object_set_data(G_OBJECT(item), "vx-index", GINT_TO_POINTER(i));
        return ATK_OBJECT(g_object_ref(item));
    }
    k -= static_cast<gint>(info.items.size());
    if (k == 0 && FormOfClient(owner))
        if (AtkObject* a = AnnouncerOf(owner, obj, false)) {
            g_object_set_data(G_OBJECT(a), "vx-index", GINT_TO_POINTER(i));
            return ATK_OBJECT(g_object_ref(a));
        }
    return nullptr;
}

const gchar* vx_box_get_name(AtkObject* obj) {
    WinControl* owner = BoxOwnerOf(obj);
    AccessibleInfo info = ui::DescribeOf(owner);
    // A name given by the control wins; without one GTK's own answer is kept. Description and role
    // below follow the same rule.
    if (!owner || info.name.empty())
        return ATK_OBJECT_CLASS(vx_box_accessible_parent_class)->get_name(obj);
    g_object_set_data_full(G_OBJECT(obj), "vx-name", g_strdup(info.name.c_str()), g_free);
    return static_cast<const gchar*>(g_object_get_data(G_OBJECT(obj), "vx-name"));
}

const gchar* vx_box_get_description(AtkObject* obj) {
    WinControl* owner = BoxOwnerOf(obj);
    AccessibleInfo info = ui::DescribeOf(owner);
    if (!owner || info.description.empty())
        return ATK_OBJECT_CLASS(vx_box_accessible_parent_class)->get_description(obj);
    g_object_set_data_full(G_OBJECT(obj), "vx-desc", g_strdup(info.description.c_str()), g_free);
    return static_cast<const gchar*>(g_object_get_data(G_OBJECT(obj), "vx-desc"));
}

AtkRole vx_box_get_role(AtkObject* obj) {
    WinControl* owner = BoxOwnerOf(obj);
    AccessibleInfo info = ui::DescribeOf(owner);
    // Default is the value that means no role was chosen, so the widget keeps the one the toolkit
    // gives it.
    if (!owner || info.role == ui::AccRole::Default)
        return ATK_OBJECT_CLASS(vx_box_accessible_parent_class)->get_role(obj);
    return ui::ToAtk(info.role);
}

AtkStateSet* vx_box_ref_state_set(AtkObject* obj) {
    // GTK's set already covers the widget's general states, so the mask below lets through only
    // the four that the control itself knows about. States are added to the set, not taken out.
    AtkStateSet* set = ATK_OBJECT_CLASS(vx_box_accessible_parent_class)->ref_state_set(obj);
    WinControl* owner = BoxOwnerOf(obj);
    if (!owner) return set;
    AccessibleInfo info = ui::DescribeOf(owner);
    const unsigned s = ui::StatesOf(owner, info, ui::PaintWidget(*owner));
    ui::AddStates(set, s & (ui::kFocusable | ui::kFocused | ui::kChecked | ui::kExpanded), info);
    return set;
}

AtkAttributeSet* vx_box_get_attributes(AtkObject* obj) {
    AtkAttributeSet* set = ATK_OBJECT_CLASS(vx_box_accessible_parent_class)->get_attributes(obj);
    WinControl* owner = BoxOwnerOf(obj);
    if (owner && ui::DescribeOf(owner).live) {
        auto* a = g_new(AtkAttribute, 1);
        a->name = g_strdup("container-live");
        a->value = g_strdup("polite");
        // Prepended to the parent's list, so the attributes GTK reports are kept.
        set = g_slist_prepend(set, a);
    }
    return set;
}

void vx_box_accessible_class_init(VxBoxAccessibleClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = vx_box_accessible_finalize;
    AtkObjectClass* ac = ATK_OBJECT_CLASS(klass);
    ac->initialize = vx_box_accessible_initialize;
    ac->get_n_children = vx_box_get_n_children;
    ac->ref_child = vx_box_ref_child;
    ac->get_name = vx_box_get_name;
    ac->get_description = vx_box_get_description;
    ac->get_role = vx_box_get_role;
    ac->ref_state_set = vx_box_ref_state_set;
    ac->get_attributes = vx_box_get_attributes;
    ac->ref_relation_set = vx_box_ref_relation_set;
}

// Nothing to set up per instance: the owner is looked up through the widget at each call.
void vx_box_accessible_init(VxBoxAccessible*) {}

}  // namespace vxacc
