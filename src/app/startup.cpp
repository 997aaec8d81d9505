#include "app/startup.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>

#include <filesystem>

#include "api/client.h"
#include "skin/skinengine.h"
#include "ui/application.h"
#include "ui/font.h"
#include "ui/form.h"
#include "ui/imagelimit.h"

namespace app {

void ApplyScreenScale() {
    if (!skin::ThemeLoaded() || !ui::App().Initialized()) return;
    const double ppi = ui::App().ScreenPixelsPerInch();
    skin::TSkinTheme& theme = skin::CurrentTheme();
    theme.ScaleFactor = skin::TSkinTheme::FactorForPpi(ppi);
    // Point sizes follow the screen like every pixel size does.
    ui::SetTextResolution(96.0 * theme.ScaleFactor);
}

std::string IconPathFor(const std::string& argv0) {
    const std::size_t slash = argv0.rfind('/');
    if (slash == std::string::npos) return kIconFileName;
    return argv0.substr(0, slash + 1) + kIconFileName;
}

namespace {

bool LoadIcon(const std::string& path) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return false;
    GdkPixbuf* icon = ui::DecodeImageFile(path).pixbuf;
    if (!icon) return false;
    gtk_window_set_default_icon(icon);
    g_object_unref(icon);
    return true;
}

}  // namespace

bool SetApplicationIcon(const std::string& argv0) {
    if (!ui::App().Initialized()) return false;
    // A start through a symbolic link (an installed bin/ entry) names a
    // directory without the icon; the executable's own directory has it.
    return LoadIcon(IconPathFor(argv0)) || LoadIcon(api::ExecutableDir() + kIconFileName);
}

void BringApplicationToFront() {
    ui::Application& app = ui::App();
    ui::Form* form = app.ActiveForm();
    if (form && !form->Visible()) form = nullptr;
    if (!form) {
        for (ui::Form* f : app.Forms()) {
            if (f->Visible() && !f->Parent()) {
                form = f;
                break;
            }
        }
    }
    if (!form) form = app.MainForm();
    if (!form) return;
    if (form->GetWindowState() == ui::WindowState::Minimized)
        form->SetWindowState(ui::WindowState::Normal);
    form->Show();
    form->BringToFront();
    form->Present();
}

void QuitOnTerminateSignals() {
    // The GLib source runs on the main loop, not in the signal handler.
    const auto quit = [](gpointer) -> gboolean {
        ui::App().Terminate();
        return G_SOURCE_CONTINUE;
    };
    g_unix_signal_add(SIGTERM, quit, nullptr);
    g_unix_signal_add(SIGINT, quit, nullptr);
}

}  // namespace app
