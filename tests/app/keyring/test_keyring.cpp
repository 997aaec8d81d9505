// The saved session against a real Secret Service (gnome-keyring-daemon) on a
// private bus. with-keyring runs each suite in the phase that sets up its bus;
// run alone, the suites skip.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "api/client.h"
#include "app/ini.h"
#include "app/settings.h"
#include "support/scopedenv.h"
#include "support/tempdir.h"

namespace {

// An unset variable gives an empty string, which matches none of the phase names, so the tests
// guarded by them skip.
std::string Phase() {
    const char* p = std::getenv("VX_KEYRING_PHASE");
    return p ? p : "";
}

// A macro because GTEST_SKIP returns from the function it stands in, which has to be the test
// itself. It goes before the first use of the keyring.
#define VX_REQUIRE_PHASE(name)                                                            \
    do {                                                                                  \
        if (Phase() != (name)) GTEST_SKIP() << "runs in with-keyring's phase " << (name); \
    } while (0)

// Read back the way any Secret Service client would, to see where the
// session really is.
const SecretSchema* SessionSchema() {
    // Created once and kept for the life of the process. The schema name and the attribute must
    // equal those the app stores under, or the lookup finds nothing.
    static const SecretSchema* schema =
        secret_schema_new("bg.vandrilex.Session", SECRET_SCHEMA_NONE, "settings",
                          SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
    return schema;
}

// The entry is found by the path of the settings file. A failed lookup and an absent entry both
// give nullopt.
std::optional<std::string> KeyringHolds(const std::string& settingsPath) {
    GError* error = nullptr;
    gchar* text = secret_password_lookup_sync(SessionSchema(), nullptr, &error, "settings",
                                              settingsPath.c_str(), nullptr);
    if (error) g_error_free(error);
    if (!text) return std::nullopt;
    std::string s = text;
    // The text belongs to libsecret's allocator, so it is copied first and then released with the
    // matching call.
    secret_password_free(text);
    return s;
}

using Clock = std::chrono::steady_clock;
// A start must never wait on the keyring for long; the real limit is a few
// seconds, this bound only catches a hang.
constexpr auto kNoHang = std::chrono::seconds(20);

// Gives each test its own settings directory and plays program runs on it: Save stands for a
// sign-in and NextStart for a later launch. Each uses a client of its own, so the session can pass
// between them only through the keyring or the file.
class SessionTest : public ::testing::Test {
protected:
    // An empty argument means a directory inside home_, which goes away with the test; AcrossRuns
    // passes one that two processes share.
    explicit SessionTest(std::string config = {})
        : config_(config.empty() ? home_.File("cfg") : std::move(config)) {}

    // The order of these three members matters: config_ may be built from home_, and xdg_ is built
    // from config_.
    vxtest::TempDir home_;
    std::string config_;
    vxtest::ScopedEnv xdg_{"XDG_CONFIG_HOME", config_};

    std::string Dir() const { return config_ + "/vandrilex"; }
    std::string File() const { return Dir() + "/vandrilex.ini"; }
    void WriteFile(const std::string& text) {
        std::filesystem::create_directories(Dir());
        std::ofstream(File(), std::ios::binary) << text;
    }
    std::string FileText() const {
        std::ifstream in(File(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    bool FileHasSession() const {
        return app::TIniFile::Parse(FileText()).SectionExists("session");
    }
    void Save(const std::string& sid, const std::string& name, const std::string& email) {
        api::TVandrilexClient client("https://example.test");
        client.SetSessionCookie(sid);
        api::TUserInfo user;
        user.username = name;
        user.email = email;
        app::SaveSession(client, user);
    }
    // sid is read from the client even when nothing was found, so a test can also check that no
    // stray cookie was set.
    bool NextStart(std::string& sid, api::TUserInfo& user) {
        api::TVandrilexClient client("https://example.test");
        const bool found = app::LoadSavedSession(client, user);
        sid = client.GetSessionCookie();
        return found;
    }
    void ExpectFileSession(const std::string& sid) {
        auto ini = app::TIniFile::Parse(FileText());
        EXPECT_EQ(ini.ReadString("session", "sessionid"), sid) << FileText();
        struct stat st {};
        ASSERT_EQ(::stat(File().c_str(), &st), 0);
        // The file holds the session id in plain text, so only its owner may read or write it.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
};

// ---- no Secret Service: the file as it always was ----

class NoService : public SessionTest {};

TEST_F(NoService, OnABusWithoutTheServiceTheFileKeepsTheSession) {
    VX_REQUIRE_PHASE("none");
    const auto start = Clock::now();
    Save("sid-f", "Мария", "m@x.bg");
    ExpectFileSession("sid-f");
    std::string sid;
    api::TUserInfo user;
    ASSERT_TRUE(NextStart(sid, user));
    EXPECT_EQ(sid, "sid-f");
    EXPECT_EQ(user.username, "Мария");
    EXPECT_TRUE(FileHasSession());  // nowhere to move it
    app::ClearSavedSession();
    EXPECT_FALSE(FileHasSession());
    EXPECT_LT(Clock::now() - start, kNoHang);
}

TEST_F(NoService, WithoutAnyBusTheFileKeepsTheSession) {
    VX_REQUIRE_PHASE("none");
    vxtest::TempDir runtime;
    // Both variables have to change: with no bus address set, GDBus looks for a socket in
    // XDG_RUNTIME_DIR, which now points to an empty directory.
    vxtest::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    vxtest::ScopedEnv run("XDG_RUNTIME_DIR", runtime.Path());
    Save("sid-nobus", "u", "e");
    ExpectFileSession("sid-nobus");
    std::string sid;
    api::TUserInfo user;
    ASSERT_TRUE(NextStart(sid, user));
    EXPECT_EQ(sid, "sid-nobus");
}

// ---- a service that takes the name and never answers ----

class HungService : public SessionTest {
protected:
    void SetUp() override {
        GError* error = nullptr;
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        ASSERT_TRUE(address);
        // A private connection, separate from the shared one of the process, so the filter below
        // swallows only what is sent to the impostor.
        impostor_ = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        ASSERT_TRUE(impostor_) << (error ? error->message : "");
        // Every call to us is swallowed: no reply, no error.
        g_dbus_connection_add_filter(
            impostor_,
            [](GDBusConnection*, GDBusMessage* m, gboolean incoming, gpointer) -> GDBusMessage* {
                // Only incoming method calls are dropped. Replies must pass, or the RequestName
                // call below would itself never finish. A filter that returns null owns the
                // message and has to release it.
                if (incoming &&
                    g_dbus_message_get_message_type(m) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
                    g_object_unref(m);
                    return nullptr;
                }
                return m;
            },
            nullptr, nullptr);
        // The name is requested after the filter is in place, so no early call can slip through
        // and get an answer.
        GVariant* r = g_dbus_connection_call_sync(
            impostor_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.freedesktop.secrets", 4u), nullptr,
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        ASSERT_TRUE(r) << (error ? error->message : "");
        g_variant_unref(r);
    }
    void TearDown() override {
        // Null if SetUp stopped before connecting. Closing the connection also gives the name back
        // to the bus.
        if (impostor_) {
            g_dbus_connection_close_sync(impostor_, nullptr, nullptr);
            g_object_unref(impostor_);
        }
    }
    GDBusConnection* impostor_ = nullptr;
};

// Load, save and clear are timed one by one, so a hang in one is not hidden by the others.
TEST_F(HungService, StartAndSaveDoNotWaitForIt) {
    VX_REQUIRE_PHASE("hung");
    auto start = Clock::now();
    std::string sid;
    api::TUserInfo user;
    EXPECT_FALSE(NextStart(sid, user));
    EXPECT_LT(Clock::now() - start, kNoHang);

    start = Clock::now();
    Save("sid-h", "u", "e");
    EXPECT_LT(Clock::now() - start, kNoHang);
    ExpectFileSession("sid-h");  // the session is not lost

    start = Clock::now();
    app::ClearSavedSession();
    EXPECT_LT(Clock::now() - start, kNoHang);
    // Sign-out has to empty the file even though the keyring part cannot succeed.
    EXPECT_FALSE(FileHasSession());
}

// ---- an unlocked keyring ----

class Keyring : public SessionTest {};

TEST_F(Keyring, SavedSessionIsInTheKeyringAndNotInTheFile) {
    VX_REQUIRE_PHASE("save");
    // Puts another section into the file first, to show that saving the session leaves it alone.
    app::SaveWindowBounds(10, 20, 900, 700, false);
    Save("sid-k", "Мария", "m@x.bg");
    const auto stored = KeyringHolds(app::SettingsFilePath());
    ASSERT_TRUE(stored);
    // Searched rather than compared, since the stored text holds the user's details along with the
    // id.
    EXPECT_NE(stored->find("sid-k"), std::string::npos);
    EXPECT_FALSE(FileHasSession()) << FileText();
    // Looks at the raw text too, so the id cannot hide under another section or key.
    EXPECT_EQ(FileText().find("sid-k"), std::string::npos);
    EXPECT_EQ(app::TIniFile::Parse(FileText()).ReadInteger("window", "width"), 900);

    std::string sid;
    api::TUserInfo user;
    ASSERT_TRUE(NextStart(sid, user));
    EXPECT_EQ(sid, "sid-k");
    EXPECT_EQ(user.username, "Мария");
    EXPECT_EQ(user.email, "m@x.bg");
}

TEST_F(Keyring, ASessionInTheFileMovesToTheKeyring) {
    VX_REQUIRE_PHASE("save");
    WriteFile(
        "[session]\nsessionid=from-file\nusername=Иван\nemail=i@x.bg\n\n"
        "[window]\nwidth=5\nheight=6\n");
    std::string sid;
    api::TUserInfo user;
    ASSERT_TRUE(NextStart(sid, user));
    EXPECT_EQ(sid, "from-file");
    EXPECT_EQ(user.username, "Иван");
    // Moving the session takes out its whole section with the blank line after it and leaves the
    // rest of the file byte for byte.
    EXPECT_EQ(FileText(), "[window]\nwidth=5\nheight=6\n");
    const auto stored = KeyringHolds(app::SettingsFilePath());
    ASSERT_TRUE(stored);
    EXPECT_NE(stored->find("from-file"), std::string::npos);

    // The file has no session any more, so this second start can only get it from the keyring.
    ASSERT_TRUE(NextStart(sid, user));
    EXPECT_EQ(sid, "from-file");
}

TEST_F(Keyring, SignOutRemovesTheSessionFromKeyringAndFile) {
    VX_REQUIRE_PHASE("save");
    Save("sid-out", "u", "e");
    // Written after Save, so keyring and file both hold a session. If sign-out missed either one,
    // the next start would bring a session back.
    WriteFile("[session]\nsessionid=stale\n\n[window]\nwidth=5\nheight=6\n");
    app::ClearSavedSession();
    EXPECT_FALSE(KeyringHolds(app::SettingsFilePath()));
    EXPECT_EQ(FileText(), "[window]\nwidth=5\nheight=6\n");
    std::string sid;
    api::TUserInfo user;
    EXPECT_FALSE(NextStart(sid, user));
    EXPECT_EQ(sid, "");
}

TEST_F(Keyring, TwoSettingsFilesKeepTwoSessions) {
    VX_REQUIRE_PHASE("save");
    Save("sid-a", "a", "a@x");
    vxtest::TempDir other;
    {
        // Another config directory means another settings path and so another keyring entry. At
        // the end of the block the first path applies again, and sid-a must still be there.
        vxtest::ScopedEnv xdg("XDG_CONFIG_HOME", other.Path());
        std::string sid;
        api::TUserInfo user;
        EXPECT_FALSE(NextStart(sid, user));
        Save("sid-b", "b", "b@x");
    }
    std::string sid;
    api::TUserInfo user;
    ASSERT_TRUE(NextStart(sid, user));
    EXPECT_EQ(sid, "sid-a");
    // Signing out under the first path must not touch the entry of the second, which is read next.
    app::ClearSavedSession();
    vxtest::ScopedEnv xdg("XDG_CONFIG_HOME", other.Path());
    ASSERT_TRUE(NextStart(sid, user));
    EXPECT_EQ(sid, "sid-b");
    app::ClearSavedSession();
}

TEST_F(Keyring, DamagedValueUnderOurNameIsNoSavedSession) {
    VX_REQUIRE_PHASE("save");
    // In turn: no JSON at all, JSON that is not an object, an id of the wrong type and an empty
    // id. Each must read as no session and leave the user's name blank.
    for (const char* value : {"not json", "[1,2]", "{\"sessionid\":42}", "{\"sessionid\":\"\"}"}) {
        GError* error = nullptr;
        // Stored with the app's schema and path, so each value replaces the one before and the app
        // finds it as its own entry.
        ASSERT_TRUE(secret_password_store_sync(SessionSchema(), SECRET_COLLECTION_DEFAULT, "test",
                                               value, nullptr, &error, "settings",
                                               app::SettingsFilePath().c_str(), nullptr))
            << (error ? error->message : "");
        std::string sid;
        api::TUserInfo user;
        EXPECT_FALSE(NextStart(sid, user)) << value;
        EXPECT_EQ(sid, "") << value;
        EXPECT_EQ(user.username, "") << value;
    }
    Save("sid-new", "u", "e");  // a fresh sign-in replaces it
    std::string sid;
    api::TUserInfo user;
    ASSERT_TRUE(NextStart(sid, user));
    EXPECT_EQ(sid, "sid-new");
    app::ClearSavedSession();
    EXPECT_FALSE(KeyringHolds(app::SettingsFilePath()));
}

// ---- a second process on the same keyring ----

class AcrossRuns : public SessionTest {
protected:
    // NextStartDir is static because it runs before the base class is built. Without the variable
    // it returns an empty string and the base falls back to a temporary directory.
    AcrossRuns() : SessionTest(NextStartDir()) {}
    static std::string NextStartDir() {
        const char* d = std::getenv("VX_KEYRING_NEXT_START");
        return d ? d : "";
    }
};

TEST_F(AcrossRuns, TheSessionSavedByTheLastRunIsRestored) {
    // The two halves run in separate processes. The save phase leaves the session in place on
    // purpose, and the restore phase reads it and then clears it. Both need the same directory,
    // since the keyring entry is tied to the settings path.
    if (Phase() == "save") {
        Save("sid-next", "Петър", "p@x.bg");
        EXPECT_FALSE(FileHasSession());
        return;
    }
    VX_REQUIRE_PHASE("restore");
    std::string sid;
    api::TUserInfo user;
    ASSERT_TRUE(NextStart(sid, user));
    EXPECT_EQ(sid, "sid-next");
    EXPECT_EQ(user.username, "Петър");
    EXPECT_EQ(user.email, "p@x.bg");
    EXPECT_FALSE(FileHasSession());
    app::ClearSavedSession();
}

// ---- a keyring that is locked while the program runs ----

class LockedKeyring : public SessionTest {
protected:
    // Locking needs no prompt; unlocking would.
    static void LockEverything() {
        GError* error = nullptr;
        // The flag makes libsecret load the collections along with the service; without it the
        // list below would be null.
        SecretService* service =
            secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
        ASSERT_TRUE(service) << (error ? error->message : "");
        GList* collections = secret_service_get_collections(service);
        ASSERT_TRUE(collections);
        secret_service_lock_sync(service, collections, nullptr, nullptr, &error);
        ASSERT_FALSE(error) << error->message;
        // Checks the lock itself, since the test would mean little if a collection had stayed
        // open.
        for (GList* l = collections; l; l = l->next)
            EXPECT_TRUE(secret_collection_get_locked(SECRET_COLLECTION(l->data)));
        // The caller owns the list and a reference to each collection in it.
        g_list_free_full(collections, g_object_unref);
        g_object_unref(service);
    }
};

TEST_F(LockedKeyring, StartsWithoutSessionAndKeepsTheNextOneInTheFile) {
    VX_REQUIRE_PHASE("locked");
    Save("sid-before", "u", "e");
    // Proves that the entry was there before locking, so the failed start below is due to the lock
    // and not to a failed save.
    ASSERT_TRUE(KeyringHolds(app::SettingsFilePath()));
    LockEverything();

    auto start = Clock::now();
    std::string sid;
    api::TUserInfo user;
    EXPECT_FALSE(NextStart(sid, user));  // as without a saved session, no prompt
    EXPECT_EQ(sid, "");
    EXPECT_EQ(user.username, "");
    EXPECT_LT(Clock::now() - start, kNoHang);

    start = Clock::now();
    Save("sid-after", "u", "e");
    EXPECT_LT(Clock::now() - start, kNoHang);
    ExpectFileSession("sid-after");
    // The older sid-before is still behind the lock, so the session has to come from the file.
    ASSERT_TRUE(NextStart(sid, user));
    EXPECT_EQ(sid, "sid-after");

    start = Clock::now();
    app::ClearSavedSession();
    EXPECT_LT(Clock::now() - start, kNoHang);
    EXPECT_FALSE(FileHasSession());
}

}  // namespace
