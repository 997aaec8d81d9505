/*
 * Parses an INI text once, in the constructor, and answers later lookups from its own copies, so
 * the caller's text need not outlive the object. Each header appends a Section, while index_ keeps
 * the position of the first one of that name, and Keys and Read go through it. ReadString and
 * ReadInteger build on Read and fall back to the caller's default.
 */
#include "skin/themeini.h"

#include <charconv>

namespace skin {

// The result is a view into the caller's characters and lives only as long as they do. The
// unsigned cast keeps UTF-8 bytes, negative in a signed char, from counting as blanks.
std::string_view Trim(std::string_view s) {
    // Control characters and the space count as blanks.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

bool ParseInt(std::string_view s, int& out) {
    // from_chars takes no plus sign, so it is removed here; the second check stops "+-5" from
    // passing as -5.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (s.empty() || s.front() == '-' || s.front() == '+') return false;
    }
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first non-digit, so "12px" gives 12 with end at the "p" and is
    // refused here.
    if (ec != std::errc() || end != s.data() + s.size()) return false;
    out = v;
    return true;
}

TIniText::TIniText(std::string_view text) {
    // With the byte order mark left in, a header on the first line would not start with "[".
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    Section* current = nullptr;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = Trim(text.substr(0, nl));
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            std::string name(line.substr(1, line.size() - 2));
            order_.push_back(name);
            sections_.emplace_back();
            current = &sections_.back();
            // emplace keeps an existing entry, so the keys under a repeated header land in a
            // Section that no lookup reaches.
            index_.emplace(std::move(name), sections_.size() - 1);
            continue;
        }
        const std::size_t eq = line.find('=');
        if (!current || eq == std::string_view::npos) continue;
        std::string key(Trim(line.substr(0, eq)));
        if (key.empty()) continue;
        // The key is copied into the map and moved into the list only if it was new, which keeps
        // both in step.
        if (current->values.emplace(key, std::string(Trim(line.substr(eq + 1)))).second)
            current->keys.push_back(std::move(key));
    }
}

std::vector<std::string> TIniText::Keys(std::string_view section) const {
    auto it = index_.find(section);
    if (it == index_.end()) return {};
    return sections_[it->second].keys;
}

std::optional<std::string> TIniText::Read(std::string_view section, std::string_view key) const {
    auto it = index_.find(section);
    if (it == index_.end()) return std::nullopt;
    const Section& s = sections_[it->second];
    auto v = s.values.find(key);
    if (v == s.values.end()) return std::nullopt;
    return v->second;
}

std::string TIniText::ReadString(std::string_view section, std::string_view key,
                                 const std::string& def) const {
    auto v = Read(section, key);
    return v ? *v : def;
}

int TIniText::ReadInteger(std::string_view section, std::string_view key, int def) const {
    auto v = Read(section, key);
    int n = def;
    if (v && ParseInt(Trim(*v), n)) return n;
    return def;
}

}  // namespace skin
