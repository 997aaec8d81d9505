// The vandrilex program: start-up, then the sign-in window and the event loop.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "api/client.h"
#include "api/userinfo.h"
#include "app/appearance.h"
#include "app/cmdline.h"
#include "app/instance.h"
#include "app/settings.h"
#include "app/startup.h"
#include "app/startupdoc.h"
#include "chat/chatform.h"
#include "forms/loginform.h"
#include "skin/nativestyle.h"
#include "skin/skinengine.h"
#include "skin/skinfonts.h"
#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/form.h"
#include "ui/thread.h"

namespace {

// Creates the one chat window when needed, gives it the session and shows it.
void HandOver(std::unique_ptr<api::TVandrilexClient> client, const api::TUserInfo& user) {
    chat::TChatForm* chatForm = chat::EnsureChatForm();
    ui::App().SetMainForm(chatForm);
    chatForm->StartSession(std::move(client), user);
    chatForm->Show();
}

bool BenchMarks() {
    const char* mark = std::getenv("VX_BENCH_MARK");
    return mark && std::string(mark) == "1";
}

// Once the sign-in window first paints: its saved session and connection
// checks begin right after the frame, and the theme's fonts, already this
// process's own, are copied for later starts on a thread of their own. With
// VX_BENCH_MARK=1 a line on stderr marks the moment (and one more each time a
// second start raised this one).
void AfterFirstPaint(forms::TLoginForm& form) {
    form.OnPaint = [&form](ui::Control* c, ui::Canvas&) {
        c->OnPaint = nullptr;
        ui::QueueAsyncCall(&form, [&form] { form.BeginChecks(); });
        if (BenchMarks()) {
            std::fputs("vandrilex: first paint\n", stderr);
            std::fflush(stderr);
        }
        skin::InstallThemeFontsInBackground();
    };
}

}  // namespace

int main(int argc, char** argv) {
    // Before the toolkit and the single-instance channel: --help on a machine
    // without a display, or beside a running instance, still answers.
    if (auto code = app::HandleCommandLine(argc, argv)) return *code;
    app::TakeStartupDocument(argc, argv);
    if (app::AnotherInstanceRunning()) return 0;

    app::RemoveStaleSettingsTemporaries();

    // No step stops start-up: a theme that fails to load leaves its defaults.
    app::TAppearanceControl& look = app::Appearance();
    std::string themeProblem;
    try {
        look.Begin(skin::FindThemeDir(), app::AppearanceFromWord(app::LoadAppearance()));
        themeProblem = skin::InitThemeOrBuiltIn(look.ThemeDir());
    } catch (const std::exception&) {
        skin::InitTheme({});
    }

    if (look.MayPresetToolkitVariant()) skin::PreferToolkitVariantAtStart();
    if (!ui::App().Initialize(&argc, &argv)) {
        std::fputs("vandrilex: no display\n", stderr);
        return 1;
    }
    // Before the program sets the toolkit's variant: what the desktop's says.
    look.AttachToolkit();
    skin::ApplyToolkitLook();
    if (!themeProblem.empty()) ui::ShowError("Vandrilex", themeProblem);
    app::QuitOnTerminateSignals();
    app::ApplyScreenScale();
    skin::ScaleStockIcons();
    app::SetApplicationIcon(argc > 0 ? argv[0] : "");
    if (BenchMarks()) {
        app::SetBringToFrontHook([] {
            app::BringApplicationToFront();
            std::fputs("vandrilex: brought to front\n", stderr);
            std::fflush(stderr);
        });
    } else {
        app::SetBringToFrontHook(app::BringApplicationToFront);
    }

    auto* login = new forms::TLoginForm(forms::TLoginForm::TStart::Deferred);
    login->OnHandOver = HandOver;
    ui::App().SetMainForm(login);
    AfterFirstPaint(*login);
    login->Show();

    ui::App().Run();
    return 0;
}
