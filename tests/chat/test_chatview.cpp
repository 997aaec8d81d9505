// The chat view on a real window under Xvfb: placement and parking of
// bubbles, scrolling, the streaming fast path, clicks, the context menu and
// screenshots of a conversation.
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chat/chatview.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "support/shippedtheme.h"
#include "ui/application.h"
#include "ui/canvas.h"
#include "ui/clipboard.h"
#include "ui/form.h"
#include "ui/image.h"
#include "ui/popupmenu.h"
#include "ui/testing.h"

namespace {

using chat::TBubbleKind;
using chat::TChatBubble;
using chat::TChatView;

// The view with its protected input handlers reachable.
class TestView : public TChatView {
public:
    using TChatView::TChatView;
    // Hands a raw delta straight to the handler, so a test can send half a notch (60) as easily as
    // a whole one (120). The result is the handler's own.
    bool Wheel(int delta) { return DoMouseWheel(ui::ShiftState::None, delta, {0, 0}); }
};

// Loads the shipped theme at a scale factor; its fonts are made visible to
// this process only.
void LoadTheme(double factor) {
    // The value is copied before setenv, which may invalidate the pointer getenv returned.
    // Afterwards home serves just as a flag for whether the variable was set.
    const char* home = std::getenv("HOME");
    const std::string oldHome = home ? home : "";
    setenv("HOME", "", 1);
    // The theme is one global object, so the one in force is released before another is loaded.
    skin::FreeTheme();
    skin::InitTheme(vxtest::ShippedThemeDir());
    // A variable that was unset is unset again, because getenv tells an unset variable from an
    // empty one.
    if (home)
        setenv("HOME", oldHome.c_str(), 1);
    else
        unsetenv("HOME");
    // SetUp calls this before it makes the form, so the controls are measured with this factor
    // from the start.
    skin::Theme->ScaleFactor = factor;
    for (const std::string& f : {skin::Theme->FontRegular, skin::Theme->FontBold}) {
        // A theme may leave a font name empty. Without this check the path would be the theme's
        // directory itself.
        if (f.empty()) continue;
        const std::string p = skin::Theme->Dir + "/" + f;
        // A null configuration stands for fontconfig's current one.
        FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(p.c_str()));
    }
}

// Gives each test a fresh form with a 720 by 560 client area and one view filling it. Tests add
// bubbles, let the event loop run where they need painted images, and then compare positions,
// counters or pixels.
class ChatViewTest : public ::testing::Test {
protected:
    // The order matters: application, theme, form, view, then showing. A skip leaves form_ and
    // view_ null, and TearDown still runs after it, so TearDown must not use them.
    void SetUp() override {
        // The application is initialized once per process and later tests reuse it, hence the
        // question before the call.
        if (!ui::App().Initialized() && !ui::App().Initialize()) GTEST_SKIP() << "no display";
        LoadTheme(Factor());
        form_ = new ui::Form();
        form_->SetCaption("Чат");
        form_->SetClientSize(720, 560);
        view_ = new TestView(form_);
        view_->SetAlign(ui::Align::Client);
        ASSERT_TRUE(ui::testing::ShowAndWait(*form_));
        // The window reaches its size through events, so the loop runs until the view has the
        // width the tests calculate with.
        ui::testing::RunUntil([&] { return view_->ClientWidth() == 720; });
    }
    // Frees whatever forms the application lists, including those a test made itself, so tests
    // need not free theirs. The loop ends because a freed form leaves the list. The theme goes
    // last, after pending events have run, since the controls draw with it.
    void TearDown() override {
        while (!ui::App().Forms().empty()) ui::App().Forms().back()->Free();
        ui::testing::ProcessFor(5);
        skin::FreeTheme();
    }
    // Read in SetUp, not in a constructor, so an override in a derived fixture takes effect before
    // the theme is loaded.
    virtual double Factor() const { return 1.0; }

    chat::TChatMetrics M() { return view_->Metrics(); }
    // Bubble images are filled by painting, which happens in the event loop. Tests call this
    // before they look at cached images or their sizes.
    void Settle() { ui::testing::ProcessFor(20); }

    // A bubble's own painting as an image of its size.
    static ui::Image PaintOf(TChatBubble* b, double ds = 1.0) {
        // The image is sized in device pixels while the painting keeps logical coordinates. At ds
        // 2 a bubble of 300 by 40 gets an image of 600 by 80, and the device scale has to be set
        // before the canvas is used.
        ui::Image img(skin::DevicePx(b->Width(), ds), skin::DevicePx(b->Height(), ds));
        img.SetDeviceScale(ds);
        // True asks for the theme's frame, and the range covers the whole bubble. This paints from
        // the layout and bypasses the cached image, which makes it the reference for that image.
        b->PaintContent(img.GetCanvas(), true, 0, b->Height());
        img.Changed();
        return img;
    }
    // Heights are compared here because SameRows looks at widths alone. With unequal heights it
    // would read past the shorter image.
    static bool SamePixels(const ui::Image& a, const ui::Image& b) {
        if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
        return SameRows(a, 0, b, 0, a.Height());
    }
    // Whether rows [aTop, aTop + n) of a are rows [bTop, bTop + n) of b.
    static bool SameRows(const ui::Image& a, int aTop, const ui::Image& b, int bTop, int n) {
        // The caller must keep both row ranges inside their images, as just the widths are
        // checked. With n of 0 the answer is true.
        if (a.Width() != b.Width()) return false;
        // Rows are compared one at a time because the two strides may differ, and bytes beyond the
        // visible width must not count.
        for (int y = 0; y < n; ++y)
            if (std::memcmp(a.Data() + (aTop + y) * a.Stride(), b.Data() + (bTop + y) * b.Stride(),
                            static_cast<std::size_t>(a.Width()) * 4) != 0)
                return false;
        return true;
    }
    // The colour at (x, y) of an image as 0xRRGGBB.
    static unsigned PixelAt(const ui::Image& img, int x, int y) {
        // A pixel is four bytes with blue first, and the fourth is ignored. Bytes 49 51 F8 in
        // hexadecimal give 0xF85149.
        const std::uint8_t* p = img.Data() + y * img.Stride() + x * 4;
        return (unsigned(p[2]) << 16) | (unsigned(p[1]) << 8) | p[0];
    }

    // Both are plain pointers: TearDown frees the form through the application's list, and the
    // view was created with the form as its owner.
    ui::Form* form_ = nullptr;
    TestView* view_ = nullptr;
};

// Checks the stacking rule: the first bubble starts one margin down, each next one a gap below the
// bottom of the one before, and the content ends a margin below the last. With a margin of 12, a
// gap of 8 and heights 30 and 50, the three tops would be 12, 50 and 108.
TEST_F(ChatViewTest, UserBubblesSitRightOthersLeftStackedWithGaps) {
    TChatBubble* q = view_->AddBubble(TBubbleKind::User, "Какъв е срокът за обжалване?");
    TChatBubble* a = view_->AddBubble(TBubbleKind::Answer, "Срокът е **14 дни** от съобщението.");
    TChatBubble* e = view_->AddBubble(TBubbleKind::Error, "Грешка: няма връзка");
    const chat::TChatMetrics m = M();
    // The scroll bar's strip is left out of the content width even while there is nothing to
    // scroll, so bubbles do not shift sideways when scrolling becomes possible.
    const int contentW = view_->ClientWidth() - m.Bar;
    EXPECT_EQ(view_->ContentWidth(), contentW);
    EXPECT_EQ(view_->ContentPanel()->Width(), contentW);
    EXPECT_EQ(q->Left() + q->Width(), contentW - m.Margin);
    EXPECT_EQ(a->Left(), m.Margin);
    EXPECT_EQ(e->Left(), m.Margin);
    EXPECT_EQ(q->LayoutY(), m.Margin);
    EXPECT_EQ(a->LayoutY(), q->LayoutY() + q->Height() + m.Gap);
    EXPECT_EQ(e->LayoutY(), a->LayoutY() + a->Height() + m.Gap);
    EXPECT_EQ(view_->ContentHeight(), e->LayoutY() + e->Height() + m.Margin);
    EXPECT_EQ(view_->ScrollTop(), 0);

    // Updating a bubble above the last lays everything out again.
    const int eY = e->LayoutY();
    view_->UpdateBubble(q, TBubbleKind::User, "Какъв е срокът за обжалване?\nИ как се изчислява?");
    EXPECT_GT(e->LayoutY(), eY);
    EXPECT_EQ(a->LayoutY(), q->LayoutY() + q->Height() + m.Gap);

    // Taking out the middle bubble must close its space: the error moves up to one gap below the
    // question. The pointer a is not used after this.
    view_->RemoveBubble(a);
    EXPECT_EQ(view_->BubbleCount(), 2);
    EXPECT_EQ(e->LayoutY(), q->LayoutY() + q->Height() + m.Gap);
    view_->Clear();
    EXPECT_EQ(view_->BubbleCount(), 0);
    // An empty view keeps a single margin as its height, not zero and not two.
    EXPECT_EQ(view_->ContentHeight(), m.Margin);
}

TEST_F(ChatViewTest, AOneWordAnswerGetsANarrowBubble) {
    TChatBubble* b = view_->AddBubble(TBubbleKind::Answer, "Да.");
    ui::Canvas& c = ui::MeasureCanvas();
    // The measuring canvas is shared, so the font has to be set before any width or height is
    // taken from it.
    c.Font = view_->ViewFont();
    EXPECT_EQ(b->Width(), c.TextWidth("Да.") + 2 * M().PadX);
    // A line is 140 percent of the text height, in whole numbers: a text height of 15 gives 21.
    // The sample letters include a tall one and one that reaches below the baseline.
    EXPECT_EQ(b->Height(), c.TextHeight("Ащj") * 140 / 100 + 2 * M().PadY);
}

TEST_F(ChatViewTest, ANarrowViewPlacesNothingAndWideningLaysOutAgain) {
    TChatBubble* b = view_->AddBubble(TBubbleKind::Answer, "Първа дума и още думи");
    const int w0 = b->Width();
    form_->SetClientSize(86, 400);
    // The narrow width must have arrived before the update, or the new text would still be laid
    // out at the old width.
    ui::testing::RunUntil([&] { return view_->ClientWidth() == 86; });
    // The text changes while the view is too narrow to place anything. It has to be kept, because
    // no further update follows when the window widens.
    view_->UpdateBubble(b, TBubbleKind::Answer, "Първа дума и още думи, и още много други думи");
    EXPECT_EQ(b->Width(), w0);  // not re-placed below the minimum width
    form_->SetClientSize(720, 560);
    ui::testing::RunUntil([&] { return view_->ClientWidth() == 720; });
    // The longer text makes a wider bubble than w0, so a growth here shows that the resize alone
    // laid out the pending text.
    EXPECT_GT(b->Width(), w0);
}

TEST_F(ChatViewTest, OutOfSightBubblesAreParkedAndGiveBackTheirImages) {
    for (int i = 0; i < 40; ++i)
        view_->AddBubble(i % 2 ? TBubbleKind::Answer : TBubbleKind::User,
                         "Съобщение номер " + std::to_string(i));
    Settle();
    const int ch = view_->ClientHeight();
    // Adding bubbles keeps the end in sight, so the view now stands at its largest offset.
    EXPECT_EQ(view_->ScrollTop(), view_->MaxScroll());
    EXPECT_GT(view_->MaxScroll(), 0);
    int parked = 0, shown = 0;
    for (TChatBubble* b : view_->Bubbles()) {
        // The bubble's top as seen in the view. From it the loop tells apart bubbles above the
        // view, below it and at least partly inside it.
        const int top = b->LayoutY() - view_->ScrollTop();
        if (top + b->Height() <= 0) {
            // Above the view a bubble is parked with its bottom 8 pixels over the edge, however
            // far away it belongs. One of height 50 sits at -58.
            EXPECT_EQ(b->Top(), -b->Height() - 8);
            // Just bubbles at least a full page above must have given up their image. Nearer ones
            // may hold theirs for a short scroll back, so nothing is claimed about them.
            if (top + b->Height() <= -ch) {
                EXPECT_EQ(b->CacheBytes(), 0u);  // a page away: its image went back
                ++parked;
            }
        } else if (top >= ch) {
            // Below the view the parking place is the same for all: 8 pixels under the bottom
            // edge.
            EXPECT_EQ(b->Top(), ch + 8);
        } else {
            EXPECT_EQ(b->Top(), top);
            ++shown;
        }
    }
    // These lower bounds keep the loop from passing without having met enough bubbles of both
    // sorts.
    EXPECT_GT(parked, 10);
    EXPECT_GT(shown, 3);
    EXPECT_GT(view_->CacheBytes(), 0u);
    // Scrolling back to the top parks the newest ones instead.
    view_->SetScrollTop(0);
    Settle();
    TChatBubble* last = view_->Bubbles().back();
    EXPECT_EQ(last->Top(), ch + 8);
    EXPECT_EQ(last->CacheBytes(), 0u);
    EXPECT_FALSE(view_->StickToBottom());
}

// Every bubble's place, as a full layout of the view sets it.
std::vector<ui::Rect> Places(const TChatView& view) {
    std::vector<ui::Rect> r;
    for (const TChatBubble* b : view.Bubbles()) r.push_back(b->BoundsRect());
    return r;
}

TEST_F(ChatViewTest, BubblesAddedOneByOneOrInABatchSitWhereAFullLayoutPutsThem) {
    // Mixes heights: multiples of 3 are questions, the rest answers, and an answer whose number
    // divides by 7 gets two list items. So 7 has a list, while 21 is a question.
    auto text = [](int i) {
        return i % 3 ? "Отговор " + std::to_string(i) + ": срокът е **14 дни**" +
                           std::string(i % 7 == 0 ? "\n- първо\n- второ" : "")
                     : "Въпрос " + std::to_string(i);
    };
    auto add = [&](TChatView& v, int i) {
        v.AddBubble(i % 3 ? TBubbleKind::Answer : TBubbleKind::User, text(i));
    };
    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "batch" : "one by one");
        view_->Clear();
        if (batch) {
            // Layout is held back until this object leaves its scope. The measure counts further
            // down are therefore read after the batch has ended.
            chat::TBubbleBatch hold(*view_);
            for (int i = 0; i < 90; ++i) add(*view_, i);
            EXPECT_EQ(view_->Bubbles().back()->MeasureCount(), 0);  // not before the batch ends
        } else {
            for (int i = 0; i < 90; ++i) add(*view_, i);
        }
        // One measurement per bubble in both modes. If each addition measured all bubbles so far,
        // 90 additions would cost 4095 measurements.
        for (const TChatBubble* b : view_->Bubbles()) EXPECT_EQ(b->MeasureCount(), 1);
        EXPECT_EQ(view_->ScrollTop(), view_->MaxScroll());
        // Jumps and small steps, each compared with a full layout at the
        // same offset.
        const int end = view_->MaxScroll();
        // The offsets mix steps of 5 to 40 pixels with jumps across the whole conversation,
        // because a scroll may move a few bubbles or replace all those in sight.
        for (const int top : {end, end - 30, 0, 40, end / 2, end / 2 + 500, end, 10, end - 5}) {
            view_->SetScrollTop(top);
            // Taken before Relayout, which sets the places anew. Otherwise the full layout would
            // be compared with itself.
            const std::vector<ui::Rect> placed = Places(*view_);
            view_->Relayout();
            EXPECT_EQ(Places(*view_), placed) << "at " << top;
        }
    }
}

TEST_F(ChatViewTest, PaintedImagesStayWithinTheirBudget) {
    for (int i = 0; i < 12; ++i)
        view_->AddBubble(TBubbleKind::Answer, "Отговор " + std::to_string(i));
    Settle();
    ASSERT_GT(view_->CacheBytes(), 0u);
    // A third of what is in use now forces some images out.
    view_->SetCacheBudget(view_->CacheBytes() / 3);
    Settle();
    // The newest bubble's image may exceed the budget, so the bound allows for one more image.
    // With a budget of 400 bytes and a last image of 100, up to 500 pass.
    EXPECT_LE(view_->CacheBytes(), view_->CacheBudget() + view_->Bubbles().back()->CacheBytes());
}

TEST_F(ChatViewTest, ScrollingAwayWhileStreamingStaysAndANewBubbleJumpsToTheEnd) {
    // Enough questions to overflow the view, so there is an end to stick to before the answer
    // starts.
    for (int i = 0; i < 20; ++i) view_->AddBubble(TBubbleKind::User, "Въпрос " + std::to_string(i));
    TChatBubble* bot = view_->AddBubble(TBubbleKind::Answer, "Vandrilex пише…");
    ASSERT_TRUE(view_->StickToBottom());
    std::string text;
    for (int i = 0; i < 5; ++i) {
        text += "Ред " + std::to_string(i) + " от отговора.\n";
        // The cursor sign is added to the text shown and not to the text collected, so it stays at
        // the end of each update.
        view_->UpdateBubble(bot, TBubbleKind::Answer, text + " ▌");
        EXPECT_EQ(view_->ScrollTop(), view_->MaxScroll());
    }
    // Moving up by 100 pixels counts as the reader leaving the end, which switches the following
    // off.
    view_->SetScrollTop(view_->ScrollTop() - 100);
    const int kept = view_->ScrollTop();
    EXPECT_FALSE(view_->StickToBottom());
    for (int i = 5; i < 10; ++i) {
        text += "Ред " + std::to_string(i) + " от отговора.\n";
        view_->UpdateBubble(bot, TBubbleKind::Answer, text + " ▌");
        // The answer still grows and MaxScroll with it, yet the reader's offset must stay.
        EXPECT_EQ(view_->ScrollTop(), kept);
    }
    // Unlike an update, a new bubble jumps to the end and switches the following on again, even
    // for a reader who had scrolled up.
    view_->AddDownloadBubble(text);
    EXPECT_TRUE(view_->StickToBottom());
    EXPECT_EQ(view_->ScrollTop(), view_->MaxScroll());
}

TEST_F(ChatViewTest, WheelTurnsScrollByWholeStepsAndHalfNotchesStillMove) {
    for (int i = 0; i < 30; ++i)
        view_->AddBubble(TBubbleKind::Answer, "Отговор " + std::to_string(i));
    const int step = skin::ScalePx(48);
    const int end = view_->ScrollTop();
    // The test goes two steps up from the end. With less room than this an offset could be cut off
    // at the top and the differences below would be wrong.
    ASSERT_GT(end, 3 * step);
    EXPECT_TRUE(view_->Wheel(120));
    EXPECT_EQ(view_->ScrollTop(), end - step);
    // Half a notch is rounded up to a whole step, so the view is now two steps above the end.
    view_->Wheel(60);
    EXPECT_EQ(view_->ScrollTop(), end - 2 * step);
    // Two notches down undo both steps. Arriving at the end by wheel switches the following on
    // again.
    view_->Wheel(-240);
    EXPECT_EQ(view_->ScrollTop(), end);
    EXPECT_TRUE(view_->StickToBottom());
    // A real turn over a bubble reaches the view.
    TChatBubble* b = view_->Bubbles().back();
    // Sent to the content panel at a point over the last bubble, this has to find its way to the
    // view. The final argument is one notch up.
    ui::testing::Wheel(*view_->ContentPanel(), b->Left() + 5, b->Top() + 5, 1);
    EXPECT_EQ(view_->ScrollTop(), end - step);
}

TEST_F(ChatViewTest, TheScrollBarPagesAndDragsTheThumb) {
    for (int i = 0; i < 60; ++i)
        view_->AddBubble(TBubbleKind::Answer, "Отговор " + std::to_string(i));
    Settle();
    const int ch = view_->ClientHeight();
    // Three pixels in from the right edge lies within the scroll bar's strip.
    const int x = view_->ClientWidth() - 3;
    view_->SetScrollTop(0);
    ui::testing::Click(*view_, x, ch - 2);  // below the thumb: a page down
    EXPECT_EQ(view_->ScrollTop(), ch);
    ui::testing::Click(*view_, x, ch - 2);
    EXPECT_EQ(view_->ScrollTop(), 2 * ch);
    // The thumb's place is calculated with the same function and limits as the view should use, so
    // that the next click can be aimed above it.
    const chat::TThumb t = chat::ScrollThumb(ch, view_->ContentHeight(), view_->ScrollTop(),
                                             view_->MaxScroll(), skin::ScalePx(28));
    // If the thumb reached up to y = 1, the click would grab it and not page up.
    ASSERT_GT(t.Top, 2);
    ui::testing::Click(*view_, x, 1);  // above: a page up
    EXPECT_EQ(view_->ScrollTop(), ch);
    view_->SetScrollTop(0);
    ui::testing::MouseMove(*view_, x, 5);
    // At offset 0 the thumb starts at the top and is at least the minimum length, so y = 5 is on
    // it.
    ui::testing::MouseDown(*view_, ui::MouseButton::Left, x, 5);
    EXPECT_TRUE(view_->DraggingThumb());
    // The thumb can travel the bar's height less its own. With a bar of 560 and a thumb of 100 the
    // mouse moves 460 pixels, which must take the content to its very end.
    ui::testing::MouseMove(*view_, x, 5 + (ch - t.Height), ui::ShiftState::Left);
    EXPECT_EQ(view_->ScrollTop(), view_->MaxScroll());
    ui::testing::MouseUp(*view_, ui::MouseButton::Left, x, 5 + (ch - t.Height));
    EXPECT_FALSE(view_->DraggingThumb());
}

// Checks the pure calculations with plain numbers, so it needs no window, theme or fixture.
TEST(ChatViewMath, ThumbPlacementAndWheelSteps) {
    // The thumb's share of the bar is the view's share of the content: 400 * 400 / 1600 = 100.
    // That leaves 300 pixels of travel, which is its top at the largest offset.
    chat::TThumb t = chat::ScrollThumb(400, 1600, 0, 1200, 28);
    EXPECT_EQ(t.Height, 100);
    EXPECT_EQ(t.Top, 0);
    t = chat::ScrollThumb(400, 1600, 1200, 1200, 28);
    EXPECT_EQ(t.Top, 300);
    // The proportional length would be under 2 pixels, so the minimum of 28 applies.
    EXPECT_EQ(chat::ScrollThumb(400, 100000, 0, 99600, 28).Height, 28);
    // With no content the thumb fills the bar, and the division by the content height must not be
    // reached.
    EXPECT_EQ(chat::ScrollThumb(400, 0, 0, 0, 28).Height, 400);
    // A notch of 120 moves by one step of 48. A half notch gives the same 48 in either direction,
    // and 360 gives three steps: 500 - 144 = 356.
    EXPECT_EQ(chat::WheelScrollTarget(500, 120, 48), 452);
    EXPECT_EQ(chat::WheelScrollTarget(500, 60, 48), 452);
    EXPECT_EQ(chat::WheelScrollTarget(500, -60, 48), 548);
    EXPECT_EQ(chat::WheelScrollTarget(500, 360, 48), 356);
    EXPECT_EQ(chat::PlaceBubble(100, 50, 0, 400), 100);
    // At offset 150 the bottom of the bubble, 100 + 50, just touches the view's top edge, which
    // counts as out of sight: it is parked at -50 - 8. One pixel less of scrolling leaves its last
    // row visible at -49.
    EXPECT_EQ(chat::PlaceBubble(100, 50, 150, 400), -58);
    EXPECT_EQ(chat::PlaceBubble(100, 50, 149, 400), -49);
    // The lower edge works alike: 500 - 100 = 400 equals the view's height, so the bubble goes to
    // 400 + 8. At 499 its first row is still in sight.
    EXPECT_EQ(chat::PlaceBubble(500, 50, 100, 400), 408);
    EXPECT_EQ(chat::PlaceBubble(499, 50, 100, 400), 399);
}

std::string StreamedAnswer() {
    // Brings together the constructs a bubble formats: a heading, citations, bold, italic, code,
    // numbered points and a list. Tests repeat the text to get tall bubbles.
    std::string s =
        "## Срок за обжалване\n\nСъгласно (Гражданския процесуален кодекс, чл. 259, ал. 1) "
        "въззивната жалба се подава в **двуседмичен срок** от връчването.\n\n";
    for (int i = 1; i <= 12; ++i)
        s += std::to_string(i) + ". Точка с *пояснение* и `код` номер " + std::to_string(i) +
             " и още текст, който пренася реда.\n";
    s += "\n- Първо\n- Второ (ЗЗД чл.5а)\n";
    return s;
}

TEST_F(ChatViewTest, StreamedUpdatesPaintTheSamePixelsAsAFreshBubble) {
    view_->AddBubble(TBubbleKind::User, "Въпрос");
    TChatBubble* bot = view_->AddBubble(TBubbleKind::Answer, "Vandrilex пише…");
    const std::string full = StreamedAnswer();
    // The cut counts bytes, so a step may end inside a two-byte Cyrillic letter or between the
    // stars of a bold mark. The view has to take such unfinished text.
    for (std::size_t n = 1; n < full.size(); n += 53) {
        view_->UpdateBubble(bot, TBubbleKind::Answer, full.substr(0, n) + " ▌");
        // With n = 1, 54, 107 and so on this holds for every third update. Some updates are thus
        // painted at once and others pile up before the next paint.
        if (n % 3 == 0) Settle();
    }
    view_->UpdateBubble(bot, TBubbleKind::Answer, full);
    Settle();
    const int measuresBefore = bot->MeasureCount();
    view_->Relayout();
    EXPECT_EQ(bot->MeasureCount(), measuresBefore);  // same width: no re-measure

    // A second view of the same size measures the final text in one go, without any streamed
    // state. It belongs to the form and is freed with it.
    auto* other = new TChatView(form_);
    other->SetBounds(0, 0, view_->Width(), view_->Height());
    TChatBubble* fresh = other->AddBubble(TBubbleKind::Answer, full);
    // The sizes are required first, so a layout difference is reported as such and not as
    // differing pixels.
    ASSERT_EQ(fresh->Width(), bot->Width());
    ASSERT_EQ(fresh->Height(), bot->Height());
    EXPECT_TRUE(SamePixels(PaintOf(bot), PaintOf(fresh)));
    ASSERT_EQ(bot->CiteHits().size(), fresh->CiteHits().size());
    // Without this, two bubbles that both found no citations would pass the comparison above.
    EXPECT_FALSE(bot->CiteHits().empty());
}

TEST_F(ChatViewTest, EachShapeOfAStreamedUpdatePaintsAsAFreshBubble) {
    // Builds n progress lines numbered from 41, so labels(2) begins with exactly the text of
    // labels(1) and pushes the answer down by one line.
    auto labels = [](int n) {
        std::string s;
        for (int i = 1; i <= n; ++i) s += "🔎 Търся в ЗЗД, чл. " + std::to_string(40 + i) + "\n";
        return s;
    };
    const std::string answer = StreamedAnswer();
    std::string para = "Съгласно (Закон за задълженията и договорите, чл. 79)";
    for (int i = 0; i < 30; ++i) para += " кредиторът може да иска **обезщетение** за вредите.";
    struct Case {
        const char* name;
        std::vector<std::string> steps;  // the bubble's texts in turn; the last is compared
    };
    // Each case reaches its last text by another kind of change: growth at the end, a line
    // inserted above, lines removed from above, and a growing paragraph that wraps again.
    const std::vector<Case> cases = {
        {"appended text", {answer.substr(0, answer.size() / 2) + " ▌", answer + " ▌"}},
        {"new label above", {labels(1) + "\n" + answer + " ▌", labels(2) + "\n" + answer + " ▌"}},
        {"final text replacing the labels", {labels(3) + "\n" + answer + " ▌", answer}},
        {"one growing paragraph",
         {para.substr(0, para.size() / 3) + " ▌", para.substr(0, para.size() * 2 / 3) + " ▌",
          para + " ▌"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view_->Clear();
        TChatBubble* bot = view_->AddBubble(TBubbleKind::Answer, "Vandrilex пише…");
        for (const std::string& t : c.steps) {
            view_->UpdateBubble(bot, TBubbleKind::Answer, t);
            // Painting after each step makes the next update start from an image already drawn.
            Settle();
        }
        auto* other = new TChatView(form_);
        other->SetBounds(0, 0, view_->Width(), view_->Height());
        TChatBubble* fresh = other->AddBubble(TBubbleKind::Answer, c.steps.back());
        ASSERT_EQ(fresh->Width(), bot->Width());
        ASSERT_EQ(fresh->Height(), bot->Height());
        EXPECT_TRUE(SamePixels(PaintOf(bot), PaintOf(fresh)));
        EXPECT_EQ(bot->CiteHits().size(), fresh->CiteHits().size());
        // Deleted for each case, as it lies over the view under test and would otherwise pile up
        // in the form.
        delete other;
    }
}

// What a streamed answer's painted image holds after each update: the rows
// it kept from before (moved where lines came or went above them) and those
// painted anew are together the bubble as it paints from scratch.
TEST_F(ChatViewTest, ThePaintedImageOfAStreamedAnswerIsTheFreshPaintAfterEachUpdate) {
    auto labels = [](int n) {
        std::string s;
        for (int i = 1; i <= n; ++i) s += "🔎 Търся в ЗЗД, чл. " + std::to_string(40 + i) + "\n";
        return s;
    };
    auto answer = [](int copies) {
        std::string s;
        for (int i = 0; i < copies; ++i) s += StreamedAnswer();
        return s;
    };
    // Three copies are meant to outgrow the view, and 24 to outgrow the image a bubble may keep.
    const std::string tall = answer(3), veryTall = answer(24);
    const std::string delta = " Кредиторът може да иска и неустойка (ЗЗД, чл. 92).";
    std::string para = "Съгласно (Закон за задълженията и договорите, чл. 79)";
    for (int i = 0; i < 60; ++i) para += " кредиторът може да иска **обезщетение** за вредите.";
    auto deltas = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += delta;
        return s;
    };
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        bool scrolledUp = false;  // the reader keeps the answer's top in sight
    };
    // The steps are filled in below by index, so the order of this list and the numbers in that
    // loop must stay in agreement.
    std::vector<Case> cases = {
        {"appended text", {}},
        {"new label above", {}},
        {"final text replacing the labels, and back", {}},
        {"one growing paragraph", {}},
        {"growing past the image's spare rows", {}},
        {"new label above a bubble taller than its image", {}},
        {"appended text while the top is read", {}, true},
    };
    for (int i = 0; i < 6; ++i) {
        cases[0].steps.push_back(tall + deltas(i) + " ▌");
        cases[1].steps.push_back(labels(i + 1) + "\n" + tall + " ▌");
        // Even steps show the labels and the cursor, odd ones the bare answer, so lines come and
        // go above the text in turn.
        cases[2].steps.push_back(i % 2 ? tall + deltas(i)
                                       : labels(3) + "\n" + tall + deltas(i) + " ▌");
        cases[3].steps.push_back(para + deltas(i) + " ▌");
        // Adds twelve sentences per step, 60 by the last, to run past whatever spare rows the
        // image had.
        cases[4].steps.push_back(tall + deltas(i * 12) + " ▌");
        cases[5].steps.push_back(labels(i + 1) + "\n" + veryTall + " ▌");
        cases[6].steps.push_back(tall + deltas(i) + " ▌");
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view_->Clear();
        view_->AddBubble(TBubbleKind::User, "Въпрос");
        // The first step creates the bubble, so the loop over the updates starts at 1.
        TChatBubble* b = view_->AddBubble(TBubbleKind::Answer, c.steps.front());
        Settle();
        if (c.scrolledUp) {
            // Leaves the end of the conversation, so the coming updates change rows the reader
            // does not follow.
            view_->SetScrollTop(b->LayoutY() + b->Height() / 3);
            Settle();
        }
        // With a bubble that fits the view, keeping or moving part of an image would not be put to
        // the test.
        ASSERT_GT(b->Height(), view_->ClientHeight());
        for (std::size_t k = 1; k < c.steps.size(); ++k) {
            SCOPED_TRACE(k);
            view_->UpdateBubble(b, TBubbleKind::Answer, c.steps[k]);
            Settle();
            ASSERT_TRUE(b->CacheValid());
            const ui::Image& img = b->CachedImage();
            const double ds = img.DeviceScale();
            // Bubble rows are logical and image rows are device pixels, so each row number is
            // converted before it is used on an image.
            auto px = [&](int n) { return skin::DevicePx(n, ds); };
            const ui::Image whole = PaintOf(b, ds);
            // The valid rows must be a non-empty range inside the image. This is required before
            // the comparison, which does not check its bounds.
            ASSERT_LT(b->ValidTop(), b->ValidBottom());
            ASSERT_GE(b->ValidTop(), b->ImageTop());
            ASSERT_LE(px(b->ValidBottom() - b->ImageTop()), img.Height());
            // An image holds rows from ImageTop on, the reference from row 0. With ImageTop 1000
            // and valid rows 1200 to 1700 at scale 1, image rows 200 to 700 are compared with rows
            // 1200 to 1700 of the whole.
            EXPECT_TRUE(SameRows(img, px(b->ValidTop() - b->ImageTop()), whole, px(b->ValidTop()),
                                 px(b->ValidBottom() - b->ValidTop())));
        }
    }
}

TEST_F(ChatViewTest, ATallBubblePaintsRowsAsTheyComeIntoSightAndAddsUpToTheWhole) {
    std::string text;
    for (int i = 0; i < 8; ++i) text += StreamedAnswer();
    TChatBubble* b = view_->AddBubble(TBubbleKind::Answer, text);
    const int ch = view_->ClientHeight();
    // The height has to lie between three pages and the cap: tall enough to be painted in pieces,
    // yet low enough for one image to hold all the pieces.
    ASSERT_GT(b->Height(), 3 * ch);
    ASSERT_LE(b->Height(), TChatBubble::kMaxCachedHeight);
    Settle();
    // At the end only the rows in sight are painted.
    EXPECT_EQ(b->ValidBottom(), b->Height());
    EXPECT_LE(b->ValidBottom() - b->ValidTop(), ch);
    // Steps of a third of a page overlap, so no row is skipped on the way up. The loop stops
    // before 0, hence the separate call after it.
    for (int y = view_->ScrollTop(); y > 0; y -= ch / 3) {
        view_->SetScrollTop(y);
        Settle();
    }
    view_->SetScrollTop(0);
    Settle();
    ASSERT_EQ(b->ValidTop(), 0);
    ASSERT_EQ(b->ValidBottom(), b->Height());
    const ui::Image& pieces = b->CachedImage();
    const ui::Image whole = PaintOf(b, pieces.DeviceScale());
    // Just the rows of the reference are compared, because the cached image may have spare rows
    // below the bubble.
    bool same = pieces.Width() == whole.Width();
    for (int y = 0; same && y < whole.Height(); ++y)
        same = std::memcmp(pieces.Data() + y * pieces.Stride(), whole.Data() + y * whole.Stride(),
                           static_cast<std::size_t>(whole.Width()) * 4) == 0;
    EXPECT_TRUE(same);
}

TEST_F(ChatViewTest, AVeryTallBubbleKeepsAWindowOfRowsAroundThoseInSight) {
    std::string text;
    for (int i = 0; i < 500; ++i) text += "Ред " + std::to_string(i) + "\n";
    TChatBubble* b = view_->AddBubble(TBubbleKind::Answer, text);
    ASSERT_GT(b->Height(), TChatBubble::kMaxCachedHeight);
    Settle();
    const double ds = b->CachedImage().DeviceScale();
    // The text does not change in this test, so one full painting serves for both scroll
    // positions.
    const ui::Image whole = PaintOf(b, ds);
    auto px = [&](int n) { return skin::DevicePx(n, ds); };
    auto windowMatches = [&] {
        const ui::Image& img = b->CachedImage();
        // The cap counts image rows, so a higher scale leaves fewer bubble rows. A cap of 4000
        // would hold 4000 rows at scale 1 and 2000 at scale 2.
        const int rows = static_cast<int>(img.Height() / ds);
        return b->CacheValid() && img.Height() == px(rows) &&
               rows == static_cast<int>(TChatBubble::kMaxCachedHeight / ds) &&
               b->ImageTop() <= b->ValidTop() && b->ValidBottom() <= b->ImageTop() + rows &&
               SameRows(img, px(b->ValidTop() - b->ImageTop()), whole, px(b->ValidTop()),
                        px(b->ValidBottom() - b->ValidTop()));
    };
    // At the end: its last rows, with the theme frame's bottom corners.
    EXPECT_EQ(b->ValidBottom(), b->Height());
    EXPECT_TRUE(windowMatches());
    view_->SetScrollTop(0);
    Settle();
    // After the jump the window of rows has moved to the bubble's start, where the frame's top
    // corners are.
    EXPECT_EQ(b->ImageTop(), 0);
    EXPECT_EQ(b->ValidTop(), 0);
    EXPECT_TRUE(windowMatches());

    // Without the theme frame the fallback one is drawn.
    ui::Image img(b->Width(), 200);
    b->PaintContent(img.GetCanvas(), false, 0, 200);
    img.Changed();
    const chat::TBubbleColors& c = chat::BubbleColors(TBubbleKind::Answer);
    // Puts the channels in the order PixelAt returns.
    const unsigned fill =
        (skin::Red(c.Fill) << 16) | (skin::Green(c.Fill) << 8) | skin::Blue(c.Fill);
    // Row 3 at half the width lies inside the border, above the text and away from the rounded
    // corners.
    EXPECT_EQ(PixelAt(img, b->Width() / 2, 3), fill);
}

TEST_F(ChatViewTest, TheBubbleImageHasOnePixelPerScreenPixel) {
    // GDK_SCALE=2 (the scale-2 run) gives every screen pixel of the text its
    // own image pixel; drawing a 1x image scaled up would blur it.
    const int scale = std::max(gdk_window_get_scale_factor(gdk_get_default_root_window()), 1);
    TChatBubble* b = view_->AddBubble(TBubbleKind::Answer, StreamedAnswer());
    Settle();
    const ui::Image& img = b->CachedImage();
    ASSERT_FALSE(img.Empty());
    EXPECT_EQ(img.DeviceScale(), scale);
    EXPECT_EQ(img.Width(), b->Width() * scale);
    // The height may be larger because of spare rows, while the width must match exactly.
    EXPECT_GE(img.Height(), b->Height() * scale);
    // What it holds is the bubble painted at that scale.
    const ui::Image whole = PaintOf(b, scale);
    EXPECT_TRUE(SameRows(img, 0, whole, 0, whole.Height()));
}

TEST_F(ChatViewTest, TheFramePaintedByRowsIsThePartComposedAtTheBubblesSize) {
    const int w = 300;
    for (double factor : {1.0, 1.5, 3.0}) {
        skin::Theme->ScaleFactor = factor;
        for (const char* part : {"bubble.bot", "bubble.user"}) {
            // One frame object serves all the heights of a part, so what it keeps from one height
            // must not spoil the next.
            chat::TBubbleFrame frame;
            // The heights surround kSample from both sides, since sizes below, at and above it may
            // take different routes.
            for (int h : {1, 40, chat::TBubbleFrame::kSample - 1, chat::TBubbleFrame::kSample,
                          chat::TBubbleFrame::kSample + 1, 161, 224, 1000, 3001}) {
                SCOPED_TRACE(std::string(part) + " at " + std::to_string(factor) + ", " +
                             std::to_string(h) + " rows");
                skin::TSkinPaintCache cache;
                // The reference is the part composed in full at this size, with a new cache for
                // each height.
                const ui::Image* full =
                    skin::ComposeCached(w, h, cache, chat::kViewColor, part,
                                        skin::TSkinState::Normal, "", skin::clNone, {});
                ASSERT_NE(full, nullptr);
                // In one go, and in three ranges cut inside a corner and the body.
                ui::Image one(w, h), pieces(w, h);
                // The full height goes in with the range of rows wanted, because the place of the
                // lower corners depends on it.
                frame.Paint(one.GetCanvas(), 0, w, h, part, chat::kViewColor, 0, h);
                // Very small heights make empty ranges: with h = 1 they are 0 to 0, 0 to 0 and 0
                // to 1. With h = 40 the cuts fall at 5 and 20.
                for (auto [a, z] : {std::pair{0, h / 7}, {h / 7, h / 2}, {h / 2, h}})
                    frame.Paint(pieces.GetCanvas(), 0, w, h, part, chat::kViewColor, a, z);
                one.Changed();
                pieces.Changed();
                EXPECT_TRUE(SamePixels(one, *full));
                EXPECT_TRUE(SamePixels(pieces, *full));
                // A tall one from the sample alone.
                if (h > 1000) {
                    // Runs for 3001 rows. A full image of them would take 300 * 4 * 3001 = 3601200
                    // bytes, while the bound is 1200000.
                    EXPECT_LT(frame.Bytes(), std::size_t(w) * 4 * 1000);
                }
            }
        }
    }
    skin::Theme->ScaleFactor = Factor();
}

TEST_F(ChatViewTest, WithoutThemePartsEveryKindHasItsFallbackColours) {
    skin::FreeTheme();
    skin::InitTheme("");  // a theme without parts
    for (TBubbleKind kind :
         {TBubbleKind::User, TBubbleKind::Answer, TBubbleKind::Error, TBubbleKind::Info}) {
        SCOPED_TRACE(static_cast<int>(kind));
        TChatBubble* b = view_->AddBubble(kind, "Текст на съобщението");
        // PaintOf asks for the theme's frame, so the fallback is reached here because the theme
        // has no such part.
        const ui::Image img = PaintOf(b);
        const chat::TBubbleColors& c = chat::BubbleColors(kind);
        auto rgb = [](ui::TColor v) {
            return (skin::Red(v) << 16) | (skin::Green(v) << 8) | skin::Blue(v);
        };
        EXPECT_EQ(PixelAt(img, b->Width() / 2, 3), rgb(c.Fill));
        // Row 0 is the border line itself, and row 3 lies within it.
        EXPECT_EQ(PixelAt(img, b->Width() / 2, 0), rgb(c.Border));
        EXPECT_EQ(PixelAt(img, 0, 0), rgb(chat::kViewColor));  // outside the rounded corner
    }
}

TEST_F(ChatViewTest, SearchHitsScrollToTheFirstMessageHoldingThemAndMarkEveryOne) {
    for (int i = 0; i < 12; ++i)
        view_->AddBubble(i % 2 ? TBubbleKind::Answer : TBubbleKind::User,
                         "Съобщение " + std::to_string(i) + " без думата.");
    TChatBubble* first = view_->AddBubble(TBubbleKind::Answer, "Обща **давност** и ДАВНОСТ.");
    for (int i = 0; i < 12; ++i) view_->AddBubble(TBubbleKind::User, "Още едно съобщение.");
    // The two bytes are a combining grave accent after the letter, as used for stress marks. The
    // search has to look past it.
    TChatBubble* second = view_->AddBubble(TBubbleKind::User, "Пак да\xCC\x80вност.");
    TChatBubble* download = view_->AddDownloadBubble("давност");
    Settle();
    ASSERT_TRUE(view_->StickToBottom());
    // Painted before any search, so it can serve both to show that marks change the picture and
    // that they are gone later.
    const ui::Image plain = PaintOf(first);

    // Another case and a stress mark find the same word.
    EXPECT_EQ(view_->ShowHits("Да\xCC\x80ВНОСТ"), first);
    // The message lands one margin below the top edge of the view, like the first bubble of a
    // conversation.
    EXPECT_EQ(view_->ScrollTop(), first->LayoutY() - M().Margin);
    EXPECT_FALSE(view_->StickToBottom());
    // The bold word and the one in capitals both count, so neither formatting nor case hides a
    // hit.
    EXPECT_EQ(first->MarkRects().size(), 2u);
    EXPECT_EQ(second->MarkRects().size(), 1u);
    EXPECT_TRUE(download->MarkRects().empty());  // chips hold no text to mark
    EXPECT_TRUE(view_->Bubbles()[0]->MarkRects().empty());
    // The marks are painted behind the words.
    EXPECT_FALSE(SamePixels(PaintOf(first), plain));
    // Mark rectangles are relative to the bubble's content, so ContentOrigin is added. One pixel
    // in from the corner is on the mark and away from most of the letters.
    const ui::Rect r = first->MarkRects()[0];
    const ui::Point at = first->ContentOrigin();
    EXPECT_NE(PixelAt(PaintOf(first), at.X + r.Left + 1, at.Y + r.Top + 1),
              PixelAt(plain, at.X + r.Left + 1, at.Y + r.Top + 1));

    // Words nowhere: the view stays, the marks go.
    const int top = view_->ScrollTop();
    EXPECT_EQ(view_->ShowHits("несъществуваща"), nullptr);
    EXPECT_EQ(view_->ScrollTop(), top);
    // A search without a result still drops the marks of the one before.
    EXPECT_TRUE(first->MarkRects().empty());
    EXPECT_TRUE(SamePixels(PaintOf(first), plain));
}

TEST_F(ChatViewTest, ACitationClickRaisesTheSourceEvent) {
    std::vector<std::string> got;
    view_->OnSource = [&](TChatBubble*, const std::string& law, const std::string& ref,
                          const std::string& kind, const std::string& docId) {
        got = {law, ref, kind, docId};
    };
    TChatBubble* b = view_->AddBubble(TBubbleKind::Answer,
                                      "Вижте (Закон за задълженията и договорите, чл. 45, ал. 1).");
    Settle();
    const std::vector<chat::TCiteHit> hits = b->CiteHits();
    // One hit per word of the citation: five in the name of the law, then "чл.", "45,", "ал." and
    // "1".
    ASSERT_EQ(hits.size(), 9u);
    const chat::TCiteHit h = hits[3];
    ui::testing::Click(*view_->ContentPanel(), b->Left() + (h.Left + h.Right) / 2,
                       b->Top() + (h.Top + h.Bottom) / 2);
    // Any word of the citation stands for the whole. The law and the article are reported, the
    // paragraph is left out, and there is no document id.
    EXPECT_EQ(
        got, (std::vector<std::string>{"Закон за задълженията и договорите", "чл. 45", "law", ""}));
    got.clear();
    // Five pixels left of the first cited word lies outside the citation, so no event may come.
    ui::testing::Click(*view_->ContentPanel(), b->Left() + hits[0].Left - 5,
                       b->Top() + hits[0].Top + 3);
    EXPECT_TRUE(got.empty());
    // The hand shows only over a cited word.
    ui::testing::MouseMove(*view_->ContentPanel(), b->Left() + (h.Left + h.Right) / 2,
                           b->Top() + (h.Top + h.Bottom) / 2);
    EXPECT_EQ(b->GetCursor(), ui::Cursor::HandPoint);
    ui::testing::MouseMove(*view_->ContentPanel(), b->Left() + 3, b->Top() + b->Height() - 3);
    EXPECT_EQ(b->GetCursor(), ui::Cursor::Default);
}

chat::TSourceRowArray SampleRows() {
    // One plain law, one law with both notes and one court decision with a document id. The rows
    // differ so that tests can tell which was reported and how many lines each one takes.
    return {
        {"Закон за задълженията и договорите", "чл. 45", "", "", "law", ""},
        {"Граждански процесуален кодекс", "чл. 259", "ДВ бр. 86/2017, в сила към 01.01.2020",
         "по-късно изменен (ДВ бр. 11/2023)", "law", ""},
        {"ВКС, IV г.о.", "Решение № 12/2021 по гр. д. № 345/2020", "", "", "case_law",
         "vks-12-2021"},
    };
}

TEST_F(ChatViewTest, SourcesOpenOnAnyClickCloseOnTheHeaderAndOpenARow) {
    std::vector<std::string> got;
    TChatBubble* s = view_->AddSourcesBubble(
        SampleRows(), [&](TChatBubble*, const std::string& law, const std::string& ref,
                          const std::string& kind, const std::string& docId) {
            got = {law, ref, kind, docId};
        });
    Settle();
    const int closedH = s->Height();
    EXPECT_FALSE(s->Expanded());
    EXPECT_EQ(s->GetCursor(), ui::Cursor::HandPoint);
    // The click falls near the bottom edge and still opens the list, as a closed bubble reacts as
    // a whole. It must not count as a click on a row.
    ui::testing::Click(*view_->ContentPanel(), s->Left() + 10, s->Top() + s->Height() - 4);
    EXPECT_TRUE(s->Expanded());
    EXPECT_TRUE(got.empty());
    EXPECT_GT(s->Height(), closedH);
    Settle();
    const chat::TSourceListLayout& list = s->Layout().Sources();
    ASSERT_EQ(list.Rows.size(), 3u);
    // The list's coordinates start at the bubble's content, so its offset is added to get points
    // in the panel.
    const int top = s->Top() + s->ContentOrigin().Y;
    const int headerBottom = top + list.HeaderBottom;
    ui::testing::Click(*view_->ContentPanel(), s->Left() + 30, top + list.Rows[2].Top + 2);
    EXPECT_EQ(got,
              (std::vector<std::string>{"ВКС, IV г.о.", "Решение № 12/2021 по гр. д. № 345/2020",
                                        "case_law", "vks-12-2021"}));
    got.clear();
    // The header is the one part of an open list that closes it. The height must return to the
    // closed one exactly.
    ui::testing::Click(*view_->ContentPanel(), s->Left() + 30, headerBottom - 2);
    EXPECT_FALSE(s->Expanded());
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(s->Height(), closedH);
}

TEST_F(ChatViewTest, DownloadChipsRaiseTheirFormat) {
    std::vector<std::string> got;
    view_->OnDownload = [&](const std::string& content, const std::string& format) {
        got.push_back(format + ":" + content);
    };
    TChatBubble* d = view_->AddDownloadBubble("Текстът на отговора");
    Settle();
    EXPECT_EQ(d->GetPopupMenu(), nullptr);
    for (int i = 0; i < 4; ++i) {
        // The rectangle is read for each click and is relative to the content origin. Chips come
        // in the order docx, pdf, md, txt, which the expected list relies on.
        const ui::Rect r = d->Layout().Download().Chips[static_cast<std::size_t>(i)].Rect;
        ASSERT_FALSE(r.Empty());
        const ui::Point o = d->ContentOrigin();
        ui::testing::Click(*view_->ContentPanel(), d->Left() + o.X + (r.Left + r.Right) / 2,
                           d->Top() + o.Y + (r.Top + r.Bottom) / 2);
    }
    ui::testing::Click(*view_->ContentPanel(), d->Left() + 2, d->Top() + 2);  // "Свали:"
    // Exactly four entries: the click outside the chips added none.
    EXPECT_EQ(got, (std::vector<std::string>{"docx:Текстът на отговора", "pdf:Текстът на отговора",
                                             "md:Текстът на отговора", "txt:Текстът на отговора"}));
}

TEST_F(ChatViewTest, ContextMenuItemsFollowTheBubbleAndTheEvents) {
    std::vector<std::string> events;
    TChatBubble* user = view_->AddBubble(TBubbleKind::User, "Въпрос");
    TChatBubble* answer = view_->AddBubble(TBubbleKind::Answer, "Отговор");
    // Text of blanks and line breaks counts as empty, so there is nothing to save or report.
    TChatBubble* blank = view_->AddBubble(TBubbleKind::Answer, "  \n ");
    TChatBubble* sources = view_->AddSourcesBubble(SampleRows(), nullptr);
    ui::PopupMenu* menu = view_->ContextMenu();
    // The bubbles share one menu of the view, so its items have to be set up for the bubble it
    // opens on.
    ASSERT_EQ(answer->GetPopupMenu(), menu);
    ui::MenuItem* download = menu->Items().Find("Свали като файл");
    ui::MenuItem* report = menu->Items().Find("Докладвай проблем…");
    ASSERT_TRUE(download && report);

    struct Case {
        TChatBubble* bubble;
        bool withEvents;
        bool download, report;
    } cases[] = {
        {answer, true, true, true},    {user, true, true, false},     {blank, true, false, false},
        {sources, true, false, false}, {answer, false, false, false},
    };
    // An item needs both a suitable bubble and a handler. A question can be saved but not
    // reported, a source list neither, and without handlers even an answer offers nothing.
    for (const Case& c : cases) {
        view_->OnDownload =
            c.withEvents ? chat::TDownloadEvent([&](const std::string& t, const std::string& f) {
                events.push_back(f + ":" + t);
            })
                         : nullptr;
        view_->OnReport = c.withEvents
                              ? chat::TReportEvent([&](const std::string& t, const std::string& q) {
                                    events.push_back("report:" + t + "|" + q);
                                })
                              : nullptr;
        view_->PrepareMenu(c.bubble);
        EXPECT_EQ(download->Enabled, c.download);
        EXPECT_EQ(report->Enabled, c.report);
    }

    // Choosing items acts on the bubble the menu opened on.
    view_->OnDownload = [&](const std::string& t, const std::string& f) {
        events.push_back(f + ":" + t);
    };
    view_->OnReport = [&](const std::string& t, const std::string& q) {
        events.push_back("report:" + t + "|" + q);
    };
    // The menu remembers the bubble it was opened on, also after it closes, which lets the items
    // be clicked one by one afterwards.
    menu->Popup(100, 100, answer);
    ui::testing::ProcessFor(10);
    menu->Close();
    for (const char* caption : {"Word (.docx)", "PDF (.pdf)", "Markdown (.md)", "Текст (.txt)"})
        download->Find(caption)->Click();
    report->Click();
    menu->Items().Find("Копирай текста")->Click();
    EXPECT_EQ(ui::ClipboardText(), "Отговор");
    // A report carries the answer together with the question before it.
    EXPECT_EQ(events, (std::vector<std::string>{"docx:Отговор", "pdf:Отговор", "md:Отговор",
                                                "txt:Отговор", "report:Отговор|Въпрос"}));

    menu->Popup(100, 100, sources);
    ui::testing::ProcessFor(10);
    menu->Close();
    EXPECT_FALSE(download->Enabled);
    menu->Items().Find("Копирай текста")->Click();
    // A source list has no text of its own, so copying replaces the earlier "Отговор" with
    // nothing.
    EXPECT_EQ(ui::ClipboardText(), "");
    events.clear();
    // Clicking a disabled item must not raise the event.
    download->Find("Word (.docx)")->Click();
    EXPECT_TRUE(events.empty());
}

TEST_F(ChatViewTest, SourceLabelsWrapWordByWordAndNotesFollowWhereTheyFit) {
    TChatBubble* s = view_->AddSourcesBubble(SampleRows(), nullptr);
    ui::Canvas& c = view_->MeasuringCanvas();
    c.Font = s->Font();
    const int lineH = c.TextHeight("Ащj") * 140 / 100;
    // An open list leaves a quarter line below its header. A text height of 15 gives lines of 21
    // and a header of 26.
    const int header = lineH + lineH / 4;
    chat::TCanvasMeasure measure(c);
    // Calls the layout function itself, so the width can be chosen freely, whatever the size of
    // the view.
    auto lay = [&](bool open, int width) {
        return chat::LaySourceList(measure, s->Font(), s->Sources(), open, width,
                                   ui::RGBColor(0xF8, 0x51, 0x49));
    };

    // Wide: one line per label; the second row's notes move to a line of their own
    // only when they do not fit beside it.
    const chat::TSourceListLayout wideList = lay(true, 2000);
    const chat::TLayoutSize wide = wideList.Size;
    EXPECT_EQ(wide.Height, header + 3 * lineH);
    // The quarter line under the header does not belong to it, so the clickable header ends one
    // line down.
    EXPECT_EQ(wideList.HeaderBottom, lineH);
    ASSERT_EQ(wideList.Rows.size(), 3u);
    EXPECT_EQ(wideList.Rows[0].Top, header);
    EXPECT_EQ(wideList.Rows[2].Bottom, wide.Height);

    // Narrow: every word of a label on its own line, still drawn.
    const chat::TLayoutSize narrow = lay(true, 10).Size;
    // Counts runs of characters other than spaces. Going by bytes is enough, as a space never
    // occurs inside a longer UTF-8 character.
    auto words = [](const std::string& t) {
        int n = 0;
        bool in = false;
        for (char ch : t) {
            if (ch != ' ' && !in) ++n;
            in = ch != ' ';
        }
        return n;
    };
    const chat::TSourceRowArray rows = SampleRows();
    int lines = 0;
    for (const auto& r : rows) {
        // Decisions put the reference before the court, laws put the law first. The dash and the
        // sign in front count as words, because each takes a line of its own here.
        const std::string label =
            r.Kind == "case_law" ? "⚖ " + r.Ref + " — " + r.Law : r.Law + " — " + r.Ref;
        // A note takes one line and is not broken up. The rows need 8, 6 + 2 and 13 lines, 29 in
        // all.
        lines += words(label) + (r.Edition.empty() ? 0 : 1) + (r.Stale.empty() ? 0 : 1);
    }
    EXPECT_EQ(narrow.Height, header + lines * lineH);

    // Closed: only the header, no rows.
    const chat::TSourceListLayout closed = lay(false, 2000);
    // A closed list has no quarter line below its header either.
    EXPECT_EQ(closed.Size.Height, lineH);
    EXPECT_TRUE(closed.Rows.empty());
}

TEST_F(ChatViewTest, DownloadChipsSitInARowAfterTheCaption) {
    TChatBubble* d = view_->AddDownloadBubble("x");
    ui::Canvas& c = view_->MeasuringCanvas();
    c.Font = d->Font();
    const int th = c.TextHeight("Ащj");
    // All distances follow from the text height in whole numbers: a height of 15 gives a padding
    // of 6, a gap of 6 and a row of 21.
    const int padX = th * 45 / 100, gap = th * 40 / 100, rowH = th + th * 45 / 100;
    chat::TDownloadRowLayout row;
    {
        // The measurer ends with this block, before the canvas is used directly again.
        chat::TCanvasMeasure measure(c);
        row = chat::LayDownloadRow(measure, d->Font());
    }
    // The first chip stands one and a half gaps after the caption, 9 pixels for a gap of 6.
    int cx = c.TextWidth("Свали:") + gap + gap / 2;
    for (std::size_t i = 0; i < 4; ++i) {
        const int w = c.TextWidth(chat::kDownloadLabels[i]) + 2 * padX;
        EXPECT_EQ(row.Chips[i].Rect, ui::MakeRect(cx, 0, cx + w, rowH)) << i;
        cx += w + gap;
    }
    // The loop leaves cx one gap beyond the last chip, and that gap is not part of the row.
    EXPECT_EQ(row.Size, (chat::TLayoutSize{cx - gap, rowH}));
    EXPECT_EQ(d->Height(), rowH + 2 * M().PadY);
}

TEST_F(ChatViewTest, BrokenTextStillLaysOutAndPaints) {
    using namespace std::string_literals;
    // The suffix keeps the text after the NUL, which would end a plain literal. Around it are lone
    // and invalid bytes, a letter cut off before the line break, and a bracket and a bold mark
    // that are never closed.
    const std::string broken = "Отговор \xD0 с\0 NUL \xFF\xFE и (ЗЗД чл.\xC3\n**"s;
    ASSERT_NE(broken.find('\0'), std::string::npos);
    TChatBubble* b = view_->AddBubble(TBubbleKind::Answer, broken);
    Settle();
    EXPECT_GT(b->Height(), 0);
    EXPECT_TRUE(b->CacheValid());
    EXPECT_EQ(b->Text(), broken);  // the text itself is kept as given
}

// --- screenshots ---

void BuildConversation(TChatView& v, bool sourcesOpen) {
    v.AddBubble(TBubbleKind::Info,
                "Здравейте! Задайте правен въпрос. Преди всяко изпращане въведете кода за "
                "сигурност от картинката долу.");
    v.AddBubble(TBubbleKind::User, "Какъв е срокът за обжалване на решение на районния съд?");
    TChatBubble* bot = v.AddBubble(TBubbleKind::Answer, "Vandrilex пише…");
    const std::string answer =
        "## Срок за въззивно обжалване\n\n"
        "Решението на районния съд може да се обжалва пред окръжния съд с **въззивна жалба** "
        "в *двуседмичен* срок от връчването му (Граждански процесуален кодекс, чл. 259, ал. 1).\n\n"
        "### Какво да съдържа жалбата\n"
        "- името и адреса на жалбоподателя;\n"
        "- обжалваното решение и в какво се състои порочността му;\n"
        "- искането на жалбоподателя и доказателствата.\n\n"
        "1. Подайте жалбата чрез съда, постановил решението.\n"
        "2. Платете държавната такса (`50%` от таксата за първата инстанция).";
    // The answer arrives in pieces of 40 bytes, so the picture shows a bubble built by streaming
    // and not one set in a single call.
    for (std::size_t n = 20; n < answer.size(); n += 40)
        v.UpdateBubble(bot, TBubbleKind::Answer, answer.substr(0, n) + " ▌");
    v.UpdateBubble(bot, TBubbleKind::Answer, answer);
    v.AddDownloadBubble(answer);
    TChatBubble* s = v.AddSourcesBubble(SampleRows(), nullptr);
    if (sourcesOpen) s->SetExpanded(true);
    v.AddBubble(TBubbleKind::Info,
                "Отговорът прилага правото към 15.03.2024 г. По-късни изменения на чл. 259 "
                "не са отчетени.");
    v.AddBubble(TBubbleKind::Error,
                "Грешка: отговорът прекъсна без съобщение от сървъра. Опитайте отново.");
    // Opening the sources changes the height, so the view is taken to the end after everything is
    // in place.
    v.ScrollToEnd();
}

// Runs the same fixture with the scale taken from the test parameter, which SetUp reads through
// Factor.
class ChatViewShots : public ChatViewTest, public ::testing::WithParamInterface<double> {
protected:
    double Factor() const override { return GetParam(); }
};

TEST_P(ChatViewShots, Conversation) {
    const double f = GetParam();
    // Text as on a screen of that density; the window is made after the
    // resolution is set, as at start-up.
    const double oldDpi = ui::TextResolution();
    // The text resolution grows with the theme's scale, 144 at 1.5, so letters and skin parts keep
    // their proportions.
    ui::SetTextResolution(96.0 * f);
    auto* form = new ui::Form();
    form->SetCaption("Чат");
    // The window grows as well, to 1140 by 960 at 1.5, so both scales show about the same amount
    // of conversation.
    form->SetClientSize(static_cast<int>(760 * f), static_cast<int>(640 * f));
    auto* view = new TChatView(form);
    view->SetAlign(ui::Align::Client);
    ASSERT_TRUE(ui::testing::ShowAndWait(*form));
    ui::testing::RunUntil([&] { return view->ClientWidth() == static_cast<int>(760 * f); });
    const std::string dir = ui::testing::ScreenshotDir(VX_BINARY_DIR);
    const std::string scale = f == 1.0 ? "1.0" : "1.5";
    for (bool open : {false, true}) {
        view->Clear();
        BuildConversation(*view, open);
        ui::testing::ProcessFor(60);
        const std::string name =
            dir + "/chatview-" + (open ? "sources-open" : "sources-closed") + "-" + scale + ".png";
        EXPECT_TRUE(ui::testing::SaveScreenshot(*form, name)) << name;
    }
    view->SetScrollTop(0);
    ui::testing::ProcessFor(60);
    EXPECT_TRUE(ui::testing::SaveScreenshot(*form, dir + "/chatview-top-" + scale + ".png"));

    // An answer on its way: the progress labels above the text and the cursor.
    view->Clear();
    view->AddBubble(TBubbleKind::User, "Може ли работодателят да ме уволни по време на болничен?");
    TChatBubble* bot = view->AddBubble(TBubbleKind::Answer, "Vandrilex пише…");
    // Lets the waiting text be painted first, so the update replaces an image already on the
    // screen.
    ui::testing::ProcessFor(30);
    view->UpdateBubble(bot, TBubbleKind::Answer,
                       "Търся в законите\nЧета Кодекса на труда\n\n## Закрила при уволнение\n\n"
                       "По време на отпуск поради временна неработоспособност работникът "
                       "се ползва със **закрила** (Кодекс на труда, чл. 333, ал. 1) и може да "
                       "бъде уволнен само ▌");
    ui::testing::ProcessFor(60);
    EXPECT_TRUE(ui::testing::SaveScreenshot(*form, dir + "/chatview-streaming-" + scale + ".png"));
    // The form goes before the old resolution comes back, so it is not drawn with values from
    // both.
    form->Free();
    ui::testing::ProcessFor(5);
    ui::SetTextResolution(oldDpi);
}

INSTANTIATE_TEST_SUITE_P(Scales, ChatViewShots, ::testing::Values(1.0, 1.5));

}  // namespace
