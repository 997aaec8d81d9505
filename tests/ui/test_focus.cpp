// Keyboard focus: tab order, Tab and Shift+Tab with real key events, graphic
// controls taking the focus through their container, activation by Enter and
// Space, focus rings after keyboard use.
#include <string>
#include <vector>

#include "gui_fixture.h"
#include "ui/checkbox.h"
#include "ui/edit.h"
#include "ui/memo.h"
#include "ui/popupmenu.h"

namespace {

namespace t = ui::testing;

// A graphic control that can take the focus, as the skin buttons do.
class Stop : public ui::GraphicControl {
public:
    // The name is what the tests compare, so it should be unique within a form. The tab stop has
    // to be asked for: a plain GraphicControl is left out of the tab order.
    Stop(ui::WinControl* parent, const std::string& name, ui::Rect r) : GraphicControl(parent) {
        Name = name;
        SetBoundsRect(r);
        SetTabStop(true);
    }
};

class FocusTest : public GuiTest {
protected:
    // The base set-up comes first, as the form is created on top of it. Each test gets its own
    // form, and the control positions in the tests assume this 400 by 300 client area.
    void SetUp() override {
        GuiTest::SetUp();
        form = new ui::Form();
        form->SetClientSize(400, 300);
    }
    // Shows the form, then gives its window the focus, which the key and focus checks rely on.
    // Tests call it after adding their controls.
    void Show() {
        ASSERT_TRUE(t::ShowAndWait(*form));
        t::FocusWindow(*form);
    }
    std::vector<std::string> Names(const std::vector<ui::Control*>& list) {
        std::vector<std::string> out;
        for (ui::Control* c : list) out.push_back(c->Name);
        return out;
    }
    // An empty string means that no control is active, so a comparison with a name fails instead
    // of reading through null.
    std::string ActiveName() {
        ui::Control* c = form->ActiveControl();
        return c ? c->Name : "";
    }
    ui::Form* form = nullptr;
};

// Controls with an explicit order come first, and the rest go by top edge and then left edge. A
// container is sorted by its own position and its children follow at that place. The controls are
// created out of order on purpose, so creation order cannot pass for the right answer.
TEST_F(FocusTest, TabOrderIsExplicitOrderFirstThenReadingOrderDepthFirst) {
    auto* panel = new ui::CustomControl(form);
    panel->Name = "panel";
    // With its top at 100 the panel falls between the row at 10 and the control at 250, so its
    // children belong between "top-right" and "bottom".
    panel->SetBounds(0, 100, 400, 100);
    new Stop(panel, "inner-right", ui::RectXYWH(200, 10, 50, 20));
    new Stop(panel, "inner-left", ui::RectXYWH(10, 10, 50, 20));
    new Stop(form, "bottom", ui::RectXYWH(10, 250, 50, 20));
    new Stop(form, "top-right", ui::RectXYWH(300, 10, 50, 20));
    new Stop(form, "top-left", ui::RectXYWH(10, 10, 50, 20));
    auto* first = new Stop(form, "first-by-order", ui::RectXYWH(10, 280, 50, 20));
    // This control is the lowest on the form, at 280, so only the explicit order can bring it to
    // the front.
    first->SetTabOrder(0);
    auto* hidden = new Stop(form, "hidden", ui::RectXYWH(10, 60, 50, 20));
    hidden->Hide();
    auto* disabled = new Stop(form, "disabled", ui::RectXYWH(60, 60, 50, 20));
    disabled->SetEnabled(false);
    auto* plain = new ui::GraphicControl(form);  // no tab stop: a label
    plain->Name = "label";
    plain->SetBounds(100, 60, 50, 20);
    Show();
    EXPECT_EQ(Names(form->TabOrderList()),
              (std::vector<std::string>{"first-by-order", "top-left", "top-right", "inner-left",
                                        "inner-right", "bottom"}));
    // A container that is a tab stop comes before its children.
    panel->SetTabStop(true);
    // The six stops from before plus the panel. Index 3 is the place right after "first-by-order",
    // "top-left" and "top-right", just ahead of the panel's own children.
    ASSERT_EQ(form->TabOrderList().size(), 7u);
    EXPECT_EQ(form->TabOrderList()[3]->Name, "panel");
    // A disabled container takes its children out.
    panel->SetEnabled(false);
    // Both inner controls are still enabled themselves; the state of the container alone removes
    // them, along with the panel.
    EXPECT_EQ(Names(form->TabOrderList()),
              (std::vector<std::string>{"first-by-order", "top-left", "top-right", "bottom"}));
}

TEST_F(FocusTest, TabAndShiftTabCycleThroughNativeAndGraphicControls) {
    auto* edit = new ui::Edit(form);
    edit->Name = "edit";
    edit->SetBounds(10, 10, 200, 26);
    new Stop(form, "button", ui::RectXYWH(10, 50, 80, 30));
    auto* memo = new ui::Memo(form);
    memo->Name = "memo";
    memo->SetBounds(10, 100, 300, 80);
    auto* check = new ui::CheckBox(form);
    check->Name = "check";
    check->SetBounds(10, 200, 200, 24);
    Show();
    edit->SetFocus();
    ASSERT_EQ(ActiveName(), "edit");
    struct Step {
        ui::ShiftState shift;
        const char* expected;
    };
    const Step steps[] = {
        {ui::ShiftState::None, "button"},  {ui::ShiftState::None, "memo"},
        {ui::ShiftState::None, "check"},   {ui::ShiftState::None, "edit"},  // round the end
        {ui::ShiftState::Shift, "check"},  {ui::ShiftState::Shift, "memo"},
        {ui::ShiftState::Shift, "button"},
    };
    // Each step continues from the control the last one reached. Four Tabs go from the edit
    // through all the others and back to it, then three Shift+Tabs walk the same ring the other
    // way as far as the button.
    for (const Step& s : steps) {
        t::Key(*form, ui::kKeyTab, s.shift);
        EXPECT_EQ(ActiveName(), s.expected);
    }
    // A graphic control's focus is its container's: the form still names it.
    EXPECT_TRUE(form->TabOrderList()[1]->Focused() || !form->Active());
    EXPECT_EQ(memo->Text(), "");  // Tab never typed into the memo
}

TEST_F(FocusTest, TabInAMemoMovesOnInsteadOfTypingATab) {
    auto* memo = new ui::Memo(form);
    memo->Name = "memo";
    memo->SetBounds(10, 10, 300, 80);
    new Stop(form, "send", ui::RectXYWH(10, 100, 80, 30));
    Show();
    memo->SetFocus();
    t::Key(*form, 'A');
    t::Key(*form, ui::kKeyTab);
    // The key code 'A' without Shift types a small "a". Nothing follows it, so the Tab was used
    // for moving and did not reach the text.
    EXPECT_EQ(memo->Text(), "a");
    EXPECT_EQ(ActiveName(), "send");
    t::Key(*form, ui::kKeyTab, ui::ShiftState::Shift);
    EXPECT_EQ(ActiveName(), "memo");
}

TEST_F(FocusTest, EnterAndSpaceClickTheFocusedGraphicControlNotTheDefault) {
    auto* a = new Stop(form, "a", ui::RectXYWH(10, 10, 80, 30));
    auto* b = new Stop(form, "b", ui::RectXYWH(10, 50, 80, 30));
    auto* def = new Stop(form, "default", ui::RectXYWH(10, 90, 80, 30));
    std::vector<std::string> clicks;
    // The default control logs its clicks too, so an Enter sent to it by mistake would appear in
    // the list as "default".
    for (ui::Control* c : std::vector<ui::Control*>{a, b, def})
        c->OnClick = [&](ui::Control* self) { clicks.push_back(self->Name); };
    form->SetDefaultControl(def);
    Show();
    a->SetFocus();
    t::Key(*form, ui::kKeyReturn);
    t::Key(*form, ui::kKeySpace);
    b->SetFocus();
    t::Key(*form, ui::kKeySpace);
    // A key the focused control swallows does not click it.
    b->OnKeyDown = [](ui::Control*, int& key, ui::ShiftState) {
        // The key is passed by reference, and setting it to 0 tells the form that it has been
        // dealt with. Other keys go through unchanged.
        if (key == ui::kKeyReturn) key = 0;
    };
    t::Key(*form, ui::kKeyReturn);
    // Enter and Space on "a" give two entries, Space on "b" gives one, and the swallowed Enter
    // gives none.
    EXPECT_EQ(clicks, (std::vector<std::string>{"a", "a", "b"}));
    // A disabled control gives up the keys: Enter goes to the default control.
    b->SetEnabled(false);
    t::Key(*form, ui::kKeyReturn);
    // The handler on "b" would still swallow Enter, so a click on the default control also shows
    // that the disabled control no longer sees the key.
    EXPECT_EQ(clicks.back(), "default");
}

TEST_F(FocusTest, KeysReachTheFocusedGraphicControl) {
    auto* a = new Stop(form, "a", ui::RectXYWH(10, 10, 80, 30));
    std::vector<int> keys;
    a->OnKeyDown = [&](ui::Control*, int& key, ui::ShiftState) { keys.push_back(key); };
    Show();
    a->SetFocus();
    t::Key(*form, ui::kKeyDown);
    t::Key(*form, 'X');
    // The handler leaves the keys as they are, so the arrow is free to be acted on further, and
    // the focus must stay on "a" even then.
    EXPECT_EQ(keys, (std::vector<int>{ui::kKeyDown, 'X'}));
    EXPECT_EQ(ActiveName(), "a");  // an arrow does not move GTK's focus away
}

TEST_F(FocusTest, EnterAndExitFollowTheFocusAndTheListenerIsTold) {
    auto* a = new Stop(form, "a", ui::RectXYWH(10, 10, 80, 30));
    auto* b = new Stop(form, "b", ui::RectXYWH(10, 50, 80, 30));
    auto* edit = new ui::Edit(form);
    edit->Name = "edit";
    edit->SetBounds(10, 100, 200, 26);
    std::vector<std::string> log;
    for (ui::Control* c : std::vector<ui::Control*>{a, b, edit}) {
        c->OnEnter = [&](ui::Control* s) { log.push_back("enter " + s->Name); };
        c->OnExit = [&](ui::Control* s) { log.push_back("exit " + s->Name); };
    }
    std::vector<std::string> told;
    Show();  // GTK focuses the edit, its first focusable widget
    // Showing the form has already logged an entry for the edit. Clearing the log here makes the
    // first expected event the exit from the edit.
    log.clear();
    ui::SetFocusListener([&](ui::Control* c) { told.push_back(c ? c->Name : "-"); });
    a->SetFocus();
    b->SetFocus();
    edit->SetFocus();
    // The edit is a native widget, so the loop runs until it reports the focus. Moving on earlier
    // could lose the enter and exit events expected of it.
    t::RunUntil([&] { return edit->Focused(); }, 1000);
    a->SetFocus();
    // The listener is not tied to the form and holds a reference to a local vector, so it has to
    // be removed before the test returns.
    ui::SetFocusListener(nullptr);
    // The old control's exit comes before the new one's enter in every move. The listener hears
    // once per move, of the new control only, with no "-" for a moment without focus.
    EXPECT_EQ(log, (std::vector<std::string>{"exit edit", "enter a", "exit a", "enter b", "exit b",
                                             "enter edit", "exit edit", "enter a"}));
    EXPECT_EQ(told, (std::vector<std::string>{"a", "b", "edit", "a"}));
}

TEST_F(FocusTest, AControlEnteredByTabKnowsTheDirection) {
    auto* a = new Stop(form, "a", ui::RectXYWH(10, 10, 80, 30));
    auto* b = new Stop(form, "b", ui::RectXYWH(10, 50, 80, 30));
    std::vector<int> seen;
    // The direction has to be read inside OnEnter. It holds only while a Tab is moving the focus
    // and is back at 0 afterwards.
    b->OnEnter = [&](ui::Control*) { seen.push_back(form->TabDirection()); };
    Show();
    a->SetFocus();
    t::Key(*form, ui::kKeyTab);
    a->SetFocus();
    // With two stops, both directions lead from "a" to "b", so the value must come from the key
    // and not from the positions. SetFocus from code, the third way in, gives 0.
    t::Key(*form, ui::kKeyTab, ui::ShiftState::Shift);  // round the start to b
    a->SetFocus();
    b->SetFocus();
    EXPECT_EQ(seen, (std::vector<int>{1, -1, 0}));
    EXPECT_EQ(form->TabDirection(), 0);
}

TEST_F(FocusTest, FocusedGraphicControlThatGoesAwayLeavesNoDanglingFocus) {
    auto* a = new Stop(form, "a", ui::RectXYWH(10, 10, 80, 30));
    new Stop(form, "b", ui::RectXYWH(10, 50, 80, 30));
    Show();
    a->SetFocus();
    delete a;
    // The form must drop its pointer when the focused control is destroyed, or the Enter below
    // would be sent to freed memory. Tab then starts from the beginning and finds "b", the only
    // stop left.
    EXPECT_EQ(form->ActiveControl(), nullptr);
    t::Key(*form, ui::kKeyReturn);  // nothing to click, no crash
    t::Key(*form, ui::kKeyTab);
    EXPECT_EQ(ActiveName(), "b");
}

TEST_F(FocusTest, FocusRingShowsAfterKeyboardUseAndHidesAtAMousePress) {
    auto* a = new Stop(form, "a", ui::RectXYWH(10, 10, 80, 30));
    auto* b = new Stop(form, "b", ui::RectXYWH(10, 50, 80, 30));
    Show();
    a->SetFocus();
    EXPECT_FALSE(a->ShowsFocusRing());  // no keyboard use yet
    t::Key(*form, ui::kKeyTab);
    EXPECT_TRUE(b->ShowsFocusRing());
    EXPECT_FALSE(a->ShowsFocusRing());
    // The point lies outside both controls, which end at x 90 and y 80, so the press lands on the
    // form itself.
    t::Click(*form, 200, 200);
    EXPECT_FALSE(b->ShowsFocusRing());
    // Whether rings are shown is a state of the form; a control draws one only if it also has the
    // focus. That is why "a" had none after the Tab although the form's rings were on.
    EXPECT_FALSE(form->FocusRingVisible());
    // The click on the form took the focus from b; Shift+Tab starts at the end.
    t::Key(*form, ui::kKeyTab, ui::ShiftState::Shift);
    EXPECT_TRUE(b->ShowsFocusRing());
}

TEST_F(FocusTest, TypingInAFieldDoesNotShowTheRingButTabbingIntoItDoes) {
    auto* edit = new ui::Edit(form);
    edit->Name = "edit";
    edit->SetBounds(10, 10, 200, 26);
    new Stop(form, "b", ui::RectXYWH(10, 50, 80, 30));
    Show();
    edit->SetFocus();
    t::Key(*form, 'A');
    EXPECT_FALSE(form->FocusRingVisible());
    // Two Tabs go from the edit to "b" and back, so the edit is entered from the keyboard this
    // time and shows its ring.
    t::Key(*form, ui::kKeyTab);
    t::Key(*form, ui::kKeyTab);
    EXPECT_EQ(ActiveName(), "edit");
    EXPECT_TRUE(edit->ShowsFocusRing());
}

TEST_F(FocusTest, MenuKeyAndShiftF10OpenThePopupMenuOfTheFocusedControlOrItsParent) {
    auto* panel = new ui::CustomControl(form);
    panel->SetBounds(0, 0, 400, 200);
    auto* a = new Stop(panel, "a", ui::RectXYWH(10, 10, 80, 30));
    auto* b = new Stop(form, "b", ui::RectXYWH(10, 250, 80, 30));
    ui::PopupMenu menu;
    menu.Add("Копирай");
    // The menu belongs to the panel alone. For "a" it is found by going up to the parent, while
    // "b" sits directly on the form, where there is none to find.
    panel->SetPopupMenu(&menu);
    std::vector<ui::Control*> openedOn;
    menu.OnPopup = [&](ui::PopupMenu* m) { openedOn.push_back(m->PopupComponent()); };
    Show();
    a->SetFocus();
    t::Key(*form, ui::kKeyApps);
    menu.Close();
    // Function key codes are consecutive, so F1 plus 9 is F10.
    t::Key(*form, ui::kKeyF1 + 9, ui::ShiftState::Shift);
    menu.Close();
    b->SetFocus();  // no menu on b or the form: the key does nothing
    t::Key(*form, ui::kKeyApps);
    // PopupComponent names the focused control the key was meant for, not the panel that owns the
    // menu. One entry comes from each of the two keys and none from "b".
    EXPECT_EQ(openedOn, (std::vector<ui::Control*>{a, a}));
}

}  // namespace
