// Switching the theme while windows are open: every window, shown or hidden,
// repaints in the new palette and nothing composed from the old theme stays.
#include <fontconfig/fontconfig.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "skin/nativestyle.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "skin/skinscroll.h"
#include "skin/themeswitch.h"
#include "support/shippedtheme.h"
#include "test_skincontrols_fixture.h"
#include "ui/application.h"
#include "ui/form.h"
#include "ui/testing.h"

namespace {

namespace t = ui::testing;
using skin::TColor;

// Takes 0xRRGGBB apart, so the expected colours can be written with the same digits as the palette
// text: Hex(0x0F1419) passes 15, 20 and 25 to RGBToColor.
TColor Hex(unsigned rgb) {
    return skin::RGBToColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// The two themes share their names but not their values, so the map has to pair colours by name:
// 0F1419 is bg in the dark text and becomes the light bg, F4F6F9. In the dark text same repeats
// bg's colour while the light one sets it to AAAAAA, so AAAAAA as the answer would mean the later
// name had won.
TEST(ThemeColorMap, PaletteAndFieldColoursTakeTheOtherThemesEntry) {
    skin::TSkinTheme dark, light;
    dark.LoadFromText("",
                      "[palette]\nbg=0F1419\nink=E6EDF3\ninset=0B0F14\nsame=0F1419\n"
                      "[fields]\nbg=inset\ntext=ink\n");
    light.LoadFromText("",
                       "[palette]\nbg=F4F6F9\nink=1B2430\ninset=FFFFFF\nsame=AAAAAA\n"
                       "[fields]\nbg=inset\ntext=ink\n");
    const skin::TThemeColorMap map(dark, light);
    struct Case {
        TColor from, to;
        const char* what;
    } cases[] = {
        {Hex(0x0F1419), Hex(0xF4F6F9), "bg; of two names with one colour the first wins"},
        {Hex(0xE6EDF3), Hex(0x1B2430), "ink, also the field text"},
        {Hex(0x0B0F14), Hex(0xFFFFFF), "inset, also the field face"},
        {Hex(0x123456), Hex(0x123456), "a colour of no entry stays"},
        {skin::clNone, skin::clNone, "not set"},
        {ui::clDefault, ui::clDefault, "the parent's"},
    };
    for (const Case& c : cases) EXPECT_EQ(map.Map(c.from), c.to) << c.what;
}

// The RGB of a pixel of the control's screenshot.
class Screenshot {
public:
    // The process id in the file name keeps test programs that run at once from overwriting each
    // other's picture. Within one process the name is reused, which works because the image is in
    // memory and the file unlinked before the constructor returns. When saving or loading fails
    // pb_ stays null, so check Ok() before At() or SameAs().
    explicit Screenshot(const ui::Control& c) {
        const std::string path =
            t::ScreenshotDir(VX_BINARY_DIR) + "/themeswitch-" + std::to_string(getpid()) + ".png";
        if (t::SaveScreenshot(c, path)) pb_ = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
        unlink(path.c_str());
    }
    ~Screenshot() {
        if (pb_) g_object_unref(pb_);
    }
    Screenshot(const Screenshot&) = delete;
    Screenshot& operator=(const Screenshot&) = delete;

    bool Ok() const { return pb_ != nullptr; }
    // Rows are found through the row stride, since a pixbuf may pad them, and pixels through the
    // channel count, which is 3 or 4. Alpha is dropped: the bytes 15, 20, 25 come back as
    // 0x0F1419. The position must lie inside the picture; nothing here checks it.
    unsigned At(int x, int y) const {
        const guchar* p = gdk_pixbuf_get_pixels(pb_) + y * gdk_pixbuf_get_rowstride(pb_) +
                          x * gdk_pixbuf_get_n_channels(pb_);
        return (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2];
    }
    bool SameAs(const Screenshot& o) const {
        const int w = gdk_pixbuf_get_width(pb_), h = gdk_pixbuf_get_height(pb_);
        // Equal sizes come first, because the loop uses this picture's coordinates to read the
        // other one too.
        if (w != gdk_pixbuf_get_width(o.pb_) || h != gdk_pixbuf_get_height(o.pb_)) return false;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (At(x, y) != o.At(x, y)) return false;
        return true;
    }

private:
    GdkPixbuf* pb_ = nullptr;
};

// Packs a colour into the 0xRRGGBB layout that Screenshot::At() and FieldFace() return, so the
// values compare directly.
unsigned Rgb(TColor c) {
    return (skin::Red(c) << 16) | (skin::Green(c) << 8) | skin::Blue(c);
}

// A window built the way the program's are: its colour and a button's
// backdrop taken from the palette once, a bar panel, a button and a label.
struct TestWindow {
    // The colours are looked up in the current theme here and handed over as values, so the dark
    // theme must be in place before a window is built, and only a switch that replaces the stored
    // values can change them. The pixel positions in the tests depend on these bounds; change both
    // together.
    explicit TestWindow(int left) {
        form = std::make_unique<ui::Form>();
        form->SetColor(skin::PaletteColor("bg"));
        form->SetBounds(left, 40, 240, 120);
        bar = new skin::TSkinPanel(form.get());
        bar->SetPartName("topbar");
        bar->SetBounds(0, 0, 240, 40);
        button = new skin::TSkinButton(bar);
        button->SetCaption("Изпрати");
        // The bar sits at 0, 0 of the form, so the button's bounds hold in form coordinates as
        // well: it covers x 120 to 229 and y 4 to 35.
        button->Backdrop = skin::PaletteColor("panel");
        button->SetBounds(120, 4, 110, 32);
        label = new skin::TSkinLabel(form.get());
        label->SetCaption("Текст");
        label->SetBounds(10, 60, 100, 20);
        scroll = new skin::TSkinScrollBar(form.get());
        scroll->SetBackdrop(skin::CurrentTheme().FieldBg);
        scroll->SetBounds(228, 44, 10, 70);
        scroll->SetParams(700, 70, 0);  // the thumb at the top, the track below
    }
    std::unique_ptr<ui::Form> form;
    skin::TSkinPanel* bar = nullptr;
    skin::TSkinButton* button = nullptr;
    skin::TSkinLabel* label = nullptr;
    skin::TSkinScrollBar* scroll = nullptr;
};

// SetUp puts the shipped dark theme in place before each test, and theme_ holds it until the
// fixture object goes. A test may therefore end on another theme without affecting the next one.
class ThemeSwitch : public ::testing::Test {
protected:
    void SetUp() override {
        SC_REQUIRE_GUI();
        theme_ = std::make_unique<vxtest::ShippedTheme>(1.0, vxtest::ShippedTheme::DarkDir());
    }
    std::unique_ptr<vxtest::ShippedTheme> theme_;
};

// Covers a window's possible states at the switch: two are on screen, one has been built but not
// shown. The first window's dark picture is kept as the reference for the way back.
TEST_F(ThemeSwitch, EveryOpenWindowRepaintsInTheNewPaletteAndSwitchingBackRestoresItExactly) {
    TestWindow shown(40), hidden(320);
    TestWindow second(600);
    ASSERT_TRUE(t::ShowAndWait(*shown.form));
    ASSERT_TRUE(t::ShowAndWait(*second.form));
    const Screenshot darkShot(*shown.form);
    ASSERT_TRUE(darkShot.Ok());
    // This is a reference to the engine's current theme and not a copy, so the background is taken
    // out as a number before the switch.
    const skin::TSkinTheme& dark = skin::CurrentTheme();
    const unsigned darkBg = Rgb(dark.Color("bg"));
    // The point 200, 100 is bare form: below the bar, right of the label, which ends at x 109, and
    // left of the scroll bar, which starts at 228.
    ASSERT_EQ(darkShot.At(200, 100), darkBg);

    ASSERT_TRUE(skin::SwitchTheme(vxtest::ShippedLightThemeDir()));
    // Lets pending events run, so that the repaint is done before the pictures are taken.
    t::ProcessFor(50);
    // The expected colours come from a second, separate load of the light theme, so they do not
    // depend on what the switch did to the engine's own theme.
    skin::TSkinTheme light;
    light.LoadFromDir(vxtest::ShippedLightThemeDir());
    const skin::TSkinPart* buttonPart = light.Part("button");
    ASSERT_NE(buttonPart, nullptr);
    for (TestWindow* w : {&shown, &second}) {
        SCOPED_TRACE(w == &shown ? "first window" : "second window");
        const Screenshot shot(*w->form);
        ASSERT_TRUE(shot.Ok());
        EXPECT_EQ(shot.At(200, 100), Rgb(light.Color("bg"))) << "window background";
        EXPECT_EQ(shot.At(20, 20), Rgb(light.Color("panel"))) << "top bar face";
        // Six pixels in from the button's left edge and at half its height: 4 + 32 / 2 = 20.
        EXPECT_EQ(shot.At(126, 20), Rgb(buttonPart->BgColorFor(skin::TSkinState::Normal)))
            << "button face";
        // One pixel inside the button's top left corner, where the backdrop shows and not the
        // face.
        EXPECT_EQ(shot.At(121, 5), Rgb(light.Color("panel"))) << "button backdrop at its corner";
        // The scroll bar covers y 44 to 113, so y 110 is near its lower end, away from the thumb
        // at the top.
        EXPECT_EQ(shot.At(229, 110), Rgb(light.FieldBg)) << "scroll bar backdrop";
    }
    // The hidden window comes up in the new theme too.
    ASSERT_TRUE(t::ShowAndWait(*hidden.form));
    const Screenshot hiddenShot(*hidden.form);
    ASSERT_TRUE(hiddenShot.Ok());
    EXPECT_EQ(hiddenShot.At(200, 100), Rgb(light.Color("bg")));
    // Drawn text has no pixel sure to hold the plain ink colour, so the label is checked through
    // its font.
    EXPECT_EQ(hidden.label->LabelFont().Color, light.Color("ink"));

    ASSERT_TRUE(skin::SwitchTheme(vxtest::ShippedTheme::DarkDir()));
    t::ProcessFor(50);
    const Screenshot back(*shown.form);
    ASSERT_TRUE(back.Ok());
    // Compares the whole picture, which also catches leftovers in places that none of the single
    // pixel checks look at.
    EXPECT_TRUE(back.SameAs(darkShot)) << "something of the light theme stayed";
}

// The face of a native field as the toolkit styles it, in RGB.
unsigned FieldFace(GtkWidget* w) {
    GtkStyleContext* ctx = gtk_widget_get_style_context(w);
    GdkRGBA* c = nullptr;
    gtk_style_context_get(ctx, gtk_style_context_get_state(ctx), "background-color", &c, nullptr);
    // More than 24 bits, so a missing colour can never equal a value from Rgb().
    if (!c) return 0xFFFFFFFFu;
    // Adds a half before cutting off, so a channel stored as 15/255 gives 15 even if the product
    // falls slightly short of it.
    auto byte = [](double v) { return unsigned(v * 255 + 0.5); };
    const unsigned rgb = (byte(c->red) << 16) | (byte(c->green) << 8) | byte(c->blue);
    gdk_rgba_free(c);
    return rgb;
}

TEST_F(ThemeSwitch, NativeFieldsTakeTheNewFieldColours) {
    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* entry = gtk_entry_new();
    gtk_container_add(GTK_CONTAINER(win), entry);
    gtk_widget_show_all(win);
    skin::StyleField(entry);
    const unsigned darkFace = Rgb(skin::CurrentTheme().FieldBg);
    // The face is polled and not read once, since a widget need not show its new style
    // immediately.
    EXPECT_TRUE(t::RunUntil([&] { return FieldFace(entry) == darkFace; }, 3000));

    ASSERT_TRUE(skin::SwitchTheme(vxtest::ShippedLightThemeDir()));
    const unsigned lightFace = Rgb(skin::CurrentTheme().FieldBg);
    // If both themes had the same field colour, the wait below would succeed without any
    // restyling.
    ASSERT_NE(lightFace, darkFace);
    EXPECT_TRUE(t::RunUntil([&] { return FieldFace(entry) == lightFace; }, 3000))
        << std::hex << FieldFace(entry);
    gtk_widget_destroy(win);
}

// Tries a missing directory and an empty name. The generation is compared as well as the
// directory, because a reload of the same theme would leave Dir equal.
TEST_F(ThemeSwitch, AThemeThatCannotBeReadLeavesTheCurrentOne) {
    const std::string before = skin::CurrentTheme().Dir;
    const unsigned generation = skin::ThemeGeneration();
    EXPECT_FALSE(skin::SwitchTheme("/nonexistent/theme-light"));
    EXPECT_FALSE(skin::SwitchTheme(""));
    EXPECT_EQ(skin::CurrentTheme().Dir, before);
    EXPECT_EQ(skin::ThemeGeneration(), generation);
}

// Sets a factor other than the fixture's 1.0, so a switch that reset it would show. At 1.5, ten
// pixels scale to 15.
TEST_F(ThemeSwitch, TheScaleFactorStaysAcrossASwitch) {
    skin::CurrentTheme().ScaleFactor = 1.5;
    ASSERT_TRUE(skin::SwitchTheme(vxtest::ShippedLightThemeDir()));
    EXPECT_EQ(skin::CurrentTheme().ScaleFactor, 1.5);
    EXPECT_EQ(skin::ScalePx(10), 15);
}

}  // namespace

// Counts the fonts the program itself added to fontconfig, which are kept apart from the system's.
// Fontconfig may return no set at all, which counts as 0.
int ApplicationFontCount() {
    FcFontSet* set = FcConfigGetFonts(FcConfigGetCurrent(), FcSetApplication);
    return set ? set->nfont : 0;
}

// The first round may register the fonts of both themes; from then on the count must stay level,
// or each switch would add to the process. The check for more than 0 keeps the comparison from
// passing on two empty sets.
TEST_F(ThemeSwitch, SwitchingBackAndForthLeavesTheProcessFontsAsTheFirstRoundMadeThem) {
    ASSERT_TRUE(skin::SwitchTheme(vxtest::ShippedLightThemeDir()));
    ASSERT_TRUE(skin::SwitchTheme(vxtest::ShippedTheme::DarkDir()));
    const int afterFirstRound = ApplicationFontCount();
    ASSERT_GT(afterFirstRound, 0);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(skin::SwitchTheme(vxtest::ShippedLightThemeDir()));
        ASSERT_TRUE(skin::SwitchTheme(vxtest::ShippedTheme::DarkDir()));
        // The round before the loop was the first, so index 0 is reported as round 2.
        EXPECT_EQ(ApplicationFontCount(), afterFirstRound) << "round " << round + 2;
    }
}
