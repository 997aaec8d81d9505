// The about window: one at a time, its link, screenshots.
#include <gtest/gtest.h>

#include <string>

#include "api/client.h"
#include "forms/aboutform.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "test_loginform_fixture.h"
#include "ui/application.h"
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
}

TEST_F(AboutFormTest, Screenshots) {
    for (double factor : {1.0, 1.5}) {
        theme_.reset();  // the old theme goes before the new one loads
        theme_ = std::make_unique<logintest::TestTheme>(factor);
        forms::ShowAbout();
        forms::TAboutForm* f = forms::AboutForm();
        ASSERT_TRUE(ui::testing::ShowAndWait(*f));
        ui::testing::ProcessFor(50);
        EXPECT_EQ(f->ClientWidth(), skin::ScalePx(420));
        EXPECT_EQ(f->ClientHeight(), skin::ScalePx(436));
        const std::string name =
            std::string("about-normal-") + (factor == 1.0 ? "1.0" : "1.5") + ".png";
        EXPECT_TRUE(ui::testing::SaveScreenshot(*f, logintest::ScreenshotPath(name)));
        f->Free();
    }
}

}  // namespace
