// The skin popup menu's shortcut column: the keys of an item's command drawn
// right-aligned in a dimmer colour, the room they take, what readers get.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "skin/skinmenu.h"
#include "test_skincontrols_fixture.h"
#include "ui/accessible.h"
#include "ui/application.h"
#include "ui/canvas.h"
#include "ui/form.h"
#include "ui/testing.h"

using namespace skin;

namespace {

// Text colours in separate channels: ink red, muted blue, hovered text white.
constexpr const char* kPalette = R"(
[palette]
ink=FF0000
muted=0000FF
menu=000000
menuborder=404040
[part:menuitem]
bg=00FF00
border=00FF00
text=FF0000
text.hover=FFFFFF
)";

bool Red8(TColor c) {
    return Red(c) > 60 && Green(c) == 0 && Blue(c) == 0;
}
bool Blue8(TColor c) {
    return Blue(c) > 60 && Red(c) == 0 && Green(c) == 0;
}
bool Whiteish(TColor c) {
    return Red(c) > 60 && Red(c) == Green(c) && Green(c) == Blue(c) && c != 0x404040;
}

class MenuShortcuts : public ::testing::Test {
protected:
    void SetUp() override {
        SC_REQUIRE_GUI();
        FreeTheme();
        InitTheme("");
        Theme->LoadFromText(dir_.Path(), kPalette);
        Theme->ScaleFactor = 1.0;
    }
    void TearDown() override { FreeTheme(); }
    static int Mid(TSkinPopup& p, int i) { return p.ItemTop(i) + p.ItemHeightOf(i) / 2; }

    skintest::TempDir dir_;
};

TEST_F(MenuShortcuts, TheKeysStandRightAlignedAndDimmerExceptOnTheHighlight) {
    TSkinPopup plain;
    plain.AddItem("Нов разговор", 1);
    plain.AddItem("Затвори", 2);
    plain.Popup(50, 50, nullptr);
    const int plainWidth = plain.Window()->ClientWidth();

    TSkinPopup p;
    p.AddItem("Нов разговор", 1, true, "Ctrl+N");
    p.AddItem("Затвори", 2, true, "Ctrl+Q");
    p.AddItem("Изключен", 3, false, "Ctrl+D");
    p.AddItem("Без клавиши", 4);
    p.Popup(50, 50, nullptr);
    EXPECT_EQ(p.Shortcut(0), "Ctrl+N");
    EXPECT_EQ(p.Shortcut(3), "");
    // The keys take a column of their own: the caption's room is kept.
    ASSERT_GT(p.Window()->ClientWidth(), plainWidth + Theme->Scale(32));
    p.WindowMouseMove(10, Mid(p, 1));
    ASSERT_EQ(p.HoverIndex(), 1);

    const int cw = p.Window()->ClientWidth(), ch = p.Window()->ClientHeight();
    sctest::Shot shot(cw, ch, 0xFFFFFF);
    shot.Paint([&](ui::Canvas& c) { p.WindowPaint(c); });
    ui::Canvas& m = ui::MeasureCanvas();
    m.Font = SkinFont(Theme->BaseSize, false, 0);
    int keysWidth = 0;
    for (const char* k : {"Ctrl+N", "Ctrl+Q", "Ctrl+D"})
        keysWidth = std::max(keysWidth, m.TextWidth(k));
    const int keysLeft = cw - p.TextLeft() - keysWidth - 2;
    auto caption = [&](int i) {
        return Rect(p.TextLeft(), p.ItemTop(i), keysLeft, p.ItemTop(i) + p.ItemHeightOf(i));
    };
    auto keys = [&](int i) {
        return Rect(keysLeft, p.ItemTop(i), cw - p.TextLeft() + 1,
                    p.ItemTop(i) + p.ItemHeightOf(i));
    };
    // A normal item: ink caption, muted keys, nothing past the text margin.
    EXPECT_TRUE(shot.Any(caption(0), Red8));
    EXPECT_TRUE(shot.Any(keys(0), Blue8));
    EXPECT_FALSE(shot.Any(keys(0), Red8));
    EXPECT_FALSE(shot.Any(Rect(cw - p.TextLeft() + 1, p.ItemTop(0), cw - p.EdgeGap(),
                               p.ItemTop(0) + p.ItemHeightOf(0)),
                          Blue8));
    // The highlighted item: caption and keys in the highlight's text colour.
    EXPECT_TRUE(shot.Any(keys(1), Whiteish));
    EXPECT_FALSE(shot.Any(keys(1), Blue8));
    // A disabled item is muted throughout; an item without keys has none.
    EXPECT_TRUE(shot.Any(keys(2), Blue8));
    EXPECT_FALSE(shot.Any(keys(3), Blue8));
    EXPECT_FALSE(shot.Any(keys(3), Red8));
}

TEST_F(MenuShortcuts, ReadersGetTheKeysAsTheItemsShortcut) {
    TSkinPopup p;
    p.AddHeader("Разговор");
    p.AddItem("Нов разговор", 1, true, "Ctrl+N");
    p.AddItem("Меню", 2, true, "F10");
    p.AddItem("Без клавиши", 3);
    ui::AccessibleInfo info;
    p.Window()->Describe(info);
    ASSERT_EQ(info.items.size(), 4u);
    EXPECT_EQ(info.items[0].shortcut, "");
    EXPECT_EQ(info.items[1].shortcut, "<Control>n");
    EXPECT_EQ(info.items[2].shortcut, "F10");
    EXPECT_EQ(info.items[3].shortcut, "");
    p.Clear();
    EXPECT_EQ(p.Count(), 0);
}

TEST(AcceleratorOf, ShownKeysInTheToolkitsNotation) {
    const struct {
        const char* shown;
        const char* accel;
    } cases[] = {
        {"Ctrl+N", "<Control>n"},
        {"Ctrl+Shift+N", "<Control><Shift>n"},
        {"Alt+F4", "<Alt>F4"},
        {"F10", "F10"},
        {"Ctrl+1", "<Control>1"},
        {"", ""},
        {"Ctrl+", ""},    // no key
        {"Super+N", ""},  // a modifier we do not write
        {"Ctrl+Ю", ""},   // not a key name the toolkit reads
        {"Ctrl++", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(AcceleratorOf(c.shown), c.accel) << c.shown;
}

// The chat window's main menu with its keys, in both shipped themes at 1.0
// and 2, for people to look at.
TEST(MenuShortcutsShot, TheMainMenuInBothThemesAtOneAndTwo) {
    if (!ui::App().Initialize()) GTEST_SKIP() << "no display";
    const std::string dir = ui::testing::ScreenshotDir(VX_BINARY_DIR);
    for (const bool light : {false, true}) {
        for (const double scale : {1.0, 2.0}) {
            sctest::ShippedTheme theme(scale, light ? vxtest::ShippedLightThemeDir()
                                                    : std::string(VX_BINARY_DIR) + "/theme");
            TSkinPopup menu;
            menu.AddItem("Нов разговор", 1, true, "Ctrl+N");
            menu.AddItem("История на разговорите", 2, true, "Ctrl+H");
            menu.AddSeparator();
            menu.AddItem("Моите документи", 3, true, "Ctrl+D");
            menu.AddItem("Създай документ от снимки", 4);
            menu.AddSeparator();
            menu.AddItem("Изход от профила", 5, false);
            menu.AddItem("Затвори приложението", 6, true, "Ctrl+Q");
            menu.Popup(40, 40, nullptr);
            menu.WindowMouseMove(20, menu.ItemTop(1) + 5);
            ASSERT_TRUE(ui::testing::RunUntil([&] { return menu.Showing(); }));
            ui::testing::ProcessFor(50);
            const std::string name = dir + "/skinmenu-shortcuts-" + (light ? "light" : "dark") +
                                     "-" + (scale == 1.0 ? "1.0" : "2.0") + ".png";
            EXPECT_TRUE(ui::testing::SaveScreenshot(*menu.Window(), name)) << name;
        }
    }
}

}  // namespace
