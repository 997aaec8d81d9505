// The program's own options: what each first argument does, and that the real
// program answers --help and --version without a display or the
// single-instance channel.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "api/callhelpers.h"
#include "app/cmdline.h"
#include "forms/aboutform.h"
#include "support/tempdir.h"

namespace {

// Each row gives the arguments after the program name and the expected outcome. Code 0 with
// exitNow false means the program goes on to start; an unknown option ends it with code 2. In "-x
// --help" the error wins, because the second argument is not looked at.
TEST(CommandLine, FirstArgumentDecides) {
    struct Case {
        std::vector<const char*> args;  // after the program name
        bool exitNow;
        int code;
        const char* outHas;
        const char* errHas;
    } cases[] = {
        {{}, false, 0, "", ""},
        {{"/tmp/contract.pdf"}, false, 0, "", ""},
        {{"contract.docx", "--bogus"}, false, 0, "", ""},  // later arguments are ignored
        {{"-"}, false, 0, "", ""},
        {{"--version"}, true, 0, "vandrilex 1.0.4\n", ""},
        {{"-V"}, true, 0, "vandrilex 1.0.4\n", ""},
        {{"--help"}, true, 0, "Употреба: vandrilex [ДОКУМЕНТ]", ""},
        {{"-h", "x.pdf"}, true, 0, "VANDRILEX_SERVICE_URL", ""},
        {{"--bogus"}, true, 2, "", "непозната опция „--bogus“"},
        {{"-x", "--help"}, true, 2, "", "vandrilex --help"},
        {{"--version=2"}, true, 2, "", "--version=2"},
    };
    for (const Case& c : cases) {
        // Built like main's argv, with a closing null pointer that the count leaves out: for the
        // row without arguments the vector holds two entries and argc is 1.
        std::vector<const char*> argv{"vandrilex"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        argv.push_back(nullptr);
        const app::TCommandLine r =
            app::ParseCommandLine(static_cast<int>(argv.size() - 1), argv.data());
        const std::string label = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(r.exitNow, c.exitNow) << label;
        EXPECT_EQ(r.exitCode, c.code) << label;
        // An empty string is found at position 0 of any text, so a row with "" here makes no
        // demand on that stream.
        EXPECT_NE(r.out.find(c.outHas), std::string::npos) << label << ": " << r.out;
        EXPECT_NE(r.err.find(c.errHas), std::string::npos) << label << ": " << r.err;
        if (!c.exitNow) {
            // Closes that gap for the rows that start the program: nothing at all may be printed.
            EXPECT_TRUE(r.out.empty() && r.err.empty()) << label;
        }
    }
}

TEST(CommandLine, HelpNamesEveryDocumentedVariable) {
    const char* argv[] = {"vandrilex", "--help", nullptr};
    const std::string help = app::ParseCommandLine(2, argv).out;
    for (const char* name : {"VANDRILEX_SERVICE_URL", "VANDRILEX_CA_FILE", "XDG_CONFIG_HOME",
                             "HOME", "VX_BENCH_MARK", "--version", "--help"})
        EXPECT_NE(help.find(name), std::string::npos) << name;
}

// The package, its metainfo and manual page take the project's version.
TEST(CommandLine, VersionIsTheProgramsAndThePackagesVersion) {
    // The expected version comes from the build here, while the tables in this file spell "1.0.4"
    // out. A new project version therefore means editing those rows too.
    EXPECT_STREQ(api::kProgramVersion, VX_PROJECT_VERSION);
    EXPECT_EQ(std::string(forms::kAboutVersionText),
              std::string("Vandrilex · версия ") + VX_PROJECT_VERSION);
}

// The code stays -1 if the pipes could not be made or the program did not exit normally, a value
// no expected row uses.
struct RunResult {
    int code = -1;
    std::string out, err;
};

// Reads until end of file, which a pipe reports only when every write end is closed. That is why
// RunProgram closes its own copies of the write ends before calling this; otherwise it would wait
// forever.
std::string ReadAll(int fd) {
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
    return s;
}

// Runs the built program with one argument, no display and a fresh
// configuration directory.
RunResult RunProgram(const std::string& arg, const std::string& config) {
    const std::string exe = std::string(VX_BINARY_DIR) + "/vandrilex";
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
    const pid_t pid = ::fork();
    // The child sends its output into the pipes, drops the display variables and becomes the
    // program. If execl fails it leaves with 127 through _exit, so the test process's exit
    // handlers do not run twice.
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::close(out[0]);
        ::close(err[0]);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::execl(exe.c_str(), exe.c_str(), arg.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    RunResult r;
    r.out = ReadAll(out[0]);  // the child holds err too; its output is small
    r.err = ReadAll(err[0]);
    ::close(out[0]);
    ::close(err[0]);
    // Waiting comes after reading: a child blocked on a full output pipe could never exit.
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A program ended by a signal has no exit status and is reported as -1, so a crash cannot pass
    // for code 0.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(CommandLine, RealProgramAnswersWithoutDisplayOrChannel) {
    if (::access((std::string(VX_BINARY_DIR) + "/vandrilex").c_str(), X_OK) != 0)
        GTEST_SKIP() << "program not built";
    struct Case {
        const char* arg;
        int code;
        const char* outHas;
        const char* errHas;
    } cases[] = {
        {"--version", 0, "vandrilex 1.0.4", ""},
        {"--help", 0, "VANDRILEX_CA_FILE", ""},
        {"--no-such-option", 2, "", "непозната опция"},
    };
    for (const Case& c : cases) {
        // A new directory for each case, so a trace left by one run cannot be blamed on the next.
        vxtest::TempDir cfg;
        const RunResult r = RunProgram(c.arg, cfg.Path());
        EXPECT_EQ(r.code, c.code) << c.arg << "\n" << r.err;
        EXPECT_NE(r.out.find(c.outHas), std::string::npos) << c.arg << ": " << r.out;
        EXPECT_NE(r.err.find(c.errHas), std::string::npos) << c.arg << ": " << r.err;
        // access returns -1 when the path does not exist, so this proves that the program did not
        // create its "vandrilex" directory.
        EXPECT_EQ(::access((cfg.Path() + "/vandrilex").c_str(), F_OK), -1)
            << c.arg << " touched the configuration directory";
    }
}

}  // namespace
