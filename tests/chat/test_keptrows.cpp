// Which painted rows of a bubble survive a change of its text: the pure
// row arithmetic behind the streamed answer's partial repaint.
#include <gtest/gtest.h>

#include <vector>

#include "chat/chatview_keptrows.h"

namespace {

using chat::KeptImageRows;
using chat::TFrameRows;
using chat::TMovedRows;

// A frame whose middle rows are alike, with edges of 10 rows.
constexpr TFrameRows kSliced{true, 10, 20};
// A frame composed anew for each height.
constexpr TFrameRows kWhole{false, 0, 0};

// Spans and the result are half-open row ranges of the new image plus the distance they moved, new
// row minus old. The result is the one run that can be copied from the old picture; an empty value
// means that everything needed is painted again.
TEST(KeptImageRows, KeepsTheRunOfUnchangedRowsThatShowsMostAndNoMore) {
    struct Case {
        const char* name;
        std::vector<TMovedRows> spans;
        TFrameRows frame;
        // validTop and validBottom count rows of the old image, needTop and needBottom rows of the
        // new one. A run moved by 20 therefore turns valid rows 25 to 305 into 45 to 325.
        int h, oldH, validTop, validBottom, slack, needTop, needBottom;
        TMovedRows kept;
    };
    // In the grown last line, the unchanged span ends at 280 and gives up the slack of 4, hence
    // 276, while its top is cut to the first painted row, 25. With lines gone above, old rows 45
    // to 240 land on 5 to 200; the top edge of 10 rows did not move along, so the run starts at 10
    // and ends at 196. Where painting merely stopped at old row 260, the run ends at 280 with no
    // slack taken off. Of two runs, 70 to 325 beats the one ending at 50.
    const Case cases[] = {
        {"nothing changed: every painted row",
         {{0, 5, 0}, {5, 300, 0}, {300, 305, 0}},
         kSliced,
         305,
         305,
         100,
         305,
         4,
         100,
         305,
         {100, 305, 0}},
        {"the last line grew: its rows and a slack above them are painted again",
         {{0, 5, 0}, {5, 280, 0}, {300, 325, 20}},
         kSliced,
         325,
         305,
         25,
         305,
         4,
         25,
         325,
         {25, 276, 0}},
        {"a line above: the rest moved down with the bottom edge",
         {{0, 5, 0}, {25, 320, 20}, {320, 325, 20}},
         kSliced,
         325,
         305,
         25,
         305,
         4,
         45,
         325,
         {45, 325, 20}},
        {"lines gone above, the last one changed: the middle moved up, below the top edge",
         {{0, 5, 0}, {5, 200, -40}, {230, 235, -70}},
         kSliced,
         235,
         305,
         40,
         305,
         4,
         0,
         235,
         {10, 196, -40}},
        {"moved rows stop short of the top edge they did not share",
         {{0, 5, 0}, {5, 100, -3}},
         kSliced,
         200,
         203,
         0,
         203,
         0,
         0,
         200,
         {10, 100, -3}},
        {"only the painted rows, moved along",
         {{0, 5, 0}, {25, 320, 20}, {320, 325, 20}},
         kSliced,
         325,
         305,
         200,
         260,
         4,
         45,
         325,
         {220, 280, 20}},
        {"of two runs, the one that shows more",
         {{0, 5, 0}, {5, 50, 0}, {70, 320, 20}, {320, 325, 20}},
         kSliced,
         325,
         305,
         0,
         305,
         0,
         0,
         325,
         {70, 325, 20}},
        {"a run out of sight is no use",
         {{0, 5, 0}, {5, 50, 0}},
         kSliced,
         325,
         305,
         0,
         305,
         0,
         200,
         325,
         {}},
        {"a frame of its own at each height: nothing once the height changed",
         {{0, 5, 0}, {5, 280, 0}, {300, 325, 20}},
         kWhole,
         325,
         305,
         0,
         305,
         0,
         0,
         325,
         {}},
        {"a frame of its own at each height: all rows while the height stays",
         {{0, 5, 0}, {5, 280, 0}, {280, 305, 0}},
         kWhole,
         305,
         305,
         0,
         305,
         0,
         0,
         305,
         {0, 305, 0}},
        {"too low for alike rows between its edges",
         {{0, 5, 0}, {5, 12, 2}, {12, 17, 2}},
         kSliced,
         17,
         15,
         0,
         15,
         0,
         0,
         17,
         {}},
    };
    for (const Case& c : cases) {
        // Names the failing case, since all of them share the one expectation below.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeptImageRows(c.spans, c.frame, c.h, c.oldH, c.validTop, c.validBottom, c.slack,
                                c.needTop, c.needBottom),
                  c.kept);
    }
}

}  // namespace
