// Status and header lines as the transport receives them from the peer: the
// status line reader, the "Name: value" split and the cookie jar fed from
// every Set-Cookie line (any case). Nothing may crash; a reason phrase is
// well-formed UTF-8; the jar never holds a cookie that could change the
// framing of the Cookie header it sends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "api/headers.h"
#include "api/json.h"
#include "api/transport.h"

namespace {

bool Blank(char c) {
    return c == ' ' || c == '\t';
}

bool CookieByteOk(char ch) {
    auto c = static_cast<unsigned char>(ch);
    return c >= 32 && c != 127 && c != ';';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    api::THttpTransport t;

    size_t start = 0;
    while (start <= bytes.size()) {
        size_t end = bytes.find('\n', start);
        std::string_view line = bytes.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? bytes.size() + 1 : end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        int status = -1;
        std::string reason = "unset";
        if (api::ParseStatusLine(line, status, reason)) {
            if (status < 0 || status > 999 || !line.starts_with("HTTP/")) std::abort();
            if (!api::IsValidUtf8(reason)) std::abort();
            if (!reason.empty() && (Blank(reason.front()) || Blank(reason.back()))) std::abort();
            continue;
        }
        if (status != -1 || reason != "unset") std::abort();

        std::string_view name, value;
        if (!api::SplitHeaderLine(line, name, value)) {
            if (line.find(':') != std::string_view::npos) std::abort();
            continue;
        }
        for (std::string_view part : {name, value}) {
            if (!part.empty() && (Blank(part.front()) || Blank(part.back()))) std::abort();
            if (part.data() < line.data() || part.data() + part.size() > line.data() + line.size())
                std::abort();
        }
        if (api::EqualsNoCase(name, "set-cookie")) t.TakeSetCookie(value);
    }

    std::set<std::string> names;
    for (const auto& [n, v] : t.Cookies()) {
        if (n.empty() || v.empty() || n.find('=') != std::string::npos) std::abort();
        for (char c : n)
            if (!CookieByteOk(c)) std::abort();
        for (char c : v)
            if (!CookieByteOk(c)) std::abort();
        if (!names.insert(n).second) std::abort();
        if (t.Cookie(n) != v) std::abort();
    }
    return 0;
}
