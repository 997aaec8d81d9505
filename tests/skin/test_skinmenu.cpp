// The skin popup menu: rows, hit testing, placement, choosing, hiding, paint.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "skin/skinmenu.h"
#include "test_skincontrols_fixture.h"
#include "ui/accessible.h"
#include "ui/application.h"
#include "ui/form.h"
#include "ui/thread.h"

using namespace skin;

namespace {

// Text colours in separate channels: ink red, muted blue, hovered text white.
constexpr const char* kMenuPalette = R"(
[palette]
ink=FF0000
muted=0000FF
menu=000000
menuborder=404040
)";
// Kept apart from the palette so that a test can load a theme without it. Its text colour equals
// the palette's ink, so Red8 finds normal item text with or without the part.
constexpr const char* kMenuItemPart = R"(
[part:menuitem]
bg=00FF00
border=00FF00
text=FF0000
text.hover=FFFFFF
)";

// Gives each test a theme of its own built from the text above. Theme is global, so a test may
// replace or free it midway, and TearDown frees whatever is left. Most tests here call the popup's
// Window* handlers directly, which needs no event loop.
class Menu : public ::testing::Test {
protected:
    void SetUp() override {
        SC_REQUIRE_GUI();
        UseTheme(true);
    }
    // gtest runs this after a skipped SetUp too, and one test has freed the theme by itself
    // before, so FreeTheme has to accept being called with no theme loaded.
    void TearDown() override { FreeTheme(); }
    // Frees first because SetUp has already loaded a theme when a test calls this again for the
    // other variant.
    void UseTheme(bool withMenuItem) {
        FreeTheme();
        InitTheme("");
        Theme->LoadFromText(dir_.Path(),
                            std::string(kMenuPalette) + (withMenuItem ? kMenuItemPart : ""));
        // Pins the scale so that the pixel numbers in the tests hold on a high-density display as
        // well.
        Theme->ScaleFactor = 1.0;
    }
    // Measures the line height of a skin font, so that the expected row heights follow the font in
    // use instead of a fixed number. It leaves its font on the shared measuring canvas, so a
    // caller that measures widths afterwards must set its own font first.
    static int Line(int size) {
        ui::Canvas& m = ui::MeasureCanvas();
        m.Font = SkinFont(size, false, 0);
        return m.TextHeight("Ащj");
    }
    // The middle of row i.
    static int Mid(TSkinPopup& p, int i) { return p.ItemTop(i) + p.ItemHeightOf(i) / 2; }
    // Paints straight into an off-screen picture, so pixel checks depend neither on the window
    // being mapped nor on what covers it.
    static void PaintMenu(TSkinPopup& p, sctest::Shot& shot) {
        shot.Paint([&](ui::Canvas& c) { p.WindowPaint(c); });
    }

    skintest::TempDir dir_;
};

// Accepts dimmed shades because glyph edges are blended with the black menu background: red at
// half coverage comes out near 800000, which still passes, while a trace of green or blue fails.
bool Red8(TColor c) {
    return Red(c) > 60 && Green(c) == 0 && Blue(c) == 0;
}
bool Blue8(TColor c) {
    return Blue(c) > 60 && Red(c) == 0 && Green(c) == 0;
}
// Greys count as white text with soft edges over black. The border colour needs its own exclusion:
// its channels are equal and 0x40 is 64, just over the limit of 60.
bool Whiteish(TColor c) {
    return Red(c) > 60 && Red(c) == Green(c) && Green(c) == Blue(c) && c != 0x404040;
}

// Fixes the layout arithmetic at scale 1. A header is a small line plus 8, an item a base line
// plus 14, a separator 9, and there is a gap of 6 above the first row and below the last.
TEST_F(Menu, RowHeightsAndWindowSize) {
    TSkinPopup p;
    p.AddHeader("Профил");
    p.AddItem("Изход", 7, true);
    p.AddSeparator();
    p.AddItem("Относно програмата", 8, false);
    const int base = Line(Theme->BaseSize), small = Line(Theme->SmallSize);
    EXPECT_EQ(p.ItemHeightOf(0), small + 8);
    EXPECT_EQ(p.ItemHeightOf(1), base + 14);
    EXPECT_EQ(p.ItemHeightOf(2), 9);
    EXPECT_EQ(p.ItemHeightOf(3), base + 14);
    // Headers and separators report -1 as their id, so an id from a selectable row should not be
    // negative.
    EXPECT_EQ(p.Id(0), -1);
    EXPECT_EQ(p.Id(2), -1);
    EXPECT_FALSE(p.Selectable(0));
    EXPECT_FALSE(p.Selectable(2));
    EXPECT_FALSE(p.Selectable(3));
    EXPECT_TRUE(p.Selectable(1));

    p.Popup(100, 100, nullptr);
    ASSERT_TRUE(p.Showing());
    EXPECT_EQ(p.EdgeGap(), 6);
    EXPECT_EQ(p.TextLeft(), 20);
    ui::Canvas& m = ui::MeasureCanvas();
    // Set again here because Line() and possibly the popup's own measuring used the same canvas
    // with another font.
    m.Font = SkinFont(Theme->BaseSize, false, 0);
    const int widest = m.TextWidth("Относно програмата");
    // The widest caption plus the text inset of 20 on both sides.
    EXPECT_EQ(p.Window()->Width(), widest + 40);
    EXPECT_EQ(p.Window()->Height(), 6 + small + 8 + 2 * (base + 14) + 9 + 6);
    // Row hits are half-open: with the gap of 6, y = 5 is still no row and y = 6 is the first
    // pixel of row 0. The first pixel below the last row is again no row.
    EXPECT_EQ(p.ItemAt(5), -1);
    EXPECT_EQ(p.ItemAt(6), 0);
    EXPECT_EQ(p.ItemAt(p.ItemTop(2)), 2);
    EXPECT_EQ(p.ItemAt(p.ItemTop(3) + p.ItemHeightOf(3)), -1);

    // A factor of 2 doubles the gaps and the separator.
    Theme->ScaleFactor = 2.0;
    p.Popup(100, 100, nullptr);
    EXPECT_EQ(p.EdgeGap(), 12);
    EXPECT_EQ(p.TextLeft(), 40);
    EXPECT_EQ(p.ItemHeightOf(2), 18);
}

// A menu with rows but no selectable one still shows, unlike an empty one. The sweep covers each
// pixel row, so the gaps and the borders between rows are tried too, and no release there may
// choose or close.
TEST_F(Menu, HeadersAndSeparatorsAloneOfferNothing) {
    TSkinPopup p;
    p.AddHeader("Предложения");
    p.AddSeparator();
    p.AddHeader("Още");
    int chosen = 0;
    p.Popup(50, 50, [&](int) { ++chosen; });
    ASSERT_TRUE(p.Showing());
    for (int y = 0; y < p.Window()->Height(); ++y) {
        p.WindowMouseMove(10, y);
        EXPECT_EQ(p.HoverIndex(), -1) << y;
        p.WindowMouseUp(ui::MouseButton::Left, 10, y);
    }
    EXPECT_EQ(chosen, 0);
    EXPECT_TRUE(p.Showing());
}

// The choice is made by the left button's release, from the position of that release, not from the
// row highlighted before.
TEST_F(Menu, TheReleaseChoosesTheItemUnderIt) {
    TSkinPopup p;
    p.AddItem("Първи", 11);
    p.AddItem("Втори", 22);
    p.AddItem("Изключен", 33, false);
    std::vector<int> chosen;
    p.Popup(50, 50, [&](int id) {
        EXPECT_FALSE(p.Showing());  // hidden before the callback
        chosen.push_back(id);
    });
    p.WindowMouseMove(10, Mid(p, 0));
    EXPECT_EQ(p.HoverIndex(), 0);
    p.WindowMouseMove(10, Mid(p, 2));  // disabled: no highlight
    EXPECT_EQ(p.HoverIndex(), -1);
    p.WindowMouseUp(ui::MouseButton::Left, 10, Mid(p, 2));
    // Row 1 is enabled, so it is the button alone that makes this release count for nothing.
    p.WindowMouseUp(ui::MouseButton::Right, 10, Mid(p, 1));
    EXPECT_TRUE(chosen.empty());
    EXPECT_TRUE(p.Showing());
    // Pressed over the first, released over the second.
    p.WindowMouseMove(10, Mid(p, 0));
    // The highlight is still on row 0 here, yet id 22 of row 1 is chosen.
    p.WindowMouseUp(ui::MouseButton::Left, 10, Mid(p, 1));
    EXPECT_EQ(chosen, std::vector<int>{22});
    EXPECT_FALSE(p.Showing());
    // Items persist: it shows again with no highlight.
    p.Popup(50, 50, nullptr);
    EXPECT_EQ(p.Count(), 3);
    EXPECT_EQ(p.HoverIndex(), -1);
    p.WindowMouseUp(ui::MouseButton::Left, 10, Mid(p, 0));  // no callback set: fine
    EXPECT_FALSE(p.Showing());
}

// The two directions are handled differently. Sideways the menu is shifted until it ends at the
// work area's edge; vertically it flips to end at the point. In a work area 1080 high, a menu 80
// high asked for at y = 1070 gets its top at 990.
TEST_F(Menu, OpensLeftAndAboveNearTheBottomRight) {
    TSkinPopup p;
    p.AddItem("Настройки на профила", 1);
    p.AddItem("Изход", 2);
    const ui::Rect wa = ui::App().WorkArea();
    const int x = wa.Right - 10, y = wa.Bottom - 10;
    p.Popup(x, y, nullptr);
    const int w = p.Window()->Width(), h = p.Window()->Height();
    EXPECT_EQ(p.Window()->Left(), wa.Right - w);
    EXPECT_EQ(p.Window()->Top(), y - h);
    // Away from those edges the point itself becomes the top left corner, also when the menu is
    // already showing elsewhere.
    p.Popup(wa.Left + 5, wa.Top + 5, nullptr);
    EXPECT_EQ(p.Window()->Left(), wa.Left + 5);
    EXPECT_EQ(p.Window()->Top(), wa.Top + 5);
}

// Both ways of closing must leave the callback uncalled, and a key the menu has no use for must
// leave it open.
TEST_F(Menu, EscapeAndDeactivationHide) {
    TSkinPopup p;
    p.AddItem("Едно", 1);
    int chosen = 0;
    p.Popup(50, 50, [&](int) { ++chosen; });
    // WindowKeyDown takes the key by reference and sets it to 0 once used, hence a variable
    // instead of a constant.
    int key = 'A';
    p.WindowKeyDown(key);
    EXPECT_TRUE(p.Showing());
    key = ui::kKeyEscape;
    p.WindowKeyDown(key);
    EXPECT_FALSE(p.Showing());
    p.Popup(50, 50, [&](int) { ++chosen; });
    p.WindowDeactivate();
    EXPECT_FALSE(p.Showing());
    p.WindowDeactivate();  // hiding a hidden menu is harmless
    EXPECT_EQ(chosen, 0);
}

// Popup does nothing visible for a menu without rows or when no theme is loaded. Clear drops the
// highlight along with the rows, as its index would otherwise point at a row that is gone.
TEST_F(Menu, NothingShowsWithoutThemeOrItems) {
    TSkinPopup p;
    p.Popup(50, 50, nullptr);
    EXPECT_FALSE(p.Showing());
    p.AddItem("Едно", 1);
    p.Popup(50, 50, nullptr);
    p.WindowMouseMove(10, Mid(p, 0));
    EXPECT_EQ(p.HoverIndex(), 0);
    p.Clear();
    EXPECT_EQ(p.Count(), 0);
    EXPECT_EQ(p.HoverIndex(), -1);
    // Hides the first menu before its theme goes, so only q meets the missing theme.
    p.WindowDeactivate();
    FreeTheme();
    TSkinPopup q;
    q.AddItem("Едно", 1);
    q.Popup(50, 50, nullptr);
    EXPECT_FALSE(q.Showing());
}

TEST_F(Menu, PaintsFrameHighlightSeparatorAndTextColours) {
    TSkinPopup p;
    p.AddHeader("Разговор");
    p.AddItem("Нов разговор", 1);
    p.AddItem("Изключен", 2, false);
    p.AddSeparator();
    p.AddItem("Изход", 3);
    p.Popup(50, 50, nullptr);
    p.WindowMouseMove(10, Mid(p, 1));
    ASSERT_EQ(p.HoverIndex(), 1);
    const int cw = p.Window()->ClientWidth(), ch = p.Window()->ClientHeight();
    const int g = p.EdgeGap();
    // The picture starts white while the menu's background is black, so the checks for 0 below
    // also prove that the menu painted its background.
    sctest::Shot shot(cw, ch, 0xFFFFFF);
    PaintMenu(p, shot);
    // The row's area between the edge gaps, which keeps the frame's pixels out of the colour
    // searches.
    auto row = [&](int i) {
        return Rect(g, p.ItemTop(i), cw - g, p.ItemTop(i) + p.ItemHeightOf(i));
    };
    // Frame.
    EXPECT_EQ(shot.At(0, 0), 0x404040u);
    EXPECT_EQ(shot.At(cw - 1, ch - 1), 0x404040u);
    EXPECT_EQ(shot.At(cw / 2, 0), 0x404040u);
    EXPECT_EQ(shot.At(0, ch / 2), 0x404040u);
    // One pixel in from the corner is background already, so the frame is one pixel thick.
    EXPECT_EQ(shot.At(1, 1), 0u);
    // The hovered row is highlighted and its text is white.
    EXPECT_EQ(shot.At(g + 3, Mid(p, 1)), 0x00FF00u);
    EXPECT_TRUE(shot.Any(row(1), Whiteish));
    // The header and the disabled item are muted, the last item ink.
    EXPECT_TRUE(shot.Any(row(0), Blue8));
    EXPECT_FALSE(shot.Any(row(0), Red8));
    EXPECT_TRUE(shot.Any(row(2), Blue8));
    EXPECT_EQ(shot.At(g + 3, Mid(p, 2)), 0u);
    EXPECT_TRUE(shot.Any(row(4), Red8));
    EXPECT_FALSE(shot.Any(row(4), Blue8));
    // The separator: one line in its middle, inset by 4 from the edge gap.
    const int sy = p.ItemTop(3) + p.ItemHeightOf(3) / 2;
    // With a gap of 6 the line runs from x = 10 to cw - 11 inclusive. The row is 9 high, so 9 / 2
    // = 4 puts the line at its fifth pixel row, with four on each side.
    EXPECT_EQ(shot.At(g + 4, sy), 0x404040u);
    EXPECT_EQ(shot.At(cw - g - 5, sy), 0x404040u);
    EXPECT_EQ(shot.At(g + 3, sy), 0u);
    EXPECT_EQ(shot.At(cw - g - 4, sy), 0u);
    EXPECT_EQ(shot.At(g + 4, sy - 1), 0u);
    EXPECT_EQ(shot.At(g + 4, sy + 1), 0u);
}

// Checkable items reserve one column for the whole menu, as wide as the mark plus 8. It moves the
// captions of the header, the unchecked and the plain items too, so that all stay aligned.
TEST_F(Menu, CheckMarksStandInAColumnOfTheirOwnLeftOfTheCaptions) {
    TSkinPopup p;
    p.AddHeader("Вид");
    p.AddCheckItem("Тъмна", 1, true);
    p.AddCheckItem("Светла", 2, false);
    p.AddItem("Изход", 3);
    p.Popup(50, 50, nullptr);
    ASSERT_TRUE(p.Showing());
    ui::Canvas& m = ui::MeasureCanvas();
    m.Font = SkinFont(Theme->BaseSize, false, 0);
    const int column = m.TextWidth("✓") + 8;
    EXPECT_EQ(p.CaptionLeft(), p.TextLeft() + column);
    // The window grows by the column as well, otherwise the longest caption would lose its right
    // inset.
    EXPECT_EQ(p.Window()->Width(), column + m.TextWidth("Светла") + 2 * p.TextLeft());

    const int cw = p.Window()->ClientWidth(), ch = p.Window()->ClientHeight();
    sctest::Shot shot(cw, ch, 0xFFFFFF);
    PaintMenu(p, shot);
    // The area where only a mark may appear. It stops one pixel short of the captions, which
    // leaves room for the soft left edge of a glyph.
    auto column_of = [&](int i) {
        return Rect(p.TextLeft(), p.ItemTop(i), p.CaptionLeft() - 1,
                    p.ItemTop(i) + p.ItemHeightOf(i));
    };
    auto captions_of = [&](int i) {
        return Rect(p.CaptionLeft(), p.ItemTop(i), cw - p.TextLeft(),
                    p.ItemTop(i) + p.ItemHeightOf(i));
    };
    struct Row {
        int item;
        bool mark;
    };
    // Rows 2 and 3 have the column but must leave it empty: one is checkable and unchecked, the
    // other is not checkable at all. Nothing is hovered, so each caption is still red.
    for (const Row r : {Row{1, true}, Row{2, false}, Row{3, false}}) {
        SCOPED_TRACE(r.item);
        EXPECT_EQ(shot.Any(column_of(r.item), Red8), r.mark);
        EXPECT_TRUE(shot.Any(captions_of(r.item), Red8));
    }
    // The header lines up with the captions too.
    EXPECT_FALSE(shot.Any(column_of(0), Blue8));
    EXPECT_TRUE(shot.Any(captions_of(0), Blue8));

    // Readers get the state, the names stay the captions.
    ui::AccessibleInfo info;
    // One entry per row, the header included, so the indices of info.items match the popup's row
    // indices.
    p.Window()->Describe(info);
    ASSERT_EQ(info.items.size(), 4u);
    EXPECT_EQ(info.items[1].name, "Тъмна");
    EXPECT_EQ(info.items[1].role, ui::AccRole::CheckMenuItem);
    EXPECT_TRUE(info.items[1].checkable);
    EXPECT_TRUE(info.items[1].checked);
    EXPECT_TRUE(info.items[2].checkable);
    EXPECT_FALSE(info.items[2].checked);
    EXPECT_EQ(info.items[3].role, ui::AccRole::MenuItem);
    EXPECT_FALSE(info.items[3].checkable);

    // Rebuilt without checkable items, the column goes.
    p.Clear();
    p.AddItem("Изход", 3);
    p.Popup(50, 50, nullptr);
    // The column is worked out from the present rows, so nothing of it may survive from the
    // earlier contents.
    EXPECT_EQ(p.CaptionLeft(), p.TextLeft());
}

// Covers a theme that lacks the menu item part: the hovered row keeps the black menu background
// and its caption turns white, while other rows take the palette's ink.
TEST_F(Menu, WithoutTheMenuItemPartHoverIsWhiteTextOnly) {
    UseTheme(false);
    TSkinPopup p;
    p.AddItem("Първи", 1);
    p.AddItem("Втори", 2);
    p.Popup(50, 50, nullptr);
    p.WindowMouseMove(10, Mid(p, 0));
    ASSERT_EQ(p.HoverIndex(), 0);
    const int cw = p.Window()->ClientWidth(), ch = p.Window()->ClientHeight();
    const int g = p.EdgeGap();
    sctest::Shot shot(cw, ch, 0xFFFFFF);
    PaintMenu(p, shot);
    const TRect hovered = Rect(g, p.ItemTop(0), cw - g, p.ItemTop(0) + p.ItemHeightOf(0));
    // The strip left of the caption holds no glyphs, so a single pixel that is not black here
    // would mean a highlight was drawn.
    EXPECT_TRUE(shot.All(Rect(g, hovered.Top, p.TextLeft() - 1, hovered.Bottom),
                         [](TColor c) { return c == 0; }));
    EXPECT_TRUE(shot.Any(hovered, Whiteish));
    EXPECT_FALSE(shot.Any(hovered, Red8));
    const TRect other = Rect(g, p.ItemTop(1), cw - g, p.ItemTop(1) + p.ItemHeightOf(1));
    EXPECT_TRUE(shot.Any(other, Red8));  // palette "ink"
}

}  // namespace

// --- the shown menu, driven by real input events ---

#include "ui/testing.h"

namespace {

// The same choosing and hiding as above, but through the window's event handling. This shows that
// press, drag, release, Escape and loss of focus reach the right handlers.
TEST_F(Menu, RealPointerAndKeys) {
    TSkinPopup p;
    p.AddItem("Първи", 1);
    p.AddItem("Втори", 2);
    std::vector<int> chosen;
    p.Popup(200, 200, [&](int id) { chosen.push_back(id); });
    // The reference is kept across the later Popup calls, so the menu has to reuse its form
    // instead of making a new one each time.
    ui::Form& w = *p.Window();
    ASSERT_TRUE(ui::testing::RunUntil([&] { return w.IsVisible(); }));
    ui::testing::ProcessFor(20);
    ui::testing::MouseMove(w, 20, Mid(p, 0));
    EXPECT_EQ(p.HoverIndex(), 0);
    ui::testing::MouseDown(w, ui::MouseButton::Left, 20, Mid(p, 0));
    // The left button stays held during the move, so this is a drag from row 0 to row 1, and the
    // release chooses the second item.
    ui::testing::MouseMove(w, 20, Mid(p, 1), ui::ShiftState::Left);
    ui::testing::MouseUp(w, ui::MouseButton::Left, 20, Mid(p, 1));
    EXPECT_EQ(chosen, std::vector<int>{2});
    EXPECT_FALSE(p.Showing());

    p.Popup(200, 200, [&](int id) { chosen.push_back(id); });
    ASSERT_TRUE(ui::testing::RunUntil([&] { return w.IsVisible(); }));
    ui::testing::Key(w, ui::kKeyEscape);
    EXPECT_TRUE(ui::testing::RunUntil([&] { return !p.Showing(); }, 1000));

    p.Popup(200, 200, [&](int id) { chosen.push_back(id); });
    ASSERT_TRUE(ui::testing::RunUntil([&] { return w.IsVisible(); }));
    // Takes the focus away after giving it, so that the window sees a real deactivation. The menu
    // must hide and the list of choices stay as it was.
    ui::testing::FocusWindow(w, true);
    ui::testing::FocusWindow(w, false);
    EXPECT_TRUE(ui::testing::RunUntil([&] { return !p.Showing(); }, 1000));
    EXPECT_EQ(chosen, std::vector<int>{2});
}

}  // namespace

namespace {

// A callback may delete its own menu. The popup must therefore touch none of its members after
// calling back, and the form must outlive the release event it is still handling, going only when
// events are processed later.
TEST_F(Menu, MayBeFreedByItsOwnChoice) {
    ui::testing::ProcessFor(10);  // windows of earlier menus go first
    // Counted before the menu exists, so that the final comparison shows that its window is gone
    // too.
    const std::size_t forms = ui::App().Forms().size();
    auto* p = new TSkinPopup;
    p->AddItem("Изход", 9);
    int got = 0;
    p->Popup(200, 200, [&](int id) {
        // Stored before the delete, so the lambda uses nothing of its own once the menu is gone.
        got = id;
        delete p;
    });
    ui::Form& w = *p->Window();
    ASSERT_TRUE(ui::testing::RunUntil([&] { return w.IsVisible(); }));
    const int y = p->ItemTop(0) + 5;
    ui::testing::MouseMove(w, 20, y);
    ui::testing::MouseUp(w, ui::MouseButton::Left, 20, y);
    EXPECT_EQ(got, 9);
    ui::testing::ProcessFor(20);  // the window goes now
    EXPECT_EQ(ui::App().Forms().size(), forms);
}

}  // namespace

namespace {

// The menu of the chat window's shape: a header, items, a disabled one, a separator.
void FillKeyMenu(TSkinPopup& p) {
    // Row indices and ids part ways after the separator: rows 1, 2 and 3 have the ids 1, 2 and 3,
    // but row 5 has id 4 and row 6 id 5. The last caption starts with a small letter to try the
    // letter search without regard to case.
    p.AddHeader("Профил");
    p.AddItem("Нов разговор", 1);
    p.AddItem("История", 2);
    p.AddItem("Документи", 3, false);
    p.AddSeparator();
    p.AddItem("Изход", 4);
    p.AddItem("инфо", 5);
}

}  // namespace

// Moves by key visit rows 1, 2, 5 and 6 of this menu and wrap at both ends. The highlight changes,
// but the menu stays open and chooses nothing.
TEST_F(Menu, KeysMoveTheHighlightOverSelectableItemsOnly) {
    // The keys are sent in order to a freshly opened menu; hover is the row index expected at the
    // end, not an item's id.
    struct Case {
        const char* what;
        std::vector<int> keys;
        int hover;
    };
    // Three times Down goes 1, 2, 5, passing the disabled row 3 and the separator in row 4. End
    // then Down goes 6, 1, and Home then Up goes 1, 6.
    const Case cases[] = {
        {"Down from none: the first item", {ui::kKeyDown}, 1},
        {"Down skips the disabled item and the separator",
         {ui::kKeyDown, ui::kKeyDown, ui::kKeyDown},
         5},
        {"Down round the end", {ui::kKeyEnd, ui::kKeyDown}, 1},
        {"Up from none: the last item", {ui::kKeyUp}, 6},
        {"Up round the start", {ui::kKeyHome, ui::kKeyUp}, 6},
        {"Home", {ui::kKeyEnd, ui::kKeyHome}, 1},
        {"End", {ui::kKeyEnd}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSkinPopup p;
        FillKeyMenu(p);
        p.Popup(50, 50, [](int) {});
        for (int k : c.keys) {
            // A copy, since the handler overwrites the key and the table is constant.
            int key = k;
            p.WindowKeyDown(key);
            EXPECT_EQ(key, 0);  // used
        }
        EXPECT_EQ(p.HoverIndex(), c.hover);
        EXPECT_TRUE(p.Showing());
    }
}

// Return and Space both choose the highlighted row. Typed letters arrive separately as UTF-8 text
// through WindowKeyPress and move the highlight only, searching onwards from the present row.
TEST_F(Menu, EnterChoosesTheHighlightedItemAndFirstLettersFindItems) {
    TSkinPopup p;
    FillKeyMenu(p);
    std::vector<int> chosen;
    p.Popup(50, 50, [&](int id) { chosen.push_back(id); });
    int key = ui::kKeyReturn;
    p.WindowKeyDown(key);  // nothing highlighted: no choice
    EXPECT_TRUE(chosen.empty());
    p.WindowKeyPress("и");  // the next item starting with и or И, after none
    EXPECT_EQ(p.HoverIndex(), 2);
    // The search starts after row 2, so the same letter in the other case moves on to row 5, and
    // the next one to row 6.
    p.WindowKeyPress("И");
    EXPECT_EQ(p.HoverIndex(), 5);
    p.WindowKeyPress("и");
    EXPECT_EQ(p.HoverIndex(), 6);
    p.WindowKeyPress("д");  // only a disabled item starts with it
    EXPECT_EQ(p.HoverIndex(), 6);
    p.WindowKeyPress("\xff");  // not UTF-8: ignored
    key = ui::kKeySpace;
    p.WindowKeyDown(key);
    // Row 6 was still highlighted after the two letters that found nothing, and its id is 5.
    EXPECT_EQ(chosen, std::vector<int>{5});
    EXPECT_FALSE(p.Showing());
    p.Popup(50, 50, [&](int id) { chosen.push_back(id); });
    // Skips the header, so Return then chooses row 1 with id 1.
    p.HighlightFirst();
    key = ui::kKeyReturn;
    p.WindowKeyDown(key);
    EXPECT_EQ(chosen, (std::vector<int>{5, 1}));
}

TEST_F(Menu, RealKeysReachTheMenuWindow) {
    TSkinPopup p;
    FillKeyMenu(p);
    std::vector<int> chosen;
    p.Popup(200, 200, [&](int id) { chosen.push_back(id); });
    ui::Form& w = *p.Window();
    ASSERT_TRUE(ui::testing::RunUntil([&] { return w.IsVisible(); }));
    ui::testing::Key(w, ui::kKeyDown);
    ui::testing::Key(w, ui::kKeyDown);
    EXPECT_EQ(p.HoverIndex(), 2);
    ui::testing::Key(w, ui::kKeyReturn);
    EXPECT_EQ(chosen, std::vector<int>{2});
    EXPECT_FALSE(p.Showing());
}

// --- the menu as a popup of its window ---

namespace {

// Adds a shown window with a two-item menu, for tests where the menu opens as a popup of that
// window. Positions are then given and reported relative to the window, not to the screen.
class AnchoredMenu : public Menu {
protected:
    void SetUp() override {
        Menu::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked here
        // before forms are made without a display.
        if (::testing::Test::IsSkipped()) return;
        const ui::Rect wa = ui::App().WorkArea();
        parent_ = std::make_unique<ui::Form>();
        menu_ = std::make_unique<TSkinPopup>();
        parent_->SetBorderStyle(ui::BorderStyle::None);
        parent_->SetBounds(wa.Left + 40, wa.Top + 40, 420, 320);
        // Counts the presses that reach the window itself, to tell whether a press that closes the
        // menu is passed on.
        parent_->OnMouseDown = [this](ui::Control*, ui::MouseButton, ui::ShiftState, int, int) {
            ++parentPresses_;
        };
        ASSERT_TRUE(ui::testing::ShowAndWait(*parent_));
        menu_->AddItem("Първи", 1);
        menu_->AddItem("Втори", 2);
    }
    void TearDown() override {
        // The menu goes before the window it pops up from, and both go before the theme they paint
        // with. After a skip both pointers are null and the resets do nothing.
        menu_.reset();
        parent_.reset();
        Menu::TearDown();
    }
    // Runs the event loop until the menu is mapped as this window's popup and has been given its
    // place. PopupBounds is worth reading only after this has returned true.
    bool Mapped() {
        return ui::testing::RunUntil([&] {
            return ui::testing::MappedAsPopupOf(*menu_->Window(), *parent_) &&
                   !menu_->Window()->PopupBounds().Empty();
        });
    }

    std::unique_ptr<ui::Form> parent_;
    int parentPresses_ = 0;
    std::unique_ptr<TSkinPopup> menu_;
};

// The window stands 40 pixels inside the work area, yet the bounds are expected at exactly 30 and
// 50, the point within the window.
TEST_F(AnchoredMenu, OpensAtThePointOfItsWindow) {
    menu_->Popup(*parent_, 30, 50, nullptr);
    ASSERT_TRUE(Mapped());
    const ui::Rect placed = menu_->Window()->PopupBounds();
    EXPECT_EQ(placed.Left, 30);
    EXPECT_EQ(placed.Top, 50);
    EXPECT_EQ(placed.Width(), menu_->Window()->Width());
    EXPECT_EQ(placed.Height(), menu_->Window()->Height());
    // Shown again at another point of the same window.
    menu_->Popup(*parent_, 100, 20, nullptr);
    ASSERT_TRUE(Mapped());
    EXPECT_EQ(menu_->Window()->PopupBounds().Left, 100);
    EXPECT_EQ(menu_->Window()->PopupBounds().Top, 20);
}

TEST_F(AnchoredMenu, OpenedAgainWhileItShowsItStaysOpen) {
    // A reader's action on the menu button while the menu shows opens it
    // afresh: the grab moving over must not read as a deactivation.
    std::vector<int> chosen;
    menu_->Popup(*parent_, 30, 50, [&](int id) { chosen.push_back(id); });
    ASSERT_TRUE(Mapped());
    ui::testing::ProcessFor(100);
    // The second round opens a menu that was itself reopened, so state left over from the first
    // reopening would show.
    for (int again = 1; again <= 2; ++again) {
        menu_->Popup(*parent_, 30, 50, [&](int id) { chosen.push_back(id); });
        ASSERT_TRUE(Mapped()) << again;
        // Gives a late deactivation time to arrive; checking at once could pass before it hides
        // the menu.
        ui::testing::ProcessFor(300);
        EXPECT_TRUE(menu_->Showing()) << again;
    }
    // And it still closes as it should.
    ui::testing::Key(*menu_->Window(), ui::kKeyEscape);
    EXPECT_TRUE(ui::testing::RunUntil([&] { return !menu_->Showing(); }, 1000));
    EXPECT_TRUE(chosen.empty());
}

TEST_F(AnchoredMenu, OpensAtAChildControlsPoint) {
    // A button (drawn by its panel) inside a panel inside the window.
    TSkinPanel panel(parent_.get());
    panel.SetBounds(50, 60, 300, 200);
    TSkinButton button(&panel);
    button.SetBounds(20, 10, 80, 30);
    ui::testing::ProcessFor(20);
    // The point is the button's lower left corner in the button's own coordinates. Adding the
    // offsets up to the window gives 50 + 20 + 0 = 70 across and 60 + 10 + 30 = 100 down.
    menu_->Popup(button, 0, button.Height(), nullptr);
    ASSERT_TRUE(Mapped());
    EXPECT_EQ(menu_->Window()->PopupBounds().Left, 70);
    EXPECT_EQ(menu_->Window()->PopupBounds().Top, 100);
}

// The start of the highlight depends on how the button was pressed: Enter and Space put it on the
// first selectable row, a click leaves it at -1.
TEST_F(AnchoredMenu, OpenedFromTheKeyboardItStartsOnTheFirstItemFromTheMouseOnNone) {
    TSkinPanel panel(parent_.get());
    panel.SetBounds(50, 60, 300, 200);
    TSkinButton button(&panel);
    button.SetBounds(20, 10, 80, 30);
    button.SetTabStop(true);
    // After the key's own event, as the windows open their menus.
    button.OnClick = [&](ui::Control*) {
        // The menu opens only when the event loop runs the queued call, so the checks below must
        // wait in Mapped() before they read the highlight.
        ui::QueueAsyncCall(&button, [&] { menu_->Popup(button, 0, button.Height(), nullptr); });
    };
    // Replaces the two items from SetUp. Row 0 is a header and row 1 disabled, so the first
    // selectable one is row 2.
    menu_->Clear();
    menu_->AddHeader("Раздел");
    menu_->AddItem("Недостъпна", 1, false);
    menu_->AddItem("Първа избираема", 2);
    ui::testing::FocusWindow(*parent_);
    struct Case {
        const char* what;
        bool keys;  // Enter or Space on the focused button, else a click
        int key;
        int highlighted;
    };
    const Case cases[] = {
        {"Enter", true, ui::kKeyReturn, 2},
        {"Space", true, ui::kKeySpace, 2},
        {"a click", false, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        button.SetFocus();
        if (c.keys) {
            ui::testing::Key(*parent_, ui::kKeyTab);  // keyboard use shows the ring
            // Tab may have moved the focus on, so it is put back on the button before the key
            // under test.
            button.SetFocus();
            ui::testing::Key(*parent_, c.key);
        } else {
            ui::testing::Click(button, 4, 4);
        }
        ASSERT_TRUE(Mapped());
        EXPECT_EQ(menu_->HoverIndex(), c.highlighted);
        ui::testing::Key(*menu_->Window(), ui::kKeyEscape);
        // The menu must be gone before the next case, or Mapped() would succeed at once on the old
        // one.
        ASSERT_TRUE(ui::testing::RunUntil([&] { return !menu_->Showing(); }, 2000));
    }
}

TEST_F(AnchoredMenu, ChoosingAndEscapeWork) {
    std::vector<int> chosen;
    menu_->Popup(*parent_, 30, 50, [&](int id) { chosen.push_back(id); });
    ASSERT_TRUE(Mapped());
    ui::Form& w = *menu_->Window();
    ui::testing::ProcessFor(20);
    ui::testing::MouseMove(w, 20, Mid(*menu_, 1));
    EXPECT_EQ(menu_->HoverIndex(), 1);
    ui::testing::MouseDown(w, ui::MouseButton::Left, 20, Mid(*menu_, 1));
    ui::testing::MouseUp(w, ui::MouseButton::Left, 20, Mid(*menu_, 1));
    EXPECT_EQ(chosen, std::vector<int>{2});
    EXPECT_FALSE(menu_->Showing());

    menu_->Popup(*parent_, 30, 50, [&](int id) { chosen.push_back(id); });
    ASSERT_TRUE(Mapped());
    ui::testing::Key(w, ui::kKeyEscape);
    EXPECT_TRUE(ui::testing::RunUntil([&] { return !menu_->Showing(); }, 1000));
    EXPECT_EQ(chosen, std::vector<int>{2});
}

// The press outside is spent on closing: it neither chooses nor counts as a press on the window
// below.
TEST_F(AnchoredMenu, APressOutsideClosesItWithoutAChoice) {
    int chosen = 0;
    menu_->Popup(*parent_, 30, 50, [&](int) { ++chosen; });
    ASSERT_TRUE(Mapped());
    ui::testing::MouseDown(*parent_, ui::MouseButton::Left, 300, 250);
    EXPECT_TRUE(ui::testing::RunUntil([&] { return !menu_->Showing(); }, 1000));
    ui::testing::MouseUp(*parent_, ui::MouseButton::Left, 300, 250);
    EXPECT_EQ(chosen, 0);
    // The press only closed the menu; the next one reaches the window.
    EXPECT_EQ(parentPresses_, 0);
    // Shows that the window gets its input back once the menu is closed, so the zero above was not
    // due to a dead handler.
    ui::testing::Click(*parent_, 300, 250);
    EXPECT_EQ(parentPresses_, 1);
}

// A window that is not shown cannot hold a popup, so the menu falls back to a window without a
// popup parent, placed on the screen: 200 + 10 = 210 and 150 + 20 = 170.
TEST_F(AnchoredMenu, AtAControlOfAHiddenWindowItOpensAtThatScreenPoint) {
    ui::Form hidden;
    hidden.SetBounds(200, 150, 300, 200);
    menu_->Popup(hidden, 10, 20, nullptr);
    // Mapped() would not do here, as it waits for the menu to be a popup of parent_.
    ASSERT_TRUE(ui::testing::RunUntil([&] { return menu_->Window()->IsVisible(); }));
    EXPECT_EQ(menu_->Window()->PopupParent(), nullptr);
    EXPECT_EQ(menu_->Window()->Left(), 210);
    EXPECT_EQ(menu_->Window()->Top(), 170);
    // Once its window shows, it is that window's popup again.
    menu_->Popup(*parent_, 30, 50, nullptr);
    ASSERT_TRUE(Mapped());
    EXPECT_EQ(menu_->Window()->PopupBounds().Top, 50);
}

TEST_F(AnchoredMenu, OpensAboveAPointNearTheBottomOfTheScreen) {
    const ui::Rect wa = ui::App().WorkArea();
    // The window ends 20 above the work area's bottom, so its point at y = 90 has 30 pixels below
    // it. Two items need at least 2 * 14 + 12 = 40 before any text height, so the menu cannot fit
    // downwards.
    parent_->SetBounds(wa.Left + 40, wa.Bottom - 120, 420, 100);
    ui::testing::ProcessFor(50);
    menu_->Popup(*parent_, 30, 90, nullptr);
    ASSERT_TRUE(Mapped());
    const ui::Rect placed = menu_->Window()->PopupBounds();
    EXPECT_EQ(placed.Left, 30);
    // Flipped about the one-pixel anchor at the point.
    EXPECT_EQ(placed.Bottom, 91);
}

}  // namespace

// --- a picture of the menu over its window, for people to look at ---

#include <cairo.h>

#include <cstdlib>

namespace {

// An empty variable counts as unset, so the file name never gets a blank part.
std::string EnvOr(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

// The window's picture with the menu's laid over it where the toolkit placed
// it (both at device resolution).
TEST(AnchoredMenuShot, TheChatMenuOverItsWindow) {
    // A plain test without the fixture, so it has to start the application itself and skip when
    // that fails.
    if (!ui::App().Initialize()) GTEST_SKIP() << "no display";
    // Declared before the window and the menu so that it is destroyed after them.
    sctest::ShippedTheme theme;
    auto parent = std::make_unique<ui::Form>();
    parent->SetBorderStyle(ui::BorderStyle::None);
    parent->SetColor(PaletteColor("bg"));
    parent->SetBounds(60, 60, 380, 430);
    ASSERT_TRUE(ui::testing::ShowAndWait(*parent));
    TSkinPopup menu;
    for (const char* c : {"Нов разговор", "История на разговорите"}) menu.AddItem(c, 1);
    menu.AddSeparator();
    menu.AddItem("Моите документи", 2, false);
    menu.AddItem("Създай документ от снимки", 3, false);
    menu.AddSeparator();
    for (const char* c : {"Официални източници", "За програмата", "Изтриване на профила"})
        menu.AddItem(c, 4);
    menu.AddSeparator();
    menu.AddItem("Изход от профила", 5);
    menu.AddItem("Затвори приложението", 6);
    menu.Popup(*parent, 16, 40, nullptr);
    ASSERT_TRUE(ui::testing::RunUntil([&] {
        return ui::testing::MappedAsPopupOf(*menu.Window(), *parent) &&
               !menu.Window()->PopupBounds().Empty();
    }));
    // Highlights row 1, so that the picture shows a hovered item as well.
    menu.WindowMouseMove(20, menu.ItemTop(1) + 5);
    ui::testing::ProcessFor(100);

    const std::string dir = ui::testing::ScreenshotDir(VX_BINARY_DIR);
    const std::string under = dir + "/skinmenu-parent.tmp.png",
                      over = dir + "/skinmenu-menu.tmp.png";
    // The menu is a window of its own, so each is saved separately and the two are joined below.
    ASSERT_TRUE(ui::testing::SaveScreenshot(*parent, under));
    ASSERT_TRUE(ui::testing::SaveScreenshot(*menu.Window(), over));
    cairo_surface_t* base = cairo_image_surface_create_from_png(under.c_str());
    cairo_surface_t* top = cairo_image_surface_create_from_png(over.c_str());
    // Cairo returns an error surface instead of null when a file cannot be read, so the status is
    // what tells.
    ASSERT_EQ(cairo_surface_status(base), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_surface_status(top), CAIRO_STATUS_SUCCESS);
    // Picture pixels per window unit: a picture 760 wide of the 380 wide window gives 2, and a
    // menu at Left 16 is then drawn at pixel 32.
    const double ds = double(cairo_image_surface_get_width(base)) / parent->ClientWidth();
    const ui::Rect at = menu.Window()->PopupBounds();
    cairo_t* cr = cairo_create(base);
    cairo_set_source_surface(cr, top, at.Left * ds, at.Top * ds);
    cairo_paint(cr);
    cairo_destroy(cr);
    // The two variables only label the file, so runs with different backends or scales do not
    // overwrite each other; with neither set it ends in x11-scale1.png.
    const std::string name = dir + "/skinmenu-popup-" + EnvOr("GDK_BACKEND", "x11") + "-scale" +
                             EnvOr("GDK_SCALE", "1") + ".png";
    EXPECT_EQ(cairo_surface_write_to_png(base, name.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(top);
    cairo_surface_destroy(base);
    std::remove(under.c_str());
    std::remove(over.c_str());
}

}  // namespace
