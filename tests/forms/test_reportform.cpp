// The report window: layout, the preselected kind, the trimmed and limited
// note, and every way of leaving the dialog.
#include <fontconfig/fontconfig.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "forms/reportform.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "support/shippedtheme.h"
#include "ui/application.h"
#include "ui/combobox.h"
#include "ui/form.h"
#include "ui/memo.h"
#include "ui/native.h"
#include "ui/testing.h"
#include "ui/thread.h"

namespace {

using ReportTheme = vxtest::ShippedTheme;

// The dialog is driven from within its own modal loop: ExecuteWith queues a script, calls the
// blocking Execute, and the script finds the open form through OpenReportForm. Scripts inspect
// controls, fill in fields and leave by a button, a key or a close event. The tests then compare
// the returned flag, kind and note with what was entered. A theme object has to live around every
// run, and TearDown frees whatever forms a failed test leaves behind.
forms::TReportForm* OpenReportForm() {
    for (ui::Form* f : ui::App().Forms())
        if (auto* r = dynamic_cast<forms::TReportForm*>(f)) return r;
    return nullptr;
}

// Only its address matters: it identifies the queued call.
int gScriptKey;

// Runs Execute with script acting on the dialog from inside its modal loop,
// once the window is on screen. A script that leaves the dialog open gets it
// cancelled, so a failing test cannot hang.
bool ExecuteWith(const std::function<void(forms::TReportForm&)>& script, std::string& kind,
                 std::string& note, bool* scriptRan = nullptr) {
    // Queued before Execute because Execute does not return until the dialog is left; the call
    // runs once the modal loop processes events. The script is captured by value, while scriptRan
    // must point to something that lives until Execute returns.
    ui::QueueAsyncCall(&gScriptKey, [script, scriptRan] {
        forms::TReportForm* f = OpenReportForm();
        // With no dialog found the script is skipped and scriptRan keeps its value, so callers
        // that pass it can tell a skipped script from one that passed.
        if (!f) return;
        // A window can exist before it is mapped, and clicks or screenshots need it viewable.
        ui::testing::RunUntil([f] {
            GdkWindow* w = ui::NativeWindow(*f);
            return w && gdk_window_is_viewable(w);
        });
        // A little more loop time lets the first layout and painting finish.
        ui::testing::ProcessFor(40);
        script(*f);
        if (scriptRan) *scriptRan = true;
        // The result is still mrNone only if nothing in the script ended the dialog.
        if (f->Modal() && f->ModalResult() == ui::mrNone) {
            ADD_FAILURE() << "the script left the dialog open";
            f->SetModalResult(ui::mrCancel);
        }
    });
    return forms::TReportForm::Execute(kind, note);
}

// Clicks the middle of the button, which lies inside it at either scale.
void ClickButton(skin::TSkinButton* b) {
    ui::testing::Click(*b, b->Width() / 2, b->Height() / 2);
}

// What a window manager's close box sends.
void WindowManagerClose(ui::Form& f) {
    GdkEvent* ev = gdk_event_new(GDK_DELETE);
    // gdk_event_free drops a reference to the event's window, so the event has to own one of its
    // own; without g_object_ref the dialog's window would lose a reference it still needs.
    ev->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(ui::NativeWidget(f))));
    ev->any.send_event = TRUE;
    // Handed straight to GTK's dispatcher, so the close handling has run when this returns, with
    // no window manager needed.
    gtk_main_do_event(ev);
    gdk_event_free(ev);
}

class ReportFormTest : public ::testing::Test {
protected:
    // Without a display the tests are skipped rather than failed.
    void SetUp() override {
        if (!ui::App().Initialize()) GTEST_SKIP() << "no display";
    }
    // Frees from the back of the list until it is empty, which relies on Free taking the form out
    // of Forms() at once. The short loop run afterwards lets pending work of the freed forms
    // drain.
    void TearDown() override {
        while (!ui::App().Forms().empty()) ui::App().Forms().back()->Free();
        ui::testing::ProcessFor(5);
    }
};

TEST(ReportKinds, CodesInListOrderAndOtherOutside) {
    const char* const codes[] = {"wrong_law", "fabricated", "offensive",
                                 "harmful",   "privacy",    "other"};
    // The position in the list is what the combo box yields, so code and position must keep
    // matching; -1, which means no selection, and 6, one past the end, both fall back to "other".
    for (int i = 0; i < 6; ++i) EXPECT_EQ(forms::ReportKindCode(i), codes[i]) << i;
    EXPECT_EQ(forms::ReportKindCode(-1), "other");
    EXPECT_EQ(forms::ReportKindCode(6), "other");
    EXPECT_STREQ(forms::kReportKinds[0].text, "Грешна или неточна правна информация");
    EXPECT_STREQ(forms::kReportKinds[3].text, "Опасен съвет");
    EXPECT_STREQ(forms::kReportKinds[5].text, "Друго");
}

TEST_F(ReportFormTest, LayoutAtBothScalesAndSendingTheChosenKind) {
    for (double factor : {1.0, 1.5}) {
        SCOPED_TRACE(factor);
        // Built inside the loop so that each dialog is created, shown and freed under one scale
        // factor.
        ReportTheme theme(factor);
        // Scales every number separately, as the form is expected to do.
        auto px = [](int l, int t, int w, int h) {
            return ui::RectXYWH(skin::ScalePx(l), skin::ScalePx(t), skin::ScalePx(w),
                                skin::ScalePx(h));
        };
        // Both start with a value that no run can return, so an output left unwritten is noticed.
        std::string kind = "x", note = "x";
        bool ran = false;
        const bool sent = ExecuteWith(
            [&](forms::TReportForm& f) {
                EXPECT_TRUE(f.Modal());
                EXPECT_EQ(f.Caption(), "Докладвай проблем");
                EXPECT_EQ(f.Width(), skin::ScalePx(460));
                EXPECT_EQ(f.Height(), skin::ScalePx(340));
                EXPECT_EQ(f.Color(), skin::Theme->Color("panel"));
                EXPECT_EQ(f.Font().Family, skin::Theme->FontFamily);
                EXPECT_EQ(f.Font().Size, skin::Theme->BaseSize);

                EXPECT_EQ(f.TitleLabel()->Caption(), "Какъв е проблемът с отговора?");
                EXPECT_TRUE(f.TitleLabel()->Bold);
                EXPECT_EQ(f.TitleLabel()->ColorName(), "ink");
                EXPECT_EQ(f.TitleLabel()->BoundsRect(), px(18, 16, 424, 22));
                EXPECT_EQ(f.KindLabel()->Caption(), "Вид на проблема");
                EXPECT_EQ(f.KindLabel()->ColorName(), "muted");
                EXPECT_EQ(f.KindLabel()->BoundsRect(), px(18, 46, 424, 18));
                // The native fields sit in skin input frames, which show the focus ring.
                const int m = skin::ScalePx(4);
                // Bounds are relative to the parent frame, so the field starts at the margin and
                // not at the frame's position. At scale 1.0 the 424 x 34 frame gives 4, 4, 416,
                // 26.
                auto inside = [&](const ui::Rect& frame) {
                    return ui::RectXYWH(m, m, frame.Width() - 2 * m, frame.Height() - 2 * m);
                };
                EXPECT_EQ(f.KindList()->Parent()->BoundsRect(), px(18, 62, 424, 34));
                EXPECT_EQ(f.KindList()->BoundsRect(), inside(px(18, 62, 424, 34)));
                // Fatal, since the next line reads entry 1. Inside a lambda it leaves only the
                // script, and ExecuteWith then cancels the dialog.
                ASSERT_EQ(f.KindList()->Items().size(), 6u);
                EXPECT_EQ(f.KindList()->Items()[1], "Измислен източник или несъществуващ член");
                // The first kind is preselected, which is why an untouched report is sent as
                // "wrong_law".
                EXPECT_EQ(f.KindList()->ItemIndex(), 0);
                EXPECT_EQ(f.KindList()->Color(), skin::Theme->Color("inset"));
                EXPECT_EQ(f.NoteLabel()->Caption(), "Какво не е наред? (по желание)");
                EXPECT_EQ(f.NoteLabel()->BoundsRect(), px(18, 102, 424, 18));
                EXPECT_EQ(f.NoteField()->Parent()->BoundsRect(), px(18, 122, 424, 96));
                EXPECT_EQ(f.NoteField()->BoundsRect(), inside(px(18, 122, 424, 96)));
                EXPECT_EQ(f.NoteField()->ScrollBars(), ui::MemoScrollBars::Vertical);
                EXPECT_EQ(f.NoteField()->Color(), skin::Theme->Color("inset"));
                EXPECT_EQ(f.NoteField()->Font().Color, skin::Theme->Color("ink"));
                EXPECT_EQ(f.NoticeLabel()->Caption(),
                          "Изпращаме отговора и въпроса, за да можем да ги прегледаме. Сигналът "
                          "се чете от човек.");
                EXPECT_TRUE(f.NoticeLabel()->WordWrap);
                EXPECT_EQ(f.NoticeLabel()->ColorName(), "muted");
                EXPECT_EQ(f.NoticeLabel()->BoundsRect(), px(18, 224, 424, 38));
                EXPECT_EQ(f.CancelButton()->Caption(), "Откажи");
                EXPECT_EQ(f.CancelButton()->PartName(), "button");
                EXPECT_EQ(f.CancelButton()->BoundsRect(), px(238, 270, 96, 32));
                EXPECT_EQ(f.SendButton()->Caption(), "Изпрати");
                EXPECT_EQ(f.SendButton()->PartName(), "button.primary");
                EXPECT_EQ(f.SendButton()->BoundsRect(), px(344, 270, 98, 32));

                // Entry 1 must come back as "fabricated", and the note without its leading spaces
                // and final newline.
                f.KindList()->SetItemIndex(1);
                f.NoteField()->SetText(
                    "  Цитираният чл. 233а от Наказателния кодекс не съществува; в отговора "
                    "липсва и източник.\n");
                // Gives the new selection and text time to be painted before the picture is taken.
                ui::testing::ProcessFor(60);
                const std::string name = factor == 1.0 ? "1.0" : "1.5";
                EXPECT_TRUE(
                    ui::testing::SaveScreenshot(f, ui::testing::ScreenshotDir(VX_BINARY_DIR) +
                                                       "/reportform-filled-" + name + ".png"));
                ClickButton(f.SendButton());
            },
            kind, note, &ran);
        // The expectations inside the script count only if it ran, so this is checked separately
        // from the result.
        EXPECT_TRUE(ran);
        EXPECT_TRUE(sent);
        EXPECT_EQ(kind, "fabricated");
        EXPECT_EQ(note,
                  "Цитираният чл. 233а от Наказателния кодекс не съществува; в отговора липсва "
                  "и източник.");
        EXPECT_EQ(OpenReportForm(), nullptr);  // freed by Execute
    }
}

TEST_F(ReportFormTest, SendingUntouchedReportsWrongLawWithEmptyNote) {
    ReportTheme theme(1.0);
    struct Case {
        const char* name;
        // An empty text means that SetText is not called at all, so the first case tests a field
        // nobody touched and the second one that holds only white space.
        std::string noteText;
    } cases[] = {{"untouched", ""}, {"blank note", "   \n\t  \n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stale note must be overwritten with an empty string, not merely left alone.
        std::string kind, note = "stale";
        const bool sent = ExecuteWith(
            [&](forms::TReportForm& f) {
                if (!c.noteText.empty()) f.NoteField()->SetText(c.noteText);
                ClickButton(f.SendButton());
            },
            kind, note);
        EXPECT_TRUE(sent);
        EXPECT_EQ(kind, "wrong_law");
        EXPECT_EQ(note, "");
    }
}

TEST_F(ReportFormTest, EveryOtherWayOutReportsNothing) {
    ReportTheme theme(1.0);
    struct Case {
        const char* name;
        std::function<void(forms::TReportForm&)> leave;
    } cases[] = {
        {"cancel button", [](forms::TReportForm& f) { ClickButton(f.CancelButton()); }},
        {"window manager close", [](forms::TReportForm& f) { WindowManagerClose(f); }},
        {"escape", [](forms::TReportForm& f) { ui::testing::Key(f, ui::kKeyEscape); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both arguments arrive filled, so the checks below prove that a refused dialog resets
        // them.
        std::string kind = "wrong_law", note = "stale";
        const bool sent = ExecuteWith(
            [&](forms::TReportForm& f) {
                // Entry 3 would be "harmful". Leaving without sending must discard it and return
                // "other" with an empty note.
                f.KindList()->SetItemIndex(3);
                f.NoteField()->SetText("Съветът е опасен.");
                c.leave(f);
                // Lets the way out take effect before ExecuteWith looks at the modal result;
                // otherwise a close still in progress could be reported as a dialog left open.
                ui::testing::ProcessFor(20);
            },
            kind, note);
        EXPECT_FALSE(sent);
        EXPECT_EQ(kind, "other");
        EXPECT_EQ(note, "");
        EXPECT_EQ(OpenReportForm(), nullptr);
    }
}

// Ring-coloured pixels on the outer 3 pixels of c, as shown.
int EdgeRingPixels(ui::Control& c) {
    // Measured on a screenshot, so the control must be painted before the call. The probe picture
    // is one file, replaced by each call.
    return ui::testing::EdgePixels(
        c, skin::FocusRingColor(), 3,
        ui::testing::ScreenshotDir(VX_BINARY_DIR) + "/reportform-probe.png");
}

TEST_F(ReportFormTest, TabReachesTheKindAgainAndEachFieldShowsTheRing) {
    ReportTheme theme(1.0);
    std::string kind, note;
    ExecuteWith(
        [&](forms::TReportForm& f) {
            // The ring is drawn by the skin frame around a native field, so the pixels are counted
            // on the parent and not on the field.
            ui::Control* kindFrame = f.KindList()->Parent();
            ui::Control* noteFrame = f.NoteField()->Parent();
            const std::vector<ui::Control*> order = {f.KindList(), f.NoteField(), f.CancelButton(),
                                                     f.SendButton()};
            // The list must match exactly, so a control added to the tab order fails here.
            EXPECT_EQ(f.TabOrderList(), order);
            ui::testing::FocusWindow(f);
            // Starting in the note and going backwards proves that the kind can be reached from
            // its neighbour, not just as the first focus.
            f.NoteField()->SetFocus();
            ui::testing::Key(f, ui::kKeyTab, ui::ShiftState::Shift);
            EXPECT_EQ(f.ActiveControl(), f.KindList());
            // The focus change shows only after a repaint, so the loop runs before the pixels are
            // counted.
            ui::testing::ProcessFor(20);
            // The focused frame needs only clearly more than stray pixels, because the ring's
            // exact coverage depends on drawing; the other frame must have none at all.
            EXPECT_GT(EdgeRingPixels(*kindFrame), 40);
            EXPECT_EQ(EdgeRingPixels(*noteFrame), 0);
            ui::testing::Key(f, ui::kKeyTab);
            EXPECT_EQ(f.ActiveControl(), f.NoteField());
            ui::testing::ProcessFor(20);
            EXPECT_EQ(EdgeRingPixels(*kindFrame), 0);
            EXPECT_GT(EdgeRingPixels(*noteFrame), 40);
            ui::testing::SaveScreenshot(
                f, ui::testing::ScreenshotDir(VX_BINARY_DIR) + "/reportform-note-ring.png");
            // Round the window from the last button back to the kind.
            f.SendButton()->SetFocus();
            ui::testing::Key(f, ui::kKeyTab);
            EXPECT_EQ(f.ActiveControl(), f.KindList());
            ui::testing::ProcessFor(20);
            ui::testing::SaveScreenshot(
                f, ui::testing::ScreenshotDir(VX_BINARY_DIR) + "/reportform-kind-ring.png");
            // The script has to leave the dialog, or ExecuteWith would add a failure.
            ClickButton(f.CancelButton());
        },
        kind, note);
}

TEST_F(ReportFormTest, NoteKeepsAtMostTwoThousandCharacters) {
    ReportTheme theme(1.0);
    std::string longNote;
    // 2100 characters make 4200 bytes, which tells a limit in characters from one in bytes.
    for (int i = 0; i < 2100; ++i) longNote += "ж";  // two bytes each
    std::string kind, note;
    const bool sent = ExecuteWith(
        [&](forms::TReportForm& f) {
            f.NoteField()->SetText(longNote);
            // The limit already holds in the field right after SetText, before anything is sent.
            EXPECT_EQ(g_utf8_strlen(f.NoteField()->Text().c_str(), -1), 2000);
            ClickButton(f.SendButton());
        },
        kind, note);
    EXPECT_TRUE(sent);
    // 2000 characters of two bytes each are the first 4000 bytes; a cut by bytes would return a
    // shorter note or half a character.
    EXPECT_EQ(note, longNote.substr(0, 4000));
}

}  // namespace
