// The focus ring the skin draws: reached with Tab on every kind of skin
// control, in the theme's focus colour, gone after a mouse press; saved as
// screenshots for people to look at (the device scale is the environment's).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "skin/nativestyle.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "skin/skinscroll.h"
#include "test_skincontrols_fixture.h"
#include "ui/application.h"
#include "ui/checkbox.h"
#include "ui/edit.h"
#include "ui/form.h"
#include "ui/native.h"
#include "ui/testing.h"

using namespace skin;

namespace {

namespace t = ui::testing;

// How many pixels of the colour lie on the control's outer two-pixel edge,
// as the window shows it.
int RingPixels(ui::Control& c, TColor color) {
    return t::EdgePixels(c, color, 2, t::ScreenshotDir(VX_BINARY_DIR) + "/focusring-probe.png");
}

class FocusRingTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ui::App().Initialize()) GTEST_SKIP() << "no display";
        theme_ = std::make_unique<sctest::ShippedTheme>();
        form_ = new ui::Form();
        form_->SetColor(PaletteColor("bg"));
        form_->SetClientSize(520, 200);
    }
    void TearDown() override {
        if (form_) form_->Free();
        t::ProcessFor(5);
    }
    std::unique_ptr<sctest::ShippedTheme> theme_;
    ui::Form* form_ = nullptr;
};

TEST_F(FocusRingTest, EveryKindOfControlShowsTheRingWhenTabbedToAndHidesItOnAClick) {
    auto* button = new TSkinButton(form_);
    button->SetBounds(10, 10, 120, 34);
    button->SetCaption("Изпрати");
    button->SetPartName("button.primary");
    button->SetGlyphName("send");
    auto* icon = new TSkinIconButton(form_);
    icon->SetBounds(140, 10, 34, 34);
    icon->SetGlyphName("newchat");
    auto* link = new TSkinLabel(form_);
    link->SetBounds(190, 14, 90, 26);
    link->SetCaption("Към днес");
    link->SetColorName("accent");
    link->Bold = true;
    link->SetCursor(ui::Cursor::HandPoint);
    int linkClicks = 0;
    link->OnClick = [&](ui::Control*) { ++linkClicks; };
    auto* label = new TSkinLabel(form_);  // plain text: no tab stop
    label->SetBounds(10, 60, 200, 20);
    label->SetCaption("Текст");
    auto* panel = new TSkinPanel(form_);
    panel->SetPartName("input");
    panel->SetBackdrop(PaletteColor("bg"));
    panel->SetBounds(10, 100, 220, 40);
    auto* edit = new ui::Edit(panel);
    edit->SetBounds(8, 8, 204, 24);
    edit->SetBorder(false);
    auto* bulbHost = new TSkinPanel(form_);
    bulbHost->SetBounds(300, 100, 60, 40);
    auto* bulb = new TSkinBulb(bulbHost);
    bulb->SetBounds(8, 4, 32, 32);
    int bulbClicks = 0;
    bulb->OnClick = [&](ui::Control*) { ++bulbClicks; };
    auto* list = new TSkinList(form_);
    list->SetBounds(380, 16, 130, 90);
    list->AddItem("Наем", "днес");
    list->AddItem("Отпуск", "вчера");
    list->ItemsChanged();
    list->SetItemIndex(0);
    auto* check = new ui::CheckBox(form_);
    check->SetCaption("Запомни ме");
    check->SetBounds(300, 60, 70, 24);
    StyleWith(ui::NativeWidget(*check), kCheckClass);
    ASSERT_TRUE(t::ShowAndWait(*form_));
    t::FocusWindow(*form_);

    struct Case {
        const char* name;
        ui::Control* focused;
        ui::Control* ringed;  // where the ring is drawn
    };
    edit->SetFocus();  // the tour starts after the edit
    const Case cases[] = {
        {"bulb", bulb, bulb},  {"button", button, button}, {"iconbutton", icon, icon},
        {"link", link, link},  {"list", list, list},       {"checkbox", check, nullptr},
        {"edit", edit, panel},
    };
    const TColor ring = FocusRingColor();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ringed) {
            EXPECT_EQ(RingPixels(*c.ringed, ring), 0) << "no ring before";
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t::Key(*form_, ui::kKeyTab);
        ASSERT_EQ(form_->ActiveControl(), c.focused);
        t::ProcessFor(20);
        // A check box draws the toolkit's own ring in a window that shows rings.
        if (c.ringed) {
            EXPECT_GT(RingPixels(*c.ringed, ring), 20);
        }
        t::SaveScreenshot(*form_,
                          t::ScreenshotDir(VX_BINARY_DIR) + "/focusring-" + c.name + ".png");
    }
    // The bulb and the link act on Enter and Space.
    t::Key(*form_, ui::kKeyTab);
    t::Key(*form_, ui::kKeySpace);
    EXPECT_EQ(bulbClicks, 1);
    for (int i = 0; i < 4; ++i) t::Key(*form_, ui::kKeyTab, ui::ShiftState::Shift);
    ASSERT_EQ(form_->ActiveControl(), link);
    t::Key(*form_, ui::kKeyReturn);
    EXPECT_EQ(linkClicks, 1);
    // A mouse press hides the ring; the focus stays.
    t::Click(*form_, 500, 190);
    t::ProcessFor(20);
    EXPECT_EQ(RingPixels(*link, ring), 0);
}

// Where the pixels of a colour lie in the window's client area, in window
// pixels (a picture at device scale 2 counts two per pixel).
struct ColourSpread {
    ui::Rect Box;    // the smallest rectangle holding them all
    int Inside = 0;  // how many lie inside `inner`
};

ColourSpread SpreadOf(ui::Form& form, TColor color, const ui::Rect& inner) {
    ColourSpread out;
    const std::string path = t::ScreenshotDir(VX_BINARY_DIR) + "/focusring-probe.png";
    if (!t::SaveScreenshot(form, path)) return out;
    GdkPixbuf* pb = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    if (!pb) return out;
    const int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
    const int stride = gdk_pixbuf_get_rowstride(pb), n = gdk_pixbuf_get_n_channels(pb);
    const int scale = std::max(w / std::max(form.ClientWidth(), 1), 1);
    const guchar* px = gdk_pixbuf_get_pixels(pb);
    int left = w, top = h, right = -1, bottom = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const guchar* p = px + y * stride + x * n;
            if (RGBToColor(p[0], p[1], p[2]) != color) continue;
            left = std::min(left, x), top = std::min(top, y);
            right = std::max(right, x), bottom = std::max(bottom, y);
            const int lx = x / scale, ly = y / scale;
            if (lx >= inner.Left && lx < inner.Right && ly >= inner.Top && ly < inner.Bottom)
                ++out.Inside;
        }
    g_object_unref(pb);
    if (right >= 0)
        out.Box = ui::MakeRect(left / scale, top / scale, right / scale + 1, bottom / scale + 1);
    return out;
}

TEST_F(FocusRingTest, ALinksRingStandsOffItsTextEvenWhereTheLabelIsWiderOrNoTallerThanIt) {
    const ui::Font font = SkinFont(CurrentTheme().BaseSize, false, PaletteColor("accent"));
    ui::Canvas& m = ui::MeasureCanvas();
    m.Font = font;
    const int th = m.TextHeight("Ащj");
    struct Case {
        const char* what;
        const char* shot;
        ui::TextAlign align;
        ui::Rect bounds;
    };
    // As the sign-in, about and consent windows place theirs.
    const Case cases[] = {
        {"left, across the window", "left", ui::TextAlign::Left, ui::RectXYWH(20, 30, 500, th)},
        {"centred, across the window", "centre", ui::TextAlign::Center,
         ui::RectXYWH(0, 80, 520, th + 2)},
        {"right", "right", ui::TextAlign::Right, ui::RectXYWH(260, 140, 240, th)},
    };
    auto* start = new TSkinButton(form_);  // where Tab starts
    start->SetBounds(4, 170, 60, 26);
    ASSERT_TRUE(t::ShowAndWait(*form_));
    t::FocusWindow(*form_);
    const TColor ring = FocusRingColor();
    const int gap = ScalePx(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* link = new TSkinLabel(form_);
        link->SetBoundsRect(c.bounds);
        link->Alignment = c.align;
        link->SetCaption("Всички официални източници");
        link->SetColorName("accent");
        link->SetCursor(ui::Cursor::HandPoint);
        link->OnClick = [](ui::Control*) {};
        start->SetFocus();
        t::Key(*form_, ui::kKeyTab);
        ASSERT_EQ(form_->ActiveControl(), link);
        t::ProcessFor(20);
        const int tw = m.TextWidth(link->Caption());
        const int x = c.align == ui::TextAlign::Left     ? 0
                      : c.align == ui::TextAlign::Center ? (c.bounds.Width() - tw) / 2
                                                         : c.bounds.Width() - tw;
        const ui::Rect text =
            ui::RectXYWH(c.bounds.Left + x, c.bounds.Top + (c.bounds.Height() - th) / 2, tw, th);
        const ColourSpread s = SpreadOf(*form_, ring, text);
        t::SaveScreenshot(
            *form_, t::ScreenshotDir(VX_BINARY_DIR) + "/focusring-textlink-" + c.shot + ".png");
        EXPECT_EQ(s.Inside, 0) << "the ring crosses the text";
        // A few pixels round the text, not the label's width.
        EXPECT_EQ(s.Box.Left, text.Left - gap);
        EXPECT_EQ(s.Box.Right, text.Right + gap);
        EXPECT_EQ(s.Box.Top, text.Top - gap);
        EXPECT_EQ(s.Box.Bottom, text.Bottom + gap);
        // Gone when the focus goes, outside the label too.
        start->SetFocus();
        t::ProcessFor(20);
        const ui::Rect around = ui::MakeRect(text.Left - gap - 1, text.Top - gap - 1,
                                             text.Right + gap + 1, text.Bottom + gap + 1);
        EXPECT_EQ(SpreadOf(*form_, ring, around).Inside, 0);
        delete link;
    }
}

}  // namespace
