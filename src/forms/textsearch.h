// Finding words in conversation texts regardless of case and accents, and
// the short excerpt a search result shows. Pure functions: no window, no
// service; GLib stays inside the source.
//
// Folding: every character is case folded and decomposed, and the combining
// marks are dropped, so "ДА̀ВНОСТ", "давност" and "Давност" all read
// "давност", and "Résumé" reads "resume". Every run of white space folds to
// one space, so a phrase matches across a line break.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "api/records.h"

namespace forms {

// Folded text with, for each of its bytes, the source bytes [From, To) of
// the character it came from (combining marks and white space folded away
// belong to the character before them).
struct TFoldedText {
    std::string Text;
    std::vector<std::uint32_t> From, To;
};

// The folded form of text; ill-formed UTF-8 bytes pass through unchanged.
std::string FoldForSearch(std::string_view text);
// The same, keeping where each folded byte came from.
TFoldedText FoldWithOrigins(std::string_view text);
// The folded query to look for: folded and trimmed; empty when nothing is
// left to find.
std::string SearchKey(std::string_view query);

// A byte range of a source text.
struct TTextSpan {
    std::size_t From = 0, To = 0;
    friend bool operator==(const TTextSpan&, const TTextSpan&) = default;
};

// Occurrences of key (a SearchKey) in folded text, not overlapping, in order.
int CountHits(std::string_view folded, std::string_view key);
// The source ranges of the occurrences of key in text, in order.
std::vector<TTextSpan> FindHits(std::string_view text, std::string_view key);

// About contextChars characters of text around hit on one line: markdown
// marks left out, white space as single spaces, cut at word boundaries with
// "…" where text goes on.
std::string HitSnippet(std::string_view text, TTextSpan hit, int contextChars);

// What a search found in one conversation.
struct TConversationMatch {
    int Hits = 0;           // over all messages
    int FirstMessage = -1;  // the first message with a hit
    std::string Snippet;    // around the first hit of that message
};

// Matches key over messages whose folded texts are given (one per message);
// the snippet has about contextChars characters.
TConversationMatch MatchConversation(const api::TChatMsgArray& messages,
                                     const std::vector<std::string>& folded, std::string_view key,
                                     int contextChars = 90);

// "1 съвпадение", "5 съвпадения".
std::string HitCountText(int hits);

}  // namespace forms
