#include "api/json.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "api/json_detail.h"

namespace api {

using nlohmann::json;

// ---- UTF-8 ----

namespace {

// Length of the well-formed UTF-8 sequence at text[i] (ok = true), or of the
// maximal ill-formed subpart there (ok = false, at least 1).
size_t Utf8Step(std::string_view text, size_t i, bool& ok) {
    unsigned c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
        ok = true;
        return 1;
    }
    size_t need;
    unsigned lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
    } else if (c == 0xE0) {
        need = 2;
        lo = 0xA0;
    } else if (c == 0xED) {  // no surrogates
        need = 2;
        hi = 0x9F;
    } else if (c >= 0xE1 && c <= 0xEF) {
        need = 2;
    } else if (c == 0xF0) {
        need = 3;
        lo = 0x90;
    } else if (c >= 0xF1 && c <= 0xF3) {
        need = 3;
    } else if (c == 0xF4) {  // nothing above U+10FFFF
        need = 3;
        hi = 0x8F;
    } else {
        ok = false;
        return 1;
    }
    for (size_t k = 1; k <= need; ++k) {
        if (i + k >= text.size()) {
            ok = false;
            return k;
        }
        unsigned b = static_cast<unsigned char>(text[i + k]);
        if (b < lo || b > hi) {
            ok = false;
            return k;
        }
        lo = 0x80;
        hi = 0xBF;
    }
    ok = true;
    return need + 1;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The value of the "\uXXXX" escape at text[i], or -1 when there is none.
int EscapeAt(std::string_view text, size_t i) {
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
    int v = 0;
    for (size_t k = i + 2; k < i + 6; ++k) {
        int d = HexDigit(text[k]);
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        bool ok;
        i += Utf8Step(text, i, ok);
        if (!ok) return false;
    }
    return true;
}

std::string MakeValidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        bool ok;
        size_t n = Utf8Step(text, i, ok);
        if (ok)
            out.append(text.substr(i, n));
        else
            out.append(kReplacement);
        i += n;
    }
    return out;
}

std::string_view TrimSpaceView(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
    return text.substr(b, e - b);
}

std::string TrimSpace(std::string_view text) {
    return std::string(TrimSpaceView(text));
}

// ---- Parsing ----

namespace detail {

// The parser refuses a "\u" escape of a lone UTF-16 surrogate and any
// ill-formed UTF-8, which would make a whole reply unreadable for one bad
// character. Both are replaced by U+FFFD before parsing: a lone surrogate
// escape becomes "\uFFFD" (its three-byte form would be ill-formed UTF-8, which
// the text renderer must never see), an ill-formed byte sequence becomes the
// UTF-8 of U+FFFD. A well-formed surrogate pair is kept. Every backslash is
// treated as the start of an escape; outside strings the text is invalid JSON
// anyway, so nothing is lost by that.
bool PrepareJsonText(std::string_view in, std::string& fixed) {
    bool copying = false;
    auto startCopy = [&](size_t upto) {
        if (copying) return;
        fixed.clear();
        fixed.reserve(in.size() + 16);
        fixed.append(in.substr(0, upto));
        copying = true;
    };
    const size_t n = in.size();
    size_t i = 0;
    while (i < n) {
        const char c = in[i];
        if (static_cast<unsigned char>(c) < 0x80 && c != '\\') {
            if (copying) fixed.push_back(c);
            ++i;
            continue;
        }
        if (c == '\\') {
            int v = EscapeAt(in, i);
            if (v >= 0xD800 && v <= 0xDBFF) {
                int low = EscapeAt(in, i + 6);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    if (copying) fixed.append(in.substr(i, 12));
                    i += 12;
                } else {
                    startCopy(i);
                    fixed.append("\\uFFFD");
                    i += 6;
                }
            } else if (v >= 0xDC00 && v <= 0xDFFF) {
                startCopy(i);
                fixed.append("\\uFFFD");
                i += 6;
            } else if (v >= 0) {
                if (copying) fixed.append(in.substr(i, 6));
                i += 6;
            } else {
                // Any other escape: the backslash and an ASCII character after it
                // (an escaped backslash must not start an escape of its own).
                size_t len = (i + 1 < n && static_cast<unsigned char>(in[i + 1]) < 0x80) ? 2 : 1;
                if (copying) fixed.append(in.substr(i, len));
                i += len;
            }
            continue;
        }
        bool ok;
        size_t len = Utf8Step(in, i, ok);
        if (ok) {
            if (copying) fixed.append(in.substr(i, len));
        } else {
            startCopy(i);
            fixed.append(kReplacement);
        }
        i += len;
    }
    return copying;
}

bool ParseJsonText(std::string_view text, json& out) {
    try {
        std::string fixed;
        if (PrepareJsonText(text, fixed)) text = fixed;
        out = json::parse(text.data(), text.data() + text.size(), nullptr,
                          /*allow_exceptions=*/false);
        return !out.is_discarded();
    } catch (...) {  // out of memory and the like: an unreadable reply
        out = json();
        return false;
    }
}

}  // namespace detail

TJsonDoc::TJsonDoc() = default;
TJsonDoc::~TJsonDoc() = default;
TJsonDoc::TJsonDoc(TJsonDoc&&) noexcept = default;
TJsonDoc& TJsonDoc::operator=(TJsonDoc&&) noexcept = default;

TJsonDoc ParseJsonObject(std::string_view text) {
    TJsonDoc doc;
    try {
        auto value = std::make_unique<json>();
        if (detail::ParseJsonText(text, *value) && value->is_object()) {
            doc.value_ = std::move(value);
            doc.root_ = TJsonRef(doc.value_.get());
        }
    } catch (...) {
    }
    return doc;
}

// ---- Views ----

bool TJsonRef::IsObject() const {
    return v_ && v_->is_object();
}
bool TJsonRef::IsArray() const {
    return v_ && v_->is_array();
}
bool TJsonRef::IsString() const {
    return v_ && v_->is_string();
}
bool TJsonRef::IsBool() const {
    return v_ && v_->is_boolean();
}
bool TJsonRef::IsNumber() const {
    return v_ && v_->is_number();
}
bool TJsonRef::IsNull() const {
    return v_ && v_->is_null();
}

std::string TJsonRef::AsString(std::string_view def) const {
    if (IsString()) return v_->get_ref<const std::string&>();
    return std::string(def);
}

bool TJsonRef::AsBool(bool def) const {
    return IsBool() ? v_->get<bool>() : def;
}

int64_t TJsonRef::AsInt(int64_t def) const {
    if (!v_) return def;
    switch (v_->type()) {
        case json::value_t::number_integer:
            return v_->get<int64_t>();
        case json::value_t::number_unsigned: {
            uint64_t u = v_->get<uint64_t>();
            constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
            return u > kMax ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(u);
        }
        case json::value_t::number_float: {
            double d = std::trunc(v_->get<double>());
            if (std::isnan(d)) return def;
            // 2^63 is exactly representable; anything at or beyond it is clamped.
            if (d >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
            if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
            return static_cast<int64_t>(d);
        }
        default:
            return def;
    }
}

double TJsonRef::AsFloat(double def) const {
    return IsNumber() ? v_->get<double>() : def;
}

TJsonRef TJsonRef::Member(std::string_view name) const {
    if (!IsObject()) return TJsonRef();
    auto it = v_->find(name);
    return it == v_->end() ? TJsonRef() : TJsonRef(&*it);
}

std::string TJsonRef::Str(std::string_view name, std::string_view def) const {
    return Member(name).AsString(def);
}
bool TJsonRef::Bool(std::string_view name, bool def) const {
    return Member(name).AsBool(def);
}
int64_t TJsonRef::Int(std::string_view name, int64_t def) const {
    return Member(name).AsInt(def);
}
double TJsonRef::Float(std::string_view name, double def) const {
    return Member(name).AsFloat(def);
}

TJsonRef TJsonRef::Obj(std::string_view name) const {
    TJsonRef m = Member(name);
    return m.IsObject() ? m : TJsonRef();
}

TJsonRef TJsonRef::Arr(std::string_view name) const {
    TJsonRef m = Member(name);
    return m.IsArray() ? m : TJsonRef();
}

size_t TJsonRef::Size() const {
    return IsArray() ? v_->size() : 0;
}

TJsonRef TJsonRef::operator[](size_t index) const {
    if (!IsArray() || index >= v_->size()) return TJsonRef();
    return TJsonRef(&(*v_)[index]);
}

std::string TJsonRef::Dump() const {
    if (!v_) return {};
    // Strings in a document are well-formed; replace anything else rather than throw.
    return v_->dump(-1, ' ', false, json::error_handler_t::replace);
}

std::vector<std::string> StringListFromJson(TJsonRef value) {
    std::vector<std::string> out;
    for (TJsonRef e : value) {
        if (!e.IsString()) continue;
        std::string_view s = TrimSpaceView(e.Raw()->get_ref<const std::string&>());
        if (!s.empty()) out.emplace_back(s);
    }
    return out;
}

}  // namespace api
