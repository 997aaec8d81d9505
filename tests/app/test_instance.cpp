// The single-instance guard across real processes (fork), in a private
// configuration directory.
#include "app/instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs fn in a forked child that starts without this process's channel, and
// returns the child's pid. The child's exit code is fn's result.
pid_t InChild(const std::function<int()>& fn) {
    const pid_t pid = fork();
    if (pid == 0) {
        app::CloseChannel();
        app::SetBringToFrontHook({});
        _exit(fn());
    }
    return pid;
}

int ExitCode(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

mode_t Mode(const fs::path& p) {
    struct stat st;
    if (lstat(p.c_str(), &st) != 0) return 0;
    return st.st_mode;
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class InstanceGuard : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vx-instance-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        // Nested and missing: OpenChannel creates the parents too.
        config_ = root_ / "home" / "cfg";
        if (const char* old = getenv("XDG_CONFIG_HOME")) oldXdg_ = old;
        setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        app::CloseChannel();
        app::SetBringToFrontHook([this] { ++raised_; });
        // A guard that blocks would hang the suite; fail loudly instead.
        alarm(20);
    }
    void TearDown() override {
        alarm(0);
        app::CloseChannel();
        app::SetBringToFrontHook({});
        if (oldXdg_) {
            setenv("XDG_CONFIG_HOME", oldXdg_->c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    fs::path Dir() const { return config_ / "vandrilex"; }
    fs::path Channel() const { return Dir() / "vandrilex.ipc"; }

    fs::path root_, config_;
    std::optional<std::string> oldXdg_;
    int raised_ = 0;
};

TEST(ChannelPath, FollowsTheConfigurationDirectory) {
    struct Case {
        const char* xdg;  // nullptr: unset
        const char* home;
        const char* expected;
    } cases[] = {
        {"/x/cfg", "/home/u", "/x/cfg/vandrilex/vandrilex.ipc"},
        {"/x/cfg/", "/home/u", "/x/cfg/vandrilex/vandrilex.ipc"},
        {"", "/home/u", "/home/u/.config/vandrilex/vandrilex.ipc"},
        {nullptr, "/home/u", "/home/u/.config/vandrilex/vandrilex.ipc"},
    };
    const char* oldXdg = getenv("XDG_CONFIG_HOME");
    const std::optional<std::string> savedXdg =
        oldXdg ? std::optional<std::string>(oldXdg) : std::nullopt;
    const std::string savedHome = getenv("HOME") ? getenv("HOME") : "";
    for (const Case& c : cases) {
        if (c.xdg) {
            setenv("XDG_CONFIG_HOME", c.xdg, 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
        setenv("HOME", c.home, 1);
        EXPECT_EQ(app::ChannelPath(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
    setenv("HOME", savedHome.c_str(), 1);
    if (savedXdg) {
        setenv("XDG_CONFIG_HOME", savedXdg->c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
}

TEST_F(InstanceGuard, FirstStartCreatesPrivateDirectoryAndFifo) {
    EXPECT_FALSE(app::AnotherInstanceRunning());
    EXPECT_FALSE(fs::exists(Dir())) << "asking must not create anything";

    const mode_t oldMask = umask(0);  // the modes must not depend on the umask
    const bool opened = app::OpenChannel();
    umask(oldMask);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(S_ISDIR(Mode(Dir())));
    EXPECT_EQ(Mode(Dir()) & 07777, 0700u);
    EXPECT_TRUE(S_ISFIFO(Mode(Channel())));
    EXPECT_EQ(Mode(Channel()) & 07777, 0600u);
    EXPECT_EQ(app::ChannelPath(), Channel().string());

    EXPECT_TRUE(app::OpenChannel()) << "a second call keeps the open channel";
    EXPECT_FALSE(app::PollChannel());
    EXPECT_EQ(raised_, 0);
}

TEST_F(InstanceGuard, StaleFifoWithoutReaderIsHarmless) {
    fs::create_directories(Dir());
    ASSERT_EQ(mkfifo(Channel().c_str(), 0644), 0);

    EXPECT_FALSE(app::AnotherInstanceRunning());

    // The next instance takes the stale FIFO over and tightens its mode.
    ASSERT_TRUE(app::OpenChannel());
    EXPECT_TRUE(S_ISFIFO(Mode(Channel())));
    EXPECT_EQ(Mode(Channel()) & 07777, 0600u);
    EXPECT_EQ(Mode(Dir()) & 07777, 0700u);
}

TEST_F(InstanceGuard, SecondStartRaisesTheRunningProcessAndEndedOneLeavesNoReader) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The first instance: opens the channel, says so, polls on a short timer
    // until raised (exit 0) or gives up (exit 1).
    const pid_t first = InChild([&] {
        close(ready[0]);
        int raised = 0;
        app::SetBringToFrontHook([&] { ++raised; });
        if (!app::OpenChannel()) return 2;
        if (write(ready[1], "r", 1) != 1) return 3;
        for (int tick = 0; tick < 200 && raised == 0; ++tick) {
            app::PollChannel();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return raised == 1 ? 0 : 1;
    });
    ASSERT_GT(first, 0);
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);

    EXPECT_TRUE(app::AnotherInstanceRunning());
    EXPECT_EQ(ExitCode(first), 0) << "the running instance was not raised";

    // The channel file stays behind; with its reader gone it is stale.
    EXPECT_TRUE(S_ISFIFO(Mode(Channel())));
    EXPECT_FALSE(app::AnotherInstanceRunning());
}

TEST_F(InstanceGuard, SeveralQuickSecondStartsRaiseOnce) {
    ASSERT_TRUE(app::OpenChannel());
    std::vector<pid_t> starts;
    for (int i = 0; i < 5; ++i) {
        starts.push_back(InChild([] { return app::AnotherInstanceRunning() ? 0 : 1; }));
    }
    for (pid_t pid : starts) EXPECT_EQ(ExitCode(pid), 0) << "a second start did not see the first";

    EXPECT_TRUE(app::PollChannel());
    EXPECT_EQ(raised_, 1);
    EXPECT_FALSE(app::PollChannel()) << "all requests are read in one tick";
    EXPECT_EQ(raised_, 1);
}

TEST_F(InstanceGuard, PollWithoutChannelDoesNothing) {
    EXPECT_FALSE(app::PollChannel());
    EXPECT_EQ(raised_, 0);
}

// Something other than a FIFO at the channel path never makes a start exit,
// never blocks and is never written into. OpenChannel replaces what it can
// safely remove (a file, a link) and otherwise runs without the guard.
TEST_F(InstanceGuard, NonFifoAtChannelPath) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& channel, const fs::path& root)> make;
        bool channelOpens;
    } cases[] = {
        {"regular file", [](const fs::path& ch, const fs::path&) { std::ofstream(ch) << "keep"; },
         true},
        {"empty regular file", [](const fs::path& ch, const fs::path&) { std::ofstream{ch}; },
         true},
        {"directory", [](const fs::path& ch, const fs::path&) { fs::create_directory(ch); }, false},
        {"dangling symlink",
         [](const fs::path& ch, const fs::path& root) { fs::create_symlink(root / "nowhere", ch); },
         true},
        {"symlink to a regular file",
         [](const fs::path& ch, const fs::path& root) {
             std::ofstream(root / "target") << "keep";
             fs::create_symlink(root / "target", ch);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app::CloseChannel();
        std::error_code ec;
        fs::remove_all(Dir(), ec);
        fs::remove(root_ / "target", ec);
        fs::create_directories(Dir());
        c.make(Channel(), root_);
        const std::string before =
            fs::is_regular_file(Channel()) ? ReadAll(Channel()) : std::string();

        EXPECT_FALSE(app::AnotherInstanceRunning());
        if (fs::is_regular_file(Channel())) {
            EXPECT_EQ(ReadAll(Channel()), before);
        }

        EXPECT_EQ(app::OpenChannel(), c.channelOpens);
        if (c.channelOpens) {
            EXPECT_TRUE(S_ISFIFO(Mode(Channel())));
            EXPECT_EQ(Mode(Channel()) & 07777, 0600u);
            EXPECT_FALSE(fs::exists(root_ / "nowhere")) << "a link's target is never created";
            if (fs::exists(root_ / "target")) {
                EXPECT_EQ(ReadAll(root_ / "target"), "keep");
            }
            // The replaced channel works across processes.
            const pid_t second = InChild([] { return app::AnotherInstanceRunning() ? 0 : 1; });
            EXPECT_EQ(ExitCode(second), 0);
            EXPECT_TRUE(app::PollChannel());
        } else {
            EXPECT_TRUE(fs::is_directory(Channel())) << "a directory is left alone";
            EXPECT_FALSE(app::PollChannel());
        }
    }
}

TEST_F(InstanceGuard, ChannelIsNotInheritedAcrossExec) {
    ASSERT_TRUE(app::OpenChannel());
    // A program the client starts (a browser, the restarted client) must not
    // keep the channel alive once this process is gone.
    const std::string channel = Channel().string();
    const pid_t child = fork();
    if (child == 0) {
        execl("/bin/sh", "sh", "-c",
              "for f in /proc/self/fd/*; do [ \"$(readlink \"$f\")\" = \"$1\" ] && exit 1; done; "
              "exit 0",
              "sh", channel.c_str(), nullptr);
        _exit(127);
    }
    EXPECT_EQ(ExitCode(child), 0);
}

}  // namespace
