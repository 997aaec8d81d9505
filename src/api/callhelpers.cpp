/*
 * Makes short titles and compares dotted versions, keeping no state between calls. TitleFromText
 * and CompareVersions both break their input with Split, whose pieces point into the caller's text
 * and must not outlive it. TitleFromText bounds its result with Utf8Head.
 */
#include "api/callhelpers.h"

#include <charconv>
#include <cstdint>
#include <vector>

#include "api/json.h"

namespace api {
namespace {

// There is one piece more than there are separators, so empty text gives one empty piece and the
// result is never empty.
std::vector<std::string_view> Split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (;;) {
        size_t pos = s.find(sep, start);
        if (pos == std::string_view::npos) {
            out.push_back(s.substr(start));
            return out;
        }
        out.push_back(s.substr(start, pos - start));
        start = pos + 1;
    }
}

int64_t PieceValue(std::string_view piece) {
    piece = TrimSpaceView(piece);
    int64_t v = 0;
    auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), v);
    // The number must fill the whole piece: "4b" gives 0, as does a value too large for int64_t.
    if (ec != std::errc() || end != piece.data() + piece.size() || piece.empty()) return 0;
    return v;
}

}  // namespace

std::string Utf8Head(std::string_view text, size_t n) {
    size_t pos = 0;
    for (size_t count = 0; count < n && pos < text.size(); ++count) {
        unsigned char lead = static_cast<unsigned char>(text[pos]);
        size_t len = 1;
        if ((lead & 0xE0) == 0xC0)
            len = 2;
        else if ((lead & 0xF0) == 0xE0)
            len = 3;
        else if ((lead & 0xF8) == 0xF0)
            len = 4;
        // A stray continuation byte counts as one character. A character cut off at the end can
        // carry pos past the text, hence the clamp below.
        pos += len;
    }
    if (pos > text.size()) pos = text.size();
    return std::string(text.substr(0, pos));
}

std::string TitleFromText(std::string_view text) {
    const std::string fallback = "документ";
    std::string_view line;
    bool found = false;
    for (std::string_view l : Split(text, '\n')) {
        if (!TrimSpaceView(l).empty()) {
            line = TrimSpaceView(l);
            found = true;
            break;
        }
    }
    if (!found) return fallback;

    if (!line.empty() && line.front() == '#') {
        while (!line.empty() && line.front() == '#') line.remove_prefix(1);
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    }
    std::string plain;
    plain.reserve(line.size());
    // Dropping single bytes cannot split a UTF-8 character, since "*" and "`" never occur inside a
    // longer one.
    for (char c : line)
        if (c != '*' && c != '`') plain += c;
    std::string_view rest = TrimSpaceView(plain);
    if (rest.empty()) return fallback;
    return Utf8Head(rest, 60);
}

int CompareVersions(std::string_view a, std::string_view b) {
    std::vector<std::string_view> pa = Split(TrimSpaceView(a), '.');
    std::vector<std::string_view> pb = Split(TrimSpaceView(b), '.');
    // The longer version sets the count: "1.0" against "1.0.4" compares 0 with 4 last and gives
    // -1. "1.10" is newer than "1.9" because 10 > 9.
    size_t n = pa.size() > pb.size() ? pa.size() : pb.size();
    for (size_t i = 0; i < n; ++i) {
        int64_t va = i < pa.size() ? PieceValue(pa[i]) : 0;
        int64_t vb = i < pb.size() ? PieceValue(pb[i]) : 0;
        if (va < vb) return -1;
        if (va > vb) return 1;
    }
    return 0;
}

}  // namespace api
