// The rules for attaching files to the next question: accepted kinds, limits,
// duplicates (ignoring letter case), the status message, and the shortened
// chip names. Pure apart from ProbeFile; the chat window applies the results.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace chat {

constexpr std::size_t kMaxAttachments = 12;
constexpr std::int64_t kMaxAttachmentBytes = 20971520;   // 20 MB, inclusive
constexpr std::int64_t kMaxAttachmentsTotal = 50331648;  // 48 MB, inclusive

struct TFileProbe {
    bool exists = false;
    bool isDir = false;
    std::int64_t size = 0;  // 0 when it cannot be read
};
using TFileProber = std::function<TFileProbe(const std::string& path)>;

// The file system's answer (symbolic links followed).
TFileProbe ProbeFile(const std::string& path);

// True when the extension (from the last "." of the file name), lower-cased,
// is one of .pdf .png .jpg .jpeg .gif .webp .txt .md .docx.
bool IsAttachmentKind(std::string_view path);

// Whether two paths name the same attachment: equal after Unicode case
// folding (byte-equal after ASCII folding when either is not valid UTF-8).
bool SameAttachment(std::string_view a, std::string_view b);

// Index of path in list ignoring letter case, or -1.
int FindAttachment(const std::vector<std::string>& list, std::string_view path);

// Removes path (ignoring letter case); false when it was not in the list.
bool RemoveAttachment(std::vector<std::string>& list, std::string_view path);

struct TAddAttachmentsResult {
    std::vector<std::string> attachments;  // the list after adding
    int added = 0;
    int unsupported = 0;  // folders and kinds not accepted
    int duplicates = 0;
    int tooLarge = 0;
    int tooMany = 0;
    int overTotal = 0;
    std::string message;  // the status line; empty empties it
};

// Checks paths in order against the current list and the limits. A path
// that names nothing (any more) is skipped like a kind not accepted.
TAddAttachmentsResult AddAttachmentPaths(const std::vector<std::string>& current,
                                         const std::vector<std::string>& paths,
                                         const TFileProber& probe = ProbeFile);

// The attach button's hint for a list of count files.
std::string AttachHint(std::size_t count);

// The file name without its folders.
std::string AttachmentFileName(std::string_view path);

// Measures a text in pixels.
using TTextMeasure = std::function<int(const std::string& text)>;

// name when it fits maxWidth; otherwise the longest prefix of at least two
// characters that fits with "…" appended, else the first character + "…".
// Characters are UTF-8 characters.
std::string ShortenChipName(const std::string& name, int maxWidth, const TTextMeasure& measure);

}  // namespace chat
