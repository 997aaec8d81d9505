// ATK objects of our controls: the container widget's accessible (which adds
// the graphic children), one object per graphic control and per item, change
// reports and announcements.
#include "ui/accessible.h"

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

namespace ui {
namespace {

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

// What was last reported of an object, to report only changes.
struct Snapshot {
    std::string name, description, text;
    unsigned states = 0;
    std::vector<AccessibleItem> items;
    std::vector<Control*> children;  // containers: graphic children shown
};

enum StateBit : unsigned {
    kEnabled = 1u << 0,
    kVisible = 1u << 1,
    kShowing = 1u << 2,
    kFocusable = 1u << 3,
    kFocused = 1u << 4,
    kChecked = 1u << 5,
    kExpanded = 1u << 6,
};

// The C++ side of one of our ATK objects.
struct AccData {
    Control* control = nullptr;  // nullptr once the control is gone (or an announcer)
    std::weak_ptr<int> life;
    int item = -1;                  // >= 0: the item of control with this index
    bool announcer = false;         // a form's live status object
    std::string announcement;       // its text
    std::vector<AtkObject*> items;  // of a control object: item objects made so far
};

// Everything made so far, by control.
struct Registry {
    std::unordered_map<const Control*, AtkObject*> graphic;  // graphic control -> its object
    std::unordered_map<const Control*, AtkObject*> boxes;    // windowed -> its box's accessible
    std::unordered_map<const Control*, std::vector<AtkObject*>> boxItems;
    std::unordered_map<const Control*, AtkObject*> announcers;  // form -> its status object
    std::unordered_map<AtkObject*, Snapshot> last;
    std::unordered_set<Control*> dirty;
    guint idle = 0;
};

Registry& Reg() {
    static Registry r;
    return r;
}

AccessibleInfo DescribeOf(const Control* c) {
    AccessibleInfo info;
    if (c) Guarded([&] { c->Describe(info); });
    return info;
}

bool Alive(const AccData* d) {
    return d && d->control && !d->life.expired();
}

unsigned StatesOf(const Control* c, const AccessibleInfo& info, GtkWidget* box) {
    unsigned s = 0;
    if (c->IsEnabled()) s |= kEnabled;
    if (c->Visible()) s |= kVisible;
    if (c->IsVisible() && box && gtk_widget_get_mapped(box)) s |= kShowing;
    if (info.focusable) s |= kFocusable;
    if (c->Focused()) s |= kFocused | kFocusable;
    if (info.checkable && info.checked) s |= kChecked;
    if (info.expandable && info.expanded) s |= kExpanded;
    return s;
}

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
}

// The graphic children a container shows readers, bottom first.
std::vector<Control*> ShownGraphics(const WinControl* w) {
    std::vector<Control*> out;
    if (!w) return out;
    for (Control* c : w->Controls())
        if (!c->IsWindowed() && c->Visible()) out.push_back(c);
    return out;
}

// Runs a reader's action once its call has returned: a click may open a
// modal window, whose nested loop must not hold the reader's reply.
void RunAction(Control* c, int item) {
    struct Job {
        Control* c;
        std::weak_ptr<int> life;
        int item;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer p) -> gboolean {
            std::unique_ptr<Job> job(static_cast<Job*>(p));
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
    if (!c.IsWindowed()) {
        x += c.Left();
        y += c.Top();
    }
    return true;
}

bool ToplevelOrigin(const Control& c, int& x, int& y) {
    GtkWidget* box =
        c.IsWindowed() ? PaintWidget(c) : (c.Parent() ? PaintWidget(*c.Parent()) : nullptr);
    if (!box) return false;
    GtkWidget* top = gtk_widget_get_toplevel(box);
    if (!top || !gtk_widget_get_window(top)) return false;
    gdk_window_get_origin(gtk_widget_get_window(top), &x, &y);
    return true;
}

}  // namespace
}  // namespace ui

// ---------------------------------------------------------------- GObject types

extern "C" {

struct VxAccessible {
    AtkObject parent;
    ui::AccData* data;
};
struct VxAccessibleClass {
    AtkObjectClass parentClass;
};
struct VxTextAccessible {
    VxAccessible parent;
};
struct VxTextAccessibleClass {
    VxAccessibleClass parentClass;
};
struct VxValueAccessible {
    VxAccessible parent;
};
struct VxValueAccessibleClass {
    VxAccessibleClass parentClass;
};
struct VxBoxAccessible {
    GtkContainerAccessible parent;
};
struct VxBoxAccessibleClass {
    GtkContainerAccessibleClass parentClass;
};
}

namespace {

using ui::AccData;
using ui::AccessibleInfo;
using ui::Control;
using ui::WinControl;

void vx_accessible_component_init(AtkComponentIface* iface);
void vx_accessible_action_init(AtkActionIface* iface);
void vx_text_accessible_text_init(AtkTextIface* iface);
void vx_box_accessible_action_init(AtkActionIface* iface);
void vx_value_accessible_value_init(AtkValueIface* iface);

GType vx_accessible_get_type();
GType vx_text_accessible_get_type();
GType vx_box_accessible_get_type();

G_DEFINE_TYPE_WITH_CODE(VxAccessible, vx_accessible, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, vx_accessible_component_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, vx_accessible_action_init))
G_DEFINE_TYPE_WITH_CODE(VxTextAccessible, vx_text_accessible, vx_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, vx_text_accessible_text_init))
G_DEFINE_TYPE_WITH_CODE(VxValueAccessible, vx_value_accessible, vx_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_VALUE, vx_value_accessible_value_init))
G_DEFINE_TYPE_WITH_CODE(VxBoxAccessible, vx_box_accessible, GTK_TYPE_CONTAINER_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, vx_box_accessible_action_init))

AccData* DataOf(gpointer obj) {
    return G_TYPE_CHECK_INSTANCE_TYPE(obj, vx_accessible_get_type())
               ? reinterpret_cast<VxAccessible*>(obj)->data
               : nullptr;
}

WinControl* BoxOwnerOf(gpointer obj) {
    GtkWidget* w = gtk_accessible_get_widget(GTK_ACCESSIBLE(obj));
    return w ? ui::UiBoxOwner(w) : nullptr;
}

// The item's record, or nullptr when the item is no longer there.
const ui::AccessibleItem* ItemOf(const AccessibleInfo& info, int i) {
    if (i < 0 || i >= static_cast<int>(info.items.size())) return nullptr;
    return &info.items[static_cast<std::size_t>(i)];
}

// ---- one object per graphic control, item or announcer

void vx_accessible_init(VxAccessible* self) {
    self->data = new AccData();
}

void vx_accessible_finalize(GObject* obj) {
    auto* self = reinterpret_cast<VxAccessible*>(obj);
    if (self->data) {
        for (AtkObject* item : self->data->items) g_object_unref(item);
        ui::Reg().last.erase(ATK_OBJECT(obj));
        delete self->data;
        self->data = nullptr;
    }
    G_OBJECT_CLASS(vx_accessible_parent_class)->finalize(obj);
}

AccessibleInfo InfoOf(AccData* d) {
    if (!ui::Alive(d)) return {};
    return ui::DescribeOf(d->control);
}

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
        return it ? ui::ToAtk(it->role) : ATK_ROLE_UNKNOWN;
    }
    return ui::ToAtk(info.role);
}

AtkStateSet* vx_accessible_ref_state_set(AtkObject* obj) {
    AtkStateSet* set = atk_state_set_new();
    AccData* d = DataOf(obj);
    if (d && d->announcer) {
        atk_state_set_add_state(set, ATK_STATE_VISIBLE);
        atk_state_set_add_state(set, ATK_STATE_SHOWING);
        return set;
    }
    if (!ui::Alive(d)) {
        atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
        return set;
    }
    AccessibleInfo info = ui::DescribeOf(d->control);
    Control* c = d->control;
    GtkWidget* box = c->IsWindowed() ? ui::PaintWidget(*c) : ui::PaintWidget(*c->Parent());
    if (d->item >= 0) {
        const ui::AccessibleItem* it = ItemOf(info, d->item);
        if (!it) {
            atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
            return set;
        }
        unsigned s = ui::StatesOf(c, info, box) & (ui::kEnabled | ui::kVisible | ui::kShowing);
        AccessibleInfo plain;
        ui::AddStates(set, s, plain);
        atk_state_set_add_state(set, ATK_STATE_SELECTABLE);
        if (it->selected) atk_state_set_add_state(set, ATK_STATE_SELECTED);
        return set;
    }
    ui::AddStates(set, ui::StatesOf(c, info, box), info);
    return set;
}

gint vx_accessible_get_n_children(AtkObject* obj) {
    AccData* d = DataOf(obj);
    if (!d || d->item >= 0 || d->announcer) return 0;
    return static_cast<gint>(InfoOf(d).items.size());
}

AtkObject* NewItemObject(Control* owner, int index, AtkObject* parent);

AtkObject* vx_accessible_ref_child(AtkObject* obj, gint i) {
    AccData* d = DataOf(obj);
    if (!ui::Alive(d) || d->item >= 0 || i < 0) return nullptr;
    AccessibleInfo info = ui::DescribeOf(d->control);
    if (i >= static_cast<gint>(info.items.size())) return nullptr;
    while (static_cast<gint>(d->items.size()) <= i) d->items.push_back(nullptr);
    AtkObject*& item = d->items[static_cast<std::size_t>(i)];
    if (!item) item = NewItemObject(d->control, i, obj);
    return ATK_OBJECT(g_object_ref(item));
}

gint vx_accessible_get_index_in_parent(AtkObject* obj) {
    return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(obj), "vx-index"));
}

AtkAttributeSet* vx_accessible_get_attributes(AtkObject* obj) {
    AccData* d = DataOf(obj);
    AtkAttributeSet* set = nullptr;
    const bool live = (d && d->announcer) || (d && d->item < 0 && InfoOf(d).live);
    if (live) {
        for (const char* key : {"live", "container-live"}) {
            auto* a = g_new(AtkAttribute, 1);
            a->name = g_strdup(key);
            a->value = g_strdup("polite");
            set = g_slist_prepend(set, a);
        }
        auto* a = g_new(AtkAttribute, 1);
        a->name = g_strdup("container-atomic");
        a->value = g_strdup("true");
        set = g_slist_prepend(set, a);
    }
    return set;
}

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
}

// Control (or item) rectangle in screen or window coordinates.
void vx_accessible_get_extents(AtkComponent* comp, gint* x, gint* y, gint* w, gint* h,
                               AtkCoordType type) {
    *x = *y = G_MININT;
    *w = *h = 0;
    AccData* d = DataOf(comp);
    if (!ui::Alive(d)) return;
    Control* c = d->control;
    ui::Rect r = c->IsWindowed() ? ui::RectXYWH(0, 0, c->Width(), c->Height())
                                 : ui::RectXYWH(0, 0, c->Width(), c->Height());
    if (d->item >= 0) {
        AccessibleInfo info = ui::DescribeOf(c);
        const ui::AccessibleItem* it = ItemOf(info, d->item);
        if (!it) return;
        r = it->bounds;
    }
    int ox = 0, oy = 0;
    if (!ui::ScreenOrigin(*c, ox, oy)) return;
    if (type == ATK_XY_WINDOW) {
        int tx = 0, ty = 0;
        if (ui::ToplevelOrigin(*c, tx, ty)) {
            ox -= tx;
            oy -= ty;
        }
    } else if (type == ATK_XY_PARENT) {
        ox = c->IsWindowed() ? 0 : c->Left();
        oy = c->IsWindowed() ? 0 : c->Top();
        if (d->item >= 0) ox = oy = 0;
    }
    *x = ox + r.Left;
    *y = oy + r.Top;
    *w = r.Width();
    *h = r.Height();
}

gboolean vx_accessible_grab_focus(AtkComponent* comp) {
    AccData* d = DataOf(comp);
    if (!ui::Alive(d) || d->item >= 0) return FALSE;
    d->control->SetFocus();
    return TRUE;
}

void vx_accessible_component_init(AtkComponentIface* iface) {
    iface->get_extents = vx_accessible_get_extents;
    iface->grab_focus = vx_accessible_grab_focus;
}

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
    if (i != 0 || ActionNameOf(d).empty()) return FALSE;
    ui::RunAction(d->control, d->item);
    return TRUE;
}

const gchar* vx_accessible_get_action_name(AtkAction* a, gint i) {
    if (i != 0) return nullptr;
    std::string name = ActionNameOf(DataOf(a));
    if (name.empty()) return nullptr;
    g_object_set_data_full(G_OBJECT(a), "vx-action", g_strdup(name.c_str()), g_free);
    return static_cast<const gchar*>(g_object_get_data(G_OBJECT(a), "vx-action"));
}

void vx_accessible_action_init(AtkActionIface* iface) {
    iface->get_n_actions = vx_accessible_get_n_actions;
    iface->do_action = vx_accessible_do_action;
    iface->get_name = vx_accessible_get_action_name;
}

AtkObject* NewItemObject(Control* owner, int index, AtkObject* parent) {
    AtkObject* obj = ATK_OBJECT(g_object_new(vx_accessible_get_type(), nullptr));
    AccData* d = DataOf(obj);
    d->control = owner;
    d->life = ui::ControlAccess::Life(owner);
    d->item = index;
    atk_object_set_parent(obj, parent);
    g_object_set_data(G_OBJECT(obj), "vx-index", GINT_TO_POINTER(index));
    return obj;
}

// ---- the text interface (labels, bubbles, the announcer)

void vx_text_accessible_init(VxTextAccessible*) {}
void vx_text_accessible_class_init(VxTextAccessibleClass*) {}

std::string TextOf(AtkText* t) {
    AccData* d = DataOf(t);
    if (!d) return {};
    if (d->announcer) return d->announcement;
    return InfoOf(d).text;
}

gchar* Slice(const std::string& s, gint start, gint end) {
    const glong n = g_utf8_strlen(s.c_str(), static_cast<gssize>(s.size()));
    if (end < 0 || end > n) end = static_cast<gint>(n);
    start = std::clamp<gint>(start, 0, end);
    const char* a = g_utf8_offset_to_pointer(s.c_str(), start);
    const char* b = g_utf8_offset_to_pointer(s.c_str(), end);
    return g_strndup(a, static_cast<gsize>(b - a));
}

gchar* vx_text_get_text(AtkText* t, gint start, gint end) {
    return Slice(TextOf(t), start, end);
}

gint vx_text_get_character_count(AtkText* t) {
    const std::string s = TextOf(t);
    return static_cast<gint>(g_utf8_strlen(s.c_str(), static_cast<gssize>(s.size())));
}

gunichar vx_text_get_character_at_offset(AtkText* t, gint offset) {
    const std::string s = TextOf(t);
    const glong n = g_utf8_strlen(s.c_str(), static_cast<gssize>(s.size()));
    if (offset < 0 || offset >= n) return 0;
    return g_utf8_get_char(g_utf8_offset_to_pointer(s.c_str(), offset));
}

gint vx_text_get_caret_offset(AtkText*) {
    return 0;
}

// The unit around offset: a character, a word (up to the next blank), a
// line or paragraph (up to the next line break); the whole text otherwise.
gchar* vx_text_get_string_at_offset(AtkText* t, gint offset, AtkTextGranularity g, gint* startOut,
                                    gint* endOut) {
    const std::string s = TextOf(t);
    std::vector<gunichar> chars;
    for (const char* p = s.c_str(); *p; p = g_utf8_next_char(p))
        chars.push_back(g_utf8_get_char(p));
    const gint n = static_cast<gint>(chars.size());
    offset = std::clamp<gint>(offset, 0, n);
    gint a = offset, b = offset;
    auto isBreak = [&](gint i) {
        const gunichar c = chars[static_cast<std::size_t>(i)];
        if (g == ATK_TEXT_GRANULARITY_WORD) return g_unichar_isspace(c) != 0;
        return c == '\n';
    };
    if (g == ATK_TEXT_GRANULARITY_CHAR) {
        b = std::min(offset + 1, n);
    } else if (g == ATK_TEXT_GRANULARITY_WORD || g == ATK_TEXT_GRANULARITY_LINE ||
               g == ATK_TEXT_GRANULARITY_PARAGRAPH) {
        while (a > 0 && !isBreak(a - 1)) --a;
        while (b < n && !isBreak(b)) ++b;
        if (b < n) ++b;  // the break belongs to the unit before it
    } else {
        a = 0;
        b = n;
    }
    *startOut = a;
    *endOut = b;
    return Slice(s, a, b);
}

gint vx_text_get_n_selections(AtkText*) {
    return 0;
}

void vx_text_accessible_text_init(AtkTextIface* iface) {
    iface->get_text = vx_text_get_text;
    iface->get_character_count = vx_text_get_character_count;
    iface->get_character_at_offset = vx_text_get_character_at_offset;
    iface->get_caret_offset = vx_text_get_caret_offset;
    iface->get_string_at_offset = vx_text_get_string_at_offset;
    iface->get_n_selections = vx_text_get_n_selections;
}

// ---- the value interface (scroll bars)

void vx_value_accessible_init(VxValueAccessible*) {}
void vx_value_accessible_class_init(VxValueAccessibleClass*) {}

void vx_value_get_value_and_text(AtkValue* v, gdouble* value, gchar** text) {
    const AccessibleInfo info = InfoOf(DataOf(v));
    *value = info.value;
    if (text) *text = nullptr;
}

AtkRange* vx_value_get_range(AtkValue* v) {
    const AccessibleInfo info = InfoOf(DataOf(v));
    return atk_range_new(info.minimum, info.maximum, nullptr);
}

void vx_value_accessible_value_init(AtkValueIface* iface) {
    iface->get_value_and_text = vx_value_get_value_and_text;
    iface->get_range = vx_value_get_range;
}

// ---- the container widget's accessible

AtkObject* GraphicObject(Control* c, AtkObject* parent, int index);
AtkObject* AnnouncerOf(Control* form, AtkObject* parent, bool make);

gint ParentCount(AtkObject* obj) {
    return ATK_OBJECT_CLASS(vx_box_accessible_parent_class)->get_n_children(obj);
}

void vx_box_accessible_initialize(AtkObject* obj, gpointer data) {
    ATK_OBJECT_CLASS(vx_box_accessible_parent_class)->initialize(obj, data);
    if (WinControl* owner = ui::UiBoxOwner(GTK_WIDGET(data))) {
        ui::Reg().boxes[owner] = obj;
        ui::Reg().last[obj].children = ui::ShownGraphics(owner);
    }
}

void vx_box_accessible_finalize(GObject* obj) {
    auto& reg = ui::Reg();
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

gint vx_box_get_n_children(AtkObject* obj) {
    WinControl* owner = BoxOwnerOf(obj);
    gint n = ParentCount(obj);
    if (!owner) return n;
    n += static_cast<gint>(ui::ShownGraphics(owner).size());
    n += static_cast<gint>(ui::DescribeOf(owner).items.size());
    if (FormOfClient(owner) && AnnouncerOf(owner, obj, false)) ++n;
    return n;
}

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
        auto& items = ui::Reg().boxItems[owner];
        while (static_cast<gint>(items.size()) <= k) items.push_back(nullptr);
        AtkObject*& item = items[static_cast<std::size_t>(k)];
        if (!item) item = NewItemObject(owner, k, obj);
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
    if (!owner || info.role == ui::AccRole::Default)
        return ATK_OBJECT_CLASS(vx_box_accessible_parent_class)->get_role(obj);
    return ui::ToAtk(info.role);
}

AtkStateSet* vx_box_ref_state_set(AtkObject* obj) {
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
}

void vx_box_accessible_init(VxBoxAccessible*) {}

gint vx_box_get_n_actions(AtkAction* a) {
    WinControl* owner = BoxOwnerOf(a);
    return owner && !ui::DescribeOf(owner).action.empty() ? 1 : 0;
}

gboolean vx_box_do_action(AtkAction* a, gint i) {
    WinControl* owner = BoxOwnerOf(a);
    if (i != 0 || !owner || ui::DescribeOf(owner).action.empty()) return FALSE;
    ui::RunAction(owner, -1);
    return TRUE;
}

const gchar* vx_box_get_action_name(AtkAction* a, gint i) {
    WinControl* owner = BoxOwnerOf(a);
    if (i != 0 || !owner) return nullptr;
    const std::string name = ui::DescribeOf(owner).action;
    if (name.empty()) return nullptr;
    g_object_set_data_full(G_OBJECT(a), "vx-action", g_strdup(name.c_str()), g_free);
    return static_cast<const gchar*>(g_object_get_data(G_OBJECT(a), "vx-action"));
}

void vx_box_accessible_action_init(AtkActionIface* iface) {
    iface->get_n_actions = vx_box_get_n_actions;
    iface->do_action = vx_box_do_action;
    iface->get_name = vx_box_get_action_name;
}

// ---- making and finding objects

AtkObject* GraphicObject(Control* c, AtkObject* parent, int index) {
    auto& reg = ui::Reg();
    auto it = reg.graphic.find(c);
    AtkObject* obj = nullptr;
    if (it != reg.graphic.end()) {
        obj = it->second;
    } else {
        AccessibleInfo info = ui::DescribeOf(c);
        const bool text = !info.text.empty() || info.role == ui::AccRole::Label ||
                          info.role == ui::AccRole::Text || info.role == ui::AccRole::StatusBar;
        const GType type = text                                  ? vx_text_accessible_get_type()
                           : info.role == ui::AccRole::ScrollBar ? vx_value_accessible_get_type()
                                                                 : vx_accessible_get_type();
        obj = ATK_OBJECT(g_object_new(type, nullptr));
        AccData* d = DataOf(obj);
        d->control = c;
        d->life = ui::ControlAccess::Life(c);
        reg.graphic[c] = obj;
        ui::Snapshot& snap = reg.last[obj];
        snap.name = info.name;
        snap.description = info.description;
        snap.text = info.text;
        snap.items = info.items;
        snap.states = ui::StatesOf(c, info, c->Parent() ? ui::PaintWidget(*c->Parent()) : nullptr);
    }
    atk_object_set_parent(obj, parent);
    g_object_set_data(G_OBJECT(obj), "vx-index", GINT_TO_POINTER(index));
    return obj;
}

AtkObject* AnnouncerOf(Control* form, AtkObject* parent, bool make) {
    auto& reg = ui::Reg();
    auto it = reg.announcers.find(form);
    if (it != reg.announcers.end()) return it->second;
    if (!make) return nullptr;
    AtkObject* obj = ATK_OBJECT(g_object_new(vx_text_accessible_get_type(), nullptr));
    DataOf(obj)->announcer = true;
    atk_object_set_parent(obj, parent);
    reg.announcers[form] = obj;
    return obj;
}

void EmitTextChange(AtkObject* obj, const std::string& before, const std::string& after) {
    const auto len = [](const std::string& s) {
        return static_cast<gint>(g_utf8_strlen(s.c_str(), static_cast<gssize>(s.size())));
    };
    if (!before.empty()) g_signal_emit_by_name(obj, "text-remove", 0, len(before), before.c_str());
    if (!after.empty()) g_signal_emit_by_name(obj, "text-insert", 0, len(after), after.c_str());
}

// Reported with the object itself, which the bridge sends along.
void EmitAdded(AtkObject* parent, gint index) {
    AtkObject* child = atk_object_ref_accessible_child(parent, index);
    if (!child) return;
    g_signal_emit_by_name(parent, "children-changed::add", index, child);
    g_object_unref(child);
}

void DropItems(std::vector<AtkObject*>& items) {
    for (AtkObject* item : items)
        if (item) {
            DataOf(item)->control = nullptr;
            atk_object_notify_state_change(item, ATK_STATE_DEFUNCT, TRUE);
            g_object_unref(item);
        }
    items.clear();
}

void ReportItems(AtkObject* obj, ui::Snapshot& snap, const AccessibleInfo& info,
                 std::vector<AtkObject*>& made, gint firstIndex) {
    if (snap.items == info.items) return;
    const bool sameRows = snap.items.size() == info.items.size() &&
                          std::equal(snap.items.begin(), snap.items.end(), info.items.begin(),
                                     [](const auto& a, const auto& b) { return a.name == b.name; });
    if (sameRows) {
        for (std::size_t i = 0; i < info.items.size() && i < made.size(); ++i)
            if (made[i] && snap.items[i].selected != info.items[i].selected)
                atk_object_notify_state_change(made[i], ATK_STATE_SELECTED, info.items[i].selected);
        snap.items = info.items;
        return;
    }
    for (gint i = static_cast<gint>(made.size()) - 1; i >= 0; --i)
        if (AtkObject* gone = made[static_cast<std::size_t>(i)])
            g_signal_emit_by_name(obj, "children-changed::remove", firstIndex + i, gone);
    DropItems(made);
    snap.items = info.items;
    for (gint i = 0; i < static_cast<gint>(info.items.size()); ++i) EmitAdded(obj, firstIndex + i);
}

void ReportStates(AtkObject* obj, unsigned before, unsigned after) {
    static const std::pair<unsigned, AtkStateType> kMap[] = {
        {ui::kEnabled, ATK_STATE_ENABLED},     {ui::kEnabled, ATK_STATE_SENSITIVE},
        {ui::kVisible, ATK_STATE_VISIBLE},     {ui::kShowing, ATK_STATE_SHOWING},
        {ui::kFocusable, ATK_STATE_FOCUSABLE}, {ui::kFocused, ATK_STATE_FOCUSED},
        {ui::kChecked, ATK_STATE_CHECKED},     {ui::kExpanded, ATK_STATE_EXPANDED},
    };
    for (const auto& [bit, state] : kMap)
        if ((before ^ after) & bit) atk_object_notify_state_change(obj, state, (after & bit) != 0);
}

// A graphic control's object: name, description, text, states, items.
void RefreshGraphic(Control* c, AtkObject* obj) {
    ui::Snapshot& snap = ui::Reg().last[obj];
    AccessibleInfo info = ui::DescribeOf(c);
    if (info.name != snap.name) {
        snap.name = info.name;
        g_object_notify(G_OBJECT(obj), "accessible-name");
    }
    if (info.description != snap.description) {
        snap.description = info.description;
        g_object_notify(G_OBJECT(obj), "accessible-description");
    }
    if (info.text != snap.text && ATK_IS_TEXT(obj)) {
        EmitTextChange(obj, snap.text, info.text);
        snap.text = info.text;
    }
    const unsigned states =
        ui::StatesOf(c, info, c->Parent() ? ui::PaintWidget(*c->Parent()) : nullptr);
    ReportStates(obj, snap.states, states);
    snap.states = states;
    ReportItems(obj, snap, info, DataOf(obj)->items, 0);
}

// A container's accessible: its shown graphic children, its own name,
// states and items.
void RefreshBox(WinControl* owner, AtkObject* obj) {
    ui::Snapshot& snap = ui::Reg().last[obj];
    const std::vector<Control*> now = ui::ShownGraphics(owner);
    const gint native = ParentCount(obj);
    if (now != snap.children) {
        std::vector<gint> added;
        for (gint i = static_cast<gint>(snap.children.size()) - 1; i >= 0; --i)
            if (std::find(now.begin(), now.end(), snap.children[static_cast<std::size_t>(i)]) ==
                now.end())
                if (auto it = ui::Reg().graphic.find(snap.children[static_cast<std::size_t>(i)]);
                    it != ui::Reg().graphic.end())
                    g_signal_emit_by_name(obj, "children-changed::remove", native + i, it->second);
        for (gint i = 0; i < static_cast<gint>(now.size()); ++i) {
            Control* c = now[static_cast<std::size_t>(i)];
            if (std::find(snap.children.begin(), snap.children.end(), c) == snap.children.end())
                added.push_back(native + i);
        }
        snap.children = now;
        for (gint i : added) EmitAdded(obj, i);
    }
    AccessibleInfo info = ui::DescribeOf(owner);
    if (info.name != snap.name) {
        snap.name = info.name;
        if (!info.name.empty()) g_object_notify(G_OBJECT(obj), "accessible-name");
    }
    const unsigned states = ui::StatesOf(owner, info, ui::PaintWidget(*owner)) &
                            (ui::kFocusable | ui::kChecked | ui::kExpanded);
    ReportStates(obj, snap.states, states);
    snap.states = states;
    ReportItems(obj, snap, info, ui::Reg().boxItems[owner], native + static_cast<gint>(now.size()));
}

gboolean RefreshDirty(gpointer) {
    auto& reg = ui::Reg();
    reg.idle = 0;
    std::unordered_set<Control*> dirty;
    dirty.swap(reg.dirty);
    for (Control* c : dirty) {
        if (auto it = reg.graphic.find(c); it != reg.graphic.end())
            ui::Guarded([&] { RefreshGraphic(c, it->second); });
        if (auto it = reg.boxes.find(c); it != reg.boxes.end())
            ui::Guarded([&] { RefreshBox(static_cast<WinControl*>(c), it->second); });
    }
    return G_SOURCE_REMOVE;
}

void MarkDirty(Control* c) {
    auto& reg = ui::Reg();
    if (!reg.graphic.count(c) && !reg.boxes.count(c)) return;
    reg.dirty.insert(c);
    if (!reg.idle) reg.idle = g_idle_add_full(G_PRIORITY_LOW, RefreshDirty, nullptr, nullptr);
}

}  // namespace

// ---------------------------------------------------------------- public side

namespace ui {

GType UiBoxAccessibleType() {
    return vx_box_accessible_get_type();
}

void AccessibleChanged(Control& c) {
    MarkDirty(&c);
}

void AccessibleChildrenChanged(WinControl* parent) {
    MarkDirty(parent);
}

void AccessibleControlGone(Control* c) {
    auto& reg = Reg();
    reg.dirty.erase(c);
    if (auto it = reg.graphic.find(c); it != reg.graphic.end()) {
        AtkObject* obj = it->second;
        reg.graphic.erase(it);
        DataOf(obj)->control = nullptr;
        DropItems(DataOf(obj)->items);
        atk_object_notify_state_change(obj, ATK_STATE_DEFUNCT, TRUE);
        g_object_unref(obj);
    }
    if (auto it = reg.boxItems.find(c); it != reg.boxItems.end()) {
        DropItems(it->second);
        reg.boxItems.erase(it);
    }
    if (auto it = reg.announcers.find(c); it != reg.announcers.end()) {
        g_object_unref(it->second);
        reg.announcers.erase(it);
    }
    reg.boxes.erase(c);
}

void Announce(Control& c, const std::string& text) {
    Form* form = c.ParentForm();
    if (!form || text.empty()) return;
    auto& reg = Reg();
    auto box = reg.boxes.find(form);
    if (box == reg.boxes.end()) return;  // no reader has looked at this window
    const bool fresh = !reg.announcers.count(form);
    AtkObject* obj = AnnouncerOf(form, box->second, true);
    AccData* d = DataOf(obj);
    const std::string before = d->announcement;
    d->announcement = text;
    if (fresh) {
        const gint index = vx_box_get_n_children(box->second) - 1;
        g_object_set_data(G_OBJECT(obj), "vx-index", GINT_TO_POINTER(index));
        g_signal_emit_by_name(box->second, "children-changed::add", index, obj);
    }
    EmitTextChange(obj, before, text);
    g_object_notify(G_OBJECT(obj), "accessible-name");
}

void Control::SetAccessibleName(const std::string& name) {
    if (name == accName_) return;
    accName_ = name;
    if (IsWindowed()) {
        auto* impl = static_cast<WinControl*>(this)->GetImpl();
        GtkWidget* w = impl->focusWidget ? impl->focusWidget : impl->widget;
        // A native control's own accessible takes the name; a container's
        // reads it through Describe.
        if (w && !IsUiBox(w)) atk_object_set_name(gtk_widget_get_accessible(w), name.c_str());
    }
    AccessibleChanged(*this);
}

void Control::Describe(AccessibleInfo& info) const {
    info.name = accName_.empty() ? hint_ : accName_;
    if (!IsWindowed() && OnClick) {
        info.role = AccRole::PushButton;
        info.action = kActionClick;
    }
}

void Picture::Describe(AccessibleInfo& info) const {
    CustomControl::Describe(info);
    info.role = AccRole::Image;
    if (OnClick) {
        info.action = kActionClick;
        info.focusable = true;
    }
}

void Control::AccessibleAction(int item) {
    if (item < 0) Click();
}

}  // namespace ui
