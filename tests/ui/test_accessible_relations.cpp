// What ties objects to each other for readers: a field and its visible
// label point at each other, and a native field labelled by one of our
// graphic labels still answers the toolkit's own questions without fault.
#include <atk/atk.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "accessible_fixture.h"
#include "ui/checkbox.h"
#include "ui/combobox.h"
#include "ui/edit.h"

namespace {

using vxtest::AccessibleTest;
using vxtest::Thing;

// The target objects of obj's relation of this type.
std::vector<AtkObject*> Targets(AtkObject* obj, AtkRelationType type) {
    std::vector<AtkObject*> out;
    AtkRelationSet* set = atk_object_ref_relation_set(obj);
    if (AtkRelation* r = atk_relation_set_get_relation_by_type(set, type)) {
        GPtrArray* targets = atk_relation_get_target(r);
        for (guint i = 0; i < targets->len; ++i)
            out.push_back(static_cast<AtkObject*>(g_ptr_array_index(targets, i)));
    }
    g_object_unref(set);
    return out;
}

TEST_F(AccessibleTest, AFieldAndItsVisibleLabelPointAtEachOther) {
    Thing* label = NewThing("Код:", ui::AccRole::Label, ui::RectXYWH(0, 0, 40, 20));
    label->info.text = "Код:";
    Thing* other = NewThing("Към дата", ui::AccRole::Label, ui::RectXYWH(0, 30, 40, 20));
    auto* edit = new ui::Edit(panel);
    edit->SetBounds(50, 0, 100, 24);
    edit->SetAccessibleName("Код от картинката");
    edit->SetLabelledBy(label);
    AtkObject* field = gtk_widget_get_accessible(ui::NativeWidget(*edit));
    AtkObject* l = ObjectOf("Код:");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(Targets(field, ATK_RELATION_LABELLED_BY), std::vector<AtkObject*>{l});
    EXPECT_EQ(Targets(l, ATK_RELATION_LABEL_FOR), std::vector<AtkObject*>{field});
    EXPECT_STREQ(atk_object_get_name(field), "Код от картинката");

    // Labelled by another: the first label labels nothing now.
    edit->SetLabelledBy(other);
    AtkObject* o = ObjectOf("Към дата");
    EXPECT_EQ(Targets(field, ATK_RELATION_LABELLED_BY), std::vector<AtkObject*>{o});
    EXPECT_TRUE(Targets(l, ATK_RELATION_LABEL_FOR).empty());
    EXPECT_EQ(Targets(o, ATK_RELATION_LABEL_FOR), std::vector<AtkObject*>{field});
    // A gone field leaves its label pointing at nothing.
    delete edit;
    EXPECT_TRUE(Targets(o, ATK_RELATION_LABEL_FOR).empty());
}

// The toolkit's fields look for a mnemonic on the widget of the object that
// labels them; ours have no widget and no mnemonic.
TEST_F(AccessibleTest, ANativeFieldLabelledByAGraphicLabelAnswersItsKeyBindingWithoutFault) {
    const std::vector<std::pair<const char*, std::function<ui::WinControl*()>>> fields = {
        {"edit", [&] { return new ui::Edit(panel); }},
        {"combo box", [&] { return new ui::ComboBox(panel); }},
        {"check box",
         [&] {
             auto* c = new ui::CheckBox(panel);
             c->SetCaption("Съгласен съм");
             return c;
         }},
    };
    Thing* label = NewThing("Вид на проблема", ui::AccRole::Label, ui::RectXYWH(0, 0, 90, 20));
    label->info.text = "Вид на проблема";
    for (const auto& [kind, make] : fields) {
        SCOPED_TRACE(kind);
        ui::WinControl* field = make();
        field->SetBounds(100, 0, 150, 24);
        field->SetLabelledBy(label);
        AtkObject* o = gtk_widget_get_accessible(ui::NativeWidget(*field));
        ASSERT_NE(o, nullptr);
        ASSERT_EQ(Targets(o, ATK_RELATION_LABELLED_BY),
                  std::vector<AtkObject*>{ObjectOf("Вид на проблема")});
        LogCatcher log({"Gtk", "Atk", "GLib", "GLib-GObject"});
        for (int i = 0; ATK_IS_ACTION(o) && i < atk_action_get_n_actions(ATK_ACTION(o)); ++i)
            EXPECT_EQ(atk_action_get_keybinding(ATK_ACTION(o), i), nullptr);
        EXPECT_TRUE(ATK_IS_ACTION(o));
        EXPECT_EQ(log.Messages(), std::vector<std::string>{});
        delete field;
    }
}

}  // namespace
