/*
 * Takes response header text apart into a status, names, values, a suggested file name and a
 * count. Missing or malformed input yields false, an empty string or 0 instead of an error. Both
 * FindHeaderValue overloads test lines with MatchHeaderLine, so they judge a line alike and stop
 * at the first match. ContentDispositionFileName and CountFilledPlaces expect a value already
 * separated from its header name.
 */
#include "api/headers.h"

#include <nlohmann/json.hpp>

#include "api/json.h"

namespace api {
namespace {

// Works without the locale, and bytes from 128 up pass unchanged.
char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// True with the value when line is "name: value" for the wanted name.
bool MatchHeaderLine(std::string_view line, std::string_view name, std::string& value) {
    // Only the first colon splits the line, so a value may hold colons of its own, as a URL does.
    // The value argument is written only on a match.
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    if (!EqualsNoCase(TrimSpaceView(line.substr(0, colon)), name)) return false;
    value = std::string(TrimSpaceView(line.substr(colon + 1)));
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string PercentDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // Both digits must lie inside s and be valid, otherwise the percent sign is kept as text:
        // "100%" stays as it is. Decoding happens once, so %2541 gives %41, not A.
        if (s[i] == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Spaces and tabs at both ends, and line-end bytes at the end.
std::string_view TrimHeaderText(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

bool SplitHeaderLine(std::string_view line, std::string_view& name, std::string_view& value) {
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    // Both results are views into line and are valid only as long as its text is. An empty name is
    // accepted here, unlike in MatchHeaderLine.
    name = TrimHeaderText(line.substr(0, colon));
    value = TrimHeaderText(line.substr(colon + 1));
    return true;
}

bool ParseStatusLine(std::string_view line, int& status, std::string& reason) {
    if (line.substr(0, 5) != "HTTP/") return false;
    auto sp = line.find(' ');
    if (sp == std::string_view::npos) return false;
    std::string_view rest = line.substr(sp + 1);
    int code = 0;
    std::size_t i = 0;
    // Reads at most three digits, and fewer than three reject the line below. The outputs are
    // assigned only after that check, so a failed parse leaves them alone.
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9' && i < 3) {
        code = code * 10 + (rest[i] - '0');
        ++i;
    }
    if (i != 3) return false;
    status = code;
    // It reaches messages shown to the user.
    reason = MakeValidUtf8(TrimHeaderText(rest.substr(i)));
    return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // Equal lengths also keep b[i] in range in the loop.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

std::string FindHeaderValue(const std::vector<std::string>& lines, std::string_view name) {
    std::string value;
    for (const std::string& line : lines)
        if (MatchHeaderLine(line, name, value)) return value;
    return {};
}

std::string FindHeaderValue(std::string_view block, std::string_view name) {
    std::string value;
    size_t start = 0;
    // start may equal the size after a final line feed; substr then gives an empty line, which
    // cannot match, and the search for another line feed ends the loop.
    while (start <= block.size()) {
        size_t end = block.find('\n', start);
        std::string_view line = block.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (MatchHeaderLine(line, name, value)) return value;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return {};
}

std::string ContentDispositionFileName(std::string_view value) {
    static constexpr std::string_view kKey = "filename=";
    std::string lower(value);
    for (char& c : lower) c = LowerAscii(c);
    // Lowering ASCII letters keeps the length, so a position found in lower is also valid in
    // value, whose original letter case is kept for the result.
    size_t at = lower.find(kKey);
    if (at == std::string::npos) return {};

    std::string_view rest = TrimSpaceView(value.substr(at + kKey.size()));
    static constexpr std::string_view kUtf8Prefix = "UTF-8''";
    if (rest.substr(0, kUtf8Prefix.size()) == kUtf8Prefix)
        rest = TrimSpaceView(rest.substr(kUtf8Prefix.size()));

    if (!rest.empty() && rest.front() == '"') {
        rest.remove_prefix(1);
        size_t q = rest.find('"');
        // Without a closing quote, the whole rest is taken as the name.
        if (q != std::string_view::npos) rest = rest.substr(0, q);
    } else {
        size_t semi = rest.find(';');
        if (semi != std::string_view::npos) rest = TrimSpaceView(rest.substr(0, semi));
    }
    // Decoding comes last so that an encoded quote or semicolon cannot be taken for the end of the
    // name: filename=a%3Bb.pdf; size=3 gives a;b.pdf.
    return PercentDecode(rest);
}

int CountFilledPlaces(std::string_view value) {
    // With exceptions switched off, bad JSON gives a discarded value, which is not an array and so
    // counts as 0.
    nlohmann::json report = nlohmann::json::parse(value.begin(), value.end(), nullptr, false);
    if (!report.is_array()) return 0;
    int filled = 0;
    for (const nlohmann::json& place : report) {
        if (!place.is_object()) continue;
        auto it = place.find("filled");
        // The type is checked before get, which would throw on a non-boolean.
        // [{"filled":true},{"filled":"yes"},3] counts 1.
        if (it != place.end() && it->is_boolean() && it->get<bool>()) ++filled;
    }
    return filled;
}

}  // namespace api
