/*
 * Turns the client's last response into a success flag and a message, and writes downloaded bodies
 * to disk. The functions send nothing themselves, so they must run after a request and before the
 * next one. SaveReplyToFile checks the network, the status and an empty body before WriteFileBytes
 * opens the path, so a refused reply leaves an existing file as it was.
 */
#include "api/callutil.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include "api/errors.h"

namespace api::detail {

std::string FormatStatus(std::string_view format, int status, std::string_view reason) {
    std::string out(format);
    size_t d = out.find("%d");
    if (d != std::string::npos) out.replace(d, 2, std::to_string(status));
    // The reason goes in last, so a "%d" inside it stays plain text.
    size_t s = out.find("%s");
    if (s != std::string::npos) out.replace(s, 2, reason);
    return out;
}

std::string FormatStatus(std::string_view format, const TVandrilexClient& c) {
    return FormatStatus(format, c.Status(), c.Reason());
}

bool ReadJsonReply(const TVandrilexClient& c, TJsonDoc& doc, std::string& message) {
    if (c.NetworkFailed()) return c.FailNetwork(message);
    doc = ParseJsonObject(c.Body());
    if (!doc) {
        message = c.UnexpectedReplyMessage();
        return false;
    }
    // By now doc is filled, so a caller can still look into it when an "error" makes the result
    // false.
    std::string error = doc->Str("error");
    if (!error.empty()) {
        message = error;
        return false;
    }
    return true;
}

std::string StatusOrServiceError(const TVandrilexClient& c) {
    std::string message = c.StatusMessage();
    TJsonDoc doc = ParseJsonObject(c.Body());
    if (doc) {
        std::string error = doc->Str("error");
        if (!error.empty()) message = error;
    }
    return message;
}

bool Is2xx(const TVandrilexClient& c) {
    return c.Status() >= 200 && c.Status() <= 299;
}

bool WriteFileBytes(const std::string& path, std::string_view bytes, unsigned mode,
                    std::string& message) {
    const std::string prefix = "Файлът не може да се запише: ";
    // The mode counts only when the file is created, and the process umask can take bits away; an
    // existing file keeps its permissions.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        message = prefix + SysErrorMessage(errno);
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        // One write may take only part of the bytes, so done moves on by what was accepted; an
        // interrupted write is tried again from the same place.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Closing may change errno, so it is kept first for the message.
            int err = errno;
            ::close(fd);
            message = prefix + SysErrorMessage(err);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // Some file systems report a failed write only on close.
    if (::close(fd) != 0) {
        message = prefix + SysErrorMessage(errno);
        return false;
    }
    return true;
}

bool SaveReplyToFile(const TVandrilexClient& c, const std::string& path, unsigned mode,
                     std::string& message) {
    if (c.NetworkFailed()) return c.FailNetwork(message);
    if (!Is2xx(c)) {
        message = StatusOrServiceError(c);
        return false;
    }
    if (c.Body().empty()) {
        message = kEmptyFileMessage;
        return false;
    }
    return WriteFileBytes(path, c.Body(), mode, message);
}

}  // namespace api::detail
