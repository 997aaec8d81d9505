// Start-up: the icon path, raising the application's window, and the
// single-instance guard between two real processes of the program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "skin/skinengine.h"
#include "support/devservice.h"
#include "support/scopedenv.h"
#include "support/tempdir.h"
#include "ui/application.h"
#include "ui/font.h"
#include "ui/form.h"
#include "ui/testing.h"

namespace {

// The icon path keeps the program's directory exactly as given, so a relative path stays relative.
// A bare name or an empty argv[0] gives the bare icon name, which then resolves against the
// working directory.
TEST(IconPathTest, BesideTheProgramPath) {
    struct Case {
        const char* argv0;
        const char* want;
    } cases[] = {{"/opt/vx/vandrilex", "/opt/vx/vandrilex.ico"},
                 {"./build/vandrilex", "./build/vandrilex.ico"},
                 {"vandrilex", "vandrilex.ico"},
                 {"", "vandrilex.ico"}};
    for (const Case& c : cases) EXPECT_EQ(app::IconPathFor(c.argv0), c.want) << c.argv0;
}

// The factor is the screen's dpi over 96, so 120 gives 120 / 96 = 1.25. At 72 dpi the quotient
// would be 0.75, and the floor lifts it to 1.0 and the text resolution to 96.
TEST(ScreenScaleTest, FollowsTheScreenResolutionWithAFloorOfOne) {
    if (!ui::App().Initialize()) GTEST_SKIP() << "no display";
    GdkScreen* screen = gdk_screen_get_default();
    // The resolution belongs to the default screen that the whole test process shares, so it is
    // saved here and put back after the loop.
    const double oldDpi = gdk_screen_get_resolution(screen);
    // ApplyScreenScale writes into skin::Theme, so a theme has to exist before the loop and is
    // freed after it.
    skin::InitTheme({});
    struct Case {
        double dpi, factor, textDpi;
    } cases[] = {{96, 1.0, 96}, {120, 1.25, 120}, {144, 1.5, 144}, {72, 1.0, 96}};
    for (const Case& c : cases) {
        gdk_screen_set_resolution(screen, c.dpi);
        app::ApplyScreenScale();
        EXPECT_DOUBLE_EQ(skin::Theme->ScaleFactor, c.factor) << c.dpi;
        EXPECT_DOUBLE_EQ(ui::TextResolution(), c.textDpi) << c.dpi;
    }
    gdk_screen_set_resolution(screen, oldDpi);
    skin::FreeTheme();
    // The text resolution also outlives the test. The last case happens to leave it at 96, but the
    // explicit reset holds whatever order the cases have.
    ui::SetTextResolution(96);
}

// Two forms tell the two rules apart: with nothing visible the main form is shown, and with
// another form visible the main form must stay hidden.
TEST(BringToFrontTest, ShowsTheVisibleFormElseTheMainForm) {
    if (!ui::App().Initialize()) GTEST_SKIP() << "no display";
    auto* main = new ui::Form();
    auto* other = new ui::Form();
    ui::App().SetMainForm(main);
    app::BringApplicationToFront();  // nothing visible: the main form
    EXPECT_TRUE(main->Visible());
    EXPECT_FALSE(other->Visible());

    // The main form has to be hidden again, or it would still be visible from the first half and
    // the last check could not tell which form was chosen.
    main->Hide();
    ASSERT_TRUE(ui::testing::ShowAndWait(*other));
    app::BringApplicationToFront();  // the visible one, not the main form
    EXPECT_TRUE(other->Visible());
    EXPECT_FALSE(main->Visible());
    other->Free();
    main->Free();
    ui::testing::ProcessFor(5);
}

// A started copy of the program with its stderr in a pipe.
class Program {
public:
    // Starts the program at once. If the pipe cannot be made, pid_ and err_ keep their -1 and
    // nothing is started.
    explicit Program(const std::vector<std::string>& env) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // The child's stderr becomes the pipe's write end. Both original descriptors are then
            // closed, so descriptor 2 is the one copy of the write end the program holds.
            dup2(fds[1], 2);
            close(fds[0]);
            close(fds[1]);
            // putenv stores the pointer and does not copy the string. That works here because the
            // child has its own copy of env after fork and goes straight on to execl.
            for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
            const std::string exe = std::string(VX_BINARY_DIR) + "/vandrilex";
            execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
            // Reached when execl fails. _exit skips the exit handlers and stdio buffers inherited
            // from the test process, and 127 is the shell's code for a command that could not be
            // run.
            _exit(127);
        }
        // The parent must drop its write end, otherwise read would not report end of file once the
        // program is gone.
        close(fds[1]);
        err_ = fds[0];
    }
    ~Program() {
        // The test on pid_ matters because kill with -1 would signal every process the user may
        // signal. A child already reaped is left alone, since its pid may have been reused.
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGTERM);
            // Gives the program up to five seconds to end after SIGTERM and reaps it, so no zombie
            // stays behind.
            Wait(5000);
        }
        if (err_ >= 0) close(err_);
    }
    // Reads stderr until a line holding text arrives.
    bool WaitFor(const std::string& text, int timeoutMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            // The search covers everything read so far, so text that arrived during an earlier
            // call is found without reading again, and text split between two reads is still
            // matched.
            if (output_.find(text) != std::string::npos) return true;
            pollfd p{err_, POLLIN, 0};
            // The short 50 ms poll brings the loop back to its deadline test even when the program
            // writes nothing.
            if (poll(&p, 1, 50) <= 0) continue;
            char buf[4096];
            const ssize_t n = read(err_, buf, sizeof buf);
            // End of file or a read error ends the wait early, since no more text will come.
            if (n <= 0) return output_.find(text) != std::string::npos;
            output_.append(buf, static_cast<size_t>(n));
        }
        return false;
    }
    // The exit code, or -1 when it has not exited within timeoutMs.
    int Wait(int timeoutMs) {
        // The time is spent in rounds of 10 ms, so 5000 means 500 checks. A timeout under 10 makes
        // no check and returns -1.
        for (int i = 0; i < timeoutMs / 10; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                // A death by signal is reported the way a shell does it: SIGTERM, number 15, gives
                // 143, which cannot be mistaken for a clean exit with 0.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    bool Running() {
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child is still running.
        return !exited_ && waitpid(pid_, &status, WNOHANG) == 0;
    }
    const std::string& Output() const { return output_; }

private:
    pid_t pid_ = -1;
    int err_ = -1;
    // Set by Wait once the child is reaped, so that the destructor does not signal its pid again.
    bool exited_ = false;
    std::string output_;
};

TEST(SingleInstanceTest, ASecondStartExitsWithZeroAndRaisesTheFirst) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no display";
    if (access((std::string(VX_BINARY_DIR) + "/vandrilex").c_str(), X_OK) != 0)
        GTEST_SKIP() << "vandrilex not built";
    // Declared before both programs and therefore destroyed after them, so the programs are
    // stopped before their home directory object goes away.
    vxtest::TempDir home("vx-startup-");
    // Both starts get the same HOME and configuration directory. That is what makes the second one
    // find the first one's FIFO.
    const std::vector<std::string> env = {
        "XDG_CONFIG_HOME=" + home.Path() + "/config", "HOME=" + home.Path(),
        "VANDRILEX_SERVICE_URL=https://127.0.0.1:" + std::to_string(vxtest::UnusedLoopbackPort()),
        "VANDRILEX_FONTS_READY=", "VX_BENCH_MARK=1"};

    // A first start ever: the window draws in the theme's fonts at once, and
    // they are copied into the fresh HOME after it has painted.
    Program first(env);
    ASSERT_TRUE(first.WaitFor("vandrilex: first paint", 20000)) << first.Output();
    const std::string fonts = home.Path() + "/.local/share/fonts/vandrilex/";
    for (const char* font : {"Inter-Regular.otf", "Inter-Bold.otf"}) {
        // Zero-initialised, so a font that does not appear within ten seconds leaves st_size at 0
        // and fails the check below.
        struct stat fs {};
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (stat((fonts + font).c_str(), &fs) != 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_GT(fs.st_size, 0) << font;
    }
    struct stat st {};
    ASSERT_EQ(stat((home.Path() + "/config/vandrilex/vandrilex.ipc").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // The mask drops the file type bits and leaves the permissions: the FIFO is open to its owner
    // alone, and so is its directory, at 0700.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((home.Path() + "/config/vandrilex").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Started only after the first has painted and its FIFO is known to exist, so the two starts
    // do not race for the role of first instance.
    Program second(env);
    EXPECT_EQ(second.Wait(10000), 0) << second.Output();
    EXPECT_EQ(second.Output().find("first paint"), std::string::npos);
    // The message comes from the first process, which shows that the second start reached it
    // before leaving with 0.
    EXPECT_TRUE(first.WaitFor("vandrilex: brought to front", 5000)) << first.Output();
    EXPECT_TRUE(first.Running());
}

}  // namespace
