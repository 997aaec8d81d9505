// The law text window: the warning strip and its estimate, the text view
// filling the rest and rewrapping on resize, each window freeing itself.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "forms/lawform.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "skin/skinscroll.h"
#include "support/shippedtheme.h"
#include "ui/application.h"
#include "ui/canvas.h"
#include "ui/form.h"
#include "ui/image.h"
#include "ui/native.h"
#include "ui/testing.h"

namespace {

// The shipped theme at a scale factor, its fonts visible to this process only.
using LawTheme = vxtest::ShippedTheme;

const char* const kTitle = "чл. 45 ЗЗД";
// The height test needs this to fit on one line at 2000 px and to wrap at 300 px, so any rewording
// has to stay between those lengths.
const char* const kWarning =
    "Внимание: текстът на закона е изменян след датата, към която е даден отговорът. "
    "Показана е действащата редакция — проверете я в официалния източник.";
// Has 15 line breaks, so the view holds more than ten lines even before wrapping, and paragraphs
// long enough for the line count to change with the window's width.
const char* const kText =
    "Закон за задълженията и договорите\n"
    "\n"
    "Чл. 45. (1) Всеки е длъжен да поправи вредите, които виновно е причинил другиму.\n"
    "(2) Във всички случаи на непозволено увреждане вината се предполага до доказване на "
    "противното.\n"
    "\n"
    "Чл. 46. Който е отговорен за вредите, причинени от другиго, има право на иск срещу "
    "него, освен ако не е бил длъжен да поправи вредите по своя вина.\n"
    "\n"
    "Чл. 49. Този, който е възложил на друго лице някаква работа, отговаря за вредите, "
    "причинени от него при или по повод изпълнението на тая работа.\n"
    "\n"
    "Чл. 50. За вредите, произлезли от каквито и да са вещи, отговарят солидарно "
    "собственикът и лицето, под чийто надзор те се намират.\n"
    "\n"
    "Чл. 51. (1) Обезщетение се дължи за всички вреди, които са пряка и непосредствена "
    "последица от увреждането. Обезщетението може да се определи във вид на периодични "
    "плащания.\n"
    "(2) Ако увреденият е допринесъл за настъпването на вредите, обезщетението може да се "
    "намали.\n"
    "\n"
    "Чл. 52. Обезщетение за неимуществени вреди се определя от съда по справедливост.\n";

class LawFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ui::App().Initialize()) GTEST_SKIP() << "no display";
    }
    // A failed ASSERT leaves the test body early with its windows still open, so they are freed
    // here. The loop ends only because Free takes the form out of Forms(); the short run of the
    // event loop afterwards handles what is still queued.
    void TearDown() override {
        while (!ui::App().Forms().empty()) ui::App().Forms().back()->Free();
        ui::testing::ProcessFor(5);
    }

    // Keeps the order of App().Forms(), which callers rely on: they take back() as the window just
    // opened. The pointers go stale once a window is freed, so the list is built afresh on each
    // call.
    static std::vector<forms::TLawForm*> LawForms() {
        std::vector<forms::TLawForm*> out;
        for (ui::Form* f : ui::App().Forms())
            if (auto* l = dynamic_cast<forms::TLawForm*>(f)) out.push_back(l);
        return out;
    }

    // Opens one window through ShowText and waits until it is on screen.
    static forms::TLawForm* Open(const std::string& warning) {
        const std::size_t before = LawForms().size();
        forms::ShowText(kTitle, kText, warning);
        std::vector<forms::TLawForm*> all = LawForms();
        // ASSERT_EQ would return void, which a function with a pointer result cannot do. The
        // mismatch is recorded and null handed back, and the callers stop on their own ASSERT_NE.
        // This also keeps back() off an empty list.
        EXPECT_EQ(all.size(), before + 1);
        if (all.size() != before + 1) return nullptr;
        forms::TLawForm* f = all.back();
        EXPECT_TRUE(ui::testing::ShowAndWait(*f));
        ui::testing::ProcessFor(30);
        return f;
    }
};

// Works out the strip's line height independently: 130 percent of the text height in the theme's
// font, rounded down by the integer division, so a text height of 17 gives 2210 / 100 = 22. It
// reads skin::Theme, so a theme must be loaded first. The tiny image only lends a canvas to
// measure on.
int LineHeight130() {
    ui::Image img(4, 4);
    ui::Canvas& c = img.GetCanvas();
    ui::Font f;
    f.Family = skin::Theme->FontFamily;
    f.Size = skin::Theme->BaseSize;
    c.Font = f;
    return c.TextHeight("Ащj") * 130 / 100;
}

TEST_F(LawFormTest, WarningHeightCountsWholeWords) {
    LawTheme theme(1.0);
    const int line = LineHeight130();
    ASSERT_GT(line, 0);
    // One word never breaks, however narrow the strip.
    EXPECT_EQ(forms::WarningHeight("Законът_е_изменян_след_датата_на_отговора", 20),
              skin::ScalePx(6) + line);
    EXPECT_EQ(forms::WarningHeight("кратко", 600), skin::ScalePx(6) + line);
    // Runs of blanks separate words and never start a line of their own.
    EXPECT_EQ(forms::WarningHeight("едно    две", 2000), skin::ScalePx(6) + line);
    // Narrow enough for one word a line: as many lines as words.
    EXPECT_EQ(forms::WarningHeight("аааааа бббббб вввввв", 30), skin::ScalePx(6) + 3 * line);
    const int wide = forms::WarningHeight(kWarning, 2000);
    const int narrow = forms::WarningHeight(kWarning, 300);
    EXPECT_EQ(wide, skin::ScalePx(6) + line);
    EXPECT_GT(narrow, wide);
    // Only the part above the scaled 6 px may grow, and by whole lines. The exact count at 300 px
    // depends on the font, so just the remainder is checked.
    EXPECT_EQ((narrow - skin::ScalePx(6)) % line, 0);
}

TEST_F(LawFormTest, WindowWithWarningStripAtScales) {
    for (double factor : {1.0, 1.5}) {
        SCOPED_TRACE(factor);
        // Lives for one round of the loop. The window is freed at the end of the round, before
        // this theme is destroyed and the next factor's theme is loaded.
        LawTheme theme(factor);
        forms::TLawForm* f = Open(kWarning);
        ASSERT_NE(f, nullptr);
        const int s6 = skin::ScalePx(6);
        EXPECT_EQ(f->Caption(), kTitle);
        EXPECT_EQ(f->Width(), skin::ScalePx(720));
        EXPECT_EQ(f->Height(), skin::ScalePx(620));
        EXPECT_EQ(f->Color(), skin::Theme->Color("bg"));

        skin::TSkinLabel* w = f->WarningLabel();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->Caption(), kWarning);
        EXPECT_EQ(w->ColorName(), "warn");
        EXPECT_TRUE(w->WordWrap);
        // The height is worked out for a text narrower than the label: at factor 1.0, 720 - 24 =
        // 696 px against a label 720 - 12 = 708 px wide.
        const int wh = forms::WarningHeight(kWarning, skin::ScalePx(720) - skin::ScalePx(24));
        EXPECT_EQ(w->BoundsRect(), ui::RectXYWH(s6, s6, f->Width() - 2 * s6, wh));

        skin::TSkinTextView* v = f->TextView();
        // At 1.0 the view starts 12 px below the strip and keeps 6 px to the other three edges, so
        // a strip 40 px high puts its top at 6 + 40 + 12 = 58.
        EXPECT_EQ(v->BoundsRect(),
                  ui::MakeRect(s6, s6 + wh + 2 * s6, f->Width() - s6, f->Height() - s6));
        EXPECT_EQ(v->Text(), kText);
        EXPECT_GT(v->Lines().size(), 10u);
        EXPECT_EQ(v->ScrollTop(), 0);

        const std::string name = factor == 1.0 ? "1.0" : "1.5";
        EXPECT_TRUE(ui::testing::SaveScreenshot(
            *f, ui::testing::ScreenshotDir(VX_BINARY_DIR) + "/lawform-warning-" + name + ".png"));
        f->Free();
        ui::testing::ProcessFor(10);
    }
}

TEST_F(LawFormTest, BlankWarningShowsNoStrip) {
    LawTheme theme(1.0);
    // Only blanks and a tab: such a warning counts as none, so no label is made and the view
    // starts at the top margin instead of below a strip.
    forms::TLawForm* f = Open("  \t  ");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->WarningLabel(), nullptr);
    const int s6 = skin::ScalePx(6);
    EXPECT_EQ(f->TextView()->BoundsRect(), ui::MakeRect(s6, s6, f->Width() - s6, f->Height() - s6));
    EXPECT_TRUE(ui::testing::SaveScreenshot(
        *f, ui::testing::ScreenshotDir(VX_BINARY_DIR) + "/lawform-plain-1.0.png"));
}

TEST_F(LawFormTest, BodyRewrapsOnResizeWarningKeepsItsHeight) {
    LawTheme theme(1.0);
    forms::TLawForm* f = Open(kWarning);
    ASSERT_NE(f, nullptr);
    skin::TSkinTextView* v = f->TextView();
    const std::size_t wideLines = v->Lines().size();
    const int wrapWide = v->WrapWidth();
    const int warnHeight = f->WarningLabel()->Height();

    f->SetBounds(f->Left(), f->Top(), 420, 500);
    // The rewrap may come only while the loop runs, so the line count is read after the wrap width
    // has changed.
    ASSERT_TRUE(ui::testing::RunUntil([&] { return v->WrapWidth() < wrapWide; }));
    EXPECT_GT(v->Lines().size(), wideLines);
    EXPECT_EQ(v->Width(), 420 - 12);
    EXPECT_EQ(f->WarningLabel()->Height(), warnHeight);
    EXPECT_EQ(f->WarningLabel()->Width(), 420 - 12);

    f->SetBounds(f->Left(), f->Top(), 900, 620);
    ASSERT_TRUE(ui::testing::RunUntil([&] { return v->WrapWidth() > wrapWide; }));
    EXPECT_LE(v->Lines().size(), wideLines);
}

// An act of more than 3 MB: numbered articles, so every line is told apart.
std::string LongAct() {
    std::string s = "Кодекс за местното управление\n\n";
    // size() counts bytes and a Cyrillic letter takes two in UTF-8, so the limit of 3,145,728
    // bytes is far fewer letters. The loop stops after the first article that reaches it.
    for (int i = 1; s.size() < 3 * 1024 * 1024; ++i)
        s += "Чл. " + std::to_string(i) +
             ". (1) Общинският съвет издава мотивирано решение в срок до четиринадесет дни от "
             "постъпване на искането, след изслушване на заинтересованите лица.\n(2) Актът "
             "подлежи на обжалване пред съответния административен съд.\n\n";
    // No line break at the end, so this is the act's last line and the test can look for it by its
    // text.
    return s + "Заключителна разпоредба.";
}

TEST_F(LawFormTest, AMultiMegabyteActShowsAtOnceAndReadsToItsEnd) {
    LawTheme theme(1.0);
    const std::string act = LongAct();
    const auto t0 = std::chrono::steady_clock::now();
    forms::ShowText("Кодекс", act, "");
    forms::TLawForm* f = LawForms().back();
    ASSERT_TRUE(ui::testing::ShowAndWait(*f));
    // Generous: the benchmark holds the real figure (about 40 ms).
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    skin::TSkinTextView* v = f->TextView();
    EXPECT_FALSE(v->LayoutComplete());  // the rest follows between events
    EXPECT_EQ(v->LineText(0), "Кодекс за местното управление");
    // The scroll range must already stand for the whole act while the rest is waiting to be laid
    // out, or the jump below would stop short.
    ASSERT_GT(v->MaxScroll(), 100 * v->Height());

    // Straight to the end before the rest is laid out: the end is there.
    v->SetScrollTop(v->MaxScroll());
    const int lastLine = v->LineCount() - 1;
    EXPECT_EQ(v->LineText(lastLine), "Заключителна разпоредба.");
    ASSERT_TRUE(ui::testing::RunUntil([&] { return v->LayoutComplete(); }, 30000));
    EXPECT_EQ(v->ScrollTop(), v->MaxScroll());  // still at the end once the height is exact
    EXPECT_EQ(v->Lines().back(), "Заключителна разпоредба.");
    EXPECT_EQ(v->ContentHeight(),
              static_cast<int>(v->Lines().size()) * v->LineHeight() + 2 * v->Pad());
}

TEST_F(LawFormTest, ClosingWhileTheRestIsLaidOutLeavesNothingRunning) {
    LawTheme theme(1.0);
    forms::ShowText("Кодекс", LongAct(), "");
    forms::TLawForm* f = LawForms().back();
    ASSERT_TRUE(ui::testing::ShowAndWait(*f));
    // The case is worth something only while layout steps are still due; were the act already laid
    // out, closing would have nothing to stop.
    ASSERT_FALSE(f->TextView()->LayoutComplete());
    f->Close();
    ASSERT_TRUE(ui::testing::RunUntil([&] { return LawForms().empty(); }));
    ui::testing::ProcessFor(50);  // no step of the freed view runs
}

TEST_F(LawFormTest, EachOpeningIsItsOwnWindowAndClosingFreesIt) {
    LawTheme theme(1.0);
    forms::TLawForm* a = Open(kWarning);
    forms::TLawForm* b = Open(kWarning);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    ASSERT_EQ(LawForms().size(), 2u);

    bool destroyed = false;
    a->OnDestroy = [&](ui::Form*) { destroyed = true; };
    // The window manager's close box.
    GdkEvent* ev = gdk_event_new(GDK_DELETE);
    // gdk_event_free drops a reference on the event's window, so the event is given one of its
    // own; otherwise the window would lose a reference that belongs to someone else.
    ev->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(ui::NativeWidget(*a))));
    ev->any.send_event = TRUE;
    // Hands the event to GTK directly, taking the same delete-event path as a click on the close
    // box without needing a window manager.
    gtk_main_do_event(ev);
    gdk_event_free(ev);
    ASSERT_TRUE(ui::testing::RunUntil([&] { return LawForms().size() == 1; }));
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(LawForms().front(), b);
    EXPECT_TRUE(b->Visible());
}

}  // namespace
