// What ties our objects to others: a field and its visible label (labelled
// by / label for), and a control and the popup shown at it (expanded).
#include <algorithm>

#include "ui/accessible_impl.h"
#include "ui/exception.h"
#include "ui/form.h"

namespace vxacc {

namespace {

// Replaces the set's relation of this type by one to target (none: null).
void SetRelation(AtkRelationSet* set, AtkRelationType type, AtkObject* target) {
    if (AtkRelation* old = atk_relation_set_get_relation_by_type(set, type)) {
        // A relation that already names the target is left alone. Otherwise the old one has to be
        // removed first, because ATK adds a new target to an existing relation of the same type
        // instead of replacing it.
        if (target && atk_relation_set_contains_target(set, type, target)) return;
        atk_relation_set_remove(set, old);
    }
    if (target) atk_relation_set_add_relation_by_type(set, type, target);
}

void AddLabelRelations(AtkRelationSet* set, Control* c) {
    Control* label = c->LabelledBy();
    Control* field = c->LabelFor();
    // Null clears the relation, both when there is no label and when ObjectOf finds nothing to
    // show, as for a hidden graphic label.
    SetRelation(set, ATK_RELATION_LABELLED_BY, label ? ObjectOf(label) : nullptr);
    SetRelation(set, ATK_RELATION_LABEL_FOR, field ? ObjectOf(field) : nullptr);
}

// A native field's own accessible keeps the relation to its label's object.
void LinkNativeField(Control& field) {
    if (!field.IsWindowed()) return;
    const WinControl::Impl* im = static_cast<WinControl&>(field).GetImpl();
    GtkWidget* w = im->focusWidget ? im->focusWidget : im->widget;
    if (!w || ui::IsUiBox(w)) return;  // ours: worked out on request
    AtkObject* obj = gtk_widget_get_accessible(w);
    // ATK hands out the object's stored set with an added reference, so the change lasts after the
    // unref below.
    AtkRelationSet* set = atk_object_ref_relation_set(obj);
    Control* label = field.LabelledBy();
    SetRelation(set, ATK_RELATION_LABELLED_BY, label ? ObjectOf(label) : nullptr);
    g_object_unref(set);
}

}  // namespace

AtkObject* ObjectOf(Control* c) {
    if (!c) return nullptr;
    if (c->IsWindowed()) {
        const WinControl::Impl* im = static_cast<WinControl*>(c)->GetImpl();
        GtkWidget* w = ui::PaintWidget(*c);
        // If the control does not paint in one of our boxes, the widget that takes the focus is
        // preferred, as that is where readers land.
        if (!w || !ui::IsUiBox(w)) w = im->focusWidget ? im->focusWidget : im->widget;
        return w ? gtk_widget_get_accessible(w) : nullptr;
    }
    GtkWidget* box = ui::PaintWidget(*c);
    if (!box || !c->Visible()) return nullptr;
    AtkObject* parent = gtk_widget_get_accessible(box);
    // Only our own box type gives graphic children a place, so under any other parent the control
    // has no object.
    if (!G_TYPE_CHECK_INSTANCE_TYPE(parent, vx_box_accessible_get_type())) return nullptr;
    const std::vector<Control*> shown = ui::ShownGraphics(c->Parent());
    const auto at = std::find(shown.begin(), shown.end(), c);
    if (at == shown.end()) return nullptr;
    // Graphic children follow the native ones: with 2 native children, the second one shown gets 2
    // + 1 = 3.
    return GraphicObject(c, parent, ParentCount(parent) + static_cast<gint>(at - shown.begin()));
}

AtkRelationSet* vx_accessible_ref_relation_set(AtkObject* obj) {
    // Calls AtkObject's implementation directly, passing over the GTK classes in between. The set
    // it returns keeps relations from earlier requests, which is why SetRelation replaces them.
    AtkRelationSet* set =
        ATK_OBJECT_CLASS(g_type_class_peek(ATK_TYPE_OBJECT))->ref_relation_set(obj);
    AccData* d = DataOf(obj);
    // Label relations belong to the control as a whole, so its item objects do not repeat them.
    if (ui::Alive(d) && d->item < 0) ui::Guarded([&] { AddLabelRelations(set, d->control); });
    return set;
}

AtkRelationSet* vx_box_ref_relation_set(AtkObject* obj) {
    AtkRelationSet* set =
        ATK_OBJECT_CLASS(g_type_class_peek(GTK_TYPE_CONTAINER_ACCESSIBLE))->ref_relation_set(obj);
    if (WinControl* owner = BoxOwnerOf(obj)) ui::Guarded([&] { AddLabelRelations(set, owner); });
    return set;
}

}  // namespace vxacc

namespace ui {

using namespace vxacc;

bool PopupShownAt(const Control* c) {
    for (const auto& [popup, anchor] : Reg().popupAnchors)
        if (anchor.first == c && !anchor.second.expired() && popup->Visible()) return true;
    return false;
}

void AccessiblePopupAt(Form* popup, Control& anchor) {
    // There is one entry per popup, so showing it at another control replaces the earlier anchor.
    // The anchor's life is stored because it may be destroyed before the popup.
    Reg().popupAnchors[popup] = {&anchor, ControlAccess::Life(&anchor)};
    MarkDirty(&anchor);
}

void AccessibleVisibleChanged(Control* c) {
    auto& anchors = Reg().popupAnchors;
    auto it = anchors.find(c);
    if (it == anchors.end()) return;
    // Read before the erase below, which invalidates the iterator. The anchor is refreshed on
    // showing as well as on hiding, since its expanded state changes both times.
    Control* anchor = it->second.second.expired() ? nullptr : it->second.first;
    // Shown elsewhere next time (at the pointer), it is no longer this one's.
    if (!c->Visible()) anchors.erase(it);
    if (anchor) MarkDirty(anchor);
}

void Control::SetHasPopup(bool has) {
    if (has == hasPopup_) return;
    hasPopup_ = has;
    AccessibleChanged(*this);
}

// The stored pointer is handed out only while the label lives; after that the field reads as
// unlabelled.
Control* Control::LabelledBy() const {
    return labelledByLife_.expired() ? nullptr : labelledBy_;
}

Control* Control::LabelFor() const {
    return labelForLife_.expired() ? nullptr : labelFor_;
}

void Control::SetLabelledBy(Control* label) {
    if (label == LabelledBy()) return;
    // The old label's link back is cut first, or it would still claim this field through
    // LabelFor().
    if (Control* old = LabelledBy()) {
        old->labelFor_ = nullptr;
        old->labelForLife_.reset();
        AccessibleChanged(*old);
    }
    labelledBy_ = label;
    labelledByLife_ = label ? std::weak_ptr<int>(label->life_) : std::weak_ptr<int>();
    if (label) {
        // Both directions are set together, each with the other's life, so either control may go
        // first.
        label->labelFor_ = this;
        label->labelForLife_ = life_;
        AccessibleChanged(*label);
    }
    // Has to follow the assignments above, because it reads the new label through LabelledBy().
    LinkNativeField(*this);
    AccessibleChanged(*this);
}

}  // namespace ui
