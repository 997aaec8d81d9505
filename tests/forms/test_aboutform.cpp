// The about window: one at a time, its link, screenshots.
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "api/client.h"
#include "forms/aboutform.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "skin/skinpaint.h"
#include "test_loginform_fixture.h"
#include "ui/application.h"
#include "ui/browser.h"
#include "ui/native.h"
#include "ui/testhooks.h"
#include "ui/testing.h"

namespace {

using logintest::SignInTest;

int AboutCount() {
    int n = 0;
    for (ui::Form* f : ui::App().Forms())
        if (dynamic_cast<forms::TAboutForm*>(f)) ++n;
    return n;
}

using AboutFormTest = SignInTest;

TEST_F(AboutFormTest, OneWindowAtATime) {
    forms::ShowAbout();
    forms::TAboutForm* first = forms::AboutForm();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(ui::testing::RunUntil([&] { return first->Visible(); }));
    forms::ShowAbout();
    EXPECT_EQ(forms::AboutForm(), first);
    EXPECT_EQ(AboutCount(), 1);

    first->CloseButton()->OnClick(first->CloseButton());
    ASSERT_TRUE(ui::testing::RunUntil([] { return AboutCount() == 0; }));
    EXPECT_EQ(forms::AboutForm(), nullptr);

    forms::ShowAbout();
    EXPECT_NE(forms::AboutForm(), nullptr);
    EXPECT_EQ(AboutCount(), 1);
}

TEST_F(AboutFormTest, TextsAndTheWebLink) {
    forms::ShowAbout();
    forms::TAboutForm* f = forms::AboutForm();
    ASSERT_TRUE(ui::testing::ShowAndWait(*f));
    EXPECT_EQ(f->Caption(), "За програмата");
    EXPECT_EQ(f->NameLabel()->Caption(), "Вандрилекс");
    EXPECT_EQ(f->VersionLabel()->Caption(), "Vandrilex · версия 1.0.4");
    EXPECT_EQ(f->WebLink()->Caption(), "127.0.0.1");
    EXPECT_EQ(f->CloseButton()->Caption(), "Затвори");
    EXPECT_EQ(f->CloseButton()->PartName(), "button.primary");
    ui::Control* link = f->WebLink();
    ui::testing::Click(*f, link->Left() + link->Width() / 2, link->Top() + link->Height() / 2);
    ui::testing::ProcessFor(5);
    ASSERT_EQ(ui::Hooks().OpenedUrls.size(), 1u);
    EXPECT_EQ(ui::Hooks().OpenedUrls[0], RelayUrl());
    EXPECT_TRUE(ui::Hooks().Shown.empty()) << "a browser that starts is not reported";

    // No browser could be started: a message box over the window says so.
    ui::Hooks().BrowserFails = true;
    ui::testing::Click(*f, link->Left() + link->Width() / 2, link->Top() + link->Height() / 2);
    ui::testing::ProcessFor(5);
    ASSERT_EQ(ui::Hooks().Shown.size(), 1u);
    EXPECT_EQ(ui::Hooks().Shown[0].Kind, "message");
    EXPECT_EQ(ui::Hooks().Shown[0].Caption, "За програмата");
    EXPECT_EQ(ui::Hooks().Shown[0].Text, ui::kBrowserFailed);
    EXPECT_EQ(forms::AboutForm(), f);
    EXPECT_TRUE(f->Visible());
}

TEST_F(AboutFormTest, Screenshots) {
    for (double factor : {1.0, 1.5}) {
        theme_.reset();  // the old theme goes before the new one loads
        theme_ = std::make_unique<logintest::TestTheme>(factor);
        forms::ShowAbout();
        forms::TAboutForm* f = forms::AboutForm();
        ASSERT_TRUE(ui::testing::ShowAndWait(*f));
        ui::testing::ProcessFor(50);
        // The designed size, shrunk to a smaller screen's work area.
        const ui::Rect wa = ui::App().WorkArea();
        EXPECT_EQ(f->ClientWidth(), std::min(skin::ScalePx(420), wa.Width()));
        EXPECT_EQ(f->ClientHeight(), std::min(skin::ScalePx(436), wa.Height()));
        const std::string name =
            std::string("about-normal-") + (factor == 1.0 ? "1.0" : "1.5") + ".png";
        EXPECT_TRUE(ui::testing::SaveScreenshot(*f, logintest::ScreenshotPath(name)));
        // The ring round the focused host link, for people to look at.
        f->WebLink()->SetFocus();
        f->SetFocusRingVisible(true);
        ui::testing::ProcessFor(50);
        EXPECT_TRUE(
            ui::testing::SaveScreenshot(*f, logintest::ScreenshotPath("about-link-ring-" + name)));
        f->Free();
    }
}

// At device scale 2 (GDK_SCALE=2, its own CTest run) the window keeps its
// logical size and its picture has twice the pixels each way; the close
// button's rounded corner is the part composed at 2.0, pixel for pixel, not a
// 1.0 image enlarged.
TEST_F(AboutFormTest, DeviceScaleTwoDrawsTheSkinAtDeviceResolution) {
    forms::ShowAbout();
    forms::TAboutForm* f = forms::AboutForm();
    ASSERT_TRUE(ui::testing::ShowAndWait(*f));
    if (gtk_widget_get_scale_factor(ui::NativeWidget(*f)) != 2)
        GTEST_SKIP() << "runs with GDK_SCALE=2";
    ui::testing::ProcessFor(50);
    EXPECT_EQ(f->ClientWidth(), 420);
    EXPECT_EQ(f->ClientHeight(), 436);
    const std::string path = logintest::ScreenshotPath("about-normal-device2.png");
    ASSERT_TRUE(ui::testing::SaveScreenshot(*f, path));
    GdkPixbuf* shot = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(shot), 2 * 420);
    EXPECT_EQ(gdk_pixbuf_get_height(shot), 2 * 436);

    const ui::Control* b = f->CloseButton();
    const int n = gdk_pixbuf_get_n_channels(shot), stride = gdk_pixbuf_get_rowstride(shot);
    const guchar* px = gdk_pixbuf_get_pixels(shot);
    // RGB of the screenshot at device pixel x, y of the button.
    const auto shotAt = [&](int x, int y) {
        const guchar* p = px + (2 * b->Top() + y) * stride + (2 * b->Left() + x) * n;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // The outermost corner pixel is the backdrop behind the rounded part.
    const std::array<int, 3> back = shotAt(0, 0);
    const skin::TColor backdrop = skin::TColor(back[0] | back[1] << 8 | back[2] << 16);
    const auto corner = [&](double deviceScale) {
        skin::TSkinPaintCache cache;
        const ui::Image* img = skin::ComposeCached(b->Width(), b->Height(), cache, backdrop,
                                                   "button.primary", skin::TSkinState::Normal, "",
                                                   0, skin::Rect(0, 0, 0, 0), deviceScale);
        std::vector<std::array<int, 3>> out;
        const int k = img->Width() / b->Width();  // composed pixels per logical pixel
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) {
                const std::uint8_t* q =
                    img->Data() + (y / (2 / k)) * img->Stride() + (x / (2 / k)) * 4;
                out.push_back({q[2], q[1], q[0]});
            }
        return out;
    };
    const auto mismatches = [&](const std::vector<std::array<int, 3>>& want) {
        int bad = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) {
                const auto got = shotAt(x, y);
                const auto& w = want[y * 24 + x];
                for (int c = 0; c < 3; ++c)
                    if (std::abs(got[c] - w[c]) > 2) {
                        ++bad;
                        break;
                    }
            }
        return bad;
    };
    EXPECT_EQ(mismatches(corner(2.0)), 0);
    // The same corner enlarged from the 1.0 composition is told apart.
    EXPECT_GT(mismatches(corner(1.0)), 10);
    g_object_unref(shot);
    f->Free();
}

}  // namespace
