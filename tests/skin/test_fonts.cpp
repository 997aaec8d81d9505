// The theme's fonts: registered for this process while the theme loads,
// installed in a temporary HOME as a separate step, and the restart function.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <fontconfig/fontconfig.h>

#include <chrono>
#include <future>

#include "skin/skinengine.h"
#include "skin/skinfonts.h"
#include "test_theme_fixture.h"

using namespace skin;
using skintest::TempDir;

namespace {

// Exercises theme fonts in separate steps: LoadFromDir registers the files with fontconfig for
// this process, InstallFonts copies them to the user's font directory, and RestartForFonts
// executes the program again. The fixture gives each test its own home and theme folder and
// replaces the cache refresh and the exec with recorders, so calls can be counted and the test
// process is not replaced. Start runs the steps in launch order. VANDRILEX_FONTS_READY carries
// over from one launch to the next, so tests set or clear it to play a new one.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    // A file that cannot be opened adds nothing, so a missing copy shows up as an unequal text.
    ss << in.rdbuf();
    return ss.str();
}

// Moves a file's modification time by the given number of seconds.
void Touch(const std::string& path, int seconds) {
    struct stat st;
    // ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Both times have to be passed, so the access time is written back as it was and only the
    // second entry moves.
    timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec += seconds;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The recorders capture this fixture, so TearDown takes them out before the members they write to
// are destroyed.
class Fonts : public ::testing::Test {
protected:
    void SetUp() override {
        SetFontCacheRunner([this](const std::string& dir) { cacheRuns_.push_back(dir); });
        SetExecFunction([this](const std::string& path, const std::vector<std::string>& argv) {
            execs_.push_back(path);
            execArgs_ = argv;
        });
        unsetenv("VANDRILEX_FONTS_READY");
        // Plain text is enough here because copying does not look inside the files; the
        // registration test brings a real font.
        theme_.Write("fonts/Sans-Regular.ttf", "regular font bytes");
        theme_.Write("fonts/Sans-Bold.ttf", "bold font bytes");
    }
    void TearDown() override {
        SetFontCacheRunner(nullptr);
        SetExecFunction(nullptr);
        unsetenv("VANDRILEX_FONTS_READY");
    }

    // The theme is read and its fonts installed, then the restart is asked for
    // when that copied anything.
    bool Start(const std::string& ini) {
        theme_.Write("theme.ini", ini);
        TSkinTheme t;
        t.LoadFromDir(theme_.Path());
        t.InstallFonts();
        // A real exec would not return from here. The recorder does, which lets Start report
        // whether anything was copied.
        if (t.FontsInstalled) RestartForFonts();
        return t.FontsInstalled;
    }
    // Built from home_ and not from HOME, so it stays the same when a test changes the variable,
    // and it checks the product's path independently.
    std::string FontDir() const { return home_.Dir() / ".local/share/fonts/vandrilex"; }

    // The spaces round the first path test trimming: left in, they would name no file and the
    // regular font would not be copied.
    static constexpr const char* kFontsIni =
        "[fonts]\nfamily=Sans\nregular= fonts/Sans-Regular.ttf \nbold=fonts/Sans-Bold.ttf\n";

    skintest::ScopedHome home_;
    TempDir theme_;
    std::vector<std::string> cacheRuns_, execs_;
    std::vector<std::string> execArgs_;
};

TEST_F(Fonts, ThemeWithoutFontFilesCopiesNothingAndNeverRestarts) {
    EXPECT_FALSE(Start("[fonts]\nfamily=Sans\n"));
    EXPECT_TRUE(cacheRuns_.empty());
    EXPECT_TRUE(execs_.empty());
    // is_empty throws for a missing path, so this also shows that the directory is created even
    // when there is nothing to copy.
    EXPECT_TRUE(std::filesystem::is_empty(FontDir()));
}

TEST_F(Fonts, FirstStartCopiesRefreshesOnceAndRestartsOnce) {
    EXPECT_TRUE(Start(kFontsIni));
    EXPECT_EQ(ReadFile(FontDir() + "/Sans-Regular.ttf"), "regular font bytes");
    EXPECT_EQ(ReadFile(FontDir() + "/Sans-Bold.ttf"), "bold font bytes");
    // Two files were copied, yet the cache is refreshed once, for the whole directory.
    EXPECT_EQ(cacheRuns_, std::vector<std::string>{FontDir()});
    ASSERT_EQ(execs_, std::vector<std::string>{"/proc/self/exe"});
    // An executed program inherits the environment, so this mark is how the restarted process
    // knows not to restart again.
    EXPECT_STREQ(getenv("VANDRILEX_FONTS_READY"), "1");
    ASSERT_FALSE(execArgs_.empty());  // the same command line as this process
    EXPECT_NE(execArgs_[0].find("test_skin"), std::string::npos);

    // The restarted process: its copies are newer, so nothing happens.
    EXPECT_FALSE(Start(kFontsIni));
    EXPECT_EQ(cacheRuns_.size(), 1u);
    EXPECT_EQ(execs_.size(), 1u);
    RestartForFonts();  // guarded even when called again
    EXPECT_EQ(execs_.size(), 1u);
}

TEST_F(Fonts, NewerThemeFontIsCopiedAgainAndRestartsOnceMore) {
    ASSERT_TRUE(Start(kFontsIni));
    unsetenv("VANDRILEX_FONTS_READY");  // a later launch
    theme_.Write("fonts/Sans-Bold.ttf", "bold font, version 2");
    // Writing alone could leave the theme's file too close in time to the copy; 60 seconds ahead
    // makes it clearly newer.
    Touch(theme_ / "fonts/Sans-Bold.ttf", 60);
    EXPECT_TRUE(Start(kFontsIni));
    EXPECT_EQ(ReadFile(FontDir() + "/Sans-Bold.ttf"), "bold font, version 2");
    // Only the bold file changed, which gives one more refresh and one more restart: 1 + 1 = 2.
    EXPECT_EQ(cacheRuns_.size(), 2u);
    EXPECT_EQ(execs_.size(), 2u);
}

TEST_F(Fonts, ReadyVariableFromALauncherPreventsTheRestart) {
    setenv("VANDRILEX_FONTS_READY", "yes", 1);
    // The variable holds back only the restart; the files are still copied and the cache
    // refreshed. The value "yes" works as well as the "1" the program sets itself.
    EXPECT_TRUE(Start(kFontsIni));
    EXPECT_EQ(cacheRuns_.size(), 1u);
    EXPECT_TRUE(execs_.empty());
    setenv("VANDRILEX_FONTS_READY", "", 1);  // empty counts as unset
    RestartForFonts();
    EXPECT_EQ(execs_.size(), 1u);
}

TEST_F(Fonts, NoHomeNoInstallation) {
    for (bool set : {false, true}) {
        if (set)
            setenv("HOME", "", 1);
        else
            unsetenv("HOME");
        EXPECT_EQ(UserFontDir(), "");
        EXPECT_FALSE(Start(kFontsIni));
        EXPECT_TRUE(cacheRuns_.empty());
    }
}

TEST_F(Fonts, UserFontDirectoryFromHome) {
    setenv("HOME", "/home/u", 1);
    // A slash at the end of HOME must not be doubled, so both spellings give the same path.
    EXPECT_EQ(UserFontDir(), "/home/u/.local/share/fonts/vandrilex");
    setenv("HOME", "/home/u/", 1);
    EXPECT_EQ(UserFontDir(), "/home/u/.local/share/fonts/vandrilex");
}

TEST_F(Fonts, MissingOrUncopyableFilesCountAsNotCopied) {
    EXPECT_FALSE(Start("[fonts]\nregular=fonts/None.ttf\nbold=fonts\n"));  // a folder, not a file
    EXPECT_TRUE(cacheRuns_.empty());

    TempDir target;
    EXPECT_FALSE(CopyIfNewer("", target.Path()));
    EXPECT_FALSE(CopyIfNewer(theme_ / "fonts/Sans-Bold.ttf", target / "missing-dir"));
    ASSERT_EQ(chmod(target.Path().c_str(), 0500), 0);
    // Root can write despite mode 0500, so the refusal is checked only where access confirms it.
    if (access(target.Path().c_str(), W_OK) != 0) {  // not root
        EXPECT_FALSE(CopyIfNewer(theme_ / "fonts/Sans-Bold.ttf", target.Path()));
        EXPECT_TRUE(std::filesystem::is_empty(target.Path()));  // no partial file
    }
    // Write permission comes back for the successful copy below.
    chmod(target.Path().c_str(), 0700);
    EXPECT_TRUE(CopyIfNewer(theme_ / "fonts/Sans-Bold.ttf", target.Path()));
    // The copy just made is not older than its source, so a second call does nothing and returns
    // false.
    EXPECT_FALSE(CopyIfNewer(theme_ / "fonts/Sans-Bold.ttf", target.Path()));
    EXPECT_EQ(std::filesystem::status(target / "Sans-Bold.ttf").permissions(),
              std::filesystem::perms(0644));
}

TEST_F(Fonts, FontCacheGetsTheDirectoryAsOneArgumentWithoutAShell) {
    // A stand-in fc-cache first on PATH records its arguments.
    TempDir bin;
    const std::string log = bin / "args.txt";
    // Prints each argument on a line of its own, so a path split at its spaces would appear as
    // several lines.
    bin.Write("fc-cache", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + log + "'\n");
    ASSERT_EQ(chmod((bin / "fc-cache").c_str(), 0755), 0);
    const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (bin.Path() + ":" + oldPath).c_str(), 1);
    SetFontCacheRunner(nullptr);  // the real runner

    // A home whose path holds characters a shell would act on.
    const std::string home = home_.Dir() / "we\"ird $(touch pwned) `x` \\dir";
    std::filesystem::create_directories(home);
    // Moves the target away from home_, which is why the expected path below is built from home
    // and not from FontDir().
    setenv("HOME", home.c_str(), 1);
    EXPECT_TRUE(Start(kFontsIni));
    setenv("PATH", oldPath.c_str(), 1);

    EXPECT_EQ(ReadFile(log), "-f\n" + home + "/.local/share/fonts/vandrilex\n");
    // A shell would have run the touch inside the path and left this file in the current
    // directory.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "pwned"));
}

TEST_F(Fonts, LoadingAThemeLeavesTheUserFontDirectoryAlone) {
    theme_.Write("theme.ini", kFontsIni);
    TSkinTheme t;
    t.LoadFromDir(theme_.Path());
    EXPECT_FALSE(t.FontsInstalled);
    EXPECT_FALSE(std::filesystem::exists(FontDir()));
    EXPECT_TRUE(cacheRuns_.empty());
}

// The fonts this process has registered as its own, by file.
bool ApplicationFont(const std::string& path) {
    // Holds the fonts a program added itself, apart from the system's. The set may be null, in
    // which case the loop does not run.
    FcFontSet* set = FcConfigGetFonts(FcConfigGetCurrent(), FcSetApplication);
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch &&
            path == reinterpret_cast<const char*>(file))
            return true;
    }
    return false;
}

TEST_F(Fonts, ThemeFontFilesBecomeFontsOfThisProcessWhileItLoads) {
    const std::string shipped = std::string(VX_SOURCE_DIR) + "/theme/fonts/Inter-Regular.otf";
    ASSERT_TRUE(std::filesystem::exists(shipped));
    // Copied under a new name because ApplicationFont compares whole paths: the shipped file, if
    // registered elsewhere in this process, cannot be mistaken for it.
    std::filesystem::copy_file(shipped, theme_ / "fonts/Copy-Regular.otf");
    theme_.Write("theme.ini",
                 "[fonts]\nfamily=Inter\nregular=fonts/Copy-Regular.otf\n"
                 "bold=fonts/Sans-Bold.ttf\n");  // no font: skipped
    const std::string copy = theme_ / "fonts/Copy-Regular.otf";
    // Asked before loading too, so that the later true can only come from LoadFromDir.
    EXPECT_FALSE(ApplicationFont(copy));
    TSkinTheme t;
    t.LoadFromDir(theme_.Path());
    EXPECT_TRUE(ApplicationFont(copy));
    EXPECT_FALSE(ApplicationFont(theme_ / "fonts/Sans-Bold.ttf"));
    EXPECT_FALSE(std::filesystem::exists(FontDir()));  // registered, not installed
}

TEST_F(Fonts, BackgroundInstallationCopiesTheThemesFonts) {
    std::promise<std::string> refreshed;
    // The refresh follows the copying, so the promise both hands over the directory and signals
    // that the files can be read. It can be set only once, so a second refresh would throw.
    SetFontCacheRunner([&](const std::string& dir) { refreshed.set_value(dir); });
    theme_.Write("theme.ini", kFontsIni);
    InitTheme(theme_.Path());
    InstallThemeFontsInBackground();
    FreeTheme();  // the thread has its own copies of the names
    // The thread may already have finished by now; the promise keeps its value until the future is
    // taken.
    std::future<std::string> dir = refreshed.get_future();
    ASSERT_EQ(dir.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(dir.get(), FontDir());
    EXPECT_EQ(ReadFile(FontDir() + "/Sans-Regular.ttf"), "regular font bytes");
    EXPECT_EQ(ReadFile(FontDir() + "/Sans-Bold.ttf"), "bold font bytes");
    EXPECT_TRUE(execs_.empty());  // nothing restarts
}

}  // namespace
