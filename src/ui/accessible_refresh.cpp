// Making and finding the objects, change reports coalesced per main-loop
// turn, announcements; the public side of the accessibility layer.
#include "ui/accessible_impl.h"

#include <algorithm>

#include "ui/exception.h"
#include "ui/form.h"
#include "ui/picture.h"

namespace vxacc {

// ---- making and finding objects

AtkObject* GraphicObject(Control* c, AtkObject* parent, int index) {
    // Each control has one object, found here again on later calls. The registry holds the
    // reference from g_object_new until AccessibleControlGone drops it; callers get the pointer
    // without a reference of their own.
    auto& reg = ui::Reg();
    auto it = reg.graphic.find(c);
    AtkObject* obj = nullptr;
    if (it != reg.graphic.end()) {
        obj = it->second;
    } else {
        AccessibleInfo info = ui::DescribeOf(c);
        // The GObject type is fixed by this first description and does not follow later changes. A
        // label, text or status bar gets the text type even while empty, so that text arriving
        // later can be reported. Text is tested first, so a scroll bar that has text becomes a
        // text object as well.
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
        // The snapshot starts from the present values, so the first refresh reports only what has
        // changed since the object was made.
        ui::Snapshot& snap = reg.last[obj];
        snap.name = info.name;
        snap.description = info.description;
        snap.text = info.text;
        snap.items = info.items;
        snap.states = ui::StatesOf(c, info, c->Parent() ? ui::PaintWidget(*c->Parent()) : nullptr);
    }
    // Set on every call, also for an object found in the registry, because siblings being shown or
    // hidden shift the index.
    atk_object_set_parent(obj, parent);
    g_object_set_data(G_OBJECT(obj), "vx-index", GINT_TO_POINTER(index));
    return obj;
}

// With make false this is a pure lookup that may return nullptr. The object's control stays null,
// since it stands for a message and not for a control.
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

// The whole text is replaced, removal first: "ab" to "abc" sends a remove of 0, 2 and then an
// insert of 0, 3. Lengths count characters, not bytes, so "né" is 2 although it takes 3 bytes. An
// empty side sends nothing.
void EmitTextChange(AtkObject* obj, const std::string& before, const std::string& after) {
    const auto len = [](const std::string& s) {
        return static_cast<gint>(g_utf8_strlen(s.c_str(), static_cast<gssize>(s.size())));
    };
    if (!before.empty()) g_signal_emit_by_name(obj, "text-remove", 0, len(before), before.c_str());
    if (!after.empty()) g_signal_emit_by_name(obj, "text-insert", 0, len(after), after.c_str());
}

// Reported with the object itself, which the bridge sends along.
void EmitAdded(AtkObject* parent, gint index) {
    // This call returns a new reference, which is released once the signal has been delivered.
    AtkObject* child = atk_object_ref_accessible_child(parent, index);
    if (!child) return;
    g_signal_emit_by_name(parent, "children-changed::add", index, child);
    g_object_unref(child);
}

// The item at index of obj gained or lost the focus.
static void NotifyFocused(AtkObject* obj, gint index, bool focused) {
    AtkObject* child = atk_object_ref_accessible_child(obj, index);
    if (!child) return;
    atk_object_notify_state_change(child, ATK_STATE_FOCUSED, focused);
    g_object_unref(child);
}

void DropItems(std::vector<AtkObject*>& items) {
    for (AtkObject* item : items)
        if (item) {
            // A reader may hold its own reference and keep the item after the unref, so the link
            // to the control is cut first; handlers of the defunct notice then already find it
            // gone.
            DataOf(item)->control = nullptr;
            atk_object_notify_state_change(item, ATK_STATE_DEFUNCT, TRUE);
            g_object_unref(item);
        }
    items.clear();
}

void ReportItems(AtkObject* obj, ui::Snapshot& snap, const AccessibleInfo& info,
                 std::vector<AtkObject*>& made, gint firstIndex) {
    if (snap.items == info.items) return;
    // Rows count as the same when their number and names match in order, and then the item objects
    // survive. From A, B to A, B with B selected only a state is reported; from A, B to A, C all
    // rows are replaced. The size test must come first, as std::equal reads as many entries from
    // the second list as the first has.
    const bool sameRows = snap.items.size() == info.items.size() &&
                          std::equal(snap.items.begin(), snap.items.end(), info.items.begin(),
                                     [](const auto& a, const auto& b) { return a.name == b.name; });
    if (sameRows) {
        for (std::size_t i = 0; i < info.items.size(); ++i) {
            const ui::AccessibleItem &was = snap.items[i], &now = info.items[i];
            // Item objects are made on request, so made can be shorter than the list or hold null
            // slots; such items get no selected or checked notice.
            AtkObject* item = i < made.size() ? made[i] : nullptr;
            if (item && was.selected != now.selected)
                atk_object_notify_state_change(item, ATK_STATE_SELECTED, now.selected);
            if (item && was.checked != now.checked)
                atk_object_notify_state_change(item, ATK_STATE_CHECKED, now.checked);
            // Readers follow the focus to an item not asked for yet too.
            if (was.focused != now.focused && (item || now.focused))
                NotifyFocused(obj, firstIndex + static_cast<gint>(i), now.focused);
        }
        // Copied only after the loop, since was refers into the old list.
        snap.items = info.items;
        return;
    }
    // Goes from last to first so that the indexes still to be sent stay valid as a reader drops
    // children: with firstIndex 4 and three items it sends 6, 5, 4. It must precede DropItems,
    // which releases the objects the signals carry.
    for (gint i = static_cast<gint>(made.size()) - 1; i >= 0; --i)
        if (AtkObject* gone = made[static_cast<std::size_t>(i)])
            g_signal_emit_by_name(obj, "children-changed::remove", firstIndex + i, gone);
    DropItems(made);
    snap.items = info.items;
    for (gint i = 0; i < static_cast<gint>(info.items.size()); ++i) EmitAdded(obj, firstIndex + i);
    // A second pass, so the focus is reported only after all the new rows have been announced.
    for (gint i = 0; i < static_cast<gint>(info.items.size()); ++i)
        if (info.items[static_cast<std::size_t>(i)].focused)
            NotifyFocused(obj, firstIndex + i, true);
}

// One bit may stand for two ATK states: kEnabled drives both ENABLED and SENSITIVE, as in
// AddStates.
void ReportStates(AtkObject* obj, unsigned before, unsigned after) {
    static const std::pair<unsigned, AtkStateType> kMap[] = {
        {ui::kEnabled, ATK_STATE_ENABLED},     {ui::kEnabled, ATK_STATE_SENSITIVE},
        {ui::kVisible, ATK_STATE_VISIBLE},     {ui::kShowing, ATK_STATE_SHOWING},
        {ui::kFocusable, ATK_STATE_FOCUSABLE}, {ui::kFocused, ATK_STATE_FOCUSED},
        {ui::kChecked, ATK_STATE_CHECKED},     {ui::kExpanded, ATK_STATE_EXPANDED},
    };
    // The exclusive or leaves the bits that differ: before 3 and after 5 give 6, so VISIBLE is
    // reported as off and SHOWING as on, while ENABLED stays silent.
    for (const auto& [bit, state] : kMap)
        if ((before ^ after) & bit) atk_object_notify_state_change(obj, state, (after & bit) != 0);
}

// A graphic control's object: name, description, text, states, items.
void RefreshGraphic(Control* c, AtkObject* obj) {
    // References to unordered_map elements survive insertions, so snap stays valid when objects
    // made during the refresh add their own entries.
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
    // An object created without the text interface cannot send text signals, so its text is left
    // out of the comparison.
    if (info.text != snap.text && ATK_IS_TEXT(obj)) {
        EmitTextChange(obj, snap.text, info.text);
        snap.text = info.text;
    }
    const unsigned states =
        ui::StatesOf(c, info, c->Parent() ? ui::PaintWidget(*c->Parent()) : nullptr);
    ReportStates(obj, snap.states, states);
    snap.states = states;
    // Items are numbered from 0 here, while a container's come after its other children.
    ReportItems(obj, snap, info, DataOf(obj)->items, 0);
}

// A container's accessible: its shown graphic children, its own name,
// states and items.
void RefreshBox(WinControl* owner, AtkObject* obj) {
    // Child indexes run in three blocks: the native children, then the shown graphic controls,
    // then the items. With 2 native and 3 graphic children, the first item is at 5.
    ui::Snapshot& snap = ui::Reg().last[obj];
    const std::vector<Control*> now = ui::ShownGraphics(owner);
    const gint native = ParentCount(obj);
    // With native 2, going from A, B, C to A, C, D removes B at 3 and adds D at 4. Removals use
    // the old positions and additions the new ones. The old pointers are only compared and looked
    // up, never dereferenced, since their controls may be gone.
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
        // The additions were collected against the old list, so it can be replaced before they are
        // sent; a handler that runs during the signals then meets the new state.
        snap.children = now;
        for (gint i : added) EmitAdded(obj, i);
    }
    AccessibleInfo info = ui::DescribeOf(owner);
    if (info.name != snap.name) {
        snap.name = info.name;
        if (!info.name.empty()) g_object_notify(G_OBJECT(obj), "accessible-name");
    }
    if (info.text != snap.text) {
        EmitTextChange(obj, snap.text, info.text);
        snap.text = info.text;
    }
    // Only these three bits are reported here, because GTK's widget accessible itself reports
    // sensitivity, visibility and focus. Flags of 27 (enabled, visible, focusable, focused) are
    // reduced to 8.
    const unsigned states = ui::StatesOf(owner, info, ui::PaintWidget(*owner)) &
                            (ui::kFocusable | ui::kChecked | ui::kExpanded);
    ReportStates(obj, snap.states, states);
    snap.states = states;
    ReportItems(obj, snap, info, ui::Reg().boxItems[owner], native + static_cast<gint>(now.size()));
}

gboolean RefreshDirty(gpointer) {
    auto& reg = ui::Reg();
    // Cleared before the work starts, so that a change made during the pass can schedule another
    // one.
    reg.idle = 0;
    std::unordered_set<Control*> dirty;
    // The pass walks its own copy, as a MarkDirty from a handler would otherwise insert into the
    // set being iterated.
    dirty.swap(reg.dirty);
    for (Control* c : dirty) {
        // Until it is found in a map, c serves only as a key. The maps are searched anew for each
        // control, so one that went away earlier in the pass is skipped.
        if (auto it = reg.graphic.find(c); it != reg.graphic.end())
            ui::Guarded([&] { RefreshGraphic(c, it->second); });
        if (auto it = reg.boxes.find(c); it != reg.boxes.end())
            ui::Guarded([&] { RefreshBox(static_cast<WinControl*>(c), it->second); });
    }
    return G_SOURCE_REMOVE;
}

// A control without an object has nothing to report and costs nothing. For the others the set
// merges repeats: fifty changes before the idle callback runs give one refresh.
void MarkDirty(Control* c) {
    auto& reg = ui::Reg();
    if (!reg.graphic.count(c) && !reg.boxes.count(c)) return;
    reg.dirty.insert(c);
    if (!reg.idle) reg.idle = g_idle_add_full(G_PRIORITY_LOW, RefreshDirty, nullptr, nullptr);
}

}  // namespace vxacc

namespace ui {

using namespace vxacc;

GType UiBoxAccessibleType() {
    return vx_box_accessible_get_type();
}

void AccessibleChanged(Control& c) {
    MarkDirty(&c);
}

void AccessibleChildrenChanged(WinControl* parent) {
    MarkDirty(parent);
}

// Here c is only a key into the maps and is not dereferenced. Readers may hold their own
// references to the objects, so each is cut off from its control before the registry's reference
// is dropped.
void AccessibleControlGone(Control* c) {
    auto& reg = Reg();
    reg.dirty.erase(c);
    if (auto it = reg.graphic.find(c); it != reg.graphic.end()) {
        AtkObject* obj = it->second;
        // Taken out of the map before any signal is sent, so a handler cannot find the dying
        // object through the registry.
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
    // Only the entry is forgotten; the accessible belongs to its widget, so no reference is
    // dropped.
    reg.boxes.erase(c);
    // If c was itself a popup, its entry must go now, because PopupShownAt dereferences the popups
    // it finds. The anchor is then refreshed so that it stops reading as expanded.
    if (auto it = reg.popupAnchors.find(c); it != reg.popupAnchors.end()) {
        Control* anchor = it->second.second.expired() ? nullptr : it->second.first;
        reg.popupAnchors.erase(it);
        if (anchor) MarkDirty(anchor);
    }
}

void Announce(Control& c, const std::string& text) {
    Form* form = c.ParentForm();
    if (!form || text.empty()) return;
    auto& reg = Reg();
    auto box = reg.boxes.find(form);
    if (box == reg.boxes.end()) return;  // no reader has looked at this window
    // Must be asked before AnnouncerOf, which adds the entry.
    const bool fresh = !reg.announcers.count(form);
    AtkObject* obj = AnnouncerOf(form, box->second, true);
    AccData* d = DataOf(obj);
    const std::string before = d->announcement;
    d->announcement = text;
    if (fresh) {
        // The announcer is the last child, and the count is read after it was made: 6 children put
        // it at index 5.
        const gint index = vx_box_get_n_children(box->second) - 1;
        g_object_set_data(G_OBJECT(obj), "vx-index", GINT_TO_POINTER(index));
        g_signal_emit_by_name(box->second, "children-changed::add", index, obj);
    }
    // Sent even if the text equals the previous one, so a repeated message is reported again.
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
    // The hint stands in for a missing name, so clearing the accessible name brings the hint back.
    info.name = accName_.empty() ? hint_ : accName_;
    if (!IsWindowed() && OnClick) {
        info.role = AccRole::PushButton;
        info.action = kActionClick;
    }
}

void Picture::Describe(AccessibleInfo& info) const {
    // The base runs first because it may set the role to PushButton; the picture then replaces
    // that, and a clickable one stays an image with an action.
    CustomControl::Describe(info);
    info.role = AccRole::Image;
    if (OnClick) {
        info.action = kActionClick;
        info.focusable = true;
    }
}

// A negative item means the control itself. Item indexes do nothing here and are left to
// overrides.
void Control::AccessibleAction(int item) {
    if (item < 0) Click();
}

}  // namespace ui
