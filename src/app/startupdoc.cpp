/*
 * Turns the first command-line argument into the absolute path of a document and keeps it in the
 * global StartupDocument. The argument has to pass a file check and then an extension check before
 * it is made absolute, and a failure at any of these steps ends in the same empty string.
 */
#include "app/startupdoc.h"

#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace app {

std::string StartupDocument;

namespace {

constexpr std::array<std::string_view, 6> kDocumentExtensions = {".doc", ".docx", ".odt",
                                                                 ".pdf", ".rtf",  ".txt"};

std::string LowerExtension(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a directory, so "/a.d/readme" has no extension and
    // gives an empty string.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot);
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return ext;
}

}  // namespace

bool IsDocumentFile(const std::string& path) {
    if (path.empty()) return false;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const std::string ext = LowerExtension(path);
    for (std::string_view known : kDocumentExtensions) {
        if (ext == known) return true;
    }
    return false;
}

std::string DocumentArgument(int argc, const char* const* argv) {
    if (argc < 2 || !argv || !argv[1]) return {};
    const std::string arg = argv[1];
    if (!IsDocumentFile(arg)) return {};
    std::error_code ec;
    // This overload reports a failure, such as an unreadable current directory, through ec instead
    // of throwing.
    const std::filesystem::path abs = std::filesystem::absolute(arg, ec);
    return ec ? std::string() : abs.string();
}

void TakeStartupDocument(int argc, const char* const* argv) {
    StartupDocument = DocumentArgument(argc, argv);
}

}  // namespace app
