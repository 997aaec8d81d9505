#include "ui/application.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include "ui/exception.h"
#include "ui/form.h"
#include "ui/internal.h"
#include "ui/thread.h"

namespace ui {

Application& Application::Instance() {
    static Application app;
    return app;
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
    initialized_ = gtk_init_check(argc, argv);
    // The toolkit gives the screen its resolution (the desktop's Xft/DPI, else
    // the X screen's) only when its settings object is made; until then
    // gdk_screen_get_resolution reports -1.
    if (initialized_) gtk_settings_get_default();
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
    double dpi = screen ? gdk_screen_get_resolution(screen) : -1;
    if (!(dpi > 0)) return 96;
    return static_cast<int>(std::lround(dpi));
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
    *out = RectXYWH(static_cast<int>(a[0]), static_cast<int>(a[1]), static_cast<int>(a[2]),
                    static_cast<int>(a[3]));
    return true;
}

}  // namespace

Rect Application::WorkArea() const {
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen) return RectXYWH(0, 0, 1024, 768);
    Rect r;
    if (NetWorkArea(screen, &r)) return r;
    GdkRectangle m;
    gdk_screen_get_monitor_geometry(screen, gdk_screen_get_primary_monitor(screen), &m);
    return RectXYWH(m.x, m.y, m.width, m.height);
}

Size Application::ScreenSize() const {
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen) return {1024, 768};
    return {gdk_screen_get_width(screen), gdk_screen_get_height(screen)};
}

void Application::SetScreenCursor(Cursor c) {
    if (c == screenCursor_) return;
    screenCursor_ = c;
    RefreshAllCursors();
    if (gdk_display_get_default()) gdk_flush();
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
