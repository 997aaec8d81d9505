/*
 * Backs the sign-in form tests: it loads the shipped theme at a chosen scale, runs a local TCP
 * relay in front of the test service, and gives each test its own config directory and
 * environment. Traffic goes from the form's client to the relay's loopback port and on to the
 * service, so a test can count or cut connections without touching the service. SetUp builds the
 * pieces in dependency order and TearDown releases them in reverse, after the forms are gone. The
 * relay works on its own threads, while the waiting helpers rely on the UI event loop.
 */
#include "test_loginform_fixture.h"
#include "support/shippedtheme.h"

#include <arpa/inet.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "api/client.h"
#include "app/settings.h"
#include "forms/loginform.h"
#include "skin/skinengine.h"
#include "ui/application.h"
#include "ui/font.h"
#include "ui/testing.h"
#include "ui/thread.h"
#include "ui/timer.h"

namespace logintest {

namespace {

// What a screen of that resolution gives: our canvases and the native
// fields' own text (the text resolution sets the toolkit's too).
void SetDpi(double dpi) {
    ui::SetTextResolution(dpi);
}

}  // namespace

// HOME is blank only while the theme loads. Its value is copied before setenv, which may
// invalidate the pointer from getenv; afterwards the pointer only tells an unset HOME from an
// empty one. A factor of 1.5 gives a text resolution of 144.
TestTheme::TestTheme(double factor) {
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
    SetDpi(96.0 * factor);
    for (const std::string& f : {skin::Theme->FontRegular, skin::Theme->FontBold}) {
        if (f.empty()) continue;
        const std::string p = skin::Theme->Dir + "/" + f;
        FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(p.c_str()));
    }
}

TestTheme::~TestTheme() {
    skin::FreeTheme();
    SetDpi(96.0);
}

// --- relay ---

TcpRelay::TcpRelay(int targetPort) : target_(targetPort) {
    listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname reads back below.
    a.sin_port = 0;
    bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listenFd_, 16);
    socklen_t len = sizeof a;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

TcpRelay::~TcpRelay() {
    // The accept thread must end first, because it is the one that appends to pumps_. Both loops
    // poll for at most 50 ms, so they notice stop_ soon even when no data flows.
    stop_ = true;
    acceptThread_.join();
    for (std::thread& t : pumps_) t.join();
    close(listenFd_);
}

void TcpRelay::AcceptLoop() {
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        const int in = accept(listenFd_, nullptr, nullptr);
        if (in < 0) continue;
        // Refused connections count too. With cutAfter_ at 2, connections 1 and 2 pass and the
        // third is closed at once; a negative value sets no limit.
        const int n = ++connections_;
        if (cut_ || (cutAfter_ >= 0 && n > cutAfter_)) {
            close(in);
            continue;
        }
        const int out = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(target_));
        if (connect(out, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(in);
            close(out);
            continue;
        }
        pumps_.emplace_back([in, out, this] { Pump(in, out, &stop_); });
    }
}

// Copies raw bytes both ways, so TLS stays end to end between client and service. Owns both
// sockets and closes them on exit.
void TcpRelay::Pump(int a, int b, const std::atomic<bool>* stop) {
    char buf[16384];
    bool aOpen = true, bOpen = true;
    while (!*stop && (aOpen || bOpen)) {
        pollfd p[2] = {{a, static_cast<short>(aOpen ? POLLIN : 0), 0},
                       {b, static_cast<short>(bOpen ? POLLIN : 0), 0}};
        if (poll(p, 2, 50) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const int from = i == 0 ? a : b, to = i == 0 ? b : a;
            const ssize_t n = read(from, buf, sizeof buf);
            if (n <= 0) {
                // End of input or a read error closes only this direction. The peer sees the end
                // of the stream, while data still coming the other way is passed on.
                shutdown(to, SHUT_WR);
                (i == 0 ? aOpen : bOpen) = false;
                continue;
            }
            ssize_t off = 0;
            while (off < n) {
                const ssize_t w = write(to, buf + off, static_cast<size_t>(n - off));
                if (w <= 0) break;
                off += w;
            }
        }
    }
    close(a);
    close(b);
}

// --- fixture ---

void SignInTest::SetUp() {
    // TearDown runs even after a skip; the members are then still null and resetting them does
    // nothing.
    if (!ui::App().Initialize()) GTEST_SKIP() << "no display";
    Service().Reset();
    config_ = std::make_unique<vxtest::TempDir>("vx-signin-");
    xdg_ = std::make_unique<vxtest::ScopedEnv>("XDG_CONFIG_HOME", config_->Path());
    // The relay must exist before the next line, since RelayUrl reads its port.
    relay_ = std::make_unique<TcpRelay>(Service().Port());
    url_ = std::make_unique<vxtest::ScopedEnv>("VANDRILEX_SERVICE_URL", RelayUrl());
    ca_ = std::make_unique<vxtest::ScopedEnv>("VANDRILEX_CA_FILE", Service().CaFile());
    hooks_ = std::make_unique<ui::ScopedTestHooks>();
    theme_ = std::make_unique<TestTheme>(1.0);
}

void SignInTest::TearDown() {
    while (!ui::App().Forms().empty()) ui::App().Forms().back()->Free();
    // Lets pending UI work run while the hooks, theme and relay still exist.
    ui::testing::ProcessFor(5);
    handedClient_.reset();
    theme_.reset();
    hooks_.reset();
    ca_.reset();
    url_.reset();
    relay_.reset();
    xdg_.reset();
    config_.reset();
}

std::string SignInTest::RelayUrl() const {
    return "https://127.0.0.1:" + std::to_string(relay_->Port());
}

void SignInTest::SaveServiceSession(const std::string& email, bool mfaPending) {
    SaveSessionCookie(Service().NewSession(email, mfaPending));
}

// Stores the cookie as given, without asking the service about it, so a test can also plant one
// the service never issued.
void SignInTest::SaveSessionCookie(const std::string& cookie) {
    api::TVandrilexClient c(RelayUrl());
    c.SetSessionCookie(cookie);
    api::TUserInfo u;
    u.username = "saved";
    app::SaveSession(c, u);
}

bool SignInTest::HasSavedSession() {
    api::TVandrilexClient c(RelayUrl());
    api::TUserInfo u;
    return app::LoadSavedSession(c, u);
}

// The handler captures the fixture and keeps the handed-over client alive until TearDown. A second
// hand-over replaces the client but still raises the count.
forms::TLoginForm* SignInTest::NewLoginForm() {
    auto* f = new forms::TLoginForm();
    f->OnHandOver = [this](std::unique_ptr<api::TVandrilexClient> c, const api::TUserInfo& u) {
        ++handOvers_;
        handedUser_ = u;
        handedClient_ = std::move(c);
    };
    return f;
}

// The predicate is evaluated only once the form is idle; an empty one means idleness is enough.
// The form must outlive the wait.
bool SignInTest::WaitIdle(forms::TLoginForm* f, const std::function<bool()>& pred, int timeoutMs) {
    return ui::testing::RunUntil([&] { return !f->Busy() && (!pred || pred()); }, timeoutMs);
}

// Returns at once and acts later from the event loop, so call it before code that blocks in a
// modal dialog. The action runs at most once, on the first visible match; on timeout it is dropped
// silently.
void WhenShown(const std::function<bool(ui::Form*)>& match, std::function<void(ui::Form*)> act,
               int timeoutMs) {
    auto* timer = new ui::Timer();
    // Counts 20 ms ticks: 1000 ms gives 50. A timeout below 20 ms still gets one look.
    auto left = std::make_shared<int>(timeoutMs / 20);
    timer->SetInterval(20);
    timer->OnTimer = [timer, match, act, left](ui::Timer*) {
        for (ui::Form* f : ui::App().Forms()) {
            if (f->Visible() && match(f)) {
                // The handler may run a nested loop; the timer goes after it.
                const auto run = act;
                timer->SetEnabled(false);
                // Deleting the timer destroys this closure, so it is queued rather than done here.
                // A nested loop may run that delete before the action returns, hence the local
                // copy and no use of captures afterwards.
                ui::QueueAsyncCall(nullptr, [timer] { delete timer; });
                run(f);
                return;
            }
        }
        if (--*left <= 0) {
            timer->SetEnabled(false);
            ui::QueueAsyncCall(nullptr, [timer] { delete timer; });
        }
    };
    timer->SetEnabled(true);
}

std::string ScreenshotPath(const std::string& name) {
    return ui::testing::ScreenshotDir(VX_BINARY_DIR) + "/" + name;
}

}  // namespace logintest
