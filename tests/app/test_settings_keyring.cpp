// The saved session with a keyring beside the settings file: where each
// operation puts it, the move out of the file, and what a refusing keyring
// leaves behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "api/client.h"
#include "app/ini.h"
#include "app/settings.h"
#include "fakesecretstore.h"
#include "support/scopedenv.h"
#include "support/tempdir.h"

namespace {

class KeyringSettingsTest : public ::testing::Test {
protected:
    // Stands in for the desktop keyring. Tests set available to false to make it refuse, and look
    // into items, keyed by the settings file path, to see what was stored.
    vxtest::FakeSecretStore keyring_;
    vxtest::TempDir home_;
    vxtest::ScopedEnv xdg_{"XDG_CONFIG_HOME", home_.File("cfg")};

    std::string Dir() const { return home_.File("cfg") + "/vandrilex"; }
    std::string File() const { return Dir() + "/vandrilex.ini"; }
    void WriteFile(const std::string& text) {
        std::filesystem::create_directories(Dir());
        std::ofstream(File(), std::ios::binary) << text;
    }
    std::string Slurp() const {
        std::ifstream in(File(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // An absent file reads as "" and so counts as having no session.
    bool FileHasSession() const { return app::TIniFile::Parse(Slurp()).SectionExists("session"); }
    // Uses a client of its own, so the saved values reach later steps only through the keyring or
    // the file.
    void Save(const std::string& sid, const std::string& name, const std::string& email) {
        api::TVandrilexClient client("https://example.test");
        client.SetSessionCookie(sid);
        api::TUserInfo user;
        user.username = name;
        user.email = email;
        app::SaveSession(client, user);
    }
    // What a fresh start of the sign-in window would find.
    bool NextStart(std::string& sid, api::TUserInfo& user) {
        // The new client has no cookie, so sid shows what storage gave. It is overwritten on
        // failure too, and then becomes empty.
        api::TVandrilexClient client("https://example.test");
        const bool found = app::LoadSavedSession(client, user);
        sid = client.GetSessionCookie();
        return found;
    }
};

TEST_F(KeyringSettingsTest, SaveGoesToTheKeyringAndTheFileKeepsOnlyTheWindow) {
    // The file starts with an older session, so the save has to remove that one as well as store
    // the new one; otherwise two different ids would remain.
    WriteFile("[session]\nsessionid=old\nusername=u\nemail=e\n\n[window]\nwidth=900\nheight=700\n");
    Save("sid-1", "Мария", "m@x.bg");
    EXPECT_FALSE(FileHasSession()) << Slurp();
    EXPECT_EQ(app::TIniFile::Parse(Slurp()).ReadInteger("window", "width"), 900);
    // The count comes first because operator[] on a map inserts a blank item when the key is
    // missing.
    ASSERT_EQ(keyring_.items.count(app::SettingsFilePath()), 1u);
    EXPECT_EQ(keyring_.items[app::SettingsFilePath()].sessionid, "sid-1");

    std::string sid;
    api::TUserInfo user;
    ASSERT_TRUE(NextStart(sid, user));
    EXPECT_EQ(sid, "sid-1");
    EXPECT_EQ(user.username, "Мария");
    EXPECT_EQ(user.email, "m@x.bg");
    EXPECT_FALSE(user.authenticated);
}

// With the session in the keyring and no old one to remove, the file has nothing to hold, so not
// even its directory is made.
TEST_F(KeyringSettingsTest, SaveWithoutAFileCreatesNone) {
    Save("sid-1", "u", "e");
    EXPECT_FALSE(std::filesystem::exists(home_.File("cfg")));
}

TEST_F(KeyringSettingsTest, AFileSessionMovesToTheKeyringAtTheNextStart) {
    WriteFile(
        "[session]\nsessionid=from-file\nusername=Иван\nemail=i@x.bg\n\n[window]\nwidth=5\nheight="
        "6\n");
    std::string sid;
    api::TUserInfo user;
    ASSERT_TRUE(NextStart(sid, user));
    EXPECT_EQ(sid, "from-file");
    EXPECT_EQ(user.username, "Иван");
    // The first start returns the session and also moves it, leaving just the window section. The
    // second start below can then only succeed from the keyring.
    EXPECT_EQ(Slurp(), "[window]\nwidth=5\nheight=6\n");
    EXPECT_EQ(keyring_.items[app::SettingsFilePath()].email, "i@x.bg");

    ASSERT_TRUE(NextStart(sid, user));  // and the start after that reads the keyring
    EXPECT_EQ(sid, "from-file");
}

TEST_F(KeyringSettingsTest, AFileSessionStaysWhenTheKeyringRefusesIt) {
    keyring_.available = false;
    WriteFile("[session]\nsessionid=from-file\nusername=u\nemail=e\n");
    std::string sid;
    api::TUserInfo user;
    ASSERT_TRUE(NextStart(sid, user));
    EXPECT_EQ(sid, "from-file");
    // The session is removed from the file only once the keyring has taken it; dropping it here
    // would lose the sign-in at the next start.
    EXPECT_TRUE(FileHasSession());
}

TEST_F(KeyringSettingsTest, SignOutRemovesTheSessionFromBoth) {
    Save("in-keyring", "u", "e");
    // Written after Save, because a save into the keyring takes the session section out of the
    // file. The two ids differ, so a leftover in either place would show up in NextStart.
    WriteFile("[session]\nsessionid=in-file\n\n[window]\nwidth=5\nheight=6\n");
    app::ClearSavedSession();
    EXPECT_TRUE(keyring_.items.empty());
    EXPECT_EQ(Slurp(), "[window]\nwidth=5\nheight=6\n");
    std::string sid;
    api::TUserInfo user;
    EXPECT_FALSE(NextStart(sid, user));
    EXPECT_EQ(sid, "");
}

TEST_F(KeyringSettingsTest, UnavailableKeyringMeansTheFileAsBefore) {
    keyring_.available = false;
    Save("sid-f", "u", "e@x");
    struct stat st {};
    ASSERT_EQ(::stat(File().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The layout is the same as without any keyring, and the items check below shows that nothing
    // was stored in both places.
    EXPECT_EQ(Slurp(), "[session]\nsessionid=sid-f\nusername=u\nemail=e@x\n");
    EXPECT_TRUE(keyring_.items.empty());
    app::ClearSavedSession();
    EXPECT_FALSE(FileHasSession());
}

// A keyring that is locked at start (it holds the session but will not give
// it) is the same as no saved session: sign-in starts from the form.
TEST_F(KeyringSettingsTest, LockedKeyringAtStartIsNoSavedSession) {
    Save("sid-k", "u", "e");
    // Switched off after the save, so the item is still there but can't be read. That save left no
    // session in the file, so there is nothing to fall back on.
    keyring_.available = false;
    std::string sid;
    api::TUserInfo user;
    EXPECT_FALSE(NextStart(sid, user));
    EXPECT_EQ(sid, "");
    EXPECT_EQ(user.username, "");
}

TEST_F(KeyringSettingsTest, EmptySessionInTheKeyringIsNoSession) {
    // The name and email are saved along with the empty id, and the load must not hand them out
    // when it reports no session.
    Save("", "u", "e");
    std::string sid;
    api::TUserInfo user;
    EXPECT_FALSE(NextStart(sid, user));
    EXPECT_EQ(user.username, "");
}

}  // namespace
