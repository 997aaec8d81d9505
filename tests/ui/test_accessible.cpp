// What screen readers find of controls: graphic children as objects of their
// container's accessible, their roles, names, states, extents, actions and
// items, change reports, and announcements.
#include <atk/atk.h>
#include <gtk/gtk.h>

#include <string>
#include <tuple>
#include <vector>

#include "accessible_fixture.h"
#include "ui/accessible.h"
#include "ui/edit.h"
#include "ui/form.h"
#include "ui/native.h"

namespace {

namespace t = ui::testing;
using vxtest::AccessibleTest;
using vxtest::Thing;

// Describe copies info when it is asked, so the fields filled in after NewThing still count. The
// checks run no main loop in between, so roles, states and extents have to be right on a direct
// query, without waiting for a change report.
TEST_F(AccessibleTest, GraphicChildrenAreObjectsWithTheirRoleNameStatesAndPlace) {
    Thing* button = NewThing("Изпрати", ui::AccRole::PushButton, ui::RectXYWH(5, 6, 40, 30));
    button->info.action = ui::kActionClick;
    button->info.focusable = true;
    Thing* label = NewThing("Код:", ui::AccRole::Label, ui::RectXYWH(50, 6, 40, 20));
    label->info.text = "Код:";
    label->SetEnabled(false);

    // ObjectOf drops the reference it took before returning, so b and l are borrowed pointers and
    // are not unreffed at the end.
    AtkObject* b = ObjectOf("Изпрати");
    AtkObject* l = ObjectOf("Код:");
    ASSERT_NE(b, nullptr);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(atk_object_get_role(b), ATK_ROLE_PUSH_BUTTON);
    EXPECT_EQ(atk_object_get_role(l), ATK_ROLE_LABEL);
    EXPECT_EQ(atk_object_get_parent(b), box);
    EXPECT_TRUE(HasState(b, ATK_STATE_ENABLED));
    EXPECT_TRUE(HasState(b, ATK_STATE_FOCUSABLE));
    EXPECT_TRUE(HasState(b, ATK_STATE_SHOWING));
    EXPECT_FALSE(HasState(l, ATK_STATE_ENABLED));
    EXPECT_FALSE(HasState(l, ATK_STATE_FOCUSABLE));

    // Extents: the control's bounds, offset by the panel's place in the window.
    gint x, y, w, h;
    atk_component_get_extents(ATK_COMPONENT(b), &x, &y, &w, &h, ATK_XY_WINDOW);
    EXPECT_EQ(x, 10 + 5);
    EXPECT_EQ(y, 20 + 6);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);

    // Labels read as text; buttons have an action and no text.
    ASSERT_TRUE(ATK_IS_TEXT(l));
    // An end offset of -1 means up to the end of the text. The returned string belongs to the
    // caller.
    gchar* text = atk_text_get_text(ATK_TEXT(l), 0, -1);
    EXPECT_STREQ(text, "Код:");
    g_free(text);
    // The three Cyrillic letters take two bytes each in UTF-8 and the colon one, so a byte count
    // would give 7 here.
    EXPECT_EQ(atk_text_get_character_count(ATK_TEXT(l)), 4);  // characters, not bytes
    EXPECT_EQ(atk_action_get_n_actions(ATK_ACTION(b)), 1);
    EXPECT_STREQ(atk_action_get_name(ATK_ACTION(b), 0), "click");
    // The label left info.action at its default, so its object answers the action interface but
    // offers nothing to run.
    EXPECT_EQ(atk_action_get_n_actions(ATK_ACTION(l)), 0);
}

// The test sets just the maximum and the value, so the lower limit of 0 checked below is the
// default start of the range.
TEST_F(AccessibleTest, AScrollBarTellsItsRangeAndPosition) {
    Thing* bar = NewThing("Плъзгач", ui::AccRole::ScrollBar, ui::RectXYWH(190, 0, 7, 150));
    bar->info.maximum = 400;
    bar->info.value = 120;
    AtkObject* o = ObjectOf("Плъзгач");
    ASSERT_NE(o, nullptr);
    ASSERT_TRUE(ATK_IS_VALUE(o));
    gdouble value = 0;
    // The value's text is optional and belongs to the caller. Starting from nullptr lets g_free
    // run whether or not one was handed back.
    gchar* text = nullptr;
    atk_value_get_value_and_text(ATK_VALUE(o), &value, &text);
    g_free(text);
    EXPECT_EQ(value, 120);
    AtkRange* range = atk_value_get_range(ATK_VALUE(o));
    EXPECT_EQ(atk_range_get_lower_limit(range), 0);
    EXPECT_EQ(atk_range_get_upper_limit(range), 400);
    atk_range_free(range);
}

// do_action has to return success first and leave the control's AccessibleAction to a later turn
// of the main loop. The order of the checks matters: the empty list must be seen before anything
// runs the loop.
TEST_F(AccessibleTest, AnActionRunsAfterTheReadersCallReturned) {
    Thing* button = NewThing("Вход", ui::AccRole::PushButton, ui::RectXYWH(0, 0, 50, 20));
    button->info.action = ui::kActionClick;
    AtkObject* b = ObjectOf("Вход");
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(atk_action_do_action(ATK_ACTION(b), 0));
    EXPECT_TRUE(button->actions.empty())
        << "a modal window opened by the click would hold the reply";
    ASSERT_TRUE(t::RunUntil([&] { return !button->actions.empty(); }, 2000));
    // The control itself is reported as -1. An item would be reported by its index, as the list
    // test below gets 2 for its third row.
    EXPECT_EQ(button->actions, std::vector<int>{-1});
    // A disabled control does nothing, as it takes no clicks.
    button->SetEnabled(false);
    atk_action_do_action(ATK_ACTION(b), 0);
    // Gives an action queued by mistake time to arrive; the count must stay at the 1 left by the
    // earlier click.
    t::ProcessFor(50);
    EXPECT_EQ(button->actions.size(), 1u);
}

// Uses a plain GraphicControl with no Describe override, so the role and name come from the
// control's own properties: OnClick being set makes it a push button, and the hint serves as its
// name.
TEST_F(AccessibleTest, TheDefaultControlIsAButtonWhenItHasAClickAndNamedByItsHint) {
    auto* plain = new ui::GraphicControl(panel);
    plain->SetBounds(0, 0, 10, 10);
    plain->SetHint("Нов разговор");
    int clicks = 0;
    plain->OnClick = [&](ui::Control*) { ++clicks; };
    AtkObject* o = ObjectOf("Нов разговор");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(atk_object_get_role(o), ATK_ROLE_PUSH_BUTTON);
    atk_action_do_action(ATK_ACTION(o), 0);
    ASSERT_TRUE(t::RunUntil([&] { return clicks == 1; }, 2000));
    // An explicit accessible name takes precedence over the hint. The object already handed out
    // answers with it at once, with no turn of the main loop in between.
    plain->SetAccessibleName("Ново");
    EXPECT_STREQ(atk_object_get_name(o), "Ново");
}

// The entries of info.items become children of the list's own object, not of the panel's. An
// entry's position serves both as its child index and as the number passed to AccessibleAction.
TEST_F(AccessibleTest, ItemsAreChildrenWithTheirOwnNamesSelectionAndAction) {
    Thing* list = NewThing("Разговори", ui::AccRole::List, ui::RectXYWH(0, 0, 100, 90));
    list->info.itemAction = ui::kActionActivate;
    for (int i = 0; i < 3; ++i) {
        ui::AccessibleItem item;
        item.name = "ред " + std::to_string(i);
        item.bounds = ui::RectXYWH(0, i * 30, 100, 30);
        // Row 1 alone is selected, so row 2, which is examined below, must say that it is not.
        item.selected = i == 1;
        list->info.items.push_back(item);
    }
    AtkObject* l = ObjectOf("Разговори");
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(atk_object_get_n_accessible_children(l), 3);
    // This call returns a reference that the test keeps until the end, so the object can still be
    // asked for its state after its row has gone.
    AtkObject* row = atk_object_ref_accessible_child(l, 2);
    EXPECT_STREQ(atk_object_get_name(row), "ред 2");
    // The items were given no role of their own, so this is what an item of a list reports by
    // default.
    EXPECT_EQ(atk_object_get_role(row), ATK_ROLE_LIST_ITEM);
    EXPECT_EQ(atk_object_get_index_in_parent(row), 2);
    EXPECT_FALSE(HasState(row, ATK_STATE_SELECTED));
    gint x, y, w, h;
    atk_component_get_extents(ATK_COMPONENT(row), &x, &y, &w, &h, ATK_XY_WINDOW);
    // Item bounds are relative to their control: the panel's 20, the list's 0 and row 2 at 2 * 30
    // add up to 80.
    EXPECT_EQ(y, 20 + 60);
    EXPECT_EQ(h, 30);
    atk_action_do_action(ATK_ACTION(row), 0);
    ASSERT_TRUE(t::RunUntil([&] { return !list->actions.empty(); }, 2000));
    EXPECT_EQ(list->actions, std::vector<int>{2});

    // Rows that go make their objects defunct; the new rows are new objects.
    list->info.items.resize(1);
    // Going from three items to one drops rows 1 and 2, the second of which is the object held in
    // row. Editing info notifies nobody by itself; Changed invalidates the control, and the effect
    // is then awaited in the main loop.
    list->Changed();
    ASSERT_TRUE(t::RunUntil([&] { return HasState(row, ATK_STATE_DEFUNCT); }, 2000));
    EXPECT_EQ(atk_object_get_n_accessible_children(l), 1);
    g_object_unref(row);
}

// A windowed control with items of its own (as a popup menu's window has).
class ItemBox : public ui::CustomControl {
public:
    explicit ItemBox(ui::WinControl* parent) : ui::CustomControl(parent) {}
    ui::AccessibleInfo info;
    // Hands out a copy of info as it is now, so a test edits info and then calls Invalidate to
    // have the change noticed.
    void Describe(ui::AccessibleInfo& out) const override { out = info; }
};

// The menu is a windowed child of the form, so its accessible is taken from its native widget;
// ObjectOf would not find it, as it walks the panel's children. The second item is fetched before
// any invalidation, and that same object must survive the later ones.
TEST_F(AccessibleTest, AWindowsItemsHandedOutBeforeAnyChangeStayTheSameObjects) {
    auto* menu = new ItemBox(form);
    menu->SetBounds(0, 0, 100, 60);
    menu->info.role = ui::AccRole::Menu;
    menu->info.name = "Меню";
    menu->info.itemAction = ui::kActionClick;
    for (const char* name : {"История", "За програмата"}) {
        ui::AccessibleItem item;
        item.role = ui::AccRole::MenuItem;
        item.name = name;
        // The size is read before the push, so the first item lands at y = 0 and the second at y =
        // 30.
        item.bounds = ui::RectXYWH(0, static_cast<int>(menu->info.items.size()) * 30, 100, 30);
        menu->info.items.push_back(item);
    }
    AtkObject* m = gtk_widget_get_accessible(ui::NativeWidget(*menu));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(atk_object_get_n_accessible_children(m), 2);
    AtkObject* about = atk_object_ref_accessible_child(m, 1);
    ASSERT_STREQ(atk_object_get_name(about), "За програмата");
    int removed = 0;
    // The unary plus turns the captureless lambda into a plain function pointer, which G_CALLBACK
    // can cast. The counter's address travels as the user data, the handler's last argument.
    g_signal_connect(
        m, "children-changed::remove",
        G_CALLBACK(+[](AtkObject*, guint, gpointer, gpointer n) { ++*static_cast<int*>(n); }),
        &removed);

    // Shown again with the same items (a menu rebuilt each time it opens), or
    // with only its highlight moved: a reader that found an item may still act on it.
    for (int highlight : {-1, 0}) {
        // A highlight of -1 matches no index, so the first pass presents identical items. The
        // second pass selects item 0, a change that leaves the item held in about untouched.
        for (std::size_t i = 0; i < menu->info.items.size(); ++i)
            menu->info.items[i].selected = static_cast<int>(i) == highlight;
        menu->Invalidate();
        t::ProcessFor(50);
        EXPECT_FALSE(HasState(about, ATK_STATE_DEFUNCT)) << "highlight " << highlight;
        AtkObject* again = atk_object_ref_accessible_child(m, 1);
        // about is still referenced, so its address cannot have been reused and equal pointers
        // mean the same object.
        EXPECT_EQ(again, about) << "highlight " << highlight;
        g_object_unref(again);
    }
    EXPECT_EQ(removed, 0);
    g_object_unref(about);
}

// Being checkable and being checked are separate states: an item that is switched off still has
// the first, while a plain item has neither. The three rows cover on, off and plain in that order,
// matching the child indices fetched below.
TEST_F(AccessibleTest, ACheckMenuItemSaysWhetherItIsOnAndTellsWhenThatChanges) {
    auto* menu = new ItemBox(form);
    menu->SetBounds(0, 0, 100, 90);
    menu->info.role = ui::AccRole::Menu;
    menu->info.name = "Меню";
    struct Row {
        const char* name;
        bool checkable, checked;
    };
    for (const Row& r : {Row{"Известия", true, true}, Row{"Правопис", true, false},
                         Row{"История", false, false}}) {
        ui::AccessibleItem item;
        item.role = r.checkable ? ui::AccRole::CheckMenuItem : ui::AccRole::MenuItem;
        item.name = r.name;
        item.checkable = r.checkable;
        item.checked = r.checked;
        item.bounds = ui::RectXYWH(0, static_cast<int>(menu->info.items.size()) * 30, 100, 30);
        menu->info.items.push_back(item);
    }
    AtkObject* m = gtk_widget_get_accessible(ui::NativeWidget(*menu));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(atk_object_get_n_accessible_children(m), 3);
    AtkObject* on = atk_object_ref_accessible_child(m, 0);
    AtkObject* off = atk_object_ref_accessible_child(m, 1);
    AtkObject* plain = atk_object_ref_accessible_child(m, 2);
    EXPECT_EQ(atk_object_get_role(on), ATK_ROLE_CHECK_MENU_ITEM);
    EXPECT_EQ(atk_object_get_role(plain), ATK_ROLE_MENU_ITEM);
    EXPECT_TRUE(HasState(on, ATK_STATE_CHECKABLE));
    EXPECT_TRUE(HasState(on, ATK_STATE_CHECKED));
    EXPECT_TRUE(HasState(off, ATK_STATE_CHECKABLE));
    EXPECT_FALSE(HasState(off, ATK_STATE_CHECKED));
    EXPECT_FALSE(HasState(plain, ATK_STATE_CHECKABLE));
    EXPECT_FALSE(HasState(plain, ATK_STATE_CHECKED));

    // Records the reported values instead of counting them, so the check below demands exactly one
    // report and that it said true.
    std::vector<bool> told;
    g_signal_connect(off, "state-change::checked",
                     G_CALLBACK(+[](AtkObject*, gchar*, gboolean now, gpointer v) {
                         static_cast<std::vector<bool>*>(v)->push_back(now);
                     }),
                     &told);
    // Item 1 is the one held in off, whose object carries the handler. The object must be kept
    // across the change, since a replacement would leave the handler on the old one and told
    // empty.
    menu->info.items[1].checked = true;
    menu->Invalidate();
    ASSERT_TRUE(t::RunUntil([&] { return !told.empty(); }, 5000));
    EXPECT_EQ(told, std::vector<bool>{true});
    EXPECT_TRUE(HasState(off, ATK_STATE_CHECKED));
    for (AtkObject* o : {on, off, plain}) g_object_unref(o);
}

// Counts the signal it is connected to.
void CountSignal(gpointer, gpointer, gpointer count) {
    ++*static_cast<int*>(count);
}
// The signal's own arguments come before the user data, so each signature needs its own function.
// state-change passes the state's name and new value, and a state being lost counts as much as one
// being gained.
void CountStateSignal(AtkObject*, gchar*, gboolean, gpointer count) {
    ++*static_cast<int*>(count);
}
// text-insert passes a position, a length and the inserted text, which makes the counter the fifth
// argument.
void CountTextSignal(AtkObject*, gint, gint, gchar*, gpointer count) {
    ++*static_cast<int*>(count);
}

// The object is looked up before the handlers are connected, so the counters cover what happens
// after a reader has first seen the control.
TEST_F(AccessibleTest, ChangesAreReportedOncePerTurnAndOnlyWhenTheyChange) {
    Thing* c = NewThing("Статус", ui::AccRole::Label, ui::RectXYWH(0, 0, 100, 20));
    c->info.text = "първо";
    AtkObject* o = ObjectOf("Статус");
    ASSERT_NE(o, nullptr);
    int names = 0, inserts = 0, states = 0;
    g_signal_connect(o, "property-change::accessible-name", G_CALLBACK(CountSignal), &names);
    g_signal_connect(o, "text-insert", G_CALLBACK(CountTextSignal), &inserts);
    g_signal_connect(o, "state-change::enabled", G_CALLBACK(CountStateSignal), &states);

    c->Changed();  // nothing differs
    t::ProcessFor(50);
    EXPECT_EQ(names + inserts + states, 0);

    for (const char* step : {"второ", "трето", "четвърто"}) {  // in one turn: one report
        c->info.text = step;
        c->info.name = std::string("Статус ") + step;
        // No main loop runs between the steps, so three calls must end in one insert and one name
        // report, not three of each.
        c->Changed();
    }
    ASSERT_TRUE(t::RunUntil([&] { return inserts > 0; }, 2000));
    // Keeps the loop running after the first insert, so that a surplus report would arrive before
    // the exact counts are checked.
    t::ProcessFor(50);
    EXPECT_EQ(inserts, 1);
    EXPECT_EQ(names, 1);
    // Changed is not called here: SetEnabled has to lead to the report by itself.
    c->SetEnabled(false);
    ASSERT_TRUE(t::RunUntil([&] { return states > 0; }, 2000));
}

TEST_F(AccessibleTest, ChildrenShownOrHiddenAreReportedAndGoneControlsAreDefunct) {
    Thing* c = NewThing("Изтегли", ui::AccRole::Link, ui::RectXYWH(0, 0, 50, 20));
    t::ProcessFor(50);  // its arrival reported
    AtkObject* o = ObjectOf("Изтегли");
    ASSERT_NE(o, nullptr);
    // ObjectOf returns a borrowed pointer, and this object has to outlive its control to be asked
    // whether it is defunct.
    g_object_ref(o);
    const int before = atk_object_get_n_accessible_children(box);
    int added = 0, removed = 0;
    g_signal_connect(
        box, "children-changed::add",
        G_CALLBACK(+[](AtkObject*, guint, gpointer, gpointer n) { ++*static_cast<int*>(n); }),
        &added);
    g_signal_connect(
        box, "children-changed::remove",
        G_CALLBACK(+[](AtkObject*, guint, gpointer, gpointer n) { ++*static_cast<int*>(n); }),
        &removed);
    c->SetVisible(false);
    // The child count drops as soon as the control is hidden, while the signal is awaited in the
    // main loop.
    EXPECT_EQ(atk_object_get_n_accessible_children(box), before - 1);
    ASSERT_TRUE(t::RunUntil([&] { return removed == 1; }, 2000));
    NewThing("Ново", ui::AccRole::PushButton, ui::RectXYWH(0, 30, 50, 20));
    // The first control's arrival was reported before the handlers were connected, so the single
    // addition counted here belongs to the new button.
    ASSERT_TRUE(t::RunUntil([&] { return added == 1; }, 2000));
    delete c;
    // No main loop runs after the delete, so the object must become defunct during the
    // destruction. It must also keep answering queries, now with no actions, because a reader may
    // still hold it.
    EXPECT_TRUE(HasState(o, ATK_STATE_DEFUNCT));
    EXPECT_EQ(atk_action_get_n_actions(ATK_ACTION(o)), 0);
    g_object_unref(o);
}

TEST_F(AccessibleTest, AnnouncementsAreTheTextOfALiveStatusObjectOfTheForm) {
    // The status object is expected under the accessible of the panel's parent widget, not under
    // that of the panel passed to Announce.
    AtkObject* client = gtk_widget_get_accessible(gtk_widget_get_parent(ui::NativeWidget(*panel)));
    ASSERT_NE(client, nullptr);
    const int before = atk_object_get_n_accessible_children(client);
    ui::Announce(*panel, "Отговор: готово");
    ASSERT_EQ(atk_object_get_n_accessible_children(client), before + 1);
    // The existing children have indices 0 to before - 1, so the newly added one is found at
    // before.
    AtkObject* status = atk_object_ref_accessible_child(client, before);
    EXPECT_EQ(atk_object_get_role(status), ATK_ROLE_STATUSBAR);
    // The object exists only after the first announcement, so the handler sees the second one
    // alone.
    int inserts = 0;
    g_signal_connect(status, "text-insert", G_CALLBACK(CountTextSignal), &inserts);
    ui::Announce(*panel, "Грешка: няма връзка");
    // Checked without running the main loop: the second announcement must signal within the call
    // and on the same object, whose text it replaces.
    EXPECT_EQ(inserts, 1);
    gchar* text = atk_text_get_text(ATK_TEXT(status), 0, -1);
    EXPECT_STREQ(text, "Грешка: няма връзка");
    g_free(text);
    bool live = false;
    AtkAttributeSet* attrs = atk_object_get_attributes(status);
    for (GSList* a = attrs; a; a = a->next) {
        auto* attr = static_cast<AtkAttribute*>(a->data);
        // live stays false when the attribute is missing as well as when its value is something
        // other than polite.
        if (std::string(attr->name) == "live") live = std::string(attr->value) == "polite";
    }
    atk_attribute_set_free(attrs);
    EXPECT_TRUE(live);
    g_object_unref(status);
}

// A windowed control that reads out a text (a text view).
class TextBox : public ui::CustomControl {
public:
    explicit TextBox(ui::WinControl* parent) : ui::CustomControl(parent) {}
    std::string text;
    // Reads the text member at the time of the call, so a new text needs an Invalidate before it
    // is reported.
    void Describe(ui::AccessibleInfo& out) const override {
        out.role = ui::AccRole::Text;
        out.text = text;
    }
};

TEST_F(AccessibleTest, AWindowedTextViewReadsOutItsTextAndReportsChanges) {
    auto* view = new TextBox(panel);
    view->SetBounds(0, 0, 100, 80);
    view->text = "Чл. 9. Страните";
    AtkObject* o = gtk_widget_get_accessible(ui::NativeWidget(*view));
    ASSERT_TRUE(ATK_IS_TEXT(o));
    EXPECT_EQ(atk_object_get_role(o), ATK_ROLE_TEXT);
    // Seven characters up to and including the second space, then eight letters. In UTF-8 the same
    // text takes 25 bytes, as ten of the characters are Cyrillic.
    EXPECT_EQ(atk_text_get_character_count(ATK_TEXT(o)), 15);
    int inserts = 0;
    g_signal_connect(o, "text-insert", G_CALLBACK(CountTextSignal), &inserts);
    view->text = "Чл. 10.";
    view->Invalidate();
    ASSERT_TRUE(t::RunUntil([&] { return inserts == 1; }, 2000));
    gchar* text = atk_text_get_text(ATK_TEXT(o), 0, -1);
    EXPECT_STREQ(text, "Чл. 10.");
    g_free(text);
    // A plain panel has the interface too, with nothing to read.
    EXPECT_EQ(atk_text_get_character_count(ATK_TEXT(box)), 0);
}

// The field has a native widget of its own, so the name has to reach that widget's accessible. It
// is read back directly, with no main loop turn.
TEST_F(AccessibleTest, ANativeFieldTakesItsLabelsName) {
    auto* edit = new ui::Edit(panel);
    edit->SetBounds(0, 100, 100, 24);
    edit->SetAccessibleName("Имейл");
    AtkObject* o = gtk_widget_get_accessible(ui::NativeWidget(*edit));
    EXPECT_STREQ(atk_object_get_name(o), "Имейл");
}

// The focus can be described in two places: on an item, or in info.focused for the control itself.
// The test moves it from the first link to the control and checks the states on both objects.
TEST_F(AccessibleTest, AFocusedItemOrControlSaysSoAndReportsTheMove) {
    Thing* text = NewThing("Отговор", ui::AccRole::Text, ui::RectXYWH(0, 0, 100, 60));
    text->info.itemAction = ui::kActionClick;
    for (int i = 0; i < 2; ++i) {
        ui::AccessibleItem link;
        link.role = ui::AccRole::Link;
        link.name = "връзка " + std::to_string(i);
        link.bounds = ui::RectXYWH(0, i * 20, 60, 20);
        link.focusable = true;
        text->info.items.push_back(link);
    }
    AtkObject* o = ObjectOf("Отговор");
    ASSERT_NE(o, nullptr);
    AtkObject* first = atk_object_ref_accessible_child(o, 0);
    EXPECT_TRUE(HasState(first, ATK_STATE_FOCUSABLE));
    EXPECT_FALSE(HasState(first, ATK_STATE_FOCUSED));
    int gained = 0;
    // The signal fires for losing the focus too, so gained reaches 1 when the link takes it and 2
    // when the link gives it up.
    g_signal_connect(first, "state-change::focused", G_CALLBACK(CountStateSignal), &gained);
    text->info.items[0].focused = true;
    text->Changed();
    ASSERT_TRUE(t::RunUntil([&] { return gained == 1; }, 2000));
    EXPECT_TRUE(HasState(first, ATK_STATE_FOCUSED));
    // The focus on the control itself, its container holding the toolkit's.
    text->info.items[0].focused = false;
    text->info.focused = true;
    // Both flags are changed before this one call, so the move is presented as a whole, without a
    // moment when neither or both have the focus.
    text->Changed();
    ASSERT_TRUE(t::RunUntil([&] { return gained == 2; }, 2000));
    EXPECT_FALSE(HasState(first, ATK_STATE_FOCUSED));
    EXPECT_TRUE(HasState(o, ATK_STATE_FOCUSED));
    g_object_unref(first);
}

TEST_F(AccessibleTest, ACommandIsNamedPlainlyWithItsShortcutAsTheKeyBinding) {
    auto* button = new ui::GraphicControl(panel);
    button->SetBounds(0, 0, 20, 20);
    button->OnClick = [](ui::Control*) {};
    // The name takes precedence over the hint, which keeps the shortcut written in the hint out of
    // what is read. ObjectOf compares whole names, so it would not find the button under the
    // hint's text.
    button->SetAccessibleName("Нов разговор");
    button->SetHint("Нов разговор (Ctrl+N)");
    button->SetShortcut("<Control>n");
    auto* other = new ui::GraphicControl(panel);
    other->SetBounds(30, 0, 20, 20);
    other->OnClick = [](ui::Control*) {};
    other->SetHint("Изпрати");

    AtkObject* b = ObjectOf("Нов разговор");
    AtkObject* o = ObjectOf("Изпрати");
    ASSERT_NE(b, nullptr);
    ASSERT_NE(o, nullptr);
    // An ATK key binding has three parts separated by semicolons, with the shortcut last. The two
    // leading semicolons stand for the empty first and second parts.
    EXPECT_STREQ(atk_action_get_keybinding(ATK_ACTION(b), 0), ";;<Control>n");
    EXPECT_EQ(atk_action_get_keybinding(ATK_ACTION(o), 0), nullptr);
    EXPECT_EQ(atk_action_get_keybinding(ATK_ACTION(b), 1), nullptr);  // there is one action

    // Items carry their own; a disabled one is shown but neither enabled nor sensitive.
    Thing* menu = NewThing("Меню", ui::AccRole::Menu, ui::RectXYWH(0, 30, 100, 60));
    menu->info.itemAction = ui::kActionClick;
    // The second row has an empty shortcut, which must give a null key binding below and not a
    // string of bare separators.
    for (const auto& [name, keys, enabled] :
         {std::tuple{"История", "<Control>h", true}, std::tuple{"Изход", "", false}}) {
        ui::AccessibleItem item;
        item.role = ui::AccRole::MenuItem;
        item.name = name;
        item.shortcut = keys;
        item.enabled = enabled;
        item.bounds = ui::RectXYWH(0, static_cast<int>(menu->info.items.size()) * 30, 100, 30);
        menu->info.items.push_back(item);
    }
    AtkObject* m = ObjectOf("Меню");
    ASSERT_NE(m, nullptr);
    AtkObject* history = atk_object_ref_accessible_child(m, 0);
    AtkObject* leave = atk_object_ref_accessible_child(m, 1);
    EXPECT_STREQ(atk_action_get_keybinding(ATK_ACTION(history), 0), ";;<Control>h");
    EXPECT_EQ(atk_action_get_keybinding(ATK_ACTION(leave), 0), nullptr);
    EXPECT_TRUE(HasState(history, ATK_STATE_ENABLED));
    EXPECT_FALSE(HasState(leave, ATK_STATE_ENABLED));
    EXPECT_FALSE(HasState(leave, ATK_STATE_SENSITIVE));
    EXPECT_TRUE(HasState(leave, ATK_STATE_SHOWING));
    g_object_unref(history);
    g_object_unref(leave);
}

// The button's expanded state follows the form opened from it with PopupAt. The test goes through
// hiding that form, showing it without the button, and deleting it while it is open.
TEST_F(AccessibleTest, AMenuButtonIsExpandedWhileItsPopupShowsAndSaysSoEachTime) {
    auto* button = new ui::GraphicControl(panel);
    button->SetBounds(0, 0, 30, 20);
    button->OnClick = [](ui::Control*) {};
    button->SetAccessibleName("Меню");
    button->SetHasPopup(true);
    AtkObject* b = ObjectOf("Меню");
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(HasState(b, ATK_STATE_EXPANDABLE));
    EXPECT_TRUE(HasState(b, ATK_STATE_HAS_POPUP));
    EXPECT_FALSE(HasState(b, ATK_STATE_EXPANDED));
    // Keeps the reported values in order, so that true at the opening and false at the hiding can
    // be told apart.
    std::vector<bool> told;
    g_signal_connect(b, "state-change::expanded",
                     G_CALLBACK(+[](AtkObject*, gchar*, gboolean on, gpointer v) {
                         static_cast<std::vector<bool>*>(v)->push_back(on);
                     }),
                     &told);

    auto* popup = new ui::Form();
    popup->SetBorderStyle(ui::BorderStyle::None);
    popup->SetClientSize(80, 60);
    popup->SetPopupParent(form);
    popup->PopupAt(*button, {0, button->Height()});
    ASSERT_TRUE(t::RunUntil([&] { return told.size() == 1; }, 2000));
    EXPECT_TRUE(told[0]);
    EXPECT_TRUE(HasState(b, ATK_STATE_EXPANDED));
    popup->Hide();
    ASSERT_TRUE(t::RunUntil([&] { return told.size() == 2; }, 2000));
    EXPECT_FALSE(told[1]);
    EXPECT_FALSE(HasState(b, ATK_STATE_EXPANDED));

    // Shown again elsewhere (at the pointer), it is no longer the button's.
    popup->SetPopupParent(nullptr);
    // Show names no button, unlike PopupAt, so the button must stay collapsed and told must stay
    // at its two earlier entries.
    popup->Show();
    t::ProcessFor(50);
    EXPECT_FALSE(HasState(b, ATK_STATE_EXPANDED));
    EXPECT_EQ(told.size(), 2u);
    // A popup that goes while shown leaves the button collapsed.
    popup->Hide();
    // Opening through PopupAt ties the form to the button again, although its popup parent was
    // cleared above.
    popup->PopupAt(*button, {0, 0});
    ASSERT_TRUE(t::RunUntil([&] { return HasState(b, ATK_STATE_EXPANDED); }, 2000));
    delete popup;
    // Read straight after the delete with no main loop turn, so the destruction itself must end
    // the expanded state.
    EXPECT_FALSE(HasState(b, ATK_STATE_EXPANDED));
}

}  // namespace
