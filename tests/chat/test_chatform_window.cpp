// The chat window's chrome: its controls at their design bounds, the
// question box growing with its text, the footer, screenshots, the saved
// geometry, and closing while an answer streams.
#include <fstream>

#include "app/settings.h"
#include "test_chatform_fixture.h"
#include "ui/native.h"
#include "ui/picture.h"

namespace chattest {
namespace {

using chat::TBubbleKind;

// A wheel notch delivered to the memo's text window, as the X server does.
void WheelOverText(ui::Memo& memo, GdkScrollDirection direction) {
    GtkWidget* view = gtk_bin_get_child(GTK_BIN(ui::NativeWidget(memo)));
    GdkWindow* win = gtk_text_view_get_window(GTK_TEXT_VIEW(view), GTK_TEXT_WINDOW_TEXT);
    ASSERT_NE(win, nullptr);
    int rx = 0, ry = 0;
    gdk_window_get_origin(win, &rx, &ry);
    GdkEvent* ev = gdk_event_new(GDK_SCROLL);
    ev->scroll.window = GDK_WINDOW(g_object_ref(win));
    ev->scroll.send_event = TRUE;
    ev->scroll.x = 10;
    ev->scroll.y = 10;
    ev->scroll.x_root = rx + 10;
    ev->scroll.y_root = ry + 10;
    ev->scroll.direction = direction;
    GdkDevice* pointer =
        gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(win)));
    gdk_event_set_device(ev, pointer);
    gdk_event_set_source_device(ev, pointer);
    gtk_main_do_event(ev);
    gdk_event_free(ev);
}

void SendWindowState(ui::Form& form, GdkWindowState state) {
    GtkWidget* w = ui::NativeWidget(form);
    GdkEvent* ev = gdk_event_new(GDK_WINDOW_STATE);
    ev->window_state.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(w)));
    ev->window_state.send_event = TRUE;
    ev->window_state.changed_mask = GDK_WINDOW_STATE_ICONIFIED;
    ev->window_state.new_window_state = state;
    gtk_main_do_event(ev);
    gdk_event_free(ev);
}

class ChatWindowScaleTest : public ChatFormTest, public ::testing::WithParamInterface<double> {};

TEST_P(ChatWindowScaleTest, RealisticConversationScreenshot) {
    const double scale = GetParam();
    UseTheme(scale);
    OpenWindow(scale);
    auto S = [](int n) { return skin::ScalePx(n); };
    EXPECT_EQ(form_->ClientWidth(), S(470));
    EXPECT_EQ(form_->ClientHeight(), S(640));
    EXPECT_EQ(form_->TopBar->Height(), S(44));
    EXPECT_EQ(form_->MenuButton->BoundsRect(),
              ui::RectXYWH(S(8), (S(44) - S(30)) / 2, S(30), S(30)));
    EXPECT_EQ(form_->CaptchaImage->Width(), S(84));
    EXPECT_EQ(form_->CodePanel->Width(), S(150));
    EXPECT_EQ(form_->DatePanel->Width(), S(118));
    EXPECT_EQ(form_->SendButton->Height(), S(36));
    EXPECT_EQ(form_->SendButton->Top() + S(36),
              form_->QuestionPanel->Top() + form_->QuestionPanel->Height());
    EXPECT_EQ(form_->Footer->Top() + form_->Footer->Height(), form_->ClientHeight());
    EXPECT_EQ(form_->BottomBar->Top() + form_->BottomBar->Height(), form_->Footer->Top());

    const std::string tag = scale == 1.0 ? "1.0" : "1.5";
    Dev().Scenario("ask_slow", true, R"({"interval_ms": 120})");
    Ask("Колко дни платен годишен отпуск ми се полагат и мога ли да ги прехвърля?");
    ASSERT_TRUE(ui::testing::RunUntil(
        [&] {
            const std::string t = Bubble(-1)->Text();
            const std::size_t gap = t.find("\n\n");
            return gap != std::string::npos && t.size() - gap > 160;
        },
        20000));
    Shot("chatform-streaming-" + tag);
    Dev().Scenario("ask_slow", false);
    ASSERT_TRUE(WaitIdle(60000));
    form_->CodeEdit->SetText("4");
    form_->QuestionMemo->SetText("А ако работя на непълен работен ден?");
    Shot("chatform-conversation-" + tag);

    // Sources open, a date set, an attachment.
    chat::TChatBubble* sources = Bubble(-1);
    sources->SetExpanded(true);
    form_->AsOf().Set("2015-06-01");
    form_->Attachments().Clear();
    form_->Attachments().Add({std::string(VX_SOURCE_DIR) + "/README.md"});
    Shot("chatform-asof-attach-" + tag);
}

INSTANTIATE_TEST_SUITE_P(Scales, ChatWindowScaleTest, ::testing::Values(1.0, 1.5));

TEST_F(ChatFormTest, QuestionBoxGrowsFromThreeToTenLinesAndScrolls) {
    OpenWindow();
    const int line = form_->FieldLineHeight();
    const int h3 = 3 * line + skin::ScalePx(14);
    EXPECT_EQ(form_->QuestionPanel->Height(), h3);
    const int bar = form_->BottomBar->Height();

    std::string five = "1\n2\n3\n4\n5";
    form_->QuestionMemo->SetText(five);
    ui::testing::ProcessFor(20);
    EXPECT_EQ(form_->QuestionPanel->Height(), 5 * line + skin::ScalePx(14));
    EXPECT_EQ(form_->BottomBar->Height(), bar + 2 * line);

    std::string many;
    for (int i = 1; i <= 25; ++i) many += "ред " + std::to_string(i) + (i < 25 ? "\n" : "");
    form_->QuestionMemo->SetText(many);
    // The bar follows the memo's adjustment by itself once the text is laid out.
    ASSERT_TRUE(ui::testing::RunUntil(
        [&] { return form_->QuestionScrollBar->MaxPos() >= 14 * line; }, 3000))
        << form_->QuestionScrollBar->ContentHeight() << " "
        << form_->QuestionScrollBar->PageHeight() << " " << form_->QuestionMemo->Height()
        << " line " << line << " lines " << form_->QuestionMemo->LineCount() << " vis "
        << form_->QuestionMemo->IsVisible() << " h " << form_->QuestionPanel->Height();
    EXPECT_EQ(form_->QuestionPanel->Height(), 10 * line + skin::ScalePx(14));
    EXPECT_TRUE(form_->QuestionScrollBar->Visible());

    // A real wheel turn over the memo moves it three lines a notch.
    form_->QuestionScrollBarScroll(0);
    WheelOverText(*form_->QuestionMemo, GDK_SCROLL_DOWN);
    ASSERT_TRUE(ui::testing::RunUntil(
        [&] { return form_->QuestionScrollBar->Position() == 3 * line; }, 2000))
        << form_->QuestionScrollBar->Position();
    // The wheel moves three lines a notch, the bar moves the memo.
    form_->QuestionScrollBarScroll(0);
    bool handled = false;
    form_->MemoMouseWheel(-ui::kWheelDelta, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(form_->QuestionScrollBar->Position(), 3 * line);
    form_->MemoMouseWheel(ui::kWheelDelta, handled);
    EXPECT_EQ(form_->QuestionScrollBar->Position(), 0);
    form_->QuestionScrollBarScroll(form_->QuestionScrollBar->MaxPos());
    EXPECT_EQ(form_->QuestionScrollBar->Position(), form_->QuestionScrollBar->MaxPos());

    form_->QuestionMemo->SetText("");
    ui::testing::ProcessFor(20);
    EXPECT_EQ(form_->QuestionPanel->Height(), h3);
}

TEST_F(ChatFormTest, EnterInTheMemoSendsAndShiftEnterBreaksTheLine) {
    OpenWindow();
    form_->QuestionMemo->SetFocus();
    ASSERT_TRUE(ui::testing::RunUntil([&] { return form_->QuestionMemo->Focused(); }, 2000));
    ui::testing::Key(*form_, ui::kKeyReturn);
    ui::testing::ProcessFor(20);
    EXPECT_EQ(Status(), "Въведете въпрос или прикачете файл.");
    EXPECT_EQ(form_->QuestionMemo->Text(), "");
    ui::testing::Key(*form_, ui::kKeyReturn, ui::ShiftState::Shift);
    ui::testing::ProcessFor(20);
    EXPECT_EQ(form_->QuestionMemo->Text(), "\n");
}

TEST_F(ChatFormTest, NarrowWindowKeepsItsMinimumsAndTheFooterItsHeight) {
    OpenWindow();
    const int footer = form_->Footer->Height();
    form_->SetClientSize(99, 500);
    ASSERT_TRUE(ui::testing::RunUntil([&] { return form_->ClientWidth() == 99; }, 3000));
    form_->FormResize();
    EXPECT_EQ(form_->UserLabel->Width(), 20);
    EXPECT_EQ(form_->QuestionPanel->Width(), 60);
    EXPECT_EQ(form_->Footer->Height(), footer);  // room below 80 px: unchanged
}

TEST_F(ChatFormTest, TitleAndBusyState) {
    OpenWindow();
    form_->SetTitle("  Платен отпуск ");
    EXPECT_EQ(form_->Caption(), "Платен отпуск — Vandrilex");
    form_->SetTitle(" ");
    EXPECT_EQ(form_->Caption(), "Vandrilex — правен асистент (127.0.0.1)");
    form_->Conversation().ReloadCaptcha();
    EXPECT_EQ(Status(), "Зареждане на нов код за сигурност…");
    EXPECT_FALSE(form_->SendButton->Enabled());
    EXPECT_FALSE(form_->AttachButton->Enabled());
    EXPECT_EQ(form_->SendButton->Caption(), "Изпрати");
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(form_->SendButton->Enabled());
}

TEST_F(ChatFormTest, UncaughtExceptionsBecomeAStatusAndTwoDiagnosticLines) {
    OpenWindow();
    ui::QueueAsyncCall(this, [] { throw std::runtime_error("проба"); });
    ASSERT_TRUE(ui::testing::RunUntil(
        [&] { return Status() == "Възникна грешка (записана в дневника): проба"; }, 3000));
    EXPECT_TRUE(HasDiag("EXCEPTION std::runtime_error: проба"));
    EXPECT_TRUE(HasDiag("  at (unknown)"));
}

TEST_F(ChatFormTest, TheDiagnosticLogCarriesOnlyTheDefinedLines) {
    OpenWindow();
    Ask("Какво е давност?");
    ASSERT_TRUE(ui::testing::RunUntil([this] { return !form_->Conversation().Asking(); }, 20000));
    ASSERT_TRUE(WaitIdle());
    ui::QueueAsyncCall(this, [] { throw std::runtime_error("проба"); });
    ASSERT_TRUE(ui::testing::RunUntil([&] { return HasDiag("  at (unknown)"); }, 3000));
    CloseWindow();
    const std::vector<std::string> lines = Diag();
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        bool defined = false;
        for (const char* prefix :
             {"HandleAsk: ", "  -> ", "EXCEPTION ", "  at ", "WorkDone(", "VersionDone EXCEPTION "})
            defined = defined || line.rfind(prefix, 0) == 0;
        EXPECT_TRUE(defined) << line;
    }
}

TEST_F(ChatFormTest, SavedGeometryIsRestoredClampedAndSavedAgain) {
    app::SaveWindowBounds(90000, 100, 200, 300, false);  // off to the right, too small
    OpenWindow();
    const ui::Rect work = ui::App().WorkArea();
    EXPECT_EQ(form_->Width(), 380);
    EXPECT_EQ(form_->Height(), 420);
    EXPECT_EQ(form_->NormalBounds().Left, work.Right - 380);
    EXPECT_TRUE(form_->GeometryTracking());
    CloseWindow();
    int l, t, w, h;
    bool max = true;
    ASSERT_TRUE(app::LoadWindowBounds(l, t, w, h, max));
    EXPECT_EQ(w, 380);
    EXPECT_EQ(h, 420);
    EXPECT_EQ(l, work.Right - 380);
    EXPECT_FALSE(max);
}

TEST_F(ChatFormTest, AMinimizedWindowKeepsTheSavedGeometry) {
    int l, t, w, h;
    bool max = true;
    app::SaveWindowBounds(50, 60, 500, 600, false);
    OpenWindow();
    EXPECT_EQ(form_->NormalBounds(), ui::RectXYWH(50, 60, 500, 600));
    // Xvfb has no window manager: the state change arrives as it would from one.
    SendWindowState(*form_, GDK_WINDOW_STATE_ICONIFIED);
    ASSERT_EQ(form_->GetWindowState(), ui::WindowState::Minimized);
    // What is stored now must outlive closing the minimized window.
    app::SaveWindowBounds(1, 2, 400, 450, false);
    CloseWindow();
    ASSERT_TRUE(app::LoadWindowBounds(l, t, w, h, max));
    EXPECT_EQ(ui::RectXYWH(l, t, w, h), ui::RectXYWH(1, 2, 400, 450));
}

TEST_F(ChatFormTest, AMaximizedWindowSavesItsNormalBoundsAndTheFlag) {
    app::SaveWindowBounds(40, 50, 520, 610, true);
    OpenWindow();
    EXPECT_EQ(form_->NormalBounds(), ui::RectXYWH(40, 50, 520, 610));
    SendWindowState(*form_, GDK_WINDOW_STATE_MAXIMIZED);
    ASSERT_EQ(form_->GetWindowState(), ui::WindowState::Maximized);
    form_->SetBounds(0, 0, 1600, 1200);  // what a window manager would do
    EXPECT_EQ(form_->NormalBounds(), ui::RectXYWH(40, 50, 520, 610));
    CloseWindow();
    int l, t, w, h;
    bool max = false;
    ASSERT_TRUE(app::LoadWindowBounds(l, t, w, h, max));
    EXPECT_EQ(ui::RectXYWH(l, t, w, h), ui::RectXYWH(40, 50, 520, 610));
    EXPECT_TRUE(max);
}

TEST_F(ChatFormTest, ClosingWhileAnAnswerStreamsJoinsTheJob) {
    OpenWindow();
    Dev().Scenario("ask_slow", true, R"({"interval_ms": 400})");
    Ask("Какво е неустойка?");
    ASSERT_TRUE(
        ui::testing::RunUntil([&] { return Bubble(-1)->Text() != chat::kTypingText; }, 20000));
    ASSERT_TRUE(form_->Conversation().Asking());
    form_->Close();  // close action Free: the window goes after the handler
    ASSERT_TRUE(ui::testing::RunUntil([] { return chat::ChatForm() == nullptr; }, 5000));
    form_ = nullptr;
    EXPECT_TRUE(ui::App().Terminated());
    ui::App().Run();  // the loop ends at once and leaves no form behind
    EXPECT_FALSE(ui::App().Terminated());
}

}  // namespace
}  // namespace chattest
