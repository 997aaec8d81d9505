// The vandrilex program: start-up, then the sign-in window and the event loop.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "api/client.h"
#include "api/userinfo.h"
#include "app/instance.h"
#include "app/startup.h"
#include "app/startupdoc.h"
#include "forms/loginform.h"
#include "skin/nativestyle.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "skin/skinfonts.h"
#include "ui/application.h"
#include "ui/form.h"

namespace {

// Until the chat window takes over the hand-over: a window that keeps the
// signed-in session and names its user.
class TSessionWindow : public ui::Form {
public:
    TSessionWindow() {
        SetCaption("Vandrilex");
        SetBorderStyle(ui::BorderStyle::Dialog);
        SetPosition(ui::FormPosition::ScreenCenter);
        SetColor(skin::Theme ? skin::Theme->Color("bg") : skin::clMagenta);
        SetClientSize(skin::ScalePx(420), skin::ScalePx(120));
        label_ = new skin::TSkinLabel(this);
        label_->SetBounds(0, skin::ScalePx(44), skin::ScalePx(420), skin::ScalePx(30));
        label_->Alignment = 1;
        label_->StyleName = std::string("h");
        label_->SetColorName("ink");
    }
    void StartSession(std::unique_ptr<api::TVandrilexClient> client, const api::TUserInfo& user) {
        client_ = std::move(client);
        const std::string name = user.username.empty() ? user.email : user.username;
        label_->SetCaption("Влезли сте като " + name);
    }

private:
    std::unique_ptr<api::TVandrilexClient> client_;
    skin::TSkinLabel* label_;
};

TSessionWindow* gSessionWindow = nullptr;

void HandOver(std::unique_ptr<api::TVandrilexClient> client, const api::TUserInfo& user) {
    if (!gSessionWindow) gSessionWindow = new TSessionWindow();
    gSessionWindow->StartSession(std::move(client), user);
    ui::App().SetMainForm(gSessionWindow);
    gSessionWindow->Show();
}

// VX_BENCH_MARK=1: one line on stderr when the sign-in window first paints.
void MarkFirstPaint(ui::Form& form) {
    const char* mark = std::getenv("VX_BENCH_MARK");
    if (!mark || std::string(mark) != "1") return;
    form.OnPaint = [](ui::Control* c, ui::Canvas&) {
        std::fputs("vandrilex: first paint\n", stderr);
        std::fflush(stderr);
        c->OnPaint = nullptr;
    };
}

}  // namespace

int main(int argc, char** argv) {
    app::TakeStartupDocument(argc, argv);
    if (app::AnotherInstanceRunning()) return 0;

    skin::InitTheme(skin::FindThemeDir());
    if (skin::Theme && skin::Theme->FontsInstalled) skin::RestartForFonts();

    if (!ui::App().Initialize(&argc, &argv)) {
        std::fputs("vandrilex: no display\n", stderr);
        return 1;
    }
    app::ApplyScreenScale();
    skin::ScaleStockIcons();
    app::SetApplicationIcon(argc > 0 ? argv[0] : "");
    app::SetBringToFrontHook(app::BringApplicationToFront);

    auto* login = new forms::TLoginForm();
    login->OnHandOver = HandOver;
    ui::App().SetMainForm(login);
    MarkFirstPaint(*login);
    login->Show();

    ui::App().Run();
    return 0;
}
