// A small read-only INI reader for theme.ini: "[section]" headers and
// "key=value" lines, blanks around keys and values trimmed, lines starting with
// ";" ignored, section and key names matched without regard to case. When a
// section or a key appears twice, the first one counts.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "skin/skinengine.h"

namespace skin {

class TIniText {
public:
    explicit TIniText(std::string_view text);

    // Every section header, in file order (repeated names included).
    const std::vector<std::string>& Sections() const { return order_; }
    // The keys of the section, in file order (first occurrence of each).
    std::vector<std::string> Keys(std::string_view section) const;
    // The value of the key; nullopt when the section or key is missing.
    std::optional<std::string> Read(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key,
                           const std::string& def) const;
    // def when missing or not an integer.
    int ReadInteger(std::string_view section, std::string_view key, int def) const;

private:
    struct Section {
        std::vector<std::string> keys;
        std::map<std::string, std::string, CaseLess> values;
    };
    std::vector<std::string> order_;
    std::vector<Section> sections_;
    std::map<std::string, std::size_t, CaseLess> index_;  // name -> first section
};

std::string_view Trim(std::string_view s);
// A decimal integer with an optional sign, nothing else; false when it is not one
// or does not fit an int.
bool ParseInt(std::string_view s, int& out);

}  // namespace skin
