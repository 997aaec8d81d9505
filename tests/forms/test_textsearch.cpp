// Matching across conversations without a window: folding of case, accents
// and white space, hits mapped back to the source, excerpts, whole
// conversations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/textsearch.h"

namespace {

using forms::FindHits;
using forms::FoldForSearch;
using forms::SearchKey;
using forms::TTextSpan;

const std::string kGrave = "\xCC\x80";  // U+0300, the stress mark of Bulgarian texts
const std::string kAcute = "\xCC\x81";  // U+0301

TEST(FoldForSearch, CaseAccentsAndSpacesFoldAway) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"ДАВНОСТ", "давност"},
        {"Да" + kGrave + "вност", "давност"},         // decomposed stress mark
        {"Ѝ", "и"},                                   // precomposed И with grave
        {"Résumé", "resume"},                         // precomposed Latin
        {"Re" + kAcute + "sume" + kAcute, "resume"},  // decomposed Latin
        {"Straße", "strasse"},                        // full case folding
        {"ЗЗД, чл. 110", "ззд, чл. 110"},
        {"две\n\n  седмици\t", "две седмици "},  // any run of white space is one space
        {"a\xC2\xA0"
         "b",
         "a b"},                             // no-break space
        {"bad \xFF byte", "bad \xFF byte"},  // ill-formed UTF-8 stays, nothing lost
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FoldForSearch(c.in), c.out) << c.in;
}

TEST(SearchKey, TrimmedAndEmptyForBlanks) {
    EXPECT_EQ(SearchKey("  Договор   ЗА наем \n"), "договор за наем");
    EXPECT_EQ(SearchKey(" \t\n"), "");
    EXPECT_EQ(SearchKey(kGrave), "");  // a lone mark finds nothing
}

TEST(FindHits, SpansAreTheSourceBytesWhateverTheSpelling) {
    struct Case {
        std::string text, query;
        std::vector<std::string> found;  // the source text of each hit
    } cases[] = {
        {"Срокът е **Две седмици** от връчването.", "две", {"Две"}},
        {"обща да" + kGrave + "вност и ДАВНОСТ", "Давност", {"да" + kGrave + "вност", "ДАВНОСТ"}},
        // a mark after the last letter belongs to the hit
        {"кафе" + kAcute + " и чай", "кафе", {"кафе" + kAcute}},
        {"ѝ и И", "и", {"ѝ", "и", "И"}},
        {"две\nседмици", "две седмици", {"две\nседмици"}},
        {"аааа", "аа", {"аа", "аа"}},  // not overlapping
        {"нищо общо", "давност", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> found;
        for (TTextSpan s : FindHits(c.text, SearchKey(c.query)))
            found.push_back(c.text.substr(s.From, s.To - s.From));
        EXPECT_EQ(found, c.found) << c.text;
    }
    EXPECT_TRUE(FindHits("текст", "").empty());
}

TEST(CountHits, CountsWhatFindHitsFinds) {
    const std::string text = "Давност, давност и да" + kGrave + "вност.";
    EXPECT_EQ(forms::CountHits(FoldForSearch(text), "давност"), 3);
    EXPECT_EQ(forms::CountHits(FoldForSearch(text), ""), 0);
}

TEST(HitSnippet, WholeWordsAroundTheHitWithoutMarkup) {
    const std::string text =
        "## Подайте възражение\n\nСрокът е **две седмици от връчването** и не може да се "
        "продължава (ГПК, чл. 414). Възражението не е нужно да е мотивирано — достатъчно е да "
        "заявите, че не дължите.";
    const std::vector<TTextSpan> hits = FindHits(text, SearchKey("връчването"));
    ASSERT_EQ(hits.size(), 1u);
    const std::string s = forms::HitSnippet(text, hits[0], 40);
    EXPECT_EQ(s.rfind("…", 0), 0u) << s;                                // cut before
    EXPECT_EQ(s.substr(s.size() - std::string("…").size()), "…") << s;  // and after
    EXPECT_NE(s.find("връчването"), std::string::npos) << s;
    EXPECT_EQ(s.find('*'), std::string::npos) << s;
    EXPECT_EQ(s.find('\n'), std::string::npos) << s;
    EXPECT_EQ(s.find("  "), std::string::npos) << s;
    // whole words: the excerpt between the marks is a piece of the text
    const std::string words =
        s.substr(std::string("…").size(), s.size() - 2 * std::string("…").size());
    std::string plain;
    for (char c : text)
        if (c != '*' && c != '#') plain += c;
    EXPECT_NE(FoldForSearch(plain).find(FoldForSearch(words)), std::string::npos) << s;

    // At the very start and end of a short text nothing is marked as cut.
    const std::string shortText = "Давност на фактура";
    EXPECT_EQ(forms::HitSnippet(shortText, FindHits(shortText, "давност")[0], 90), shortText);
    // A hit longer than the context still shows whole.
    EXPECT_EQ(forms::HitSnippet(shortText, {0, shortText.size()}, 2), shortText);
}

TEST(MatchConversation, HitsOverAllMessagesAndTheFirstOneShown) {
    const api::TChatMsgArray messages = {
        {"user", "Изтекла ли е давността?"},
        {"assistant", "Нищо общо."},
        {"assistant", "Петгодишна **ДАВНОСТ** (ЗЗД, чл. 110) и тригодишна давност."},
    };
    std::vector<std::string> folded;
    for (const auto& m : messages) folded.push_back(FoldForSearch(m.content));

    const forms::TConversationMatch m = forms::MatchConversation(messages, folded, "давност");
    EXPECT_EQ(m.Hits, 3);
    EXPECT_EQ(m.FirstMessage, 0);
    EXPECT_EQ(m.Snippet, "Изтекла ли е давността?");

    const forms::TConversationMatch later =
        forms::MatchConversation(messages, folded, SearchKey("Петгодишна"));
    EXPECT_EQ(later.Hits, 1);
    EXPECT_EQ(later.FirstMessage, 2);
    EXPECT_EQ(later.Snippet.find('*'), std::string::npos) << later.Snippet;

    const forms::TConversationMatch none = forms::MatchConversation(messages, folded, "наем");
    EXPECT_EQ(none.Hits, 0);
    EXPECT_EQ(none.FirstMessage, -1);
    EXPECT_TRUE(none.Snippet.empty());
}

TEST(HitCountText, OneAndMany) {
    EXPECT_EQ(forms::HitCountText(1), "1 съвпадение");
    EXPECT_EQ(forms::HitCountText(3), "3 съвпадения");
    EXPECT_EQ(forms::HitCountText(21), "21 съвпадения");
}

}  // namespace
