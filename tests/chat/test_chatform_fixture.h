// The chat window against the stand-in service: a signed-in client, the
// shipped theme at a chosen scale, a private configuration directory, the
// diagnostic lines collected, and waiting for the window's jobs.
#pragma once

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/client.h"
#include "api/client_auth.h"
#include "api/diaglog.h"
#include "chat/chatform.h"
#include "chat/chatview.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "skin/skinscroll.h"
#include "support/devservice.h"
#include "support/scopedenv.h"
#include "support/shippedtheme.h"
#include "support/tempdir.h"
#include "ui/application.h"
#include "ui/edit.h"
#include "ui/memo.h"
#include "ui/testing.h"

namespace chattest {

// The shipped theme beside the test binary; its fonts are made visible to
// this process through fontconfig, never installed into a home directory.
class ThemeAtScale {
public:
    explicit ThemeAtScale(double factor) {
        const char* home = std::getenv("HOME");
        const std::string oldHome = home ? home : "";
        setenv("HOME", "", 1);
        skin::FreeTheme();
        skin::InitTheme(vxtest::ShippedThemeDir());
        if (home)
            setenv("HOME", oldHome.c_str(), 1);
        else
            unsetenv("HOME");
        skin::Theme->ScaleFactor = factor;
        for (const std::string& f : {skin::Theme->FontRegular, skin::Theme->FontBold}) {
            if (f.empty()) continue;
            const std::string p = skin::Theme->Dir + "/" + f;
            FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(p.c_str()));
        }
    }
    ~ThemeAtScale() { skin::FreeTheme(); }
};

class ChatFormTest : public ::testing::Test {
protected:
    static vxtest::DevService& Dev() { return vxtest::DevService::Shared(); }

    void SetUp() override {
        ui::App().Initialize();
        Dev().Reset();
        config_ = std::make_unique<vxtest::TempDir>("vx-chatform-");
        xdg_ = std::make_unique<vxtest::ScopedEnv>("XDG_CONFIG_HOME", config_->Path());
        url_ = std::make_unique<vxtest::ScopedEnv>("VANDRILEX_SERVICE_URL", Dev().Url());
        ca_ = std::make_unique<vxtest::ScopedEnv>("VANDRILEX_CA_FILE", Dev().CaFile());
        oldSink_ = api::SetDiagLogSink([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(diagMutex_);
            diag_.push_back(line);
        });
        chat::TFillFlow::SetDialogRunner(nullptr);
    }

    void TearDown() override {
        CloseWindow();
        chat::TFillFlow::SetDialogRunner(nullptr);
        api::SetDiagLogSink(oldSink_);
        theme_.reset();
    }

    void UseTheme(double factor) { theme_ = std::make_unique<ThemeAtScale>(factor); }

    // A client signed in as the demo user, with the service's CA.
    std::unique_ptr<api::TVandrilexClient> SignedInClient(api::TUserInfo& user) {
        auto c = std::make_unique<api::TVandrilexClient>(Dev().Url());
        c->Http().SetCaFile(Dev().CaFile());
        std::string message;
        EXPECT_TRUE(c->Connect(message)) << message;
        EXPECT_TRUE(api::Login(*c, "demo@vandrilex.test", "demo1234", user, message)) << message;
        return c;
    }

    // The window shown, the session started and the first captcha loaded.
    chat::TChatForm* OpenWindow(double scale = 1.0) {
        if (!theme_) UseTheme(scale);
        form_ = new chat::TChatForm();
        EXPECT_TRUE(ui::testing::ShowAndWait(*form_));
        api::TUserInfo user;
        auto client = SignedInClient(user);
        form_->StartSession(std::move(client), user);
        EXPECT_TRUE(WaitIdle());
        return form_;
    }

    void CloseWindow() {
        if (!form_) return;
        if (chat::ChatForm() == form_) form_->Free();
        form_ = nullptr;
        ui::testing::ProcessFor(10);
    }

    // No job runs and no question is in flight.
    bool WaitIdle(int timeoutMs = 20000) {
        return ui::testing::RunUntil(
            [this] { return !form_->Conversation().Busy() && !form_->Conversation().Asking(); },
            timeoutMs);
    }

    std::string Captcha() { return Dev().State()["captcha"].get<std::string>(); }

    // Types the question and the current captcha and presses Enter in the memo.
    void Ask(const std::string& question, const std::string& code = "") {
        form_->QuestionMemo->SetText(question);
        form_->CodeEdit->SetText(code.empty() ? Captcha() : code);
        int key = ui::kKeyReturn;
        form_->MemoKeyDown(key, ui::ShiftState::None);
        EXPECT_EQ(key, 0);
    }

    std::string Status() const { return form_->StatusLabel->Caption(); }

    // The kinds and texts of the view's bubbles, in order.
    std::vector<chat::TBubbleKind> Kinds() const {
        std::vector<chat::TBubbleKind> k;
        for (chat::TChatBubble* b : form_->ChatView->Bubbles()) k.push_back(b->Kind());
        return k;
    }
    chat::TChatBubble* Bubble(int i) const {
        const auto& b = form_->ChatView->Bubbles();
        return b[static_cast<std::size_t>(i < 0 ? static_cast<int>(b.size()) + i : i)];
    }

    std::vector<std::string> Diag() {
        std::lock_guard<std::mutex> lock(diagMutex_);
        return diag_;
    }
    bool HasDiag(const std::string& line) {
        for (const std::string& l : Diag())
            if (l == line) return true;
        return false;
    }

    std::string Shot(const std::string& name) {
        ui::testing::ProcessFor(100);
        const std::string path = ui::testing::ScreenshotDir(VX_BINARY_DIR) + "/" + name + ".png";
        EXPECT_TRUE(ui::testing::SaveScreenshot(*form_, path)) << path;
        return path;
    }

    chat::TChatForm* form_ = nullptr;
    std::unique_ptr<ThemeAtScale> theme_;
    std::unique_ptr<vxtest::TempDir> config_;
    std::unique_ptr<vxtest::ScopedEnv> xdg_, url_, ca_;
    api::TDiagLogSink oldSink_;
    std::mutex diagMutex_;
    std::vector<std::string> diag_;
};

}  // namespace chattest
