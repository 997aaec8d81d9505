// Native controls: edit, memo, check box, drop-down list, scroll box, picture.
#include <gdk/gdkkeysyms.h>
#include <glib/gstdio.h>

#include <fstream>
#include <sstream>
#include <string>

#include "gui_fixture.h"
#include "ui/canvas.h"
#include "ui/checkbox.h"
#include "ui/combobox.h"
#include "ui/edit.h"
#include "ui/image.h"
#include "ui/memo.h"
#include "ui/native.h"
#include "ui/picture.h"
#include "ui/scrollbox.h"

namespace {

namespace t = ui::testing;

// Non-background pixels of a control on screen.
int InkPixels(const ui::Control& c, unsigned bg) {
    const std::string path = TempPath("ui-ink.png");
    // A failed capture gives -1, which fails both kinds of check made on the result: equal to 0
    // and greater than 20.
    if (!t::SaveScreenshot(c, path)) return -1;
    GdkPixbuf* pb = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    if (!pb) return -1;
    int n = 0;
    const int stride = gdk_pixbuf_get_rowstride(pb), ch = gdk_pixbuf_get_n_channels(pb);
    const guchar* px = gdk_pixbuf_get_pixels(pb);
    for (int y = 0; y < gdk_pixbuf_get_height(pb); ++y)
        for (int x = 0; x < gdk_pixbuf_get_width(pb); ++x) {
            const guchar* p = px + y * stride + x * ch;
            // Packs the channels as 0xRRGGBB and compares exactly, so faint antialiased edges
            // count as ink too. Alpha is ignored.
            if (static_cast<unsigned>((p[0] << 16) | (p[1] << 8) | p[2]) != bg) ++n;
        }
    g_object_unref(pb);
    return n;
}

// Encodes a solid w x h image by way of a temporary file, for tests that need picture bytes of a
// chosen size.
std::string PngBytes(int w, int h, ui::TColor color) {
    ui::Image img(w, h);
    img.GetCanvas().Brush.Color = color;
    img.GetCanvas().FillRect(ui::RectXYWH(0, 0, w, h));
    const std::string path = TempPath("ui-picture.png");
    img.SavePng(path);
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Creates only the form and does not show it. Tests that need focus, layout or real events add
// their controls and call ShowAndWait themselves.
class NativeTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        form = new ui::Form();
        form->SetClientSize(400, 300);
    }
    ui::Form* form = nullptr;
};

TEST_F(NativeTest, PlaceholderShowsWhileEmptyAndUnfocused) {
    form->SetColor(ui::clWhite);  // GTK centres the entry's window in its slot
    auto* edit = new ui::Edit(form);
    edit->SetBounds(10, 10, 200, 26);
    // Without a border and white on a white form, an empty field leaves no pixel of another
    // colour, so the ink count can be compared with zero.
    edit->SetBorder(false);
    edit->SetColor(ui::clWhite);
    // Somewhere for the keyboard focus to go, as the hint needs the field to be unfocused as well
    // as empty.
    auto* other = new ui::Edit(form);
    other->SetBounds(10, 50, 200, 26);
    ASSERT_TRUE(t::ShowAndWait(*form));
    // The window has the keyboard (again: a window of another test process
    // may have taken it meanwhile).
    auto focus = [&](ui::Edit* e) {
        t::FocusWindow(*form);
        e->SetFocus();
    };
    focus(other);

    EXPECT_EQ(InkPixels(*edit, 0xFFFFFF), 0);  // empty, no hint: nothing drawn
    edit->SetTextHint("дд.мм.гггг");
    EXPECT_TRUE(edit->TextHintShown());
    EXPECT_GT(InkPixels(*edit, 0xFFFFFF), 20);

    focus(edit);  // focused: the hint goes
    EXPECT_TRUE(edit->Focused());
    EXPECT_FALSE(edit->TextHintShown());

    focus(other);
    EXPECT_TRUE(edit->TextHintShown());
    edit->SetText("08.08.2026");  // text: the hint goes
    EXPECT_FALSE(edit->TextHintShown());
    edit->SetText("");
    EXPECT_TRUE(edit->TextHintShown());
}

TEST_F(NativeTest, EditLimitsCharactersNotBytesAndMasksPasswords) {
    auto* edit = new ui::Edit(form);
    edit->SetMaxLength(6);
    // Eight letters of two bytes each in UTF-8. A limit of six characters keeps six letters, where
    // six bytes would have kept three.
    edit->SetText("абвгдежз");
    EXPECT_EQ(edit->Text(), "абвгде");
    auto* pass = new ui::Edit(form);
    GtkEntry* entry = GTK_ENTRY(ui::NativeWidget(*pass));
    // A mask beyond ASCII reaches the entry whole, not cut to a byte.
    for (const char32_t mask : {U'*', U'•'}) {
        pass->SetPasswordChar(mask);
        EXPECT_FALSE(gtk_entry_get_visibility(entry));
        EXPECT_EQ(gtk_entry_get_invisible_char(entry), static_cast<gunichar>(mask));
    }
    pass->SetText("тайна");
    EXPECT_EQ(pass->Text(), "тайна");  // masked on screen only
    // A zero mask character turns masking off again.
    pass->SetPasswordChar(U'\0');
    EXPECT_TRUE(gtk_entry_get_visibility(entry));
    int changes = 0;
    edit->OnChange = [&](ui::Control*) { ++changes; };
    edit->SetText("x");
    // Only asks for at least one event, since replacing text may raise more than one.
    EXPECT_GT(changes, 0);
    edit->SetText("x");  // unchanged: no event
    const int before = changes;
    edit->SetText("x");
    EXPECT_EQ(changes, before);
}

TEST_F(NativeTest, MemoEnterReachesTheOwnerWhoCanSwallowIt) {
    auto* memo = new ui::Memo(form);
    memo->SetBounds(10, 10, 300, 100);
    int sends = 0;
    // The key comes by reference, and setting it to 0 stops the memo from acting on it.
    // Shift+Enter is left alone and still breaks the line.
    memo->OnKeyDown = [&](ui::Control*, int& key, ui::ShiftState s) {
        if (key == ui::kKeyReturn && !ui::Has(s, ui::ShiftState::Shift)) {
            key = 0;  // send instead of a line break
            ++sends;
        }
    };
    ASSERT_TRUE(t::ShowAndWait(*form));
    t::FocusWindow(*form);
    memo->SetFocus();
    t::Key(*form, 'A');
    t::Key(*form, ui::kKeyReturn);
    t::Key(*form, ui::kKeyReturn, ui::ShiftState::Shift);
    t::Key(*form, 'B');
    EXPECT_EQ(sends, 1);
    // The plain Enter left no trace in the text and only the shifted one made a break. The letters
    // are lower case because they were sent without Shift.
    EXPECT_EQ(memo->Text(), "a\nb");
    EXPECT_EQ(memo->LineCount(), 2);
}

TEST_F(NativeTest, MemoMaxLengthKeepsWhatFits) {
    auto* memo = new ui::Memo(form);
    memo->SetMaxLength(5);
    memo->SetText("абв");
    // The memo's native widget is a scrolled window with the text view as its child. Writing to
    // the view's buffer bypasses SetText, so the limit has to work on the buffer itself.
    GtkTextBuffer* buf = gtk_text_view_get_buffer(
        GTK_TEXT_VIEW(gtk_bin_get_child(GTK_BIN(ui::NativeWidget(*memo)))));
    gtk_text_buffer_insert_at_cursor(buf, "гдежз", -1);  // as a paste would
    // Three of the five places were taken, so the first two inserted letters fit and the rest is
    // cut off. The next insertion finds the memo full and changes nothing.
    EXPECT_EQ(memo->Text(), "абвгд");
    gtk_text_buffer_insert_at_cursor(buf, "x", -1);
    EXPECT_EQ(memo->Text(), "абвгд");
}

TEST_F(NativeTest, MemoExposesItsVerticalScrollingAndNoNativeBars) {
    auto* memo = new ui::Memo(form);
    memo->SetBounds(10, 10, 200, 60);
    int notified = 0;
    memo->OnVScroll = [&](ui::Control*) { ++notified; };
    std::string text;
    for (int i = 0; i < 30; ++i) text += "ред " + std::to_string(i) + "\n";
    memo->SetText(text);
    ASSERT_TRUE(t::ShowAndWait(*form));
    // GTK measures the lines of a text view in the background, so the range is waited for. Upper -
    // Page is the furthest position, and the condition asks for over 100 pixels of travel.
    ASSERT_TRUE(t::RunUntil([&] {
        const ui::MemoScroll s = memo->VScroll();
        return s.Upper > s.Page + 100;
    }));
    EXPECT_GT(notified, 0);
    // Scrollable, yet no bar of the toolkit's on screen.
    GtkScrolledWindow* sw = GTK_SCROLLED_WINDOW(ui::NativeWidget(*memo));
    for (GtkWidget* bar :
         {gtk_scrolled_window_get_hscrollbar(sw), gtk_scrolled_window_get_vscrollbar(sw)})
        EXPECT_FALSE(bar && gtk_widget_get_child_visible(bar) && gtk_widget_get_mapped(bar));
    memo->CaretToEnd();
    EXPECT_TRUE(t::RunUntil([&] { return memo->VScroll().Value > 0; }));
    // The owner moves it like its own scroll bar would, never past either end.
    notified = 0;
    memo->SetVScrollValue(0);
    EXPECT_EQ(memo->VScroll().Value, 0);
    EXPECT_GT(notified, 0);
    // Values are clamped to Lower and to Upper - Page, not to Upper: with a range of 0 to 540 and
    // a page of 60 the last position would be 480.
    memo->SetVScrollValue(-50);
    EXPECT_EQ(memo->VScroll().Value, memo->VScroll().Lower);
    memo->SetVScrollValue(1e9);
    const ui::MemoScroll s = memo->VScroll();
    EXPECT_EQ(s.Value, s.Upper - s.Page);
}

TEST_F(NativeTest, MemoWheelGoesToTheOwnersHandler) {
    auto* memo = new ui::Memo(form);
    memo->SetBounds(10, 10, 200, 60);
    int delta = 0;
    memo->OnMouseWheel = [&](ui::Control*, ui::ShiftState, int d, ui::Point, bool& handled) {
        delta += d;
        // Reports the wheel as used, so the memo need not scroll by itself.
        handled = true;
    };
    ASSERT_TRUE(t::ShowAndWait(*form));
    GtkWidget* view = gtk_bin_get_child(GTK_BIN(ui::NativeWidget(*memo)));
    GdkWindow* win = gtk_text_view_get_window(GTK_TEXT_VIEW(view), GTK_TEXT_WINDOW_TEXT);
    GdkEvent* ev = gdk_event_new(GDK_SCROLL);
    // gdk_event_free drops the event's reference to its window, so the event needs one of its own
    // here.
    ev->scroll.window = GDK_WINDOW(g_object_ref(win));
    ev->scroll.direction = GDK_SCROLL_DOWN;
    ev->scroll.send_event = TRUE;
    // An event built by hand has no device, so it gets the seat's pointer, as a real wheel event
    // would have.
    GdkDevice* pointer =
        gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(win)));
    gdk_event_set_device(ev, pointer);
    gdk_event_set_source_device(ev, pointer);
    // Dispatches on the spot, so the handler has run by the time delta is checked. One step down
    // is -120.
    gtk_main_do_event(ev);
    gdk_event_free(ev);
    EXPECT_EQ(delta, -120);
}

TEST_F(NativeTest, CheckBoxAndComboBoxReportChanges) {
    auto* check = new ui::CheckBox(form);
    check->SetCaption("Ще попълвам този раздел");
    int checkChanges = 0;
    check->OnChange = [&](ui::Control*) { ++checkChanges; };
    check->SetChecked(true);
    EXPECT_TRUE(check->Checked());
    gtk_button_clicked(GTK_BUTTON(ui::NativeWidget(*check)));  // what a click does
    EXPECT_FALSE(check->Checked());
    // One change from SetChecked and one from the click: setting the state in code is reported
    // like a user's action.
    EXPECT_EQ(checkChanges, 2);
    EXPECT_EQ(check->Caption(), "Ще попълвам този раздел");

    auto* combo = new ui::ComboBox(form);
    for (const char* s : {"Неточен отговор", "Грешен цитат", "Друго"}) combo->AddItem(s);
    // Adding items selects none of them; the index stays -1 and the text empty until one is
    // chosen.
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(combo->Text(), "");
    int comboChanges = 0;
    combo->OnChange = [&](ui::Control*) { ++comboChanges; };
    combo->SetItemIndex(2);
    EXPECT_EQ(combo->Text(), "Друго");
    combo->SetItemIndex(7);  // out of range: none
    EXPECT_EQ(combo->ItemIndex(), -1);
    // Choosing an entry and losing the selection through the bad index are both reported.
    EXPECT_EQ(comboChanges, 2);
    combo->Clear();
    EXPECT_TRUE(combo->Items().empty());
}

TEST_F(NativeTest, ScrollBoxContentFollowsItsRows) {
    auto* box = new ui::ScrollBox(form);
    box->SetBounds(0, 0, 300, 120);
    std::vector<ui::CustomControl*> rows;
    for (int i = 0; i < 6; ++i) {
        auto* row = new ui::CustomControl(box);
        row->SetBounds(0, i * 52, 280, 52);
        rows.push_back(row);
    }
    // The height comes from the rows' own bounds, 6 * 52 = 312, before the window is shown. Hiding
    // the last row brings it to 260.
    EXPECT_EQ(box->ContentHeight(), 6 * 52);
    rows.back()->Hide();  // hidden rows close up
    EXPECT_EQ(box->ContentHeight(), 5 * 52);
    ASSERT_TRUE(t::ShowAndWait(*form));
    box->SetScrollTop(1000);
    t::ProcessFor(20);
    // 1000 is cut to the furthest position, the content height less the visible height: 140 if the
    // whole 120 is visible.
    EXPECT_EQ(box->ScrollTop(), 5 * 52 - box->ClientRect().Height());
    box->ScrollInView(rows[0]);
    EXPECT_EQ(box->ScrollTop(), 0);
    // The box's client coordinates are content coordinates, scrolled or not.
    box->SetScrollTop(52);
    t::ProcessFor(20);
    // Row 1 starts at content y 52, so both calls must name the same screen line although the box
    // is scrolled.
    EXPECT_EQ(rows[1]->ClientToScreen({0, 0}).Y, box->ClientToScreen({0, 52}).Y);
}

TEST_F(NativeTest, GraphicChildrenLowInAScrolledBoxGetTheirClicks) {
    auto* box = new ui::ScrollBox(form);
    box->SetBounds(0, 0, 300, 100);
    std::vector<int> clicks(8, 0);
    for (int i = 0; i < 8; ++i) {
        auto* item = new ui::GraphicControl(box);
        item->SetBounds(0, i * 40, 200, 40);
        // The index is captured by value, as i changes with the loop, and the vector by reference,
        // so each item counts in its own slot.
        item->OnClick = [&clicks, i](ui::Control*) { ++clicks[static_cast<std::size_t>(i)]; };
    }
    ASSERT_TRUE(t::ShowAndWait(*form));
    box->SetScrollTop(200);
    t::ProcessFor(20);
    // Item 6 spans content y 240 to 280. Scrolled by 200, it appears at 40 to 80 in the box, so
    // the click has to be translated by the scroll position to find it.
    t::Click(*box->ControlAt(6), 10, 10);  // content y 250, far below the box's height
    EXPECT_EQ(clicks, (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 0}));
}

TEST_F(NativeTest, PictureFitsItsImageProportionallyAndCentred) {
    auto* pic = new ui::Picture(form);
    pic->SetBounds(0, 0, 100, 50);
    pic->Stretch = pic->Proportional = pic->Center = true;
    struct Case {
        int w, h;
        ui::Rect expected;
    };
    // The scale is the smaller of 100 / w and 50 / h. 200 x 200 shrinks by 4 to 50 x 50 and starts
    // at (100 - 50) / 2 = 25; 20 x 20 grows to the same size. 400 x 100 becomes 100 x 25, and its
    // top of 12.5 is rounded down to 12.
    for (const Case& c :
         {Case{200, 200, ui::RectXYWH(25, 0, 50, 50)}, Case{20, 20, ui::RectXYWH(25, 0, 50, 50)},
          Case{400, 100, ui::RectXYWH(0, 12, 100, 25)}}) {
        ASSERT_TRUE(pic->LoadFromBytes(PngBytes(c.w, c.h, ui::RGBColor(200, 0, 0))));
        EXPECT_EQ(pic->ImageRect(), c.expected) << c.w << "x" << c.h;
    }
    pic->Stretch = false;  // proportional only: small images keep their size
    ASSERT_TRUE(pic->LoadFromBytes(PngBytes(20, 20, ui::RGBColor(200, 0, 0))));
    // Unscaled and centred: (100 - 20) / 2 = 40 and (50 - 20) / 2 = 15.
    EXPECT_EQ(pic->ImageRect(), ui::RectXYWH(40, 15, 20, 20));
    // A failed load does not keep the previous picture, so the image rectangle is empty
    // afterwards.
    EXPECT_FALSE(pic->LoadFromBytes("<html>not an image</html>"));
    EXPECT_TRUE(pic->ImageRect().Empty());
}

}  // namespace
