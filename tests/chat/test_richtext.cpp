// The answer text layout: line kinds, inline styles, citations, wrapping and
// the incremental re-layout of streamed text, measured on the window-less
// canvas.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chat/richtext.h"
#include "ui/canvas.h"

namespace {

using chat::mdBold;
using chat::mdCode;
using chat::MDHas;
using chat::mdItalic;
using chat::TRichLayout;
using chat::TRichParagraph;

constexpr double kBase = 11;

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
    const int w = c.TextWidth(s);
    Plain();
    return w;
}

int LineH(double size = kBase, bool bold = false) {
    ui::Canvas& c = Plain();
    c.Font.Size = size;
    c.Font.Bold = bold;
    const int h = c.TextHeight("Ащj") * 140 / 100;
    Plain();
    return h;
}

TRichParagraph LayOne(const std::string& line, int width = 2000) {
    TRichLayout layout;
    layout.Update(Plain(), line, width);
    EXPECT_EQ(layout.Paragraphs().size(), 1u);
    return layout.Paragraphs().empty() ? TRichParagraph{} : layout.Paragraphs()[0];
}

struct LineCase {
    const char* line;
    int heading;
    const char* prefix;   // empty: none
    const char* visible;  // the words after the prefix
};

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
            EXPECT_EQ(p.Runs[0].Text, c.prefix);
            EXPECT_EQ(p.Runs[0].X, 0);
            first = 1;
        }
        std::string vis;
        for (std::size_t i = first; i < p.Runs.size(); ++i) {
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
    EXPECT_EQ(p.Height, LineH(kBase + 2, true));
    EXPECT_GT(p.Height, LineH());
}

TEST(RichTextLines, ListTextStartsAfterTheMarkerAndWrapsToAHangingIndent) {
    const int spaceW = WidthOf(" ");
    const int bulletW = WidthOf("•");
    const std::string item = "- първа втора трета четвърта пета шеста седма осма";
    const int textX = bulletW + spaceW;
    TRichParagraph p = LayOne(item, textX + WidthOf("първа втора") + 1);
    ASSERT_GE(p.Runs.size(), 3u);
    EXPECT_EQ(p.Runs[1].X, textX);
    int lines = 0;
    for (const auto& r : p.Runs) {
        if (&r == &p.Runs[0]) continue;
        if (r.X == textX) ++lines;
        EXPECT_GE(r.X, textX);
    }
    EXPECT_GE(lines, 4);
    EXPECT_EQ(p.Height, lines * LineH());

    TRichParagraph n = LayOne("12. точка");
    EXPECT_EQ(n.Runs[1].X, WidthOf("12.") + spaceW);
}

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

    TRichParagraph italic = LayOne("а *б в* г");
    std::vector<std::pair<std::string, bool>> got;
    for (const auto& r : italic.Runs) got.push_back({r.Text, MDHas(r.Styles, mdItalic)});
    EXPECT_EQ(got, (std::vector<std::pair<std::string, bool>>{
                       {"а", false}, {"б в", true}, {"г", false}}));

    TRichParagraph code = LayOne("виж `код` тук");
    ASSERT_EQ(code.Runs.size(), 3u);
    EXPECT_TRUE(MDHas(code.Runs[1].Styles, mdCode));

    TRichParagraph lone = LayOne("една * звезда");
    ASSERT_EQ(lone.Runs.size(), 2u);
    EXPECT_EQ(lone.Runs[1].Text, "звезда");
    EXPECT_TRUE(MDHas(lone.Runs[1].Styles, mdItalic));
}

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
    EXPECT_EQ(empty.Size().Height, LineH() / 2);
}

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
        EXPECT_EQ(scan.ByteCite.size(), std::string(c.text).size());
    }
}

TEST(Citations, EveryByteFromOpeningToClosingParenthesisCarriesTheNumber) {
    const std::string s = "а (ЗЗД, чл. 5) б (ГПК чл. 7)";
    chat::TCitationScan scan = chat::FindCitations(s);
    ASSERT_EQ(scan.Cites.size(), 2u);
    const std::size_t o1 = s.find('('), c1 = s.find(')');
    const std::size_t o2 = s.find('(', c1), c2 = s.find(')', o2);
    for (std::size_t i = 0; i < s.size(); ++i) {
        int want = 0;
        if (i >= o1 && i <= c1) want = 1;
        if (i >= o2 && i <= c2) want = 2;
        EXPECT_EQ(scan.ByteCite[i], want) << i;
    }
}

TEST(Citations, CitedWordsAreHitsWithTheirCitation) {
    TRichParagraph p = LayOne("Вижте (Закон за задълженията и договорите, чл. 45, ал. 1) тук");
    ASSERT_EQ(p.Cites.size(), 1u);
    EXPECT_EQ(p.Hits.size(), 9u);  // «(Закон» ... «1)»
    int cited = 0;
    for (const auto& r : p.Runs) cited += r.Cite ? 1 : 0;
    EXPECT_EQ(cited, 9);
    EXPECT_FALSE(p.Runs.front().Cite);
    EXPECT_FALSE(p.Runs.back().Cite);
    std::vector<chat::TCiteHit> hits;
    TRichLayout layout;
    layout.Update(Plain(), "x\n(ЗЗД чл.5а)", 2000);
    layout.CollectHits(7, 3, hits);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].Law, "ЗЗД");
    EXPECT_EQ(hits[0].Art, "чл. 5а");
    EXPECT_EQ(hits[0].Left, 7);
    EXPECT_EQ(hits[0].Top, 3 + LineH());
    EXPECT_EQ(hits[0].Bottom - hits[0].Top, LineH());
    EXPECT_EQ(hits[1].Left, 7 + WidthOf("(ЗЗД") + WidthOf(" "));
}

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
    std::string s = std::to_string(l.Size().UsedWidth) + "x" + std::to_string(l.Size().Height);
    int top = 0;
    for (const auto& p : l.Paragraphs()) {
        for (const auto& r : p.Runs) {
            for (int v : {r.X, top + r.Y, static_cast<int>(r.Styles), r.Heading}) {
                s += '|';
                s += std::to_string(v);
            }
            s += r.Cite ? 'c' : '-';
            s += r.Text;
        }
        top += p.Height;
    }
    return s;
}

std::string LongAnswer(int paragraphs) {
    std::string s = "## Отговор\n\n";
    for (int i = 0; i < paragraphs; ++i) {
        s += "Съгласно (Закон за задълженията и договорите, чл. " + std::to_string(i + 1) +
             ") **страните** носят отговорност, а *кредиторът* може да иска обезщетение.\n";
        if (i % 3 == 0) s += "- първо\n- второ с `код`\n\n";
    }
    return s;
}

TEST(RichTextIncremental, StreamingReLaysOnlyTheTailAndMatchesAFreshLayout) {
    const std::string full = LongAnswer(40);
    TRichLayout streamed;
    std::size_t prev = 0;
    for (std::size_t n = 10; n < full.size(); n += 97) {
        // Cut anywhere, even inside a character, as a stream may.
        const int laid = streamed.Update(Plain(), std::string_view(full).substr(0, n), 420);
        const auto added = std::count(full.begin() + prev, full.begin() + n, '\n');
        EXPECT_LE(laid, added + 1) << n;  // the old last line and the new ones
        prev = n;
    }
    streamed.Update(Plain(), full, 420);
    TRichLayout fresh;
    fresh.Update(Plain(), full, 420);
    EXPECT_EQ(Dump(streamed), Dump(fresh));
}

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
    EXPECT_FALSE(l.Fits(c.Font, text, used - 40));
    Plain();
}

TEST(RichTextDraw, LayoutRichTextReportsTheSizeWithoutDrawing) {
    const chat::TLayoutSize s =
        chat::LayoutRichText(Plain(), "# Заглавие\nтекст", 800, false, 0, 0, nullptr);
    EXPECT_EQ(s.Height, LineH(kBase + 6, true) + LineH());
    EXPECT_EQ(s.UsedWidth, WidthOf("Заглавие", true, kBase + 6));
}

}  // namespace
