// Skin controls: layout arithmetic, colours, picture fitting, the bulb.
#include <gtest/gtest.h>

#include <cstdint>

#include "skin/skincontrols_layout.h"
#include "skin/skinengine.h"
#include "skin/skinimage.h"
#include "test_theme_fixture.h"

using namespace skin;

namespace {

// Tests the skin controls at three levels: layout and colour functions with literal numbers, then
// controls painted into off-screen shots whose pixels are sampled, and last a shown window fed
// with input events. The fixtures build the global Theme from a short INI text and PNG files
// written to a temporary folder, and free it afterwards. Controls read Theme while laying out and
// painting, so it is set up before them. INI colours are written RRGGBB while TColor keeps red in
// the low byte, so C0FFEE is compared as 0xEEFFC0.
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
    // The PNG is written before the theme loads from the same folder, and the factor is forced to
    // 1.0 so that the literal pixel numbers below hold.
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

// The arguments are enabled, pressed and hovered. Disabled beats pressed, and pressed beats
// hovered.
TEST_F(ControlLayout, LeafStatePrecedence) {
    EXPECT_EQ(LeafState(true, false, false), TSkinState::Normal);
    EXPECT_EQ(LeafState(true, false, true), TSkinState::Hover);
    EXPECT_EQ(LeafState(true, true, true), TSkinState::Down);
    EXPECT_EQ(LeafState(false, true, true), TSkinState::Disabled);
}

TEST_F(ControlLayout, ButtonCentresTextAloneOrWithItsGlyph) {
    // Caption 50 wide, line height 16, button 110 x 34.
    TButtonLayout alone = LayoutButton(110, 34, 50, 16, false, 0, 0);
    // The caption is centred both ways: (110 - 50) / 2 = 30 and (34 - 16) / 2 = 9.
    EXPECT_EQ(alone.TextX, 30);
    EXPECT_EQ(alone.TextY, 9);
    EXPECT_EQ(alone.GlyphRect.Width(), 0);
    EXPECT_EQ(alone.GlyphRect.Height(), 0);

    // A 36 x 18 glyph keeps its aspect at 18 high; the text starts 7 after it.
    const TSkinImage* g = Theme->Glyph("wide");
    ASSERT_NE(g, nullptr);
    TButtonLayout with = LayoutButton(110, 34, 50, 16, true, g->Width(), g->Height());
    // Glyph, gap and text are centred as one group: 36 + 7 + 50 = 93, and the 17 left over halves
    // to 8. The glyph then covers 8 to 44 and the text starts at 51.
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
    // The button and text sizes are already in scaled pixels, while 36 x 18 is the glyph's own
    // size. The slot height grows to 18 * 2 = 36, the width follows the aspect to 72, and the gap
    // doubles to 14.
    TButtonLayout l = LayoutButton(220, 68, 100, 32, true, 36, 18);
    EXPECT_EQ(l.GlyphRect.Height(), 36);
    EXPECT_EQ(l.GlyphRect.Width(), 72);
    EXPECT_EQ(l.TextX, l.GlyphRect.Right + 14);
}

TEST_F(ControlLayout, ButtonTextColourFallsBack) {
    // Hover without its own colour takes the normal one.
    EXPECT_EQ(ButtonTextColor(*Theme, "button", TSkinState::Hover), 0xEEFFC0u);
    EXPECT_EQ(ButtonTextColor(*Theme, "button", TSkinState::Normal), 0xEEFFC0u);
    // A part without text colours, and a missing part, give palette "ink".
    EXPECT_EQ(ButtonTextColor(*Theme, "plain", TSkinState::Hover), Theme->Color("ink"));
    EXPECT_EQ(ButtonTextColor(*Theme, "nosuch", TSkinState::Down), Theme->Color("ink"));
}

TEST_F(ControlLayout, IconRectIsFiftySixHundredthsOfTheShorterSide) {
    // The rest is halved and truncated: (40 - 17) / 2 = 11 and (30 - 17) / 2 = 6. Right and bottom
    // are exclusive, so 11 + 17 = 28.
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
    // Expected values have red in the low byte, so glyph.hover 654321 is wanted as 0x214365. The
    // part's normal glyph colour comes before the disabled fallback: "muted" is reached only when
    // the part sets no glyph colour.
    const Case cases[] = {
        {"muted", 0x0000FF, "glyphy", TSkinState::Hover, 0x808080},  // the name wins
        {"", 0x0000FF, "glyphy", TSkinState::Hover, 0x0000FF},       // then the explicit colour
        {"", clNone, "glyphy", TSkinState::Hover, 0x214365},         // then the part's state colour
        {"", clNone, "glyphy", TSkinState::Disabled, 0x563412},      // ... falling back to normal
        {"", clNone, "plain", TSkinState::Disabled, 0x808080},       // disabled: "muted"
        {"", clNone, "plain", TSkinState::Normal, 0xE0E0E0},         // else "ink"
        {"", clNone, "", TSkinState::Down, 0xE0E0E0},                // no part at all
        {"nosuch", clNone, "glyphy", TSkinState::Normal, clMagenta},  // unknown palette name
    };
    for (const Case& c : cases)
        EXPECT_EQ(IconButtonColor(*Theme, c.name, c.explicitColor, c.part, c.state), c.want)
            << c.name << "/" << c.part << "/" << static_cast<int>(c.state);
}

TEST(PictureFit, FitsCentresAndEnlarges) {
    // A square picture in a 100 x 50 box is limited by the height: 50 x 50, moved (100 - 50) / 2 =
    // 25 to the right. The size of the source does not matter, only its shape.
    EXPECT_EQ(FitPicture(100, 50, 200, 200), Rect(25, 0, 75, 50));
    EXPECT_EQ(FitPicture(100, 50, 20, 20), Rect(25, 0, 75, 50));
    EXPECT_EQ(FitPicture(100, 50, 400, 100), Rect(0, 12, 100, 37));  // 25 high
    // A picture with no width or height gives an empty rectangle; scaling by it would divide by
    // zero.
    EXPECT_EQ(FitPicture(100, 50, 0, 10).Width(), 0);
    EXPECT_EQ(FitPicture(100, 50, 10, 0).Height(), 0);
}

// --- bulb ---

std::uint64_t Fnv(const TWorkImage& img) {
    // Mixes the pixels row by row into one number by xor and multiplication; unsigned overflow
    // simply wraps. Position matters as well as colour. The value is only compared with others
    // from the same run, so no expected number has to be kept.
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
    // Without this the comparison could pass with no halo at all in the calm bulb.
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
    // Height is the line height plus padding: header 16 + 8 = 24, item 16 + 14 = 30. A separator
    // is 9 high.
    std::vector<int> h = {PopupItemHeight(TPopupItemKind::Header, line),
                          PopupItemHeight(TPopupItemKind::Item, line),
                          PopupItemHeight(TPopupItemKind::Separator, line),
                          PopupItemHeight(TPopupItemKind::Item, line)};
    EXPECT_EQ(h, (std::vector<int>{24, 30, 9, 30}));
    // With the list starting at 6 the rows cover 6 to 29, 30 to 59, 60 to 68 and 69 to 98. Headers
    // and separators are reported by index just like items; -1 means above or below the rows.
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
    // Only the padding scales, 14 * 1.5 = 21; the line height is passed in as measured.
    EXPECT_EQ(PopupItemHeight(TPopupItemKind::Item, line), 16 + 21);
    FreeTheme();
}

TEST(PopupRows, PlacementAgainstTheWorkArea) {
    const TRect work = Rect(0, 30, 1600, 1200);
    struct Case {
        int x, y, w, h;
        TPopupPos want;
    };
    // The two axes differ. A popup too far right slides left until it ends at the edge: 1500 + 200
    // passes 1600, so it starts at 1400. One too low flips above the point: 1000 + 300 passes
    // 1200, so it starts at 700. The clamp to the top comes after the flip: 100 - 1300 = -1200
    // becomes 30.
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

// --- the controls, painted into images ---

#include "skin/skincontrols.h"
#include "test_skincontrols_fixture.h"
#include "ui/form.h"

namespace {

// Makes the input and paint handlers public, so a test can call them directly without a shown
// window or real events.
template <class C>
struct Probe : C {
    using C::C;
    using C::MouseDown;
    using C::MouseEnter;
    using C::MouseLeave;
    using C::MouseUp;
    using C::Paint;
};

// Button backgrounds and borders are black and each text colour fills a single channel, so a pixel
// tells by itself whether it belongs to background, button text, ink or muted.
constexpr const char* kPaintIni = R"(
[palette]
ink=00FF00
muted=0000FF
panel=000000
bg=000000

[glyphs]
wide=wide.png
dot=dot.png

[part:panel]
mode=solid
fill=203040

[part:button]
bg=000000
border=000000
text=FF0000

[part:iconbutton]
bg=000000
border=000000
)";

class ControlPaint : public ::testing::Test {
protected:
    // The GUI check stands first and can end SetUp by skipping, which leaves form_ null. The theme
    // is ready before any control is made; the bulb, for one, takes its colour from it at
    // construction.
    void SetUp() override {
        SC_REQUIRE_GUI();
        FreeTheme();
        skintest::WritePng(dir_ / "glyphs/wide.png", 36, 18, [](int, int) { return 0xFFFFFFFFu; });
        skintest::WritePng(dir_ / "glyphs/dot.png", 8, 8, [](int, int) { return 0xFFFFFFFFu; });
        // Pixel values are red, green, blue, alpha from the top byte down: 0xFF0000FF is opaque
        // red and is later compared as the colour 0x0000FF.
        skintest::WritePng(dir_ / "big.png", 200, 200, [](int, int) { return 0xFF0000FFu; });
        skintest::WritePng(dir_ / "small.png", 20, 20, [](int, int) { return 0x00FF00FFu; });
        InitTheme("");
        Theme->LoadFromText(dir_.Path(), kPaintIni);
        Theme->ScaleFactor = 1.0;
        form_ = std::make_unique<ui::Form>();
    }
    void TearDown() override {
        // The form goes first, while the theme its controls read still exists.
        form_.reset();
        FreeTheme();
    }
    // Puts the control on the form, which these tests do not show: they size the control here and
    // paint it through PaintInto.
    template <class C>
    Probe<C>* Make(int w, int h) {
        auto* c = new Probe<C>(form_.get());
        c->SetBounds(0, 0, w, h);
        return c;
    }
    template <class C>
    void PaintInto(Probe<C>* c, sctest::Shot& shot) {
        shot.Paint([&](ui::Canvas& canvas) { c->Paint(canvas); });
    }

    skintest::TempDir dir_;
    std::unique_ptr<ui::Form> form_;
};

bool IsBlack(TColor c) {
    return c == 0;
}
// Smoothed text over black yields darker shades of its own colour, so red may vary, but green and
// blue must be exactly 0. The limit of 60 ignores faint edges.
bool Reddish(TColor c) {
    return Red(c) > 60 && Green(c) == 0 && Blue(c) == 0;
}

TEST_F(ControlPaint, LeafStatesFollowTheMouse) {
    auto* b = Make<TSkinButton>(110, 34);
    EXPECT_EQ(b->State(), TSkinState::Normal);
    b->MouseEnter();
    EXPECT_EQ(b->State(), TSkinState::Hover);
    b->MouseDown(ui::MouseButton::Right, ui::ShiftState::Right, 5, 5);
    EXPECT_EQ(b->State(), TSkinState::Hover);  // only the left button presses
    b->MouseDown(ui::MouseButton::Left, ui::ShiftState::Left, 5, 5);
    EXPECT_EQ(b->State(), TSkinState::Down);
    // Pressed and hovered are kept separately: a release falls back to Hover because the pointer
    // is still inside, while the leave below clears both at once.
    b->MouseUp(ui::MouseButton::Left, ui::ShiftState::None, 5, 5);
    EXPECT_EQ(b->State(), TSkinState::Hover);
    b->MouseDown(ui::MouseButton::Left, ui::ShiftState::Left, 5, 5);
    b->MouseLeave();  // pressed and moved out: back to normal
    EXPECT_FALSE(b->Pressed());
    EXPECT_FALSE(b->Hovered());
    EXPECT_EQ(b->State(), TSkinState::Normal);
    b->MouseEnter();
    b->SetEnabled(false);
    EXPECT_EQ(b->State(), TSkinState::Disabled);
}

TEST_F(ControlPaint, PressAndLeaveLooksLikeNormal) {
    auto* fresh = Make<TSkinButton>(110, 34);
    auto* used = Make<TSkinButton>(110, 34);
    for (auto* b : {fresh, used}) b->SetCaption("Изпрати");
    // Use a part whose states differ so a stale state would show.
    Theme->LoadFromText(dir_.Path(), std::string(kPaintIni) + R"(
[part:stateful]
bg=000000
bg.hover=404040
bg.down=808080
border=000000
text=FF0000
)");
    for (auto* b : {fresh, used}) b->SetPartName("stateful");
    sctest::Shot before(110, 34), down(110, 34), after(110, 34);
    PaintInto(fresh, before);
    used->MouseEnter();
    used->MouseDown(ui::MouseButton::Left, ui::ShiftState::Left, 3, 3);
    PaintInto(used, down);
    // Proves that the pressed look was really painted; otherwise the last comparison would pass
    // for a button that ignores its state.
    EXPECT_FALSE(down.SameAs(before));
    used->MouseLeave();
    PaintInto(used, after);
    EXPECT_TRUE(after.SameAs(before));
}

TEST_F(ControlPaint, ButtonGlyphThenTextSevenPixelsLater) {
    auto* b = Make<TSkinButton>(160, 34);
    b->SetCaption("Ок");
    b->SetGlyphName("wide");
    const TButtonLayout l = b->Layout();
    ASSERT_EQ(l.GlyphRect.Width(), 36);
    ASSERT_EQ(l.GlyphRect.Height(), 18);
    ASSERT_EQ(l.TextX, l.GlyphRect.Right + 7);
    sctest::Shot shot(160, 34);
    PaintInto(b, shot);
    // The glyph is tinted in the text colour, the gap is empty, text follows.
    EXPECT_EQ(shot.At(l.GlyphRect.Left + 1, l.GlyphRect.Top + 1), 0x0000FFu);
    EXPECT_TRUE(shot.All(Rect(0, 0, l.GlyphRect.Left, 34), IsBlack));
    EXPECT_TRUE(shot.All(Rect(l.GlyphRect.Right, 0, l.TextX, 34), IsBlack));
    EXPECT_TRUE(shot.Any(Rect(l.TextX, 0, 160, 34), Reddish));

    // Hovered: the part has only a normal text colour, which stays.
    b->MouseEnter();
    sctest::Shot hover(160, 34);
    PaintInto(b, hover);
    EXPECT_EQ(hover.At(l.GlyphRect.Left + 1, l.GlyphRect.Top + 1), 0x0000FFu);

    // Own colours: the white glyph shows white.
    b->GlyphOwnColors = true;
    b->SetGlyphName("dot");  // clears the cache
    b->SetGlyphName("wide");
    sctest::Shot own(160, 34);
    PaintInto(b, own);
    EXPECT_EQ(own.At(l.GlyphRect.Left + 1, l.GlyphRect.Top + 1), 0xFFFFFFu);
}

TEST_F(ControlPaint, ButtonWithoutGlyphCentresItsCaption) {
    auto* b = Make<TSkinButton>(200, 34);
    b->SetCaption("Вход");
    ui::Canvas& m = ui::MeasureCanvas();
    // Must be the font the button paints its caption with, bold at the base size, or the measured
    // width would not match.
    m.Font = SkinFont(Theme->BaseSize, true, 0);
    const int tw = m.TextWidth("Вход");
    const TButtonLayout l = b->Layout();
    EXPECT_EQ(l.TextX, (200 - tw) / 2);
    EXPECT_EQ(l.GlyphRect.Width(), 0);
    sctest::Shot shot(200, 34);
    PaintInto(b, shot);
    // One column is spared on the left and two on the right, as smoothed letters may reach
    // slightly past their measured width.
    EXPECT_TRUE(shot.All(Rect(0, 0, l.TextX - 1, 34), IsBlack));
    EXPECT_TRUE(shot.All(Rect(l.TextX + tw + 2, 0, 200, 34), IsBlack));
    EXPECT_TRUE(shot.Any(Rect(l.TextX, 0, l.TextX + tw, 34), Reddish));
}

TEST_F(ControlPaint, SettersClearTheCacheWhereTheLookChanges) {
    auto* b = Make<TSkinButton>(110, 34);
    sctest::Shot shot(110, 34);
    PaintInto(b, shot);
    // Painting is what fills the cache; if it were not valid here, the checks below would prove
    // nothing.
    ASSERT_TRUE(b->Cache().Valid);
    b->SetCaption("Текст");  // the caption is not cached
    EXPECT_TRUE(b->Cache().Valid);
    b->SetPartName("button");  // unchanged: nothing happens
    EXPECT_TRUE(b->Cache().Valid);
    b->SetPartName("button.primary");
    EXPECT_FALSE(b->Cache().Valid);

    auto* i = Make<TSkinIconButton>(34, 34);
    PaintInto(i, shot);
    ASSERT_TRUE(i->Cache().Valid);
    i->SetGlyphColorName("muted");
    EXPECT_FALSE(i->Cache().Valid);

    auto* p = new TSkinPanel(form_.get());
    p->SetBounds(0, 0, 10, 10);
    p->SetBackdrop(0x123456);
    EXPECT_FALSE(p->Cache().Valid);
}

TEST_F(ControlPaint, IconButtonDisabledIsMutedAndSized) {
    auto* b = Make<TSkinIconButton>(40, 30);
    b->SetGlyphName("dot");
    b->SetEnabled(false);
    EXPECT_EQ(b->IconColor(), 0xFF0000u);  // palette "muted" (0000FF)
    sctest::Shot shot(40, 30);
    PaintInto(b, shot);
    // 17 x 17 at 11, 6.
    EXPECT_EQ(shot.At(11, 6), 0xFF0000u);
    EXPECT_EQ(shot.At(27, 22), 0xFF0000u);
    EXPECT_EQ(shot.At(10, 6), 0u);
    EXPECT_EQ(shot.At(11, 5), 0u);
    EXPECT_EQ(shot.At(28, 22), 0u);
    EXPECT_EQ(shot.At(27, 23), 0u);
    b->SetEnabled(true);
    EXPECT_EQ(b->IconColor(), 0x00FF00u);  // palette "ink"
}

TEST_F(ControlPaint, PictureFitsAndTracksItsCache) {
    auto* p = Make<TSkinPicture>(100, 50);
    p->SetBackdrop(0x000000);
    p->SetImageName("big.png");
    sctest::Shot big(100, 50, 0xFFFFFF);
    PaintInto(p, big);
    EXPECT_TRUE(p->CacheValid());
    EXPECT_EQ(big.At(25, 0), 0x0000FFu);
    EXPECT_EQ(big.At(74, 49), 0x0000FFu);
    EXPECT_EQ(big.At(24, 25), 0u);
    EXPECT_EQ(big.At(75, 25), 0u);

    p->SetImageName("small.png");  // enlarged to 50 x 50 too
    EXPECT_FALSE(p->CacheValid());
    sctest::Shot small(100, 50, 0xFFFFFF);
    PaintInto(p, small);
    EXPECT_EQ(small.At(25, 0), 0x00FF00u);
    EXPECT_EQ(small.At(74, 49), 0x00FF00u);
    EXPECT_EQ(small.At(24, 25), 0u);

    // clNone as backdrop paints white; a missing image shows only the backdrop.
    p->SetBackdrop(clNone);
    p->SetImageName("nosuch.png");
    sctest::Shot none(100, 50, 0x000000);
    PaintInto(p, none);
    EXPECT_TRUE(none.All(Rect(0, 0, 100, 50), [](TColor c) { return c == 0xFFFFFF; }));
}

TEST_F(ControlPaint, PictureIsComposedAtTheWindowsDeviceScale) {
    // One-pixel stripes: sharp only when drawn pixel for pixel.
    skintest::WritePng(dir_ / "stripes.png", 100, 100,
                       [](int x, int) { return x % 2 ? 0xFFFFFFFFu : 0x000000FFu; });
    auto* p = Make<TSkinPicture>(100, 50);  // the picture 50 x 50 at 25, 0
    p->SetBackdrop(0x808080);
    p->SetImageName("stripes.png");
    for (double scale : {2.0, 1.0, 2.0}) {  // and back: the cache follows the scale
        SCOPED_TRACE(scale);
        const int ds = static_cast<int>(scale);
        sctest::Shot shot(100 * ds, 50 * ds);
        shot.SetDeviceScale(scale);
        PaintInto(p, shot);
        // At scale 2 the slot of 50 units is 100 device pixels, one per source column. Sample 60
        // is source column 10, even and black; 61 is column 11, odd and white. At scale 1 each
        // pixel covers two columns, so both samples are the same mix.
        const TColor a = shot.At(25 * ds + 10, 20), b = shot.At(25 * ds + 11, 20);
        if (ds == 2) {
            EXPECT_EQ(a, 0x000000u);
            EXPECT_EQ(b, 0xFFFFFFu);
        } else {
            EXPECT_EQ(a, b);  // averaged at 1x
        }
        EXPECT_EQ(shot.At(0, 0), 0x808080u);
    }
}

TEST_F(ControlPaint, PanelWithoutPartShowsItsBackdrop) {
    auto* p = Make<TSkinPanel>(30, 20);
    sctest::Shot withPart(30, 20);
    PaintInto(p, withPart);
    EXPECT_EQ(withPart.At(15, 10), 0x403020u);  // the solid "panel" part
    p->SetPartName("");
    p->SetBackdrop(0x112233);
    sctest::Shot plain(30, 20);
    PaintInto(p, plain);
    EXPECT_TRUE(plain.All(Rect(0, 0, 30, 20), [](TColor c) { return c == 0x112233; }));
}

TEST_F(ControlPaint, LabelFontsAndColours) {
    auto* l = Make<TSkinLabel>(200, 30);
    l->StyleName = "h";
    l->Bold = true;
    ui::Font f = l->LabelFont();
    EXPECT_EQ(f.Size, Theme->HeadingSize);
    EXPECT_TRUE(f.Bold);
    l->StyleName = "small";
    EXPECT_EQ(l->LabelFont().Size, Theme->SmallSize);
    l->StyleName = "heading";  // anything else: the base size
    l->Bold = false;
    EXPECT_EQ(l->LabelFont().Size, Theme->BaseSize);
    EXPECT_FALSE(l->LabelFont().Bold);
    EXPECT_EQ(l->LabelFont().Color, 0x00FF00u);
    l->SetColorName("nosuch");
    EXPECT_EQ(l->LabelFont().Color, clMagenta);
}

TEST_F(ControlPaint, LabelAlignsOneLineOrWraps) {
    auto* l = Make<TSkinLabel>(200, 60);
    l->SetCaption("Дума");
    auto inkish = [](TColor c) { return Green(c) > 60 && Red(c) == 0; };
    l->Alignment = ui::TextAlign::Right;
    sctest::Shot right(200, 60);
    PaintInto(l, right);
    EXPECT_TRUE(right.Any(Rect(190, 0, 200, 60), inkish));
    EXPECT_TRUE(right.All(Rect(0, 0, 100, 60), IsBlack));
    l->Alignment = ui::TextAlign::Center;
    sctest::Shot centre(200, 60);
    PaintInto(l, centre);
    EXPECT_TRUE(centre.All(Rect(0, 0, 70, 60), IsBlack));
    EXPECT_TRUE(centre.All(Rect(130, 0, 200, 60), IsBlack));
    // Wrapped: two words that do not fit on one line of 60 take two lines.
    l->SetCaption("Първата Втората");
    l->Alignment = ui::TextAlign::Left;
    l->WordWrap = true;
    l->SetWidth(70);
    sctest::Shot wrapped(70, 60);
    PaintInto(l, wrapped);
    ui::Canvas& m = ui::MeasureCanvas();
    m.Font = l->LabelFont();
    // The sample has a tall capital and descenders, giving the full line height that splits the
    // shot into rows.
    const int lh = m.TextHeight("Ащj");
    EXPECT_TRUE(wrapped.Any(Rect(0, 0, 70, lh), inkish));
    EXPECT_TRUE(wrapped.Any(Rect(0, lh, 70, 2 * lh), inkish));
}

TEST_F(ControlPaint, BulbPaintsTheRenderedBulb) {
    Theme->FieldBg = 0x140F0B;
    // Made without the Make helper, which would set bounds and hide the default width. The field
    // colour is set first because the bulb takes it over when it is created.
    auto* b = new Probe<TSkinBulb>(form_.get());
    EXPECT_EQ(b->Width(), 24);
    EXPECT_EQ(b->BulbColor(), 0x140F0Bu);
    EXPECT_EQ(b->Color(), 0x140F0Bu);
    b->MouseEnter();
    EXPECT_TRUE(b->Hovered());
    sctest::Shot shot(24, 24, 0xFFFFFF);
    PaintInto(b, shot);
    TWorkImage want = NewSolidImage(24, 24, 0x140F0B);
    RenderBulb(want, 0x140F0B, true);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            ASSERT_EQ(shot.At(x, y), want.PixelColor(x, y)) << x << "," << y;
    b->SetBulbColor(0x000000);
    EXPECT_EQ(b->Color(), 0u);
    b->MouseLeave();
    EXPECT_FALSE(b->Hovered());
}

TEST_F(ControlPaint, NothingPaintsWithoutTheme) {
    auto* b = Make<TSkinButton>(50, 20);
    b->SetCaption("Х");
    FreeTheme();
    // The theme is gone while the control lives on, so painting must do nothing. The unusual fill
    // colour shows up even one touched pixel.
    sctest::Shot shot(50, 20, 0x010203);
    PaintInto(b, shot);
    EXPECT_TRUE(shot.All(Rect(0, 0, 50, 20), [](TColor c) { return c == 0x010203; }));
}

}  // namespace

// --- the controls in a shown window, driven by real input events ---

#include "ui/native.h"
#include "ui/testing.h"

namespace {

class ControlEvents : public ControlPaint {
protected:
    void SetUp() override {
        ControlPaint::SetUp();
        // A skip inside the base SetUp only returns from that function, so it has to be looked for
        // again before form_ is used.
        if (IsSkipped()) return;
        panel_ = new TSkinPanel(form_.get());
        panel_->SetBounds(0, 0, 300, 100);
        form_->SetBounds(100, 100, 300, 100);
        button_ = new TSkinButton(panel_);
        button_->SetBounds(10, 10, 110, 34);
        button_->SetCaption("Вход");
        // Captures the fixture, which outlives the button: TearDown destroys the form first.
        button_->OnClick = [this](ui::Control*) { ++clicks_; };
        ASSERT_TRUE(ui::testing::ShowAndWait(*form_));
    }
    TSkinPanel* panel_ = nullptr;
    TSkinButton* button_ = nullptr;
    int clicks_ = 0;
};

TEST_F(ControlEvents, HoverPressLeaveAndClick) {
    ui::testing::MouseMove(*button_, 5, 5);
    EXPECT_TRUE(button_->Hovered());
    ui::testing::MouseDown(*button_, ui::MouseButton::Left, 5, 5);
    EXPECT_EQ(button_->State(), TSkinState::Down);
    // Dragged out over the panel: the leave clears the press.
    ui::testing::MouseMove(*panel_, 250, 80, ui::ShiftState::Left);
    EXPECT_FALSE(button_->Hovered());
    EXPECT_FALSE(button_->Pressed());
    // The release arrives at the panel, so the press started on the button must not count as a
    // click.
    ui::testing::MouseUp(*panel_, ui::MouseButton::Left, 250, 80);
    EXPECT_EQ(clicks_, 0);
    ui::testing::Click(*button_, 20, 20);
    EXPECT_EQ(clicks_, 1);
    EXPECT_EQ(button_->State(), TSkinState::Hover);
}

TEST_F(ControlEvents, BulbLightsUpUnderThePointer) {
    auto* bulb = new TSkinBulb(panel_);
    bulb->SetBounds(200, 10, 24, 24);
    // A control added to a form already on screen may get its native window only later, and the
    // events need one.
    ASSERT_TRUE(ui::testing::RunUntil([&] { return ui::NativeWindow(*bulb) != nullptr; }));
    ui::testing::Enter(*bulb, 5, 5);
    EXPECT_TRUE(bulb->Hovered());
    ui::testing::Leave(*bulb);
    EXPECT_FALSE(bulb->Hovered());
}

TEST_F(ControlEvents, DisabledButtonTakesNoInput) {
    button_->SetEnabled(false);
    ui::testing::Click(*button_, 20, 20);
    EXPECT_EQ(clicks_, 0);
    EXPECT_FALSE(button_->Pressed());
    EXPECT_EQ(button_->State(), TSkinState::Disabled);
}

}  // namespace
