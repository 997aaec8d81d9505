#include "chat/plaintext.h"

#include <cctype>

namespace chat {
namespace {

std::string_view StripHead(std::string_view line, std::string& out) {
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    out.append(line.substr(0, i));
    line.remove_prefix(i);
    std::size_t h = 0;
    while (h < line.size() && line[h] == '#') ++h;
    if (h > 0 && h <= 6 && h < line.size() && line[h] == ' ') return line.substr(h + 1);
    if (line.size() >= 2 && (line[0] == '-' || line[0] == '*') && line[1] == ' ') {
        out += "• ";
        return line.substr(2);
    }
    return line;
}

// "**", "__" and "`" go anywhere; a single "*" only where it opens or
// closes a span (next to a word on one side only), so "5 * 3" keeps its.
void StripInline(std::string_view s, std::string& out) {
    // A letter or digit: ASCII ones, and any byte of a UTF-8 sequence.
    auto word = [&](std::size_t i) {
        if (i >= s.size()) return false;
        const auto b = static_cast<unsigned char>(s[i]);
        return b >= 0x80 || std::isalnum(b) != 0;
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '`') continue;
        if ((c == '*' || c == '_') && i + 1 < s.size() && s[i + 1] == c) {
            ++i;
            continue;
        }
        if (c == '*') {
            const bool before = i > 0 && word(i - 1), after = word(i + 1);
            if (before != after) continue;
        }
        out += c;
    }
}

}  // namespace

std::string PlainText(std::string_view markdown) {
    std::string out;
    out.reserve(markdown.size());
    while (true) {
        const std::size_t nl = markdown.find('\n');
        std::string_view line = markdown.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        StripInline(StripHead(line, out), out);
        if (nl == std::string_view::npos) break;
        out += '\n';
        markdown.remove_prefix(nl + 1);
    }
    return out;
}

}  // namespace chat
