/*
 * Answers whether the desktop wants a dark look, from two sources joined in PrefersDark. Connect
 * asks the portal over D-Bus and subscribes to its changes; AttachToolkit takes up the GTK
 * settings. answered_ and scheme_ hold the portal's last word, written by Connect and by the
 * signal handler, while the theme name is read afresh at each question. Both handlers end in
 * OnChange, which carries no value, so its receiver has to ask PrefersDark again.
 */
#include "app/desktopscheme.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace app {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";

// Connecting without either would make GLib start a bus of its own.
bool SessionBusSetUp() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return true;
    // Without the address variable the usual socket is looked for: a runtime directory of
    // /run/user/1000 needs a socket at /run/user/1000/bus.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    struct stat st;
    return stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// The number inside a setting's value; Read wraps it in one variant more than ReadOne.
bool SchemeNumber(GVariant* value, unsigned& out) {
    // A reference of its own lets the loop drop one at each level without touching the caller's.
    // ReadOne's value unwraps once to the number, Read's twice, and the signal's arrives already
    // unwrapped. Any other type inside gives false and leaves out alone.
    GVariant* v = g_variant_ref(value);
    while (g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(v);
        g_variant_unref(v);
        v = inner;
    }
    const bool ok = g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32);
    if (ok) out = g_variant_get_uint32(v);
    g_variant_unref(v);
    return ok;
}

// The setting by ReadOne, else by the older Read; false without an answer.
bool ReadScheme(GDBusConnection* bus, int timeoutMs, unsigned& out) {
    for (const char* method : {"ReadOne", "Read"}) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(
            bus, kPortalName, kPortalPath, kSettings, method,
            g_variant_new("(ss)", kNamespace, kKey), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
            timeoutMs, nullptr, &error);
        if (reply) {
            GVariant* value = g_variant_get_child_value(reply, 0);
            const bool ok = SchemeNumber(value, out);
            g_variant_unref(value);
            g_variant_unref(reply);
            // A reply of the wrong kind counts as no answer, and the older method is not tried.
            return ok;
        }
        // Only a portal too old for ReadOne is asked again.
        const bool tryOlder = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
        g_error_free(error);
        // A timeout or an absent portal ends here, so a second call does not double the wait.
        if (!tryOlder) return false;
    }
    return false;
}

}  // namespace

TColorScheme ColorSchemeFromPortal(unsigned value) {
    switch (value) {
        case 1:
            return TColorScheme::Dark;
        case 2:
            return TColorScheme::Light;
        default:
            return TColorScheme::NoPreference;
    }
}

bool ThemeNameIsDark(std::string_view name) {
    constexpr std::string_view kSuffix = "-dark";
    if (name.size() < kSuffix.size()) return false;
    const std::string_view tail = name.substr(name.size() - kSuffix.size());
    for (std::size_t i = 0; i < kSuffix.size(); ++i) {
        const char c = tail[i];
        // Only ASCII capitals are folded: "Adwaita-Dark" has the tail "-Dark", which matches.
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != kSuffix[i]) return false;
    }
    return true;
}

bool SchemeIsDark(TColorScheme scheme, bool toolkitPrefersDark) {
    if (scheme == TColorScheme::Dark) return true;
    if (scheme == TColorScheme::Light) return false;
    return toolkitPrefersDark;
}

// The GLib and GTK side, kept out of the header. Its address is the data of both callbacks, and
// owner leads them back to the object; copying is deleted, so that pointer stays right.
struct TDesktopScheme::Impl {
    TDesktopScheme* owner = nullptr;
    GDBusConnection* bus = nullptr;
    guint subscription = 0;
    GtkSettings* settings = nullptr;
    gulong themeNameHandler = 0;
    bool desktopPrefersDark = false;

    static void SettingChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar*, GVariant* parameters, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
        const gchar* ns = nullptr;
        const gchar* key = nullptr;
        GVariant* value = nullptr;
        // The & forms borrow the two strings from parameters, so only value has to be released.
        g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
        unsigned number = 0;
        const bool ours = std::string_view(ns) == kNamespace && std::string_view(key) == kKey &&
                          SchemeNumber(value, number);
        g_variant_unref(value);
        if (!ours) return;
        // Stored before OnChange runs, so that PrefersDark already gives the new answer there. The
        // portal then counts as answering even after a read that failed.
        self->owner->answered_ = true;
        self->owner->scheme_ = ColorSchemeFromPortal(number);
        if (self->owner->OnChange) self->owner->OnChange();
    }

    static void ThemeNameChanged(GObject*, GParamSpec*, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (self->owner->OnChange) self->owner->OnChange();
    }
};

TDesktopScheme::TDesktopScheme() : impl_(new Impl) {
    impl_->owner = this;
}

TDesktopScheme::~TDesktopScheme() {
    // Both handlers carry impl_ as their data, so they are removed before it is deleted. settings
    // belongs to GTK and is not released.
    if (impl_->bus) {
        if (impl_->subscription)
            g_dbus_connection_signal_unsubscribe(impl_->bus, impl_->subscription);
        g_object_unref(impl_->bus);
    }
    if (impl_->settings && impl_->themeNameHandler)
        g_signal_handler_disconnect(impl_->settings, impl_->themeNameHandler);
    delete impl_;
}

void TDesktopScheme::Connect(int timeoutMs) {
    // An open connection is kept, so a second call only reads again and does not subscribe twice.
    if (!impl_->bus) {
        if (!SessionBusSetUp()) return;
        // A connection of our own: the shared one would end the program when the bus goes.
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!address) return;
        impl_->bus = g_dbus_connection_new_for_address_sync(
            address,
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_free(address);
        if (!impl_->bus) return;
        // Subscribed before the read below, so a change that comes in between is not lost; its
        // handler runs later from the main loop.
        impl_->subscription = g_dbus_connection_signal_subscribe(
            impl_->bus, kPortalName, kSettings, "SettingChanged", kPortalPath, kNamespace,
            G_DBUS_SIGNAL_FLAGS_NONE, &Impl::SettingChanged, impl_, nullptr);
    }
    unsigned number = 0;
    answered_ = ReadScheme(impl_->bus, timeoutMs, number);
    scheme_ = answered_ ? ColorSchemeFromPortal(number) : TColorScheme::NoPreference;
}

void TDesktopScheme::AttachToolkit() {
    if (impl_->settings) return;
    impl_->settings = gtk_settings_get_default();
    if (!impl_->settings) return;
    gboolean dark = FALSE;
    g_object_get(impl_->settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
    impl_->desktopPrefersDark = dark != FALSE;
    impl_->themeNameHandler = g_signal_connect(impl_->settings, "notify::gtk-theme-name",
                                               G_CALLBACK(&Impl::ThemeNameChanged), impl_);
}

bool TDesktopScheme::ToolkitPrefersDark() const {
    if (!impl_->settings) return false;
    gchar* name = nullptr;
    g_object_get(impl_->settings, "gtk-theme-name", &name, nullptr);
    const bool darkName = name && ThemeNameIsDark(name);
    g_free(name);
    return impl_->desktopPrefersDark || darkName;
}

bool TDesktopScheme::PrefersDark() const {
    // A portal that answers "no preference" leaves the matter to the toolkit just as a silent one
    // does; an answer of light wins even over a theme called "Adwaita-dark".
    return SchemeIsDark(answered_ ? scheme_ : TColorScheme::NoPreference, ToolkitPrefersDark());
}

}  // namespace app
