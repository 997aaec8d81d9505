// The desktop's light or dark preference: the freedesktop Settings portal's
// org.freedesktop.appearance color-scheme over the session bus, followed while
// the program runs; without an answer from the portal, the toolkit's own
// dark-theme preference and theme name.
#pragma once

#include <functional>
#include <string_view>

namespace app {

enum class TColorScheme { NoPreference, Dark, Light };

// The portal's value: 1 dark, 2 light, anything else no preference.
TColorScheme ColorSchemeFromPortal(unsigned value);
// A GTK theme name of a dark variant: it ends in "-dark" in any case ("Adwaita-dark").
bool ThemeNameIsDark(std::string_view gtkThemeName);
// Dark when the scheme says dark, light when it says light, else the toolkit's word.
bool SchemeIsDark(TColorScheme scheme, bool toolkitPrefersDark);

// Reads and watches the portal on the session bus. Never starts a bus: without
// one set up (DBUS_SESSION_BUS_ADDRESS, or the user's bus socket) there is no
// portal. Every call is on the GUI thread; OnChange runs from its main loop.
class TDesktopScheme {
public:
    TDesktopScheme();
    ~TDesktopScheme();
    TDesktopScheme(const TDesktopScheme&) = delete;
    TDesktopScheme& operator=(const TDesktopScheme&) = delete;

    // Connects, reads the preference (waiting at most timeoutMs) and watches
    // for changes. Again after a failure, or to read anew.
    void Connect(int timeoutMs);
    // The portal answered the last read (or sent a change since).
    bool PortalAnswered() const { return answered_; }
    TColorScheme PortalScheme() const { return scheme_; }

    // After the toolkit started: the desktop's toolkit settings as they stand
    // before this program sets its own variant, watched from then on.
    void AttachToolkit();
    // The toolkit's word: the desktop's dark-theme preference, or a dark theme name.
    bool ToolkitPrefersDark() const;

    // Whether the desktop wants dark: the portal when it answered, else the toolkit.
    bool PrefersDark() const;

    // A change of the portal's value or of the toolkit's theme name.
    std::function<void()> OnChange;

private:
    struct Impl;
    Impl* impl_;
    bool answered_ = false;
    TColorScheme scheme_ = TColorScheme::NoPreference;
};

}  // namespace app
