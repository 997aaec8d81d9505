// Small text helpers shared by the calls and the chat window.
#pragma once

#include <string>
#include <string_view>

namespace api {

// The program's version, as in the user agent, and the OS tag of the
// version check.
inline constexpr const char* kProgramVersion = "1.0.4";
inline constexpr const char* kOsTag = "lin";

// The first n UTF-8 characters of text (a character's length is taken from
// its lead byte alone); the whole text when it is shorter.
std::string Utf8Head(std::string_view text, size_t n);

// A short title for a file name: the first non-empty line without heading
// marks, "*" and "`", at most 60 characters; "документ" when nothing is left.
std::string TitleFromText(std::string_view text);

// Compares dotted versions piece by piece as integers (a missing piece or one
// that is not a number counts as 0): -1 when a is older, 1 when newer, else 0.
int CompareVersions(std::string_view a, std::string_view b);

}  // namespace api
