/*
 * Hands web addresses to the desktop through xdg-open. OpenUrl checks the address and starts the
 * program; the two OpenLink functions call it and differ only in how they report a failure.
 */
#include "ui/browser.h"

#include <glib.h>

#include "ui/dialogs.h"
#include "ui/internal.h"
#include "ui/testhooks.h"

namespace ui {

namespace {

bool IsWebAddress(const std::string& url) {
    // The scheme is null when the text has none, which leaves ok false.
    gchar* scheme = g_uri_parse_scheme(url.c_str());
    bool ok = scheme &&
              (g_ascii_strcasecmp(scheme, "https") == 0 || g_ascii_strcasecmp(scheme, "http") == 0);
    g_free(scheme);
    // No control characters (a line break could smuggle a second address).
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7F) ok = false;
    return ok;
}

}  // namespace

bool OpenUrl(const std::string& url) {
    if (!IsWebAddress(url)) return false;
    // This comes after the address check, so a bad address is refused under the hooks too.
    if (Hooks().Active) {
        if (Hooks().BrowserFails) return false;
        Hooks().OpenedUrls.push_back(url);
        return true;
    }
    gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(url.c_str()), nullptr};
    GError* error = nullptr;
    // The child gets the user's own LANGUAGE, not the one set for this process.
    gchar** env = ChildEnvironment();
    // Without DO_NOT_REAP_CHILD GLib reaps the child itself.
    const gboolean ok =
        g_spawn_async(nullptr, argv, env,
                      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                               G_SPAWN_STDERR_TO_DEV_NULL),
                      nullptr, nullptr, nullptr, &error);
    g_strfreev(env);
    if (error) g_error_free(error);
    // True means the program was started; its later exit status is not seen here.
    return ok;
}

bool OpenLink(const std::string& url, const std::function<void(const std::string&)>& showStatus) {
    if (OpenUrl(url)) return true;
    if (showStatus) showStatus(kBrowserFailed);
    return false;
}

bool OpenLinkOrShowError(const std::string& url, const std::string& caption) {
    if (OpenUrl(url)) return true;
    ShowError(caption, kBrowserFailed);
    return false;
}

}  // namespace ui
