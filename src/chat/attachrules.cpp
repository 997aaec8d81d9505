/*
 * Decides which files may join an attachment list and prepares the texts shown for them.
 * AddAttachmentPaths builds a new list from a copy and leaves the caller's untouched; each path is
 * probed, passes the checks in a fixed order and ends up either added or in one skip counter, from
 * which the message is put together. Matching goes through CaseFolded, while ShortenChipName cuts
 * names at the offsets from CharStarts. No state is kept between calls.
 */
#include "chat/attachrules.h"

#include <glib.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>

namespace chat {

namespace {

constexpr std::array<std::string_view, 9> kAttachmentExtensions = {
    ".pdf", ".png", ".jpg", ".jpeg", ".gif", ".webp", ".txt", ".md", ".docx"};

std::string AsciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// g_utf8_casefold requires valid UTF-8, so other bytes fall back to ASCII lowering; its result is
// newly allocated and must be freed with g_free.
std::string CaseFolded(std::string_view s) {
    if (!g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr)) return AsciiLower(s);
    gchar* folded = g_utf8_casefold(s.data(), static_cast<gssize>(s.size()));
    std::string out(folded);
    g_free(folded);
    return out;
}

// Byte offsets where each UTF-8 character of s starts, plus s.size().
std::vector<std::size_t> CharStarts(std::string_view s) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character and start none; "aя" yields 0, 1, 3.
        // Offset 0 counts even when the text begins with a stray continuation byte.
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 || i == 0) starts.push_back(i);
    }
    starts.push_back(s.size());
    return starts;
}

std::string Counted(const char* format, int count, int limit = 0) {
    char buf[160];
    std::snprintf(buf, sizeof buf, format, count, limit);
    return buf;
}

// The casts matter: where char is signed, Cyrillic UTF-8 bytes would be negative and be trimmed as
// blanks.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

TFileProbe ProbeFile(const std::string& path) {
    TFileProbe probe;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return probe;
    probe.exists = true;
    probe.isDir = S_ISDIR(st.st_mode);
    if (S_ISREG(st.st_mode)) probe.size = static_cast<std::int64_t>(st.st_size);
    return probe;
}

bool IsAttachmentKind(std::string_view path) {
    // Taking the file name first keeps a dot in a folder from counting: "/a.pdf/notes" has no
    // extension.
    const std::string name = AttachmentFileName(path);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string ext = AsciiLower(std::string_view(name).substr(dot));
    for (std::string_view known : kAttachmentExtensions) {
        if (ext == known) return true;
    }
    return false;
}

bool SameAttachment(std::string_view a, std::string_view b) {
    return a == b || CaseFolded(a) == CaseFolded(b);
}

int FindAttachment(const std::vector<std::string>& list, std::string_view path) {
    const std::string key = CaseFolded(path);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == path || CaseFolded(list[i]) == key) return static_cast<int>(i);
    }
    return -1;
}

bool RemoveAttachment(std::vector<std::string>& list, std::string_view path) {
    const int i = FindAttachment(list, path);
    if (i < 0) return false;
    list.erase(list.begin() + i);
    return true;
}

TAddAttachmentsResult AddAttachmentPaths(const std::vector<std::string>& current,
                                         const std::vector<std::string>& paths,
                                         const TFileProber& probe) {
    TAddAttachmentsResult r;
    r.attachments = current;
    std::int64_t total = 0;
    for (const std::string& path : current) total += probe(path).size;

    for (const std::string& path : paths) {
        const TFileProbe file = probe(path);
        // The first failing check names the reason. Duplicates are sought in the growing result,
        // so a path repeated within one call is added once.
        if (!file.exists || file.isDir || !IsAttachmentKind(path)) {
            ++r.unsupported;
        } else if (FindAttachment(r.attachments, path) >= 0) {
            ++r.duplicates;
        } else if (file.size > kMaxAttachmentBytes) {
            ++r.tooLarge;
        } else if (r.attachments.size() >= kMaxAttachments) {
            ++r.tooMany;
        } else if (total + file.size > kMaxAttachmentsTotal) {
            ++r.overTotal;
        } else {
            r.attachments.push_back(path);
            // Only added files use up the total: at 40 MB a 10 MB file is skipped, yet a later 5
            // MB file still fits under 48.
            total += file.size;
            ++r.added;
        }
    }

    std::string msg;
    if (r.added > 0) msg += Counted("Добавени %d файл(а).", r.added);
    if (r.unsupported > 0) msg += Counted(" %d пропуснати (неподдържан вид).", r.unsupported);
    if (r.tooLarge > 0) msg += Counted(" %d пропуснати (над %d MB).", r.tooLarge, 20);
    if (r.tooMany > 0) msg += Counted(" %d пропуснати (макс. %d файла).", r.tooMany, 12);
    if (r.overTotal > 0) msg += Counted(" %d пропуснати (общо над %d MB).", r.overTotal, 48);
    r.message = std::string(Trim(msg));
    // Duplicates are mentioned only when there is nothing else to report.
    if (r.added == 0 && r.duplicates > 0 && r.message.empty()) {
        r.message = "Файловете вече са прикачени.";
    }
    return r;
}

std::string AttachHint(std::size_t count) {
    if (count == 0) return "Изберете или пуснете файлове в прозореца";
    return "Прикачени файлове: " + std::to_string(count);
}

std::string AttachmentFileName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ShortenChipName(const std::string& name, int maxWidth, const TTextMeasure& measure) {
    if (measure(name) <= maxWidth) return name;
    static const std::string kEllipsis = "…";
    const std::vector<std::size_t> starts = CharStarts(name);
    const std::size_t chars = starts.size() - 1;
    // Tries the longest prefix first; starts[n] is the end of the first n characters, so no cut
    // falls inside one.
    for (std::size_t n = chars; n >= 2; --n) {
        std::string candidate = name.substr(0, starts[n]) + kEllipsis;
        if (measure(candidate) <= maxWidth) return candidate;
    }
    // Last resort, returned even if it is wider than maxWidth; an empty name gives the ellipsis
    // alone.
    return name.substr(0, chars > 0 ? starts[1] : 0) + kEllipsis;
}

}  // namespace chat
