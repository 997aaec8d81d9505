// Screenshots of the chat window's menu, suggestions, update bar, attachment
// chips and as-of banner with realistic data, at scale 1.0 and 1.5.
#include <fstream>
#include <string>
#include <vector>

#include "skin/skinmenu.h"
#include "test_chatform_fixture.h"
#include "ui/testhooks.h"

namespace chattest {
namespace {

// Drives one chat form through several visual states at each theme scale and saves a picture of
// each state. The states share the form, so a step first dismisses or clears what the step before
// put up: the menus are deactivated, the update bar closed, the attachments removed. Each state is
// asserted before its picture, so a state that never arrives fails the test and leaves no
// misleading image. Pictures of the form go through the inherited Shot, those of the popup menus
// through ShotOf with the menu's own window.
class ChatMenuShots : public ChatFormTest, public ::testing::WithParamInterface<double> {
protected:
    // A parameter other than 1.0 is tagged 1.5, so another value in the suite would overwrite
    // those files.
    std::string ScaleTag() const { return GetParam() == 1.0 ? "1.0" : "1.5"; }

    void ShotOf(const ui::Control& c, const std::string& name) {
        ui::testing::ProcessFor(100);
        const std::string path = ui::testing::ScreenshotDir(VX_BINARY_DIR) + "/" + name + ".png";
        EXPECT_TRUE(ui::testing::SaveScreenshot(c, path)) << path;
    }
};

TEST_P(ChatMenuShots, MenuSuggestionsUpdateBarChipsAndBanner) {
    Dev().Scenario("version_newer");
    UseTheme(GetParam());
    OpenWindow(GetParam());
    ui::ScopedTestHooks hooks;
    form_->SetClientSize(skin::ScalePx(470), skin::ScalePx(640));
    form_->StartVersionCheck();
    // The bar has to be up before the question is asked, since the first picture shows both.
    ASSERT_TRUE(ui::testing::RunUntil([this] { return form_->UpdateBar->Visible(); }));

    Ask("Работодателят ми не плаща извънредния труд. Какво мога да направя?");
    ASSERT_TRUE(ui::testing::RunUntil([this] { return !form_->Conversation().Asking(); }, 20000));
    ASSERT_TRUE(WaitIdle());
    Shot("chat-update-" + ScaleTag());

    form_->ShowMainMenu();
    ASSERT_TRUE(ui::testing::RunUntil([this] { return form_->MainMenu->Showing(); }));
    ShotOf(*form_->MainMenu->Window(), "chat-menu-" + ScaleTag());
    form_->MainMenu->WindowDeactivate();

    form_->SuggestClick();
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(ui::testing::RunUntil([this] { return form_->SuggestMenu->Showing(); }));
    ShotOf(*form_->SuggestMenu->Window(), "chat-suggestions-" + ScaleTag());
    form_->SuggestMenu->WindowDeactivate();

    form_->UpdateCloseClick();
    vxtest::TempDir dir("vx-chatmenu-shots-");
    std::vector<std::string> files;
    for (const char* n :
         {"Трудов договор 2023.pdf", "Фиш за заплата - март.png",
          "Заповед за извънреден труд от управителя на дружеството.docx", "бележки.txt"}) {
        files.push_back(dir.Path() + "/" + n);
        // The temporary stream closes at the end of the statement, so the file is written before
        // the drop.
        std::ofstream(files.back()) << "x";
    }
    form_->FormDropFiles(files);
    ASSERT_EQ(form_->Attachments().Chips().size(), 4u);
    Shot("chat-attachments-" + ScaleTag());

    form_->Attachments().Clear();
    form_->DateEdit->SetText("01.02.2024");
    int key = ui::kKeyReturn;
    form_->AsOf().KeyDown(key, ui::ShiftState::None);
    ASSERT_TRUE(form_->AsOfBanner->Visible());
    Shot("chat-asof-" + ScaleTag());
}

INSTANTIATE_TEST_SUITE_P(Scales, ChatMenuShots, ::testing::Values(1.0, 1.5));

}  // namespace
}  // namespace chattest
