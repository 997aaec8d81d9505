// The theme's fonts: registered with fontconfig for this process while the
// theme loads, so the first window already draws in them; copied into the user
// font directory for later starts and other programs, off the start-up path.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace skin {

// HOME + ".local/share/fonts/vandrilex"; empty when HOME is unset or empty.
std::string UserFontDir();

// Copies src into dir (same file name) when the copy is missing or older than
// src. True when a copy was made; any failure counts as not copied and leaves
// no partial file behind.
bool CopyIfNewer(const std::string& src, const std::string& dir);

// Adds the font files to the fonts of this process (fontconfig's application
// fonts of the current configuration) and makes Pango see them. A file is
// added once per process, however it is named; a missing or unreadable file is
// skipped. True when at least one file is among the fonts of this process.
bool RegisterFontFiles(const std::vector<std::string>& paths);

// Copies regular and bold (relative to themeDir, either may be empty) into the
// user font directory with CopyIfNewer and runs the font cache runner on it
// when something was copied. True when something was copied.
bool InstallFontFiles(const std::string& themeDir, const std::string& regular,
                      const std::string& bold);
// The same on a thread of its own, for the theme's fonts: nothing waits for it.
void InstallThemeFontsInBackground();

// Unless VANDRILEX_FONTS_READY is set, sets it to "1" and re-executes the
// program with the same arguments. Returns only when the re-execution failed
// (or was not needed).
void RestartForFonts();

// Test seams. The font cache runner is called with the font directory after a
// copy (default: fc-cache -f DIR, waited for, result ignored). The exec function
// replaces the process (default: execv); it returns only on failure. Passing an
// empty function restores the default.
using TFontCacheRunner = std::function<void(const std::string& dir)>;
using TExecFunction =
    std::function<void(const std::string& path, const std::vector<std::string>& argv)>;
void SetFontCacheRunner(TFontCacheRunner runner);
void SetExecFunction(TExecFunction exec);

}  // namespace skin
