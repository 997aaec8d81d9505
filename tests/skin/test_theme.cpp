// Reading theme.ini and the theme's look-ups.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <functional>

#include "skin/nativestyle.h"
#include "skin/skinengine.h"
#include "skin/skinfonts.h"
#include "support/scopedlocale.h"
#include "test_theme_fixture.h"

using namespace skin;
using skintest::TempDir;

namespace {

// Written as RGBToColor(r, g, b); the tests below spell the same colour 00ff00 in theme.ini.
constexpr TColor kGreen = RGBToColor(0x00, 0xFF, 0x00);

// Gives each test its own HOME, theme directory and theme. Members are destroyed in reverse order,
// so the theme goes first, then the directory it was loaded from, then the temporary HOME.
class ThemeFile : public ::testing::Test {
protected:
    // Writes theme.ini and loads the directory into a fresh theme.
    TSkinTheme& Load(const std::string& ini) {
        // The ini must be on disk before LoadFromDir runs. Tests whose ini names pictures write
        // those with Png() before they call Load().
        dir_.Write("theme.ini", ini);
        // A second Load() in the same test destroys the previous theme, so references, parts and
        // images taken from the first one must not be used after it.
        theme_ = std::make_unique<TSkinTheme>();
        theme_->LoadFromDir(dir_.Path());
        return *theme_;
    }
    void Png(const std::string& rel, std::uint32_t rgba, int w = 2, int h = 2) {
        // The colour is packed as 0xRRGGBBAA: 0x102030FF is an opaque pixel with red 0x10, green
        // 0x20 and blue 0x30. The lambda ignores the coordinates, so every pixel is the same.
        skintest::WritePng(dir_ / rel, w, h, [=](int, int) { return rgba; });
    }

    skintest::ScopedHome home_;  // font installation must not touch the real HOME
    TempDir dir_;
    std::unique_ptr<TSkinTheme> theme_;
};

TEST(ThemeDefaults, WithoutThemeDirectoryEveryLookupFallsBack) {
    TSkinTheme t;
    // The empty name is an ordinary miss here, with the same answer as a name that no palette
    // gives.
    for (const char* name : {"bg", "ink", "accent", "inset", ""})
        EXPECT_EQ(t.Color(name), clMagenta);
    EXPECT_EQ(t.Part("panel"), nullptr);
    EXPECT_EQ(t.Part("button"), nullptr);
    EXPECT_EQ(t.Glyph("send"), nullptr);
    EXPECT_EQ(t.Image("scales2.png"), nullptr);
    EXPECT_EQ(t.FontFamily, "default");
    EXPECT_EQ(t.BaseSize, 12);
    EXPECT_EQ(t.SmallSize, 10);
    EXPECT_EQ(t.HeadingSize, 13);
    EXPECT_EQ(t.FieldHeight, 38);
    EXPECT_EQ(t.FieldPadX, 10);
    EXPECT_EQ(t.FieldFontSize, 12);
    EXPECT_EQ(t.FieldBg, clMagenta);
    EXPECT_EQ(t.FieldText, clMagenta);
    EXPECT_EQ(t.ScaleFactor, 1.0);
    EXPECT_FALSE(t.FontsInstalled);
    EXPECT_EQ(t.PartTextColor("button", TSkinState::Hover), clNone);
    // Starts at 0 so the check after the call shows that PartGlyphColor writes clNone even when it
    // returns false.
    TColor c = 0;
    EXPECT_FALSE(t.PartGlyphColor("button", TSkinState::Normal, c));
    EXPECT_EQ(c, clNone);
}

TEST(ThemeDefaults, InitThemeWithoutDirectoryStillCreatesTheTheme) {
    // The theme is a process-wide global that an earlier test may have left behind, so the test
    // first brings it to the "no theme" state.
    FreeTheme();
    EXPECT_EQ(ScalePx(7), 7);  // no theme: unscaled
    InitTheme("");
    ASSERT_NE(Theme, nullptr);
    EXPECT_EQ(Theme->Dir, "");
    EXPECT_EQ(Theme->Color("bg"), clMagenta);
    // ScalePx reads the factor from the global theme at call time: 7 stays 7 without a theme and
    // becomes 7 * 2.0 = 14 here.
    Theme->ScaleFactor = 2.0;
    EXPECT_EQ(ScalePx(7), 14);
    // A second InitTheme keeps the existing object. Code holding the Theme pointer stays valid
    // until FreeTheme, which also sets the pointer back to null.
    TSkinTheme* same = Theme;
    InitTheme("");
    EXPECT_EQ(Theme, same);
    FreeTheme();
    EXPECT_EQ(Theme, nullptr);
}

// Look-ups made before a theme is loaded, or after it is freed, answer as an
// empty theme does: magenta for every name, no parts, the default sizes.
TEST(ThemeDefaults, LookupsWithoutALoadedThemeAnswerAsAnEmptyTheme) {
    FreeTheme();
    EXPECT_FALSE(ThemeLoaded());
    for (const char* name : {"bg", "ink", "warn", "no-such-name", ""})
        EXPECT_EQ(PaletteColor(name), clMagenta) << name;
    // CurrentTheme() returns a reference, so it needs an object to refer to even when the global
    // pointer is null. These checks compare that object with a freshly constructed theme.
    const TSkinTheme& t = CurrentTheme();
    EXPECT_EQ(t.Part("button"), nullptr);
    EXPECT_EQ(t.Glyph("send"), nullptr);
    EXPECT_EQ(CurrentTheme().Image("theme.ini"), nullptr);
    EXPECT_EQ(t.FontFamily, "default");
    EXPECT_EQ(t.BaseSize, 12);
    EXPECT_EQ(t.SmallSize, 10);
    EXPECT_EQ(t.HeadingSize, 13);
    EXPECT_EQ(t.FieldHeight, 38);
    EXPECT_EQ(t.FieldPadX, 10);
    EXPECT_EQ(t.FieldBg, clMagenta);

    InitTheme("");
    EXPECT_TRUE(ThemeLoaded());
    // Once a theme exists, CurrentTheme() is the global object itself and not a copy, so changes
    // made through Theme show in both.
    EXPECT_EQ(&CurrentTheme(), Theme);
    FreeTheme();
    EXPECT_FALSE(ThemeLoaded());
}

TEST_F(ThemeFile, MissingTheIniFileReadsAsEmpty) {
    TSkinTheme t;
    // The directory exists but holds no theme.ini. The load then keeps the defaults, yet still
    // records the directory, with the trailing slash removed.
    t.LoadFromDir(dir_.Path() + "/");
    EXPECT_EQ(t.Dir, dir_.Path());
    EXPECT_EQ(t.Color("bg"), clMagenta);
    EXPECT_EQ(t.BaseSize, 12);
    EXPECT_EQ(t.FieldBg, clMagenta);
}

TEST(ThemeScale, RoundsHalvesToEven) {
    TSkinTheme t;
    t.ScaleFactor = 1.5;
    // At factor 1.5 the odd inputs land exactly on a half: 5 gives 7.5 and goes to 8, 7 gives 10.5
    // and goes to 10, 1 gives 1.5 and goes to 2, 3 gives 4.5 and goes to 4. Negative values mirror
    // the positive ones, and 10 gives exactly 15 with nothing to round.
    struct {
        int n, expected;
    } cases[] = {{5, 8}, {7, 10}, {1, 2}, {3, 4}, {0, 0}, {-5, -8}, {-7, -10}, {10, 15}};
    for (auto c : cases) EXPECT_EQ(t.Scale(c.n), c.expected) << c.n;
    t.ScaleFactor = 1.0;
    // The largest int must come back unchanged at factor 1.0, so the clamp must not cut off a
    // value that still fits.
    EXPECT_EQ(t.Scale(INT_MAX), INT_MAX);
    t.ScaleFactor = 2.0;
    EXPECT_EQ(t.Scale(INT_MAX), INT_MAX);  // saturates instead of overflowing
}

TEST(ThemeScale, FactorFromScreenResolutionIsNeverBelowOne) {
    // The factor is the resolution divided by 96, raised to at least 1.0: 144 / 96 = 1.5, while 72
    // / 96 = 0.75 becomes 1.0. Zero and negative readings end at 1.0 too.
    EXPECT_EQ(TSkinTheme::FactorForPpi(72), 1.0);
    EXPECT_EQ(TSkinTheme::FactorForPpi(96), 1.0);
    EXPECT_EQ(TSkinTheme::FactorForPpi(144), 1.5);
    EXPECT_EQ(TSkinTheme::FactorForPpi(-1), 1.0);  // Xvfb reports -1
    EXPECT_EQ(TSkinTheme::FactorForPpi(0), 1.0);
}

TEST_F(ThemeFile, PaletteKeepsOnlySixHexDigits) {
    // Each rejected entry breaks the rule in one way: a leading #, five digits, seven digits, and
    // a G among the digits. A rejected entry acts as if it were not in the file.
    TSkinTheme& t = Load(
        "[palette]\n"
        "Bg = 0F1419\n"
        "hash = #0F1419\n"
        "short = 0F141\n"
        "long = 0F14190\n"
        "nothex = 0G1419\n"
        "blanks =   a0b0c0  \n"
        "inset=101820\n");
    // Names match without regard to case, and blanks around the name are ignored in the file as
    // well as in the look-up.
    EXPECT_EQ(t.Color("bg"), RGBToColor(0x0F, 0x14, 0x19));
    EXPECT_EQ(t.Color("BG"), RGBToColor(0x0F, 0x14, 0x19));
    EXPECT_EQ(t.Color(" bg "), RGBToColor(0x0F, 0x14, 0x19));
    EXPECT_EQ(t.Color("blanks"), RGBToColor(0xA0, 0xB0, 0xC0));
    // "ink" is not in the file at all, so it shows that a rejected entry and an absent one give
    // the same answer.
    for (const char* skipped : {"hash", "short", "long", "nothex", "ink"})
        EXPECT_EQ(t.Color(skipped), clMagenta) << skipped;
    EXPECT_EQ(t.FieldBg, RGBToColor(0x10, 0x18, 0x20));  // default "inset"
    EXPECT_EQ(t.FieldText, clMagenta);                   // "ink" is missing
}

TEST_F(ThemeFile, ColorValuesArePaletteNamesOrSixHexDigits) {
    TSkinTheme& t = Load("[palette]\nbg=000000\nabcdef=111111\n");
    // Blanks around a value are trimmed, but a blank inside is not: "00 ff0" has six characters
    // and still fails. Palette names are tried before hex, which is why "abcdef" gives 111111 and
    // not the colour it spells.
    struct {
        const char* value;
        TColor expected;
    } cases[] = {
        {"00ff00", kGreen},
        {"00FF00", kGreen},
        {"  00ff00 ", kGreen},
        {"abcdef", RGBToColor(0x11, 0x11, 0x11)},  // a palette name wins over hex
        {"#00ff00", clMagenta},
        {"00 ff0", clMagenta},
        {"00ff0g", clMagenta},
        {"nosuch", clMagenta},
        {"", clMagenta},
    };
    for (auto c : cases) EXPECT_EQ(t.Color(c.value), c.expected) << c.value;
    // ParseColor lets the caller choose the answer for an unusable value, where Color always gives
    // clMagenta.
    EXPECT_EQ(t.ParseColor("nosuch", clNone), clNone);
    // The palette's black is the value 0, so a found colour must not be mistaken for a failed
    // look-up.
    EXPECT_EQ(t.ParseColor("BG", clNone), 0u);
}

TEST_F(ThemeFile, FontsAndFieldsWithTheirDefaults) {
    // Each key here is a good value, an unusable one or an empty one. A bad or empty value costs
    // only its own key, which falls back to its default while the rest of the section is still
    // read.
    TSkinTheme& t = Load(
        "[palette]\ninset=010203\nink=0a0b0c\naccent=ff0000\n"
        "[fonts]\nfamily=Inter\nregular= \nbase=14\nsmall=x\nh=\n"
        "[fields]\nbg=#123456\ntext=accent\nheight=40\npadx=abc\n");
    EXPECT_EQ(t.FontFamily, "Inter");
    EXPECT_EQ(t.BaseSize, 14);
    EXPECT_EQ(t.SmallSize, 10);                 // not an integer
    EXPECT_EQ(t.HeadingSize, 13);               // empty
    EXPECT_EQ(t.FieldBg, RGBToColor(1, 2, 3));  // unusable value: palette "inset"
    // "accent" is a palette name, so the field colours go through the same name-or-hex look-up as
    // the part colours.
    EXPECT_EQ(t.FieldText, RGBToColor(0xFF, 0, 0));
    EXPECT_EQ(t.FieldHeight, 40);
    // No fontsize key is given, so the field takes the loaded base of 14 and not the built-in 12.
    // The base must therefore be known before this default is chosen.
    EXPECT_EQ(t.FieldFontSize, 14);  // follows the base size
    EXPECT_EQ(t.FieldPadX, 10);
    // Loading does not install fonts; that is the separate InstallFonts step.
    EXPECT_FALSE(t.FontsInstalled);

    // Without a [fields] section the colours come from the palette entries "inset" and "ink". This
    // load destroys the theme behind t, so only u is used from here on.
    TSkinTheme& u = Load("[palette]\ninset=010203\nink=0a0b0c\n");
    EXPECT_EQ(u.FieldBg, RGBToColor(1, 2, 3));
    EXPECT_EQ(u.FieldText, RGBToColor(0x0A, 0x0B, 0x0C));
}

TEST_F(ThemeFile, PartSectionsNeedTheLowerCasePrefix) {
    // The prefix "part:" is compared exactly, but the name after it is lower-cased:
    // "Button.Primary" is stored as "button.primary" and found in any case.
    TSkinTheme& t = Load(
        "[Part:capital]\nbg=00ff00\n"
        "[part:Button.Primary]\nbg=00ff00\n"
        "[PART:upper]\nbg=00ff00\n"
        "[part:twice]\nradius=3\n"
        "[part:twice]\nradius=5\n"
        "[parts:other]\nbg=00ff00\n");
    EXPECT_EQ(t.Part("capital"), nullptr);
    EXPECT_EQ(t.Part("upper"), nullptr);
    // This is the name a reader would produce if it matched only "part" and forgot the colon.
    EXPECT_EQ(t.Part("s:other"), nullptr);
    ASSERT_NE(t.Part("button.primary"), nullptr);
    EXPECT_EQ(t.Part("BUTTON.PRIMARY"), t.Part("button.primary"));
    ASSERT_NE(t.Part("twice"), nullptr);
    EXPECT_EQ(t.Part("twice")->Radius, 3);  // the first section wins
}

TEST_F(ThemeFile, PartDefaultsWhenNoKeyIsGiven) {
    // The part belongs to the theme held by the fixture, so the pointer stays valid after this
    // statement and until the next Load().
    const TSkinPart* p = Load("[part:bare]\n").Part("bare");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Mode, TSkinMode::NineSlice);
    EXPECT_EQ(p->Margins, (TMargins{0, 0, 0, 0}));
    EXPECT_FALSE(p->HasFill);
    EXPECT_EQ(p->Radius, 0);
    // The border width starts at 1 while the radius and margins start at 0.
    EXPECT_EQ(p->BorderWidth, 1);
    for (int s = 0; s < kStateCount; ++s) {
        EXPECT_EQ(p->Images[s], nullptr);
        EXPECT_FALSE(p->TextColors.Set[s] || p->BgColors.Set[s] || p->BorderColors.Set[s] ||
                     p->GlyphColors.Set[s]);
        // An unset colour holds 0, which is also black, so the Set flag is the only way to tell
        // whether the theme gave a colour.
        EXPECT_EQ(p->BgColors.Value[s], 0u);
    }
    EXPECT_FALSE(p->IsVector());
}

TEST_F(ThemeFile, ModesByKeyword) {
    // The keyword is matched after blanks and a "; comment" are cut off, and in any case. An
    // unknown word such as "wobble" gives the default mode and does not drop the part.
    TSkinTheme& t = Load(
        "[part:a]\nmode=solid\n[part:b]\nmode= Stretch ; comment\n[part:c]\nmode=tile\n"
        "[part:d]\nmode=TILEH\n[part:e]\nmode=tilev\n[part:f]\nmode=center\n"
        "[part:g]\nmode=nineslice\n[part:h]\nmode=wobble\n");
    const std::pair<const char*, TSkinMode> cases[] = {
        {"a", TSkinMode::Solid},     {"b", TSkinMode::Stretch},  {"c", TSkinMode::Tile},
        {"d", TSkinMode::TileH},     {"e", TSkinMode::TileV},    {"f", TSkinMode::Center},
        {"g", TSkinMode::NineSlice}, {"h", TSkinMode::NineSlice}};
    for (auto [name, mode] : cases) {
        ASSERT_NE(t.Part(name), nullptr) << name;
        EXPECT_EQ(t.Part(name)->Mode, mode) << name;
    }
}

TEST_F(ThemeFile, PartsInheritingFromEachOtherEndWithTheDefaults) {
    // Two loops: a and b name each other, and c names itself in another case. Following "inherit"
    // must stop in both, and a key found nowhere on the way gets its default.
    TSkinTheme& t = Load(
        "[part:a]\ninherit=b\n"
        "[part:b]\ninherit=a ; loops back\n"
        "[part:c]\ninherit=C\nradius=\n");
    ASSERT_NE(t.Part("a"), nullptr);
    ASSERT_NE(t.Part("b"), nullptr);
    EXPECT_EQ(t.Part("a")->Mode, TSkinMode::NineSlice);
    EXPECT_EQ(t.Part("b")->Mode, TSkinMode::NineSlice);
    EXPECT_EQ(t.Part("a")->BorderWidth, 1);
    EXPECT_EQ(t.Part("c")->Radius, 0);
}

TEST_F(ThemeFile, InheritChainIsFollowedForSixteenSteps) {
    // p0 inherits p1, ..., p17; only p16 and p17 give keys.
    std::string ini;
    // Builds p0 to p16, each naming the next one in upper case, so the chain also depends on
    // inherited names being matched without regard to case.
    for (int i = 0; i < 17; ++i)
        ini += "[part:p" + std::to_string(i) + "]\ninherit=P" + std::to_string(i + 1) + "\n";
    ini += "[part:p16]\nradius=16\n";  // a second p16 section: ignored
    ini += "[part:p17]\nborderwidth=17\nmode=tile\n";
    TSkinTheme& t = Load(ini);
    ASSERT_NE(t.Part("p0"), nullptr);
    // p16 is 16 steps from p0; p17 (17 steps) is beyond the limit.
    EXPECT_EQ(t.Part("p0")->Mode, TSkinMode::NineSlice);
    EXPECT_EQ(t.Part("p0")->BorderWidth, 1);
    // One step further along, p17 is exactly 16 steps from p1, the last distance still followed.
    // Together with p0 this fixes the limit from both sides.
    EXPECT_EQ(t.Part("p1")->Mode, TSkinMode::Tile);
    EXPECT_EQ(t.Part("p1")->BorderWidth, 17);
    EXPECT_EQ(t.Part("p16")->Mode, TSkinMode::Tile);
}

TEST_F(ThemeFile, KeysComeFromTheInheritedPartWhenNotGiven) {
    Png("base.png", 0xFF0000FF);
    Png("hover.png", 0x00FF00FF);
    Png("own.png", 0x0000FFFF);
    // Three cases must stay apart. A key that is absent, empty or holds only a comment is
    // inherited. A usable value replaces the inherited one. A value that is given but unusable
    // stops the search and yields the built-in default, not the inherited value.
    TSkinTheme& t = Load(
        "[palette]\nink=111111\n"
        "[part:button]\nmode=stretch\nimage=base.png\nhover=hover.png\nmargins=1,2,3,4\n"
        "text=ink\nradius=6\nborderwidth=2\nfill=00ff00\n"
        "[part:button.primary]\ninherit = button ; the plain button\n"
        "image= ; only a comment\nmargins=4,4\nborderwidth=\nradius=wide\n"
        "[part:button.own]\ninherit=button\nimage=own.png\nborderwidth=thin\nfill=\n");
    const TSkinPart* base = t.Part("button");
    const TSkinPart* primary = t.Part("button.primary");
    const TSkinPart* own = t.Part("button.own");
    ASSERT_TRUE(base && primary && own);
    EXPECT_EQ(primary->Mode, TSkinMode::Stretch);
    EXPECT_EQ(primary->Images[TSkinState::Normal],
              base->Images[TSkinState::Normal]);  // comment-only: inherited
    EXPECT_NE(primary->Images[TSkinState::Normal], nullptr);
    EXPECT_EQ(primary->Images[TSkinState::Hover], base->Images[TSkinState::Hover]);
    // Margins are inherited or replaced as a whole: "4,4" leaves the last two at 0 and does not
    // take 3 and 4 from the base part.
    EXPECT_EQ(primary->Margins, (TMargins{4, 4, 0, 0}));
    EXPECT_EQ(primary->BorderWidth, 2);  // empty: inherited
    // The base has radius 6, so a 0 here shows that the bad value "wide" was not passed over in
    // favour of the inherited one.
    EXPECT_EQ(primary->Radius, 0);       // given but not a number
    EXPECT_TRUE(primary->TextColors.Set[TSkinState::Normal]);
    EXPECT_EQ(primary->TextColors.Value[TSkinState::Normal], RGBToColor(0x11, 0x11, 0x11));
    EXPECT_TRUE(primary->HasFill);
    EXPECT_EQ(primary->Fill, kGreen);

    EXPECT_NE(own->Images[TSkinState::Normal], base->Images[TSkinState::Normal]);
    // The part and the theme's image look-up give the same object, so the part points at the
    // cached image and holds no copy of its own.
    EXPECT_EQ(own->Images[TSkinState::Normal], t.Image("own.png"));
    EXPECT_EQ(own->BorderWidth, 1);  // given but not a number
    EXPECT_TRUE(own->HasFill);       // empty: inherited
}

TEST_F(ThemeFile, MarginsTakeFourItemsAndCountBadOnesAsZero) {
    // Items are split at commas and trimmed. In b the "x" counts as 0 and the fifth item, 9, is
    // dropped. In c the three empty items keep their places, so 7 lands in the fourth margin.
    TSkinTheme& t = Load(
        "[part:a]\nmargins=4,4\n[part:b]\nmargins= 1 , x , 3 ,4,9\n[part:c]\nmargins=,,,7\n"
        "[part:d]\nmargins=12\n");
    EXPECT_EQ(t.Part("a")->Margins, (TMargins{4, 4, 0, 0}));
    EXPECT_EQ(t.Part("b")->Margins, (TMargins{1, 0, 3, 4}));
    EXPECT_EQ(t.Part("c")->Margins, (TMargins{0, 0, 0, 7}));
    EXPECT_EQ(t.Part("d")->Margins, (TMargins{12, 0, 0, 0}));
}

// gtk_init takes the locale from the environment; under a Bulgarian one the
// theme must read, and the GTK resource texts must be written, as under "C".
TEST_F(ThemeFile, NumbersReadAndWriteTheSameUnderACommaLocale) {
    // The locale has to be in place before Load(), because the parsing itself is under test.
    vxtest::ScopedLocale locale;
    VX_REQUIRE_COMMA_LOCALE(locale);
    TSkinTheme& t = Load(
        "[palette]\ninset=0b0f14\n[fonts]\nbase=14\nsmall=11\n"
        "[fields]\nheight=40\nfontsize=13\n"
        "[part:a]\nmargins=12,3 ,-4, 1234\nradius=10\nborderwidth=2\n"
        "[part:b]\nradius=1,5\nborderwidth=2.5\n");
    EXPECT_EQ(t.BaseSize, 14);
    EXPECT_EQ(t.SmallSize, 11);
    EXPECT_EQ(t.FieldHeight, 40);
    EXPECT_EQ(t.FieldFontSize, 13);
    ASSERT_NE(t.Part("a"), nullptr);
    // Negative margins are accepted as given, and blanks around an item do not matter.
    EXPECT_EQ(t.Part("a")->Margins, (TMargins{12, 3, -4, 1234}));
    EXPECT_EQ(t.Part("a")->Radius, 10);
    EXPECT_EQ(t.Part("a")->BorderWidth, 2);
    // Whole numbers only, in any locale.
    EXPECT_EQ(t.Part("b")->Radius, 0);
    // "2.5" is not cut down to 2: the whole text must be an integer, or the key falls back to its
    // default of 1.
    EXPECT_EQ(t.Part("b")->BorderWidth, 1);

    // The 16 pixel menu icon size times 1.5 gives 24. The comma here separates width from height,
    // so a decimal comma slipping into such text would change its meaning.
    EXPECT_EQ(StockIconSizesText(1.5).substr(0, 14), "gtk-menu=24,24");
    EXPECT_NE(FieldStyleText(t.FieldBg, clNone).find("#0b0f14"), std::string::npos);
}

TEST_F(ThemeFile, GivenColourKeysSetTheirFlagEvenWhenUnparsable) {
    // A colour key that is given but cannot be parsed is still recorded: its flag is set and its
    // value is clNone. That is different from a key not given, where the flag stays false.
    TSkinTheme& t = Load(
        "[palette]\naccent=3366ff\n"
        "[part:p]\nbg=accent\nbg.hover=00ff00 ; green\nbg.down=nonsense\n"
        "text.disabled=#00ff00\nborder=;nothing\nglyph.hover=accent\nfill=whatever\n");
    const TSkinPart* p = t.Part("p");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->BgColors.Value[TSkinState::Normal], RGBToColor(0x33, 0x66, 0xFF));
    EXPECT_EQ(p->BgColors.Value[TSkinState::Hover], kGreen);
    EXPECT_TRUE(p->BgColors.Set[TSkinState::Down]);
    EXPECT_EQ(p->BgColors.Value[TSkinState::Down], clNone);
    // States without a key of their own stay unset here even though the normal state has a colour.
    // The fallback to normal happens at look-up time in the ...ColorFor methods, not while
    // loading.
    EXPECT_FALSE(p->BgColors.Set[TSkinState::Disabled]);
    EXPECT_TRUE(p->TextColors.Set[TSkinState::Disabled]);
    EXPECT_EQ(p->TextColors.Value[TSkinState::Disabled], clNone);
    EXPECT_FALSE(p->BorderColors.Set[TSkinState::Normal]);  // only a comment: not given
    EXPECT_TRUE(p->GlyphColors.Set[TSkinState::Hover]);
    EXPECT_TRUE(p->HasFill);
    EXPECT_EQ(p->Fill, clNone);
    EXPECT_TRUE(p->IsVector());
}

TEST(ThemePart, PerStateFallbacks) {
    TSkinPart p;
    // The part only points at its images, so these locals must outlive every look-up below.
    TSkinImage normal(1, 1), down(1, 1);
    p.Images[TSkinState::Normal] = &normal;
    p.Images[TSkinState::Down] = &down;
    // Value and Set are separate arrays and must be written together; a value without its flag is
    // ignored, as the later steps show.
    p.TextColors.Value[TSkinState::Normal] = 0x111111;
    p.TextColors.Set[TSkinState::Normal] = true;
    p.TextColors.Value[TSkinState::Hover] = 0x222222;
    p.TextColors.Set[TSkinState::Hover] = true;
    p.BgColors.Value[TSkinState::Disabled] = 0x333333;
    p.BgColors.Set[TSkinState::Disabled] = true;
    p.GlyphColors.Value[TSkinState::Down] = 0x444444;
    p.GlyphColors.Set[TSkinState::Down] = true;

    // Each look-up tries the asked state first and then the normal one. Hover has no image, so it
    // gets the normal one; Down has its own.
    EXPECT_EQ(p.ImageFor(TSkinState::Hover), &normal);
    EXPECT_EQ(p.ImageFor(TSkinState::Down), &down);
    EXPECT_EQ(p.TextColorFor(TSkinState::Hover), 0x222222u);
    EXPECT_EQ(p.TextColorFor(TSkinState::Down), 0x111111u);
    EXPECT_EQ(p.BgColorFor(TSkinState::Disabled), 0x333333u);
    EXPECT_EQ(p.BgColorFor(TSkinState::Hover), 0u);  // unset normal bg holds 0
    EXPECT_EQ(p.BorderColorFor(TSkinState::Hover), 0u);
    EXPECT_FALSE(p.HasBorderFor(TSkinState::Hover));
    TColor c = 0;
    EXPECT_TRUE(p.GlyphColorFor(TSkinState::Down, c));
    EXPECT_EQ(c, 0x444444u);
    // Neither Hover nor Normal has a glyph colour yet, so the call fails and overwrites the
    // 0x444444 left in c with clNone.
    EXPECT_FALSE(p.GlyphColorFor(TSkinState::Hover, c));
    EXPECT_EQ(c, clNone);

    // Only the flag is cleared and the value 0x111111 stays in place, which proves that the text
    // look-up obeys the flag. It answers clNone when nothing is set, while the background and
    // border look-ups above returned the stored 0.
    p.TextColors.Set[TSkinState::Normal] = false;
    EXPECT_EQ(p.TextColorFor(TSkinState::Down), clNone);
    p.BorderColors.Value[TSkinState::Normal] = 0x555555;
    p.BorderColors.Set[TSkinState::Normal] = true;
    // Disabled has no border of its own, so both the test and the colour come from the normal
    // state.
    EXPECT_TRUE(p.HasBorderFor(TSkinState::Disabled));
    EXPECT_EQ(p.BorderColorFor(TSkinState::Disabled), 0x555555u);
    p.GlyphColors.Value[TSkinState::Normal] = 0x666666;
    p.GlyphColors.Set[TSkinState::Normal] = true;
    EXPECT_TRUE(p.GlyphColorFor(TSkinState::Hover, c));
    EXPECT_EQ(c, 0x666666u);

    p.Images[TSkinState::Normal] = nullptr;
    // Down still has an image, but Hover does not borrow it: the only state to fall back on is
    // Normal.
    EXPECT_EQ(p.ImageFor(TSkinState::Hover), nullptr);
    EXPECT_FALSE(p.IsVector());  // no normal bg
}

TEST_F(ThemeFile, ThemeLevelPartColourLookups) {
    TSkinTheme& t = Load("[part:menuitem]\ntext=00ff00\nglyph.hover=0000ff\n");
    // Only the normal text colour is in the file, so Disabled receives it through the part's own
    // fallback.
    EXPECT_EQ(t.PartTextColor("menuitem", TSkinState::Disabled), kGreen);
    EXPECT_EQ(t.PartTextColor("MenuItem", TSkinState::Normal), kGreen);
    TColor c = 0;
    EXPECT_TRUE(t.PartGlyphColor("menuitem", TSkinState::Hover, c));
    EXPECT_EQ(c, RGBToColor(0, 0, 0xFF));
    // The fallback runs one way: Normal does not borrow the colour given for Hover.
    EXPECT_FALSE(t.PartGlyphColor("menuitem", TSkinState::Normal, c));
    EXPECT_EQ(c, clNone);
}

TEST_F(ThemeFile, GlyphsLoadFromTheirFolder) {
    Png("icons/send.png", 0xFFFFFFFF, 4, 2);
    Png("glyphs/menu.png", 0xFFFFFFFF);
    // The file exists but cannot be decoded, which must end as a null glyph just like the missing
    // file.
    dir_.Write("icons/broken.png", "not a png");
    TSkinTheme& t =
        Load("[glyphs]\nDIR=icons\nSend=send.png\nstop=\nmissing=nothere.png\nbroken=broken.png\n");
    ASSERT_NE(t.Glyph("send"), nullptr);
    EXPECT_EQ(t.Glyph("SEND"), t.Glyph("send"));
    EXPECT_EQ(t.Glyph("send")->Width(), 4);
    EXPECT_EQ(t.Glyph("send"), t.Image("icons/send.png"));  // shared with the image cache
    // "dir" names the folder and is not a glyph itself. "menu" has a picture in the default
    // folder, but this theme neither lists it nor uses that folder.
    for (const char* none : {"stop", "missing", "broken", "dir", "menu"})
        EXPECT_EQ(t.Glyph(none), nullptr) << none;

    TSkinTheme& u = Load("[glyphs]\nmenu=menu.png\n");  // default folder "glyphs"
    EXPECT_NE(u.Glyph("menu"), nullptr);
}

TEST_F(ThemeFile, ImageCacheSharesImagesAndRetriesFailures) {
    Png("a.png", 0x102030FF, 3, 5);
    // Both parts refer to their pictures by a path relative to the theme directory, as Image()
    // does.
    TSkinTheme& t = Load("[part:x]\nimage=a.png\n[part:y]\nimage=A.PNG\n");
    TSkinImage* a = t.Image("a.png");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Width(), 3);
    EXPECT_EQ(a->Height(), 5);
    EXPECT_EQ(a->Pixel(1, 1), skintest::Opaque(0x10, 0x20, 0x30));
    EXPECT_EQ(t.Part("x")->Images[TSkinState::Normal], a);
    // The name is trimmed before the cache is searched, so the padded name gives the same pointer
    // and not a second copy.
    EXPECT_EQ(t.Image(" a.png "), a);
    EXPECT_EQ(t.Image(""), nullptr);
    EXPECT_EQ(t.Image("   "), nullptr);

    // The same name is asked for three times: with no file, with a file that cannot be decoded,
    // and with a good one. Only a success may enter the cache, or the last call would still answer
    // null.
    EXPECT_EQ(t.Image("late.png"), nullptr);
    dir_.Write("late.png", "garbage");
    EXPECT_EQ(t.Image("late.png"), nullptr);  // undecodable
    Png("late.png", 0xFFFFFFFF);
    EXPECT_NE(t.Image("late.png"), nullptr);  // a failure is not remembered
    EXPECT_EQ(t.Image("sub"), nullptr);       // not a file
}

// A picture too large to decode is refused from its header: the part and the
// glyph that name it have no image, as for a file that does not load.
TEST_F(ThemeFile, AnImageOverTheSizeLimitCountsAsMissing) {
    // The picture is 10001 by 10000, which is 100,010,000 pixels and just over the limit of 100
    // million.
    std::filesystem::copy_file(
        std::string(VX_SOURCE_DIR) + "/tests/skin/data/over_100_megapixels.png", dir_ / "huge.png");
    std::filesystem::create_directories(dir_ / "glyphs");
    // Glyphs are read from their own folder, so a second copy lets the test cover that path as
    // well as the part's.
    std::filesystem::copy_file(dir_ / "huge.png", dir_ / "glyphs/huge.png");
    Png("small.png", 0x00FF00FFu);
    TSkinTheme& t = Load(
        "[part:huge]\nmode=stretch\nimage=huge.png\nhover=small.png\n"
        "[part:fallback]\nmode=stretch\nimage=small.png\n"
        "[glyphs]\nhuge=huge.png\n");
    ASSERT_NE(t.Part("huge"), nullptr);
    EXPECT_EQ(t.Part("huge")->Images[TSkinState::Normal], nullptr);
    // Only the state that names the huge picture loses its image; the rest of the part loads as
    // usual.
    EXPECT_NE(t.Part("huge")->Images[TSkinState::Hover], nullptr);
    EXPECT_NE(t.Part("fallback")->Images[TSkinState::Normal], nullptr);
    EXPECT_EQ(t.Glyph("huge"), nullptr);
    EXPECT_EQ(t.Image("huge.png"), nullptr);
    // The theme turns the failure into a null image, so the constructor is called directly to read
    // the reason. Reaching ADD_FAILURE means that the picture was decoded after all.
    try {
        TSkinImage img(dir_ / "huge.png");
        ADD_FAILURE() << "decoded " << img.Width() << "x" << img.Height();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("10001×10000"), std::string::npos) << e.what();
    }
}

TEST_F(ThemeFile, IniReaderTolerance) {
    // The file starts with a UTF-8 byte order mark and uses CRLF line ends. The stray key, the
    // line with an empty key and the line without "=" must be skipped without disturbing their
    // neighbours.
    TSkinTheme& t = Load(
        "\xEF\xBB\xBF; comment line\r\n"
        "stray=before any section\r\n"
        "[palette]\r\n"
        "  Ink = 010101 \r\n"
        "ink = 020202\r\n"
        "=030303\r\n"
        "no separator\r\n"
        "[PALETTE]\r\n"
        "accent=040404\r\n"
        "[fonts\n"
        "base=20\n");
    EXPECT_EQ(t.Color("ink"), RGBToColor(1, 1, 1));  // the first key wins
    EXPECT_EQ(t.Color("accent"), clMagenta);         // a repeated section is not read
    // "[fonts" has no closing bracket and opens no section, so base=20 is not a font size and the
    // default stays.
    EXPECT_EQ(t.BaseSize, 12);
}

TEST(ThemeDir, FoundBesideTheExecutableOrInTheSourceTree) {
    // The argument is the path of the executable. The search looks for theme/ in its own folder,
    // then in the folder above, but there only if a CMakeLists.txt marks it as a source tree.
    TempDir root;
    root.Write("app/vandrilex", "");
    root.Write("app/theme/theme.ini", "");
    EXPECT_EQ(FindThemeDir(root / "app/vandrilex"), root / "app/theme");

    root.Write("src/CMakeLists.txt", "");
    root.Write("src/theme/theme.ini", "");
    root.Write("src/build/vandrilex", "");
    EXPECT_EQ(FindThemeDir(root / "src/build/vandrilex"), root / "src/theme");

    root.Write("other/theme/theme.ini", "");  // no CMakeLists.txt: not a source tree
    root.Write("other/build/vandrilex", "");
    EXPECT_EQ(FindThemeDir(root / "other/build/vandrilex"), "");

    root.Write("lonely/vandrilex", "");
    EXPECT_EQ(FindThemeDir(root / "lonely/vandrilex"), "");
    // An explicit empty path finds nothing, unlike the call without an argument, which starts from
    // the running program.
    EXPECT_EQ(FindThemeDir(std::string()), "");
}

TEST(ThemeDir, RunningTestBinaryFindsTheBuildCopy) {
    // Tests run from the build directory, which gets theme/ copied beside them.
    const std::string found = FindThemeDir();
    if (!std::filesystem::is_directory(std::string(VX_BINARY_DIR) + "/theme"))
        GTEST_SKIP() << "no theme directory in the build";
    // Both sides are made canonical because the same directory may be reached through symbolic
    // links.
    EXPECT_EQ(std::filesystem::canonical(found),
              std::filesystem::canonical(std::string(VX_BINARY_DIR) + "/theme"));
}

}  // namespace

namespace {

TEST(ShippedTheme, ProvidesEveryNameTheProgramLooksUp) {
    const std::string dir = std::string(VX_SOURCE_DIR) + "/theme";
    if (!std::filesystem::exists(dir + "/theme.ini")) GTEST_SKIP() << "no theme in the tree";
    skintest::ScopedHome home;
    std::vector<std::string> cacheRuns;
    // The recorder stands in for the real font cache run and counts the calls. It captures
    // cacheRuns by reference, so it must be removed again before that vector goes out of scope.
    SetFontCacheRunner([&](const std::string& d) { cacheRuns.push_back(d); });
    TSkinTheme t;
    t.LoadFromDir(dir);
    EXPECT_TRUE(cacheRuns.empty());  // loading installs nothing
    t.InstallFonts();
    SetFontCacheRunner(nullptr);

    // clMagenta is the answer for a missing name, so the shipped palette cannot use that exact
    // colour for any of these entries.
    for (const char* name : {"bg", "ink", "muted", "accent", "danger", "inset", "panel", "border",
                             "warn", "bot", "menu", "menuborder"})
        EXPECT_NE(t.Color(name), clMagenta) << "palette " << name;
    // "button.primary" and "button_primary" are two separate parts to the look-up, and the theme
    // has to provide both.
    for (const char* name :
         {"panel", "topbar", "bottombar", "input", "chip", "button", "button.primary",
          "button.danger", "button_primary", "iconbutton", "iconbutton.attach", "menuitem",
          "bubble.user", "bubble.bot", "bubble.info", "bubble.error"})
        EXPECT_NE(t.Part(name), nullptr) << "part " << name;
    for (const char* name : {"send", "stop", "attach", "newchat", "menu", "close", "siwa"})
        EXPECT_NE(t.Glyph(name), nullptr) << "glyph " << name;
    EXPECT_NE(t.Image("scales2.png"), nullptr);
    // Its fonts install into the temporary HOME.
    EXPECT_TRUE(t.FontsInstalled);
    // However many fonts are installed, the cache is refreshed once.
    EXPECT_EQ(cacheRuns.size(), 1u);
}

}  // namespace

namespace {

// Gives the relative luminance of a colour, from 0 for black to 1 for white. Each channel is first
// turned from its sRGB value into linear light; values 0 to 10 of 255 fall on the straight part of
// the curve, the rest on the power part.
double Luminance(TColor c) {
    auto lin = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    const TColor rgb = ColorToRGB(c);
    return 0.2126 * lin(Red(rgb)) + 0.7152 * lin(Green(rgb)) + 0.0722 * lin(Blue(rgb));
}

// The order of the two colours does not matter, since the lighter one always goes on top. Equal
// colours give 1, black and white give 1.05 / 0.05 = 21.
double Contrast(TColor a, TColor b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The start-up load: a theme file that cannot be read gives a readable
// built-in look and a message naming the file, never an all-magenta window.
class StartupTheme : public ::testing::Test {
protected:
    // The theme is global, so every test here starts and ends without one. TearDown also runs
    // after a failed ASSERT, which keeps a leftover theme out of the next test.
    void SetUp() override { FreeTheme(); }
    void TearDown() override { FreeTheme(); }
    skintest::ScopedHome home_;
    TempDir dir_;
};

TEST_F(StartupTheme, AReadableFileIsUsedWithoutAMessage) {
    dir_.Write("theme.ini", "[palette]\nink=112233\n");
    // An empty message means that the file was used. The trailing slash does not end up in Dir.
    EXPECT_EQ(InitThemeOrBuiltIn(dir_.Path() + "/"), "");
    ASSERT_NE(Theme, nullptr);
    EXPECT_EQ(Theme->Dir, dir_.Path());
    EXPECT_EQ(Theme->Color("ink"), RGBToColor(0x11, 0x22, 0x33));
    EXPECT_EQ(Theme->Color("bg"), clMagenta);  // what the file lacks stays visible
}

TEST_F(StartupTheme, AMissingOrUnreadableFileGivesTheBuiltInLookAndSaysSo) {
    // Each case prepares a directory inside the shared temporary one and returns its path. The
    // first uses the top directory itself, and the later ones add only subfolders, so no case
    // disturbs another.
    struct Case {
        const char* name;
        std::function<std::string(const TempDir&)> make;  // the theme directory
    } cases[] = {
        {"no theme.ini", [](const TempDir& d) { return d.Path(); }},
        {"theme.ini is a folder",
         [](const TempDir& d) {
             // The path exists here, so a mere existence check would accept it although there is
             // no text to read.
             std::filesystem::create_directories(d / "dirini/theme.ini");
             return d / "dirini";
         }},
        {"theme.ini is a dangling link",
         [](const TempDir& d) {
             std::filesystem::create_directories(d / "dangling");
             // The target "nowhere" is never created: the link is in the directory, but opening it
             // fails.
             std::filesystem::create_symlink(d / "nowhere", d / "dangling/theme.ini");
             return d / "dangling";
         }},
    };
    for (const auto& c : cases) {
        // Drops the theme from the previous round so that each case goes through a full start-up
        // load.
        FreeTheme();
        const std::string dir = c.make(dir_);
        // The message is both returned and written to stderr. The capture has to be ended in each
        // round before the next one can begin.
        testing::internal::CaptureStderr();
        const std::string message = InitThemeOrBuiltIn(dir);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(message.find("\"" + dir + "/theme.ini\""), std::string::npos)
            << c.name << ": " << message;
        EXPECT_NE(message.find("не може да се прочете"), std::string::npos) << c.name;
        EXPECT_NE(err.find(message), std::string::npos) << c.name << ": " << err;
        ASSERT_NE(Theme, nullptr);
        // The built-in look still remembers the requested directory, so glyph pictures can be
        // loaded from it.
        EXPECT_EQ(Theme->Dir, dir) << c.name;
        EXPECT_NE(Theme->Color("ink"), clMagenta) << c.name;
    }
}

TEST_F(StartupTheme, UnreadableForItsOwnerGivesTheBuiltInLook) {
    // Mode 0 does not stop root from reading, so the load would succeed and the test would prove
    // nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const std::string ini = dir_.Write("theme.ini", "[palette]\nink=112233\n");
    ::chmod(ini.c_str(), 0);
    testing::internal::CaptureStderr();
    EXPECT_NE(InitThemeOrBuiltIn(dir_.Path()), "");
    testing::internal::GetCapturedStderr();
    // The file's own ink must not show up, as that would mean its text was read after all.
    EXPECT_NE(Theme->Color("ink"), RGBToColor(0x11, 0x22, 0x33));
}

TEST_F(StartupTheme, WithoutAThemeDirectoryTheMessageNamesTheExpectedFile) {
    testing::internal::CaptureStderr();
    const std::string message = InitThemeOrBuiltIn("");
    testing::internal::GetCapturedStderr();
    // No directory was found, yet the message still gives a full path, so the user learns where
    // the file is expected. The closing quote pins the end of that path.
    EXPECT_NE(message.find("/theme/theme.ini\""), std::string::npos) << message;
    ASSERT_NE(Theme, nullptr);
    EXPECT_EQ(Theme->Dir, "");
    EXPECT_EQ(Theme->Glyph("send"), nullptr);  // no folder to read glyphs from
}

TEST_F(StartupTheme, TheBuiltInLookHasEveryNameAndReadableText) {
    // The shipped glyphs beside a theme directory whose theme.ini is gone.
    const std::string shipped = std::string(VX_SOURCE_DIR) + "/theme/glyphs";
    // Only the glyph folder is copied. The built-in look supplies colours and parts itself but
    // takes its pictures from the theme directory.
    if (std::filesystem::exists(shipped))
        std::filesystem::copy(shipped, dir_ / "glyphs", std::filesystem::copy_options::recursive);
    testing::internal::CaptureStderr();
    // A non-empty message confirms that the built-in look is under test and not a theme file that
    // happened to load.
    ASSERT_NE(InitThemeOrBuiltIn(dir_.Path()), "");
    testing::internal::GetCapturedStderr();
    const TSkinTheme& t = *Theme;

    // The names are the same as those checked for the shipped theme above. A name added to one
    // list belongs in the other too, or the two looks can drift apart.
    for (const char* name : {"bg", "ink", "muted", "accent", "danger", "inset", "panel", "border",
                             "warn", "bot", "menu", "menuborder"})
        EXPECT_NE(t.Color(name), clMagenta) << "palette " << name;
    for (const char* name :
         {"panel", "topbar", "bottombar", "input", "chip", "button", "button.primary",
          "button.danger", "button_primary", "iconbutton", "iconbutton.attach", "menuitem",
          "bubble.user", "bubble.bot", "bubble.info", "bubble.error"})
        EXPECT_NE(t.Part(name), nullptr) << "part " << name;
    if (std::filesystem::exists(shipped)) {
        for (const char* name : {"send", "stop", "attach", "newchat", "menu", "close", "siwa"})
            EXPECT_NE(t.Glyph(name), nullptr) << "glyph " << name;
    }

    // Pairs each text colour with the background it is drawn on. The menu item is measured in its
    // hover state, the other parts in their normal one.
    const struct Pair {
        const char* what;
        TColor text, back;
    } pairs[] = {
        {"ink on bg", t.Color("ink"), t.Color("bg")},
        {"ink on panel", t.Color("ink"), t.Color("panel")},
        {"muted on bg", t.Color("muted"), t.Color("bg")},
        {"field text", t.FieldText, t.FieldBg},
        {"button", t.PartTextColor("button", TSkinState::Normal),
         t.Part("button")->BgColorFor(TSkinState::Normal)},
        {"primary button", t.PartTextColor("button.primary", TSkinState::Normal),
         t.Part("button.primary")->BgColorFor(TSkinState::Normal)},
        {"menu item", t.PartTextColor("menuitem", TSkinState::Hover),
         t.Part("menuitem")->BgColorFor(TSkinState::Hover)},
    };
    // 4.5 to 1 is the usual accessibility minimum for body text.
    for (const auto& p : pairs) EXPECT_GE(Contrast(p.text, p.back), 4.5) << p.what;
}

}  // namespace
