// The settings store: where the file lives, the saved session with its
// owner-only modes, and the window geometry.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "api/client.h"
#include "app/ini.h"
#include "app/settings.h"
#include "fakesecretstore.h"
#include "support/scopedenv.h"
#include "support/scopedlocale.h"
#include "support/tempdir.h"

namespace {

// A file that is absent or can't be opened reads as "", the same as an empty one, so comparing
// with exact text also proves that the file exists.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky, so
// 0600 means exactly that. A failed stat is reported with the path and then returns 0 from the
// zeroed struct, which keeps the caller's comparison defined.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// The mask can only be read by setting a new one, so this sets 0 and puts the old value straight
// back. The mask belongs to the whole process: a file made by another thread between the two calls
// would be created without it.
mode_t CurrentUmask() {
    mode_t m = ::umask(0);
    ::umask(m);
    return m;
}

// Points XDG_CONFIG_HOME at a fresh folder for one test; no keyring, so the
// session stays in the file whatever desktop the tests run on.
class SettingsTest : public ::testing::Test {
protected:
    vxtest::FakeSecretStore noKeyring_{false};
    vxtest::TempDir home_;
    // Declared after home_ because its initializer calls home_.File(), and members are built in
    // declaration order. On the way out the order is reversed, so this goes before the folder
    // does. The cfg folder itself is not made here, which lets tests check that a call created
    // nothing.
    vxtest::ScopedEnv xdg_{"XDG_CONFIG_HOME", home_.File("cfg")};
    std::string Dir() const { return home_.File("cfg") + "/vandrilex"; }
    std::string File() const { return Dir() + "/vandrilex.ini"; }
    // Replaces the whole file and makes the missing parents. The modes come from the umask of the
    // test run, so a test that cares about them sets them with chmod afterwards.
    void WriteFile(const std::string& text) {
        std::filesystem::create_directories(Dir());
        std::ofstream(File(), std::ios::binary) << text;
    }
};

// A trailing slash must not double the separator, and an empty XDG_CONFIG_HOME counts as unset, so
// both of the last two rows fall back to .config under HOME.
TEST(SettingsPath, XdgThenHome) {
    struct Case {
        std::optional<std::string> xdg;
        std::optional<std::string> home;
        const char* want;
    } cases[] = {
        {"/x/cfg", "/home/u", "/x/cfg/vandrilex/vandrilex.ini"},
        {"/x/cfg/", "/home/u", "/x/cfg/vandrilex/vandrilex.ini"},
        {"", "/home/u", "/home/u/.config/vandrilex/vandrilex.ini"},
        {std::nullopt, "/home/u", "/home/u/.config/vandrilex/vandrilex.ini"},
    };
    for (const auto& c : cases) {
        // Both overrides live for one pass of the loop, so no row sees the environment of the row
        // before it.
        vxtest::ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        vxtest::ScopedEnv home("HOME", c.home);
        EXPECT_EQ(app::SettingsFilePath(), c.want) << c.xdg.value_or("(unset)");
    }
}

TEST_F(SettingsTest, NoFileMeansNothingSavedAndNothingCreated) {
    api::TVandrilexClient client("https://example.test");
    api::TUserInfo user;
    // The user starts out filled in, so the checks below show that a failed load clears it and
    // doesn't merely leave it alone.
    user.username = "stale";
    user.authenticated = true;
    EXPECT_FALSE(app::LoadSavedSession(client, user));
    EXPECT_EQ(user.username, "");
    EXPECT_FALSE(user.authenticated);

    int l = 1, t = 1, w = 1, h = 1;
    bool m = true;
    EXPECT_FALSE(app::LoadWindowBounds(l, t, w, h, m));
    // The four values start at 1 and would add up to 4 if the load left them untouched.
    EXPECT_EQ(l + t + w + h, 0);
    EXPECT_FALSE(m);

    app::ClearSavedSession();
    // Checks the parent folder and not only the file: loading and clearing must not even create
    // the directory.
    EXPECT_FALSE(std::filesystem::exists(home_.File("cfg")));
}

TEST_F(SettingsTest, SaveSessionIsPrivateAndRestoresUmask) {
    api::TVandrilexClient client("https://example.test");
    client.SetSessionCookie("sid-123");
    api::TUserInfo user;
    user.username = "Мария";
    user.email = "m@x.bg";

    // With a mask of 0 nothing is taken away from the requested modes, so the 0700 and 0600 below
    // can only come from the save itself. CurrentUmask must then still read 0, which shows that a
    // save leaves the process mask as it found it.
    mode_t before = ::umask(0);  // the most permissive mask
    app::SaveSession(client, user);
    EXPECT_EQ(CurrentUmask(), 0u);
    ::umask(before);

    EXPECT_EQ(ModeOf(Dir()), 0700u);
    EXPECT_EQ(ModeOf(File()), 0600u);
    // Compares every byte, so the key order, the untouched UTF-8 name and the absence of any
    // further section are all part of the expectation.
    EXPECT_EQ(Slurp(File()), "[session]\nsessionid=sid-123\nusername=Мария\nemail=m@x.bg\n");

    // A second client and user have nothing in memory, so what they hold after the load came from
    // the file. The three flags are not in that file and must come back false: a restored cookie
    // alone doesn't count as signed in.
    api::TVandrilexClient next("https://example.test");
    api::TUserInfo back;
    ASSERT_TRUE(app::LoadSavedSession(next, back));
    EXPECT_EQ(next.GetSessionCookie(), "sid-123");
    EXPECT_EQ(back.username, "Мария");
    EXPECT_EQ(back.email, "m@x.bg");
    EXPECT_FALSE(back.authenticated);
    EXPECT_FALSE(back.mfa_required);
    EXPECT_FALSE(back.agreement_required);
}

TEST_F(SettingsTest, SaveSessionTightensAnOpenDirectoryAndFileAndKeepsWindow) {
    WriteFile("[window]\nwidth=900\nheight=700\n[extra]\nk=v\n");
    ::chmod(Dir().c_str(), 0755);
    ::chmod(File().c_str(), 0644);
    api::TVandrilexClient client("https://example.test");
    app::SaveSession(client, api::TUserInfo{});
    EXPECT_EQ(ModeOf(Dir()), 0700u);
    EXPECT_EQ(ModeOf(File()), 0600u);
    auto ini = app::TIniFile::Parse(Slurp(File()));
    // The default "x" tells a missing key from an empty one: this client has no cookie, and the
    // save still writes the key with an empty value.
    EXPECT_EQ(ini.ReadString("session", "sessionid", "x"), "");
    EXPECT_EQ(ini.ReadInteger("window", "width"), 900);
    EXPECT_EQ(ini.ReadString("extra", "k"), "v");
}

// The three files cover an empty id, a missing key and a missing section. In the first two a
// username is present, and it must not reach the user when the load returns false.
TEST_F(SettingsTest, EmptyOrMissingSessionIdIsNoSession) {
    const char* files[] = {
        "[session]\nsessionid=\nusername=u\nemail=e\n",
        "[session]\nusername=u\nemail=e\n",
        "[window]\nwidth=5\n",
    };
    for (const char* text : files) {
        WriteFile(text);
        api::TVandrilexClient client("https://example.test");
        api::TUserInfo user;
        EXPECT_FALSE(app::LoadSavedSession(client, user)) << text;
        EXPECT_EQ(user.username, "") << text;
        EXPECT_EQ(client.GetSessionCookie(), "") << text;
    }
}

TEST_F(SettingsTest, ClearSavedSessionKeepsWindowAndMode) {
    WriteFile("[session]\nsessionid=s\nusername=u\n\n[window]\nwidth=5\nheight=6\n");
    ::chmod(File().c_str(), 0600);
    app::ClearSavedSession();
    // The blank line that separated the sections goes too, so the file now begins with [window].
    EXPECT_EQ(Slurp(File()), "[window]\nwidth=5\nheight=6\n");
    EXPECT_EQ(ModeOf(File()), 0600u);
}

TEST_F(SettingsTest, WindowBoundsRoundTripKeepsSessionAndMode) {
    api::TVandrilexClient client("https://example.test");
    client.SetSessionCookie("keep-me");
    app::SaveSession(client, api::TUserInfo{});
    // A negative left is a valid position, for instance on a monitor to the left of the main one;
    // only the size has to be positive.
    app::SaveWindowBounds(-20, 30, 1024, 768, true);

    EXPECT_EQ(ModeOf(File()), 0600u);
    auto ini = app::TIniFile::Parse(Slurp(File()));
    EXPECT_EQ(ini.ReadString("session", "sessionid"), "keep-me");
    EXPECT_EQ(ini.Keys("window"),
              (std::vector<std::string>{"left", "top", "width", "height", "maximized"}));

    int l, t, w, h;
    bool m;
    ASSERT_TRUE(app::LoadWindowBounds(l, t, w, h, m));
    EXPECT_EQ(l, -20);
    EXPECT_EQ(t, 30);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    EXPECT_TRUE(m);
}

// gtk_init takes the locale from the environment; a Bulgarian one groups
// digits and writes a decimal comma, and the file must not follow it.
TEST_F(SettingsTest, WindowBoundsUnderACommaLocale) {
    vxtest::ScopedLocale locale;
    VX_REQUIRE_COMMA_LOCALE(locale);
    // The numbers are long enough for digit grouping to show: a separator inside 2560000 would
    // make the search for "width=2560000" fail. The newline in the searched text also rules out a
    // decimal part after the number.
    app::SaveWindowBounds(-1920, 1050, 2560000, 1440, false);
    const std::string text = Slurp(File());
    EXPECT_NE(text.find("left=-1920\n"), std::string::npos) << text;
    EXPECT_NE(text.find("width=2560000\n"), std::string::npos) << text;
    int l, t, w, h;
    bool m;
    ASSERT_TRUE(app::LoadWindowBounds(l, t, w, h, m));
    EXPECT_EQ(l, -1920);
    EXPECT_EQ(t, 1050);
    EXPECT_EQ(w, 2560000);
    EXPECT_EQ(h, 1440);
    EXPECT_FALSE(m);
}

TEST_F(SettingsTest, SaveWindowBoundsCreatesTheDirectory) {
    app::SaveWindowBounds(1, 2, 3, 4, false);
    EXPECT_EQ(Slurp(File()), "[window]\nleft=1\ntop=2\nwidth=3\nheight=4\nmaximized=0\n");
}

// On rejection the position becomes 0 and maximized false, even where the file says left=5 or
// maximized=1. Width and height keep what was read, so -3 comes back as -3 and "abc" as 0. A
// caller must therefore look at the result before using the size.
TEST_F(SettingsTest, BoundsWithoutPositiveSizeAreRejected) {
    struct Case {
        const char* window;
        int wantW, wantH;
    } cases[] = {
        {"left=5\ntop=6\nheight=100\n", 0, 100},
        {"left=5\ntop=6\nwidth=0\nheight=100\n", 0, 100},
        {"left=5\ntop=6\nwidth=100\nheight=-3\n", 100, -3},
        {"left=5\ntop=6\nwidth=abc\nheight=100\nmaximized=1\n", 0, 100},
    };
    for (const auto& c : cases) {
        WriteFile(std::string("[window]\n") + c.window);
        int l = 9, t = 9, w = 9, h = 9;
        bool m = true;
        EXPECT_FALSE(app::LoadWindowBounds(l, t, w, h, m)) << c.window;
        EXPECT_EQ(l, 0);
        EXPECT_EQ(t, 0);
        EXPECT_FALSE(m);
        EXPECT_EQ(w, c.wantW);
        EXPECT_EQ(h, c.wantH);
    }
}

TEST_F(SettingsTest, MaximizedReadsByFirstCharacter) {
    struct Case {
        const char* line;
        bool want;
    } cases[] = {{"maximized=0\n", false}, {"maximized=1\n", true}, {"", false}};
    for (const auto& c : cases) {
        WriteFile(std::string("[window]\nwidth=10\nheight=10\n") + c.line);
        int l, t, w, h;
        // Starts as the opposite of the expected value, so a load that never assigned it would
        // fail in each row, including the one without the key.
        bool m = !c.want;
        ASSERT_TRUE(app::LoadWindowBounds(l, t, w, h, m));
        EXPECT_EQ(m, c.want) << c.line;
    }
}

std::vector<std::string> TemporariesIn(const std::string& dir) {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename();
        // rfind with position 0 can only match at the start, which makes it a prefix test. The
        // settings file itself lacks the ".tmp-" part and is not counted.
        if (name.rfind("vandrilex.ini.tmp-", 0) == 0) out.push_back(name);
    }
    return out;
}

// A process killed while it saves leaves its temporary copy, with the session
// in it; the clean-up at start removes every such copy and nothing else, and
// the settings file itself is always whole.
TEST_F(SettingsTest, SavesKilledHalfWayLeaveNoCopiesAfterTheCleanUp) {
    api::TVandrilexClient client("https://example.test");
    client.SetSessionCookie("secret-cookie");
    api::TUserInfo user;
    user.username = std::string(1 << 20, 'u');  // a long write widens the window for the kill
    // One complete save comes before the first kill, so there is a whole session to find however
    // early a child dies.
    app::SaveSession(client, user);
    std::ofstream(Dir() + "/notes.txt") << "mine";

    int leftovers = 0;
    // The delay before the kill moves with the round, to hit different points of a save: 500
    // microseconds in round 0, 597 in round 1, 3410 in round 30, then 507 in round 31 as the
    // remainder wraps. Three leftovers are enough to stop early.
    for (int round = 0; round < 40 && leftovers < 3; ++round) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child never leaves this loop, so it can't run on into the rest of the test; only
            // the kill ends it.
            for (;;) app::SaveSession(client, user);
        }
        ::usleep(static_cast<useconds_t>(500 + round * 97 % 3000));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        // Counted after waitpid, when the child is gone and can't add or rename a file any more.
        leftovers = static_cast<int>(TemporariesIn(Dir()).size());
    }
    // How many copies remain depends on timing, so the number is printed and not asserted.
    std::cout << "temporary files left by killed saves: " << leftovers << "\n";

    app::RemoveStaleSettingsTemporaries();
    EXPECT_TRUE(TemporariesIn(Dir()).empty());
    EXPECT_EQ(Slurp(Dir() + "/notes.txt"), "mine");
    api::TVandrilexClient next("https://example.test");
    api::TUserInfo back;
    ASSERT_TRUE(app::LoadSavedSession(next, back));
    EXPECT_EQ(next.GetSessionCookie(), "secret-cookie");
    // The length, 1048576 bytes, would differ if a half-written file had taken the place of the
    // settings.
    EXPECT_EQ(back.username.size(), user.username.size());
}

}  // namespace

namespace {

TEST_F(SettingsTest, OptionsAreOnUntilTurnedOffAndKeepTheSessionPrivate) {
    EXPECT_TRUE(app::LoadNotificationsOption());
    EXPECT_TRUE(app::LoadSpellCheckOption());
    // Asking for an option returns its default without writing it down.
    EXPECT_FALSE(std::filesystem::exists(File()));

    api::TVandrilexClient client("https://example.test");
    client.SetSessionCookie("keep-me");
    app::SaveSession(client, api::TUserInfo{});
    app::SaveNotificationsOption(false);
    EXPECT_FALSE(app::LoadNotificationsOption());
    EXPECT_TRUE(app::LoadSpellCheckOption());
    // The two options are changed in turn and end up opposite to where they stood, which shows
    // that saving one leaves the other's stored value alone.
    app::SaveSpellCheckOption(false);
    app::SaveNotificationsOption(true);
    EXPECT_TRUE(app::LoadNotificationsOption());
    EXPECT_FALSE(app::LoadSpellCheckOption());

    EXPECT_EQ(ModeOf(File()), 0600u);
    auto ini = app::TIniFile::Parse(Slurp(File()));
    EXPECT_EQ(ini.ReadString("session", "sessionid"), "keep-me");
}

TEST_F(SettingsTest, AnOptionWrittenByHandReadsAsABool) {
    WriteFile("[options]\nnotifications=0\nspellcheck=garbage\n");
    EXPECT_FALSE(app::LoadNotificationsOption());
    // A value that is not a bool gives the default, which is on, and is not taken as off.
    EXPECT_TRUE(app::LoadSpellCheckOption());
}

}  // namespace
