// The list windows' frame across a theme switch: the window, its bar and its
// buttons, those made before the switch and those made after it, stand on the
// palette's "bg" of the theme in use.
#include <gtest/gtest.h>

#include <memory>

#include "forms/listwindow.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "skin/themeswitch.h"
#include "support/shippedtheme.h"
#include "ui/application.h"

namespace {

// A list window whose bar can take more buttons once it is open.
class TTestListWindow : public forms::TListWindow {
public:
    TTestListWindow() : TListWindow("Списък", 600, 400, 58) {
        close_ = NewBarButton("button", "Затвори");
        FinishFrame(close_);
    }
    skin::TSkinButton* Close() const { return close_; }
    skin::TSkinButton* AddButton() { return NewBarButton("button", "Още"); }

protected:
    void LayoutButtons() override {}
    void UpdateButtons() override {}
    void OpenRow() override {}

private:
    skin::TSkinButton* close_ = nullptr;
};

TEST(ListWindow, BarAndButtonsFollowAThemeSwitch) {
    if (!ui::App().Initialize()) GTEST_SKIP() << "no display";
    vxtest::ShippedTheme theme(1.0, vxtest::ShippedTheme::DarkDir());
    auto w = std::make_unique<TTestListWindow>();
    const skin::TColor darkBg = skin::PaletteColor("bg");
    ASSERT_EQ(w->Close()->Backdrop, darkBg);

    ASSERT_TRUE(skin::SwitchTheme(vxtest::ShippedLightThemeDir()));
    const skin::TColor lightBg = skin::PaletteColor("bg");
    ASSERT_NE(lightBg, darkBg);
    EXPECT_EQ(w->Color(), lightBg);
    EXPECT_EQ(w->ButtonBar()->Backdrop(), lightBg);
    EXPECT_EQ(w->Close()->Backdrop, lightBg) << "made before the switch";
    EXPECT_EQ(w->AddButton()->Backdrop, lightBg) << "made after the switch";
}

}  // namespace
