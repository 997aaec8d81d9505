/*
 * Checks and repairs UTF-8 text for the renderer, and measures words through one shared cache.
 * TCanvasMeasure passes its calls to Cache(), where Of finds the font's entry and the canvas is
 * used only on a miss. A miss leaves the canvas set to the measured font, so TCanvasMeasure puts
 * the earlier font back when it is destroyed.
 */
#include "chat/richtext_detail.h"

#include <functional>

#include "chat/richtext.h"

namespace chat::richtext_detail {
namespace {

// Length of the well-formed UTF-8 sequence at s[i], 0 when it is ill-formed.
std::size_t Utf8Len(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c == 0) return 0;  // the text renderer stops at a NUL
    if (c < 0x80) return 1;
    std::size_t n = 0;
    // The second byte has a narrower range after some lead bytes: E0 and F0 would otherwise admit
    // overlong forms, ED surrogates, and F4 values above U+10FFFF.
    unsigned lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    // Must come before the reads below, which would run past the end of a character cut short.
    if (i + n > s.size()) return 0;
    if (b(i + 1) < lo || b(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
    return n;
}

}  // namespace

std::string_view Trim(std::string_view s) {
    // Without the unsigned cast, Cyrillic bytes are negative where char is signed and would be
    // trimmed as blanks.
    auto trimmed = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!s.empty() && trimmed(s.front())) s.remove_prefix(1);
    while (!s.empty() && trimmed(s.back())) s.remove_suffix(1);
    return s;
}

std::size_t SourceKey(std::string_view line) {
    constexpr std::size_t kEnd = 32;
    // Up to 64 bytes the whole line is hashed; beyond that only 32 bytes at each end. Long lines
    // of one length that differ only in the middle share a key, so equal keys do not prove equal
    // lines.
    if (line.size() <= 2 * kEnd) return std::hash<std::string_view>()(line);
    const std::size_t head = std::hash<std::string_view>()(line.substr(0, kEnd));
    const std::size_t tail = std::hash<std::string_view>()(line.substr(line.size() - kEnd));
    // The factor 31 keeps equal ends from cancelling out in the xor, and makes swapped ends give
    // another key.
    return head ^ (tail * 31) ^ (line.size() * 0x9E3779B97F4A7C15ull);
}

bool ValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        // Latin and Cyrillic letters first: the bytes of most answers.
        const auto c = static_cast<unsigned char>(s[i]);
        if (c != 0 && c < 0x80) {
            ++i;
            continue;
        }
        // Two-byte characters are settled here; NUL, longer sequences and ill-formed bytes go on
        // to Utf8Len.
        if (c >= 0xC2 && c <= 0xDF && i + 1 < s.size() &&
            (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) {
            i += 2;
            continue;
        }
        const std::size_t n = Utf8Len(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// Text handed to the text renderer is always well-formed (a streamed answer
// may end inside a character).
std::string ValidText(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 8);
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = Utf8Len(s, i);
        if (n == 0) {
            // One replacement per bad byte: a three-byte character cut after two bytes yields two
            // of them. Each takes three bytes, so the result can be longer than the input.
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(s.substr(i, n));
            i += n;
        }
    }
    return out;
}

namespace {

std::string FontKey(const ui::Font& f) {
    std::string k = f.Family;
    k += '\x01';
    // Resolution and size count to a hundredth, the rest cut off: size 10.5 becomes 1050. The
    // separators keep digits at the end of a family name apart from these numbers.
    k += std::to_string(static_cast<long long>(ui::TextResolution() * 100));
    k += '\x01';
    k += std::to_string(static_cast<long long>(f.Size * 100));
    k += f.Bold ? 'b' : '-';
    k += f.Italic ? 'i' : '-';
    k += '\x01';
    return k;
}

}  // namespace

MeasureCache::PerFont& MeasureCache::Of(const ui::Font& font) {
    // The resolution is compared as well, since it can change while the font stays the same.
    if (last_ && font.Family == lastFont_.Family && font.Size == lastFont_.Size &&
        font.Bold == lastFont_.Bold && font.Italic == lastFont_.Italic &&
        lastResolution_ == ui::TextResolution())
        return *last_;
    const std::string key = FontKey(font);
    auto it = fonts_.find(key);
    if (it == fonts_.end()) it = fonts_.emplace(key, PerFont{}).first;
    // The pointer outlives later insertions because unordered_map keeps its elements in place when
    // it rehashes.
    last_ = &it->second;
    lastFont_ = font;
    lastResolution_ = ui::TextResolution();
    return *last_;
}

int MeasureCache::Width(ui::Canvas& canvas, const ui::Font& font, std::string_view word) {
    if (words_ > 200000) {
        // Empties the word maps but keeps the font entries, so last_ still points at a live one.
        for (auto& [key, f] : fonts_) f.widths.clear();
        words_ = 0;
    }
    PerFont& f = Of(font);
    auto it = f.widths.find(word);
    if (it != f.widths.end()) return it->second;
    canvas.Font = font;
    const int w = canvas.TextWidth(word);
    f.widths.emplace(std::string(word), w);
    ++words_;
    return w;
}

int MeasureCache::Height(ui::Canvas& canvas, const ui::Font& font) {
    PerFont& f = Of(font);
    // Height starts at -1, which marks it as not yet measured.
    if (f.height < 0) {
        canvas.Font = font;
        f.height = canvas.TextHeight(kLineSample);
    }
    return f.height;
}

std::pair<std::string_view, std::string_view> FacingChars(std::string_view left,
                                                          std::string_view right) {
    if (left.empty() || right.empty()) return {};
    // A control character in either word rules out joining, wherever it stands.
    for (std::string_view w : {left, right})
        for (char c : w)
            if (static_cast<unsigned char>(c) < ' ') return {};
    // Steps back over continuation bytes to the lead byte: for "чл", from goes from 3 to 2 and the
    // view holds "л".
    std::size_t from = left.size() - 1;
    while (from > 0 && (static_cast<unsigned char>(left[from]) & 0xC0) == 0x80) --from;
    std::size_t to = 1;
    while (to < right.size() && (static_cast<unsigned char>(right[to]) & 0xC0) == 0x80) ++to;
    return {left.substr(from), right.substr(0, to)};
}

// Measures only the characters on either side of the space, not the whole words, so one answer
// serves all word pairs that meet in the same characters.
bool MeasureCache::JoinsExactly(ui::Canvas& canvas, const ui::Font& font, std::string_view left,
                                std::string_view right, int spaceW) {
    const auto [a, b] = FacingChars(left, right);
    if (a.empty()) return false;
    if (joinCount_ > 100000) {
        for (auto& [key, f] : fonts_) f.joins.clear();
        joinCount_ = 0;
    }
    // The space width is part of the key because the answer depends on it.
    scratch_ = std::to_string(spaceW);
    scratch_ += '\x01';
    scratch_.append(a);
    scratch_ += ' ';
    scratch_.append(b);
    {
        PerFont& f = Of(font);
        auto it = f.joins.find(std::string_view(scratch_));
        if (it != f.joins.end()) return it->second;
    }
    std::string pair(a);
    pair += ' ';
    pair.append(b);
    canvas.Font = font;
    const int joined = canvas.TextWidth(pair);
    // With widths 7 and 6 and a space of 3, the pair must measure 16; kerning across the space
    // would give another sum.
    const bool exact = joined == Width(canvas, font, a) + spaceW + Width(canvas, font, b);
    Of(font).joins.emplace(scratch_, exact);
    ++joinCount_;
    return exact;
}

// Shared by all callers, so widths measured in one layout are found again in the next.
MeasureCache& Cache() {
    static MeasureCache cache;
    return cache;
}

}  // namespace chat::richtext_detail

namespace chat {

using richtext_detail::Cache;

// Needs nothing but Width, and keeps no answer of its own between calls.
bool TFontMeasure::JoinsExactly(const ui::Font& font, std::string_view left, std::string_view right,
                                int spaceW) {
    const auto [a, b] = richtext_detail::FacingChars(left, right);
    if (a.empty()) return false;
    std::string pair(a);
    pair += ' ';
    pair.append(b);
    return Width(font, pair) == Width(font, a) + spaceW + Width(font, b);
}

TCanvasMeasure::TCanvasMeasure(ui::Canvas& canvas) : canvas_(canvas), saved_(canvas.Font) {}

TCanvasMeasure::~TCanvasMeasure() {
    canvas_.Font = saved_;
}

int TCanvasMeasure::Width(const ui::Font& font, std::string_view text) {
    return Cache().Width(canvas_, font, text);
}

int TCanvasMeasure::Height(const ui::Font& font) {
    return Cache().Height(canvas_, font);
}

bool TCanvasMeasure::JoinsExactly(const ui::Font& font, std::string_view left,
                                  std::string_view right, int spaceW) {
    return Cache().JoinsExactly(canvas_, font, left, right, spaceW);
}

int LineHeight(TFontMeasure& measure, const ui::Font& font) {
    // Multiplies before dividing to keep the fraction until the end: 13 gives 18.
    return measure.Height(font) * 140 / 100;
}

}  // namespace chat
