// Request body encodings: percent-encoding, URL-encoded forms, JSON bodies and
// multipart form data with files, plus the file helpers they need.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace api {

inline constexpr const char* kFormContentType = "application/x-www-form-urlencoded";
inline constexpr const char* kJsonContentType = "application/json; charset=utf-8";
// Boundary prefixes: uploads and questions, and the document-fill request.
inline constexpr const char* kBoundaryPrefix = "----VandrilexBoundary";
inline constexpr const char* kFillBoundaryPrefix = "----VandrilexFill";
inline constexpr const char* kTamperingMessage = "Отказан опит за подправяне на заявката.";

// A request body with the content type that goes with it. An empty body has an
// empty content type.
struct TRequestBody {
    std::string body;
    std::string contentType;
};

using TFormFields = std::vector<std::pair<std::string, std::string>>;

// Keeps ASCII letters, digits and ! $ ' ( ) * , - . _ ~; every other byte
// becomes %XX with upper-case hex digits (a space is %20, never "+").
std::string UrlEncode(std::string_view value);

// name=UrlEncode(value) joined with "&", in the given order. Names are fixed
// ASCII words and are not encoded.
std::string UrlEncodedFields(const TFormFields& fields);
// The same with its content type; no fields gives an empty body and type.
TRequestBody BuildUrlEncodedBody(const TFormFields& fields);

// One JSON object of string members, in the given order.
TRequestBody BuildJsonBody(const TFormFields& members);
// Any JSON value written compactly as a body (members keep their order).
// Ill-formed UTF-8 in strings is replaced, never sent as is.
TRequestBody BuildJsonBody(const nlohmann::ordered_json& object);

// prefix + a millisecond monotonic clock as at least 12 upper-case hex digits
// + a random number in [0, 2147483646] as 8 upper-case hex digits.
std::string MakeBoundary(std::string_view prefix = kBoundaryPrefix);
std::string MultipartContentType(std::string_view boundary);

// Appends one text part. Throws EVxError(kTamperingMessage) and appends
// nothing when value contains "--" + boundary.
void AddTextPart(std::string& body, std::string_view boundary, std::string_view name,
                 std::string_view value);
// Appends one text part without the framing check (document filling).
void AddTextPartUnchecked(std::string& body, std::string_view boundary, std::string_view name,
                          std::string_view value);
// Appends one file part with the given (already safe) file name and type.
void AddFilePart(std::string& body, std::string_view boundary, std::string_view fieldName,
                 std::string_view safeFileName, std::string_view mimeType, std::string_view bytes);
// Reads the file at path and appends it as a file part named by SafeFileName,
// typed by MimeTypeFor. Throws what ReadFileBytes throws.
void AddFilePartFromPath(std::string& body, std::string_view boundary, std::string_view fieldName,
                         const std::string& path);
// Appends the end line "--" boundary "--" CRLF.
void AddEndLine(std::string& body, std::string_view boundary);

// One file part per path (field name fieldName) and the end line, with a fresh
// "----VandrilexBoundary" boundary. Throws what ReadFileBytes throws.
TRequestBody BuildFilesBody(const std::vector<std::string>& files, std::string_view fieldName);

// The last path component with bytes below 32, '"', '\\' and 127 replaced by '_'.
std::string SafeFileName(std::string_view path);
// The MIME type for a file name's extension (compared in lower case).
std::string MimeTypeFor(std::string_view fileName);

// The whole file. Throws EFOpenError when it cannot be opened and EInOutError
// when it cannot be read; the message carries the system's error text.
std::string ReadFileBytes(const std::string& path);

}  // namespace api
