/*
 * Makes theme fonts usable along two independent paths. Loading a theme leads to
 * RegisterFontFiles, which adds the files to fontconfig in this process and tells Pango when the
 * set grew. Installing copies newer files into the user font directory and then runs the cache
 * runner, either on the caller's thread or on a detached one. The runner and the exec function sit
 * in function-local statics read without a lock, so replace them before a background install
 * starts.
 */
#include "skin/skinfonts.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <glib.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "skin/skinengine.h"

namespace skin {

namespace {

constexpr const char* kFontsReadyVar = "VANDRILEX_FONTS_READY";

// Runs fc-cache with an argument vector: no shell sees the directory name.
void RunFcCache(const std::string& dir) {
    gchar* argv[] = {const_cast<gchar*>("fc-cache"), const_cast<gchar*>("-f"),
                     const_cast<gchar*>(dir.c_str()), nullptr};
    GError* err = nullptr;
    gint status = 0;
    // Blocks until the child ends. Its exit status is collected but not examined, and err is set
    // only when the program could not be run.
    if (!g_spawn_sync(nullptr, argv, nullptr,
                      GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                  G_SPAWN_STDERR_TO_DEV_NULL),
                      nullptr, nullptr, nullptr, nullptr, &status, &err)) {
        if (err) g_error_free(err);
    }
}

void ExecV(const std::string& path, const std::vector<std::string>& args) {
    // The pointers borrow from args, which must outlive the call; execv needs the closing null.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // A successful exec discards unflushed stdio buffers, so pending output is written first.
    std::fflush(nullptr);
    execv(path.c_str(), argv.data());
}

TFontCacheRunner& FontCacheRunner() {
    static TFontCacheRunner runner = RunFcCache;
    return runner;
}

TExecFunction& ExecFunction() {
    static TExecFunction exec = ExecV;
    return exec;
}

// The kernel ends each argument with a NUL, so "prog\0-a\0" gives {"prog", "-a"} and empty
// arguments survive. An unreadable file gives an empty list.
std::vector<std::string> CommandLine() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> args;
    std::string word;
    while (std::getline(in, word, '\0')) args.push_back(word);
    return args;
}

bool RegularFile(const std::string& path, struct stat& st) {
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Strict comparison: equal times are not older, so an equally dated copy is kept.
bool Older(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool CopyFile(const std::string& src, const std::string& dst) {
    const int in = open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    // Written beside the target and renamed over it, so a failed copy never
    // leaves a truncated font that looks up to date.
    std::string tmp = dst + ".XXXXXX";
    // Fills in the X's of tmp in place. Being in the target's directory keeps the rename within
    // one file system.
    const int out = mkostemp(tmp.data(), O_CLOEXEC);
    if (out < 0) {
        close(in);
        return false;
    }
    // mkostemp creates the file as 0600; other users' programs need read access.
    bool ok = fchmod(out, 0644) == 0;
    char buf[65536];
    while (ok) {
        const ssize_t n = read(in, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        // write may take fewer bytes than asked, so the rest is offered again from done.
        for (ssize_t done = 0; done < n && ok;) {
            const ssize_t w = write(out, buf + done, std::size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0)
                ok = false;
            else
                done += w;
        }
    }
    close(in);
    // Some write errors surface only at close, so its result counts before the rename.
    if (close(out) != 0) ok = false;
    if (ok && rename(tmp.c_str(), dst.c_str()) != 0) ok = false;
    if (!ok) unlink(tmp.c_str());
    return ok;
}

}  // namespace

void SetFontCacheRunner(TFontCacheRunner runner) {
    FontCacheRunner() = runner ? std::move(runner) : TFontCacheRunner(RunFcCache);
}

void SetExecFunction(TExecFunction exec) {
    ExecFunction() = exec ? std::move(exec) : TExecFunction(ExecV);
}

std::string UserFontDir() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return {};
    std::string dir = home;
    if (dir.back() != '/') dir += '/';
    return dir + ".local/share/fonts/vandrilex";
}

bool CopyIfNewer(const std::string& src, const std::string& dir) {
    struct stat s;
    if (src.empty() || !RegularFile(src, s)) return false;
    // Only the last path component is kept: "fonts/A.ttf" lands in dir as "A.ttf", so sources with
    // equal file names share one copy.
    const std::size_t slash = src.rfind('/');
    const std::string dst = dir + "/" + (slash == std::string::npos ? src : src.substr(slash + 1));
    struct stat d;
    if (stat(dst.c_str(), &d) == 0 && !Older(d.st_mtim, s.st_mtim)) return false;
    return CopyFile(src, dst);
}

bool RegisterFontFiles(const std::vector<std::string>& paths) {
    FcConfig* config = FcConfigGetCurrent();
    if (!config) return false;
    // Fontconfig keeps every file added as a further font, however often it
    // was added before: each theme switch would grow the set again.
    static std::set<std::string> registered;
    bool taken = false, added = false;
    struct stat st;
    for (const std::string& p : paths) {
        if (!RegularFile(p, st)) continue;
        std::error_code ec;
        // Resolves symbolic links and ".." so that different spellings of one file share a key.
        std::string key = std::filesystem::weakly_canonical(p, ec).string();
        if (ec) key = p;
        if (registered.count(key)) {
            taken = true;
        } else if (FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(p.c_str()))) {
            // Recorded only after success, so a file fontconfig refused is tried again on the next
            // call.
            registered.insert(key);
            taken = added = true;
        }
    }
    if (added) {
        // A font map made before (tests load several themes) caches the old set.
        PangoFontMap* map = pango_cairo_font_map_get_default();
        if (PANGO_IS_FC_FONT_MAP(map)) pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(map));
    }
    return taken;
}

void TSkinTheme::RegisterFonts() {
    std::vector<std::string> paths;
    for (const std::string* name : {&FontRegular, &FontBold})
        if (!name->empty()) paths.push_back(Dir + "/" + *name);
    if (!paths.empty()) RegisterFontFiles(paths);
}

bool InstallFontFiles(const std::string& themeDir, const std::string& regular,
                      const std::string& bold) {
    const std::string dir = UserFontDir();
    if (dir.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);  // a failure shows as failed copies
    bool copied = false;
    for (const std::string* name : {&regular, &bold})
        if (!name->empty() && CopyIfNewer(themeDir + "/" + *name, dir)) copied = true;
    // Runs once, after both copies, so a single cache pass covers them.
    if (copied) FontCacheRunner()(dir);
    return copied;
}

void TSkinTheme::InstallFonts() {
    // Overwrites the flag: a second call that finds the copies up to date sets it back to false.
    FontsInstalled = InstallFontFiles(Dir, FontRegular, FontBold);
}

void InstallThemeFontsInBackground() {
    const TSkinTheme& theme = CurrentTheme();
    if (theme.FontRegular.empty() && theme.FontBold.empty()) return;
    // Copies of the names: the theme may be replaced while the thread runs. A
    // copy cut short by the end of the process leaves only a temporary file.
    std::thread([dir = theme.Dir, regular = theme.FontRegular, bold = theme.FontBold] {
        InstallFontFiles(dir, regular, bold);
    }).detach();
}

void RestartForFonts() {
    const char* ready = std::getenv(kFontsReadyVar);
    if (ready && *ready) return;
    // The environment survives exec, so the new process returns at the check above instead of
    // restarting forever. After a failed exec the variable stays set and later calls do nothing.
    setenv(kFontsReadyVar, "1", 1);
    std::vector<std::string> args = CommandLine();
    if (args.empty()) args.push_back("/proc/self/exe");
    ExecFunction()("/proc/self/exe", args);
}

}  // namespace skin
