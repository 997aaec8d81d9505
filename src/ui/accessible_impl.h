// The ATK side of our controls, shared by the files that implement it:
// the registry of objects made so far, the GObject types and the steps each
// file offers the others.
#pragma once

#include <atk/atk.h>
#include <gtk/gtk-a11y.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ui/accessible.h"
#include "ui/internal.h"

namespace ui {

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
    // Popup windows shown at a control (Form::PopupAt) -> that control.
    std::unordered_map<const Control*, std::pair<Control*, std::weak_ptr<int>>> popupAnchors;
};

AtkRole ToAtk(AccRole r);
Registry& Reg();
AccessibleInfo DescribeOf(const Control* c);
bool Alive(const AccData* d);
unsigned StatesOf(const Control* c, const AccessibleInfo& info, GtkWidget* box);
void AddStates(AtkStateSet* set, unsigned s, const AccessibleInfo& info);
std::vector<Control*> ShownGraphics(const WinControl* w);
void RunAction(Control* c, int item);
// Whether a popup placed at c is showing now.
bool PopupShownAt(const Control* c);
bool ScreenOrigin(const Control& c, int& x, int& y);
bool ToplevelOrigin(const Control& c, int& x, int& y);

}  // namespace ui

extern "C" {

// A toolkit accessible without a widget: the toolkit's own objects take
// whatever labels them for one of theirs and ask it for its widget. Our
// state set does not chain to its, which would call a widgetless one defunct.
struct VxAccessible {
    GtkAccessible parent;
    ui::AccData* data;
};
struct VxAccessibleClass {
    GtkAccessibleClass parentClass;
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

namespace vxacc {

using ui::AccData;
using ui::AccessibleInfo;
using ui::Control;
using ui::WinControl;

GType vx_accessible_get_type();
GType vx_text_accessible_get_type();
GType vx_value_accessible_get_type();
GType vx_box_accessible_get_type();

AccData* DataOf(gpointer obj);
WinControl* BoxOwnerOf(gpointer obj);
// The item's record, or nullptr when the item is no longer there.
const ui::AccessibleItem* ItemOf(const AccessibleInfo& info, int i);

void vx_accessible_finalize(GObject* obj);
AccessibleInfo InfoOf(AccData* d);
const gchar* vx_accessible_get_name(AtkObject* obj);
const gchar* vx_accessible_get_description(AtkObject* obj);
AtkRole vx_accessible_get_role(AtkObject* obj);
AtkStateSet* vx_accessible_ref_state_set(AtkObject* obj);
gint vx_accessible_get_n_children(AtkObject* obj);
AtkObject* vx_accessible_ref_child(AtkObject* obj, gint i);
gint vx_accessible_get_index_in_parent(AtkObject* obj);
AtkAttributeSet* vx_accessible_get_attributes(AtkObject* obj);
void vx_accessible_get_extents(AtkComponent* comp, gint* x, gint* y, gint* w, gint* h,
                               AtkCoordType type);
gboolean vx_accessible_grab_focus(AtkComponent* comp);
void vx_accessible_component_init(AtkComponentIface* iface);
std::string ActionNameOf(AccData* d);
gint vx_accessible_get_n_actions(AtkAction* a);
gboolean vx_accessible_do_action(AtkAction* a, gint i);
const gchar* vx_accessible_get_action_name(AtkAction* a, gint i);
const gchar* vx_accessible_get_keybinding(AtkAction* a, gint i);
void vx_accessible_action_init(AtkActionIface* iface);
AtkObject* NewItemObject(Control* owner, int index, AtkObject* parent);
std::string TextOf(AtkText* t);
gchar* Slice(const std::string& s, gint start, gint end);
gchar* vx_text_get_text(AtkText* t, gint start, gint end);
gint vx_text_get_character_count(AtkText* t);
gunichar vx_text_get_character_at_offset(AtkText* t, gint offset);
gint vx_text_get_caret_offset(AtkText*);
gchar* vx_text_get_string_at_offset(AtkText* t, gint offset, AtkTextGranularity g, gint* startOut,
                                    gint* endOut);
gint vx_text_get_n_selections(AtkText*);
void vx_text_accessible_text_init(AtkTextIface* iface);
void vx_value_get_value_and_text(AtkValue* v, gdouble* value, gchar** text);
AtkRange* vx_value_get_range(AtkValue* v);
void vx_value_accessible_value_init(AtkValueIface* iface);
gint ParentCount(AtkObject* obj);
void vx_box_accessible_initialize(AtkObject* obj, gpointer data);
void vx_box_accessible_finalize(GObject* obj);
Control* FormOfClient(WinControl* owner);
gint vx_box_get_n_children(AtkObject* obj);
AtkObject* vx_box_ref_child(AtkObject* obj, gint i);
const gchar* vx_box_get_name(AtkObject* obj);
const gchar* vx_box_get_description(AtkObject* obj);
AtkRole vx_box_get_role(AtkObject* obj);
AtkStateSet* vx_box_ref_state_set(AtkObject* obj);
AtkAttributeSet* vx_box_get_attributes(AtkObject* obj);
gint vx_box_get_n_actions(AtkAction* a);
gboolean vx_box_do_action(AtkAction* a, gint i);
const gchar* vx_box_get_action_name(AtkAction* a, gint i);
const gchar* vx_box_get_keybinding(AtkAction* a, gint i);
void vx_box_accessible_action_init(AtkActionIface* iface);
AtkObject* GraphicObject(Control* c, AtkObject* parent, int index);
AtkObject* AnnouncerOf(Control* form, AtkObject* parent, bool make);
void EmitTextChange(AtkObject* obj, const std::string& before, const std::string& after);
void EmitAdded(AtkObject* parent, gint index);
void DropItems(std::vector<AtkObject*>& items);
void ReportItems(AtkObject* obj, ui::Snapshot& snap, const AccessibleInfo& info,
                 std::vector<AtkObject*>& made, gint firstIndex);
void ReportStates(AtkObject* obj, unsigned before, unsigned after);
void RefreshGraphic(Control* c, AtkObject* obj);
void RefreshBox(WinControl* owner, AtkObject* obj);
gboolean RefreshDirty(gpointer);
void MarkDirty(Control* c);
// The object readers know c by (made when needed); nullptr when c has none
// to show (a hidden graphic control, one without a parent).
AtkObject* ObjectOf(Control* c);
// Relations of our own objects, worked out on each request.
AtkRelationSet* vx_accessible_ref_relation_set(AtkObject* obj);
AtkRelationSet* vx_box_ref_relation_set(AtkObject* obj);

}  // namespace vxacc
