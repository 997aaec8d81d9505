// Fixture of the accessibility tests: a shown form with a panel whose
// graphic children tests make say what they need.
#pragma once

#include <atk/atk.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "gui_fixture.h"
#include "ui/accessible.h"
#include "ui/form.h"
#include "ui/native.h"

namespace vxtest {

// A graphic control that says what a test tells it to.
class Thing : public ui::GraphicControl {
public:
    explicit Thing(ui::WinControl* parent) : ui::GraphicControl(parent) {}
    ui::AccessibleInfo info;
    std::vector<int> actions;
    void Describe(ui::AccessibleInfo& out) const override { out = info; }
    void AccessibleAction(int item) override { actions.push_back(item); }
    void Changed() { Invalidate(); }
};

class AccessibleTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        form = new ui::Form();
        form->SetClientSize(300, 200);
        panel = new ui::CustomControl(form);
        panel->SetBounds(10, 20, 200, 150);
        ASSERT_TRUE(ui::testing::ShowAndWait(*form));
        box = gtk_widget_get_accessible(ui::NativeWidget(*panel));
        ASSERT_NE(box, nullptr);
    }

    // The object of the panel's graphic child c, found by walking the panel's children.
    AtkObject* ObjectOf(const std::string& name) {
        for (int i = 0; i < atk_object_get_n_accessible_children(box); ++i) {
            AtkObject* o = atk_object_ref_accessible_child(box, i);
            const char* n = o ? atk_object_get_name(o) : nullptr;
            if (n && name == n) {
                g_object_unref(o);  // the registry keeps it
                return o;
            }
            if (o) g_object_unref(o);
        }
        return nullptr;
    }

    static bool HasState(AtkObject* o, AtkStateType s) {
        AtkStateSet* set = atk_object_ref_state_set(o);
        const bool has = atk_state_set_contains_state(set, s);
        g_object_unref(set);
        return has;
    }

    Thing* NewThing(const std::string& name, ui::AccRole role, ui::Rect r) {
        auto* c = new Thing(panel);
        c->info.role = role;
        c->info.name = name;
        c->SetBoundsRect(r);
        return c;
    }

    ui::Form* form = nullptr;
    ui::CustomControl* panel = nullptr;
    AtkObject* box = nullptr;
};

}  // namespace vxtest
