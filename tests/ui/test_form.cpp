// Forms: modal runs, closing and freeing, key routing, layout on resize.
#include <string>
#include <vector>

#include "gui_fixture.h"
#include "ui/native.h"
#include "ui/thread.h"

#include <cstring>

namespace {

namespace t = ui::testing;

using FormTest = GuiTest;

// ShowModal does not return until a result is set, so the answer has to come from a call that its
// own loop runs. OnShow queues that call, and the value given to SetModalResult becomes the return
// value.
TEST_F(FormTest, ModalFormReturnsTheResultSetInsideItsLoop) {
    auto* dlg = new ui::Form();
    dlg->SetCaption("Диалог");
    dlg->SetBorderStyle(ui::BorderStyle::Dialog);
    dlg->SetPosition(ui::FormPosition::ScreenCenter);
    dlg->SetClientSize(300, 200);
    bool wasModal = false;
    dlg->OnShow = [&](ui::Form* f) {
        // Runs inside ShowModal: answer from the loop, as a button would.
        ui::QueueAsyncCall(f, [f, &wasModal] {
            // Both states are read before the result is set, because ending the run hides the form
            // and clears Modal.
            wasModal = f->Modal() && f->Visible();
            f->SetModalResult(ui::mrOk);
        });
    };
    EXPECT_EQ(dlg->ShowModal(), ui::mrOk);
    EXPECT_TRUE(wasModal);
    // The end of a modal run hides the form but does not free it, so its state can still be read
    // here and the caller has to call Free.
    EXPECT_FALSE(dlg->Visible());
    EXPECT_FALSE(dlg->Modal());
    // Centred on the work area.
    ui::Rect wa = ui::App().WorkArea();
    // Half of the space left over goes before the form. In a work area starting at 0 and 1280
    // wide, the left edge would be (1280 - 300) / 2 = 490.
    EXPECT_EQ(dlg->Left(), wa.Left + (wa.Width() - 300) / 2);
    EXPECT_EQ(dlg->Top(), wa.Top + (wa.Height() - 200) / 2);
    dlg->Free();
}

TEST_F(FormTest, CloseQueryCanRefuseToEndAModalRun) {
    auto* dlg = new ui::Form();
    int queries = 0;
    dlg->OnCloseQuery = [&](ui::Form* f, bool& canClose) {
        // The first close is refused (a worker still runs); its completion
        // later ends the run.
        canClose = ++queries > 1;
        // The first query makes the counter 1, so the close is refused and a result is queued in
        // its place. That result leads to a second query, with the counter at 2, which allows the
        // close and ends the run with mrYes.
        if (!canClose) ui::QueueAsyncCall(f, [f] { f->SetModalResult(ui::mrYes); });
    };
    // Close is queued so that it happens inside the modal loop, after the form has been shown.
    dlg->OnShow = [](ui::Form* f) { ui::QueueAsyncCall(f, [f] { f->Close(); }); };
    EXPECT_EQ(dlg->ShowModal(), ui::mrYes);
    EXPECT_EQ(queries, 2);
    dlg->Free();
}

TEST_F(FormTest, FormFreesItselfFromItsOwnCloseHandler) {
    auto* f = new ui::Form();
    ASSERT_TRUE(t::ShowAndWait(*f));
    bool destroyed = false, stillInHandler = false;
    f->OnClose = [&](ui::Form* self, ui::CloseAction& action) {
        action = ui::CloseAction::Free;
        stillInHandler = self->Visible();  // nothing freed under our feet
    };
    // OnDestroy is the only sign of the end that can be checked, since the form itself must not be
    // touched once it has been freed.
    f->OnDestroy = [&](ui::Form*) { destroyed = true; };
    f->Close();
    EXPECT_TRUE(stillInHandler);
    EXPECT_FALSE(destroyed);  // freed after the handler, from the loop
    // Freeing waits for the event loop, so the loop has to run before the flag can change. By then
    // the form has also left the application's list.
    EXPECT_TRUE(t::RunUntil([&] { return destroyed; }));
    EXPECT_TRUE(ui::App().Forms().empty());
}

TEST_F(FormTest, ReleaseFromAClickHandlerOfAChild) {
    auto* f = new ui::Form();
    auto* button = new ui::GraphicControl(f);
    button->SetBounds(10, 10, 50, 20);
    bool destroyed = false;
    f->OnDestroy = [&](ui::Form*) { destroyed = true; };
    // The button is a child of the form, so freeing the form at once would destroy the control
    // whose handler is still running. Release puts it off until the loop runs again.
    button->OnClick = [f](ui::Control*) { f->Release(); };
    ASSERT_TRUE(t::ShowAndWait(*f));
    // The coordinates are relative to the button, not to the form.
    t::Click(*button, 5, 5);
    EXPECT_TRUE(t::RunUntil([&] { return destroyed; }));
}

TEST_F(FormTest, QueuedCallsOfAFreedFormNeverRun) {
    auto* f = new ui::Form();
    bool ran = false;
    // The form passed here is the owner of the call. Freeing it before the loop has had a turn
    // must cancel the call, which could otherwise use a form that no longer exists.
    ui::QueueAsyncCall(f, [&] { ran = true; });
    f->Free();
    t::ProcessFor(30);
    EXPECT_FALSE(ran);
}

TEST_F(FormTest, CloseActionsHideOrKeep) {
    auto* f = new ui::Form();
    ASSERT_TRUE(t::ShowAndWait(*f));
    ui::CloseAction next = ui::CloseAction::None;
    // The handler reads the variable at each close, so changing it below is enough to get a
    // different action from the second one.
    f->OnClose = [&](ui::Form*, ui::CloseAction& a) { a = next; };
    f->Close();
    EXPECT_TRUE(f->Visible());
    next = ui::CloseAction::Hide;
    f->Close();
    EXPECT_FALSE(f->Visible());
}

TEST_F(FormTest, ClosingTheMainFormTerminates) {
    auto* f = new ui::Form();
    ui::App().SetMainForm(f);
    ASSERT_TRUE(t::ShowAndWait(*f));
    f->Close();
    // Closing the main form only sets the flag; the remaining forms are freed by Run. After Run
    // returns, the form pointer is dead and only the application is asked.
    EXPECT_TRUE(ui::App().Terminated());
    // Run sees the flag at once and frees what is left.
    ui::App().Run();
    EXPECT_TRUE(ui::App().Forms().empty());
    EXPECT_EQ(ui::App().MainForm(), nullptr);
}

TEST_F(FormTest, KeyPreviewDefaultAndCancelControls) {
    auto* f = new ui::Form();
    auto* ok = new ui::GraphicControl(f);
    auto* cancel = new ui::GraphicControl(f);
    ok->SetBounds(0, 0, 10, 10);
    cancel->SetBounds(20, 0, 10, 10);
    std::vector<std::string> log;
    ok->OnClick = [&](ui::Control*) { log.push_back("ok"); };
    cancel->OnClick = [&](ui::Control*) { log.push_back("cancel"); };
    f->SetDefaultControl(ok);
    f->SetCancelControl(cancel);
    // With KeyPreview on, the form's handler sees a key before the default and cancel controls act
    // on it, so it can log the key or stop it.
    f->KeyPreview = true;
    bool swallowF5 = true;
    f->OnKeyDown = [&](ui::Control*, int& key, ui::ShiftState) {
        log.push_back("key " + std::to_string(key));
        // F1 plus 4 is F5, logged as 116. The entry is written before the key is set to 0, so a
        // swallowed key still shows in the log.
        if (key == ui::kKeyF1 + 4 && swallowF5) key = 0;
    };
    ASSERT_TRUE(t::ShowAndWait(*f));
    t::Key(*f, ui::kKeyReturn);
    t::Key(*f, ui::kKeyEscape);
    t::Key(*f, ui::kKeyF1 + 4);
    t::Key(*f, 'A');
    // For Enter (13) and Escape (27) the form's entry comes first and the click second. F5 and the
    // letter click nothing.
    EXPECT_EQ(log,
              (std::vector<std::string>{"key 13", "ok", "key 27", "cancel", "key 116", "key 65"}));
    // A swallowed Enter clicks nothing.
    log.clear();
    f->OnKeyDown = [&](ui::Control*, int& key, ui::ShiftState) { key = 0; };
    t::Key(*f, ui::kKeyReturn);
    EXPECT_TRUE(log.empty());
    // A default control that is gone is forgotten.
    delete ok;
    // The swallowing handler is removed first; otherwise Enter would stop there and never get as
    // far as the missing default control.
    f->OnKeyDown = nullptr;
    t::Key(*f, ui::kKeyReturn);
    EXPECT_EQ(f->DefaultControl(), nullptr);
}

// The rows at the top and bottom keep their heights and take the full width, and the
// client-aligned view gets what is left. The sizes are checked before the form is shown, so the
// layout does not wait for a window.
TEST_F(FormTest, AlignedControlsFollowTheFormSize) {
    auto* f = new ui::Form();
    f->SetClientSize(470, 640);
    auto* top = new ui::CustomControl(f);
    top->SetAlign(ui::Align::Top);
    top->SetHeight(44);
    auto* footer = new ui::CustomControl(f);
    footer->SetBounds(0, 640, 10, 72);
    footer->SetAlign(ui::Align::Bottom);
    auto* bottom = new ui::CustomControl(f);
    bottom->SetBounds(0, 0, 10, 120);
    bottom->SetAlign(ui::Align::Bottom);
    auto* view = new ui::CustomControl(f);
    view->SetAlign(ui::Align::Client);
    auto* status = new ui::GraphicControl(footer);
    status->SetAlign(ui::Align::Client);
    // The spacing of 10 at the left and right comes off the width of the footer: 470 - 20 = 450
    // here, and 580 once the form is 600 wide.
    status->SetBorderSpacing({10, 0, 10, 0, 0});

    std::vector<std::string> order;
    f->OnResize = [&](ui::Control* c) {
        // The children are placed before the form hears of its new size.
        order.push_back("form " + std::to_string(c->Width()) + " view " +
                        std::to_string(view->Width()));
    };
    // The view starts below the top row at 44 and is 640 - 44 - 120 - 72 = 404 high. The footer
    // sits at the very bottom, from 640 - 72 = 568.
    EXPECT_EQ(view->BoundsRect(), ui::RectXYWH(0, 44, 470, 640 - 44 - 120 - 72));
    EXPECT_EQ(footer->BoundsRect(), ui::RectXYWH(0, 568, 470, 72));
    EXPECT_EQ(status->BoundsRect(), ui::RectXYWH(10, 0, 450, 72));

    ASSERT_TRUE(t::ShowAndWait(*f));
    f->SetClientSize(600, 700);
    EXPECT_EQ(view->BoundsRect(), ui::RectXYWH(0, 44, 600, 700 - 44 - 120 - 72));
    EXPECT_EQ(status->Width(), 580);
    ASSERT_FALSE(order.empty());
    // If the form were told before its children were placed, this would read "form 600 view 470".
    EXPECT_EQ(order.back(), "form 600 view 600");

    // A row that grows pushes the client area; hiding it gives the room back.
    bottom->SetHeight(200);
    // The taller row leaves 700 - 44 - 200 - 72 = 384 for the view, and hiding it gives the 200
    // back, which makes 584. Both are checked at once, without running the loop in between.
    EXPECT_EQ(view->Height(), 700 - 44 - 200 - 72);
    bottom->Hide();
    EXPECT_EQ(view->Height(), 700 - 44 - 72);

    // The toolkit's idea of the size agrees once it has caught up.
    t::ProcessFor(50);
    EXPECT_EQ(f->Width(), 600);
    EXPECT_EQ(f->Height(), 700);
}

TEST_F(FormTest, ActivationAndDeactivationReachTheForm) {
    auto* f = new ui::Form();
    std::vector<std::string> log;
    f->OnActivate = [&](ui::Form*) { log.push_back("activate"); };
    f->OnDeactivate = [&](ui::Form*) { log.push_back("deactivate"); };
    ASSERT_TRUE(t::ShowAndWait(*f));
    t::FocusWindow(*f, true);
    EXPECT_EQ(ui::App().ActiveForm(), f);
    t::FocusWindow(*f, false);
    EXPECT_EQ(ui::App().ActiveForm(), nullptr);
    // Showing the window may already have logged some activations, so only the last two entries
    // are compared. The size check has to stop the test, as the index size - 2 would wrap round on
    // a shorter log.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "activate");
    EXPECT_EQ(log.back(), "deactivate");
}

TEST_F(FormTest, PresentedWindowRefusedTheFocusDemandsAttentionUntilActive) {
    // Whether the window manager gives the focus after the present.
    for (const bool focusGiven : {true, false}) {
        SCOPED_TRACE(focusGiven ? "focus given" : "focus refused");
        auto* f = new ui::Form();
        ASSERT_TRUE(t::ShowAndWait(*f));
        // The window starts without the focus, so that Present has something to ask for.
        t::FocusWindow(*f, false);
        f->Present();
        if (focusGiven) t::FocusWindow(*f, true);
        // The form decides about a refusal only after its own delay, so the test waits 200 ms
        // longer than that before looking.
        t::ProcessFor(ui::Form::kFocusRefusedAfterMs + 200);
        EXPECT_EQ(f->DemandsAttention(), !focusGiven);
        // Getting the focus withdraws the demand. In the round where the focus was given there was
        // none, and that must stay so.
        t::FocusWindow(*f, true);
        EXPECT_FALSE(f->DemandsAttention());
        f->Free();
    }
}

TEST_F(FormTest, AShownWindowKeepsItsSizeAndTheGivenPosition) {
    // On X11 the toolkit reports where the window is (here, with no window
    // manager, where it was put); a Wayland compositor reports nothing, and
    // the position given stays, never 0, 0.
    auto* f = new ui::Form();
    f->SetBounds(123, 77, 310, 205);
    ASSERT_TRUE(t::ShowAndWait(*f));
    // The wait lets late reports from the toolkit arrive, since they are what could overwrite the
    // stored bounds. The second position and size, set on a visible window, get the same wait.
    t::ProcessFor(100);
    EXPECT_EQ(f->BoundsRect(), ui::RectXYWH(123, 77, 310, 205));
    f->SetBounds(140, 90, 330, 215);
    t::ProcessFor(100);
    EXPECT_EQ(f->BoundsRect(), ui::RectXYWH(140, 90, 330, 215));
}

TEST_F(FormTest, APresentedWindowNotGivenTheFocusDemandsAttention) {
    auto* f = new ui::Form();
    ASSERT_TRUE(t::ShowAndWait(*f));
    f->Present();
    t::ProcessFor(ui::Form::kFocusRefusedAfterMs + 200);
    // Here the focus is left to the environment, so either outcome may occur. What must hold is
    // that the window demands attention exactly when it is not active.
    EXPECT_EQ(f->DemandsAttention(), !f->Active());
}

TEST_F(FormTest, DroppedFilesArriveAsLocalPaths) {
    auto* f = new ui::Form();
    std::vector<std::string> got;
    f->OnDropFiles = [&](ui::Form*, const std::vector<std::string>& files) { got = files; };
    ASSERT_TRUE(t::ShowAndWait(*f));
    auto drop = [&](const char* uris) { ASSERT_TRUE(t::DropUris(*f, uris)); };
    // The entries end in CR LF and are percent-encoded: "%20" becomes a space and the six encoded
    // bytes become the three Cyrillic letters of "дог".
    drop("file:///tmp/a%20b.txt\r\nfile:///tmp/%D0%B4%D0%BE%D0%B3.pdf\r\n");
    EXPECT_TRUE(got.empty());  // not allowed yet
    f->SetAllowDropFiles(true);
    drop("file:///tmp/a%20b.txt\r\nfile:///tmp/%D0%B4%D0%BE%D0%B3.pdf\r\nhttps://x.bg/\r\n");
    // The web address has no local path, so it is left out while the two files beside it still
    // arrive, in the order dropped.
    EXPECT_EQ(got, (std::vector<std::string>{"/tmp/a b.txt", "/tmp/дог.pdf"}));
}

TEST_F(FormTest, AShownFormFitsInsideTheWorkArea) {
    const ui::Rect wa = ui::App().WorkArea();
    // The far edges may coincide with those of the work area, so a form of exactly its size counts
    // as inside.
    auto inside = [&](const ui::Form& f) {
        return f.Left() >= wa.Left && f.Top() >= wa.Top && f.Left() + f.Width() <= wa.Right &&
               f.Top() + f.Height() <= wa.Bottom;
    };
    struct Case {
        const char* what;
        ui::FormPosition position;
        int left, top, width, height;
        bool sizeInOnShow;
    } cases[] = {
        {"taller and wider than the screen", ui::FormPosition::ScreenCenter, 0, 0, 0, 0, false},
        {"sized so in its OnShow", ui::FormPosition::ScreenCenter, 0, 0, 0, 0, true},
        {"a saved position above and left of it", ui::FormPosition::Designed, -5000, -40, 300, 200,
         false},
        {"a saved position far below and right", ui::FormPosition::Designed, 90000, 90000, 300, 200,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* f = new ui::Form();
        f->SetPosition(c.position);
        const int bigW = wa.Width() + 300, bigH = wa.Height() + 400;
        // A width of 0 marks the cases whose size depends on the screen. They are made 300 wider
        // and 400 higher than the work area at run time, so they are too big for any screen.
        const bool big = c.width == 0;
        if (big && !c.sizeInOnShow) f->SetBounds(0, 0, bigW, bigH);
        if (!big) f->SetBounds(c.left, c.top, c.width, c.height);
        // OnShow can change the bounds after the form was first placed, so the limits have to
        // apply to what the handler sets as well.
        if (c.sizeInOnShow) f->OnShow = [&](ui::Form* s) { s->SetBounds(0, -40, bigW, bigH); };
        ASSERT_TRUE(t::ShowAndWait(*f));
        EXPECT_TRUE(inside(*f)) << f->Left() << "," << f->Top() << " " << f->Width() << "x"
                                << f->Height();
        // A form that is too big shrinks to exactly the work area, while one that fits is only
        // moved. The saved position at -5000, -40 must therefore keep its 300 by 200.
        if (big) {
            EXPECT_EQ(f->Width(), wa.Width());
            EXPECT_EQ(f->Height(), wa.Height());
        } else {
            // A window that fits keeps its size.
            EXPECT_EQ(f->Width(), c.width);
            EXPECT_EQ(f->Height(), c.height);
        }
        f->Free();
        t::ProcessFor(5);
    }
}

TEST_F(FormTest, WorkAreaAndResolutionHaveSaneValues) {
    EXPECT_GT(ui::App().ScreenPixelsPerInch(), 0);
    ui::Rect wa = ui::App().WorkArea();
    EXPECT_GT(wa.Width(), 0);
    EXPECT_GT(wa.Height(), 0);
    // The work area may be as wide as the screen or narrower, where panels take up room, but never
    // wider.
    EXPECT_LE(wa.Width(), ui::App().ScreenSize().Width);
}

}  // namespace
