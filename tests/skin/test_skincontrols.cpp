// Skin controls: layout arithmetic, colours, picture fitting, the bulb.
#include <gtest/gtest.h>

#include <cstdint>

#include "skin/skincontrols_layout.h"
#include "skin/skinengine.h"
#include "skin/skinimage.h"
#include "test_theme_fixture.h"

using namespace skin;

namespace {

constexpr const char* kControlsIni = R"(
[palette]
ink=E0E0E0
muted=808080
panel=101010

[glyphs]
wide=wide.png

[part:button]
bg=202020
text=C0FFEE

[part:plain]
bg=202020

[part:glyphy]
bg=202020
glyph=123456
glyph.hover=654321
)";

class ControlLayout : public ::testing::Test {
protected:
    void SetUp() override {
        FreeTheme();
        skintest::WritePng(dir_ / "glyphs/wide.png", 36, 18, [](int, int) { return 0xFFFFFFFFu; });
        InitTheme("");
        Theme->LoadFromText(dir_.Path(), kControlsIni);
        Theme->ScaleFactor = 1.0;
    }
    void TearDown() override { FreeTheme(); }
    skintest::TempDir dir_;
};

TEST_F(ControlLayout, LeafStatePrecedence) {
    EXPECT_EQ(LeafState(true, false, false), ssNormal);
    EXPECT_EQ(LeafState(true, false, true), ssHover);
    EXPECT_EQ(LeafState(true, true, true), ssDown);
    EXPECT_EQ(LeafState(false, true, true), ssDisabled);
}

TEST_F(ControlLayout, ButtonCentresTextAloneOrWithItsGlyph) {
    // Caption 50 wide, line height 16, button 110 x 34.
    TButtonLayout alone = LayoutButton(110, 34, 50, 16, false, 0, 0);
    EXPECT_EQ(alone.TextX, 30);
    EXPECT_EQ(alone.TextY, 9);
    EXPECT_EQ(alone.GlyphRect.Width(), 0);
    EXPECT_EQ(alone.GlyphRect.Height(), 0);

    // A 36 x 18 glyph keeps its aspect at 18 high; the text starts 7 after it.
    const TSkinImage* g = Theme->Glyph("wide");
    ASSERT_NE(g, nullptr);
    TButtonLayout with = LayoutButton(110, 34, 50, 16, true, g->Width(), g->Height());
    const int left = (110 - (50 + 7 + 36)) / 2;
    EXPECT_EQ(with.GlyphRect, Rect(left, 8, left + 36, 26));
    EXPECT_EQ(with.TextX, left + 36 + 7);
    EXPECT_EQ(with.TextY, 9);

    // A glyph name the theme lacks still reserves a square 18 x 18 slot.
    TButtonLayout missing = LayoutButton(110, 34, 50, 16, true, 0, 0);
    EXPECT_EQ(missing.GlyphRect.Width(), 18);
    EXPECT_EQ(missing.TextX, missing.GlyphRect.Right + 7);
}

TEST_F(ControlLayout, ButtonGlyphScalesWithTheFactor) {
    Theme->ScaleFactor = 2.0;
    TButtonLayout l = LayoutButton(220, 68, 100, 32, true, 36, 18);
    EXPECT_EQ(l.GlyphRect.Height(), 36);
    EXPECT_EQ(l.GlyphRect.Width(), 72);
    EXPECT_EQ(l.TextX, l.GlyphRect.Right + 14);
}

TEST_F(ControlLayout, ButtonTextColourFallsBack) {
    // Hover without its own colour takes the normal one.
    EXPECT_EQ(ButtonTextColor(*Theme, "button", ssHover), 0xEEFFC0u);
    EXPECT_EQ(ButtonTextColor(*Theme, "button", ssNormal), 0xEEFFC0u);
    // A part without text colours, and a missing part, give palette "ink".
    EXPECT_EQ(ButtonTextColor(*Theme, "plain", ssHover), Theme->Color("ink"));
    EXPECT_EQ(ButtonTextColor(*Theme, "nosuch", ssDown), Theme->Color("ink"));
}

TEST_F(ControlLayout, IconRectIsFiftySixHundredthsOfTheShorterSide) {
    EXPECT_EQ(IconButtonRect(40, 30), Rect(11, 6, 28, 23));  // 16.8 rounds to 17
    EXPECT_EQ(IconButtonRect(34, 34), Rect(7, 7, 26, 26));   // 19.04 -> 19
    EXPECT_EQ(IconButtonRect(25, 25), Rect(5, 5, 19, 19));   // 14.0
}

TEST_F(ControlLayout, IconColourPrecedence) {
    struct Case {
        const char* name;
        TColor explicitColor;
        const char* part;
        TSkinState state;
        TColor want;
    };
    const Case cases[] = {
        {"muted", 0x0000FF, "glyphy", ssHover, 0x808080},   // the name wins
        {"", 0x0000FF, "glyphy", ssHover, 0x0000FF},        // then the explicit colour
        {"", clNone, "glyphy", ssHover, 0x214365},          // then the part's state colour
        {"", clNone, "glyphy", ssDisabled, 0x563412},       // ... falling back to normal
        {"", clNone, "plain", ssDisabled, 0x808080},        // disabled: "muted"
        {"", clNone, "plain", ssNormal, 0xE0E0E0},          // else "ink"
        {"", clNone, "", ssDown, 0xE0E0E0},                 // no part at all
        {"nosuch", clNone, "glyphy", ssNormal, clMagenta},  // unknown palette name
    };
    for (const Case& c : cases)
        EXPECT_EQ(IconButtonColor(*Theme, c.name, c.explicitColor, c.part, c.state), c.want)
            << c.name << "/" << c.part << "/" << c.state;
}

TEST(PictureFit, FitsCentresAndEnlarges) {
    EXPECT_EQ(FitPicture(100, 50, 200, 200), Rect(25, 0, 75, 50));
    EXPECT_EQ(FitPicture(100, 50, 20, 20), Rect(25, 0, 75, 50));
    EXPECT_EQ(FitPicture(100, 50, 400, 100), Rect(0, 12, 100, 37));  // 25 high
    EXPECT_EQ(FitPicture(100, 50, 0, 10).Width(), 0);
    EXPECT_EQ(FitPicture(100, 50, 10, 0).Height(), 0);
}

// --- bulb ---

std::uint64_t Fnv(const TWorkImage& img) {
    std::uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x) {
            h = (h ^ img.PixelColor(x, y)) * 1099511628211ull;
        }
    return h;
}

TWorkImage Bulb(int w, int h, TColor back, bool hovered) {
    TWorkImage img = NewSolidImage(w, h, back);
    RenderBulb(img, back, hovered);
    return img;
}

TEST(BulbIcon, LayersLandWhereTheyShould) {
    const TColor back = 0x140F0B;  // RGB 0B 0F 14
    TWorkImage img = Bulb(100, 100, back, false);
    // Corners lie outside every layer.
    EXPECT_EQ(img.PixelColor(0, 0), back);
    EXPECT_EQ(img.PixelColor(99, 99), back);
    // The highlight near (0.4, 0.3) is the pale inner colour.
    const TColor hi = img.PixelColor(40, 30);
    EXPECT_GE(Red(hi), 254u);
    EXPECT_GE(Green(hi), 240u);
    EXPECT_GE(Blue(hi), 200u);
    // Glass edge toward the outline is dark amber.
    const TColor rim = img.PixelColor(22, 40);  // r ~ 0.275 left of the centre
    EXPECT_LT(Green(rim), 120u);
    EXPECT_GT(Red(rim), Green(rim));
    // The screw base is grey (equal-ish channels), its grooves darker.
    const TColor screw = img.PixelColor(40, 71);
    EXPECT_NEAR(int(Red(screw)), 172, 2);
    EXPECT_NEAR(int(Blue(screw)), 194, 2);
    const TColor groove = img.PixelColor(40, 74);
    EXPECT_EQ(groove, RGBToColor(120, 128, 145));
    EXPECT_EQ(img.PixelColor(50, 83), RGBToColor(92, 100, 116));  // the tip
    // Every pixel is opaque.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) ASSERT_EQ(img.PixelAddr(x, y)[3], 255);
}

TEST(BulbIcon, HoverStrengthensTheHaloOnly) {
    const TColor back = 0x140F0B;
    TWorkImage calm = Bulb(100, 100, back, false);
    TWorkImage hot = Bulb(100, 100, back, true);
    // In the halo ring (r ~ 0.31 above the centre) the hovered halo is brighter.
    const TColor c = calm.PixelColor(50, 9), h = hot.PixelColor(50, 9);
    EXPECT_GT(Red(h), Red(c));
    EXPECT_GT(Green(h), Green(c));
    EXPECT_NE(calm.PixelColor(50, 9), back);
    // The screw base does not depend on the hover state.
    EXPECT_EQ(calm.PixelColor(45, 72), hot.PixelColor(45, 72));
}

TEST(BulbIcon, StableForASizeAndState) {
    const TColor back = 0x140F0B;
    EXPECT_EQ(Fnv(Bulb(24, 24, back, false)), Fnv(Bulb(24, 24, back, false)));
    EXPECT_NE(Fnv(Bulb(24, 24, back, false)), Fnv(Bulb(24, 24, back, true)));
    EXPECT_NE(Fnv(Bulb(24, 24, back, false)), Fnv(Bulb(48, 48, back, false)));
    // A 1 x 1 bulb renders without trouble.
    TWorkImage one = Bulb(1, 1, back, false);
    EXPECT_EQ(one.PixelAddr(0, 0)[3], 255);
}

// --- popup rows ---

TEST(PopupRows, HeightsAndHitTesting) {
    FreeTheme();
    InitTheme("");
    Theme->ScaleFactor = 1.0;
    const int line = 16;
    std::vector<int> h = {PopupItemHeight(TPopupItemKind::Header, line),
                          PopupItemHeight(TPopupItemKind::Item, line),
                          PopupItemHeight(TPopupItemKind::Separator, line),
                          PopupItemHeight(TPopupItemKind::Item, line)};
    EXPECT_EQ(h, (std::vector<int>{24, 30, 9, 30}));
    const int top = 6;
    EXPECT_EQ(PopupItemAt(h, top, 5), -1);
    EXPECT_EQ(PopupItemAt(h, top, 6), 0);
    EXPECT_EQ(PopupItemAt(h, top, 29), 0);
    EXPECT_EQ(PopupItemAt(h, top, 30), 1);
    EXPECT_EQ(PopupItemAt(h, top, 60), 2);
    EXPECT_EQ(PopupItemAt(h, top, 69), 3);
    EXPECT_EQ(PopupItemAt(h, top, 98), 3);
    EXPECT_EQ(PopupItemAt(h, top, 99), -1);
    EXPECT_EQ(PopupItemAt({}, top, 10), -1);

    Theme->ScaleFactor = 1.5;
    EXPECT_EQ(PopupItemHeight(TPopupItemKind::Separator, line), 14);  // 13.5 -> 14
    EXPECT_EQ(PopupItemHeight(TPopupItemKind::Item, line), 16 + 21);
    FreeTheme();
}

TEST(PopupRows, PlacementAgainstTheWorkArea) {
    const TRect work = Rect(0, 30, 1600, 1200);
    struct Case {
        int x, y, w, h;
        TPopupPos want;
    };
    const Case cases[] = {
        {100, 100, 200, 300, {100, 100}},     // fits
        {1500, 100, 200, 300, {1400, 100}},   // ends at the right edge
        {1550, 1100, 200, 300, {1400, 800}},  // bottom-right: left of and above
        {100, 1000, 200, 300, {100, 700}},    // opens above the point
        {-50, 10, 200, 100, {0, 30}},         // raised to the left and top
        {100, 100, 200, 1300, {100, 30}},     // too tall: above, then clamped to the top
    };
    for (const Case& c : cases) {
        TPopupPos p = PlacePopup(c.x, c.y, c.w, c.h, work);
        EXPECT_EQ(p.X, c.want.X) << c.x << "," << c.y;
        EXPECT_EQ(p.Y, c.want.Y) << c.x << "," << c.y;
    }
}

}  // namespace
