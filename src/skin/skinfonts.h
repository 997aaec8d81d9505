// Installing the theme's fonts into the user font directory, and the one
// restart that lets the running program see them.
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
