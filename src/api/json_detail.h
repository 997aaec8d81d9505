// For api sources that need the JSON library itself (writing bodies, parsing
// values that are not objects). Include only from .cpp files: the library is
// heavy to compile.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "api/json.h"

namespace api::detail {

// Replaces lone "\u" surrogate escapes by "\uFFFD" and ill-formed UTF-8 by
// U+FFFD. Gives true and the repaired text in fixed when anything changed;
// false (fixed untouched) when text can be parsed as it is.
bool PrepareJsonText(std::string_view text, std::string& fixed);

// Parses any JSON value with the same repairs as ParseJsonObject. False for
// text that is not JSON; never throws.
bool ParseJsonText(std::string_view text, nlohmann::json& out);

}  // namespace api::detail
