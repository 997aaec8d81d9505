// The program's own options, handled before the toolkit or the single-instance
// channel is touched.
#pragma once

#include <optional>
#include <string>

namespace app {

// What the command line asks for: either start the program (the first
// argument may name a document) or print a text and end with a code.
struct TCommandLine {
    bool exitNow = false;
    int exitCode = 0;
    std::string out;  // for stdout
    std::string err;  // for stderr
};

// "--version"/"-V" and "--help"/"-h" print and exit 0; any other first
// argument that begins with "-" (except "-" alone) is refused with exit 2.
// Everything else starts the program. Only the first argument is read, as
// for the document argument.
TCommandLine ParseCommandLine(int argc, const char* const* argv);

// Prints what ParseCommandLine asks for; the exit code when the program must
// end now, nothing when it starts.
std::optional<int> HandleCommandLine(int argc, const char* const* argv);

}  // namespace app
