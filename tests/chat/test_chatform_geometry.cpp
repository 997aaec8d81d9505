// Layout arithmetic and text builders of the chat window, without a display.
#include <gtest/gtest.h>

#include "chat/chatform_geometry.h"
#include "skin/skinengine.h"

namespace chat {
namespace {

// Every character is 7 px wide: enough to reason about wrapping by hand.
int Mono(const std::string& s) {
    // size() counts bytes, so 7 px per character holds for ASCII. A Cyrillic letter takes two
    // bytes and measures 14 px: "кратко" comes to 84 px, still within the 100 px of its case.
    return static_cast<int>(s.size()) * 7;
}

// Sets the scale for one test and puts the former one back at the end of the scope. InitTheme
// comes first because the factor lives in the theme object, which has to exist before it is read
// or written.
class ScaleGuard {
public:
    explicit ScaleGuard(double factor) {
        skin::InitTheme("");
        old_ = skin::Theme->ScaleFactor;
        skin::Theme->ScaleFactor = factor;
    }
    ~ScaleGuard() { skin::Theme->ScaleFactor = old_; }

private:
    double old_ = 1.0;
};

// The buttons are 30 px with gaps of 6 and 12, so the label starts at 8 + 30 + 6 + 30 + 12 = 86. A
// 90 px bar would leave 90 - 8 - 86 = -4 px, and the minimum of 20 applies.
TEST(ChatFormGeometry, TopBarKeepsTheUserLabelAtLeastTwentyWide) {
    ScaleGuard s(1.0);
    TTopBarLayout l = TopBarLayout(470, 44);
    EXPECT_EQ(l.Menu, ui::RectXYWH(8, 7, 30, 30));
    EXPECT_EQ(l.NewChat, ui::RectXYWH(44, 7, 30, 30));
    EXPECT_EQ(l.User, ui::RectXYWH(86, 7, 470 - 8 - 86, 30));
    EXPECT_EQ(TopBarLayout(90, 44).User.Width(), 20);
}

// The 470 by 44 bar times 1.5: margin 8 becomes 12, button 30 becomes 45, the gaps 6 and 12 become
// 9 and 18. Centring gives (66 - 45) / 2 = 10.5, cut to 10.
TEST(ChatFormGeometry, TopBarAtOneAndAHalf) {
    ScaleGuard s(1.5);
    TTopBarLayout l = TopBarLayout(705, 66);
    EXPECT_EQ(l.Menu, ui::RectXYWH(12, 10, 45, 45));
    EXPECT_EQ(l.NewChat.Left, 12 + 45 + 9);
    EXPECT_EQ(l.User.Left, 12 + 45 + 9 + 45 + 18);
}

// Both texts get 4 px of slack, and the link follows the notice at 12 + 204 + 4 = 220.
TEST(ChatFormGeometry, UpdateBarShrinksTheNoticeBeforeTheLink) {
    ScaleGuard s(1.0);
    TUpdateBarLayout wide = UpdateBarLayout(470, 200, 50);
    EXPECT_EQ(wide.Label, ui::RectXYWH(12, 5, 204, 20));
    EXPECT_EQ(wide.Link, ui::RectXYWH(220, 5, 54, 20));
    EXPECT_EQ(wide.Close, ui::RectXYWH(470 - 26, 6, 18, 18));
    // room = 150 - 54 = 96: the notice gets 96 - 50.
    TUpdateBarLayout narrow = UpdateBarLayout(150, 200, 50);
    EXPECT_EQ(narrow.Label.Width(), 46 + 4);
    // Here the room is 60 - 54 = 6, less than the link's 50, so the notice's text gets nothing and
    // just its 4 px of slack remain.
    EXPECT_EQ(UpdateBarLayout(60, 200, 50).Label.Width(), 4);
}

// The limit is inclusive: "aaaa bbbb" measures exactly 63 px and fits in 63. At 40 px each 28 px
// word takes its own line, so two lines of two words make four.
TEST(ChatFormGeometry, MemoLineCount) {
    struct Case {
        const char* text;
        int width;
        int lines;
    } cases[] = {
        {"", 100, 1},
        {"кратко", 100, 1},
        {"aaaa bbbb cccc", 70, 2},        // "aaaa bbbb" is 63 px, then "cccc"
        {"aaaa  bbbb", 63, 1},            // runs of spaces collapse to one
        {"aaaaaaaaaaaaaaaaaaaa", 20, 1},  // one word wider than the width
        {"a\n\nb", 100, 3},               // an empty line counts
        {"aaaa bbbb cccc", 11, 1},        // below 12 px every line counts 1
        {"aaaa bbbb\naaaa bbbb", 40, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MemoLineCount(c.text, c.width, Mono), c.lines) << c.text << " @" << c.width;
    }
    // The rule counts by pixels: UTF-8 text is measured, never counted by bytes here.
    EXPECT_EQ(MemoLineCount("а б", 100, [](const std::string&) { return 101; }), 2);
}

// Three rows from the top: date at 8, security code at 8 + 32 + 10 = 50, question at 50 + 32 + 10
// = 92. Labels are centred on their 32 px panels, hence the offset of 6.
TEST(ChatFormGeometry, BottomBarRowsAndTheQuestionBox) {
    ScaleGuard s(1.0);
    TBottomBarInput in;
    in.Width = 470;
    in.DateLabelTextW = 60;
    in.SendTextW = 50;
    in.LineHeight = 20;
    in.PadX = 10;
    int askedWidth = -1;
    // Records the width the layout asks about; the -1 would remain if it never asked.
    in.LineCount = [&](int w) {
        askedWidth = w;
        return 1;
    };
    TBottomBarLayout l = BottomBarLayout(in);
    EXPECT_EQ(l.DateLabel, ui::RectXYWH(8, 14, 64, 20));
    EXPECT_EQ(l.DatePanel, ui::RectXYWH(80, 8, 118, 32));
    EXPECT_EQ(l.Captcha, ui::RectXYWH(8, 50, 84, 32));
    EXPECT_EQ(l.CodeLabel, ui::RectXYWH(106, 56, 46, 20));
    EXPECT_EQ(l.CodePanel, ui::RectXYWH(158, 50, 150, 32));
    const int sendW = 50 + 32 + 18 + 7;
    // What the margins, the gaps, the 40 px attach button and the send button (107 px) leave of
    // 470: 291 px.
    const int t = 470 - 8 - sendW - 8 - 8 - 40 - 8;
    // Text wraps inside both paddings and left of the 7 px scroll bar: 291 - 20 - 7 = 264.
    EXPECT_EQ(askedWidth, t - 20 - 7);
    EXPECT_EQ(l.Lines, 3);  // never fewer than three
    const int A = 3 * 20 + 14;
    EXPECT_EQ(l.QuestionPanel, ui::RectXYWH(56, 92, t, A));
    EXPECT_EQ(l.ScrollBar, ui::RectXYWH(t - 4 - 7, 4, 7, A - 8));
    // Both buttons are 36 px high and stand on the bottom edge of the question box, so they move
    // down as it grows: 92 + 74 - 36 = 130.
    EXPECT_EQ(l.AttachButton, ui::RectXYWH(8, 92 + A - 36, 40, 36));
    EXPECT_EQ(l.SendButton, ui::RectXYWH(470 - 8 - sendW, 92 + A - 36, sendW, 36));
    EXPECT_EQ(l.Bulb, ui::RectXYWH(t - 10 - 7 - 24 - 2, 6, 24, 24));
    EXPECT_EQ(l.Height, 92 + A + 8);

    // The banner and the attachments push the question row down; 25 lines cap at 10.
    in.AsOfShown = true;
    in.AttachShown = true;
    in.AttachHeight = 58;
    in.LineCount = [](int) { return 25; };
    TBottomBarLayout m = BottomBarLayout(in);
    // The banner moves the date row from 8 to 8 + 26 + 4 = 38 and the code row to 80, so the
    // attachments start at 80 + 32 + 10 = 122.
    EXPECT_EQ(m.AsOfBanner, ui::RectXYWH(0, 8, 470, 26));
    EXPECT_EQ(m.DatePanel.Top, 38);
    EXPECT_EQ(m.AttachPanel, ui::RectXYWH(0, 122, 470, 58));
    EXPECT_EQ(m.Lines, 10);
    EXPECT_EQ(m.QuestionPanel.Top, 122 + 58 + 4);
    EXPECT_EQ(m.QuestionPanel.Height(), 10 * 20 + 14);

    // A narrow window keeps a 60 px question box.
    in.Width = 120;
    // The same sum as for t gives 120 - 179 = -59 here, so the minimum takes over.
    EXPECT_EQ(BottomBarLayout(in).QuestionPanel.Width(), 60);
}

// A single line is centred: (32 - 20) / 2 = 6. The memo keeps 4 px above and below and gives up 7
// px for the scroll bar: 200 - 20 - 7 = 173.
TEST(ChatFormGeometry, FieldsInsideTheirPanels) {
    ScaleGuard s(1.0);
    EXPECT_EQ(SingleLineFieldRect(150, 32, 10), ui::RectXYWH(10, 6, 130, 20));
    EXPECT_EQ(MemoFieldRect(200, 74, 10, 7), ui::RectXYWH(10, 4, 173, 66));
}

// The first height is the text plus 4, held between 48 and 120: 20 gives 48, 70 gives 74, 400
// gives 120. The second is 24 more.
TEST(ChatFormGeometry, FooterHeights) {
    ScaleGuard s(1.0);
    int room = 0, d = 0, f = 0;
    EXPECT_TRUE(FooterRoom(470, room));
    EXPECT_EQ(room, 450);
    EXPECT_FALSE(FooterRoom(99, room));
    FooterHeights(20, d, f);
    EXPECT_EQ(d, 48);
    EXPECT_EQ(f, 72);
    FooterHeights(70, d, f);
    EXPECT_EQ(d, 74);
    FooterHeights(400, d, f);
    EXPECT_EQ(d, 120);
    EXPECT_EQ(f, 144);
}

// The size is settled before the position, since the furthest left and top depend on it: 1600 -
// 500 = 1100 across, and 30 + 1170 - 700 = 500 down.
TEST(ChatFormGeometry, SavedBoundsAreClampedToTheWorkArea) {
    ScaleGuard s(1.0);
    const ui::Rect work = ui::RectXYWH(0, 30, 1600, 1170);  // a panel on top
    struct Case {
        int l, t, w, h;
        ui::Rect want;
    } cases[] = {
        {100, 100, 500, 700, ui::RectXYWH(100, 100, 500, 700)},
        {100, 100, 200, 200, ui::RectXYWH(100, 100, 380, 420)},    // too small
        {5000, 100, 500, 700, ui::RectXYWH(1100, 100, 500, 700)},  // off to the right
        {-700, 100, 500, 700, ui::RectXYWH(0, 100, 500, 700)},     // off to the left
        {100, 3000, 500, 700, ui::RectXYWH(100, 500, 500, 700)},   // below the bottom
        {100, 0, 500, 700, ui::RectXYWH(100, 30, 500, 700)},       // under the top panel
        {0, 0, 4000, 4000, ui::RectXYWH(0, 30, 1600, 1170)},       // larger than the screen
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClampWindowBounds(c.l, c.t, c.w, c.h, work, 380, 420), c.want)
            << c.l << "," << c.t << " " << c.w << "x" << c.h;
    }
}

// Blank parts are the edge cases here: a blank title falls back to the name with the host, and an
// empty question leaves no empty line before the attachments.
TEST(ChatFormGeometry, Texts) {
    EXPECT_EQ(WindowCaption("  ", "vandrilex.bg"), "Vandrilex — правен асистент (vandrilex.bg)");
    EXPECT_EQ(WindowCaption(" Отпуск ", "x"), "Отпуск — Vandrilex");

    EXPECT_EQ(UserBubbleText("Въпрос", {}), "Въпрос");
    EXPECT_EQ(UserBubbleText("Въпрос", {"/tmp/a/dogovor.pdf", "/x/Снимка.png"}),
              "Въпрос\n[Прикачени: dogovor.pdf, Снимка.png]");
    EXPECT_EQ(UserBubbleText("", {"/tmp/a.pdf"}), "[Прикачени: a.pdf]");

    EXPECT_EQ(StreamingText("", "Текст"), "Текст ▌");
    // Progress lines stand above the partial answer, parted by an empty line; with no progress the
    // answer starts at once.
    EXPECT_EQ(StreamingText("Търся в законите\nЧета КТ", "Т"), "Търся в законите\nЧета КТ\n\nТ ▌");

    EXPECT_EQ(StoppedText("", ""), "(спряно)");
    // The first text wins unless it is blank, then the partial one is used. A closing note about
    // an interrupted answer is replaced, so the two endings never stand together.
    EXPECT_EQ(StoppedText(" ", "Част"), "Част\n(спряно)");
    EXPECT_EQ(StoppedText("Цял", "Част"), "Цял\n(спряно)");
    EXPECT_EQ(StoppedText("Цял\n…(отговорът прекъсна)", "Ц"), "Цял\n(спряно)");

    EXPECT_EQ(AnswersText({{"Име", "Иван"}, {"Град", "София"}}), "Име: Иван\nГрад: София");
    EXPECT_EQ(FailureText("Сървърът върна 500 Internal Server Error"),
              "Грешка: Сървърът върна 500 Internal Server Error");
    EXPECT_EQ(FailureText(" "),
              "Грешка: отговорът прекъсна без съобщение от сървъра. Опитайте отново.");
}

}  // namespace
}  // namespace chat
