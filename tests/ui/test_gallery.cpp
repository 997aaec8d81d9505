// One of each control in a window, captured for people to look at.
#include <gdk-pixbuf/gdk-pixbuf.h>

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
#include "ui/picture.h"
#include "ui/scrollbox.h"

namespace {

namespace t = ui::testing;

const ui::TColor kBg = ui::RGBColor(0x0F, 0x14, 0x19);
const ui::TColor kPanel = ui::RGBColor(0x1A, 0x21, 0x2B);
const ui::TColor kInset = ui::RGBColor(0x24, 0x31, 0x40);
const ui::TColor kInk = ui::RGBColor(0xE6, 0xED, 0xF3);
const ui::TColor kMuted = ui::RGBColor(0x8B, 0x98, 0xA5);
const ui::TColor kAccent = ui::RGBColor(0x25, 0x63, 0xEB);

// Fills a default ui::Font with four settings, so whatever else a font holds keeps its default.
// Leaving out the colour gives the light ink meant for the dark panels; labels and secondary text
// pass the muted one instead.
ui::Font Ink(double size, bool bold = false, ui::TColor color = kInk) {
    ui::Font f;
    f.Family = "Inter";
    f.Size = size;
    f.Bold = bold;
    f.Color = color;
    return f;
}

// A graphic control with text on a clear brush.
class Caption : public ui::GraphicControl {
public:
    // singleLine steers only the layout in Paint. The default wraps at words, which the long note
    // at the foot of the form relies on; the titles in the scroll box pass true and stay on one
    // line.
    Caption(ui::WinControl* parent, std::string text, ui::Font font, bool singleLine = false)
        : ui::GraphicControl(parent), text_(std::move(text)), singleLine_(singleLine) {
        SetFont(font);
    }

protected:
    void Paint(ui::Canvas& c) override {
        // The brush is cleared before the text goes out, so no box is filled behind the glyphs and
        // the parent's colour stays visible.
        c.Brush.Style = ui::BrushStyle::Clear;
        ui::TextStyle st;
        st.Layout = ui::TextLayout::Center;
        // One flag drives three settings: false wraps at words and never shortens, true keeps a
        // single line and ends it in an ellipsis when it is wider than the control.
        st.WordBreak = !singleLine_;
        st.SingleLine = singleLine_;
        st.EndEllipsis = singleLine_;
        c.TextRect(ClientRect(), 0, 0, text_, st);
    }

private:
    std::string text_;
    bool singleLine_;
};

// A rounded button face drawn with the canvas shapes.
class Face : public ui::GraphicControl {
public:
    Face(ui::WinControl* parent, std::string text)
        : ui::GraphicControl(parent), text_(std::move(text)) {
        SetCursor(ui::Cursor::HandPoint);
        SetFont(Ink(10, true, ui::clWhite));
    }

protected:
    void Paint(ui::Canvas& c) override {
        c.Brush.Color = kAccent;
        c.Pen.Color = ui::RGBColor(0x5B, 0x8D, 0xF5);
        c.RoundRect(ClientRect(), 8, 8);
        // The same brush that filled the face is cleared once the shape is drawn, so the text lies
        // on the blue without a box of its own. Clearing it any earlier would leave the face
        // unfilled.
        c.Brush.Style = ui::BrushStyle::Clear;
        ui::TextStyle st;
        st.Alignment = ui::TextAlign::Center;
        st.Layout = ui::TextLayout::Center;
        st.SingleLine = true;
        c.TextRect(ClientRect(), 0, 0, text_, st);
    }

private:
    std::string text_;
};

// Draws a small logo off screen and returns it as encoded PNG bytes. SavePng writes to a path, so
// the image goes through a temporary file and is read back; the test then hands the bytes to
// Picture::LoadFromBytes and covers encoding and decoding in one go.
std::string LogoPng() {
    ui::Image img(64, 64);
    ui::Canvas& c = img.GetCanvas();
    c.Brush.Color = kAccent;
    c.Pen.Color = ui::clWhite;
    c.Pen.Width = 3;
    // The circle runs from 4 to 4 + 56 = 60 on both axes, which leaves room for the 3-pixel
    // outline inside the 64-pixel image.
    c.Ellipse(ui::RectXYWH(4, 4, 56, 56));
    c.Pen.Width = 2;
    c.Line(16, 24, 48, 24);
    c.Line(32, 14, 32, 50);
    c.Line(22, 50, 42, 50);
    const std::string path = TempPath("ui-gallery-logo.png");
    img.SavePng(path);
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    // Streaming the file buffer copies the contents whole, zero bytes included, which a PNG is
    // full of.
    ss << in.rdbuf();
    return ss.str();
}

using GalleryTest = GuiTest;

// Lays the controls out at fixed coordinates in two columns, then saves a screenshot. The look is
// left to the human eye; the checks cover only that the logo loads, the window appears, the
// capture has the form's client size and the scroll box overflows.
TEST_F(GalleryTest, OneOfEachControl) {
    auto* f = new ui::Form();
    f->SetCaption("Галерия на контролите");
    f->SetClientSize(640, 500);
    f->SetColor(kBg);
    f->SetFont(Ink(10));

    auto* top = new ui::CustomControl(f);
    top->SetAlign(ui::Align::Top);
    top->SetHeight(44);
    top->SetColor(kPanel);
    auto* title = new Caption(top, "Vandrilex — правен асистент", Ink(13, true));
    title->SetBounds(84, 0, 400, 44);
    auto* logo = new ui::Picture(top);
    logo->SetBounds(12, 4, 60, 36);
    logo->SetColor(kPanel);
    // The image keeps its shape inside the 60 x 36 control: the 64 x 64 logo is drawn 36 x 36 with
    // 12 pixels free on either side.
    logo->Stretch = logo->Proportional = logo->Center = true;
    ASSERT_TRUE(logo->LoadFromBytes(LogoPng()));

    auto* footer = new ui::CustomControl(f);
    footer->SetAlign(ui::Align::Bottom);
    // These 30 pixels make y 470 the lower limit for the controls above: the note ends at 420 + 50
    // = 470 and the scroll box at 76 + 388 = 464.
    footer->SetHeight(30);
    footer->SetColor(kPanel);
    auto* status = new Caption(footer, "Документи: 3", Ink(9, false, kMuted));
    status->SetAlign(ui::Align::Client);
    status->SetBorderSpacing({10, 0, 10, 0, 0});

    // Puts a muted caption on the form 20 pixels above the field it names: the one at y 56 belongs
    // to the edit at 76, the one at 310 to the list at 330.
    auto label = [&](int x, int y, const char* text) {
        auto* c = new Caption(f, text, Ink(9, false, kMuted));
        c->SetBounds(x, y, 200, 18);
    };
    label(20, 56, "Имейл (поле с подсказка)");
    auto* email = new ui::Edit(f);
    email->SetBounds(20, 76, 280, 28);
    email->SetColor(kInset);
    email->SetFont(Ink(11));
    email->SetBorder(false);
    email->SetTextHint("name@example.com");

    label(20, 112, "Парола");
    auto* password = new ui::Edit(f);
    password->SetBounds(20, 132, 280, 28);
    password->SetColor(kInset);
    password->SetFont(Ink(11));
    password->SetBorder(false);
    password->SetPasswordChar('*');
    password->SetText("тайна");

    label(20, 168, "Въпрос (многоредово поле)");
    auto* memo = new ui::Memo(f);
    memo->SetBounds(20, 188, 280, 84);
    memo->SetColor(kInset);
    memo->SetFont(Ink(11));
    memo->SetText("Какъв е срокът за обжалване на\nадминистративен акт?");

    auto* check = new ui::CheckBox(f);
    check->SetBounds(20, 282, 280, 22);
    check->SetFont(Ink(10, false, kMuted));
    check->SetCaption("Ще попълвам този раздел");
    check->SetChecked(true);

    label(20, 310, "Вид на проблема (падащ списък)");
    auto* combo = new ui::ComboBox(f);
    combo->SetBounds(20, 330, 280, 28);
    combo->SetColor(kInset);
    combo->SetFont(Ink(10));
    for (const char* s : {"Неточен отговор", "Грешен цитат", "Друго"}) combo->AddItem(s);
    // Indexes start at 0, so this picks the second entry.
    combo->SetItemIndex(1);

    auto* send = new Face(f, "Изпрати");
    send->SetBounds(20, 380, 130, 36);
    auto* cancel = new Face(f, "Откажи");
    cancel->SetBounds(170, 380, 130, 36);

    auto* note = new Caption(f,
                             "Графичните контроли се рисуват от родителя си: текстът лежи "
                             "върху фона му без собствен прозорец.",
                             Ink(9, false, kMuted));
    note->SetBounds(20, 420, 280, 50);

    auto* rowsTitle = new Caption(f, "Кутия с превъртане", Ink(9, false, kMuted));
    rowsTitle->SetBounds(330, 56, 280, 18);
    auto* box = new ui::ScrollBox(f);
    box->SetBounds(330, 76, 290, 388);
    box->SetColor(kInset);
    const char* rows[] = {"Наказателен кодекс",   "Закон за задълженията и договорите",
                          "Кодекс на труда",      "Административнопроцесуален кодекс",
                          "Семеен кодекс",        "Закон за собствеността",
                          "Търговски закон",      "Данъчно-осигурителен процесуален кодекс",
                          "Закон за наследството"};
    // Rows are stacked without gaps, y growing by 52 for each. Nine of them reach 468, and the
    // overflow check at the end depends on that being more than the box's height.
    int y = 0;
    for (const char* r : rows) {
        auto* row = new ui::CustomControl(box);
        row->SetBounds(0, y, 270, 52);
        // y / 52 is the row's index, and its remainder by 2 alternates the colours: y 104 is row 2
        // and gets the panel colour, y 156 is row 3 and gets the inset one.
        row->SetColor(y / 52 % 2 ? kInset : kPanel);
        auto* text = new Caption(row, r, Ink(10), true);
        text->SetBounds(12, 2, 250, 30);
        auto* sub =
            new Caption(row, "чл. " + std::to_string(y / 52 * 7 + 3), Ink(8, false, kMuted));
        sub->SetBounds(12, 28, 250, 20);
        y += 52;
    }

    ASSERT_TRUE(t::ShowAndWait(*f));
    t::FocusWindow(*f);
    memo->SetFocus();  // so the e-mail field shows its hint
    memo->CaretToEnd();
    // Lets the focus change be handled and drawn before the capture.
    t::ProcessFor(100);
    const std::string path = t::ScreenshotDir(VX_BINARY_DIR) + "/ui-gallery.png";
    ASSERT_TRUE(t::SaveScreenshot(*f, path));
    // The size is read back from the saved file, so it is the written picture that gets checked.
    GdkPixbuf* pb = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(pb), 640);
    EXPECT_EQ(gdk_pixbuf_get_height(pb), 500);
    g_object_unref(pb);
    EXPECT_TRUE(box->ContentHeight() > box->ClientRect().Height());
}

}  // namespace
