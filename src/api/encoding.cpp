/*
 * Builds the bytes of request bodies together with the content type that describes them, and reads
 * the local files that go into them. A multipart body grows by appending to one string: each part
 * opens with its own delimiter line, and AddEndLine must come last. The same boundary has to serve
 * the parts, the end line and MultipartContentType, as it does in BuildFilesBody.
 */
#include "api/encoding.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>

#include "api/errors.h"

namespace api {

namespace {

constexpr std::string_view kCrlf = "\r\n";

bool IsUnreserved(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '!':
        case '$':
        case '\'':
        case '(':
        case ')':
        case '*':
        case ',':
        case '-':
        case '.':
        case '_':
        case '~':
            return true;
        default:
            return false;
    }
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Leaves the Content-Disposition line unfinished: a text part ends it at once, while a file part
// first adds its file name. The name goes in unescaped, so it must hold no quote or line break.
void AppendPartHead(std::string& body, std::string_view boundary, std::string_view name) {
    body += "--";
    body += boundary;
    body += kCrlf;
    body += "Content-Disposition: form-data; name=\"";
    body += name;
    body += '"';
}

}  // namespace

std::string UrlEncode(std::string_view value) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size() * 3);
    for (char ch : value) {
        // As unsigned char, a byte from 128 up gives table indexes between 0 and 15; a negative
        // char would index before kHex. The byte 0xD1 becomes %D1.
        auto c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string UrlEncodedFields(const TFormFields& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        out += name;
        out += '=';
        out += UrlEncode(value);
    }
    return out;
}

TRequestBody BuildUrlEncodedBody(const TFormFields& fields) {
    if (fields.empty()) return {};
    return {UrlEncodedFields(fields), kFormContentType};
}

TRequestBody BuildJsonBody(const TFormFields& members) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    // A repeated name keeps its first position but takes the last value.
    for (const auto& [name, value] : members) object[name] = value;
    return BuildJsonBody(object);
}

TRequestBody BuildJsonBody(const nlohmann::ordered_json& object) {
    return {object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace),
            kJsonContentType};
}

std::string MakeBoundary(std::string_view prefix) {
    // One generator per thread, seeded at its first use, so concurrent calls need no lock.
    thread_local std::mt19937 rng{std::random_device{}()};
    std::uniform_int_distribution<unsigned long> dist(0, 2147483646UL);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now().time_since_epoch())
                  .count();
    char tail[48];
    // The widths are minimums: a clock of 255 ms and a random 16 give 0000000000FF00000010. Even
    // 16 clock digits, 8 random digits and the terminator fit in tail.
    std::snprintf(tail, sizeof tail, "%012llX%08lX", static_cast<unsigned long long>(ms),
                  dist(rng));
    std::string out(prefix);
    out += tail;
    return out;
}

std::string MultipartContentType(std::string_view boundary) {
    std::string out = "multipart/form-data; boundary=";
    out += boundary;
    return out;
}

void AddTextPart(std::string& body, std::string_view boundary, std::string_view name,
                 std::string_view value) {
    std::string marker = "--";
    marker += boundary;
    // The whole value is searched, not only its line starts. A receiver could take the marker for
    // the start of another part.
    if (value.find(marker) != std::string_view::npos) throw EVxError(kTamperingMessage);
    AddTextPartUnchecked(body, boundary, name, value);
}

void AddTextPartUnchecked(std::string& body, std::string_view boundary, std::string_view name,
                          std::string_view value) {
    AppendPartHead(body, boundary, name);
    // The first CRLF ends the Content-Disposition line; the second is the empty line that closes
    // the part's headers.
    body += kCrlf;
    body += kCrlf;
    body += value;
    // This CRLF belongs to the delimiter that follows, not to the value.
    body += kCrlf;
}

void AddFilePart(std::string& body, std::string_view boundary, std::string_view fieldName,
                 std::string_view safeFileName, std::string_view mimeType, std::string_view bytes) {
    AppendPartHead(body, boundary, fieldName);
    body += "; filename=\"";
    body += safeFileName;
    body += '"';
    body += kCrlf;
    body += "Content-Type: ";
    body += mimeType;
    body += kCrlf;
    body += kCrlf;
    body += bytes;
    body += kCrlf;
}

void AddFilePartFromPath(std::string& body, std::string_view boundary, std::string_view fieldName,
                         const std::string& path) {
    // Reading comes first, so a file that fails to open or read throws before body has changed.
    std::string bytes = ReadFileBytes(path);
    std::string name = SafeFileName(path);
    AddFilePart(body, boundary, fieldName, name, MimeTypeFor(name), bytes);
}

void AddEndLine(std::string& body, std::string_view boundary) {
    body += "--";
    body += boundary;
    body += "--";
    body += kCrlf;
}

TRequestBody BuildFilesBody(const std::vector<std::string>& files, std::string_view fieldName) {
    std::string boundary = MakeBoundary(kBoundaryPrefix);
    TRequestBody out;
    // An empty list still gives a body, made of the end line alone. If one file throws, the parts
    // already built are dropped with out.
    for (const auto& path : files) AddFilePartFromPath(out.body, boundary, fieldName, path);
    AddEndLine(out.body, boundary);
    out.contentType = MultipartContentType(boundary);
    return out;
}

std::string SafeFileName(std::string_view path) {
    // Both separators count, so C:\docs\a.pdf gives a.pdf. A path that ends in a separator gives
    // an empty name.
    auto cut = path.find_last_of("/\\");
    std::string name(cut == std::string_view::npos ? path : path.substr(cut + 1));
    for (char& ch : name) {
        auto c = static_cast<unsigned char>(ch);
        // The name will stand inside a quoted header value, where a quote would end it and a line
        // break would end the header line. Bytes from 128 up stay, so UTF-8 names survive.
        if (c < 32 || c == '"' || c == '\\' || c == 127) ch = '_';
    }
    return name;
}

std::string MimeTypeFor(std::string_view fileName) {
    static const std::pair<std::string_view, std::string_view> kTypes[] = {
        {".pdf", "application/pdf"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".md", "text/plain"},
        {".txt", "text/plain"},
        {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    };
    auto dot = fileName.rfind('.');
    if (dot == std::string_view::npos) return "application/octet-stream";
    // The extension runs from the last dot: Scan.v2.PDF is looked up as .pdf, while archive.tar.gz
    // is looked up as .gz, which has no entry and gets the general type.
    std::string ext(fileName.substr(dot));
    for (char& ch : ext) ch = AsciiLower(ch);
    for (const auto& [e, type] : kTypes) {
        if (ext == e) return std::string(type);
    }
    return "application/octet-stream";
}

std::string ReadFileBytes(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because building the message may change errno.
        int err = errno;
        throw EFOpenError("Файлът \"" + path + "\" не може да се отвори: " + SysErrorMessage(err));
    }
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        // Zero means end of file, so an empty file gives an empty string and no error.
        if (n == 0) break;
        if (n < 0) {
            // A signal interrupted the read before it delivered data, so trying again loses
            // nothing.
            if (errno == EINTR) continue;
            // Saved before close, which may overwrite errno.
            int err = errno;
            ::close(fd);
            throw EInOutError("Файлът \"" + path +
                              "\" не може да се прочете: " + SysErrorMessage(err));
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

}  // namespace api
