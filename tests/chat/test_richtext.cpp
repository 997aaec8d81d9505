// The answer text layout: line kinds, inline styles, citations, wrapping and
// the incremental re-layout of streamed text, measured on the window-less
// canvas.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chat/richtext.h"
#include "ui/canvas.h"
#include "ui/image.h"

namespace {

using chat::mdBold;
using chat::mdCode;
using chat::MDHas;
using chat::mdItalic;
using chat::TRichLayout;
using chat::TRichParagraph;

// Heading sizes are checked as steps up from this: level 1 gives 17, level 2 gives 15 and level 3
// gives 13.
constexpr double kBase = 11;

// Hands out the shared measuring canvas with its font set back to the plain one. Assigning a new
// Font first clears bold and italic left by an earlier user. The reference is to one common
// canvas, so a caller that changes the font has to call Plain again when done.
ui::Canvas& Plain() {
    ui::Canvas& c = ui::MeasureCanvas();
    c.Font = ui::Font{};
    c.Font.Family = "Sans";
    c.Font.Size = kBase;
    c.Font.Color = ui::clWhite;
    return c;
}

int WidthOf(const std::string& s, bool bold = false, double size = kBase) {
    ui::Canvas& c = Plain();
    c.Font.Bold = bold;
    c.Font.Size = size;
    // Measured before the next call, which resets the font of this very canvas.
    const int w = c.TextWidth(s);
    Plain();
    return w;
}

// The expected height of one text line: 1.4 times the font's height in whole pixels, so a font 10
// high gives 14. Multiplying before dividing keeps the fraction from being lost early.
int LineH(double size = kBase, bool bold = false) {
    ui::Canvas& c = Plain();
    c.Font.Size = size;
    c.Font.Bold = bold;
    const int h = c.TextHeight("Ащj") * 140 / 100;
    Plain();
    return h;
}

// Lays out a single line and returns a copy of its paragraph, as the layout itself dies here. The
// line must hold no line break. The default width is wide enough that the short test lines do not
// wrap.
TRichParagraph LayOne(const std::string& line, int width = 2000) {
    TRichLayout layout;
    layout.Update(Plain(), line, width);
    EXPECT_EQ(layout.Paragraphs().size(), 1u);
    // The check above does not stop the test, so a missing paragraph is replaced by an empty one
    // instead of being indexed.
    return layout.Paragraphs().empty() ? TRichParagraph{} : layout.Paragraphs()[0];
}

struct LineCase {
    const char* line;
    int heading;
    const char* prefix;   // empty: none
    const char* visible;  // the words after the prefix
};

// A marker counts only with a space after it, and a heading takes one to six marks: seven stay as
// words, and so does a single one with nothing behind it. The heading is recognised first, so "# -
// не е точка" keeps its dash as text. All three bullet signs are shown as the same dot.
TEST(RichTextLines, HeadingsBulletsAndNumbersNeedTheirMarkerAndASpace) {
    const LineCase cases[] = {
        {"### x", 3, "", "x"},
        {"# Заглавие", 1, "", "Заглавие"},
        {"###### шест", 6, "", "шест"},
        {"#Заглавие", 0, "", "#Заглавие"},
        {"####### x", 0, "", "####### x"},
        {"#", 0, "", "#"},
        {"- точка", 0, "•", "точка"},
        {"* точка", 0, "•", "точка"},
        {"• точка", 0, "•", "точка"},
        {"-точка", 0, "", "-точка"},
        {"•точка", 0, "", "•точка"},
        {"2. точка", 0, "2.", "точка"},
        {"12. дванадесет", 0, "12.", "дванадесет"},
        {"2.точка", 0, "", "2.точка"},
        {". точка", 0, "", ". точка"},
        {"# - не е точка", 1, "", "- не е точка"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        TRichParagraph p = LayOne(c.line);
        ASSERT_FALSE(p.Runs.empty());
        std::size_t first = 0;
        if (*c.prefix) {
            // The marker is a run of its own at the left edge, ahead of the words.
            EXPECT_EQ(p.Runs[0].Text, c.prefix);
            EXPECT_EQ(p.Runs[0].X, 0);
            first = 1;
        }
        std::string vis;
        for (std::size_t i = first; i < p.Runs.size(); ++i) {
            // Neighbouring words may come as one run or as several. Joining the runs with a space
            // gives the same string either way, so the check does not depend on how they were
            // grouped.
            if (!vis.empty()) vis += ' ';
            vis += p.Runs[i].Text;
            EXPECT_EQ(p.Runs[i].Heading, c.heading);
        }
        EXPECT_EQ(vis, c.visible);
    }
}

TEST(RichTextLines, HeadingIsBoldAndLargerWithATallerLine) {
    TRichParagraph p = LayOne("### Правна уредба");
    ASSERT_FALSE(p.Runs.empty());
    for (const auto& r : p.Runs) EXPECT_EQ(r.Heading, 3);
    // Words are a plain space apart, each in the heading font.
    EXPECT_EQ(p.UsedWidth, WidthOf("Правна", true, kBase + 2) + WidthOf(" ") +
                               WidthOf("уредба", true, kBase + 2));
    // Three marks add 2 to the base size, so the line is as high as a bold 13 font makes it.
    EXPECT_EQ(p.Height, LineH(kBase + 2, true));
    EXPECT_GT(p.Height, LineH());
}

// Wrapped lines of a list item start under its first word, not under the marker.
TEST(RichTextLines, ListTextStartsAfterTheMarkerAndWrapsToAHangingIndent) {
    const int spaceW = WidthOf(" ");
    const int bulletW = WidthOf("•");
    const std::string item = "- първа втора трета четвърта пета шеста седма осма";
    const int textX = bulletW + spaceW;
    // Room for the marker, its space and the first two words, with one pixel to spare, so the rest
    // has to wrap.
    TRichParagraph p = LayOne(item, textX + WidthOf("първа втора") + 1);
    ASSERT_GE(p.Runs.size(), 3u);
    EXPECT_EQ(p.Runs[1].X, textX);
    int lines = 0;
    for (const auto& r : p.Runs) {
        if (&r == &p.Runs[0]) continue;
        // A run standing exactly at the text edge begins a visual line, so counting those gives
        // the number of lines. The marker is skipped because it stands to the left of that edge.
        if (r.X == textX) ++lines;
        EXPECT_GE(r.X, textX);
    }
    // A lower bound, as the exact breaks depend on the installed font. The height below is checked
    // against the lines really counted.
    EXPECT_GE(lines, 4);
    EXPECT_EQ(p.Height, lines * LineH());

    TRichParagraph n = LayOne("12. точка");
    // The indent follows the width of the marker itself, so a two-digit number pushes its text
    // further right than a dot does.
    EXPECT_EQ(n.Runs[1].X, WidthOf("12.") + spaceW);
}

// Each leading space moves the line by one space width, and before a list item it moves the
// marker, which is run 0. A tab is not taken as indentation: it stays in the text of the word,
// which starts at 0.
TEST(RichTextLines, LeadingSpacesIndentButATabBelongsToTheWord) {
    const int spaceW = WidthOf(" ");
    TRichParagraph p = LayOne("   текст");
    ASSERT_EQ(p.Runs.size(), 1u);
    EXPECT_EQ(p.Runs[0].X, 3 * spaceW);
    TRichParagraph b = LayOne("  - точка");
    EXPECT_EQ(b.Runs[0].X, 2 * spaceW);
    TRichParagraph t = LayOne("\tтекст");
    ASSERT_EQ(t.Runs.size(), 1u);
    EXPECT_EQ(t.Runs[0].X, 0);
    EXPECT_EQ(t.Runs[0].Text, "\tтекст");
}

// Marks vanish from the text, and the style in force at a word's first byte holds for the whole
// word. In "**не**затворено" bold is on at the start, so all of it is bold though the mark closes
// in the middle. In "още**bold** край" it is off at the start, so nothing is.
TEST(RichTextInline, AWordTakesTheStyleOfItsFirstByte) {
    TRichParagraph p = LayOne("**удебелен** текст");
    ASSERT_EQ(p.Runs.size(), 2u);
    EXPECT_EQ(p.Runs[0].Text, "удебелен");
    EXPECT_TRUE(MDHas(p.Runs[0].Styles, mdBold));
    EXPECT_EQ(p.Runs[0].Width, WidthOf("удебелен", true));
    EXPECT_EQ(p.Runs[1].Text, "текст");
    EXPECT_EQ(p.Runs[1].Styles, 0u);

    TRichParagraph whole = LayOne("**не**затворено");
    ASSERT_EQ(whole.Runs.size(), 1u);
    EXPECT_EQ(whole.Runs[0].Text, "незатворено");
    EXPECT_TRUE(MDHas(whole.Runs[0].Styles, mdBold));

    TRichParagraph late = LayOne("още**bold** край");
    ASSERT_EQ(late.Runs.size(), 1u);  // both words plain, drawn as one piece
    EXPECT_EQ(late.Runs[0].Styles, 0u);
    EXPECT_EQ(late.Runs[0].Text, "ощеbold край");

    // Words of one style on a line merge into one run, so the two italic words come back as "б в"
    // with the space inside, while the plain words on either side stay apart.
    TRichParagraph italic = LayOne("а *б в* г");
    std::vector<std::pair<std::string, bool>> got;
    for (const auto& r : italic.Runs) got.push_back({r.Text, MDHas(r.Styles, mdItalic)});
    EXPECT_EQ(got, (std::vector<std::pair<std::string, bool>>{
                       {"а", false}, {"б в", true}, {"г", false}}));

    TRichParagraph code = LayOne("виж `код` тук");
    ASSERT_EQ(code.Runs.size(), 3u);
    EXPECT_TRUE(MDHas(code.Runs[1].Styles, mdCode));

    // A star standing alone still switches italic on and is dropped from the text, even though
    // nothing closes it.
    TRichParagraph lone = LayOne("една * звезда");
    ASSERT_EQ(lone.Runs.size(), 2u);
    EXPECT_EQ(lone.Runs[1].Text, "звезда");
    EXPECT_TRUE(MDHas(lone.Runs[1].Styles, mdItalic));
}

// A blank line adds half a line height, rounded down for each gap separately: at a height of 15,
// two gaps give 14, not 15. Carriage returns do not stop a line from being blank, nor do spaces
// and tabs.
TEST(RichTextBlocks, BlankLinesAddHalfLineGaps) {
    TRichLayout layout;
    layout.Update(Plain(), "а\n\n\nб", 2000);
    EXPECT_EQ(layout.Size().Height, 2 * LineH() + 2 * (LineH() / 2));
    TRichLayout crlf;
    crlf.Update(Plain(), "а\r\n\r\n\r\nб", 2000);
    EXPECT_EQ(crlf.Size().Height, layout.Size().Height);
    TRichLayout onlyBlank;
    onlyBlank.Update(Plain(), "\n \t", 2000);
    EXPECT_GT(onlyBlank.Size().Height, 0);
    EXPECT_EQ(onlyBlank.Size().Height, 2 * (LineH() / 2));
    TRichLayout empty;
    empty.Update(Plain(), "", 2000);
    // Empty text counts as one blank line, so its height is half a line and not zero.
    EXPECT_EQ(empty.Size().Height, LineH() / 2);
}

// At 30 pixels no two words fit side by side, so each starts a new line at 0. The long word is
// kept whole, and the used width reports its full width even though that exceeds the width asked
// for.
TEST(RichTextWrap, WordsAreNeverBrokenAndAWideWordOverflows) {
    TRichParagraph p = LayOne("кратко изключителнодългадума кратко", 30);
    ASSERT_EQ(p.Runs.size(), 3u);
    for (const auto& r : p.Runs) EXPECT_EQ(r.X, 0);
    EXPECT_EQ(p.Height, 3 * LineH());
    EXPECT_EQ(p.UsedWidth, WidthOf("изключителнодългадума"));
}

struct CiteCase {
    const char* text;
    std::vector<chat::TCitation> cites;
};

// A citation needs both brackets, a law before "чл." and a number after it. The article is brought
// to one form: "чл.5а" becomes "чл. 5а", "чл. 12.3" is cut to "чл. 12", and a paragraph number
// behind it is left out. A bracket lacking one of these parts gives no citation at all.
TEST(Citations, FoundInParenthesesWithALawAndAnArticle) {
    const CiteCase cases[] = {
        {"(ЗЗД чл.5а)", {{"ЗЗД", "чл. 5а"}}},
        {"(ЗЗД, чл. 12.3)", {{"ЗЗД", "чл. 12"}}},
        {"(чл. 5)", {}},
        {"(Закон за задълженията и договорите, чл. 45, ал. 1)",
         {{"Закон за задълженията и договорите", "чл. 45"}}},
        {"виж (КТ - чл. 8; ал. 2) и (ГПК чл. 124)", {{"КТ", "чл. 8"}, {"ГПК", "чл. 124"}}},
        {"(ЗЗД чл. )", {}},
        {"(ЗЗД чл. 5", {}},
        {"без скоби чл. 5", {}},
        {"(Закон за собствеността)", {}},
    };
    for (const CiteCase& c : cases) {
        SCOPED_TRACE(c.text);
        chat::TCitationScan scan = chat::FindCitations(c.text);
        EXPECT_EQ(scan.Cites, c.cites);
        // One entry for each byte even when nothing is found, so the array can be indexed with any
        // offset into the text.
        EXPECT_EQ(scan.ByteCite.size(), std::string(c.text).size());
    }
}

// Numbers start at 1 in the order of the text, and 0 means outside any citation. The brackets
// themselves belong to it.
TEST(Citations, EveryByteFromOpeningToClosingParenthesisCarriesTheNumber) {
    const std::string s = "а (ЗЗД, чл. 5) б (ГПК чл. 7)";
    chat::TCitationScan scan = chat::FindCitations(s);
    ASSERT_EQ(scan.Cites.size(), 2u);
    // These are byte offsets, as ByteCite expects; a Cyrillic letter takes two of them. Each later
    // search starts from the bracket found before it.
    const std::size_t o1 = s.find('('), c1 = s.find(')');
    const std::size_t o2 = s.find('(', c1), c2 = s.find(')', o2);
    for (std::size_t i = 0; i < s.size(); ++i) {
        int want = 0;
        if (i >= o1 && i <= c1) want = 1;
        if (i >= o2 && i <= c2) want = 2;
        EXPECT_EQ(scan.ByteCite[i], want) << i;
    }
}

// Text runs parallel to Cites and holds half-open byte ranges of the original string. Blanks next
// to the brackets are cut off, a tab included, but the inside stays as written: "чл.5а" gets no
// space here, unlike in the citation's article. A bracket without a law, as in the last case,
// leaves no entry.
TEST(Citations, TheOwnTextOfACitationLiesInsideItsParenthesesWithoutBlanks) {
    struct Case {
        std::string text;
        std::vector<std::string> own;
    } cases[] = {
        {"виж (КТ, чл. 128).", {"КТ, чл. 128"}},
        {"( ЗЗД чл.5а\t)", {"ЗЗД чл.5а"}},
        {"(КТ - чл. 8; ал. 2) и (ГПК чл. 124)", {"КТ - чл. 8; ал. 2", "ГПК чл. 124"}},
        {"(чл. 5) (ЗЗД чл. 1)", {"ЗЗД чл. 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const chat::TCitationScan scan = chat::FindCitations(c.text);
        // Comes first because each range belongs to the citation with the same index.
        ASSERT_EQ(scan.Text.size(), scan.Cites.size());
        std::vector<std::string> own;
        for (const auto& span : scan.Text)
            own.push_back(c.text.substr(span.From, span.To - span.From));
        EXPECT_EQ(own, c.own);
    }
}

// Painted, the underline runs unbroken under the words of the citation and
// not under the full stop after it.
TEST(Citations, TheUnderlineIsPaintedUnbrokenUnderTheOwnTextOnly) {
    const std::string text = "(КТ, чл. 128).";
    TRichLayout layout;
    layout.Update(Plain(), text, 2000);
    const chat::TLayoutSize size = layout.Size();
    ui::Image img(size.UsedWidth + 4, size.Height);
    ui::Canvas& c = img.GetCanvas();
    // White ground and black text have equal colour channels, so the test for green below picks
    // out just the citation's colour.
    c.Brush.Color = ui::clWhite;
    c.Brush.Style = ui::BrushStyle::Solid;
    c.FillRect(ui::RectXYWH(0, 0, img.Width(), img.Height()));
    c.Font = Plain().Font;
    c.Font.Color = ui::clBlack;
    layout.Paint(c, 0, 0, 0, size.Height);
    img.Changed();
    // Four bytes a pixel, blue first. Green has to exceed red by more than 30 and blue by more
    // than 20, which no shade of grey does, so softened edges of black letters do not count.
    auto green = [&](int x, int y) {
        const std::uint8_t* p = img.Data() + y * img.Stride() + x * 4;
        const int b = p[0], g = p[1], r = p[2];
        return g > r + 30 && g > b + 20;
    };
    // The underline is the row with the most green in it.
    int row = -1, most = 0;
    for (int y = 0; y < img.Height(); ++y) {
        int n = 0;
        for (int x = 0; x < img.Width(); ++x) n += green(x, y);
        // The letters of the citation are green too but cover a row only in places, while the line
        // fills it. Among equal rows the topmost wins, and with no green at all row stays at -1
        // and the check below fails.
        if (n > most) most = n, row = y;
    }
    ASSERT_GE(row, 0);
    // From behind the opening bracket to before the closing one. One pixel at either end is left
    // out of the loop, as a glyph's rounded width may place the line's end there.
    const int from = WidthOf("("), to = WidthOf("(КТ, чл. 128");
    for (int x = from + 1; x < to - 1; ++x) EXPECT_TRUE(green(x, row)) << x;
    // Starts past the closing bracket, which has the citation's colour itself, and covers the full
    // stop.
    for (int x = WidthOf("(КТ, чл. 128)") + 1; x < WidthOf(text); ++x)
        EXPECT_FALSE(green(x, row)) << x;
}

// Hits are kept for single words, while runs may hold several words or part of one. The nine hits
// and the smaller or larger number of green runs therefore describe the same stretch of text.
TEST(Citations, CitedWordsAreHitsWithTheirCitation) {
    TRichParagraph p = LayOne("Вижте (Закон за задълженията и договорите, чл. 45, ал. 1) тук");
    ASSERT_EQ(p.Cites.size(), 1u);
    EXPECT_EQ(p.Hits.size(), 9u);  // «(Закон» ... «1)»
    // Green from the opening to the closing parenthesis.
    std::string cited;
    int right = 0;
    for (const auto& r : p.Runs) {
        if (!r.Cite) continue;
        // A space is put back only where there is a gap between two runs. Runs that touch, such as
        // a bracket and the word behind it, are parts of one word. This works because the line
        // does not wrap and X keeps growing.
        if (!cited.empty() && r.X > right) cited += ' ';  // a space between pieces
        cited += r.Text;
        right = r.X + r.Width;
    }
    EXPECT_EQ(cited, "(Закон за задълженията и договорите, чл. 45, ал. 1)");
    EXPECT_FALSE(p.Runs.front().Cite);
    EXPECT_FALSE(p.Runs.back().Cite);
    std::vector<chat::TCiteHit> hits;
    TRichLayout layout;
    layout.Update(Plain(), "x\n(ЗЗД чл.5а)", 2000);
    layout.CollectHits(7, 3, hits);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].Law, "ЗЗД");
    EXPECT_EQ(hits[0].Art, "чл. 5а");
    // The offsets 7 and 3 passed to CollectHits are added to each rectangle, and the cited line is
    // the second paragraph, one line further down.
    EXPECT_EQ(hits[0].Left, 7);
    EXPECT_EQ(hits[0].Top, 3 + LineH());
    EXPECT_EQ(hits[0].Bottom - hits[0].Top, LineH());
    EXPECT_EQ(hits[1].Left, 7 + WidthOf("(ЗЗД") + WidthOf(" "));
}

// Where hits are per word, a link gathers all words of one citation, so a citation that wraps is
// still a single link with several rectangles.
TEST(Citations, EachCitationIsOneLinkWithARectanglePerVisualLine) {
    // Narrow enough that the second citation wraps after «задълженията».
    const std::string text = "Вижте (ЗЗД, чл. 45) и (Закон за задълженията и договорите, чл. 12)";
    // Starting at minus one space leaves seven spaces between the eight words. The width then fits
    // the line exactly, which also shows that a line filled to its last pixel is not wrapped.
    int width = -WidthOf(" ");  // as the layout adds words up
    for (const char* w : {"Вижте", "(ЗЗД,", "чл.", "45)", "и", "(Закон", "за", "задълженията"})
        width += WidthOf(" ") + WidthOf(w);
    TRichLayout layout;
    layout.Update(Plain(), "увод\n" + text, width);
    const std::vector<chat::TRichLink> links = layout.Links(5, 7);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].Cite, (chat::TCitation{"ЗЗД", "чл. 45"}));
    EXPECT_EQ(links[1].Cite, (chat::TCitation{"Закон за задълженията и договорите", "чл. 12"}));
    // Words of one line make one rectangle, spaces between them included.
    ASSERT_EQ(links[0].Lines.size(), 1u);
    const ui::Rect a = links[0].Lines[0];
    EXPECT_EQ(a.Left, 5 + WidthOf("Вижте") + WidthOf(" "));
    EXPECT_EQ(a.Width(),
              WidthOf("(ЗЗД,") + WidthOf(" ") + WidthOf("чл.") + WidthOf(" ") + WidthOf("45)"));
    EXPECT_EQ(a.Top, 7 + LineH());
    EXPECT_EQ(a.Height(), LineH());
    ASSERT_EQ(links[1].Lines.size(), 2u);
    // The rest of the citation, from its second "и" on, starts at the left margin, which is the
    // passed offset of 5.
    EXPECT_EQ(links[1].Lines[1].Left, 5);
    EXPECT_EQ(links[1].Lines[1].Top, 7 + 2 * LineH());
    // The first rectangle ends with the last word that fits, at the full width of the layout.
    EXPECT_EQ(links[1].Lines[0].Right, 5 + width);
    // Text without citations has no links.
    layout.Update(Plain(), "(чл. 5) без закон", width);
    // The same layout object was used again, so this also shows that the links of the previous
    // text are gone.
    EXPECT_TRUE(layout.Links(0, 0).empty());
}

// Headings add 6, 4 and 2 points for levels 1 to 3 and 1 point for the deeper levels tried, and
// they are bold. Code changes the family but keeps italic. The cases share one canvas, so each
// call also has to clear what the last one set: italic comes right after bold and expects bold to
// be off.
TEST(StyleFont, SizesAndFacesFollowHeadingAndStyles) {
    struct Case {
        chat::TMDStyles st;
        int heading;
        double size;
        bool bold, italic;
        const char* family;
    } cases[] = {
        {0, 0, 11, false, false, "Inter"},
        {0, 1, 17, true, false, "Inter"},
        {0, 2, 15, true, false, "Inter"},
        {0, 3, 13, true, false, "Inter"},
        {0, 4, 12, true, false, "Inter"},
        {0, 6, 12, true, false, "Inter"},
        {chat::MDSet(mdBold), 0, 11, true, false, "Inter"},
        {chat::MDSet(mdItalic), 0, 11, false, true, "Inter"},
        {chat::MDSet(mdCode) | chat::MDSet(mdItalic), 0, 11, false, true, "Monospace"},
    };
    ui::Canvas& c = Plain();
    for (const Case& k : cases) {
        chat::SetStyleFont(c, "Inter", 11, k.st, k.heading);
        EXPECT_EQ(c.Font.Size, k.size);
        EXPECT_EQ(c.Font.Bold, k.bold);
        EXPECT_EQ(c.Font.Italic, k.italic);
        EXPECT_EQ(c.Font.Family, k.family);
    }
    Plain();
}

// Everything a paint reads, to compare layouts.
std::string Dump(const TRichLayout& l) {
    // Two layouts with equal strings would be drawn alike. Run widths and the law behind a
    // citation are not part of it; where those matter, HitsOf is compared as well.
    std::string s = std::to_string(l.Size().UsedWidth) + "x" + std::to_string(l.Size().Height);
    // A run's Y counts from the top of its paragraph, so the heights of the paragraphs above are
    // added up. This makes a paragraph that was kept but put at the wrong height show up as a
    // difference.
    int top = 0;
    for (const auto& p : l.Paragraphs()) {
        for (const auto& r : p.Runs) {
            for (int v : {r.X, top + r.Y, static_cast<int>(r.Styles), r.Heading}) {
                s += '|';
                s += std::to_string(v);
            }
            s += r.Cite ? 'c' : '-';
            s += r.Underline ? 'u' : '-';
            s += r.Text;
        }
        top += p.Height;
    }
    return s;
}

// Builds an answer with a heading, cited and styled sentences and, after every third sentence
// starting with the first, a short list and a blank line. The article number differs in each
// sentence, so no two long paragraphs are equal.
std::string LongAnswer(int paragraphs) {
    std::string s = "## Отговор\n\n";
    for (int i = 0; i < paragraphs; ++i) {
        s += "Съгласно (Закон за задълженията и договорите, чл. " + std::to_string(i + 1) +
             ") **страните** носят отговорност, а *кредиторът* може да иска обезщетение.\n";
        if (i % 3 == 0) s += "- първо\n- второ с `код`\n\n";
    }
    return s;
}

// One layout object receives longer and longer beginnings of the same text. The return value of
// Update is the number of paragraphs laid anew, and it must not grow with the text already there.
TEST(RichTextIncremental, StreamingReLaysOnlyTheTailAndMatchesAFreshLayout) {
    const std::string full = LongAnswer(40);
    TRichLayout streamed;
    std::size_t prev = 0;
    for (std::size_t n = 10; n < full.size(); n += 97) {
        // Cut anywhere, even inside a character, as a stream may.
        const int laid = streamed.Update(Plain(), std::string_view(full).substr(0, n), 420);
        // Line breaks in the newly arrived piece. With none, just the old last line may be laid
        // again, so the limit is 1; with two it is 3.
        const auto added = std::count(full.begin() + prev, full.begin() + n, '\n');
        EXPECT_LE(laid, added + 1) << n;  // the old last line and the new ones
        prev = n;
    }
    // The loop may stop short of the end, so the complete text is given once more before
    // comparing.
    streamed.Update(Plain(), full, 420);
    TRichLayout fresh;
    fresh.Update(Plain(), full, 420);
    EXPECT_EQ(Dump(streamed), Dump(fresh));
}

// The width of the widest line is the narrowest width at which all breaks stay as they are. At
// exactly that width nothing is laid again; 40 pixels less no longer holds the widest line, so at
// least one paragraph must be.
TEST(RichTextIncremental, AWidthInsideTheLaidRangeKeepsEveryParagraph) {
    const std::string text = LongAnswer(10);
    TRichLayout l;
    l.Update(Plain(), text, 500);
    const int used = l.Size().UsedWidth;
    ASSERT_LT(used, 500);
    EXPECT_EQ(l.Update(Plain(), text, used), 0);
    EXPECT_TRUE(l.Fits(Plain().Font, text, used));
    EXPECT_GT(l.Update(Plain(), text, used - 40), 0);
    TRichLayout fresh;
    fresh.Update(Plain(), text, used - 40);
    EXPECT_EQ(Dump(l), Dump(fresh));
    ui::Canvas& c = Plain();
    c.Font.Size = 14;
    // The font is part of what a layout was made for: text and width are unchanged here, and the
    // larger size alone makes it unfit.
    EXPECT_FALSE(l.Fits(c.Font, text, used - 40));
    Plain();
}

TEST(RichTextDraw, LayoutRichTextReportsTheSizeWithoutDrawing) {
    const chat::TLayoutSize s =
        chat::LayoutRichText(Plain(), "# Заглавие\nтекст", 800, false, 0, 0);
    // One mark adds 6 points, so the first line has the height of a bold 17 font and the second
    // that of the plain one. The heading is the wider of the two and sets the used width.
    EXPECT_EQ(s.Height, LineH(kBase + 6, true) + LineH());
    EXPECT_EQ(s.UsedWidth, WidthOf("Заглавие", true, kBase + 6));
}

// --- hits from the layout value, measured by a fixed-width measure ---

// Every code point 8 pixels wide and every font 10 high: lines of 14.
class FixedMeasure : public chat::TFontMeasure {
public:
    int Width(const ui::Font&, std::string_view s) override {
        int n = 0;
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted. "ЗЗД" is six
        // bytes but three characters, so 24 pixels.
        for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return 8 * n;
    }
    int Height(const ui::Font&) override { return 10; }
};

// The measure ignores the font, but Fits compares it, so the tests pass the same one throughout.
ui::Font FixedFont() {
    ui::Font f;
    f.Family = "Sans";
    f.Size = kBase;
    return f;
}

// The second row has a text in its third field, which makes it the widest line of the list; the
// size test counts on that.
chat::TSourceRowArray ShortRows() {
    return {
        {"Закон", "чл. 45", "", "", "law", ""},
        {"ГПК", "чл. 259", "ДВ", "", "law", ""},
        {"ВКС", "Реш. 12", "", "", "case_law", "vks-12"},
    };
}

// Lines of 14: "Вижте (ЗЗД чл. 5) тук" has its cited words at 48 ... 80, 88 ... 112
// and 120 ... 136; the next line "(ГПК чл. 7)" at 0 ... 32, 40 ... 64, 72 ... 88.
// The sources header ends at 14; rows start a quarter line lower, at 17, one
// line each when wide. The download caption is 48 wide, chips start at 54.
TEST(BubbleLayout, HitsOfCitationsRowsAndChipsComeFromTheLayout) {
    using T = chat::TBubbleHit::TTarget;
    using C = chat::TBubbleContent;
    const std::string text = "Вижте (ЗЗД чл. 5) тук\n(ГПК чл. 7)";
    // Ranges include their first pixel and not their last: a word from 48 to 80 is hit at 79 and
    // missed at 80. Rows of 14 lie at 17, 31 and 45 and end at 59. A chip is its text plus 8 wide
    // with 4 between chips, so DOCX covers 54 to 94, PDF 98 to 130, MD 134 to 158 and TXT 162 to
    // 194.
    struct Case {
        const char* name;
        C content;
        bool open;
        int width, x, y;
        T target;
        // Stays -1 for targets that are neither, so a citation is told apart by its law instead.
        int index;        // row or chip
        const char* law;  // citations
    } cases[] = {
        {"cited word", C::Text, false, 1000, 50, 5, T::Citation, -1, "ЗЗД"},
        {"its last pixel", C::Text, false, 1000, 79, 13, T::Citation, -1, "ЗЗД"},
        {"the space after it", C::Text, false, 1000, 80, 5, T::None, -1, ""},
        {"a plain word", C::Text, false, 1000, 10, 5, T::None, -1, ""},
        {"second paragraph", C::Text, false, 1000, 0, 14, T::Citation, -1, "ГПК"},
        {"its last cited pixel", C::Text, false, 1000, 87, 27, T::Citation, -1, "ГПК"},
        {"below the text", C::Text, false, 1000, 5, 28, T::None, -1, ""},
        {"left of the text", C::Text, false, 1000, -1, 5, T::None, -1, ""},
        {"closed list anywhere", C::Sources, false, 2000, 5, 500, T::SourcesHeader, -1, ""},
        {"closed list in the padding", C::Sources, false, 2000, -3, -3, T::SourcesHeader, -1, ""},
        {"open list header", C::Sources, true, 2000, 5, 13, T::SourcesHeader, -1, ""},
        {"above the header", C::Sources, true, 2000, 5, -2, T::SourcesHeader, -1, ""},
        {"gap under the header", C::Sources, true, 2000, 5, 16, T::None, -1, ""},
        {"first row", C::Sources, true, 2000, 5, 17, T::SourceRow, 0, ""},
        {"first row far right", C::Sources, true, 2000, 1999, 30, T::SourceRow, 0, ""},
        {"second row", C::Sources, true, 2000, 5, 31, T::SourceRow, 1, ""},
        {"last row's last pixel", C::Sources, true, 2000, 5, 58, T::SourceRow, 2, ""},
        {"below the rows", C::Sources, true, 2000, 5, 59, T::None, -1, ""},
        // At 100 the first label takes two lines ("Закон —", "чл. 45").
        {"wrapped first row", C::Sources, true, 100, 5, 44, T::SourceRow, 0, ""},
        {"after the wrapped row", C::Sources, true, 100, 5, 45, T::SourceRow, 1, ""},
        {"caption", C::Download, false, 0, 10, 5, T::None, -1, ""},
        {"DOCX first pixel", C::Download, false, 0, 54, 0, T::Chip, 0, ""},
        {"DOCX last pixel", C::Download, false, 0, 93, 13, T::Chip, 0, ""},
        {"gap after DOCX", C::Download, false, 0, 94, 5, T::None, -1, ""},
        {"PDF", C::Download, false, 0, 98, 5, T::Chip, 1, ""},
        {"MD", C::Download, false, 0, 140, 5, T::Chip, 2, ""},
        {"TXT last pixel", C::Download, false, 0, 193, 13, T::Chip, 3, ""},
        {"after the chips", C::Download, false, 0, 194, 5, T::None, -1, ""},
        {"below the chips", C::Download, false, 0, 60, 14, T::None, -1, ""},
    };
    FixedMeasure measure;
    const chat::TSourceRowArray rows = ShortRows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chat::TBubbleLayout layout;
        // The rows are passed for all three kinds of content, so the text and download cases also
        // show that rows do not leak into their hits.
        layout.Update(measure, FixedFont(), c.content, c.content == C::Text ? text : "", rows,
                      c.open, c.width);
        const chat::TBubbleHit hit = layout.HitAt(c.x, c.y);
        EXPECT_EQ(hit.Target, c.target);
        EXPECT_EQ(hit.Index, c.index);
        // Cite is null away from a citation, which is compared as an empty law name.
        EXPECT_EQ(hit.Cite ? hit.Cite->Law : std::string(), c.law);
    }
}

TEST(BubbleLayout, SizesAndCitedRectanglesFollowTheMeasure) {
    FixedMeasure measure;
    chat::TBubbleLayout text;
    text.Update(measure, FixedFont(), chat::TBubbleContent::Text, "Вижте (ЗЗД чл. 5) тук", {},
                false, 1000);
    // 21 characters of 8 pixels on one line of 14.
    EXPECT_EQ(text.Size(), (chat::TLayoutSize{168, 14}));
    const std::vector<chat::TCiteHit> hits = text.CiteHits(4, 6);
    ASSERT_EQ(hits.size(), 3u);
    // The word starts at 48 and is 32 wide; the offsets 4 and 6 move it to 52 to 84 across and 6
    // to 20 down.
    EXPECT_EQ((std::vector<int>{hits[0].Left, hits[0].Top, hits[0].Right, hits[0].Bottom}),
              (std::vector<int>{52, 6, 84, 20}));
    // The third hit is just the word "5)", yet it carries the whole article, so a click on any
    // cited word knows its target.
    EXPECT_EQ(hits[2].Art, "чл. 5");

    chat::TBubbleLayout download;
    download.Update(measure, FixedFont(), chat::TBubbleContent::Download, "x", {}, false, 0);
    // Laid at width 0 and still 194 wide on one line: the row of chips does not wrap.
    EXPECT_EQ(download.Size(), (chat::TLayoutSize{194, 14}));
    EXPECT_TRUE(download.CiteHits(0, 0).empty());

    chat::TBubbleLayout sources;
    sources.Update(measure, FixedFont(), chat::TBubbleContent::Sources, "", ShortRows(), true,
                   2000);
    // Header 14, gap 3, which is a quarter of 14 rounded down, and three rows of 14.
    EXPECT_EQ(sources.Size().Height, 59);
    // The widest line: the bullet and its gap, "ГПК — чл. 259" and "  ДВ".
    EXPECT_EQ(sources.Size().UsedWidth, 8 * (3 + 13 + 4));
    // Laid at 2000, the list serves any width down to its widest line.
    EXPECT_TRUE(sources.Fits(FixedFont(), "", 160));
    EXPECT_FALSE(sources.Fits(FixedFont(), "", 159));
}

// Paragraphs are found again by their text and not by their position, so an insertion at the top
// costs one new paragraph. The hits must then follow the new heights.
TEST(BubbleLayout, ALineInsertedAboveKeepsTheParagraphsBelowAndMovesTheirHits) {
    FixedMeasure measure;
    const std::string answer = "Първи ред\nВижте (ЗЗД чл. 5) тук\nкрай";
    chat::TRichLayout layout;
    EXPECT_EQ(layout.Update(measure, FixedFont(), answer, 1000), 3);
    // The cited word spans 48 to 80 in the second line, which covers 14 to 28. After the insertion
    // the same point lies in "Първи ред", and the word is found 14 lower.
    ASSERT_NE(layout.CiteAt(50, 14 + 5), nullptr);
    // A progress line above the text, as a streamed answer shows one.
    EXPECT_EQ(layout.Update(measure, FixedFont(), "Търся в законите\n" + answer, 1000), 1);
    EXPECT_EQ(layout.CiteAt(50, 14 + 5), nullptr);
    const chat::TCitation* moved = layout.CiteAt(50, 28 + 5);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->Law, "ЗЗД");
    // And gone again: the rest moves back up, still without laying anything anew.
    EXPECT_EQ(layout.Update(measure, FixedFont(), answer, 1000), 0);
    EXPECT_NE(layout.CiteAt(50, 14 + 5), nullptr);

    chat::TRichLayout fresh;
    fresh.Update(measure, FixedFont(), answer, 1000);
    EXPECT_EQ(Dump(layout), Dump(fresh));
}

// A list marker drawn with nothing after it is still inside the layout's width.
// Joins no two words into one piece, as a font kerning across the space would.
class ApartMeasure : public FixedMeasure {
public:
    // Makes the layout keep words as separate pieces, so the tests can check that the underline
    // still bridges the spaces between them.
    bool JoinsExactly(const ui::Font&, std::string_view, std::string_view, int) override {
        return false;
    }
};

// Each unbroken underline: "left:text:right", apart by " ", a new visual
// line after "|".
std::string UnderlineOf(const TRichParagraph& p) {
    // A citation wrapped over two lines reads "56:КТ, чл.:112|0:128:24": from 56 to 112 on the
    // first line and from 0 to 24 on the next.
    std::string s;
    bool open = false;
    int y = -1, right = 0;
    auto close = [&] {
        if (open) s += ":" + std::to_string(right);
        open = false;
    };
    for (const chat::TRichRun& r : p.Runs) {
        // A run continues the open stretch only when it starts on the same line exactly where the
        // last one ended. A gap of a single pixel therefore appears in the string as a second
        // stretch.
        if (open && (!r.Underline || r.Y != y || r.X != right)) close();
        if (!r.Underline) continue;
        if (!open) {
            // Here y still belongs to the last underlined run, so the sign tells a wrapped
            // underline from a second one on the same line.
            if (!s.empty()) s += r.Y != y ? "|" : " ";
            s += std::to_string(r.X) + ":";
            open = true;
        }
        s += r.Text;
        y = r.Y;
        right = r.X + r.Width;
    }
    // A stretch that reaches the end of the paragraph has no later run to close it.
    close();
    return s;
}

// Every code point 8 wide, the space too: "Вижте (КТ, чл. 128). Край" has
// «(КТ,» at 48, «чл.» at 88 and «128).» at 120.
TEST(Citations, TheUnderlineIsOneRunOverTheCitationsOwnTextOnly) {
    // In the first case the bracket at 48 is 8 wide, so the line starts at 56, and "КТ, чл. 128"
    // is 11 characters or 88 pixels, ending at 144. At width 112 the word "чл." still fits exactly
    // and "128" moves to the next line. The stars of the bold article take no room, so the
    // underline runs through the change of style without a break.
    struct Case {
        const char* name;
        std::string text;
        int width;
        bool joins;
        std::string underline;
    } cases[] = {
        {"one line", "Вижте (КТ, чл. 128). Край", 400, true, "56:КТ, чл. 128:144"},
        {"apart", "Вижте (КТ, чл. 128). Край", 400, false, "56:КТ, чл. 128:144"},
        {"wrapped", "Вижте (КТ, чл. 128). Край", 112, true, "56:КТ, чл.:112|0:128:24"},
        {"a style change inside", "(ЗЗД, **чл. 5**) ок", 400, true, "8:ЗЗД, чл. 5:88"},
        {"blanks in the brackets", "( ЗЗД чл. 1 ) ок", 400, true, "16:ЗЗД чл. 1:88"},
        {"two", "(А чл. 1), (Б чл. 2)", 400, true, "8:А чл. 1:64 96:Б чл. 2:152"},
        {"no citation", "(чл. 5) край", 400, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixedMeasure fixed;
        ApartMeasure apart;
        chat::TFontMeasure& measure = c.joins ? static_cast<chat::TFontMeasure&>(fixed) : apart;
        chat::TRichLayout layout;
        layout.Update(measure, FixedFont(), c.text, c.width);
        ASSERT_EQ(layout.Paragraphs().size(), 1u);
        const TRichParagraph& p = layout.Paragraphs()[0];
        EXPECT_EQ(UnderlineOf(p), c.underline);
        // The brackets and what follows them stay green, not underlined.
        for (const chat::TRichRun& r : p.Runs)
            if (r.Underline) {
                // Underlined text is always cited text, but not the other way round, which is why
                // a run is split at the brackets.
                EXPECT_TRUE(r.Cite) << r.Text;
                EXPECT_EQ(r.Text.find_first_of("()"), std::string::npos) << r.Text;
            }
    }
}

TEST(BubbleLayout, AListMarkerWithoutTextCountsInTheWidth) {
    FixedMeasure measure;
    // The two leading spaces of the fourth line count towards the marker's right edge, 16 plus 8.
    // The blanks after "12." do not, leaving three characters or 24 pixels.
    const struct {
        const char* line;
        int width;  // the marker's right edge
    } cases[] = {{"- ", 8}, {"* ", 8}, {"• ", 8}, {"  - ", 8 + 2 * 8}, {"12.  ", 3 * 8}};
    for (const auto& c : cases) {
        chat::TRichLayout layout;
        layout.Update(measure, FixedFont(), c.line, 1000);
        ASSERT_EQ(layout.Paragraphs().size(), 1u) << c.line;
        const chat::TRichParagraph& p = layout.Paragraphs()[0];
        ASSERT_FALSE(p.Runs.empty()) << c.line;
        EXPECT_EQ(p.Runs.back().X + p.Runs.back().Width, c.width) << c.line;
        EXPECT_EQ(p.UsedWidth, c.width) << c.line;
        EXPECT_EQ(layout.Size().UsedWidth, c.width) << c.line;
    }
}

// Old paragraphs are reused by their text in any order, and each can serve once. Swapping two
// lines or removing one lays nothing anew. Three equal lines stay three reused ones when a new
// line comes between them. Clearing the text costs 1, because empty text is one blank paragraph
// and the old text had none to give.
TEST(BubbleLayout, AnyEditEndsAsAFreshLayoutOfTheNewText) {
    struct Case {
        const char* before;
        const char* after;
        int laid;  // paragraphs laid anew
    } cases[] = {
        {"а\nб\nв", "нов\nа\nб\nв", 1},
        {"нов\nа\nб\nв", "а\nб\nв", 0},
        {"\nа\n", "а\n\n", 0},  // blank lines change places
        {"а\n\nб\n\n", "\n\nб\nа\n", 0},
        {"а\nа\nа", "а\nб\nа\nа", 1},  // repeated lines
        {"а\nб", "б\nа", 0},
        {"**а** (ЗЗД чл. 1)\nб", "б\n**а** (ЗЗД чл. 1)", 0},
        {"а\nб\nв", "а\nб2\nв", 1},
        {"а\nб\nв", "", 1},
    };
    FixedMeasure measure;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
        chat::TRichLayout edited;
        edited.Update(measure, FixedFont(), c.before, 300);
        EXPECT_EQ(edited.Update(measure, FixedFont(), c.after, 300), c.laid);
        chat::TRichLayout fresh;
        fresh.Update(measure, FixedFont(), c.after, 300);
        EXPECT_EQ(Dump(edited), Dump(fresh));
        // Dump does not show the source text of a paragraph, so a reused one that kept stale text
        // would pass it. The counts are compared too, as the loop runs over the fresh layout.
        EXPECT_EQ(edited.Paragraphs().size(), fresh.Paragraphs().size());
        for (std::size_t i = 0; i < fresh.Paragraphs().size(); ++i)
            EXPECT_EQ(edited.Paragraphs()[i].Source, fresh.Paragraphs()[i].Source) << i;
    }
}

// Counts the words it measures (joins are taken as exact).
class CountingMeasure : public FixedMeasure {
public:
    // Answers without measuring anything, so calls counts words laid and not checks on joining
    // them.
    bool JoinsExactly(const ui::Font&, std::string_view, std::string_view, int) override {
        return true;
    }
    int Width(const ui::Font& f, std::string_view s) override {
        ++calls;
        return FixedMeasure::Width(f, s);
    }
    int calls = 0;
};

// Covers what Dump leaves out: the right edge of each cited word and the law and article it leads
// to.
std::string HitsOf(const chat::TRichLayout& l) {
    std::string s;
    std::vector<chat::TCiteHit> hits;
    l.CollectHits(0, 0, hits);
    for (const chat::TCiteHit& h : hits)
        s += std::to_string(h.Left) + "," + std::to_string(h.Top) + "," + std::to_string(h.Right) +
             "," + std::to_string(h.Bottom) + ":" + h.Law + "/" + h.Art + ";";
    return s;
}

// While one long paragraph is streamed, the lines above its end should not be measured again with
// each piece. The number of measuring calls shows whether they were, and the comparison with a
// fresh layout shows that the shortcut changed nothing.
TEST(RichTextIncremental, AGrowingParagraphWrapsOnFromItsLastLinesAndEndsAsFresh) {
    const std::string words = "думи в един дълъг абзац за отговорността на страните по договора ";
    std::string many;
    for (int i = 0; i < 8; ++i) many += words;
    struct Case {
        std::string before;
        std::string added;
        // False where there is nothing to save: a closing bracket turns words far above into a
        // citation, and a paragraph of one word has no lines above its last two.
        bool kept;  // the lines above the last two measured again or not
    } cases[] = {
        {many, "и още", true},
        {"- " + many, "още думи", true},
        {"12. " + many, "още", true},
        {"## " + many, " още", true},
        {many + "**удебелено", " още** и край", true},
        {"**" + many, "край** обикновен", true},
        {"*" + many, "*", true},  // a lone star becomes a bold mark at the end
        {many + "(ЗЗД чл. 5) " + many, "нататък", true},
        // Opened above and closed now: the cited words above change.
        {"(ЗЗД чл. 5 " + many, ") след", false},
        {many + "Ð", " буква", true},  // a character cut by the stream
        {many, "", true},
        {many + "край ▌", "", true},  // the stream's cursor moves on
        {"кратко", " още", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before + " + " + c.added);
        CountingMeasure measure;
        chat::TRichLayout grown;
        grown.Update(measure, FixedFont(), c.before, 300);
        // The cost of laying the earlier text in full. The longer text differs from it by a few
        // words at most, so this serves as the yardstick for both outcomes.
        const int freshCalls = measure.calls;
        measure.calls = 0;
        std::string after = c.before + c.added;
        // The space and the cursor sign take 1 and 3 bytes, so the new words go in front of them:
        // "край ▌" becomes "край и още ▌". The text then changes before its end and is not just
        // extended.
        if (after.ends_with(" ▌")) after.insert(after.size() - 4, " и още");
        grown.Update(measure, FixedFont(), after, 300);
        // A kept paragraph must need less than a third of the full number of calls, and one laid
        // again at least a third.
        if (c.kept)
            EXPECT_LT(measure.calls * 3, freshCalls);
        else
            EXPECT_GE(measure.calls * 3, freshCalls);
        chat::TRichLayout fresh;
        fresh.Update(measure, FixedFont(), after, 300);
        EXPECT_EQ(Dump(grown), Dump(fresh));
        EXPECT_EQ(HitsOf(grown), HitsOf(fresh));
        EXPECT_EQ(grown.Size(), fresh.Size());
    }
}

// The same layout takes all the steps in turn, so an error in one of them would be carried into
// the next.
TEST(RichTextIncremental, AParagraphGrowingWordByWordStaysFresh) {
    std::string full;
    for (int i = 0; i < 60; ++i)
        full += (i % 7 == 0    ? "**силно** "
                 : i % 11 == 0 ? "(ГПК чл. " + std::to_string(i) + ") "
                               : "текст ");
    FixedMeasure measure;
    chat::TRichLayout grown;
    // Steps of three bytes cut inside characters, between the two stars of a mark and inside open
    // brackets. At width 200 a line holds 25 characters, so the text wraps many times on the way.
    for (std::size_t n = 1; n <= full.size(); n += 3) {
        const std::string_view cut = std::string_view(full).substr(0, n);
        grown.Update(measure, FixedFont(), cut, 200);
        chat::TRichLayout fresh;
        fresh.Update(measure, FixedFont(), cut, 200);
        // Ends the test at the first length that differs, which is the one worth looking at.
        ASSERT_EQ(Dump(grown), Dump(fresh)) << n;
        ASSERT_EQ(HitsOf(grown), HitsOf(fresh)) << n;
    }
}

}  // namespace
