// The pixel routines, checked pixel by pixel against values worked out by hand.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "skin/skinengine.h"
#include "skin/skinfonts.h"
#include "skin/skinimage.h"
#include "skin/skinpaint.h"
#include "test_theme_fixture.h"
#include "ui/canvas.h"

using namespace skin;
using skintest::Opaque;

namespace {

// Serves as the untouched backdrop. Coordinate images have zero in their blue channel, so a pixel
// that still reads kBlue cannot have been sampled from one.
constexpr TColor kBlue = RGBToColor(0, 0, 255);

// Pixel routines scale radii with the global theme; these tests run without one.
class Pixels : public ::testing::Test {
protected:
    // The theme is global to the process, so one left by an earlier test would change the scaled
    // radii here. FreeTheme is called again in TearDown, so it has to accept that no theme is
    // loaded.
    void SetUp() override { FreeTheme(); }
    // Also drops the theme that the border band test creates and leaves at factor 2.0, which would
    // otherwise scale the widths in whatever runs next.
    void TearDown() override { FreeTheme(); }
};

// Source pixel (x, y) has colour (x * 10, y * 10, 0): a blit shows where it sampled.
TSkinImage CoordImage(int w, int h, unsigned step = 10) {
    // The step must keep the largest coordinate within a byte: column 23 at step 10 gives 230, and
    // the 30-column image uses step 8 so that column 29 gives 232.
    return skintest::MakeImage(w, h, [=](int x, int y) { return Opaque(x * step, y * step, 0); });
}
// Gives the colour a CoordImage holds at (x, y). It matches only when called with the same step
// the image was built with.
TColor Coord(int x, int y, unsigned step = 10) {
    return RGBToColor(x * step, y * step, 0);
}

TEST_F(Pixels, SolidImagesAreOpaqueAndAtLeastOnePixel) {
    // Zero and negative sizes are both raised to 1, so a caller with a collapsed rectangle still
    // gets an image with one valid pixel.
    TWorkImage a = NewSolidImage(0, -3, RGBToColor(1, 2, 3));
    EXPECT_EQ(a.Width(), 1);
    EXPECT_EQ(a.Height(), 1);
    // An 8-bit channel c is held as c * 257, which maps 255 exactly to 65535 and keeps c itself in
    // the high byte.
    EXPECT_EQ(a.Pixel(0, 0), (TFPColor{257, 514, 771, 65535}));
    EXPECT_EQ(a.PixelAddr(0, 0)[0], 3);  // stored blue, green, red, alpha
    EXPECT_EQ(a.PixelAddr(0, 0)[2], 1);
    a.SetPixel(1, 0, Opaque(9, 9, 9));  // outside: ignored
    // Reading outside gives an all-zero, transparent pixel instead of touching memory, the
    // counterpart of the ignored write above.
    EXPECT_EQ(a.Pixel(-1, 0), TFPColor{});
    // clNone is not a paintable colour here; a solid image made with it comes out white.
    TWorkImage b = NewSolidImage(3, 2, clNone);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(b.PixelColor(x, y), clWhite);
}

TEST_F(Pixels, FillSolidOverwritesOnlyInsideTheImage) {
    TWorkImage img = NewSolidImage(4, 4, kBlue);
    // The rectangle hangs over the top and the right edge, so only columns 2 and 3 of rows 0 and 1
    // are left after clipping.
    FillSolid(img, Rect(2, -5, 10, 2), RGBToColor(9, 9, 9));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(img.PixelColor(x, y), (x >= 2 && y < 2) ? RGBToColor(9, 9, 9) : kBlue)
                << x << "," << y;
}

TEST_F(Pixels, BlitBlendsBySourceAlpha) {
    struct {
        unsigned dst8;
        std::uint16_t src16, alpha;
        unsigned expected8;
    } cases[] = {
        {200, 100 * 257, 0, 200},      // transparent: untouched
        {200, 100 * 257, 65535, 100},  // opaque: replaced exactly
        {200, 100 * 257, 16384, 175},  // (16384*25700 + 49151*51400) div 65535 = 44975
        {0, 65535, 32768, 128},       {255, 0, 256, 254},  // 65279: the high byte, not rounded
    };
    for (auto c : cases) {
        TWorkImage img = NewSolidImage(1, 1, RGBToColor(c.dst8, c.dst8, c.dst8));
        TSkinImage src(1, 1);
        src.SetPixel(0, 0, TFPColor{c.src16, c.src16, c.src16, c.alpha});
        // Each channel becomes (alpha * src + (65535 - alpha) * dst) div 65535, and PixelColor
        // then takes the high byte. Source 65535 at alpha 32768 over 0 leaves 32768, which reads
        // as 128.
        BlitNearest(img, Rect(0, 0, 1, 1), src, Rect(0, 0, 1, 1));
        EXPECT_EQ(img.PixelColor(0, 0), RGBToColor(c.expected8, c.expected8, c.expected8))
            << "alpha " << c.alpha;
    }
}

TEST_F(Pixels, BlitSamplesNearestAndClampsToTheSource) {
    TSkinImage src = CoordImage(2, 1);
    // The drawn range is columns 1 to 4, so columns 0 and 5 show whether the blit stays inside its
    // destination rectangle.
    TWorkImage img = NewSolidImage(6, 1, kBlue);
    // A source rect wider than the source: columns 2 and 3 clamp to 1.
    BlitNearest(img, Rect(1, 0, 5, 1), src, Rect(0, 0, 4, 1));
    const TColor expected[] = {kBlue, Coord(0, 0), Coord(1, 0), Coord(1, 0), Coord(1, 0), kBlue};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(img.PixelColor(x, 0), expected[x]) << x;

    TWorkImage up = NewSolidImage(5, 1, kBlue);  // 2 -> 5: x * 2 div 5
    BlitNearest(up, Rect(0, 0, 5, 1), src, Rect(0, 0, 2, 1));
    // Integer division picks the source column: x = 2 gives 4 div 5 = 0 and x = 3 gives 6 div 5 =
    // 1, so the first column is repeated three times and the second twice.
    const int col[] = {0, 0, 0, 1, 1};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(up.PixelColor(x, 0), Coord(col[x], 0)) << x;
}

TEST_F(Pixels, NineSliceCornersCollapseWhenTheyDoNotFit) {
    // Margins 8 at factor 1.5 give 12 + 12 > 20: left and right become 10 each and
    // the centre column is empty; 12 + 12 <= 40 leaves the rows alone.
    const auto cells = NineSliceCells(Rect(5, 5, 25, 45), 24, 24, {8, 8, 8, 8}, 1.5);
    // The order of the cells is part of what is checked: top-left, top-right, bottom-left and
    // bottom-right corners, then the top, bottom, left and right edges, and the centre last.
    const TRect dst[9] = {Rect(5, 5, 15, 17),   Rect(15, 5, 25, 17),  Rect(5, 33, 15, 45),
                          Rect(15, 33, 25, 45), Rect(15, 5, 15, 17),  Rect(15, 33, 15, 45),
                          Rect(5, 17, 15, 33),  Rect(15, 17, 25, 33), Rect(15, 17, 15, 33)};
    // Neither the factor nor the collapse touches the source side. Its corners stay 8 x 8, so a
    // collapsed corner squeezes or stretches its whole source cell instead of cropping it.
    const TRect src[9] = {Rect(0, 0, 8, 8),     Rect(16, 0, 24, 8),  Rect(0, 16, 8, 24),
                          Rect(16, 16, 24, 24), Rect(8, 0, 16, 8),   Rect(8, 16, 16, 24),
                          Rect(0, 8, 8, 16),    Rect(16, 8, 24, 16), Rect(8, 8, 16, 16)};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(cells[i].Dst, dst[i]) << "cell " << i;
        EXPECT_EQ(cells[i].Src, src[i]) << "cell " << i;
    }

    const TSkinImage img = CoordImage(24, 24);
    TWorkImage out = NewSolidImage(30, 50, kBlue);
    DrawImage(out, Rect(5, 5, 25, 45), img, TSkinMode::NineSlice, {8, 8, 8, 8}, 1.5);
    // Probes are relative to the rectangle's origin. For (9, 11) the column is 9 * 8 div 10 = 7
    // and the row 11 * 8 div 12 = 7; for (15, 27) they are 16 + 5 * 8 div 10 = 20 and 8 + 15 * 8
    // div 16 = 15.
    struct {
        int x, y, sx, sy;
    } probes[] = {
        {0, 0, 0, 0},     {9, 11, 7, 7},     // top-left corner: 8 -> 10 across, 8 -> 12 down
        {10, 0, 16, 0},   {19, 39, 23, 23},  // right corners start at source column 16
        {0, 20, 0, 12},   {15, 27, 20, 15},  // edges: rows 8..16 stretched over 16
        {12, 28, 17, 16}, {0, 12, 0, 8},
    };
    for (auto p : probes)
        EXPECT_EQ(out.PixelColor(5 + p.x, 5 + p.y), Coord(p.sx, p.sy)) << p.x << "," << p.y;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 30; ++x)
            if (x < 5 || x >= 25 || y < 5 || y >= 45) {
                // ASSERT ends the test at the first stray pixel, so a misplaced draw does not
                // report every pixel of the surrounding frame.
                ASSERT_EQ(out.PixelColor(x, y), kBlue);
            }
}

TEST_F(Pixels, NineSliceKeepsCornersAtScaleOne) {
    const TSkinImage img = CoordImage(10, 10);
    TWorkImage out = NewSolidImage(30, 20, kBlue);
    DrawImage(out, Rect(0, 0, 30, 20), img, TSkinMode::NineSlice, {3, 3, 3, 3}, 1.0);
    EXPECT_EQ(out.PixelColor(2, 2), Coord(2, 2));
    // At factor 1.0 corners are copied pixel for pixel. The bottom-right one starts at column 30 -
    // 3 = 27 and row 20 - 3 = 17, which map to source 10 - 3 = 7 both ways.
    EXPECT_EQ(out.PixelColor(27, 17), Coord(7, 7));
    EXPECT_EQ(out.PixelColor(29, 19), Coord(9, 9));
    // The four source columns 3 to 6 are stretched over the 24 columns between the corners: column
    // 26 samples 3 + 23 * 4 div 24 = 6.
    EXPECT_EQ(out.PixelColor(3, 0), Coord(3, 0));   // top edge starts at column 3
    EXPECT_EQ(out.PixelColor(26, 0), Coord(6, 0));  // ... and ends at column 6
}

TEST_F(Pixels, TileRepeatsAndCutsTheLastTile) {
    const TSkinImage img = CoordImage(10, 10, 20);
    TWorkImage out = NewSolidImage(30, 10, kBlue);
    // Twenty-five columns hold two whole tiles and half of a third. The cut tile keeps its scale
    // and shows source columns 0 to 4; it is not squeezed to fit.
    DrawImage(out, Rect(0, 0, 25, 10), img, TSkinMode::Tile, {}, 1.0);
    for (int x = 0; x < 30; ++x) {
        const TColor expected = x < 25 ? Coord(x % 10, 3, 20) : kBlue;
        EXPECT_EQ(out.PixelColor(x, 3), expected) << x;
    }

    TWorkImage neg = NewSolidImage(12, 12, kBlue);  // origins left of and above the image
    DrawImage(neg, Rect(-15, -15, 12, 12), img, TSkinMode::Tile, {}, 1.0);
    // Tiling is counted from the rectangle's origin, not from the visible part: pixel 0 lies 15
    // into the pattern, 15 mod 10 = 5, and pixel 11 lies 26 into it, which gives 6.
    EXPECT_EQ(neg.PixelColor(0, 0), Coord(5, 5, 20));
    EXPECT_EQ(neg.PixelColor(11, 11), Coord(6, 6, 20));
}

TEST_F(Pixels, TileAcrossAndDownStretchTheOtherWay) {
    const TSkinImage img = CoordImage(4, 2);
    TWorkImage h = NewSolidImage(10, 4, kBlue);
    // TileH repeats the four columns across and stretches the two rows to the full height; TileV
    // below repeats the rows and stretches the columns, so column 7 of 8 samples 7 * 4 div 8 = 3.
    DrawImage(h, Rect(0, 0, 10, 4), img, TSkinMode::TileH, {}, 1.0);
    EXPECT_EQ(h.PixelColor(5, 3), Coord(1, 1));  // second tile, row 3 * 2 div 4
    EXPECT_EQ(h.PixelColor(9, 0), Coord(1, 0));  // last tile cut to 2 columns
    TWorkImage v = NewSolidImage(8, 5, kBlue);
    DrawImage(v, Rect(0, 0, 8, 5), img, TSkinMode::TileV, {}, 1.0);
    EXPECT_EQ(v.PixelColor(7, 2), Coord(3, 0));  // the second tile starts at row 2
    EXPECT_EQ(v.PixelColor(7, 4), Coord(3, 0));  // the last tile is one row
    EXPECT_EQ(v.PixelColor(2, 3), Coord(1, 1));
}

TEST_F(Pixels, StretchAndSolidScaleTheWholeImage) {
    const TSkinImage img = CoordImage(2, 2);
    for (TSkinMode mode : {TSkinMode::Stretch, TSkinMode::Solid}) {
        TWorkImage out = NewSolidImage(4, 4, kBlue);
        // The factor 2.0 has no effect in these modes: the destination rectangle alone sets the
        // scale, so column 1 samples 1 * 2 div 4 = 0 and column 2 samples 1.
        DrawImage(out, Rect(0, 0, 4, 4), img, mode, {}, 2.0);
        EXPECT_EQ(out.PixelColor(1, 1), Coord(0, 0));
        EXPECT_EQ(out.PixelColor(2, 1), Coord(1, 0));
        EXPECT_EQ(out.PixelColor(3, 3), Coord(1, 1));
    }
}

TEST_F(Pixels, CenterOverhangsASmallerRect) {
    const TSkinImage img = CoordImage(30, 4, 8);
    TWorkImage out = NewSolidImage(40, 4, kBlue);
    // 10 + (19 - 30) div 2 = 10 - 5 = 5 (truncating toward zero)
    DrawImage(out, Rect(10, 0, 29, 4), img, TSkinMode::Center, {}, 1.0);
    // Rounding -11 / 2 down would give -6 and start the image in this column, so the check tells
    // truncation from flooring. The image also paints outside its rectangle, 5 to 34 instead of 10
    // to 28.
    EXPECT_EQ(out.PixelColor(4, 1), kBlue);
    EXPECT_EQ(out.PixelColor(5, 1), Coord(0, 1, 8));
    EXPECT_EQ(out.PixelColor(34, 2), Coord(29, 2, 8));
    EXPECT_EQ(out.PixelColor(35, 2), kBlue);
}

TEST_F(Pixels, RoundRectWithoutBorderDarkensItsEdge) {
    const TColor bg = RGBToColor(200, 100, 50);
    TWorkImage out = NewSolidImage(10, 10, clWhite);
    DrawRoundRect(out, Rect(0, 0, 10, 10), 4, 1, bg, clBlack, false);
    // Pixel (1, 1): q = (2.5, 2.5), d = sqrt(12.5) - 4, coverage a = 0.5 - d.
    const double a = 0.5 - (std::sqrt(12.5) - 4);
    // The white is first mixed toward the black border colour by a, which leaves 255 * (1 - a),
    // and the result then toward bg by the same a. With a = 0.9645, 200 gives 192.9 + 0.3, rounded
    // to 193. The border colour thus shows in the edge even with the border switched off.
    auto edge = [&](double c) { return unsigned(std::lround(c * a + (1 - a) * (255 * (1 - a)))); };
    EXPECT_EQ(out.PixelColor(1, 1), RGBToColor(edge(200), edge(100), edge(50)));
    // The literal pins the formula above as well, so a mistake shared by the formula and the
    // drawing code would still show.
    EXPECT_EQ(out.PixelColor(1, 1), RGBToColor(193, 97, 49));
    EXPECT_EQ(out.PixelColor(0, 0), clWhite);  // outside the corner
    EXPECT_EQ(out.PixelColor(0, 5), bg);       // straight edge fully covered
    EXPECT_EQ(out.PixelColor(5, 5), bg);
}

TEST_F(Pixels, RoundRectWithBorderOfTheBgColourHasACleanEdge) {
    const TColor bg = RGBToColor(200, 100, 50);
    TWorkImage out = NewSolidImage(10, 10, clWhite);
    DrawRoundRect(out, Rect(0, 0, 10, 10), 4, 1, bg, bg, true);
    const double a = 0.5 - (std::sqrt(12.5) - 4);
    // With a border one pixel wide the fill has no coverage yet in this pixel, so there is a
    // single blend from white to the border colour: 255 - 55 * 0.9645 = 201.95, rounded to 202.
    auto edge = [&](double c) { return unsigned(std::lround(255 + (c - 255) * a)); };
    EXPECT_EQ(out.PixelColor(1, 1), RGBToColor(edge(200), edge(100), edge(50)));
    EXPECT_EQ(out.PixelColor(1, 1), RGBToColor(202, 106, 57));
    EXPECT_EQ(out.PixelColor(0, 5), bg);
    EXPECT_EQ(out.PixelColor(5, 5), bg);
}

TEST_F(Pixels, RoundRectBorderBandFollowsTheScaledWidth) {
    const TColor red = RGBToColor(255, 0, 0);
    TWorkImage out = NewSolidImage(10, 10, clWhite);
    DrawRoundRect(out, Rect(0, 0, 10, 10), 0, 1, kBlue, red, true);
    EXPECT_EQ(out.PixelColor(0, 0), red);
    EXPECT_EQ(out.PixelColor(0, 5), red);
    EXPECT_EQ(out.PixelColor(9, 5), red);
    EXPECT_EQ(out.PixelColor(1, 5), kBlue);

    InitTheme("");
    // The width is passed as 1 both times. With a theme present it is multiplied by the factor, so
    // the band covers columns 0 and 1 and the fill begins at column 2.
    Theme->ScaleFactor = 2.0;
    TWorkImage wide = NewSolidImage(10, 10, clWhite);
    DrawRoundRect(wide, Rect(0, 0, 10, 10), 0, 1, kBlue, red, true);
    EXPECT_EQ(wide.PixelColor(1, 5), red);
    EXPECT_EQ(wide.PixelColor(2, 5), kBlue);
}

// The per-pixel signed-distance rule, written out plainly: the drawing code fills
// the inside of each row in one run and must give the same pixels.
void ReferenceRoundRect(TWorkImage& img, const TRect& r, int rad, int bw, TColor bg,
                        TColor border) {
    const int w = r.Width(), h = r.Height();
    // A radius can be at most half the shorter side, and integer halves apply: a rectangle one
    // pixel wide gets radius 0, and radius 100 on 28 x 16 becomes 8. Negative radii become 0.
    rad = std::max(std::min({rad, w / 2, h / 2}), 0);
    // The centre is given in pixel-edge coordinates, which is why the loop samples at x + 0.5.
    // These stay floats because the comparison below is exact, and another precision could tip a
    // channel to the next value.
    const float cx = r.Left + w * 0.5f, cy = r.Top + h * 0.5f, hw = w * 0.5f, hh = h * 0.5f;
    // The loop is clipped to the image while the geometry above uses the whole rectangle, so a
    // shape hanging over an edge keeps its true corners.
    for (int y = std::max(r.Top, 0); y < std::min(r.Bottom, img.Height()); ++y)
        for (int x = std::max(r.Left, 0); x < std::min(r.Right, img.Width()); ++x) {
            // qx and qy tell how far the pixel centre lies beyond the inner box that is left when
            // the radius is taken off each side; negative means within it.
            const float qx = std::fabs(x + 0.5f - cx) - (hw - rad);
            const float qy = std::fabs(y + 0.5f - cy) - (hh - rad);
            // The distance to the outline is negative inside. The first term serves pixels within
            // the inner box, where both q are negative; the root serves the rest and rounds the
            // corners.
            const float d =
                std::min(std::max(qx, qy), 0.0f) +
                std::sqrt(std::pow(std::max(qx, 0.0f), 2.0f) + std::pow(std::max(qy, 0.0f), 2.0f)) -
                rad;
            // Coverage falls from 1 to 0 over one pixel around the outline: d = -0.5 is fully
            // covered, d = 0 half. The lower end needs no clamp because the next line skips such
            // pixels.
            const float a1 = std::min(0.5f - d, 1.0f);
            if (a1 <= 0) continue;
            // The share of the fill, which begins bw further in. For bw = 1, d = -0.5 gives 0 and
            // only the border shows, while d = -1.5 gives 1 and the fill replaces it.
            const float a2 = std::clamp(0.5f - (bw + d), 0.0f, 1.0f);
            const TColor old = img.PixelColor(x, y);
            // The order matters: the border colour goes over the old pixel first, then the fill
            // over that result. Swapping the steps would let the border cover the fill.
            auto mix = [&](unsigned o, unsigned b, unsigned g) {
                double c = o + (double(b) - o) * a1;
                c += (g - c) * a2;
                return unsigned(std::nearbyint(c));
            };
            img.SetPixel(x, y,
                         Opaque(mix(Red(old), Red(border), Red(bg)),
                                mix(Green(old), Green(border), Green(bg)),
                                mix(Blue(old), Blue(border), Blue(bg))));
        }
}

TEST_F(Pixels, RoundRectMatchesThePerPixelRule) {
    // The shapes cover a rectangle hanging over several image edges, one a single pixel wide, a
    // radius larger than the rectangle, and border widths of zero and below.
    struct {
        TRect r;
        int radius, bw;
        bool border;
    } cases[] = {
        {Rect(0, 0, 40, 30), 8, 1, true},    {Rect(3, 2, 37, 29), 12, 1, false},
        {Rect(-7, -5, 25, 50), 16, 3, true}, {Rect(10, 0, 11, 30), 4, 1, true},
        {Rect(0, 0, 40, 30), 0, 0, true},    {Rect(5, 5, 33, 21), 100, 2, true},
        {Rect(1, 1, 39, 29), 6, -2, true},
    };
    const TColor bg = RGBToColor(40, 87, 158), border = RGBToColor(48, 99, 171);
    for (auto c : cases) {
        // A backdrop with a gradient, so every edge pixel blends something different.
        TWorkImage expected(40, 30);
        // The factors keep the gradient within a byte: 39 * 6 = 234 and 29 * 8 = 232.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) expected.SetPixel(x, y, Opaque(x * 6, y * 8, 90));
        // Copied before either routine draws, so both blend over the same backdrop.
        TWorkImage actual = expected;
        // The reference has no border flag, so a missing border is passed as width 0. The border
        // colour still goes in, because it tints the edge pixels in that case too.
        ReferenceRoundRect(expected, c.r, c.radius, c.border ? c.bw : 0, bg, border);
        DrawRoundRect(actual, c.r, c.radius, c.bw, bg, border, c.border);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(actual.PixelColor(x, y), expected.PixelColor(x, y))
                    << x << "," << y << " radius " << c.radius;
    }
}

TEST_F(Pixels, TintUsesOnlyTheGlyphAlpha) {
    // 2 -> 4 columns: sx = 2 * (x + 0.5) / 4 - 0.5 gives -0.25, 0.25, 0.75, 1.25,
    // so the alphas are 0, 16384 (16383.75), 49151 (49151.25) and 65535.
    for (unsigned shade : {0u, 90u, 255u}) {
        // Only the colour channels change with shade while the alphas stay 0 and 65535, so the
        // expected row is the same on every pass.
        TSkinImage glyph(2, 1);
        glyph.SetPixel(0, 0, TFPColor{std::uint16_t(shade * 257), 0, 0, 0});
        glyph.SetPixel(1, 0, TFPColor{0, std::uint16_t(shade * 257), 7, 65535});
        TWorkImage out = NewSolidImage(4, 1, clBlack);
        TintGlyph(out, Rect(0, 0, 4, 1), glyph, RGBToColor(255, 0, 0));
        // High bytes of the interpolated alphas: 16384 div 256 = 64 and 49151 div 256 = 191. The
        // outer samples at -0.25 and 1.25 clamp to the end pixels.
        const unsigned red[] = {0, 64, 191, 255};
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(out.PixelColor(x, 0), RGBToColor(red[x], 0, 0)) << x << " shade " << shade;
    }
    TSkinImage half(1, 1);
    half.SetPixel(0, 0, TFPColor{65535, 65535, 65535, 32768});
    TWorkImage out = NewSolidImage(1, 1, clWhite);
    TintGlyph(out, Rect(0, 0, 1, 1), half, clBlack);
    EXPECT_EQ(out.PixelColor(0, 0), RGBToColor(127, 127, 127));  // 32767 * 65535 div 65535
}

TEST_F(Pixels, BoxFilterAveragesPremultiplied) {
    TSkinImage src(2, 2);
    src.SetPixel(0, 0, TFPColor{65535, 0, 0, 65535});
    src.SetPixel(1, 0, TFPColor{0, 65535, 0, 0});  // invisible green counts for nothing
    src.SetPixel(0, 1, TFPColor{0, 0, 65535, 65535});
    src.SetPixel(1, 1, TFPColor{0, 65535, 0, 32768});
    TWorkImage out = NewSolidImage(1, 1, clWhite);
    // The remaining 24576 of alpha lets the white through: red is 16382.97 + 24576 = 40958, high
    // byte 159, and green 8191.8 + 24576 = 32767, high byte 127. Blue matches red because each
    // comes from one opaque pixel.
    ResampleBox(out, Rect(0, 0, 1, 1), src);
    // a = 163838 div 4 = 40959; red = (65535 div 4) * 65535 div 40959 = 26213,
    // green = (32768 div 4) * 65535 div 40959 = 13107; laid over white.
    EXPECT_EQ(out.PixelColor(0, 0), RGBToColor(159, 127, 159));

    TSkinImage one(1, 1);
    one.SetPixel(0, 0, Opaque(10, 20, 30));
    TWorkImage big = NewSolidImage(3, 3, clWhite);
    ResampleBox(big, Rect(0, 0, 3, 3), one);  // enlarging repeats the pixel
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(big.PixelColor(x, y), RGBToColor(10, 20, 30));

    // With an average alpha of 0 there is nothing to divide the colour sums by; such a pixel has
    // to leave the destination as it was.
    TSkinImage clear(2, 2);
    TWorkImage keep = NewSolidImage(1, 1, kBlue);
    ResampleBox(keep, Rect(0, 0, 1, 1), clear);
    EXPECT_EQ(keep.PixelColor(0, 0), kBlue);
}

TEST_F(Pixels, ScrollThumbCapsule) {
    const TColor black = clBlack;
    TWorkImage cold = NewSolidImage(10, 40, black);
    // The numbers after the image size are the thumb's start and its length, so this one spans
    // rows 10 to 30. The radius is half the width less a margin of one pixel.
    DrawScrollThumb(cold, 10, 40, 10, 20, false, black);
    // Radius 4, axis from row 14 to 26; at column 4 row 20 the coverage is 1, times 0.9.
    EXPECT_EQ(cold.PixelColor(4, 20), RGBToColor(83, 94, 110));
    EXPECT_EQ(cold.PixelColor(0, 20), black);  // 4.53 from the axis: outside
    EXPECT_EQ(cold.PixelColor(4, 8), black);   // above the drawn rows
    EXPECT_EQ(cold.PixelColor(4, 9), black);

    TWorkImage hot = NewSolidImage(10, 40, black);
    DrawScrollThumb(hot, 10, 40, 10, 20, true, black);
    EXPECT_EQ(hot.PixelColor(4, 20), RGBToColor(124, 138, 160));
    // Column 1: distance sqrt(3.5^2 + 0.5^2), coverage 4.5 - 3.5355.
    const double v = 4.5 - std::sqrt(12.5);
    // Over black, a partly covered pixel is the thumb colour times its coverage: 124 * 0.9645 =
    // 119.6, which rounds to 120. The hot thumb has no further 0.9 factor.
    EXPECT_EQ(hot.PixelColor(1, 20),
              RGBToColor(std::lround(124 * v), std::lround(138 * v), std::lround(160 * v)));
    EXPECT_EQ(hot.PixelColor(4, 10), hot.PixelColor(1, 20));  // top cap, same distance

    TWorkImage tinted = NewSolidImage(10, 40, RGBToColor(200, 0, 0));
    // The image is deliberately not in the colour given as the last argument. The corner pixel
    // keeps the image's own red, so that colour is not painted outside the thumb's rows.
    DrawScrollThumb(tinted, 10, 40, 10, 20, true, RGBToColor(10, 20, 30));
    EXPECT_EQ(tinted.PixelColor(4, 20), RGBToColor(124, 138, 160));
    EXPECT_EQ(tinted.PixelColor(0, 0), RGBToColor(200, 0, 0));
}

TEST_F(Pixels, NoRoutineWritesOutsideTheImageOrAnEmptyRect) {
    const TSkinImage src = CoordImage(3, 3);
    // Each rectangle is empty, inverted or wholly outside the 8 x 8 image. Those at the INT limits
    // also catch int arithmetic that adds a size or an offset before clipping.
    const TRect nothing[] = {
        Rect(-100, -100, -50, -50),
        Rect(8, 8, 20, 20),
        Rect(5, 5, 3, 3),
        Rect(0, 0, 0, 8),
        Rect(INT_MAX - 1, 0, INT_MAX, 8),
        Rect(INT_MIN, 0, INT_MIN + 5, 8),
        Rect(0, INT_MAX - 3, 8, INT_MAX),
    };
    auto unchanged = [](const TWorkImage& img) {
        for (int y = 0; y < img.Height(); ++y)
            for (int x = 0; x < img.Width(); ++x)
                if (img.PixelColor(x, y) != kBlue) return false;
        return true;
    };
    for (const TRect& r : nothing) {
        TWorkImage img = NewSolidImage(8, 8, kBlue);
        FillSolid(img, r, clWhite);
        BlitNearest(img, r, src, Rect(0, 0, 3, 3));
        const int center = static_cast<int>(TSkinMode::Center);
        // Center is left out because it may paint beyond its rectangle: for width 0 the 3-pixel
        // image starts at (0 - 3) div 2 = -1 and reaches columns 0 and 1. The loop runs one past
        // it so that a mode value outside the enum is tried as well.
        for (int m = 0; m <= center + 1; ++m)
            if (m != center) DrawImage(img, r, src, TSkinMode(m), {1, 1, 1, 1}, 1.5);
        DrawRoundRect(img, r, 3, 1, clWhite, clWhite, true);
        TintGlyph(img, r, src, clWhite);
        ResampleBox(img, r, src);
        EXPECT_TRUE(unchanged(img)) << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom;
    }
    // Huge and odd rects only need to stay inside the image (checked by the sanitizer
    // build) and finish quickly.
    const TRect huge[] = {Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX), Rect(-3, -3, 5, 5),
                          Rect(INT_MIN, 2, 4, INT_MAX)};
    for (const TRect& r : huge) {
        TWorkImage img = NewSolidImage(8, 8, kBlue);
        // Margins are hostile too: one at each INT limit and one negative. Center is included here
        // because no pixels are compared.
        for (int m = 0; m <= static_cast<int>(TSkinMode::Center); ++m)
            DrawImage(img, r, src, TSkinMode(m), {INT_MAX, -4, 2, INT_MIN}, 1.5);
        // A margin of 1 times this factor does not fit an int, so the scaled margin has to be
        // limited before it is converted.
        DrawImage(img, r, src, TSkinMode::NineSlice, {1, 1, 1, 1}, 1e12);
        DrawRoundRect(img, r, INT_MAX, INT_MAX, clWhite, clBlack, true);
        TintGlyph(img, r, src, clWhite);
        ResampleBox(img, r, src);
        // The width of this source rectangle, INT_MAX - INT_MIN, overflows an int, so the sampling
        // has to be worked out in a wider type.
        BlitNearest(img, r, src, Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX));
    }
    TWorkImage img = NewSolidImage(8, 8, kBlue);
    // Start plus length overflows an int here; the calls below try a start far above the image, a
    // thumb larger than the image and a length of zero.
    DrawScrollThumb(img, 8, 8, INT_MAX - 1, INT_MAX, true, clWhite);
    DrawScrollThumb(img, 8, 8, INT_MIN, INT_MAX, true, clWhite);
    DrawScrollThumb(img, 100, 100, -5, 200, true, clWhite);  // larger than the image
    DrawScrollThumb(img, 8, 8, 2, 0, true, clWhite);
    // An image without pixels has no nearest pixel to clamp to and a tile size of zero, so each
    // routine must return before it samples or divides.
    TSkinImage empty(0, 0);
    DrawImage(img, Rect(0, 0, 8, 8), empty, TSkinMode::Tile, {}, 1.0);
    TintGlyph(img, Rect(0, 0, 8, 8), empty, clWhite);
    ResampleBox(img, Rect(0, 0, 8, 8), empty);
}

TEST_F(Pixels, DecodedImagesHoldSixteenBitChannels) {
    skintest::TempDir dir;
    // The callback returns 0xRRGGBBAA words: the left pixel is a fully transparent yellow, the
    // right one has alpha 0x80.
    skintest::WritePng(dir / "a.png", 2, 1,
                       [](int x, int) { return x ? 0x11223380u : 0xFFFFFF00u; });
    TSkinImage img(dir / "a.png");
    ASSERT_EQ(img.Width(), 2);
    // Each byte is doubled into 16 bits, 0x11 to 0x1111. The colours stay as stored in the file
    // and are not multiplied by the alpha of 0x80.
    EXPECT_EQ(img.Pixel(1, 0), (TFPColor{0x1111, 0x2222, 0x3333, 0x8080}));
    EXPECT_EQ(img.Pixel(0, 0).alpha, 0);
    EXPECT_THROW(TSkinImage(dir / "missing.png"), std::runtime_error);
    // The data opens with the first four bytes of the PNG signature, so recognising the start is
    // not enough: a failure while decoding must throw just as a missing file does.
    dir.Write("bad.png", "\x89PNG broken");
    EXPECT_THROW(TSkinImage(dir / "bad.png"), std::runtime_error);
}

// ---- theme-level drawing and the paint cache ----

// At two image pixels per logical pixel the capsule keeps a logical pixel
// (two image pixels) free on each side, as narrow as at 1.0, not wider.
TEST_F(Pixels, ScrollThumbKeepsItsMarginAtAScale) {
    const TColor black = clBlack;
    TWorkImage one = NewSolidImage(7, 40, black);
    DrawScrollThumb(one, 7, 40, 5, 30, true, black);
    TWorkImage two = NewSolidImage(14, 80, black);
    // Every pixel measure is doubled and the added 2.0 says so, which turns the one-pixel margin
    // into two. With a margin fixed at one pixel, columns 1 and 12 would be painted.
    DrawScrollThumb(two, 14, 80, 10, 60, true, black, 2.0);
    EXPECT_EQ(one.PixelColor(0, 20), black);
    EXPECT_NE(one.PixelColor(1, 20), black);
    for (const int x : {0, 1, 12, 13}) EXPECT_EQ(two.PixelColor(x, 40), black) << x;
    for (const int x : {2, 3, 10, 11}) EXPECT_NE(two.PixelColor(x, 40), black) << x;
    EXPECT_EQ(two.PixelColor(7, 40), one.PixelColor(3, 20));
}

// Writes a small theme of flat-coloured pictures to a temporary directory and loads it as the
// global theme, so that one pixel tells which picture, fill or state was chosen.
class ThemeDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        FreeTheme();
        skintest::WritePng(dir_ / "red.png", 2, 2, [](int, int) { return 0xFF0000FFu; });
        skintest::WritePng(dir_ / "green.png", 2, 2, [](int, int) { return 0x00FF00FFu; });
        // Only the top-left pixel is opaque; the others are transparent and must let the backdrop
        // through. The file sits under glyphs/ while the ini names just dot.png.
        skintest::WritePng(dir_ / "glyphs/dot.png", 2, 2,
                           [](int x, int y) { return x == 0 && y == 0 ? 0x0000FFFFu : 0u; });
        dir_.Write("theme.ini",
                   "[palette]\nbg=000000\n"
                   "[part:solid]\nmode=solid\nfill=00ff00\nimage=red.png\n"
                   "[part:solid.nofill]\nmode=solid\nimage=red.png\n"
                   "[part:solid.none]\nmode=solid\nfill=bogus\n"
                   "[part:states]\nmode=stretch\nimage=red.png\nhover=green.png\n"
                   "[part:vector]\nbg=0000ff\nbg.hover=00ff00\nradius=0\n"
                   "[part:vector.img]\nbg=0000ff\nimage=green.png\nmode=stretch\n"
                   "[glyphs]\ndot=dot.png\n");
        // Loading comes last because the ini and the pictures have to be on disk by then.
        InitTheme(dir_.Path());
    }
    void TearDown() override { FreeTheme(); }

    // The image starts white, so a part that draws nothing returns clWhite.
    TColor DrawnPart(const char* name, TSkinState s) {
        TWorkImage img = NewSolidImage(4, 4, clWhite);
        Theme->DrawPart(img, Rect(0, 0, 4, 4), name, s);
        return img.PixelColor(2, 2);
    }

    // As members these are built before SetUp runs and destroyed after TearDown, so the directory
    // outlives the theme loaded from it.
    skintest::ScopedHome home_;
    skintest::TempDir dir_;
};

TEST_F(ThemeDrawing, PartDispatchByKind) {
    const TColor red = RGBToColor(255, 0, 0), green = RGBToColor(0, 255, 0);
    // A state without an entry of its own falls back to the normal one, for pictures and for
    // colours: vector has no disabled background and keeps its blue.
    struct {
        const char* part;
        TSkinState state;
        TColor expected;
    } cases[] = {
        {"solid", TSkinState::Hover, green},          // solid with fill: the fill in every state
        {"solid.nofill", TSkinState::Normal, red},    // solid without fill: the image stretched
        {"solid.none", TSkinState::Normal, clWhite},  // a fill that does not parse paints white
        {"states", TSkinState::Normal, red},
        {"states", TSkinState::Hover, green},
        {"states", TSkinState::Down, red},  // no down image: the normal one
        {"vector", TSkinState::Normal, kBlue},
        {"vector", TSkinState::Hover, green},
        {"vector", TSkinState::Disabled, kBlue},
        {"vector.img", TSkinState::Normal, green},  // a normal image makes it an image part
        {"nosuch", TSkinState::Normal, clWhite},
    };
    for (auto c : cases) EXPECT_EQ(DrawnPart(c.part, c.state), c.expected) << c.part;
}

TEST_F(ThemeDrawing, GlyphInOwnColoursOrTinted) {
    TWorkImage own = NewSolidImage(2, 2, clWhite);
    // The theme spells the name in lower case, so this also shows that glyph lookup ignores case.
    // clNone asks for the glyph's own colours, any other colour tints it.
    Theme->DrawGlyph(own, Rect(0, 0, 2, 2), "DOT", clNone);
    EXPECT_EQ(own.PixelColor(0, 0), kBlue);
    EXPECT_EQ(own.PixelColor(1, 1), clWhite);
    TWorkImage tinted = NewSolidImage(2, 2, clWhite);
    Theme->DrawGlyph(tinted, Rect(0, 0, 2, 2), "dot", RGBToColor(255, 0, 0));
    EXPECT_EQ(tinted.PixelColor(0, 0), RGBToColor(255, 0, 0));
    EXPECT_EQ(tinted.PixelColor(1, 1), clWhite);
    TWorkImage none = NewSolidImage(2, 2, clWhite);
    Theme->DrawGlyph(none, Rect(0, 0, 2, 2), "nosuch", clNone);
    EXPECT_EQ(none.PixelColor(0, 0), clWhite);
}

// A bitmap pixel as an 0xAARRGGBB word (memory order blue, green, red, alpha).
std::uint32_t BitmapPixel(const ui::Image& img, int x, int y) {
    // Rows are stepped by the stride, which may be larger than width * 4. The alpha byte is
    // widened before its shift because 255 << 24 does not fit a signed int.
    const std::uint8_t* p = img.Data() + y * img.Stride() + x * 4;
    return (std::uint32_t(p[3]) << 24) | (p[2] << 16) | (p[1] << 8) | p[0];
}

TEST_F(ThemeDrawing, PaintCacheComposesOncePerKey) {
    TSkinPaintCache cache;
    const TRect glyphRect = Rect(0, 0, 2, 2);
    // Composes an empty part name with the 2 x 2 dot in the corner: pixel (0, 0) shows the glyph
    // colour and (3, 2) the plain backdrop.
    auto compose = [&](TColor backdrop, TSkinState s, TColor glyphColor, int w = 4) {
        return ComposeCached(w, 3, cache, backdrop, "", s, "dot", glyphColor, glyphRect);
    };
    const ui::Image* first = compose(clWhite, TSkinState::Normal, RGBToColor(255, 0, 0));
    ASSERT_NE(first, nullptr);
    // The result points into the cache itself. The caller does not own it, and the next compose or
    // reset changes what it shows.
    EXPECT_EQ(first, &cache.Bitmap);
    EXPECT_TRUE(cache.Valid);
    EXPECT_EQ(first->Width(), 4);
    EXPECT_EQ(BitmapPixel(*first, 0, 0), 0xFFFF0000u);  // opaque red
    EXPECT_EQ(BitmapPixel(*first, 3, 2), 0xFFFFFFFFu);
    // Kept to show further down that recomposing at the same size reuses the pixel buffer.
    const std::uint8_t* pixels = first->Data();

    // Only the glyph colour changed: the old image stays.
    compose(clWhite, TSkinState::Normal, RGBToColor(0, 255, 0));
    // The glyph colour is not compared, so code that changes nothing else has to clear Valid to
    // see the new colour.
    EXPECT_EQ(BitmapPixel(cache.Bitmap, 0, 0), 0xFFFF0000u);
    // The backdrop is part of the key; the bitmap is reloaded in place.
    compose(RGBToColor(0, 0, 255), TSkinState::Normal, RGBToColor(0, 255, 0));
    // Recomposing uses the arguments of the current call, so the green that was passed over before
    // appears now together with the new backdrop.
    EXPECT_EQ(BitmapPixel(cache.Bitmap, 0, 0), 0xFF00FF00u);
    EXPECT_EQ(BitmapPixel(cache.Bitmap, 3, 2), 0xFF0000FFu);
    EXPECT_EQ(cache.Bitmap.Data(), pixels);
    // Clearing Valid recomposes.
    cache.Valid = false;
    compose(RGBToColor(0, 0, 255), TSkinState::Normal, RGBToColor(0, 0, 0));
    EXPECT_EQ(BitmapPixel(cache.Bitmap, 0, 0), 0xFF000000u);
    // So do a new state and a new size.
    compose(RGBToColor(0, 0, 255), TSkinState::Hover, clNone);
    EXPECT_EQ(BitmapPixel(cache.Bitmap, 0, 0), 0xFF0000FFu);  // the dot in its own blue
    EXPECT_EQ(cache.State, TSkinState::Hover);
    EXPECT_EQ(compose(clWhite, TSkinState::Hover, clNone, 6)->Width(), 6);

    ResetPaintCache(cache);
    EXPECT_TRUE(cache.Bitmap.Empty());
    EXPECT_FALSE(cache.Valid);
    // An empty size yields no bitmap at all, so callers must be ready for a null result.
    EXPECT_EQ(ComposeCached(0, 3, cache, clWhite, "", TSkinState::Normal, "", clNone, glyphRect),
              nullptr);
}

TEST_F(ThemeDrawing, PaintCachedCopiesOneToOne) {
    ui::Image target(6, 6);
    ui::Canvas& canvas = target.GetCanvas();
    canvas.Brush.Color = clWhite;
    canvas.FillRect(ui::MakeRect(0, 0, 6, 6));
    TSkinPaintCache cache;
    // The cached picture is 4 x 4 on a 6 x 6 target, so row and column 4 stay white and would show
    // any stretching.
    PaintCached(canvas, 4, 4, cache, RGBToColor(0, 0, 255), "vector", TSkinState::Hover, "", clNone,
                {});
    EXPECT_EQ(BitmapPixel(target, 0, 0), 0xFF00FF00u);
    EXPECT_EQ(BitmapPixel(target, 3, 3), 0xFF00FF00u);
    EXPECT_EQ(BitmapPixel(target, 4, 4), 0xFFFFFFFFu);

    TWorkImage img = NewSolidImage(2, 2, RGBToColor(10, 20, 30));
    DrawIntfImage(canvas, 4, 4, img);
    EXPECT_EQ(BitmapPixel(target, 5, 5), 0xFF0A141Eu);
    EXPECT_EQ(BitmapPixel(target, 3, 3), 0xFF00FF00u);

    // A half-transparent pixel is handed over premultiplied and blends.
    TWorkImage half(1, 1);
    half.SetPixel(0, 0, TFPColor{200 * 257, 100 * 257, 50 * 257, 128 * 257});
    // Row 5 lies below the cached picture and left of the 2 x 2 image, so the pixel still blends
    // over white.
    DrawIntfImage(canvas, 0, 5, half);
    const std::uint32_t p = BitmapPixel(target, 0, 5);
    EXPECT_NEAR(int((p >> 16) & 0xFF), 100 + 127, 1);  // 200 * 128/255 + 255 * 127/255
    EXPECT_NEAR(int(p & 0xFF), 25 + 127, 1);

    FreeTheme();  // without a theme nothing is painted
    EXPECT_EQ(ComposeCached(4, 4, cache, clWhite, "", TSkinState::Normal, "", clNone, {}), nullptr);
}

// On a canvas of device scale 1 and 2 the image is composed with one pixel per
// device pixel: a single composed pixel stays a single device pixel (an image
// enlarged from 1.0 would cover 2 x 2), ScalePx measures at the combined scale
// while composing, and the theme's own factor comes back afterwards.
TEST_F(ThemeDrawing, DrawComposedAtTheCanvasDeviceScale) {
    for (const int ds : {1, 2}) {
        SCOPED_TRACE(ds);
        ui::Image target(8 * ds, 8 * ds);
        // Set before the canvas is taken, so drawing uses 8 x 8 units at either scale while the
        // target holds 8 * ds pixels each way.
        target.SetDeviceScale(ds);
        ui::Canvas& canvas = target.GetCanvas();
        canvas.Brush.Color = clWhite;
        canvas.FillRect(ui::MakeRect(0, 0, 8, 8));
        // Both start at values that fail the checks below, so a callback that is never run is
        // noticed.
        int scaled = 0, got = 0;
        // The callback draws in image pixels, not canvas units. Its rectangle is therefore one
        // device pixel at either scale, and ScalePx(10) called inside gives 20 at scale 2.
        DrawComposed(canvas, 2, 1, 4, 3, RGBToColor(0, 0, 255), [&](TWorkImage& img, double s) {
            got = int(s);
            scaled = ScalePx(10);
            EXPECT_EQ(img.Width(), 4 * ds);
            EXPECT_EQ(img.Height(), 3 * ds);
            FillSolid(img, Rect(1, 1, 2, 2), RGBToColor(255, 0, 0));
        });
        EXPECT_EQ(got, ds);
        EXPECT_EQ(scaled, 10 * ds);
        EXPECT_EQ(ScalePx(10), 10);
        // The canvas position (2, 1) in device pixels: (4, 2) at scale 2. The probes on either
        // side of the 4 x 3 area must still be white.
        const int x0 = 2 * ds, y0 = 1 * ds;
        EXPECT_EQ(BitmapPixel(target, x0, y0), 0xFF0000FFu);
        EXPECT_EQ(BitmapPixel(target, x0 + 1, y0 + 1), 0xFFFF0000u);
        EXPECT_EQ(BitmapPixel(target, x0 + 2, y0 + 2), 0xFF0000FFu);
        EXPECT_EQ(BitmapPixel(target, x0 - 1, y0), 0xFFFFFFFFu);
        EXPECT_EQ(BitmapPixel(target, x0 + 4 * ds, y0), 0xFFFFFFFFu);
        EXPECT_EQ(BitmapPixel(target, x0, y0 + 3 * ds), 0xFFFFFFFFu);
    }
}

TEST(SkinBitmap, HandOverPremultipliesAlpha) {
    TWorkImage img(1, 1);
    img.SetPixel(0, 0, TFPColor{200 * 257, 100 * 257, 50 * 257, 128 * 257});
    ui::Image bitmap;
    // For red this is (200 * 128 + 127) div 255 = 25727 div 255 = 100; the stored image keeps the
    // full 200.
    LoadBitmap(bitmap, img);
    // (c * 128 + 127) div 255
    EXPECT_EQ(BitmapPixel(bitmap, 0, 0), (128u << 24) | (100u << 16) | (50u << 8) | 25u);
}

}  // namespace

namespace {

// Every part and glyph of the shipped theme in each state, at 1.0 and 2.0, in one
// picture for people to look at.
TEST(ShippedThemeSheet, WritesAScreenshotOfEveryPart) {
    const std::string dir = std::string(VX_SOURCE_DIR) + "/theme";
    if (!std::filesystem::exists(dir + "/theme.ini")) GTEST_SKIP() << "no theme in the tree";
    skintest::ScopedHome home;
    // The do-nothing runner has to be in place before InitTheme, and it is taken out again right
    // after so that later tests do not inherit it.
    SetFontCacheRunner([](const std::string&) {});
    FreeTheme();
    InitTheme(dir);
    SetFontCacheRunner(nullptr);

    const char* parts[] = {
        "panel",    "topbar",         "bottombar",     "input",       "chip",
        "button",   "button.primary", "button.danger", "iconbutton",  "iconbutton.attach",
        "menuitem", "bubble.user",    "bubble.bot",    "bubble.info", "bubble.error"};
    const char* glyphs[] = {"send", "stop", "attach", "newchat", "menu", "close", "siwa"};
    // The height leaves room for both passes: y goes from 8 to 458 at 1.0 and to 1358 at 2.0.
    // Anything drawn past the edge is silently dropped, so added parts may need a larger sheet.
    TWorkImage sheet = NewSolidImage(2100, 1500, Theme->Color("bg"));
    int y = 8;
    for (double f : {1.0, 2.0}) {
        // Must precede the ScalePx calls, which read the factor to size and place everything in
        // this pass.
        Theme->ScaleFactor = f;
        for (std::size_t i = 0; i < std::size(parts); ++i) {
            for (int s = 0; s < kStateCount; ++s) {
                const int w = ScalePx(120), h = ScalePx(i < 3 ? 24 : 34);
                // States run from left to right. Parts with an odd index go to a second block 520
                // scaled pixels further on, so two parts share a row.
                const int x = 8 + s * (w + 8) + (i % 2) * ScalePx(520);
                const int top = y + int(i / 2) * (h + 6);
                Theme->DrawPart(sheet, Rect(x, top, x + w, top + h), parts[i], TSkinState(s));
            }
        }
        // Fifteen parts make 15 / 2 + 1 = 8 rows of 40. At 1.0 the last row ends at 7 * 40 + 34 =
        // 314, inside the 320 that are skipped.
        y += int(std::size(parts) / 2 + 1) * ScalePx(40);
        for (std::size_t i = 0; i < std::size(glyphs); ++i) {
            const int g = ScalePx(19), x = 8 + int(i) * ScalePx(40);
            Theme->DrawGlyph(sheet, Rect(x, y, x + g, y + g), glyphs[i], Theme->Color("ink"));
            Theme->DrawGlyph(sheet, Rect(x, y + ScalePx(24), x + g, y + ScalePx(24) + g), glyphs[i],
                             clNone);
        }
        // DrawScrollThumb takes no offset and draws from the image's origin, so the thumb gets an
        // image of its own and is copied onto the sheet pixel by pixel. The first pass shows it
        // cold, the second hot.
        TWorkImage thumb = NewSolidImage(ScalePx(10), ScalePx(120), Theme->Color("inset"));
        DrawScrollThumb(thumb, thumb.Width(), thumb.Height(), ScalePx(20), ScalePx(60), f > 1,
                        Theme->Color("inset"));
        for (int ty = 0; ty < thumb.Height(); ++ty)
            for (int tx = 0; tx < thumb.Width(); ++tx)
                sheet.SetPixel(ScalePx(400) + tx, y + ty, thumb.Pixel(tx, ty));
        y += ScalePx(130);
    }
    // An empty variable counts as unset; otherwise the path would start at the file system root.
    const char* env = getenv("VX_SCREENSHOT_DIR");
    const std::string out = env && *env ? env : std::string(VX_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(out);
    ui::Image bitmap;
    LoadBitmap(bitmap, sheet);
    // Apart from skipping, the test judges only whether the picture could be saved; what it shows
    // is left to the eye.
    EXPECT_TRUE(bitmap.SavePng(out + "/skin_parts.png"));
    // There is no fixture to do this here, and the theme still carries factor 2.0 from the last
    // pass.
    FreeTheme();
}

}  // namespace
