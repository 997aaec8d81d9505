// The program's look: dark, light, or as the desktop says. The choice is kept
// in the settings file; the shown theme follows it, and the desktop's
// preference while the choice is to follow that.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/desktopscheme.h"

namespace app {

enum class TAppearance { Dark, Light, System };

// The settings file's word for a choice ("dark", "light", "system") and back;
// any other word is the dark look the program always had.
const char* AppearanceWord(TAppearance appearance);
TAppearance AppearanceFromWord(std::string_view word);

// The light theme beside the dark one: "theme-light" in the dark theme
// directory's parent; empty when it holds no theme file.
std::string LightThemeDir(const std::string& darkDir);

class TAppearanceControl {
public:
    // Before the toolkit starts: the choice and, when it follows the desktop,
    // the portal's answer, so the first theme loaded is already the right one.
    void Begin(const std::string& darkDir, TAppearance choice);
    // Whether the toolkit's settings may start in the theme's variant: not
    // while following the desktop, whose own dark-theme preference is read
    // once the toolkit runs.
    bool MayPresetToolkitVariant() const;
    // Once the toolkit runs: the desktop's toolkit settings are read and
    // watched, and the theme follows them when the portal gave no answer.
    void AttachToolkit();

    TAppearance Choice() const { return choice_; }
    // The look the choice gives now.
    bool WantsDark() const;
    // The theme directory of that look (the dark one when the light one is missing).
    std::string ThemeDir() const;

    // The user's choice from the menu: saved, and the theme switched at once
    // when the look changes.
    void Choose(TAppearance choice);

    TDesktopScheme& Desktop() { return desktop_; }
    // Writes a choice to the settings file; tests put their own in place.
    std::function<void(TAppearance)> Save;
    // Replaces the theme with a directory's; true when it did (default skin::SwitchTheme).
    std::function<bool(const std::string& dir)> Switch;

private:
    void Follow();

    std::string darkDir_;
    TAppearance choice_ = TAppearance::Dark;
    bool shownDark_ = true;
    bool watching_ = false;
    TDesktopScheme desktop_;
};

// The program's one.
TAppearanceControl& Appearance();

}  // namespace app
