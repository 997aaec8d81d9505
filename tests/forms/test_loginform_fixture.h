// Shared pieces of the sign-in, consent and about window tests: the shipped
// theme, a private configuration directory, the stand-in service reached
// through a relay that can be cut, and helpers that act inside modal loops.
#pragma once

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/userinfo.h"
#include "support/devservice.h"
#include "support/scopedenv.h"
#include "support/tempdir.h"
#include "ui/form.h"
#include "ui/testhooks.h"

namespace api {
class TVandrilexClient;
}
namespace forms {
class TLoginForm;
}

namespace logintest {

// The theme beside the test binary at a scale factor; text resolution
// follows the factor as at start-up. Fonts are made visible to this process
// only, never installed.
class TestTheme {
public:
    explicit TestTheme(double factor = 1.0);
    ~TestTheme();
    TestTheme(const TestTheme&) = delete;
    TestTheme& operator=(const TestTheme&) = delete;
};

// A TCP relay on loopback to a target port. While cut, every connection is
// accepted and closed at once, so requests fail as network failures.
class TcpRelay {
public:
    explicit TcpRelay(int targetPort);
    ~TcpRelay();
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    int Port() const { return port_; }
    void SetCut(bool cut) { cut_ = cut; }
    // Cuts every connection after the first n from now on (-1: never).
    void CutAfter(int n) { cutAfter_ = n < 0 ? -1 : connections_ + n; }
    int Connections() const { return connections_; }

private:
    void AcceptLoop();
    static void Pump(int a, int b, const std::atomic<bool>* stop);

    int target_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> cut_{false};
    std::atomic<int> cutAfter_{-1};
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread acceptThread_;
    std::vector<std::thread> pumps_;
};

// A GUI test against the shared stand-in service through a relay, with a
// private configuration directory and scripted dialogs and browser.
class SignInTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    vxtest::DevService& Service() { return vxtest::DevService::Shared(); }
    // Base URL through the relay.
    std::string RelayUrl() const;
    // Stores a saved session of the service in the settings file.
    void SaveServiceSession(const std::string& email, bool mfaPending = false);
    // Stores a made-up session cookie.
    void SaveSessionCookie(const std::string& cookie);
    bool HasSavedSession();

    // A sign-in window with a hand-over recorder.
    forms::TLoginForm* NewLoginForm();
    // Runs the loop until no job runs and pred holds (or the time is up).
    bool WaitIdle(forms::TLoginForm* f, const std::function<bool()>& pred = nullptr,
                  int timeoutMs = 15000);

    std::unique_ptr<vxtest::TempDir> config_;
    std::unique_ptr<vxtest::ScopedEnv> xdg_, url_, ca_;
    std::unique_ptr<TcpRelay> relay_;
    std::unique_ptr<ui::ScopedTestHooks> hooks_;
    std::unique_ptr<TestTheme> theme_;

    int handOvers_ = 0;
    api::TUserInfo handedUser_;
    std::unique_ptr<api::TVandrilexClient> handedClient_;
};

// Acts on the first visible form of type T once it is on screen, from inside
// whatever loop runs then (a modal one too); gives up after timeoutMs.
void WhenShown(const std::function<bool(ui::Form*)>& match, std::function<void(ui::Form*)> act,
               int timeoutMs = 10000);

std::string ScreenshotPath(const std::string& name);

}  // namespace logintest
