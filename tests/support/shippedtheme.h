// The build's copy of the shipped theme at a given scale, for window tests.
#pragma once

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <string>

#include "skin/skinengine.h"

namespace vxtest {

// The light theme copied beside the test binary.
inline std::string ShippedLightThemeDir() {
    return std::string(VX_BINARY_DIR) + "/theme-light";
}

// The theme copied beside the test binary: the dark one, or the light one
// when VX_TEST_THEME is "light" (to look at every window's screenshots in it).
inline std::string ShippedThemeDir() {
    const char* which = std::getenv("VX_TEST_THEME");
    if (which && std::string(which) == "light") return ShippedLightThemeDir();
    return std::string(VX_BINARY_DIR) + "/theme";
}

// Loads the shipped theme at a scale factor. HOME is emptied while it loads,
// so the fonts are not installed anywhere; they are made visible to this
// process through fontconfig instead.
class ShippedTheme {
public:
    explicit ShippedTheme(double factor = 1.0, const std::string& dir = ShippedThemeDir()) {
        const char* home = std::getenv("HOME");
        const std::string oldHome = home ? home : "";
        setenv("HOME", "", 1);
        skin::FreeTheme();
        skin::InitTheme(dir);
        if (home)
            setenv("HOME", oldHome.c_str(), 1);
        else
            unsetenv("HOME");
        skin::TSkinTheme& theme = skin::CurrentTheme();
        theme.ScaleFactor = factor;
        for (const std::string& f : {theme.FontRegular, theme.FontBold}) {
            if (f.empty()) continue;
            const std::string p = theme.Dir + "/" + f;
            FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(p.c_str()));
        }
    }
    ~ShippedTheme() { skin::FreeTheme(); }
    // The dark theme whatever VX_TEST_THEME says.
    static std::string DarkDir() { return std::string(VX_BINARY_DIR) + "/theme"; }
    ShippedTheme(const ShippedTheme&) = delete;
    ShippedTheme& operator=(const ShippedTheme&) = delete;
};

}  // namespace vxtest
