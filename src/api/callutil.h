// Pieces shared by the account, conversation and document calls (not for
// use outside src/api).
#pragma once

#include <string>
#include <string_view>

#include "api/client.h"
#include "api/json.h"

namespace api::detail {

// format with its first "%d" replaced by status and its first "%s" by reason.
std::string FormatStatus(std::string_view format, int status, std::string_view reason);
// The same for the client's last response.
std::string FormatStatus(std::string_view format, const TVandrilexClient& c);

// The convention for JSON replies read at any status: false with the network
// message, with "Неочакван отговор от сървъра (%d %s)" when the body is not a
// JSON object, or with the service's own non-empty "error"; else true with
// the parsed reply in doc.
bool ReadJsonReply(const TVandrilexClient& c, TJsonDoc& doc, std::string& message);

// "Сървърът върна %d %s", replaced by the reply's non-empty "error" when the
// body is a JSON object that has one.
std::string StatusOrServiceError(const TVandrilexClient& c);

bool Is2xx(const TVandrilexClient& c);

// Writes bytes to path (created or truncated) with the given creation mode.
// On failure: false with "Файлът не може да се запише: " and the system text.
bool WriteFileBytes(const std::string& path, std::string_view bytes, unsigned mode,
                    std::string& message);

// The shared download convention: for 2xx, an empty body is refused and the
// body is written to path; for other statuses, the status message or the
// service's error.
bool SaveReplyToFile(const TVandrilexClient& c, const std::string& path, unsigned mode,
                     std::string& message);

inline constexpr const char* kEmptyFileMessage = "Сървърът върна празен файл.";

}  // namespace api::detail
