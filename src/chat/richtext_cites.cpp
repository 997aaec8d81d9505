// The article citations of a line of answer text.
#include "chat/richtext.h"
#include "chat/richtext_detail.h"

namespace chat {
namespace {

using richtext_detail::Trim;

constexpr std::string_view kArticle = "чл.";  // 5 bytes

}  // namespace

// Walks the bracket pairs from left to right, matching each '(' with the first ')' after it. A
// pair becomes a citation when it holds the article mark with a law before it and a number after
// it.
TCitationScan FindCitations(std::string_view s) {
    TCitationScan out;
    out.ByteCite.assign(s.size(), 0);
    std::size_t pos = 0;
    while (pos < s.size()) {
        std::size_t open = s.find('(', pos);
        if (open == std::string_view::npos) break;
        std::size_t close = s.find(')', open + 1);
        // A bracket that is never closed ends the scan, so nothing inside it is cited.
        if (close == std::string_view::npos) break;
        std::string_view inner = s.substr(open + 1, close - open - 1);
        std::size_t at = inner.find(kArticle);
        if (at != std::string_view::npos) {
            std::size_t k = at + kArticle.size();
            while (k < inner.size() && inner[k] == ' ') ++k;
            std::size_t start = k;
            while (k < inner.size()) {
                const char c = inner[k];
                // A dot or comma also ends the number: "чл. 5.1" gives "5".
                if (c == '\t' || c == ' ' || c == '(' || c == ')' || c == ',' || c == '.' ||
                    c == ';')
                    break;
                ++k;
            }
            std::string_view number = inner.substr(start, k - start);
            std::string_view law = inner.substr(0, at);
            while (!law.empty() &&
                   (law.front() == '\t' || law.front() == ' ' || law.front() == '('))
                law.remove_prefix(1);
            while (!law.empty() && (law.back() == '\t' || law.back() == ' ' || law.back() == ';' ||
                                    law.back() == ',' || law.back() == '-'))
                law.remove_suffix(1);
            law = Trim(law);
            // Both parts are needed: "(чл. 5)" names no law, so it adds nothing.
            if (!number.empty() && !law.empty()) {
                out.Cites.push_back({std::string(law), "чл. " + std::string(number)});
                // The span leaves out the brackets and its end is exclusive: in "(A чл. 5)" they
                // are bytes 0 and 10, giving 1 to 10.
                std::size_t from = open + 1, to = close;
                while (from < to && (s[from] == ' ' || s[from] == '\t')) ++from;
                while (to > from && (s[to - 1] == ' ' || s[to - 1] == '\t')) --to;
                out.Text.push_back({from, to});
                const int num = static_cast<int>(out.Cites.size());
                // The brackets carry the number too, counted from 1 because 0 means no citation.
                for (std::size_t b = open; b <= close; ++b) out.ByteCite[b] = num;
            }
        }
        pos = close + 1;
    }
    return out;
}

}  // namespace chat
