/*
 * Turns the chosen look into a theme directory and keeps the shown theme in step with it. Begin
 * works out the first look and only records it, without loading a theme, and AttachToolkit then
 * lets desktop changes in. From there a new choice and a desktop change take the same path through
 * Follow, which compares the wanted look with shownDark_ and replaces the theme only when they
 * differ.
 */
#include "app/appearance.h"

#include <sys/stat.h>

#include <exception>

#include "app/settings.h"
#include "skin/themeswitch.h"

namespace app {

namespace {

// The portal answers at once when it runs; a slow one must not hold up the first window long.
constexpr int kPortalTimeoutMs = 1000;

bool IsFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

const char* AppearanceWord(TAppearance appearance) {
    switch (appearance) {
        case TAppearance::Light:
            return "light";
        case TAppearance::System:
            return "system";
        case TAppearance::Dark:
            break;
    }
    return "dark";
}

TAppearance AppearanceFromWord(std::string_view word) {
    if (word == "light") return TAppearance::Light;
    if (word == "system") return TAppearance::System;
    return TAppearance::Dark;
}

std::string LightThemeDir(const std::string& darkDir) {
    // Trailing slashes go first, so "/opt/x/dark/" has the parent "/opt/x" and gives
    // "/opt/x/theme-light". A bare name such as "dark" has no parent here and gives an empty
    // string, as "/" does.
    std::string d = darkDir;
    while (!d.empty() && d.back() == '/') d.pop_back();
    const std::size_t slash = d.rfind('/');
    if (d.empty() || slash == std::string::npos) return {};
    const std::string light = d.substr(0, slash) + "/theme-light";
    return IsFile(light + "/theme.ini") ? light : std::string();
}

void TAppearanceControl::Begin(const std::string& darkDir, TAppearance choice) {
    darkDir_ = darkDir;
    choice_ = choice;
    if (choice_ == TAppearance::System) {
        desktop_.Connect(kPortalTimeoutMs);
        watching_ = true;
    }
    // Must come after Connect, since the desktop's answer decides this when the choice is System.
    shownDark_ = WantsDark();
}

bool TAppearanceControl::MayPresetToolkitVariant() const {
    // Following the desktop, the portal's answer may later fall back on the toolkit's.
    return choice_ != TAppearance::System;
}

void TAppearanceControl::AttachToolkit() {
    desktop_.AttachToolkit();
    // The callback holds this object's address; desktop_ is a member, so the two go together. The
    // direct Follow then picks up what the toolkit settings add to the first answer.
    desktop_.OnChange = [this] { Follow(); };
    Follow();
}

bool TAppearanceControl::WantsDark() const {
    switch (choice_) {
        case TAppearance::Dark:
            return true;
        case TAppearance::Light:
            return false;
        case TAppearance::System:
            break;
    }
    return desktop_.PrefersDark();
}

std::string TAppearanceControl::ThemeDir() const {
    if (WantsDark()) return darkDir_;
    const std::string light = LightThemeDir(darkDir_);
    return light.empty() ? darkDir_ : light;
}

void TAppearanceControl::Choose(TAppearance choice) {
    choice_ = choice;
    if (choice_ == TAppearance::System && !watching_) {
        // First asked to follow the desktop in this run.
        desktop_.Connect(kPortalTimeoutMs);
        watching_ = true;
    }
    try {
        if (Save)
            Save(choice_);
        else
            SaveAppearance(AppearanceWord(choice_));
    } catch (const std::exception&) {
        // An unwritable settings file costs the choice at the next start, not now.
    }
    Follow();
}

void TAppearanceControl::Follow() {
    const bool dark = WantsDark();
    if (dark == shownDark_) return;
    const std::string dir = ThemeDir();
    if (dir.empty()) return;
    const bool switched = Switch ? Switch(dir) : skin::SwitchTheme(dir);
    // A failed switch leaves the old value, so the next Follow tries again.
    if (switched) shownDark_ = dark;
}

TAppearanceControl& Appearance() {
    static TAppearanceControl control;
    return control;
}

}  // namespace app
