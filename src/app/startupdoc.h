// The document named on the command line, uploaded and checked after the
// first sign-in.
#pragma once

#include <string>

namespace app {

// Absolute path of the document given on the command line, or empty. The chat
// window takes it once and clears it.
extern std::string StartupDocument;

// True for an existing regular file (symbolic links followed) whose extension,
// from the last "." of its name and compared in lower case, is one of .doc,
// .docx, .odt, .pdf, .rtf, .txt.
bool IsDocumentFile(const std::string& path);

// The first argument made absolute against the current directory when it is a
// document file, else empty. Further arguments are ignored.
std::string DocumentArgument(int argc, const char* const* argv);

// StartupDocument := DocumentArgument(argc, argv).
void TakeStartupDocument(int argc, const char* const* argv);

}  // namespace app
