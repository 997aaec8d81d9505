// The build's copy of the shipped theme at a given scale, for window tests.
#pragma once

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <string>

#include "skin/skinengine.h"

namespace formstest {

class ShippedTheme {
public:
    explicit ShippedTheme(double factor) {
        // An empty HOME keeps the theme from installing its fonts into the user's folder;
        // the fonts are handed to fontconfig for this process instead.
        const char* home = std::getenv("HOME");
        const std::string oldHome = home ? home : "";
        setenv("HOME", "", 1);
        skin::FreeTheme();
        skin::InitTheme(std::string(VX_BINARY_DIR) + "/theme");
        if (home)
            setenv("HOME", oldHome.c_str(), 1);
        else
            unsetenv("HOME");
        skin::Theme->ScaleFactor = factor;
        for (const std::string& f : {skin::Theme->FontRegular, skin::Theme->FontBold}) {
            if (f.empty()) continue;
            const std::string p = skin::Theme->Dir + "/" + f;
            FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(p.c_str()));
        }
    }
    ~ShippedTheme() { skin::FreeTheme(); }
    ShippedTheme(const ShippedTheme&) = delete;
    ShippedTheme& operator=(const ShippedTheme&) = delete;
};

}  // namespace formstest
