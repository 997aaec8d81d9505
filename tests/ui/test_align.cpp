// The Align layout arithmetic, without a display.
#include <gtest/gtest.h>

#include "ui/align.h"

namespace {

using ui::Align;
using ui::AlignItem;
using ui::Rect;
using ui::RectXYWH;

// Makes a visible item; a test that wants a hidden one spells out the AlignItem itself with false
// as the last field.
AlignItem Item(Align a, Rect r, ui::BorderSpacing s = {}) {
    return AlignItem{a, r, s, true};
}

TEST(AlignLayout, SlicesInTheOrderTopBottomLeftRightClient) {
    // Given in a scrambled z-order: the kind, not the order, decides.
    std::vector<AlignItem> items = {
        Item(Align::Client, RectXYWH(0, 0, 10, 10)), Item(Align::Right, RectXYWH(0, 0, 30, 10)),
        Item(Align::Bottom, RectXYWH(0, 0, 10, 20)), Item(Align::Left, RectXYWH(0, 0, 40, 10)),
        Item(Align::Top, RectXYWH(0, 0, 10, 44)),
    };
    // The bounds are written back into items and the order of the vector stays as given, so the
    // checks find a slice by its place in the input.
    Rect rest = ui::AlignLayout(RectXYWH(0, 0, 470, 640), items);
    EXPECT_EQ(items[4].bounds, RectXYWH(0, 0, 470, 44));     // top
    EXPECT_EQ(items[2].bounds, RectXYWH(0, 620, 470, 20));   // bottom
    // 576 is what the bars leave of the height: 640 - 44 - 20. Sliced before the top bar, it would
    // start at 0.
    EXPECT_EQ(items[3].bounds, RectXYWH(0, 44, 40, 576));    // left, between them
    EXPECT_EQ(items[1].bounds, RectXYWH(440, 44, 30, 576));  // right
    EXPECT_EQ(items[0].bounds, RectXYWH(40, 44, 400, 576));  // client: what is left
    // The client slice fills the remaining rectangle without being taken off it, so both are the
    // same here.
    EXPECT_EQ(rest, RectXYWH(40, 44, 400, 576));
}

TEST(AlignLayout, SameKindFollowsCurrentPosition) {
    // Two top bars (the lower one given first) and two bottom bars: the one
    // whose top lies lower sits nearer the bottom edge.
    std::vector<AlignItem> items = {
        Item(Align::Top, RectXYWH(0, 44, 10, 30)),      // update bar under the top bar
        Item(Align::Top, RectXYWH(0, 0, 10, 44)),       // top bar
        Item(Align::Bottom, RectXYWH(0, 0, 10, 120)),   // bottom bar
        Item(Align::Bottom, RectXYWH(0, 640, 10, 72)),  // footer, placed below it
    };
    // The incoming tops decide the order within a kind. Top 0 goes before top 44; of the bottom
    // bars the one at 640 goes first and lands at 640 - 72 = 568, then the other at 568 - 120 =
    // 448.
    ui::AlignLayout(RectXYWH(0, 0, 470, 640), items);
    EXPECT_EQ(items[1].bounds, RectXYWH(0, 0, 470, 44));
    EXPECT_EQ(items[0].bounds, RectXYWH(0, 44, 470, 30));
    EXPECT_EQ(items[3].bounds, RectXYWH(0, 568, 470, 72));
    EXPECT_EQ(items[2].bounds, RectXYWH(0, 448, 470, 120));
}

TEST(AlignLayout, BorderSpacingIsKeptAroundAndBelongsToTheSlice) {
    struct Case {
        Align align;
        ui::BorderSpacing spacing;
        Rect expected;
        Rect rest;
    };
    // Spacing values stand in the order left, top, right, bottom, around, and around is added on
    // each side. For the bottom row the slice ends at 100 - 3 - 1 = 96 and starts at 96 - 48 = 48,
    // and the rest ends at 48 - 2 - 1 = 45.
    const Case cases[] = {
        {Align::Top, {10, 0, 10, 0, 0}, RectXYWH(10, 0, 180, 48), RectXYWH(0, 48, 200, 52)},
        {Align::Top, {0, 0, 0, 0, 6}, RectXYWH(6, 6, 188, 48), RectXYWH(0, 60, 200, 40)},
        {Align::Client, {10, 0, 10, 0, 0}, RectXYWH(10, 0, 180, 100), RectXYWH(0, 0, 200, 100)},
        {Align::Bottom, {0, 2, 0, 3, 1}, RectXYWH(1, 48, 198, 48), RectXYWH(0, 0, 200, 45)},
        {Align::Left, {4, 0, 0, 0, 0}, RectXYWH(4, 0, 30, 100), RectXYWH(34, 0, 166, 100)},
        {Align::Right, {0, 0, 5, 0, 0}, RectXYWH(165, 0, 30, 100), RectXYWH(0, 0, 165, 100)},
    };
    for (const Case& c : cases) {
        std::vector<AlignItem> items = {Item(c.align, RectXYWH(0, 0, 30, 48), c.spacing)};
        Rect rest = ui::AlignLayout(RectXYWH(0, 0, 200, 100), items);
        EXPECT_EQ(items[0].bounds, c.expected) << static_cast<int>(c.align);
        if (c.align != Align::Client) {
            EXPECT_EQ(rest, c.rest) << static_cast<int>(c.align);
        }
    }
}

TEST(AlignLayout, HiddenAndUnalignedKeepTheirBoundsAndTakeNoRoom) {
    std::vector<AlignItem> items = {
        {Align::Top, RectXYWH(3, 3, 10, 30), {}, false},
        Item(Align::None, RectXYWH(5, 6, 7, 8)),
        Item(Align::Client, RectXYWH(0, 0, 1, 1)),
    };
    ui::AlignLayout(RectXYWH(0, 0, 100, 100), items);
    EXPECT_EQ(items[0].bounds, RectXYWH(3, 3, 10, 30));
    EXPECT_EQ(items[1].bounds, RectXYWH(5, 6, 7, 8));
    // The full 100 x 100 shows that the two items before it took nothing.
    EXPECT_EQ(items[2].bounds, RectXYWH(0, 0, 100, 100));
}

TEST(AlignLayout, TooSmallAClientGivesEmptyNotNegativeSizes) {
    std::vector<AlignItem> items = {
        Item(Align::Top, RectXYWH(0, 0, 10, 80), {0, 0, 0, 0, 30}),
        Item(Align::Client, RectXYWH(0, 0, 1, 1), {0, 0, 0, 0, 30}),
    };
    ui::AlignLayout(RectXYWH(0, 0, 50, 100), items);
    // 30 on both sides is 60 out of a width of 50, which would come to -10 if sizes were not held
    // at 0.
    EXPECT_EQ(items[0].bounds.Width(), 0);
    EXPECT_GE(items[1].bounds.Width(), 0);
    EXPECT_GE(items[1].bounds.Height(), 0);
}

}  // namespace
