/*
 * Reads and writes the program's settings in one INI file and keeps the sign-in session in the
 * keyring when that accepts it, otherwise in the same file. Nothing is cached: each operation
 * loads the file anew. Writers load the whole file, change their own keys and save it, so other
 * sections survive. For the session the two places follow an order: a copy is dropped from the
 * file only after the keyring has stored it, and a copy in the file wins when loading.
 */
#include "app/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "api/errors.h"
#include "app/ini.h"
#include "app/secretstore.h"

namespace app {

namespace {

constexpr const char* kAppName = "vandrilex";
constexpr const char* kFileName = "vandrilex.ini";

bool FileExists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

void CreateConfigDir() {
    std::filesystem::create_directories(ConfigDir());
}

// Restores the umask when the write fails half-way too.
class TUmaskGuard {
public:
    // The umask belongs to the whole process, so files that other threads create meanwhile are
    // affected too; keep the guarded scope short.
    explicit TUmaskGuard(mode_t mask) : old_(::umask(mask)) {}
    ~TUmaskGuard() { ::umask(old_); }
    TUmaskGuard(const TUmaskGuard&) = delete;
    TUmaskGuard& operator=(const TUmaskGuard&) = delete;

private:
    mode_t old_;
};

void Chmod(const std::string& path, mode_t mode) {
    if (::chmod(path.c_str(), mode) != 0) {
        // errno is copied first, because building the message may change it.
        int err = errno;
        throw api::EInOutError("Правата на \"" + path +
                               "\" не могат да се променят: " + api::SysErrorMessage(err));
    }
}

// The file is rewritten only when it really has a "session" section; otherwise it is neither
// created nor touched. Errors from loading or saving are passed on.
void ClearFileSession(const std::string& path) {
    if (!FileExists(path)) return;
    TIniFile ini;
    if (!ini.Load(path)) return;
    if (!ini.SectionExists("session")) return;
    ini.EraseSection("session");
    ini.Save(path);
}

// Brings a value into the range of a 32-bit int before the cast: 3000000000 becomes 2147483647,
// where a bare cast would typically give -1294967296. The lower bound is written as a difference
// so that it also fits a 32-bit long.
long Clamp(long v) {
    if (v > 2147483647L) return 2147483647L;
    if (v < -2147483647L - 1) return -2147483647L - 1;
    return v;
}

}  // namespace

// XDG_CONFIG_HOME "/cfg" and "/cfg/" both give "/cfg/vandrilex/"; with only HOME "/home/u" the
// result is "/home/u/.config/vandrilex/". Callers append file names directly, so the final slash
// must stay.
std::string ConfigDir() {
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg) {
        base = xdg;
        if (base.back() != '/') base += '/';
    } else {
        const char* home = std::getenv("HOME");
        base = home ? home : "";
        base += "/.config/";
    }
    return base + kAppName + "/";
}

// This path is also the key of the session in the keyring, so a different configuration directory
// has a session of its own.
std::string SettingsFilePath() {
    return ConfigDir() + kFileName;
}

bool LoadSavedSession(api::TVandrilexClient& client, api::TUserInfo& user) {
    user = api::TUserInfo{};
    const std::string path = SettingsFilePath();
    TIniFile ini;
    TSessionSecret saved;
    // The file is asked first because it holds a session only when the keyring did not take the
    // last save; an entry in the keyring may then be older.
    if (ini.Load(path) && !ini.ReadString("session", "sessionid").empty()) {
        saved = {ini.ReadString("session", "sessionid"), ini.ReadString("session", "username"),
                 ini.ReadString("session", "email")};
        // A session the file kept while no keyring was reachable moves there.
        // A file that cannot be rewritten keeps its copy until a later start.
        if (SessionSecrets().Save(path, saved) == TSecretResult::Ok) {
            // The session is already in hand, so a failure to rewrite the file must not fail the
            // sign-in.
            try {
                ClearFileSession(path);
            } catch (const std::exception&) {
            }
        }
    } else if (SessionSecrets().Load(path, saved) != TSecretResult::Ok || saved.sessionid.empty()) {
        return false;
    }
    client.SetSessionCookie(saved.sessionid);
    user.username = saved.username;
    user.email = saved.email;
    return true;
}

void SaveSession(const api::TVandrilexClient& client, const api::TUserInfo& user) {
    const TSessionSecret secret{client.GetSessionCookie(), user.username, user.email};
    // The file copy has to go once the keyring has the session, since LoadSavedSession would
    // prefer it to the new one.
    if (SessionSecrets().Save(SettingsFilePath(), secret) == TSecretResult::Ok) {
        ClearFileSession(SettingsFilePath());
        return;
    }
    CreateConfigDir();
    std::string dir = ConfigDir();
    // Also narrows a directory that existed before with wider rights, and does so before the
    // cookie is written into it.
    Chmod(dir, 0700);
    std::string path = SettingsFilePath();
    {
        TUmaskGuard mask(077);
        TIniFile ini;
        // A missing file leaves ini empty and Save then creates it. An exception here passes
        // through the guard, which puts the umask back.
        ini.Load(path);
        ini.WriteString("session", "sessionid", client.GetSessionCookie());
        ini.WriteString("session", "username", user.username);
        ini.WriteString("session", "email", user.email);
        // The session cookie is never in a file others could read, not even
        // for the moment before the chmod below.
        ini.Save(path, 0600);
    }
    Chmod(path, 0600);
}

void ClearSavedSession() {
    // Both places are cleared, because the session may be in either, depending on whether the
    // keyring took it.
    SessionSecrets().Clear(SettingsFilePath());
    ClearFileSession(SettingsFilePath());
}

void RemoveStaleSettingsTemporaries() {
    TIniFile::RemoveStaleTemporaries(SettingsFilePath());
}

void SaveAppearance(const std::string& word) {
    CreateConfigDir();
    const std::string path = SettingsFilePath();
    TIniFile ini;
    ini.Load(path);
    ini.WriteString("appearance", "theme", word);
    // No mode is given, so an existing file keeps its own: one made private for a session stays
    // 0600.
    ini.Save(path);
}

std::string LoadAppearance() {
    // A look that cannot be read is no reason to stop, so an unreadable file gives the same empty
    // answer as a missing key.
    try {
        TIniFile ini;
        if (!ini.Load(SettingsFilePath())) return {};
        return ini.ReadString("appearance", "theme");
    } catch (const std::exception&) {
        return {};
    }
}

void SaveWindowBounds(int left, int top, int width, int height, bool maximized) {
    CreateConfigDir();
    std::string path = SettingsFilePath();
    TIniFile ini;
    ini.Load(path);
    ini.WriteInteger("window", "left", left);
    ini.WriteInteger("window", "top", top);
    ini.WriteInteger("window", "width", width);
    ini.WriteInteger("window", "height", height);
    ini.WriteBool("window", "maximized", maximized);
    // One save carries all five values, so a crash cannot leave a mix of old and new geometry.
    ini.Save(path);
}

bool LoadWindowBounds(int& left, int& top, int& width, int& height, bool& maximized) {
    left = top = width = height = 0;
    maximized = false;
    TIniFile ini;
    if (!ini.Load(SettingsFilePath())) return false;
    // The size is tested before the rest is read, so a failure leaves left, top and maximized at
    // their defaults. With width=800 and height=0 the result is false with width still 800. A
    // missing section reads as 0 and fails as well.
    width = static_cast<int>(Clamp(ini.ReadInteger("window", "width", 0)));
    height = static_cast<int>(Clamp(ini.ReadInteger("window", "height", 0)));
    if (width <= 0 || height <= 0) return false;
    // Unlike the size, a position may be zero or negative. An unreadable file throws here, in
    // contrast to LoadAppearance.
    left = static_cast<int>(Clamp(ini.ReadInteger("window", "left", 0)));
    top = static_cast<int>(Clamp(ini.ReadInteger("window", "top", 0)));
    maximized = ini.ReadBool("window", "maximized", false);
    return true;
}

namespace {

constexpr const char* kOptions = "options";

// An unreadable file leaves the option at its default.
bool LoadOption(const char* key) {
    // Only a stored value that begins with '0' turns an option off; a missing file, section or key
    // leaves it on.
    try {
        TIniFile ini;
        if (!ini.Load(SettingsFilePath())) return true;
        return ini.ReadBool(kOptions, key, true);
    } catch (const std::exception&) {
        return true;
    }
}

// Unlike LoadOption, this lets errors through, so the caller learns that the choice was not
// stored.
void SaveOption(const char* key, bool on) {
    CreateConfigDir();
    const std::string path = SettingsFilePath();
    TIniFile ini;
    ini.Load(path);
    ini.WriteBool(kOptions, key, on);
    ini.Save(path);
}

}  // namespace

// The key must be the same in the load and save function of an option; with different keys the
// saved choice would never be read back.
bool LoadNotificationsOption() {
    return LoadOption("notifications");
}
void SaveNotificationsOption(bool on) {
    SaveOption("notifications", on);
}
bool LoadSpellCheckOption() {
    return LoadOption("spellcheck");
}
void SaveSpellCheckOption(bool on) {
    SaveOption("spellcheck", on);
}

}  // namespace app
