// Screenshots of the focus ring on a chat view's parts, for people to look
// at: a citation that wraps over two lines, a source row and a download chip,
// in the dark and the light theme at scale 1.0 and 1.5 (the device scale is
// the environment's).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

#include "chat/chatview.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "support/shippedtheme.h"
#include "test_viewfocus.h"
#include "ui/application.h"
#include "ui/canvas.h"
#include "ui/form.h"
#include "ui/testing.h"

namespace {

namespace t = ui::testing;
using chat::TBubbleKind;
using chat::TChatBubble;

using TShot = std::tuple<bool, double>;  // light, scale factor

// Each parameter is one pairing of theme and scale. SetUp brings up the application, the test
// builds, photographs and frees its own form, and TearDown clears what a stopped test leaves
// behind.
class ChatViewFocusShots : public ::testing::TestWithParam<TShot> {
protected:
    void SetUp() override {
        // Initialize runs only while the application is not yet up, so the later parameter cases
        // share the first one's. Without a display the case is skipped, not failed.
        if (!ui::App().Initialized() && !ui::App().Initialize()) GTEST_SKIP() << "no display";
    }
    // A failed ASSERT returns from the test before its own Free, so a form may still be listed
    // here. The loop takes the last form each time and ends once the list is empty.
    void TearDown() override {
        while (!ui::App().Forms().empty()) ui::App().Forms().back()->Free();
        t::ProcessFor(5);
    }
};

TEST_P(ChatViewFocusShots, CitationSourceRowAndChip) {
    const auto [light, f] = GetParam();
    // Set up before the form, since the palette colour and the scaled sizes below are read from
    // the skin.
    vxtest::ShippedTheme theme(
        f, light ? vxtest::ShippedLightThemeDir() : vxtest::ShippedTheme::DarkDir());
    const double oldDpi = ui::TextResolution();
    // 96 at scale 1.0 and 144 at 1.5. The old value is kept above because it outlives the form and
    // is put back at the end.
    ui::SetTextResolution(96.0 * f);
    auto* form = new ui::Form();
    form->SetCaption("Чат");
    form->SetColor(skin::PaletteColor("bg"));
    form->SetClientSize(skin::ScalePx(430), skin::ScalePx(520));
    auto* view = new chat::TChatView(form);
    view->SetAlign(ui::Align::Client);
    // Must be set before AddSourcesBubble, which is handed view->OnSource further down. The
    // handlers do nothing, as no link is followed here.
    view->OnSource = [](TChatBubble*, const std::string&, const std::string&, const std::string&,
                        const std::string&) {};
    view->OnDownload = [](const std::string&, const std::string&) {};
    ASSERT_TRUE(t::ShowAndWait(*form));
    t::FocusWindow(*form);
    view->AddBubble(TBubbleKind::User, "Дължи ли се обезщетение за непозволено увреждане?");
    TChatBubble* answer = view->AddBubble(
        TBubbleKind::Answer,
        "Да. Който виновно причини другиму вреда, е длъжен да я поправи (Закон за "
        "задълженията и договорите, чл. 45, ал. 1). Вината се предполага до доказване "
        "на противното.");
    TChatBubble* sources =
        view->AddSourcesBubble({{"Закон за задълженията и договорите", "чл. 45", "", "", "law", ""},
                                {"ВКС, IV г.о.", "Решение № 12/2021 по гр. д. № 345/2020", "", "",
                                 "case_law", "vks-12-2021"}},
                               view->OnSource);
    // The shot needs a source row on view, so the list is opened before a row gets the focus.
    sources->SetExpanded(true);
    TChatBubble* download = view->AddDownloadBubble("Да.");
    view->ContentPanel()->SetFocus();
    form->SetFocusRingVisible(true);

    // Keeps the four cases from overwriting each other's pictures, for example
    // chatview-focus-cite-dark-1.5.png.
    const std::string tag =
        std::string(light ? "light" : "dark") + "-" + (f == 1.0 ? "1.0" : "1.5");
    const std::string dir = t::ScreenshotDir(VX_BINARY_DIR);
    struct Part {
        TChatBubble* bubble;
        int link;
        const char* name;
    };
    for (const Part& p :
         {Part{answer, 0, "cite"}, Part{sources, 2, "source"}, Part{download, 1, "chip"}}) {
        view->FocusPart(p.bubble, p.link);
        // Stops the case at once, because a picture of the wrong part would mislead whoever looks
        // at it.
        ASSERT_EQ(view->FocusedPart(), (chat::TViewFocus{p.bubble, p.link})) << p.name;
        if (p.bubble == answer) {
            // One link holds two rectangles, so the client width of 430 scaled pixels has to wrap
            // the citation at both scales.
            EXPECT_EQ(answer->Links()[0].Rects.size(), 2u);  // ringed line by line
        }
        // Gives the window time to paint the moved ring before it is captured.
        t::ProcessFor(60);
        const std::string path = dir + "/chatview-focus-" + p.name + "-" + tag + ".png";
        EXPECT_TRUE(t::SaveScreenshot(*form, path)) << path;
    }
    form->Free();
    t::ProcessFor(5);
    ui::SetTextResolution(oldDpi);
}

INSTANTIATE_TEST_SUITE_P(Themes, ChatViewFocusShots,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(1.0, 1.5)),
                         [](const ::testing::TestParamInfo<TShot>& shot) {
                             // Test names may hold only letters, digits and underscores, so the
                             // scale is spelt as in dark_1_5, unlike in the file names.
                             return std::string(std::get<0>(shot.param) ? "light" : "dark") +
                                    (std::get<1>(shot.param) == 1.0 ? "_1_0" : "_1_5");
                         });

}  // namespace
