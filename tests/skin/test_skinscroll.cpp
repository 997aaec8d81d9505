// Scrolling skin controls: the arithmetic headless, the controls under Xvfb
// driven by real input events, and a gallery screenshot at 1.0 and 2.0.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "skin/scrollmath.h"
#include "skin/skinengine.h"
#include "skin/skinscroll.h"
#include "skin/textlayout.h"
#include "test_skincontrols_fixture.h"
#include "test_theme_fixture.h"
#include "ui/application.h"
#include "ui/canvas.h"
#include "ui/font.h"
#include "ui/form.h"
#include "ui/image.h"
#include "ui/testing.h"

using namespace skin;

namespace {

// Every character 10 pixels wide.
int TenPerChar(std::string_view s) {
    // size() counts bytes, so a two-byte Cyrillic letter in UTF-8 measures 20. The Cyrillic wrap
    // cases leave room for that: "Член 1" is 10 bytes, or 100, against a width of 400.
    return static_cast<int>(s.size()) * 10;
}

// --- the arithmetic ---

TEST(ScrollMath, ThumbOfAThousandInTwoHundredFifty) {
    // 250 / 1000 x 250 = 62.5 rounds to the even 62; 375 / 750 x 188 = 94.
    EXPECT_EQ(MaxOffset(1000, 250), 750);
    // The arguments are the track, the page, the content and the shortest thumb allowed, here 28.
    // The 62 that comes out leaves 250 - 62 = 188 of free track, which ThumbOffset spreads over
    // the range of 750.
    const int thumb = ThumbLength(250, 250, 1000, 28);
    EXPECT_EQ(thumb, 62);
    EXPECT_EQ(ThumbOffset(250, thumb, 375, 750), 94);
    EXPECT_EQ(ThumbOffset(250, thumb, 750, 750), 188);
    EXPECT_EQ(ThumbOffset(250, thumb, 0, 750), 0);
}

// The length is track x page / content, raised to the minimum and then cut to the track, in that
// order: 250 x 250 / 100000 is below 1 and becomes 28, while a minimum of 28 in a track of 20 must
// give 20.
TEST(ScrollMath, ThumbLengthLimits) {
    struct Case {
        int track, page, content, min, want;
    } cases[] = {
        {250, 250, 100000, 28, 28},  // tiny ratio: the minimum
        {250, 250, 200, 28, 250},    // content shorter than the page: the whole track
        {250, 250, 0, 28, 250},      // no content
        {20, 20, 1000, 28, 20},      // a minimum above the track: the track
        {300, 100, 1000, 24, 30},    // the stand-alone bar: its own page
        {300, 101, 1000, 24, 30},    // 30.3
        {300, 105, 1000, 24, 32},    // 31.5 rounds to even
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThumbLength(c.track, c.page, c.content, c.min), c.want)
            << c.track << " " << c.page << " " << c.content;
    // A range of 0 has to be answered before any division by it, and the thumb then stays at the
    // top.
    EXPECT_EQ(ThumbOffset(250, 250, 10, 0), 0);  // nothing to scroll
}

// The thumb covers a half-open span: starting at 10 and 62 long it takes in 10 ... 71, so 72 is
// already below it. An off-by-one here would turn a drag from the last pixel into a page jump.
TEST(ScrollMath, PressesDragsAndLimits) {
    EXPECT_EQ(HitBar(9, 10, 62), TBarHit::Above);
    EXPECT_EQ(HitBar(10, 10, 62), TBarHit::Thumb);
    EXPECT_EQ(HitBar(71, 10, 62), TBarHit::Thumb);
    EXPECT_EQ(HitBar(72, 10, 62), TBarHit::Below);

    // The arguments are the offset at the press, the range, the pointer's travel and the free
    // track. The travel is scaled by range / free track and added to the offset at the press: 750
    // x 47 / 188 = 187.5.
    EXPECT_EQ(DragOffset(100, 750, 47, 188), 100 + 188);  // 187.5 rounds to even 188
    EXPECT_EQ(DragOffset(100, 5, 1, 2), 100 + 2);         // 2.5 rounds to even 2
    EXPECT_EQ(DragOffset(100, 750, -10, 188), 100 - 40);  // 39.89
    // With no free track the scaling would divide by 0, so the offset at the press comes back
    // unchanged.
    EXPECT_EQ(DragOffset(100, 750, 50, 0), 100);          // a thumb that fills the track

    EXPECT_EQ(ClampOffset(-5, 750), 0);
    EXPECT_EQ(ClampOffset(800, 750), 750);
    // A negative range counts as 0, so content shorter than its page cannot produce a negative
    // offset.
    EXPECT_EQ(ClampOffset(30, -1), 0);
}

// A notch is 120 units. Whole notches are cut towards zero, so 239 is 1, but a turn of less than
// one notch still counts as one in its own direction: 1 gives 1 and -119 gives -1. Only 0 gives 0.
TEST(ScrollMath, WheelNotches) {
    struct Case {
        int delta, notches;
    } cases[] = {{120, 1},   {60, 1},  {1, 1},     {-1, -1}, {0, 0},
                 {-240, -2}, {239, 1}, {-119, -1}, {360, 3}};
    for (const Case& c : cases) EXPECT_EQ(WheelNotches(c.delta), c.notches) << c.delta;
    // A positive delta turns the wheel up and lowers the offset: 200 - 1 x 44 = 156, and -240
    // gives 200 + 2 x 44 = 288.
    EXPECT_EQ(WheelOffset(200, 60, 44), 156);    // up one step
    EXPECT_EQ(WheelOffset(200, -240, 44), 288);  // down two steps
    EXPECT_EQ(WheelOffset(200, 0, 44), 200);
}

// The row is (offset + y) / height, so offset 100 and y 40 give 140 / 44 = 3. Places outside the
// rows give -1, and so does a row height of 0, by which nothing can be divided.
TEST(ScrollMath, RowsUnderThePointerAndInView) {
    EXPECT_EQ(RowAt(0, 0, 44, 3), 0);
    EXPECT_EQ(RowAt(0, 43, 44, 3), 0);
    EXPECT_EQ(RowAt(0, 44, 44, 3), 1);
    EXPECT_EQ(RowAt(0, 131, 44, 3), 2);
    EXPECT_EQ(RowAt(0, 132, 44, 3), -1);  // below the last row
    EXPECT_EQ(RowAt(100, 40, 44, 10), 3);
    // This needs a check of its own: integer division cuts towards zero, so -10 / 44 would be 0
    // and a pointer above the list would hit the first row.
    EXPECT_EQ(RowAt(0, -10, 44, 3), -1);  // above the first row (a captured move)
    EXPECT_EQ(RowAt(0, 10, 0, 3), -1);

    // Both ends of the range are inclusive and rows cut by the edge count. At offset 100 the view
    // covers 100 ... 349: 100 / 44 = 2 and 349 / 44 = 7.
    EXPECT_EQ(VisibleRows(0, 250, 44, 20), (TIndexRange{0, 5}));
    EXPECT_EQ(VisibleRows(100, 250, 44, 20), (TIndexRange{2, 7}));
    EXPECT_EQ(VisibleRows(0, 250, 44, 3), (TIndexRange{0, 2}));
    EXPECT_TRUE(VisibleRows(0, 250, 44, 0).Empty());

    // Lines 20 high below a pad of 16.
    EXPECT_EQ(VisibleLines(0, 16, 100, 20, 50), (TIndexRange{0, 5}));
    EXPECT_EQ(VisibleLines(416, 16, 100, 20, 50), (TIndexRange{20, 26}));
    EXPECT_EQ(VisibleLines(0, 16, 100, 20, 3), (TIndexRange{0, 2}));
    EXPECT_TRUE(VisibleLines(0, 16, 100, 20, 0).Empty());

    // The height is 1.42 times the font size, rounded. It never drops below 1 for a size of 0, so
    // a line height can still be divided by.
    EXPECT_EQ(TextLineHeight(17), 24);  // 24.14
    EXPECT_EQ(TextLineHeight(0), 1);
}

// One event handed to the thumb tracker by a model owner: Down, Drag (a move)
// or Up at y, or Hover (the pointer over the bar or not).
struct ThumbStep {
    // Down and Drag read y, Hover reads only over, and Up reads neither.
    enum Kind { Down, Drag, Up, Hover } kind;
    int y = 0;
    bool over = false;
};

// A bar 250 long over 1000 of content in pages of 250 (the thumb 62 long, a
// free track of 188, offsets 0 ... 750), or over content that fits (200).
TEST(ThumbTracker, EventSequencesMoveTheOwnersOffset) {
    using S = ThumbStep;
    // Each case runs one fresh tracker through its steps. positions needs one entry per step, also
    // for steps that scroll nothing, while dragging and hot describe the tracker after the last
    // step only.
    struct Case {
        const char* name;
        int content, start;
        std::vector<S> steps;
        std::vector<int> positions;  // the owner's offset after each step
        bool dragging, hot;
    } cases[] = {
        {"below the thumb pages down", 1000, 0, {{S::Down, 200}}, {250}, false, false},
        {"above the thumb pages up", 1000, 500, {{S::Down, 10}}, {250}, false, false},
        // At the end the thumb (188 ... 249) has come under the pointer: the next press drags.
        {"paging stops at the end",
         1000,
         600,
         {{S::Down, 249}, {S::Down, 249}},
         {750, 750},
         true,
         true},
        {"paging stops at the top", 1000, 100, {{S::Down, 0}}, {0}, false, false},
        // Thumb at 100 / 750 x 188 = 25 ... 86; 47 of 188 is 187.5 of 750, rounded to even.
        {"a drag scales the track to the range and is limited",
         1000,
         100,
         {{S::Down, 30}, {S::Drag, 77}, {S::Drag, -500}, {S::Drag, 2000}, {S::Drag, 30}},
         {100, 288, 0, 750, 100},
         true,
         true},
        {"moves after the release scroll nothing",
         1000,
         100,
         {{S::Down, 30}, {S::Drag, 77}, {S::Up, 77}, {S::Drag, 200}},
         {100, 288, 288, 288},
         false,
         false},
        {"a move without a press scrolls nothing",
         1000,
         100,
         {{S::Drag, 200}},
         {100},
         false,
         false},
        {"the thumb's last pixel starts a drag",
         1000,
         100,
         {{S::Down, 86}, {S::Drag, 87}},
         {100, 104},
         true,
         true},
        {"one pixel past the thumb pages", 1000, 100, {{S::Down, 87}}, {350}, false, false},
        {"a thumb filling the track drags nowhere",
         200,
         0,
         {{S::Down, 10}, {S::Drag, 100}},
         {0, 0},
         true,
         true},
        {"hover makes the thumb hot until the pointer leaves",
         1000,
         0,
         {{S::Hover, 0, true}, {S::Down, 200}, {S::Hover, 0, false}},
         {0, 250, 250},
         false,
         false},
        {"leaving while dragging keeps the drag",
         1000,
         0,
         {{S::Hover, 0, true}, {S::Down, 5}, {S::Hover, 0, false}, {S::Drag, 99}},
         {0, 0, 0, 375},
         true,
         true},
    };
    // The loop plays the owner. The tracker only asks for an offset and the owner stores it, so
    // the two must stay in step. The drag case shows that the tracker scales from the press and
    // not from the last position: after being held at 0 and 750, a return to y 30, where the press
    // was, gives 100 again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TThumbTracker tracker;
        int pos = c.start;
        std::vector<int> got;
        for (const S& step : c.steps) {
            // The geometry is built anew from the current offset before each step, because paging
            // moves the thumb. In "paging stops at the end" the first press at 249 pages from 600
            // to 750, and with the new geometry the second press finds the thumb there.
            const TBarGeometry g = BarGeometry(250, 250, c.content, pos, 28);
            TThumbEffect e;
            switch (step.kind) {
                case S::Down:
                    e = tracker.Down(g, step.y);
                    break;
                case S::Drag:
                    e = tracker.Drag(g, step.y);
                    break;
                case S::Up:
                    e = tracker.Up();
                    break;
                case S::Hover:
                    e = tracker.Hover(step.over);
                    break;
            }
            // An empty ScrollTo means leave the offset alone, which is different from a request to
            // scroll to 0. The offset is recorded after every step, so a step that should not
            // scroll is checked too.
            if (e.ScrollTo) pos = *e.ScrollTo;
            got.push_back(pos);
        }
        EXPECT_EQ(got, c.positions);
        EXPECT_EQ(tracker.Dragging(), c.dragging);
        EXPECT_EQ(tracker.Hot(), c.hot);
    }
}

// An effect holds, in order, whether the event belonged to the bar, whether its look changed, and
// the offset to scroll to, if one is asked for. The steps share one tracker, so each expectation
// depends on the calls before it.
TEST(ThumbTracker, OnlyChangesOfLookAskForARepaint) {
    TThumbTracker t;
    const TBarGeometry g = BarGeometry(250, 250, 1000, 0, 28);
    EXPECT_EQ(t.Hover(true), (TThumbEffect{false, true, {}}));
    // The same hover state twice changes nothing, so plain mouse moves over the bar do not cause
    // repaints.
    EXPECT_EQ(t.Hover(true), TThumbEffect{});
    EXPECT_EQ(t.Down(g, 5), (TThumbEffect{true, true, {}}));      // the drag starts: hot
    // A drag that has not moved still asks for its offset: the 0 here is a value, unlike the empty
    // braces in the lines around it.
    EXPECT_EQ(t.Drag(g, 5), (TThumbEffect{true, false, 0}));      // the bar's, no new look
    EXPECT_EQ(t.Up(), (TThumbEffect{true, true, {}}));            // the drag ends
    EXPECT_EQ(t.Up(), TThumbEffect{});                            // nothing to end
    // The pointer still counts as over the bar from the hover above, so the thumb was hot before
    // this press and stays so. That is why a page changes the offset from 0 to 250 but not the
    // look.
    EXPECT_EQ(t.Down(g, 200), (TThumbEffect{true, false, 250}));  // a page: no new look
}

TEST(WrapPlainText, SourceLinesWordsAndBlanks) {
    // width is in the units of TenPerChar, 10 for each byte. In the greedy case "aa bb" is exactly
    // 50 and fits a width of 50, so a line that just fills the width is kept; "aa bb cc" at 80
    // breaks.
    struct Case {
        const char* name;
        std::string text;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {"blank line between paragraphs", "Член 1\n\nЧлен 2", 400, {"Член 1", "", "Член 2"}},
        {"a line of spaces is one empty line", "а\n   \nб", 400, {"а", "", "б"}},
        {"a tab-only line is blank too", "а\n\t\nб", 400, {"а", "", "б"}},
        {"leading and repeated spaces vanish", "   aa   bb  ", 400, {"aa bb"}},
        {"tabs are word characters", "a\tb c", 400, {"a\tb c"}},
        {"greedy fill", "aa bb cc dd", 50, {"aa bb", "cc dd"}},
        {"an overlong word stays whole",
         "x " + std::string(60, 'w') + " y",
         100,
         {"x", std::string(60, 'w'), "y"}},
        {"CR LF, CR and LF all end a line", "a\r\nb\rc\nd", 400, {"a", "b", "c", "d"}},
        {"a final break adds no line", "a\n", 400, {"a"}},
        {"an empty text has no lines", "", 400, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrapPlainText(c.text, c.width, TenPerChar), c.lines) << c.name;
}

// The greedy fill word by word, measuring every candidate.
std::vector<std::string> GreedyWrap(std::string_view line, int width,
                                    const std::function<int(std::string_view)>& measure) {
    // This is the slow but plain reference for the test below. It grows a line one word at a time,
    // and the first candidate that is too wide closes the line and starts the next with the word
    // that did not fit.
    std::vector<std::string> out;
    std::string cur;
    std::size_t i = 0;
    while (i < line.size()) {
        // Skipping the spaces one by one drops leading and trailing runs and joins repeated spaces
        // into the single one put back when the candidate is built.
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        // After the last word find returns npos, which min cuts back to the end of the line.
        const std::size_t end = std::min(line.find(' ', i), line.size());
        const std::string word(line.substr(i, end - i));
        i = end;
        const std::string candidate = cur.empty() ? word : cur + " " + word;
        // The check for an empty line keeps an overlong word whole: it becomes a line of its own,
        // since breaking before it would only push out an empty line.
        if (!cur.empty() && measure(candidate) > width) {
            out.push_back(cur);
            cur = word;
        } else {
            cur = candidate;
        }
    }
    // The last line has no following word to close it. A line of nothing but spaces leaves cur
    // empty and yields no lines.
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// Random text compares the two fills line by line. The uneven widths matter: with equal letters a
// search that guesses the break from the character count would be right by luck.
TEST(WrapPlainText, SearchedFillEqualsTheGreedyFill) {
    // Letters of uneven widths; spaces 4 wide.
    auto measure = [](std::string_view s) {
        int w = 0;
        // Letters are 3 ... 11 wide. The formula expects only spaces and a ... z, which is all the
        // generator below makes.
        for (char c : s) w += c == ' ' ? 4 : 3 + (c - 'a') % 9;
        return w;
    };
    // A fixed seed makes the same numbers on each run, so a failure can be repeated; the message
    // also prints the line and the width.
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        std::string line;
        const int words = 1 + static_cast<int>(rng() % 60);
        for (int w = 0; w < words; ++w) {
            // Mostly short words, now and then a very long one.
            const int len = rng() % 10 == 0 ? 20 + static_cast<int>(rng() % 30)
                                            : 1 + static_cast<int>(rng() % 8);
            for (int c = 0; c < len; ++c) line += static_cast<char>('a' + rng() % 26);
            line += std::string(1 + rng() % 3, ' ');
        }
        // Widths run from 40 to 339. The long words of 20 ... 49 letters are often wider than
        // that, which brings in the rule for overlong words.
        const int width = 40 + static_cast<int>(rng() % 300);
        EXPECT_EQ(WrapPlainText(line, width, measure), GreedyWrap(line, width, measure))
            << line << " @" << width;
    }
}

// The point here is the cost and not only the lines: the fill has to find a break with few
// measurements, since measuring text is the expensive part of wrapping.
TEST(WrapPlainText, MeasuresAboutTwicePerLineAndNeverASingleWord) {
    std::string text;
    for (int i = 0; i < 400; ++i) text += "word" + std::to_string(i % 10) + " ";
    int calls = 0;
    auto measure = [&](std::string_view s) {
        ++calls;
        // A string without a space would be a single word, whose width cannot change the result
        // because it stays whole in any case. Measuring one fails the test at once.
        EXPECT_NE(s.find(' '), std::string_view::npos) << s;
        return TenPerChar(s);
    };
    // Five words and four spaces are 29 characters, or 290, and a sixth word would make 350. 400
    // words therefore give 80 lines, and the trailing space adds none.
    const auto lines = WrapPlainText(text, 300, measure);  // five 5-letter words per line
    ASSERT_EQ(lines.size(), 80u);
    EXPECT_EQ(lines[0], "word0 word1 word2 word3 word4");
    EXPECT_LT(calls, 3 * 80);  // word by word it would be 320
}

// Places along a line for an additive measure, in 1024ths of a pixel.
TTextPositions PositionsOf(const std::function<int(std::string_view)>& measure) {
    // The returned function fills in one position for each offset, in the same order. The offsets
    // must be byte places in ascending order, because each piece is cut from the previous offset
    // to the next.
    return [measure](std::string_view line, const std::vector<int>& offsets,
                     std::vector<int>& positions) {
        positions.clear();
        // Measuring only the new piece each time keeps the work linear in the line. It is right
        // only for a measure without kerning, where the width of a whole is the sum of its parts.
        int from = 0, x = 0;  // additive: the prefix widths add up piece by piece
        for (int o : offsets) {
            x += measure(
                line.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(o - from)));
            from = o;
            // Positions are in 1024ths, so the same 1024 must be passed to the layout as its unit.
            // In a 32-bit int this holds up to about two million pixels.
            positions.push_back(x * 1024);
        }
    };
}

// The whole text through the paragraph layout, as lines.
std::vector<std::string> LaidOutLines(std::string_view text, int width,
                                      const std::function<int(std::string_view)>& measure) {
    // The text and the width are set first, then the layout is run in pieces of 4096 until it is
    // complete. Reading lines earlier would give estimated ones, not the exact lines the tests
    // compare.
    TTextLayout layout;
    layout.SetText(text);
    layout.SetWidth(width);
    const TTextPositions positions = PositionsOf(measure);
    while (!layout.Complete()) layout.LayoutSome(4096, 0, positions, 1024);
    std::vector<std::string> lines;
    for (int i = 0; i < layout.LineCount(); ++i)
        lines.push_back(LineSpanText(text, layout.Line(i)));
    return lines;
}

int UnevenLetters(std::string_view s) {
    int w = 0;
    // The cast matters for Cyrillic: UTF-8 bytes from 0x80 up are negative in a signed char, and
    // the remainder, and with it the width, could then be negative.
    for (char c : s) w += c == ' ' ? 4 : 3 + (static_cast<unsigned char>(c) % 9);
    return w;
}

// Two independent ways to the same lines are compared: the paragraph layout, which works from
// positions along a paragraph, and WrapPlainText, which measures candidate strings. A difference
// means that one of them has changed its rules.
TEST(TextLayout, SameLinesAsTheWordWrap) {
    const std::string words[] = {"Чл.", "12.",       "При",           "воденето",
                                 "на",  "преговори", "страните",      "трябва",
                                 "да",  "действат",  "добросъвестно."};
    std::mt19937 rng(11);
    for (int round = 0; round < 200; ++round) {
        std::string text;
        const int paragraphs = 1 + static_cast<int>(rng() % 6);
        for (int p = 0; p < paragraphs; ++p) {
            // n can be 0, so a paragraph may be empty or hold only the spaces added on the next
            // line.
            const int n = static_cast<int>(rng() % 80);
            if (rng() % 5 == 0) text += std::string(rng() % 3, ' ');  // leading or blank
            for (int w = 0; w < n; ++w) {
                if (rng() % 15 == 0) {
                    const int len = 30 + static_cast<int>(rng() % 20);
                    // The letter takes two bytes, so the word is 60 ... 98 bytes long with no
                    // space inside. A break placed within it would show up as a different line, or
                    // even as half a letter.
                    for (int k = 0; k < len; ++k) text += "ж";  // one long Cyrillic word
                } else {
                    text += words[rng() % std::size(words)];
                }
                // Runs of three spaces have to shrink to one, while a tab belongs to the word and
                // joins its neighbours into one longer word.
                text += rng() % 8 == 0 ? "   " : rng() % 20 == 0 ? "\t" : " ";
            }
            // The set mixes the three kinds of line end with an empty line and a line of one
            // space, which must both come out as a single empty line.
            const char* breaks[] = {"\n", "\n\n", "\r\n", "\r", "\n \n"};
            text += breaks[rng() % std::size(breaks)];
        }
        const int width = 40 + static_cast<int>(rng() % 400);
        // ASSERT stops at the first round that differs, since one printed text is enough to work
        // from.
        ASSERT_EQ(LaidOutLines(text, width, UnevenLetters),
                  WrapPlainText(text, width, UnevenLetters))
            << text << " @" << width;
    }
}

// The texts are empty, blank or end in a break, where the number of lines is easy to get wrong by
// one: "a\n" has one line and "" has none.
TEST(TextLayout, EdgeCasesOfTheWordWrap) {
    for (const char* text : {"", "\n", "a\n", "   ", "\t\n\t", "a\r\nb\rc\nd", "  aa   bb  "})
        EXPECT_EQ(LaidOutLines(text, 50, TenPerChar), WrapPlainText(text, 50, TenPerChar)) << text;
}

// The text has no line break, so its 200 KB are a single paragraph, far more than the 4096 asked
// for in each LayoutSome call. The joins between pieces must not show in the lines.
TEST(TextLayout, AParagraphLongerThanOneLayoutPieceWrapsTheSame) {
    std::string text;
    std::mt19937 rng(3);
    while (text.size() < 200 * 1024) text += std::string(1 + rng() % 9, 'a' + rng() % 26) + " ";
    // At 60 the longest words do not fit on a line, and at 4000 a line holds hundreds of words, so
    // a join can fall both between lines and deep inside one.
    for (int width : {60, 333, 4000})
        EXPECT_EQ(LaidOutLines(text, width, UnevenLetters),
                  WrapPlainText(text, width, UnevenLetters))
            << width;
}

// Line numbers are estimates until a paragraph is laid out, so they shift as the exact counts come
// in. The test follows one line, number 600, through such a shift.
TEST(TextLayout, EstimatesUntilLaidOutThenExactWithoutMovingTheView) {
    std::string text;
    for (int i = 0; i < 500; ++i) text += std::string(150, 'a') + "\n";
    std::string spaced;
    // Each "a" becomes "a ", which makes a paragraph 300 bytes long without its line end. At 2
    // pixels a byte that is the 600 of the estimate above.
    for (char c : text) spaced += c == 'a' ? std::string("a ") : std::string(1, c);
    TTextLayout layout;
    layout.SetPixelsPerByte(2.0);  // estimates 600 / 100 = 6 lines a paragraph
    layout.SetText(spaced);
    layout.SetWidth(100);
    EXPECT_EQ(layout.LineCount(), 500 * 6);
    EXPECT_FALSE(layout.Complete());
    // Five "a" with four spaces are 90 wide and a sixth would make 110, so the 150 letters of a
    // paragraph take 30 lines when laid out, not the estimated 6.
    const TTextPositions positions = PositionsOf(TenPerChar);  // five "a" a line
    // Lines 600 ... 605 are in paragraph 100 by the estimate: only it is laid out.
    EXPECT_EQ(layout.EnsureLines(600, 6, positions, 1024), 600);
    // Only one paragraph is exact now: 499 are still counted at 6 lines each and one has its 30.
    EXPECT_EQ(layout.LineCount(), 499 * 6 + 30);
    EXPECT_EQ(LineSpanText(spaced, layout.Line(600)), "a a a a a");
    // Laying out from the top changes paragraphs above line 600: the view moves by that.
    const int shift = layout.LayoutSome(10 * 301, 600, positions, 1024);
    // A paragraph with its line end is 301 bytes, so the budget covers exactly ten. The return
    // value is how far the anchor line moved, and the caller has to add it: the line that was 600
    // is now 840.
    EXPECT_EQ(shift, 10 * 24);  // ten paragraphs above, 30 lines instead of 6
    // Same width again later: kept, not laid out again.
    layout.SetWidth(200);
    layout.SetWidth(100);
    // The text found at 600 + shift is the same as before the width went to 200 and back, so the
    // exact lines of the first width came back with their numbering.
    EXPECT_EQ(LineSpanText(spaced, layout.Line(600 + shift)), "a a a a a");
    EXPECT_EQ(layout.LayoutSome(0, 0, positions, 1024), 0);  // one more, below the anchor
}

// --- the controls ---

constexpr const char* kScrollIni = R"(
[palette]
inset=0B0F14
ink=E6EDF3
muted=8D9AA7
bot=22303F
menu=1A222C
accent=79A9EE
)";

class ScrollControls : public ::testing::Test {
protected:
    // The expected pixel numbers in the tests below hold for scale 1.0, so the factor is set here
    // and not left to the machine's screen.
    void SetUp() override {
        // GTEST_SKIP returns from this function only. A derived SetUp goes on running after it and
        // has to ask IsSkipped itself.
        if (!ui::App().Initialize()) GTEST_SKIP() << "no display";
        FreeTheme();
        InitTheme("");
        Theme->LoadFromText(dir_.Path(), kScrollIni);
        Theme->ScaleFactor = 1.0;
        form_ = new ui::Form;
        form_->SetClientSize(400, 300);
    }
    // The forms go first, then pending events run, and the theme the controls draw with is freed
    // last. GoogleTest calls this after a skipped SetUp too, so it must work when no form was
    // made.
    void TearDown() override {
        while (!ui::App().Forms().empty()) ui::App().Forms().back()->Free();
        ui::testing::ProcessFor(5);
        FreeTheme();
    }
    // A failed ASSERT leaves only this helper; the test that called it goes on and will report its
    // own failures after this one.
    void Show() { ASSERT_TRUE(ui::testing::ShowAndWait(*form_)); }

    skintest::TempDir dir_;
    ui::Form* form_ = nullptr;
};

// The base with its content height settable and its bar wired to the mouse.
class Scroller : public TSkinScrollBase {
public:
    using TSkinScrollBase::TSkinScrollBase;
    // The height is set first and the offset limited after it, because the limit depends on the
    // new height. Without the second call, shorter content could leave the view scrolled past its
    // end.
    void SetContent(int h) {
        SetContentHeight(h);
        ClampScrollTop();
    }
    void PaintBarTo(ui::Canvas& c) { PaintBar(c); }
    bool Wheel(int delta, int step) { return WheelScroll(delta, step); }
    // Counts the notifications, so a test can tell a real change of offset from a request that
    // left it where it was.
    int changes = 0;

protected:
    // The base version still runs after the count, so the control behaves as it would without the
    // probe.
    void ScrollChanged() override {
        ++changes;
        TSkinScrollBase::ScrollChanged();
    }
};

// The numbers are those of the arithmetic tests: 1000 of content in a view of 250. The bar takes
// the right 7 of 300 pixels, which leaves 293 for the content.
TEST_F(ScrollControls, BaseThumbFollowsTheOffset) {
    auto* s = new Scroller(form_);
    s->SetColor(Theme->Color("inset"));
    s->SetBounds(0, 0, 300, 250);
    s->SetContent(1000);
    EXPECT_EQ(s->MaxScroll(), 750);
    EXPECT_EQ(s->BarWidth(), 7);
    EXPECT_EQ(s->ContentWidth(), 293);
    EXPECT_EQ(s->ThumbHeight(), 62);
    s->SetScrollTop(375);
    EXPECT_EQ(s->ThumbTop(), 94);
    EXPECT_EQ(s->changes, 1);
    s->SetScrollTop(375);  // unchanged: no notification
    // The request is limited before it is stored and compared, so 5000 becomes 750 and -3 becomes
    // 0. These two and the first 375 are the three changes counted below.
    s->SetScrollTop(5000);
    EXPECT_EQ(s->ScrollTop(), 750);
    s->SetScrollTop(-3);
    EXPECT_EQ(s->ScrollTop(), 0);
    EXPECT_EQ(s->changes, 3);
    EXPECT_FALSE(s->OverBar(292));
    EXPECT_TRUE(s->OverBar(293));

    // The thumb is drawn in the strip, the bg colour above and below it.
    ui::Image img(300, 250);
    s->SetScrollTop(375);
    s->PaintBarTo(img.GetCanvas());
    img.Changed();
    auto pixel = [&](int x, int y) {
        // A pixel is four bytes in the order blue, green, red, alpha. A row is Stride() bytes
        // long, which need not be four times the width.
        const std::uint8_t* p = img.Data() + y * img.Stride() + x * 4;
        return ui::RGBColor(p[2], p[1], p[0]);
    };
    EXPECT_EQ(pixel(296, 50), Theme->Color("inset"));
    // The thumb covers 94 ... 155, so this is its middle row. The samples at 50 and 200 lie well
    // clear of both ends, where rounding could blur the colour.
    EXPECT_NE(pixel(296, 94 + 31), Theme->Color("inset"));
    EXPECT_EQ(pixel(296, 200), Theme->Color("inset"));
    EXPECT_EQ(pixel(250, 125) >> 24, 0u);  // nothing left of the strip (transparent)
}

TEST_F(ScrollControls, ShortContentHasNoBarAndIgnoresTheWheel) {
    auto* s = new Scroller(form_);
    s->SetBounds(0, 0, 300, 250);
    s->SetContent(200);
    EXPECT_EQ(s->MaxScroll(), 0);
    for (int x : {0, 293, 299}) EXPECT_FALSE(s->OverBar(x)) << x;
    // The wheel is reported as handled although nothing moved, so the return value says who took
    // the event and not whether the offset changed.
    EXPECT_TRUE(s->Wheel(-240, 40));  // still the control's turn: nothing else scrolls
    EXPECT_EQ(s->ScrollTop(), 0);
    EXPECT_EQ(s->changes, 0);
    ui::Image img(300, 250);
    s->PaintBarTo(img.GetCanvas());
    img.Changed();
    const std::uint8_t* p = img.Data() + 100 * img.Stride() + 296 * 4;
    // Byte 3 is the alpha. It is read directly because a colour built from red, green and blue
    // alone could not tell an untouched pixel from a black one.
    EXPECT_EQ(p[3], 0);  // nothing drawn
}

TEST_F(ScrollControls, ShrinkingKeepsTheOffsetInRange) {
    auto* list = new TSkinList(form_);
    list->SetBounds(0, 0, 300, 250);
    for (int i = 0; i < 20; ++i) list->AddItem("ред", "");
    list->ItemsChanged();
    // 20 rows of 44 are 880, and 880 - 250 = 630 is the end of the range. In a view of 500 the
    // range is 380, so the offset has to come down with it.
    list->SetScrollTop(630);
    list->SetBounds(0, 0, 300, 500);  // a taller view scrolls less far
    EXPECT_EQ(list->ScrollTop(), 380);
    list->Clear();
    EXPECT_EQ(list->ScrollTop(), 0);
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(list->MaxScroll(), 0);
}

class WheelList : public TSkinList {
public:
    using TSkinList::TSkinList;
    // Opens the protected wheel handler, so exact deltas such as half a notch can be sent without
    // an event from the window system.
    bool Turn(int delta) { return DoMouseWheel(ui::ShiftState::None, delta, {10, 10}); }
};

TEST_F(ScrollControls, WheelScrollsWholeRowsPerNotch) {
    auto* list = new WheelList(form_);
    list->SetBounds(0, 0, 300, 250);
    for (int i = 0; i < 50; ++i) list->AddItem("ред " + std::to_string(i), "");
    list->ItemsChanged();
    list->SetScrollTop(200);
    EXPECT_TRUE(list->Turn(60));  // half a notch up is still one row
    EXPECT_EQ(list->ScrollTop(), 156);
    EXPECT_TRUE(list->Turn(-240));  // two notches down
    EXPECT_EQ(list->ScrollTop(), 244);

    // A real wheel event takes the same road.
    Show();
    // The last argument counts notches, and -1 is one down: 244 + 44 = 288. The window has to be
    // shown before real events can reach the list.
    ui::testing::Wheel(*list, 50, 50, -1);
    EXPECT_EQ(list->ScrollTop(), 288);
    ui::testing::Wheel(*list, 50, 50, 1);
    EXPECT_EQ(list->ScrollTop(), 244);
}

// A list of 20 rows in a 300 x 250 view: content 880, scroll range 630, thumb
// 250 x 250 / 880 = 71 in a free track of 179.
class ListFixture : public ScrollControls {
protected:
    // The base SetUp makes form_, so it must run first.
    void SetUp() override {
        ScrollControls::SetUp();
        // When the base has skipped, form_ is still null and no list may be built on it.
        if (IsSkipped()) return;
        list_ = new TSkinList(form_);
        list_->SetBounds(0, 0, 300, 250);
        // Both callbacks write to one list together with the selected row. That lets a test check
        // the order of change and open, and which row was current at that moment.
        list_->OnChange = [this](ui::Control*) { events_.push_back("change " + Selected()); };
        list_->OnOpen = [this](ui::Control*) { events_.push_back("open " + Selected()); };
    }
    void Fill(int n) {
        for (int i = 0; i < n; ++i)
            list_->AddItem("Разговор " + std::to_string(i), "2026-12-" + std::to_string(i + 1));
        // One call after all the rows are in tells the list about them. Fill does not clear, so a
        // second call would add to the rows already there.
        list_->ItemsChanged();
    }
    std::string Selected() const { return std::to_string(list_->ItemIndex()); }
    // The window's only control takes the focus at showing, and with it a
    // current row; the mouse cases start from the selection they set.
    void Show() {
        // The selection is saved before showing and put back after it, and the events of both
        // steps are thrown away. A test therefore has to set up its selection before Show and
        // expect only events that come later.
        const int selected = list_->ItemIndex();
        ScrollControls::Show();
        list_->SetItemIndex(selected);
        events_.clear();
    }

    TSkinList* list_ = nullptr;
    std::vector<std::string> events_;
};

TEST_F(ListFixture, ClickBelowTheLastRowClearsTheSelection) {
    Fill(3);
    Show();
    // Rows are 44 high, so y = 60 falls in row 1, which covers 44 ... 87.
    ui::testing::Click(*list_, 50, 60);
    EXPECT_EQ(list_->ItemIndex(), 1);
    ui::testing::Click(*list_, 50, 200);  // rows end at 132
    EXPECT_EQ(list_->ItemIndex(), -1);
    // The selection is already -1 here, and clearing it again must not send a second event: the
    // list below has just two entries.
    ui::testing::Click(*list_, 50, 220);  // nothing was selected: no change
    EXPECT_EQ(events_, (std::vector<std::string>{"change 1", "change -1"}));
}

TEST_F(ListFixture, SelectionIsLimitedAndClearedWithoutNotice) {
    Fill(3);
    // An index past the end is limited to the last row and a negative one means no selection. Each
    // real change sends one event, also when the program makes it.
    list_->SetItemIndex(7);
    EXPECT_EQ(list_->ItemIndex(), 2);
    list_->SetItemIndex(-5);
    EXPECT_EQ(list_->ItemIndex(), -1);
    list_->SetItemIndex(0);
    // Row 0 is selected at this point. Clear drops it without an event, so the expected list ends
    // at "change 0".
    list_->Clear();
    EXPECT_EQ(list_->ItemIndex(), -1);
    EXPECT_EQ(list_->HoverIndex(), -1);
    EXPECT_EQ(events_, (std::vector<std::string>{"change 2", "change -1", "change 0"}));
}

TEST_F(ListFixture, DoubleClickSelectsThenOpens) {
    Fill(20);
    Show();
    // y = 100 is in row 2, 88 ... 131. The first press selects and the double click opens, each
    // once, so the handler for opening can rely on the selection being set.
    ui::testing::DblClick(*list_, 50, 100);
    EXPECT_EQ(events_, (std::vector<std::string>{"change 2", "open 2"}));
    events_.clear();
    // y = 240 is in row 5, 220 ... 263, which the lower edge of the view cuts.
    ui::testing::DblClick(*list_, 50, 240);
    EXPECT_EQ(events_, (std::vector<std::string>{"change 5", "open 5"}));
}

TEST_F(ListFixture, KeysMoveTheSelectionKeepItInViewAndEnterOpens) {
    Fill(20);  // rows of 44 in a view of 250: five whole rows
    Show();
    ui::testing::FocusWindow(*form_);
    list_->SetFocus();
    ASSERT_EQ(form_->ActiveControl(), list_);
    list_->SetItemIndex(-1);  // with no current row Down starts at the first
    struct Step {
        int key;
        int selected;
    };
    // The steps build on each other. A page moves by the five whole rows less one, so 0 goes to 4
    // and then 8, and one row stays in view as a guide. At either end a further key leaves the
    // selection where it is.
    const Step steps[] = {
        {ui::kKeyDown, 0},     {ui::kKeyDown, 1},   {ui::kKeyUp, 0},   {ui::kKeyUp, 0},
        {ui::kKeyEnd, 19},     {ui::kKeyDown, 19},  {ui::kKeyHome, 0}, {ui::kKeyPageDown, 4},
        {ui::kKeyPageDown, 8}, {ui::kKeyPageUp, 4},
    };
    for (const Step& st : steps) {
        ui::testing::Key(*form_, st.key);
        EXPECT_EQ(list_->ItemIndex(), st.selected) << st.key;
        // The place of the selected row within the view. Together the two checks ask for the whole
        // row to be visible, not just a part of it.
        const int top = st.selected * list_->ItemHeight() - list_->ScrollTop();
        EXPECT_GE(top, 0) << st.key;  // the selected row is in view
        EXPECT_LE(top + list_->ItemHeight(), list_->ClientHeight()) << st.key;
    }
    events_.clear();
    ui::testing::Key(*form_, ui::kKeyReturn);
    // The selection is still 4 from the last step, and Return opens it without a change event
    // before it.
    EXPECT_EQ(events_, std::vector<std::string>{"open 4"});
}

TEST_F(ListFixture, FocusFromTheKeyboardMakesTheFirstRowCurrentAPressSelectsItsOwn) {
    // This list stays empty and sits below the first one. Its only use is to hold the focus, so
    // that each case can bring the focus to list_ afresh.
    auto* other = new TSkinList(form_);  // where the focus comes from
    other->SetBounds(0, 260, 300, 30);
    Show();
    ui::testing::FocusWindow(*form_);
    enum class How { Tab, Program, Press };
    struct Case {
        const char* what;
        int rows;
        int selected;  // before the focus comes
        How how;
        int pressY;
        // The Return at the end of each case shows what is current: an "open" names the row, and
        // an empty list of events means that no row was current.
        std::vector<std::string> events;  // from the focus on, then Enter
    };
    const Case cases[] = {
        {"Tab into a list with nothing selected", 3, -1, How::Tab, 0, {"change 0", "open 0"}},
        {"the program focusing it", 3, -1, How::Program, 0, {"change 0", "open 0"}},
        {"a selection is kept", 3, 2, How::Tab, 0, {"open 2"}},
        {"an empty list selects nothing", 0, -1, How::Tab, 0, {}},
        {"a press selects only its own row", 3, -1, How::Press, 60, {"change 1", "open 1"}},
        {"a press below the rows selects none", 3, -1, How::Press, 200, {}},
        {"scrolled: the first row wholly in view", 20, -1, How::Tab, 0, {"change 3", "open 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The focus is taken away before the rows are changed; otherwise list_ would still have it
        // from the case before and no focus would arrive.
        other->SetFocus();
        ASSERT_EQ(form_->ActiveControl(), other);
        list_->Clear();
        Fill(c.rows);
        list_->SetItemIndex(c.selected);
        // The threshold picks out the case of 20 rows. Row 2 covers 88 ... 131 and is cut at 100,
        // so the first whole row is 3, from 132.
        if (c.rows > 5) list_->SetScrollTop(100);  // row 2 cut at the top, row 3 whole
        const int top = list_->ScrollTop();
        // Filling and selecting have sent events of their own. They are dropped here so that the
        // list starts with the arrival of the focus.
        events_.clear();
        switch (c.how) {
            case How::Tab:
                ui::testing::Key(*form_, ui::kKeyTab);
                break;
            case How::Program:
                list_->SetFocus();
                break;
            case How::Press:
                ui::testing::Click(*list_, 50, c.pressY);
                break;
        }
        ASSERT_EQ(form_->ActiveControl(), list_);
        EXPECT_EQ(list_->ScrollTop(), top);  // the focus moves the view nowhere
        ui::testing::Key(*form_, ui::kKeyReturn);
        EXPECT_EQ(events_, c.events);
    }
}

TEST_F(ScrollControls, TextViewScrollsFromTheKeyboard) {
    auto* view = new TSkinTextView(form_);
    view->SetBounds(0, 0, 300, 250);
    std::string text;
    for (int i = 0; i < 200; ++i) text += "Ред " + std::to_string(i) + "\n";
    view->SetText(text);
    Show();
    // The layout is brought up to date before the range is read, since the range depends on the
    // number of wrapped lines.
    view->Relayout();
    // The range has to be large enough for a page and a line below; if the offset were limited,
    // the exact sums would not hold.
    ASSERT_GT(view->MaxScroll(), 500);
    ui::testing::FocusWindow(*form_);
    view->SetFocus();
    ui::testing::Key(*form_, ui::kKeyPageDown);
    // A page is nine tenths of the view, 225 of 250, so some lines of the old page stay in sight.
    EXPECT_EQ(view->ScrollTop(), 250 * 9 / 10);
    ui::testing::Key(*form_, ui::kKeyDown);
    EXPECT_EQ(view->ScrollTop(), 250 * 9 / 10 + view->LineHeight());
    ui::testing::Key(*form_, ui::kKeyEnd);
    EXPECT_EQ(view->ScrollTop(), view->MaxScroll());
    ui::testing::Key(*form_, ui::kKeyHome);
    EXPECT_EQ(view->ScrollTop(), 0);
}

TEST_F(ListFixture, DoubleClickBelowTheRowsOpensNothing) {
    Fill(3);
    // A row is selected first, so that the double click below the rows at 132 has something to
    // clear. It sends the change to -1 and must not follow it with an open.
    list_->SetItemIndex(1);
    events_.clear();
    Show();
    ui::testing::DblClick(*list_, 50, 200);
    EXPECT_EQ(events_, (std::vector<std::string>{"change -1"}));
}

// The bar covers x 293 ... 299, so a press at 297 belongs to it and not to the row at the same
// height. Neither the selection nor the events may change.
TEST_F(ListFixture, PressesOnTheBarPageAndNeverSelect) {
    Fill(20);
    list_->SetItemIndex(3);
    events_.clear();
    Show();
    ui::testing::Click(*list_, 297, 200);  // below the thumb: one page down
    EXPECT_EQ(list_->ScrollTop(), 250);
    ui::testing::Click(*list_, 297, 5);  // above the thumb (now at 71): one page up
    EXPECT_EQ(list_->ScrollTop(), 0);
    // A double click is two presses for the bar, so it pages twice, from 0 to 250 and then 500.
    // Treating it as a double click on a row would open one.
    ui::testing::DblClick(*list_, 297, 200);  // paging twice opens nothing
    EXPECT_EQ(list_->ScrollTop(), 500);
    EXPECT_EQ(list_->ItemIndex(), 3);
    EXPECT_TRUE(events_.empty());
}

TEST_F(ListFixture, DraggingTheThumbScrollsByTheTrack) {
    Fill(20);
    Show();
    ASSERT_EQ(list_->ThumbHeight(), 71);
    ui::testing::MouseMove(*list_, 297, 10);
    EXPECT_TRUE(list_->BarHovered());
    ui::testing::MouseDown(*list_, ui::MouseButton::Left, 297, 10);
    EXPECT_TRUE(list_->Dragging());
    // The pointer has gone 50 down since the press at y = 10, which is inside the thumb at 0 ...
    // 70.
    ui::testing::MouseMove(*list_, 297, 60, ui::ShiftState::Left);
    EXPECT_EQ(list_->ScrollTop(), 176);  // 630 x 50 / 179 = 175.98
    ui::testing::MouseMove(*list_, 150, 400,
                           ui::ShiftState::Left);  // off the bar and below the view
    // Once the drag has begun, x no longer matters and the pointer may leave the control. The
    // offset just stops at the ends of its range.
    EXPECT_EQ(list_->ScrollTop(), 630);
    ui::testing::MouseMove(*list_, 297, -100, ui::ShiftState::Left);
    EXPECT_EQ(list_->ScrollTop(), 0);
    // Back at the same y the offset is 176 again: it is worked out from the press, so the
    // overshoot at both ends leaves nothing behind.
    ui::testing::MouseMove(*list_, 297, 60, ui::ShiftState::Left);
    ui::testing::MouseUp(*list_, ui::MouseButton::Left, 297, 60);
    EXPECT_FALSE(list_->Dragging());
    EXPECT_EQ(list_->ScrollTop(), 176);
    EXPECT_EQ(list_->ItemIndex(), -1);         // the drag selected nothing
    ui::testing::MouseMove(*list_, 297, 200);  // moves after the release scroll nothing
    EXPECT_EQ(list_->ScrollTop(), 176);
    EXPECT_TRUE(events_.empty());
}

// The three rows end at 132, so y = 140 is inside the list but over no row. Leaving has to clear
// the hover itself, since no further move arrives to do it.
TEST_F(ListFixture, HoverFollowsThePointerAndLeaves) {
    Fill(3);
    Show();
    ui::testing::MouseMove(*list_, 50, 50);
    EXPECT_EQ(list_->HoverIndex(), 1);
    ui::testing::MouseMove(*list_, 50, 140);
    EXPECT_EQ(list_->HoverIndex(), -1);
    ui::testing::MouseMove(*list_, 50, 10);
    EXPECT_EQ(list_->HoverIndex(), 0);
    ui::testing::Leave(*list_);
    EXPECT_EQ(list_->HoverIndex(), -1);
}

class PaintedList : public TSkinList {
public:
    using TSkinList::TSkinList;
    void PaintTo(ui::Canvas& c) { Paint(c); }
};

TEST_F(ScrollControls, ListPaintsSelectionHoverAndBarAtTheOffset) {
    auto* list = new PaintedList(form_);
    list->SetBounds(0, 0, 300, 250);
    for (int i = 0; i < 20; ++i) list->AddItem("Разговор " + std::to_string(i), "20.12.2026");
    list->ItemsChanged();
    list->SetItemIndex(6);
    // The offset is set after the selection and replaces whatever scrolling the selection may have
    // caused. The sample points below hold only for an offset of 200.
    list->SetScrollTop(200);
    Show();
    // The sum is 128, which lies 20 pixels into row 7. A real move is used so that hovering goes
    // through the same handler as in use.
    ui::testing::MouseMove(*list, 100, 7 * 44 - 200 + 20);
    ASSERT_EQ(list->HoverIndex(), 7);

    ui::Image img(300, 250);
    list->PaintTo(img.GetCanvas());
    img.Changed();
    auto pixel = [&](int x, int y) {
        const std::uint8_t* p = img.Data() + y * img.Stride() + x * 4;
        return ui::RGBColor(p[2], p[1], p[0]);
    };
    // Rows start 200 up: row 6 at 64, row 7 at 108; a row's text sits in its middle.
    EXPECT_EQ(pixel(1, 66), Theme->Color("accent"));  // the selection marker
    // The marker is narrower than three pixels: x = 1 has the accent colour and x = 3 already the
    // row's background. That background runs on to the bar, which starts at 293.
    EXPECT_EQ(pixel(3, 66), Theme->Color("bot"));
    EXPECT_EQ(pixel(290, 66), Theme->Color("bot"));
    EXPECT_EQ(pixel(1, 62), Theme->Color("inset"));  // row 5 just above it
    EXPECT_EQ(pixel(100, 110), Theme->Color("menu"));
    EXPECT_EQ(pixel(100, 154), Theme->Color("inset"));  // row 8 from 152
    // The bar strip: the thumb at 200 / 630 x 179 = 57 ... 127.
    EXPECT_NE(pixel(296, 90), Theme->Color("inset"));
    EXPECT_EQ(pixel(296, 30), Theme->Color("inset"));
    EXPECT_EQ(pixel(296, 200), Theme->Color("inset"));
}

// A text view that counts its layouts and records the lines it draws.
class ProbeTextView : public TSkinTextView {
public:
    using TSkinTextView::TSkinTextView;
    // The records are cleared first, so they describe the last paint alone. Other paints of the
    // shown window go through DrawLine as well and would otherwise add to them.
    void PaintTo(ui::Canvas& c) {
        drawn.clear();
        drawnText.clear();
        Paint(c);
    }
    bool Turn(int delta) { return DoMouseWheel(ui::ShiftState::None, delta, {10, 10}); }
    // Counts calls to MeasurePositions, the costly step of a layout. The tests use it to prove
    // that work was not repeated.
    int measures = 0;
    std::vector<std::pair<int, int>> drawn;  // line, y
    std::vector<std::string> drawnText;

protected:
    void MeasurePositions(std::string_view line, const std::vector<int>& offsets,
                          std::vector<int>& positions) override {
        ++measures;
        TSkinTextView::MeasurePositions(line, offsets, positions);
    }
    // The index, the height and the text are noted before the base draws. The text is needed as
    // well because indexes shift while the layout goes on.
    void DrawLine(ui::Canvas& c, int i, int x, int y) override {
        drawn.emplace_back(i, y);
        drawnText.push_back(LineText(i));
        TSkinTextView::DrawLine(c, i, x, y);
    }
};

// Each article is one paragraph followed by an empty line, so the number of articles is also the
// number of paragraphs that need measuring.
std::string LongLawText(int articles) {
    std::string s;
    for (int i = 1; i <= articles; ++i)
        s += "Чл. " + std::to_string(i) +
             ". (1) Всеки е длъжен да поправи вредите, които виновно е причинил другиму. "
             "(2) Във всички случаи на непозволено увреждане вината се предполага до доказване "
             "на противното.\n\n";
    return s;
}

TEST_F(ScrollControls, TextViewWrapsEachParagraphOncePerWidthNotPerPaint) {
    auto* tv = new ProbeTextView(form_);
    tv->SetBounds(0, 0, 300, 250);
    tv->measures = 0;
    const std::string text = LongLawText(12);
    tv->SetText(text);
    ASSERT_GT(tv->measures, 0);
    // This is a copy, not a reference, because it is compared with the view's lines after later
    // layouts have replaced them.
    const std::vector<std::string> wide = tv->Lines();  // lays out the rest
    EXPECT_EQ(tv->measures, 12);  // one layout per paragraph; blank lines need none
    ASSERT_GT(tv->MaxScroll(), 0);
    EXPECT_EQ(tv->ContentHeight(),
              static_cast<int>(wide.size()) * tv->LineHeight() + 2 * tv->Pad());
    // 7 is the width of the bar and 32 the room left free at the two sides, which leaves 261.
    EXPECT_EQ(tv->WrapWidth(), 300 - 7 - 32);

    ui::Image img(300, 250);
    for (int top : {0, 100, 400}) {
        tv->SetScrollTop(top);
        tv->PaintTo(img.GetCanvas());
    }
    EXPECT_TRUE(tv->Turn(-120));
    // One notch down moves a text view by three lines, unlike a list, which moves by one row.
    EXPECT_EQ(tv->ScrollTop(), 400 + 3 * tv->LineHeight());
    EXPECT_EQ(tv->measures, 12);  // painting and scrolling measure nothing

    tv->SetText(text);  // the same text again: wrapped again, back at the top
    EXPECT_EQ(tv->ScrollTop(), 0);
    EXPECT_EQ(tv->Lines(), wide);
    // Setting the text throws away the lines even if it is the same, so the 12 paragraphs are
    // measured a second time.
    EXPECT_EQ(tv->measures, 24);

    tv->SetBounds(0, 0, 200, 250);  // a resize wraps again, to more lines
    EXPECT_GT(tv->Lines().size(), wide.size());
    EXPECT_EQ(tv->measures, 36);
    tv->SetBounds(0, 0, 300, 250);  // back to a width seen before: its lines are kept
    EXPECT_EQ(tv->Lines(), wide);
    // The count stays at 36: the lines are kept for each width, and only the first visit to a
    // width costs a layout. New text is what makes them invalid.
    EXPECT_EQ(tv->measures, 36);
}

TEST_F(ScrollControls, TextViewLaysOutWhatIsInViewFirstAndTheRestLater) {
    // Cyrillic law text, and narrow Latin letters that the estimate (taken from
    // Cyrillic) makes too long: the exact height grows in one, shrinks in the other.
    std::string narrow;
    for (int i = 0; i < 3000; ++i) narrow += "ili lil ill i li il " + std::to_string(i) + "\n\n";
    for (const std::string& text : {LongLawText(3000), narrow}) {
        // Each round gets a new view on the same form, so no lines or counts carry over; the form
        // keeps the views until TearDown.
        auto* tv = new ProbeTextView(form_);
        tv->SetBounds(0, 0, 300, 250);
        tv->measures = 0;
        tv->SetText(text);
        // A complete layout at this point would mean that SetText had worked through the whole
        // text before the first paint, which would hold up the window on long texts.
        EXPECT_FALSE(tv->LayoutComplete());
        EXPECT_LT(tv->measures, 30);           // a screen or two of 3 000 paragraphs
        ASSERT_GT(tv->MaxScroll(), 20 * 250);  // the estimate makes it scroll at once

        ui::Image img(300, 250);
        tv->PaintTo(img.GetCanvas());
        const std::vector<std::string> top = tv->drawnText;
        // Half-way down before the rest is laid out: real lines, in order.
        tv->SetScrollTop(tv->MaxScroll() / 2);
        tv->PaintTo(img.GetCanvas());
        const std::vector<std::string> middle = tv->drawnText;
        // With only a line or two the comparison after the layout could agree by chance.
        ASSERT_GT(middle.size(), 5u);

        // The rest follows between events; the view stays on the lines it showed.
        ASSERT_TRUE(ui::testing::RunUntil([&] { return tv->LayoutComplete(); }, 20000));
        tv->PaintTo(img.GetCanvas());
        // By now the paragraphs above have their exact heights and the line numbers have changed,
        // so the offset must have moved with them. Comparing the texts catches a view that kept
        // its old offset.
        EXPECT_EQ(tv->drawnText, middle);
        const std::vector<std::string>& all = tv->Lines();
        EXPECT_EQ(tv->ContentHeight(),
                  static_cast<int>(all.size()) * tv->LineHeight() + 2 * tv->Pad());
        EXPECT_TRUE(std::equal(top.begin(), top.end(), all.begin()));
        // The lines painted half-way must appear as one unbroken run in the final list, so none
        // was provisional or out of order.
        EXPECT_NE(std::search(all.begin(), all.end(), middle.begin(), middle.end()), all.end());
        // The paragraphs laid out early for the first screen and for the jump to the middle are
        // not measured again by the later work; blank lines count for nothing.
        EXPECT_EQ(tv->measures, 3000);  // still once per paragraph
    }
}

// Real fonts: one layout per paragraph gives the lines that measuring every
// candidate line gives, in the fonts and sizes the program uses.
TEST_F(ScrollControls, ParagraphLayoutAndCandidateMeasuringAgreeInRealFonts) {
    // The words are mixed to make widths that do not simply add up: capitals that can kern,
    // letters that can join, and both scripts next to each other. One entry has a space inside, so
    // a line may break within it.
    const std::string words[] = {
        "Чл.",     "45.",      "(1)",       "Всеки",       "е",        "длъжен",   "да",
        "поправи", "вредите,", "които",     "виновно",     "причинил", "другиму.", "ВКС,",
        "т.",      "1",        "„Държавен", "вестник“",    "№",        "—",        "Ащj",
        "WAVE",    "fi",       "ffl",       "Tу",          "ал.",      "2-ра",     "ЗЗД;",
        "(КТ,",    "чл. 155)", "доказване", "противното.",
    };
    std::mt19937 rng(5);
    ui::Canvas& c = ui::MeasureCanvas();
    // Both functions hold the canvas by reference, so they follow the font set in the loops below.
    // The two ways of wrapping always measure in the same font.
    const TTextPositions positions = [&](std::string_view l, const std::vector<int>& o,
                                         std::vector<int>& p) { c.TextPositions(l, o, p); };
    auto width = [&](std::string_view s) { return c.TextWidth(s); };
    for (const char* family : {"default", "DejaVu Sans", "Noto Sans", "Inter"}) {
        for (double points : {9.0, 12.0, 13.0, 18.0}) {
            // The canvas is shared, so the whole font is reset first and no style set earlier can
            // stay on.
            c.Font = ui::Font();
            c.Font.Family = family;
            c.Font.Size = points;
            for (int round = 0; round < 15; ++round) {
                std::string text;
                for (int p = 0; p < 4; ++p) {
                    const int n = static_cast<int>(rng() % 60);
                    for (int w = 0; w < n; ++w)
                        text += words[rng() % std::size(words)] + std::string(1 + rng() % 2, ' ');
                    text += "\n";
                }
                const int wrap = 40 + static_cast<int>(rng() % 500);
                TTextLayout layout;
                layout.SetText(text);
                layout.SetWidth(wrap);
                // The unit passed must be the one that Canvas::TextPositions returns its places
                // in; with another unit the lines would break at the wrong width.
                while (!layout.Complete())
                    layout.LayoutSome(4096, 0, positions, ui::Canvas::TextUnits);
                std::vector<std::string> got;
                for (int i = 0; i < layout.LineCount(); ++i)
                    got.push_back(LineSpanText(text, layout.Line(i)));
                const std::vector<std::string> want = WrapPlainText(text, wrap, width);
                EXPECT_EQ(got, want) << family << " " << points << " @" << wrap << "\n" << text;
            }
        }
    }
}

TEST_F(ScrollControls, TextViewPaintsOnlyTheLinesInView) {
    auto* tv = new ProbeTextView(form_);
    tv->SetBounds(0, 0, 300, 250);
    tv->SetText(LongLawText(30));
    // Lines() finishes the layout, so the line count and the range used below are exact and no
    // longer change between paints.
    const int n = static_cast<int>(tv->Lines().size());
    const int lh = tv->LineHeight();
    ASSERT_GT(n * lh, 4 * 250);

    ui::Image img(300, 250);
    // The three offsets are the top, a place that need not fall on a line boundary, and the very
    // end.
    for (int top : {0, 333, tv->MaxScroll()}) {
        tv->SetScrollTop(top);
        tv->PaintTo(img.GetCanvas());
        ASSERT_FALSE(tv->drawn.empty()) << top;
        // The allowance of 3 covers the lines cut at the two edges and a spare one, which the line
        // range may include. Drawing the whole text would go far beyond it.
        EXPECT_LE(static_cast<int>(tv->drawn.size()), 250 / lh + 3) << top;
        // Every line that shows is drawn, each at its place.
        std::vector<int> want;
        for (int i = 0; i < n; ++i) {
            const int y = i * lh + tv->Pad() - top;
            // A line counts as visible if any pixel of it is inside the view, so lines cut at the
            // top and the bottom are included.
            if (y + lh > 0 && y < 250) want.push_back(i);
        }
        std::vector<int> got;
        for (auto [i, y] : tv->drawn) {
            EXPECT_EQ(y, i * lh + tv->Pad() - top);
            // Spare lines outside the view are allowed and are sifted out here with the same
            // condition. Their y is still checked on the line above.
            if (y + lh > 0 && y < 250) got.push_back(i);
        }
        EXPECT_EQ(got, want) << top;
    }
}

TEST_F(ScrollControls, TextViewKeepsAnOverlongWordWhole) {
    auto* tv = new TSkinTextView(form_);
    tv->SetBounds(0, 0, 60, 250);  // 60 - 7 - 32 leaves 21: the wrap width stays 40
    const std::string word(60, 'z');
    tv->SetText("а " + word + " б\n\n   в");
    // The wrap width has a lower limit of 40, so a very narrow view still gets a positive width to
    // wrap to.
    EXPECT_EQ(tv->WrapWidth(), 40);
    EXPECT_EQ(tv->Lines(), (std::vector<std::string>{"а", word, "б", "", "в"}));
}

TEST_F(ScrollControls, StandAloneBarShowsOnlyWithSomethingToScroll) {
    auto* bar = new TSkinScrollBar(form_);
    bar->SetBounds(380, 0, 10, 300);
    EXPECT_FALSE(bar->Visible());
    // Content that just fills the page leaves a range of 0, so the bar stays hidden; one pixel
    // more of content would already give it something to scroll.
    bar->SetParams(300, 300, 0);  // content equals the page
    EXPECT_FALSE(bar->Visible());
    bar->SetParams(1000, 300, 0);
    EXPECT_TRUE(bar->Visible());
    EXPECT_EQ(bar->MaxPos(), 700);
    // The bar is its own page: 300 x 300 / 1000 = 90, which leaves 210 of free track for the range
    // of 700.
    EXPECT_EQ(bar->ThumbHeight(), 90);
    bar->SetParams(1000, 300, 350);
    EXPECT_EQ(bar->ThumbTop(), 105);  // 350 / 700 x 210
    bar->SetParams(100000, 300, 0);
    // In proportion the thumb would be 0.9 pixels long, so the minimum of 24 takes over.
    EXPECT_EQ(bar->ThumbHeight(), 24);
    bar->SetParams(200, 300, 0);
    EXPECT_FALSE(bar->Visible());
}

TEST_F(ScrollControls, StandAloneBarAsksItsOwnerToScroll) {
    auto* bar = new TSkinScrollBar(form_);
    bar->SetBounds(380, 0, 10, 300);
    std::vector<int> asked;
    // The owner scrolls its control and mirrors it back, as the question field does.
    bar->OnScroll = [&](TSkinScrollBar* b, int p) {
        asked.push_back(p);
        // The bar does not move itself: it asks through OnScroll and shows the new place only when
        // the owner calls SetParams. Leaving this line out would keep Position() at 0.
        b->SetParams(b->ContentHeight(), b->PageHeight(), p);
    };
    bar->SetParams(1000, 300, 0);
    bar->ScrollTo(5000);
    bar->ScrollTo(-5);
    // The offsets are limited before the owner is asked, so the owner receives 700 and 0 and never
    // a place outside the range.
    EXPECT_EQ(asked, (std::vector<int>{700, 0}));
    asked.clear();

    Show();
    ui::testing::Click(*bar, 5, 200);  // below the 90-high thumb: a page down
    EXPECT_EQ(bar->Position(), 300);
    // Thumb now at 300 / 700 x 210 = 90 ... 179; drag it down by 70 of 210.
    ui::testing::MouseMove(*bar, 5, 100);
    EXPECT_TRUE(bar->Hovered());
    ui::testing::MouseDown(*bar, ui::MouseButton::Left, 5, 100);
    EXPECT_TRUE(bar->Dragging());
    ui::testing::MouseMove(*bar, 5, 170, ui::ShiftState::Left);
    EXPECT_EQ(bar->Position(), 300 + 233);  // 700 x 70 / 210 = 233.3
    ui::testing::MouseUp(*bar, ui::MouseButton::Left, 5, 170);
    EXPECT_FALSE(bar->Dragging());
    ui::testing::Click(*bar, 5, 5);  // above the thumb: a page up
    // 533 less one page of 300 is 233, which is still within the range and so is not limited.
    EXPECT_EQ(bar->Position(), 233);
    EXPECT_EQ(asked, (std::vector<int>{300, 300 + 233, 233}));

    bar->OnScroll = nullptr;
    // The thumb is at 233 / 700 x 210 = 70 ... 159, so this press would page down if there were an
    // owner to do it.
    ui::testing::Click(*bar, 5, 290);  // without an owner nothing moves
    EXPECT_EQ(bar->Position(), 233);
}

// --- the gallery ---

const char* const kLawText =
    "ЗАКОН ЗА ЗАДЪЛЖЕНИЯТА И ДОГОВОРИТЕ\n"
    "\n"
    "Раздел III. Непозволено увреждане\n"
    "\n"
    "Чл. 45. (1) Всеки е длъжен да поправи вредите, които виновно е причинил другиму.\n"
    "(2) Във всички случаи на непозволено увреждане вината се предполага до доказване на "
    "противното.\n"
    "\n"
    "Чл. 46. Лице, което не е могло да разбира или да ръководи постъпките си, не отговаря за "
    "вредите, причинени в това състояние, освен ако само се е поставило в него.\n"
    "\n"
    "Чл. 47. (1) Недееспособният не отговаря за вредите, които е причинил, ако не е могъл да "
    "разбира или да ръководи постъпките си. За тях отговаря лицето, което е длъжно да упражнява "
    "надзор над него, освен ако не е било в състояние да предотврати настъпването на вредите.\n"
    "(2) Родителите и осиновителите отговарят за вредите, причинени от ненавършилите "
    "пълнолетие деца, които живеят при тях.\n"
    "\n"
    "Чл. 49. Този, който е възложил на друго лице някаква работа, отговаря за вредите, "
    "причинени от него при или по повод изпълнението на тази работа.\n"
    "\n"
    "Чл. 50. За вредите, произлезли от каквито и да е вещи, отговарят солидарно собственикът и "
    "лицето, под чийто надзор те се намират.\n"
    "\n"
    "Чл. 51. (1) Обезщетение се дължи за всички вреди, които са пряка и непосредствена "
    "последица от увреждането. Обезщетението може да се плаща и в периодични платежи.\n"
    "(2) Ако увреденият е допринесъл за настъпването на вредите, обезщетението може да се "
    "намали.\n"
    "\n"
    "Чл. 52. Обезщетение за неимуществени вреди се определя от съда по справедливост.\n";

// The gallery reads the first 20 entries by index, so the array must not get shorter than that.
// The lengths differ on purpose between short titles and ones too long for a row.
const char* const kTitles[] = {
    "Наем на жилище — предсрочно прекратяване на договора от наемателя",
    "Обезщетение за неимуществени вреди при пътнотранспортно произшествие",
    "Давност за вземания по запис на заповед",
    "Отказ от наследство и срокове",
    "Трудов договор: уволнение поради съкращение на щата и обезщетения по Кодекса на труда",
    "Делба на съпружеска имуществена общност",
    "Неустойка за забава",
    "Издръжка на непълнолетно дете",
    "Обжалване на наказателно постановление",
    "Право на преминаване през чужд имот",
    "Гаранционна отговорност на продавача",
    "Непозволено увреждане от непълнолетен",
    "Учредяване на ЕООД",
    "Договор за заем между физически лица",
    "Запор върху банкова сметка",
    "Сервитут за водопровод",
    "Защита на потребителите при онлайн покупка",
    "Отговорност на управителя на дружество",
    "Възстановяване на платен данък",
    "Ипотека и предсрочна изискуемост на кредит",
};

class ScrollGallery : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ui::App().Initialize()) GTEST_SKIP() << "no display";
        if (!std::filesystem::exists(sctest::ShippedThemeDir() + "/theme.ini"))
            GTEST_SKIP() << "no theme beside the binary";
    }
    void TearDown() override {
        while (!ui::App().Forms().empty()) ui::App().Forms().back()->Free();
        ui::testing::ProcessFor(5);
        // The text resolution is a global setting that Shoot changes. Left at twice the normal
        // value, it would enlarge the text in tests that run later in the same program.
        ui::SetTextResolution(96);
    }

    void Shoot(double factor, const std::string& file) {
        // The theme comes before the controls that draw with it. It lives until the end of the
        // function, after the form has been freed.
        sctest::ShippedTheme theme(factor);
        // Sizes in pixels scale through ScalePx and fonts through the text resolution, so both
        // have to get the same factor for the picture to keep its proportions.
        ui::SetTextResolution(96 * factor);

        auto* form = new ui::Form;
        form->SetColor(Theme->Color("bg"));
        const int w = ScalePx(790), h = ScalePx(460), gap = ScalePx(12);
        form->SetClientSize(w, h);
        auto* text = new TSkinTextView(form);
        text->SetBounds(gap, gap, ScalePx(350), h - 2 * gap);
        text->SetText(kLawText);
        auto* list = new TSkinList(form);
        const int lx = 2 * gap + ScalePx(350);
        // The list takes what is left beside the text. At 1.0 it starts at 2 x 12 + 350 = 374 and
        // is 790 - 374 - 12 = 404 wide.
        list->SetBounds(lx, gap, w - lx - gap, h - 2 * gap);
        for (int i = 0; i < 20; ++i)
            list->AddItem(kTitles[i], std::to_string(20 - i) + ".12.2026 " +
                                          std::to_string(9 + i % 10) + ":" +
                                          std::to_string(10 + 2 * i));
        list->ItemsChanged();
        list->SetItemIndex(1);
        ASSERT_TRUE(ui::testing::ShowAndWait(*form));
        // The heading just out of view, the section title on the second line.
        text->SetScrollTop(text->Pad() + 2 * text->LineHeight());
        // Hover the fourth row: its middle is 3.5 rows down.
        ui::testing::MouseMove(*list, ScalePx(60), list->ItemHeight() * 7 / 2);
        // These checks come before the picture is taken, so a saved picture is known to show a
        // hovered row and a bar in both controls.
        ASSERT_EQ(list->HoverIndex(), 3);
        ASSERT_GT(text->MaxScroll(), 0);
        ASSERT_GT(list->MaxScroll(), 0);
        // Handles the events still waiting, so that the scroll and the hover are painted before
        // the window is saved.
        ui::testing::ProcessFor(50);
        const std::string path = ui::testing::ScreenshotDir(VX_BINARY_DIR) + "/" + file;
        EXPECT_TRUE(ui::testing::SaveScreenshot(*form, path)) << path;
        form->Free();
    }
};

TEST_F(ScrollGallery, TextViewAndListAtOneAndTwo) {
    Shoot(1.0, "skin-scroll-1x.png");
    Shoot(2.0, "skin-scroll-2x.png");
}

}  // namespace
