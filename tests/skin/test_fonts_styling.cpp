// Native field styling, stock icon sizes and raising a window (GTK, under Xvfb).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "ui/testing.h"

#include "skin/nativestyle.h"
#include "skin/skinengine.h"

using namespace skin;

namespace {

// Checks the styling first as CSS text and then on live GTK widgets, where colours are read back
// from the computed style. The text tests need no display; the NativeStyle tests skip themselves
// when GTK cannot open one. Each fixture test starts from a fresh global Theme with two
// distinctive field colours, calls the styling functions and looks at the widget or at
// GtkSettings. Theme must exist before its fields are set, and TearDown frees it so that no
// colours reach the next test.
TEST(NativeStyleText, FieldAndControlRulesAreValidCss) {
    const std::string field =
        FieldStyleText(RGBToColor(0x0B, 0x0F, 0x14), RGBToColor(0xE6, 0xED, 0xF3));
    EXPECT_NE(field.find("background-color: #0b0f14;"), std::string::npos);
    EXPECT_NE(field.find("caret-color: #e6edf3;"), std::string::npos);
    EXPECT_NE(FieldStyleText(clNone, clNone).find("#ffffff"), std::string::npos);
    const std::string controls =
        ControlStyleText(RGBToColor(0x2D, 0x37, 0x44), RGBToColor(0x8D, 0x9A, 0xA7),
                         RGBToColor(0x0B, 0x0F, 0x14), RGBToColor(0x79, 0xA9, 0xEE));
    // The first argument must come out as the frame and slider colour and the fourth as a text
    // colour, so swapped arguments would fail here.
    for (const char* rule :
         {"entry.vandrilex-frame { border-color: #2d3744; }", ".vandrilex-check check",
          "color: #79a9ee;", ".vandrilex-scroll scrollbar slider { background-color: #2d3744;"})
        EXPECT_NE(controls.find(rule), std::string::npos) << rule;
    // The toolkit's parser takes all of it: a broken rule would drop the rest.
    GtkCssProvider* css = gtk_css_provider_new();
    // GLib wants the pointer null on entry; it is filled only on failure, so the message is read
    // after the load and freed afterwards.
    GError* error = nullptr;
    const std::string focus = FocusStyleText(RGBToColor(0xF2, 0xC1, 0x4E));
    EXPECT_NE(focus.find(".vandrilex-check { outline-color: #f2c14e;"), std::string::npos);
    EXPECT_TRUE(
        gtk_css_provider_load_from_data(css, (field + controls + focus).c_str(), -1, &error))
        << (error ? error->message : "");
    if (error) g_error_free(error);
    g_object_unref(css);
}

TEST(NativeStyleText, StockIconSizes) {
    // Each standard size is multiplied by the factor: 16 * 1.5 = 24, 24 * 1.5 = 36, 32 * 1.5 = 48
    // and 48 * 1.5 = 72.
    EXPECT_EQ(StockIconSizesText(1.5),
              "gtk-menu=24,24:gtk-small-toolbar=24,24:gtk-button=24,24:"
              "gtk-large-toolbar=36,36:gtk-dnd=48,48:gtk-dialog=72,72");
    EXPECT_EQ(StockIconSizesText(1.25).substr(0, 14), "gtk-menu=20,20");
}

class NativeStyle : public ::testing::Test {
protected:
    static void SetUpTestSuite() { haveDisplay_ = gtk_init_check(nullptr, nullptr); }
    void SetUp() override {
        if (!haveDisplay_) GTEST_SKIP() << "no display";
        FreeTheme();
        InitTheme("");
        Theme->FieldBg = RGBToColor(0x10, 0x20, 0x30);
        Theme->FieldText = RGBToColor(0xF0, 0xE0, 0xD0);
    }
    // Runs after a skipped SetUp too, and after NothingWithoutTheme, which has already freed the
    // theme.
    void TearDown() override { FreeTheme(); }

    // Replaces the widget's state, reads one colour property under it and resets the state to
    // normal. The toolkit hands out an allocated GdkRGBA, which is copied before it is freed; a
    // property without a value gives all zeros.
    static GdkRGBA Get(GtkWidget* w, GtkStateFlags state, const char* property) {
        gtk_widget_set_state_flags(w, state, TRUE);
        GtkStyleContext* ctx = gtk_widget_get_style_context(w);
        GdkRGBA* c = nullptr;
        gtk_style_context_get(ctx, gtk_style_context_get_state(ctx), property, &c, nullptr);
        GdkRGBA out = c ? *c : GdkRGBA{};
        if (c) gdk_rgba_free(c);
        gtk_widget_set_state_flags(w, GTK_STATE_FLAG_NORMAL, TRUE);
        return out;
    }
    // Rounds to the nearest byte, since a channel stored as 16/255 may come back a hair under 16
    // and would truncate to 15.
    static int Byte(double v) { return static_cast<int>(v * 255 + 0.5); }
    static void ExpectFieldColours(GtkWidget* w) {
        // A shown widget takes a changed style at its next frame.
        gtk_widget_show_all(gtk_widget_get_toplevel(w));
        // The result is not checked here: if the colour never arrives, the expectations below fail
        // instead.
        ui::testing::RunUntil(
            [&] { return Byte(Get(w, GTK_STATE_FLAG_NORMAL, "background-color").red) == 0x10; },
            3000);
        EXPECT_TRUE(gtk_style_context_has_class(gtk_widget_get_style_context(w), kFieldClass));
        // Pressed, disabled and hovered fields must keep the normal background. Red 0x10 and blue
        // 0x30 differ, so exchanged channels fail as well.
        for (GtkStateFlags s : {GTK_STATE_FLAG_NORMAL, GTK_STATE_FLAG_ACTIVE,
                                GTK_STATE_FLAG_INSENSITIVE, GTK_STATE_FLAG_PRELIGHT}) {
            const GdkRGBA bg = Get(w, s, "background-color");
            EXPECT_EQ(Byte(bg.red), 0x10) << s;
            EXPECT_EQ(Byte(bg.blue), 0x30) << s;
        }
        EXPECT_EQ(Byte(Get(w, GTK_STATE_FLAG_NORMAL, "color").red), 0xF0);
        EXPECT_EQ(Byte(Get(w, GTK_STATE_FLAG_INSENSITIVE, "color").blue), 0xD0);
    }
    static bool haveDisplay_;
};
bool NativeStyle::haveDisplay_ = false;

TEST_F(NativeStyle, FieldGetsTheThemeColours) {
    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* entry = gtk_entry_new();
    gtk_container_add(GTK_CONTAINER(win), entry);
    gtk_widget_realize(entry);
    StyleField(entry);
    ExpectFieldColours(entry);
    Theme->FieldBg = RGBToColor(0x10, 0x20, 0x30);  // a theme loaded again: same provider
    StyleField(entry);
    ExpectFieldColours(entry);
    StyleField(nullptr);
    gtk_widget_destroy(win);
}

TEST_F(NativeStyle, DeepStylingReachesTheMemoInsideItsScroller) {
    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    GtkWidget* memo = gtk_text_view_new();
    // A text view scrolls itself, so GTK puts no viewport between it and the scroller.
    gtk_container_add(GTK_CONTAINER(scroller), memo);
    gtk_container_add(GTK_CONTAINER(win), scroller);
    gtk_widget_realize(memo);
    StyleFieldDeep(scroller);
    EXPECT_TRUE(gtk_style_context_has_class(gtk_widget_get_style_context(scroller), kFieldClass));
    ExpectFieldColours(memo);
    GtkWidget* lonely = gtk_entry_new();  // not a container: only itself
    StyleFieldDeep(lonely);
    EXPECT_TRUE(gtk_style_context_has_class(gtk_widget_get_style_context(lonely), kFieldClass));
    gtk_widget_destroy(lonely);
    gtk_widget_destroy(win);
}

TEST_F(NativeStyle, NothingWithoutTheme) {
    FreeTheme();
    GtkWidget* entry = gtk_entry_new();
    StyleField(entry);
    EXPECT_FALSE(gtk_style_context_has_class(gtk_widget_get_style_context(entry), kFieldClass));
    gtk_widget_destroy(entry);
}

TEST_F(NativeStyle, StockIconsScaleOnlyAboveOnePointOhFive) {
    GtkSettings* settings = gtk_settings_get_default();
    auto sizes = [&] {
        gchar* v = nullptr;
        g_object_get(settings, "gtk-icon-sizes", &v, nullptr);
        std::string s = v ? v : "";
        g_free(v);
        return s;
    };
    const std::string before = sizes();
    // The limit itself, 1.05, still counts as unscaled. These cases must precede 1.5, because the
    // setting belongs to the screen and keeps its last value.
    for (double f : {1.0, 1.05}) {
        Theme->ScaleFactor = f;
        ScaleStockIcons();
        EXPECT_EQ(sizes(), before) << f;
    }
    Theme->ScaleFactor = 1.5;
    ScaleStockIcons();
    EXPECT_EQ(sizes(), StockIconSizesText(1.5));
}

TEST_F(NativeStyle, PresentRaisesTheTopLevelWindow) {
    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* button = gtk_button_new_with_label("Напред");
    gtk_container_add(GTK_CONTAINER(box), button);
    gtk_container_add(GTK_CONTAINER(win), box);
    // Shows the box and the button but not the window above them, so the window's later visibility
    // can only come from PresentWindow.
    gtk_widget_show_all(box);
    EXPECT_FALSE(gtk_widget_get_visible(win));
    PresentWindow(button);
    EXPECT_TRUE(gtk_widget_get_visible(win));
    PresentWindow(nullptr);
    GtkWidget* orphan = gtk_button_new();  // its top level is itself, not a window
    PresentWindow(orphan);
    EXPECT_FALSE(gtk_widget_get_visible(orphan));
    gtk_widget_destroy(orphan);
    gtk_widget_destroy(win);
}

}  // namespace

namespace {

TEST_F(NativeStyle, ToolkitWindowsFollowTheThemesLightness) {
    struct Case {
        const char* bg;
        bool dark;
    };
    // The two greys sit either side of the limit: 0x80 counts as light, 0x7f as dark.
    const Case cases[] = {{"0d1117", true},  {"161b22", true},  {"ffffff", false},
                          {"f6f8fa", false}, {"808080", false}, {"7f7f7f", true}};
    GtkSettings* settings = gtk_settings_get_default();
    for (const Case& c : cases) {
        FreeTheme();
        InitTheme("");
        Theme->LoadFromText("", std::string("[palette]\nbg=") + c.bg + "\n");
        EXPECT_EQ(ThemeIsDark(*Theme), c.dark) << c.bg;
        ApplyToolkitLook();
        // Starts from the opposite answer, so a read that stored nothing would fail.
        gboolean dark = !c.dark;
        g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
        EXPECT_EQ(dark != FALSE, c.dark) << c.bg;
    }
}

}  // namespace
