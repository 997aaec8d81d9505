// Native field styling, stock icon sizes and raising a window (GTK, under Xvfb).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "skin/nativestyle.h"
#include "skin/skinengine.h"

using namespace skin;

namespace {

TEST(NativeStyleText, FieldResourceText) {
    EXPECT_EQ(FieldStyleText(RGBToColor(0x0B, 0x0F, 0x14), RGBToColor(0xE6, 0xED, 0xF3)),
              "style \"vandrilex_field_style\" {\n"
              "  engine \"\" { }\n"
              "  base[NORMAL] = \"#0b0f14\"\n"
              "  base[ACTIVE] = \"#0b0f14\"\n"
              "  base[INSENSITIVE] = \"#0b0f14\"\n"
              "  base[PRELIGHT] = \"#0b0f14\"\n"
              "  text[NORMAL] = \"#e6edf3\"\n"
              "  text[ACTIVE] = \"#e6edf3\"\n"
              "  text[INSENSITIVE] = \"#e6edf3\"\n"
              "}\n"
              "widget \"*vandrilex_field\" style \"vandrilex_field_style\"");
    EXPECT_NE(FieldStyleText(clNone, clNone).find("\"#ffffff\""), std::string::npos);
}

TEST(NativeStyleText, StockIconSizes) {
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
    void TearDown() override { FreeTheme(); }

    static void ExpectFieldColours(GtkWidget* w) {
        EXPECT_STREQ(gtk_widget_get_name(w), "vandrilex_field");
        GtkStyle* style = gtk_widget_get_style(w);
        ASSERT_NE(style, nullptr);
        for (GtkStateType s :
             {GTK_STATE_NORMAL, GTK_STATE_ACTIVE, GTK_STATE_INSENSITIVE, GTK_STATE_PRELIGHT}) {
            EXPECT_EQ(style->base[s].red >> 8, 0x10) << s;
            EXPECT_EQ(style->base[s].blue >> 8, 0x30) << s;
        }
        EXPECT_EQ(style->text[GTK_STATE_NORMAL].red >> 8, 0xF0);
        EXPECT_EQ(style->text[GTK_STATE_INSENSITIVE].blue >> 8, 0xD0);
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
    StyleField(entry);  // parsing the style again redefines it
    ExpectFieldColours(entry);
    StyleField(nullptr);
    gtk_widget_destroy(win);
}

TEST_F(NativeStyle, DeepStylingReachesTheMemoInsideItsScroller) {
    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    GtkWidget* memo = gtk_text_view_new();
    gtk_container_add(GTK_CONTAINER(scroller), memo);
    gtk_container_add(GTK_CONTAINER(win), scroller);
    gtk_widget_realize(memo);
    StyleFieldDeep(scroller);
    EXPECT_STREQ(gtk_widget_get_name(scroller), "vandrilex_field");
    ExpectFieldColours(memo);
    GtkWidget* lonely = gtk_entry_new();  // not a container: only itself
    StyleFieldDeep(lonely);
    EXPECT_STREQ(gtk_widget_get_name(lonely), "vandrilex_field");
    gtk_widget_destroy(lonely);
    gtk_widget_destroy(win);
}

TEST_F(NativeStyle, NothingWithoutTheme) {
    FreeTheme();
    GtkWidget* entry = gtk_entry_new();
    StyleField(entry);
    EXPECT_STRNE(gtk_widget_get_name(entry), "vandrilex_field");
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
    GtkWidget* box = gtk_vbox_new(FALSE, 0);
    GtkWidget* button = gtk_button_new_with_label("Напред");
    gtk_container_add(GTK_CONTAINER(box), button);
    gtk_container_add(GTK_CONTAINER(win), box);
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
