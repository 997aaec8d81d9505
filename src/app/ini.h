// A small INI file: "[section]" lines and "key=value" lines, UTF-8. Sections
// and keys keep their file order; every line this program does not change is
// written back byte for byte (comments, text after a header, CR line ends, a
// byte order mark, a last line without a line break). Look-ups ignore ASCII
// case.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

class TIniFile {
public:
    TIniFile() = default;
    static TIniFile Parse(std::string_view text);
    std::string ToString() const;

    // False (and an empty file) when path does not exist; throws
    // api::EFOpenError/EInOutError when it exists but cannot be read.
    bool Load(const std::string& path);
    // Writes the whole file through a temporary file in the same directory
    // that is flushed to disk and renamed over path, so a crash leaves either
    // the old or the new file. The new file gets mode when given, else the old
    // file's mode, else the default for a new file (0666 less the umask).
    // Throws api::EFOpenError/EInOutError on failure; the temporary file is
    // gone then. A process killed during Save leaves its temporary file:
    // RemoveStaleTemporaries clears those.
    void Save(const std::string& path, std::optional<mode_t> mode = std::nullopt) const;

    // Removes the temporary files that Save of path left behind in a process
    // that died (or in this one): regular files of this user named
    // path + ".tmp-<pid>-<n>" whose process is gone or is this one. A save in
    // another live process and every other file are left alone. Returns how
    // many were removed; never throws.
    static int RemoveStaleTemporaries(const std::string& path);

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(std::string_view section) const;

    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view def = {}) const;
    // The whole trimmed value as a decimal integer, else def.
    long ReadInteger(std::string_view section, std::string_view key, long def = 0) const;
    // True when the value begins with anything but '0'; def when empty/missing.
    bool ReadBool(std::string_view section, std::string_view key, bool def = false) const;

    // Line breaks in a value are written as spaces: a value never adds lines.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, long value);
    void WriteBool(std::string_view section, std::string_view key, bool value);

    void EraseSection(std::string_view section);
    void DeleteKey(std::string_view section, std::string_view key);

private:
    // raw is the line's text without its "\n" (a CR before it stays in raw);
    // ToString writes raw, so a line nobody changed keeps every byte.
    struct Line {
        bool isValue = false;
        std::string key;    // isValue
        std::string value;  // isValue
        std::string raw;
        bool newline = true;  // false only for a last line that had no "\n"
    };
    struct Section {
        std::string name;  // empty for the lines before the first section
        bool header = false;
        Line headerLine;  // header: the "[name]" line as read or made
        std::vector<Line> lines;
    };

    Line MadeLine(std::string text) const;

    const Section* Find(std::string_view name) const;
    Section* Find(std::string_view name);
    Section& FindOrAdd(std::string_view name);
    const Line* FindValue(std::string_view section, std::string_view key) const;

    std::vector<Section> sections_;
    bool bom_ = false;   // the text began with a UTF-8 byte order mark
    bool crlf_ = false;  // the first line ended in CR LF: lines we add do too
};

}  // namespace app
