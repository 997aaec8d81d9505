// Readers of response header values: generic lookup, the file name of a
// "Content-Disposition" value and the filled-places count of "X-Edit-Report".
// All of them take outside input and never throw.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace api {

// a == b with ASCII letters compared case-blind (header and cookie names).
bool EqualsNoCase(std::string_view a, std::string_view b);

// A status line without its line end: "HTTP/1.1 404 Not Found" gives 404 and
// "Not Found" (repaired to well-formed UTF-8, trimmed). False when the line is
// not a status line (status and reason are then untouched).
bool ParseStatusLine(std::string_view line, int& status, std::string& reason);

// "Name: value" split into its halves, each trimmed of spaces and tabs (and
// the value of a trailing line end); false for a line without ":".
bool SplitHeaderLine(std::string_view line, std::string_view& name, std::string_view& value);

// The value of the first header line whose name (trimmed, ASCII case ignored)
// equals name: the text after the first ":", trimmed. Lines without a name
// before their ":" are skipped. Empty when no line matches.
std::string FindHeaderValue(const std::vector<std::string>& lines, std::string_view name);

// The same over a raw header block whose lines end with CRLF or LF.
std::string FindHeaderValue(std::string_view block, std::string_view name);

// The file name from a "Content-Disposition" value ("filename=", quoted or
// not, an optional UTF-8'' prefix, percent-decoded); empty when absent. The
// result is raw bytes from the peer: only ever a suggestion, never a path.
std::string ContentDispositionFileName(std::string_view value);

// The number of elements of the JSON array in value that are objects with
// the boolean member "filled" true; 0 when value is not such an array.
int CountFilledPlaces(std::string_view value);

}  // namespace api
