// Folding and matching for the search across conversations.
#include "forms/textsearch.h"

#include <glib.h>

#include <algorithm>
#include <unordered_map>

namespace forms {

namespace {

bool IsMark(gunichar c) {
    switch (g_unichar_type(c)) {
        case G_UNICODE_NON_SPACING_MARK:
        case G_UNICODE_SPACING_MARK:
        case G_UNICODE_ENCLOSING_MARK:
            return true;
        default:
            return false;
    }
}

// The folded form of one character: case folded, decomposed, marks dropped.
// Folding goes through GLib once per character and thread.
const std::string& FoldChar(gunichar c) {
    // A cache per thread needs no lock, and unordered_map keeps references to its elements valid
    // as it grows, so the returned reference survives later calls.
    thread_local std::unordered_map<gunichar, std::string> folded;
    auto it = folded.find(c);
    if (it != folded.end()) return it->second;
    char utf8[8];
    const int len = g_unichar_to_utf8(c, utf8);
    std::string out;
    // Case folding comes first, then decomposition, so "É" becomes "é", then "e" and an accent,
    // and ends as "e". One character may fold to several, as "ß" to "ss", and a lone combining
    // mark folds to nothing.
    gchar* cf = g_utf8_casefold(utf8, len);
    gchar* nfd = cf ? g_utf8_normalize(cf, -1, G_NORMALIZE_NFD) : nullptr;
    if (nfd) {
        for (const gchar* p = nfd; *p; p = g_utf8_next_char(p)) {
            const gunichar d = g_utf8_get_char(p);
            if (!IsMark(d)) out.append(p, g_utf8_next_char(p) - p);
        }
    }
    g_free(nfd);
    g_free(cf);
    return folded.emplace(c, std::move(out)).first->second;
}

// Walks text character by character: fn(from, to, folded piece).
template <class Fn>
void FoldEach(std::string_view text, Fn&& fn) {
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        // ASCII is folded by hand and never reaches GLib or the cache.
        if (b < 0x80) {
            const char lower = (b >= 'A' && b <= 'Z') ? static_cast<char>(b - 'A' + 'a') : text[i];
            const bool space =
                b == ' ' || b == '\t' || b == '\n' || b == '\r' || b == '\f' || b == '\v';
            fn(i, i + 1, std::string_view(space ? " " : &lower, 1), space);
            ++i;
            continue;
        }
        const gunichar c =
            g_utf8_get_char_validated(text.data() + i, static_cast<gssize>(text.size() - i));
        // GLib returns -1 for an invalid sequence and -2 for one cut off by the end of the text.
        // Stepping a single byte lets the walk pick up again at the next good character.
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            fn(i, i + 1, text.substr(i, 1), false);  // a stray byte stands for itself
            ++i;
            continue;
        }
        const std::size_t next = i + static_cast<std::size_t>(g_unichar_to_utf8(c, nullptr));
        if (g_unichar_isspace(c))
            fn(i, next, std::string_view(" "), true);
        else
            fn(i, next, FoldChar(c), false);
        i = next;
    }
}

}  // namespace

// For "e", a two-byte combining accent, two spaces and "x", Text is "e x", From is 0, 3, 5 and To
// is 3, 5, 6: the accent extends the "e" and the second space extends the first.
TFoldedText FoldWithOrigins(std::string_view text) {
    TFoldedText out;
    out.Text.reserve(text.size());
    std::size_t lastStart = 0;  // where the bytes of the last kept character begin
    auto extendLast = [&](std::size_t to) {
        for (std::size_t k = lastStart; k < out.To.size(); ++k)
            out.To[k] = static_cast<std::uint32_t>(to);
    };
    FoldEach(text, [&](std::size_t from, std::size_t to, std::string_view piece, bool space) {
        const bool afterSpace = !out.Text.empty() && out.Text.back() == ' ';
        // Nothing is added to Text here, only the end of the last kept character moves. At the
        // start of the text there is none, and the loop in extendLast does nothing.
        if ((space && afterSpace) || piece.empty()) {
            extendLast(to);
            return;
        }
        lastStart = out.Text.size();
        out.Text.append(piece);
        // resize fills only the new bytes, so every byte of a longer piece gets the same source
        // range.
        out.From.resize(out.Text.size(), static_cast<std::uint32_t>(from));
        out.To.resize(out.Text.size(), static_cast<std::uint32_t>(to));
    });
    return out;
}

// Must give the same text as FoldWithOrigins, because MatchConversation counts hits in folded
// texts and locates them through FindHits.
std::string FoldForSearch(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    FoldEach(text, [&](std::size_t, std::size_t, std::string_view piece, bool space) {
        if (space && !out.empty() && out.back() == ' ') return;
        out.append(piece);
    });
    return out;
}

// Folding has already merged inner white space, so only one space at either end can remain: "  Foo
// Bar " folds to " foo bar " and gives "foo bar".
std::string SearchKey(std::string_view query) {
    std::string key = FoldForSearch(query);
    const std::size_t first = key.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const std::size_t last = key.find_last_not_of(' ');
    return key.substr(first, last - first + 1);
}

int CountHits(std::string_view folded, std::string_view key) {
    // An empty key would match everywhere without moving the search on, and the loop would not
    // end.
    if (key.empty()) return 0;
    int n = 0;
    // The search goes on behind each hit, so "aa" is found twice in "aaaa", not three times.
    for (std::size_t at = folded.find(key); at != std::string_view::npos;
         at = folded.find(key, at + key.size()))
        ++n;
    return n;
}

// The end comes from the last byte of the hit, so accents after its last letter are included:
// "resume" in a precomposed "Résumé" gives bytes 0 to 8. Hits inside one character that folds to
// several share its range.
std::vector<TTextSpan> FindHits(std::string_view text, std::string_view key) {
    std::vector<TTextSpan> hits;
    if (key.empty()) return hits;
    const TFoldedText f = FoldWithOrigins(text);
    for (std::size_t at = f.Text.find(key); at != std::string::npos;
         at = f.Text.find(key, at + key.size()))
        hits.push_back({f.From[at], f.To[at + key.size() - 1]});
    return hits;
}

std::string HitSnippet(std::string_view text, TTextSpan hit, int contextChars) {
    hit.From = std::min(hit.From, text.size());
    hit.To = std::clamp(hit.To, hit.From, text.size());
    auto isLead = [&](std::size_t i) {
        return (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    };
    auto isSpace = [&](std::size_t i) {
        const char c = text[i];
        return c == ' ' || c == '\n' || c == '\t' || c == '\r';
    };
    // Three tenths of the context go before the hit: 90 gives 27 characters before and 63 after.
    // They are counted at UTF-8 lead bytes, so no character is split.
    const int before = std::max(0, contextChars * 3 / 10);
    const int after = std::max(0, contextChars - before);
    std::size_t start = hit.From;
    for (int n = 0; start > 0 && n < before;) {
        --start;
        if (isLead(start)) ++n;
    }
    std::size_t end = hit.To;
    for (int n = 0; end < text.size() && n < after;) {
        ++end;
        while (end < text.size() && !isLead(end)) ++end;
        ++n;
    }
    // Whole words only: a cut word is left out.
    if (start > 0 && !isSpace(start - 1)) {
        std::size_t s = start;
        while (s < hit.From && !isSpace(s)) ++s;
        // Without a space between the cut and the hit, the start stays where it is and the cut
        // word is kept. The end below works the same way.
        if (s < hit.From) start = s;
    }
    if (end < text.size() && !isSpace(end)) {
        std::size_t e = end;
        while (e > hit.To && !isSpace(e - 1)) --e;
        if (e > hit.To) end = e;
    }
    std::string out;
    for (std::size_t i = start; i < end; ++i) {
        const char c = text[i];
        if (c == '*' || c == '#' || c == '`') continue;
        if (isSpace(i)) {
            if (!out.empty() && out.back() != ' ') out += ' ';
            continue;
        }
        out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    if (start > 0) out = "…" + out;
    if (end < text.size()) out += "…";
    return out;
}

TConversationMatch MatchConversation(const api::TChatMsgArray& messages,
                                     const std::vector<std::string>& folded, std::string_view key,
                                     int contextChars) {
    TConversationMatch m;
    if (key.empty()) return m;
    // Entries without a partner in the other list are ignored.
    const std::size_t n = std::min(messages.size(), folded.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int hits = CountHits(folded[i], key);
        if (hits == 0) continue;
        m.Hits += hits;
        if (m.FirstMessage < 0) {
            m.FirstMessage = static_cast<int>(i);
            // Only the first message with a hit is folded again with origins; for the others the
            // count is enough.
            const std::vector<TTextSpan> spans = FindHits(messages[i].content, key);
            if (!spans.empty())
                m.Snippet = HitSnippet(messages[i].content, spans.front(), contextChars);
        }
    }
    return m;
}

std::string HitCountText(int hits) {
    return std::to_string(hits) + (hits == 1 ? " съвпадение" : " съвпадения");
}

}  // namespace forms
