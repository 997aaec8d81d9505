// The settings file as arbitrary bytes. Reading and writing it back must give
// the same bytes; the settings writes then change only their own values, the
// result reads back with every other value as before, and writing the same
// values again changes no byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/ini.h"

namespace {

using Values = std::vector<std::pair<std::pair<std::string, std::string>, std::string>>;

// Every (section, key) the file names, with the value a look-up finds.
Values ValuesOf(const app::TIniFile& ini) {
    Values out;
    for (const std::string& section : ini.Sections()) {
        for (const std::string& key : ini.Keys(section)) {
            out.push_back({{section, key}, ini.ReadString(section, key)});
            ini.ReadInteger(section, key, -1);
            ini.ReadBool(section, key, true);
        }
    }
    return out;
}

bool IEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool Written(const std::string& section, const std::string& key) {
    return (IEquals(section, "session") &&
            (IEquals(key, "sessionid") || IEquals(key, "username") || IEquals(key, "email"))) ||
           (IEquals(section, "window") && (IEquals(key, "width") || IEquals(key, "maximized")));
}

// What the program writes: a session and part of the window geometry. The
// user name comes from the input, with its line breaks and blanks.
void Write(app::TIniFile& ini, const std::string& name, long width) {
    ini.WriteString("session", "sessionid", "abc123");
    ini.WriteString("session", "username", name);
    ini.WriteString("session", "email", "");
    ini.WriteInteger("window", "width", width);
    ini.WriteBool("window", "maximized", width % 2 == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const app::TIniFile ini = app::TIniFile::Parse(text);
    if (ini.ToString() != text) std::abort();
    const Values before = ValuesOf(ini);

    const std::string name = text.substr(0, 40);
    const long width = static_cast<long>(size) - 20;
    app::TIniFile changed = ini;
    Write(changed, name, width);
    const std::string once = changed.ToString();

    app::TIniFile back = app::TIniFile::Parse(once);
    if (back.ToString() != once) std::abort();
    if (back.ReadString("session", "sessionid") != "abc123") std::abort();
    if (back.ReadInteger("window", "width", width + 1) != width) std::abort();
    if (back.ReadBool("window", "maximized", width % 2 != 0) != (width % 2 == 0)) std::abort();
    if (back.ReadString("session", "username").find_first_of("\r\n") != std::string::npos)
        std::abort();
    // Every value the writes did not touch reads as before; look-ups find the
    // first section and key of a name, so compare what a look-up finds.
    for (const auto& [where, value] : before) {
        if (Written(where.first, where.second)) continue;
        if (back.ReadString(where.first, where.second) != ini.ReadString(where.first, where.second))
            std::abort();
    }

    Write(back, name, width);
    if (back.ToString() != once) std::abort();
    return 0;
}
