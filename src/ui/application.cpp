#include "ui/application.h"

#include <gtk/gtk.h>

#include <clocale>
#include <cstring>

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/exception.h"
#include "ui/form.h"
#include "ui/internal.h"
#include "ui/thread.h"

namespace ui {

Application& Application::Instance() {
    static Application app;
    return app;
}

namespace {

// The toolkit's own words (file chooser, message boxes, their buttons) in
// Bulgarian whatever the desktop's language. Our own text is Bulgarian and
// goes through no catalog, so only the toolkit's lookups change. gettext
// reads LANGUAGE only outside the plain C locale, which gtk_init may just
// have set: C.UTF-8 has the same (untranslated) messages.
// The user's own LANGUAGE, for the programs we start.
bool gLanguageSaved = false;
bool gHadLanguage = false;
std::string gLanguage;

void SpeakBulgarian() {
    if (!gLanguageSaved) {
        gLanguageSaved = true;
        const char* own = g_getenv("LANGUAGE");
        gHadLanguage = own != nullptr;
        if (own) gLanguage = own;
    }
    g_setenv("LANGUAGE", "bg", TRUE);
    const char* messages = std::setlocale(LC_MESSAGES, nullptr);
    if (!messages || std::strcmp(messages, "C") == 0 || std::strcmp(messages, "POSIX") == 0)
        std::setlocale(LC_MESSAGES, "C.UTF-8");
}

}  // namespace

gchar** ChildEnvironment() {
    gchar** env = g_get_environ();
    if (!gLanguageSaved) return env;
    return gHadLanguage ? g_environ_setenv(env, "LANGUAGE", gLanguage.c_str(), TRUE)
                        : g_environ_unsetenv(env, "LANGUAGE");
}

bool Application::Initialize(int* argc, char*** argv) {
    InitGuiThread();
    if (initialized_) return true;
    int localArgc = 0;
    char** localArgv = nullptr;
    if (!argc) {
        argc = &localArgc;
        argv = &localArgv;
    }
    // We draw with Cairo alone: GDK's GL probing at start loads the whole GL
    // driver stack for nothing. Read during gtk_init only, and not passed on
    // to the programs we start (a browser).
    const bool glChosen = g_getenv("GDK_GL") != nullptr;
    if (!glChosen) g_setenv("GDK_GL", "disable", TRUE);
    initialized_ = gtk_init_check(argc, argv);
    if (!glChosen) g_unsetenv("GDK_GL");
    // The toolkit gives the screen its resolution (the desktop's Xft/DPI, else
    // the X screen's) only when its settings object is made; until then
    // gdk_screen_get_resolution reports -1.
    if (initialized_) gtk_settings_get_default();
    SpeakBulgarian();
    return initialized_;
}

void Application::Run() {
    while (!terminated_) g_main_context_iteration(nullptr, TRUE);
    while (!forms_.empty()) forms_.back()->Free();
    terminated_ = false;
}

void Application::Terminate() {
    terminated_ = true;
    g_main_context_wakeup(nullptr);
}

void Application::ProcessMessages() {
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

int Application::ScreenPixelsPerInch() const {
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen) return 96;
    // The desktop's font resolution when it set one (the toolkit's own
    // default is 96): the screen's resolution, which the toolkit keeps equal
    // to its "gtk-xft-dpi" setting...
    const double res = gdk_screen_get_resolution(screen);
    if (res > 0 && std::lround(res) != 96) return static_cast<int>(std::lround(res));
    // ...else the screen's own size: the X server's DPI (RandR's monitor
    // sizes do not follow it on every server).
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const int mm = gdk_screen_get_height_mm(screen), px = gdk_screen_get_height(screen);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (mm <= 0 || px <= 0) return 96;
    return static_cast<int>(std::lround(px * 25.4 / mm));
}

namespace {

// The work area of the current desktop from the root window, if the window
// manager publishes one.
bool NetWorkArea(GdkScreen* screen, Rect* out) {
    GdkWindow* root = gdk_screen_get_root_window(screen);
    auto readLongs = [&](const char* name, std::vector<long>& values) {
        GdkAtom type = nullptr;
        gint format = 0, length = 0;
        guchar* data = nullptr;
        if (!gdk_property_get(root, gdk_atom_intern(name, FALSE),
                              gdk_atom_intern("CARDINAL", FALSE), 0, 64, FALSE, &type, &format,
                              &length, &data))
            return false;
        bool ok = format == 32 && data;
        if (ok) {
            // Format-32 properties arrive as longs.
            const long* longs = reinterpret_cast<const long*>(data);
            values.assign(longs, longs + length / static_cast<gint>(sizeof(long)));
        }
        g_free(data);
        return ok;
    };
    std::vector<long> area, desktop;
    if (!readLongs("_NET_WORKAREA", area) || area.size() < 4) return false;
    std::size_t index = 0;
    if (readLongs("_NET_CURRENT_DESKTOP", desktop) && !desktop.empty())
        index = static_cast<std::size_t>(desktop[0]);
    if (index * 4 + 3 >= area.size()) index = 0;
    const long* a = area.data() + index * 4;
    if (a[2] <= 0 || a[3] <= 0) return false;
    // The property counts device pixels; windows are placed in logical ones
    // (half as many each way at GDK_SCALE=2).
    const long scale = std::max(gdk_window_get_scale_factor(root), 1);
    *out = RectXYWH(static_cast<int>(a[0] / scale), static_cast<int>(a[1] / scale),
                    static_cast<int>(a[2] / scale), static_cast<int>(a[3] / scale));
    return true;
}

}  // namespace

Rect Application::WorkArea() const {
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen) return RectXYWH(0, 0, 1024, 768);
    Rect r;
    if (NetWorkArea(screen, &r)) return r;
    GdkDisplay* display = gdk_screen_get_display(screen);
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return RectXYWH(0, 0, 1024, 768);
    GdkRectangle m;
    gdk_monitor_get_workarea(monitor, &m);
    return RectXYWH(m.x, m.y, m.width, m.height);
}

Size Application::ScreenSize() const {
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen) return {1024, 768};
    // The whole screen: the root window's size (every monitor together).
    GdkWindow* root = gdk_screen_get_root_window(screen);
    return {gdk_window_get_width(root), gdk_window_get_height(root)};
}

void Application::SetScreenCursor(Cursor c) {
    if (c == screenCursor_) return;
    screenCursor_ = c;
    RefreshAllCursors();
    if (GdkDisplay* d = gdk_display_get_default()) gdk_display_flush(d);
}

void Application::SetOnException(std::function<void(std::exception_ptr)> handler,
                                 const void* owner) {
    SetExceptionHandler(std::move(handler), owner);
}

void Application::RemoveOnException(const void* owner) {
    RemoveExceptionHandler(owner);
}

void RegisterForm(Form* f) {
    App().forms_.push_back(f);
}

void UnregisterForm(Form* f) {
    Application& app = App();
    app.forms_.erase(std::remove(app.forms_.begin(), app.forms_.end(), f), app.forms_.end());
    if (app.mainForm_ == f) app.mainForm_ = nullptr;
    if (app.activeForm_ == f) app.activeForm_ = nullptr;
}

void SetActiveForm(Form* f, bool active) {
    Application& app = App();
    if (active)
        app.activeForm_ = f;
    else if (app.activeForm_ == f)
        app.activeForm_ = nullptr;
}

Cursor ScreenCursor() {
    return App().ScreenCursor();
}

}  // namespace ui
