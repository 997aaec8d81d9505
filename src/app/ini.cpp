/*
 * Reads, edits and writes an INI file while keeping the lines it does not change as they were
 * written. Parse splits the text into sections of lines, each with its raw text and, for a value,
 * the key and value taken from it; ToString joins the raw texts again, so comments and odd spacing
 * survive. Lookups go through Find, and writes through WriteString, which has to change raw and
 * value together. Save replaces the file by way of a temporary one, and RemoveStaleTemporaries
 * clears those left by processes that have ended.
 */
#include "app/ini.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "api/encoding.h"
#include "api/errors.h"

namespace app {

namespace {

// Case is ignored for A to Z only; other letters, such as Cyrillic ones, must be the same bytes.
bool IEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// A line's text without the CR of a CR LF line end.
std::string_view WithoutCr(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

std::string OneLine(std::string_view value) {
    // A line break inside a value would end its line, and the next Parse would take the rest for a
    // line of its own.
    std::string out(value);
    for (char& ch : out) {
        if (ch == '\r' || ch == '\n') ch = ' ';
    }
    return out;
}

// The pid of a temporary name's "<pid>-<n>" tail; false for any other tail.
bool TemporaryOwner(std::string_view tail, pid_t& pid) {
    // "1234-7" gives 1234. The limit of nine digits keeps the number, at most 999999999, within a
    // 32-bit pid. Signs, a second dash and a pid of 0 are refused; for kill, 0 would mean the
    // whole process group.
    const auto dash = tail.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash > 9 || dash + 1 == tail.size())
        return false;
    long n = 0;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        const char c = tail[i];
        if (i == dash) continue;
        if (c < '0' || c > '9') return false;
        if (i < dash) n = n * 10 + (c - '0');
    }
    if (n <= 0) return false;
    pid = static_cast<pid_t>(n);
    return true;
}

[[noreturn]] void ThrowIo(const std::string& what, const std::string& path, int err) {
    throw api::EInOutError("Файлът \"" + path + "\" не може да се " + what + ": " +
                           api::SysErrorMessage(err));
}

void WriteAll(int fd, const std::string& data, const std::string& path) {
    std::size_t done = 0;
    while (done < data.size()) {
        // write may take only part of the data, so the rest is offered again from done.
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowIo("запише", path, errno);
        }
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

TIniFile TIniFile::Parse(std::string_view text) {
    TIniFile ini;
    if (text.substr(0, 3) == kBom) {
        ini.bom_ = true;
        text.remove_prefix(3);
    }
    // The first section has no header and takes the lines before any "[name]". Find skips it, so
    // values up there stay in the file but the reading methods do not see them.
    ini.sections_.push_back(Section{});
    bool first = true;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        Line l;
        l.newline = nl != std::string_view::npos;
        l.raw = std::string(text.substr(0, nl));
        text = l.newline ? text.substr(nl + 1) : std::string_view{};
        if (first) {
            // The first line decides the line end of lines added later; lines that were read keep
            // their own.
            ini.crlf_ = l.newline && !l.raw.empty() && l.raw.back() == '\r';
            first = false;
        }
        std::string_view t = Trim(WithoutCr(l.raw));
        if (!t.empty() && t.front() == '[') {
            auto close = t.find(']');
            if (close != std::string_view::npos) {
                Section s;
                // t looks into l.raw, so the name is copied before l is moved away.
                s.name = std::string(Trim(t.substr(1, close - 1)));
                s.header = true;
                s.headerLine = std::move(l);
                ini.sections_.push_back(std::move(s));
                continue;
            }
        }
        auto eq = t.find('=');
        // "key = a=b" splits at the first "=" into "key" and "a=b". Lines that start with ";" or
        // "#", or have nothing before the "=", are kept as raw text only.
        if (!t.empty() && t.front() != ';' && t.front() != '#' && eq != std::string_view::npos &&
            !Trim(t.substr(0, eq)).empty()) {
            l.isValue = true;
            l.key = std::string(Trim(t.substr(0, eq)));
            l.value = std::string(Trim(t.substr(eq + 1)));
        }
        ini.sections_.back().lines.push_back(std::move(l));
    }
    return ini;
}

std::string TIniFile::ToString() const {
    std::vector<const Line*> lines;
    for (const auto& s : sections_) {
        if (s.header) lines.push_back(&s.headerLine);
        for (const auto& l : s.lines) lines.push_back(&l);
    }
    std::string out = bom_ ? std::string(kBom) : std::string();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += lines[i]->raw;
        // A last line read without a line break gets one only when lines follow it.
        if (lines[i]->newline || i + 1 < lines.size()) out += '\n';
    }
    return out;
}

TIniFile::Line TIniFile::MadeLine(std::string text) const {
    Line l;
    // Lines that were read carry their CR inside raw, so a made line needs one too in a CR LF
    // file; ToString adds the LF alone.
    l.raw = std::move(text);
    if (crlf_) l.raw += '\r';
    return l;
}

bool TIniFile::Load(const std::string& path) {
    // The old content goes first, so a read that throws leaves none of it behind. Only a missing
    // file counts as empty; when access fails for another reason, the read is still tried.
    sections_.clear();
    if (::access(path.c_str(), F_OK) != 0 && errno == ENOENT) {
        *this = TIniFile{};
        return false;
    }
    *this = Parse(api::ReadFileBytes(path));
    return true;
}

void TIniFile::Save(const std::string& path, std::optional<mode_t> mode) const {
    static std::atomic<unsigned> counter{0};
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // The pid separates processes and the counter separates saves within one; O_EXCL refuses a
        // name already there, and the next is tried. The file lies beside its target because
        // rename works only within one file system.
        tmp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        int err = errno;
        throw api::EFOpenError("Файлът \"" + path +
                               "\" не може да се създаде: " + api::SysErrorMessage(err));
    }
    try {
        struct stat st;
        // A given mode wins; otherwise the mode of the file being replaced is carried over, and a
        // new file keeps 0666 less the umask.
        if (mode) {
            if (::fchmod(fd, *mode) != 0) ThrowIo("запише", path, errno);
        } else if (::stat(path.c_str(), &st) == 0) {
            if (::fchmod(fd, st.st_mode & 07777) != 0) ThrowIo("запише", path, errno);
        }
        WriteAll(fd, ToString(), path);
        // The data must reach the disk before the rename, or a crash could leave the real name on
        // an incomplete file.
        if (::fsync(fd) != 0) ThrowIo("запише", path, errno);
        int closed = ::close(fd);
        // Cleared before the check, so the handler below does not close the descriptor again.
        fd = -1;
        if (closed != 0) ThrowIo("запише", path, errno);
        if (::rename(tmp.c_str(), path.c_str()) != 0) ThrowIo("запише", path, errno);
    } catch (...) {
        if (fd >= 0) ::close(fd);
        ::unlink(tmp.c_str());
        throw;
    }
    // Make the rename itself durable; a failure here loses nothing already written.
    auto slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

int TIniFile::RemoveStaleTemporaries(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string prefix =
        (slash == std::string::npos ? path : path.substr(slash + 1)) + ".tmp-";
    DIR* d = ::opendir(dir.c_str());
    if (!d) return 0;
    int removed = 0;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        pid_t pid = 0;
        if (name.substr(0, prefix.size()) != prefix ||
            !TemporaryOwner(name.substr(prefix.size()), pid))
            continue;
        // This process saves on one thread only, so none of its own saves runs now.
        const bool gone = pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
        // Signal 0 only tests for the process: ESRCH alone shows that it is gone, while EPERM
        // means it runs under another user. A name with this process's own pid is taken as left by
        // an earlier one that had the same number.
        if (pid != ::getpid() && !gone) continue;
        struct stat st;
        // A symbolic link is judged as itself and so passed over, as are other users' files.
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        if (::unlinkat(::dirfd(d), e->d_name, 0) == 0) ++removed;
    }
    ::closedir(d);
    return removed;
}

const TIniFile::Section* TIniFile::Find(std::string_view name) const {
    for (const auto& s : sections_) {
        if (s.header && IEquals(s.name, name)) return &s;
    }
    return nullptr;
}

TIniFile::Section* TIniFile::Find(std::string_view name) {
    for (auto& s : sections_) {
        if (s.header && IEquals(s.name, name)) return &s;
    }
    return nullptr;
}

TIniFile::Section& TIniFile::FindOrAdd(std::string_view name) {
    if (Section* s = Find(name)) return *s;
    if (sections_.empty()) sections_.push_back(Section{});
    // A blank line between sections, as editors expect.
    auto& last = sections_.back();
    // No blank line is added to an empty file or after one that is already there, so additions do
    // not pile up empty lines.
    bool hasContent = last.header || !last.lines.empty();
    if (hasContent && !(last.lines.size() && !last.lines.back().isValue &&
                        Trim(WithoutCr(last.lines.back().raw)).empty()))
        last.lines.push_back(MadeLine({}));
    Section s;
    s.name = std::string(name);
    s.header = true;
    s.headerLine = MadeLine("[" + s.name + "]");
    sections_.push_back(std::move(s));
    return sections_.back();
}

const TIniFile::Line* TIniFile::FindValue(std::string_view section, std::string_view key) const {
    const Section* s = Find(section);
    if (!s) return nullptr;
    // Of repeated keys the first one counts, and only in the first section of that name.
    for (const auto& l : s->lines) {
        if (l.isValue && IEquals(l.key, key)) return &l;
    }
    return nullptr;
}

bool TIniFile::SectionExists(std::string_view section) const {
    return Find(section) != nullptr;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
    return FindValue(section, key) != nullptr;
}

std::vector<std::string> TIniFile::Sections() const {
    std::vector<std::string> out;
    for (const auto& s : sections_) {
        if (s.header) out.push_back(s.name);
    }
    return out;
}

std::vector<std::string> TIniFile::Keys(std::string_view section) const {
    std::vector<std::string> out;
    if (const Section* s = Find(section)) {
        for (const auto& l : s->lines) {
            if (l.isValue) out.push_back(l.key);
        }
    }
    return out;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view def) const {
    const Line* l = FindValue(section, key);
    return l ? l->value : std::string(def);
}

long TIniFile::ReadInteger(std::string_view section, std::string_view key, long def) const {
    const Line* l = FindValue(section, key);
    if (!l || l->value.empty()) return def;
    const char* begin = l->value.c_str();
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(begin, &end, 10);
    // The whole value must be a number in range: "12" gives 12, while "12px", "abc" and a number
    // too large for long give def.
    if (errno != 0 || end == begin || *end != '\0' || *begin == ' ') return def;
    return v;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    const Line* l = FindValue(section, key);
    if (!l || l->value.empty()) return def;
    return l->value.front() != '0';
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    Section& s = FindOrAdd(section);
    // Brought to the form Parse would read back, so that the comparison with the stored value
    // below holds.
    std::string v(Trim(OneLine(value)));
    for (auto& l : s.lines) {
        if (l.isValue && IEquals(l.key, key)) {
            if (l.value == v) return;  // an unchanged value keeps its line as written
            const bool cr = !l.raw.empty() && l.raw.back() == '\r';
            // The key keeps its spelling from the file, but spaces around the "=" go: "Width = 5"
            // set to 7 becomes "Width=7".
            l.raw = l.key + "=" + v + (cr ? "\r" : "");
            l.value = std::move(v);
            return;
        }
    }
    std::size_t at = 0;
    for (std::size_t i = 0; i < s.lines.size(); ++i) {
        // A new key goes after the last value, ahead of comments or blank lines that close the
        // section; with no values it goes right under the header.
        if (s.lines[i].isValue) at = i + 1;
    }
    Line l = MadeLine(std::string(key) + "=" + v);
    l.isValue = true;
    l.key = std::string(key);
    l.value = std::move(v);
    s.lines.insert(s.lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(l));
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, long value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void TIniFile::EraseSection(std::string_view section) {
    // Takes out each section of that name, where Find would stop at the first. erase gives the
    // next position, so the iterator is advanced only in the other branch.
    for (auto it = sections_.begin(); it != sections_.end();) {
        if (it->header && IEquals(it->name, section)) {
            it = sections_.erase(it);
        } else {
            ++it;
        }
    }
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
    Section* s = Find(section);
    if (!s) return;
    for (auto it = s->lines.begin(); it != s->lines.end(); ++it) {
        if (it->isValue && IEquals(it->key, key)) {
            // Erasing makes the iterator invalid, so the loop has to be left at once.
            s->lines.erase(it);
            return;
        }
    }
}

}  // namespace app
