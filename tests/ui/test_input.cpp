// Mouse input reaching controls through real GDK events: windowed custom
// controls, graphic controls routed by hit-testing, disabled controls, the
// wheel, cursors and hints.
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "gui_fixture.h"
#include "ui/canvas.h"
#include "ui/native.h"
#include "ui/popupmenu.h"

namespace {

using ui::MouseButton;
namespace t = ui::testing;

// Records what reaches it, as "down L 5,6" style lines.
template <typename Base>
class Probe : public Base {
public:
    explicit Probe(ui::WinControl* parent) : Base(parent) {}
    // Keeps the entries of all handlers in one sequence, so a test can compare the order of events
    // as well as their number.
    std::vector<std::string> log;
    int clicks = 0, dblClicks = 0, wheelSum = 0;
    // The answer DoMouseWheel gives: true uses the wheel up here, false passes it on to the
    // parent.
    bool useWheel = true;

protected:
    static char Name(MouseButton b) {
        return b == MouseButton::Left ? 'L' : b == MouseButton::Right ? 'R' : 'M';
    }
    // As in the other handlers, the base class runs first and the entry is added after it, so
    // anything the base call raises would be logged earlier.
    void MouseDown(MouseButton b, ui::ShiftState s, int x, int y) override {
        Base::MouseDown(b, s, x, y);
        log.push_back(std::string("down ") + Name(b) + " " + std::to_string(x) + "," +
                      std::to_string(y));
    }
    // The tests expect "up" before "click". As this entry follows the base call, that order holds
    // only while Click is raised after MouseUp has returned, not from within it.
    void MouseUp(MouseButton b, ui::ShiftState s, int x, int y) override {
        Base::MouseUp(b, s, x, y);
        log.push_back(std::string("up ") + Name(b) + " " + std::to_string(x) + "," +
                      std::to_string(y));
    }
    void MouseMove(ui::ShiftState s, int x, int y) override {
        Base::MouseMove(s, x, y);
        // The suffix tells a move with the left button held from plain hovering, which is how the
        // tests recognise a drag.
        log.push_back("move " + std::to_string(x) + "," + std::to_string(y) +
                      (ui::Has(s, ui::ShiftState::Left) ? " L" : ""));
    }
    void MouseEnter() override {
        Base::MouseEnter();
        log.push_back("enter");
    }
    void MouseLeave() override {
        Base::MouseLeave();
        log.push_back("leave");
    }
    // The base class's own answer is dropped in favour of useWheel. The delta is counted either
    // way, so a wheel passed on to the parent still shows up in wheelSum.
    bool DoMouseWheel(ui::ShiftState s, int delta, ui::Point p) override {
        Base::DoMouseWheel(s, delta, p);
        wheelSum += delta;
        log.push_back("wheel " + std::to_string(delta) + " " + std::to_string(p.X) + "," +
                      std::to_string(p.Y));
        return useWheel;
    }
    void Click() override {
        Base::Click();
        ++clicks;
        log.push_back("click");
    }
    void DblClick() override {
        Base::DblClick();
        ++dblClicks;
        log.push_back("dblclick");
    }
};

using PanelProbe = Probe<ui::CustomControl>;
using LeafProbe = Probe<ui::GraphicControl>;

// Shows a form with a windowed panel and, inside it, a graphic leaf whose input arrives through
// the panel's window. The leaf starts at 50,40 in the panel and covers 80 x 30, so leaf point 5,5
// is panel point 55,45. The tests' expected coordinates follow from this.
class InputTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // A skip in the base SetUp only returns from that function, so this one has to stop by
        // itself before it creates any window.
        if (IsSkipped()) return;
        form = new ui::Form();
        form->SetClientSize(400, 300);
        panel = new PanelProbe(form);
        panel->SetBounds(20, 30, 200, 150);
        panel->SetColor(ui::RGBColor(40, 60, 90));
        leaf = new LeafProbe(panel);
        leaf->SetBounds(50, 40, 80, 30);
        ASSERT_TRUE(t::ShowAndWait(*form));
    }
    ui::Form* form = nullptr;
    PanelProbe* panel = nullptr;
    LeafProbe* leaf = nullptr;
};

// The release lands two pixels away from the press but still on the panel, which is enough for a
// click. Both points lie outside the leaf, so its log stays empty.
TEST_F(InputTest, PressReleaseOnAWindowedControlClicksOnce) {
    t::MouseMove(*panel, 5, 6);
    t::MouseDown(*panel, MouseButton::Left, 5, 6);
    t::MouseUp(*panel, MouseButton::Left, 7, 8);
    EXPECT_EQ(panel->log,
              (std::vector<std::string>{"enter", "move 5,6", "down L 5,6", "up L 7,8", "click"}));
    EXPECT_EQ(panel->clicks, 1);
    EXPECT_TRUE(leaf->log.empty());
}

TEST_F(InputTest, GraphicChildGetsItsOwnInputInItsCoordinates) {
    t::MouseMove(*panel, 5, 5);
    // t::Click moves the pointer before pressing, hence the "enter" and "move" entries ahead of
    // the button.
    t::Click(*leaf, 10, 12);
    EXPECT_EQ(leaf->log, (std::vector<std::string>{"enter", "move 10,12", "down L 10,12",
                                                   "up L 10,12", "click"}));
    EXPECT_EQ(leaf->clicks, 1);
    EXPECT_EQ(panel->clicks, 0);
    // The panel lost the pointer to its child and gets it back beside it.
    t::MouseMove(*panel, 150, 120);
    EXPECT_EQ(leaf->log.back(), "leave");
    EXPECT_EQ(panel->log,
              (std::vector<std::string>{"enter", "move 5,5", "leave", "enter", "move 150,120"}));
}

TEST_F(InputTest, ReleaseOutsideTheControlIsNoClick) {
    t::MouseMove(*leaf, 5, 5);
    t::MouseDown(*leaf, MouseButton::Left, 5, 5);
    // The held pointer moves off the leaf: it leaves hover at once, but keeps
    // the moves and the release.
    t::MouseMove(*panel, 190, 140, ui::ShiftState::None);
    t::MouseUp(*panel, MouseButton::Left, 190, 140);
    // Panel point 190,140 less the leaf's origin 50,40 gives 140,100, outside the leaf's 80 x 30.
    // The " L" shows that the button counts as held although the move was sent with no shift
    // state.
    EXPECT_EQ(leaf->log, (std::vector<std::string>{"enter", "move 5,5", "down L 5,5", "leave",
                                                   "move 140,100 L", "up L 140,100"}));
    EXPECT_EQ(leaf->clicks, 0);
    EXPECT_EQ(panel->clicks, 0);
}

TEST_F(InputTest, RightAndMiddleButtonsAreNoClick) {
    t::Click(*leaf, 3, 3, MouseButton::Right);
    t::Click(*leaf, 3, 3, MouseButton::Middle);
    EXPECT_EQ(leaf->clicks, 0);
    // The first click logs enter, move, down, up at indexes 0 to 3. The second has no "enter", so
    // its move is at 4 and its press at 5.
    EXPECT_EQ(leaf->log[2], "down R 3,3");
    EXPECT_EQ(leaf->log[5], "down M 3,3");
}

// The second press brings "dblclick" in place of a second click, and the release after it raises
// nothing more.
TEST_F(InputTest, DoubleClickGivesOneClickThenDblClick) {
    t::DblClick(*leaf, 4, 4);
    EXPECT_EQ(leaf->clicks, 1);
    EXPECT_EQ(leaf->dblClicks, 1);
    EXPECT_EQ(leaf->log, (std::vector<std::string>{"enter", "move 4,4", "down L 4,4", "up L 4,4",
                                                   "click", "down L 4,4", "dblclick", "up L 4,4"}));
}

TEST_F(InputTest, DisabledControlsGetNoInput) {
    leaf->SetEnabled(false);
    t::Click(*leaf, 10, 10);
    EXPECT_TRUE(leaf->log.empty());
    // Its clicks fall through to the enabled parent.
    EXPECT_EQ(panel->clicks, 1);

    panel->log.clear();
    // The leaf is enabled again by itself, so its refusal below can only come from the disabled
    // panel.
    leaf->SetEnabled(true);
    panel->SetEnabled(false);  // takes its children with it
    EXPECT_FALSE(leaf->IsEnabled());
    t::Click(*leaf, 10, 10);
    t::Wheel(*leaf, 10, 10, 1);
    EXPECT_TRUE(leaf->log.empty());
    EXPECT_TRUE(panel->log.empty());
}

TEST_F(InputTest, WheelDeltaIsInHundredTwentiethsAndBubblesUpWhenUnused) {
    t::Wheel(*leaf, 6, 7, 1);
    t::Wheel(*leaf, 6, 7, -2);
    // One step is worth 120, so one up and two down leave -120. The two steps down arrive as
    // separate events, which is why the last entry reads -120 and not -240.
    EXPECT_EQ(leaf->wheelSum, 120 - 240);
    EXPECT_EQ(leaf->log.back(), "wheel -120 6,7");
    EXPECT_EQ(panel->wheelSum, 0);  // used by the leaf

    leaf->useWheel = false;
    t::Wheel(*leaf, 6, 7, 1);
    // The leaf saw this step as well before passing it on: -120 + 120 = 0.
    EXPECT_EQ(leaf->wheelSum, 0);
    EXPECT_EQ(panel->wheelSum, 120);
    EXPECT_EQ(panel->log.back(), "wheel 120 56,47");  // the panel's own coordinates
}

TEST_F(InputTest, LeavingTheWindowTakesTheHoverAway) {
    t::MouseMove(*leaf, 2, 2);
    t::Leave(*panel);
    EXPECT_EQ(leaf->log.back(), "leave");
    // Panel point 60,45 is 10,5 in the leaf, so coming back into the window there hovers the leaf
    // without any move being sent.
    t::Enter(*panel, 60, 45);
    EXPECT_EQ(leaf->log.back(), "enter");
}

TEST_F(InputTest, ControlDeletedInItsClickHandlerIsSafe) {
    // Deleting a child takes it out of its parent. With the fixture's leaf gone, the control made
    // next is the panel's only child, and the count below can reach zero.
    delete leaf;
    auto* plain = new ui::GraphicControl(panel);
    plain->SetBounds(50, 40, 80, 30);
    bool clicked = false;
    plain->OnClick = [&](ui::Control* c) {
        clicked = true;
        // The control goes while its own click is still being delivered, so the dispatching code
        // must not touch it once the handler returns.
        delete c;
    };
    t::Click(*plain, 5, 5);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(panel->ControlCount(), 0);
    t::MouseMove(*panel, 60, 45);  // where it was
    // The panel receives the move itself, so neither hit-testing nor the hover state still refers
    // to the deleted control.
    EXPECT_EQ(panel->log.back(), "move 60,45");
}

TEST_F(InputTest, CursorAndHintFollowTheControlUnderThePointer) {
    leaf->SetCursor(ui::Cursor::HandPoint);
    leaf->SetHint("Лист");
    panel->SetHint("Панел");
    // The leaf has no window of its own; its cursor has to be set on the panel's window whenever
    // the pointer is over it.
    GdkWindow* win = ui::NativeWindow(*panel);
    ASSERT_NE(win, nullptr);
    t::MouseMove(*panel, 5, 5);
    EXPECT_EQ(gdk_window_get_cursor(win), nullptr);  // the default
    t::MouseMove(*leaf, 5, 5);
    GdkCursor* c = gdk_window_get_cursor(win);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(gdk_cursor_get_cursor_type(c), GDK_HAND2);
    // HintAt takes panel coordinates and answers for the child found there: 55,45 lies in the
    // leaf, 5,5 beside it.
    EXPECT_EQ(panel->HintAt({55, 45}), "Лист");
    EXPECT_EQ(panel->HintAt({5, 5}), "Панел");

    // The application-wide cursor overrides the control's at once, with no pointer move needed,
    // and setting it back to Default restores the hand.
    ui::App().SetScreenCursor(ui::Cursor::HourGlass);
    c = gdk_window_get_cursor(win);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(gdk_cursor_get_cursor_type(c), GDK_WATCH);
    ui::App().SetScreenCursor(ui::Cursor::Default);
    EXPECT_EQ(gdk_cursor_get_cursor_type(gdk_window_get_cursor(win)), GDK_HAND2);
}

TEST_F(InputTest, RightPressOpensThePopupMenuOnTheControl) {
    ui::PopupMenu menu;
    menu.Add("Копирай");
    leaf->SetPopupMenu(&menu);
    int popups = 0;
    menu.OnPopup = [&](ui::PopupMenu* m) {
        ++popups;
        EXPECT_EQ(m->PopupComponent(), leaf);
    };
    t::MouseMove(*leaf, 5, 5);
    // The menu opens on the press: OnPopup has already run before any release is sent.
    t::MouseDown(*leaf, MouseButton::Right, 5, 5);
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(menu.PopupComponent(), leaf);
    // (Whether GTK could grab the pointer for it depends on other programs
    // on the display, so the menu's visibility is not checked.)
    menu.Close();
    EXPECT_FALSE(menu.IsShown());
    t::MouseUp(*leaf, MouseButton::Right, 5, 5);
    EXPECT_EQ(leaf->clicks, 0);
    // The component is forgotten when it goes.
    delete leaf;
    // The fixture's pointer would otherwise refer to a deleted control.
    leaf = nullptr;
    EXPECT_EQ(menu.PopupComponent(), nullptr);
}

// A parent paints a solid colour; a graphic child with a clear brush draws
// only its text: between the glyphs the parent's pixels show.
class TextLeaf : public ui::GraphicControl {
public:
    using ui::GraphicControl::GraphicControl;

protected:
    void Paint(ui::Canvas& c) override {
        c.Brush.Style = ui::BrushStyle::Clear;
        c.Font.Color = ui::clWhite;
        c.Font.Size = 14;
        c.TextOut(2, 2, "Ш Ш");
    }
};

TEST_F(InputTest, ClearBrushShowsTheParentBetweenGlyphs) {
    auto* text = new TextLeaf(panel);
    // Placed below the fixture's leaf, which ends at y 70, so only the panel's colour lies
    // underneath.
    text->SetBounds(10, 80, 120, 40);
    text->SetCursor(ui::Cursor::HandPoint);
    int clicks = 0;
    text->OnClick = [&](ui::Control*) { ++clicks; };
    // The child was added after the window was shown. Graphic controls are drawn by their parent,
    // so it is the panel that gets repainted.
    panel->Invalidate();
    t::ProcessFor(30);

    const std::string path = t::ScreenshotDir(VX_BINARY_DIR) + "/ui-clear-brush.png";
    ASSERT_TRUE(t::SaveScreenshot(*text, path));
    GdkPixbuf* pb = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    ASSERT_NE(pb, nullptr);
    const int stride = gdk_pixbuf_get_rowstride(pb), n = gdk_pixbuf_get_n_channels(pb);
    const guchar* px = gdk_pixbuf_get_pixels(pb);
    int parentPixels = 0, whitePixels = 0, otherPixels = 0;
    for (int y = 0; y < gdk_pixbuf_get_height(pb); ++y)
        for (int x = 0; x < gdk_pixbuf_get_width(pb); ++x) {
            // Rows may be padded, so a pixel is found by stride and channel count: pixel 3,2
            // starts at 2 * stride + 3 * n.
            const guchar* p = px + y * stride + x * n;
            // Exactly the panel colour set in SetUp. White gets a tolerance instead, since glyph
            // edges blend towards the background.
            if (p[0] == 40 && p[1] == 60 && p[2] == 90)
                ++parentPixels;
            else if (p[0] > 230 && p[1] > 230 && p[2] > 230)
                ++whitePixels;
            else
                ++otherPixels;  // antialiased edges
        }
    g_object_unref(pb);
    EXPECT_GT(whitePixels, 20);
    // More than 2400 of the 4800 pixels must be the panel's; a brush that filled the control would
    // leave hardly any.
    EXPECT_GT(parentPixels, 120 * 40 / 2);
    // Every pixel falls into one of the three groups, so the sum proves that the capture covers
    // exactly the control's 120 x 40.
    EXPECT_EQ(parentPixels + whitePixels + otherPixels, 120 * 40);

    // A clear brush affects drawing only: the control still takes the click and sets the cursor,
    // and the panel gets neither.
    t::Click(*text, 20, 10);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(panel->clicks, 0);
    EXPECT_EQ(gdk_cursor_get_cursor_type(gdk_window_get_cursor(ui::NativeWindow(*panel))),
              GDK_HAND2);
}

}  // namespace
