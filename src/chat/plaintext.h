// The words of an answer without its markdown marks, as a screen reader
// reads them.
#pragma once

#include <string>
#include <string_view>

namespace chat {

// Drops heading marks, bold, italic and code marks; a list item's "- " or
// "* " becomes "• "; lines stay lines.
std::string PlainText(std::string_view markdown);

}  // namespace chat
