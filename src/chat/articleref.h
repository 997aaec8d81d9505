// Article numbers of cited references, and the file names proposed when an
// answer is exported.
#pragma once

#include <string>
#include <string_view>

namespace chat {

// The bytes from the first digit of ref up to the next space, ",", ";", "(" or
// ")": «чл. 45, ал. 2» → «45», «чл. 4а» → «4а». Empty when ref has no digit.
std::string ArticleNumber(std::string_view ref);

// A title made usable as a file name: each of " * / : < > ? \ | becomes "-".
std::string SanitizeExportName(std::string_view title);

// The sanitised title of an answer's content: what the save dialog proposes
// before the extension.
std::string SuggestedExportName(std::string_view content);

// The save dialog's proposed name: sanitised title + "." + format.
std::string ExportFileName(std::string_view title, std::string_view format);

// The save dialog's filter for an export format.
std::string ExportFilter(std::string_view format);

// path with "." + format appended unless its extension, lower-cased, already
// is "." + format.
std::string EnsureExportExtension(std::string_view path, std::string_view format);

}  // namespace chat
