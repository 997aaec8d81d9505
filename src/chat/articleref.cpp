/*
 * Cuts the article number out of a reference and builds the name, dialog filter and extension of
 * an exported file. The name builders share one character replacement, while the extension step
 * takes a whole path and so leaves its slashes alone.
 */
#include "chat/articleref.h"

#include "api/callhelpers.h"

namespace chat {

namespace {

std::string AsciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

std::string ArticleNumber(std::string_view ref) {
    const std::size_t start = ref.find_first_of("0123456789");
    if (start == std::string_view::npos) return {};
    const std::size_t end = ref.find_first_of(" ,;()", start);
    // A number at the very end has no delimiter after it and runs to the end of ref. A full stop
    // does not end it, so "чл. 4.1" gives "4.1".
    return std::string(ref.substr(start, end == std::string_view::npos ? end : end - start));
}

std::string SanitizeExportName(std::string_view title) {
    std::string out(title);
    // Going byte by byte is enough for UTF-8 titles: the replaced characters are ASCII, and no
    // byte of a Cyrillic letter has an ASCII value.
    for (char& c : out) {
        switch (c) {
            case '"':
            case '*':
            case '/':
            case ':':
            case '<':
            case '>':
            case '?':
            case '\\':
            case '|':
                c = '-';
                break;
            default:
                break;
        }
    }
    return out;
}

std::string SuggestedExportName(std::string_view content) {
    return SanitizeExportName(api::TitleFromText(content));
}

std::string ExportFileName(std::string_view title, std::string_view format) {
    return SanitizeExportName(title) + "." + std::string(format);
}

std::string ExportFilter(std::string_view format) {
    std::string filter;
    if (format == "docx") {
        filter = "Word документ (*.docx)|*.docx";
    } else if (format == "pdf") {
        filter = "PDF документ (*.pdf)|*.pdf";
    } else if (format == "md") {
        filter = "Markdown (*.md)|*.md";
    } else {
        // Any format other than the three above gets the plain text filter.
        filter = "Текстов файл (*.txt)|*.txt";
    }
    return filter + "|Всички файлове (*.*)|*.*";
}

std::string EnsureExportExtension(std::string_view path, std::string_view format) {
    const std::string wanted = "." + AsciiLower(format);
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    const bool hasExt =
        dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
    // The case is ignored, so "a.PDF" stays as it is for "pdf", while "a.txt" keeps its ending and
    // becomes "a.txt.pdf".
    if (hasExt && AsciiLower(path.substr(dot)) == wanted) return std::string(path);
    return std::string(path) + "." + std::string(format);
}

}  // namespace chat
