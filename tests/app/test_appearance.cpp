// The look: the choice's words, its place in the settings file, the light
// theme beside the dark one, and following the desktop's preference through
// a fake Settings portal on a private session bus.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/appearance.h"
#include "app/desktopscheme.h"
#include "app/settings.h"
#include "support/scopedenv.h"
#include "support/tempdir.h"

namespace {

using app::TAppearance;
using app::TColorScheme;

// Both directories lie under VX_BINARY_DIR, which the build supplies. The light path is the dark
// one with "-light" added, the pairing that LightThemeDir is tested on below.
const std::string kDark = std::string(VX_BINARY_DIR) + "/theme";
const std::string kLight = std::string(VX_BINARY_DIR) + "/theme-light";

TEST(Appearance, WordsOfTheChoices) {
    const struct {
        const char* word;
        TAppearance choice;
    } cases[] = {{"dark", TAppearance::Dark},
                 {"light", TAppearance::Light},
                 {"system", TAppearance::System}};
    // Each pair is checked in both directions, so a choice saved as its word is read back as the
    // same choice.
    for (const auto& c : cases) {
        EXPECT_EQ(app::AppearanceFromWord(c.word), c.choice) << c.word;
        EXPECT_STREQ(app::AppearanceWord(c.choice), c.word);
    }
    // A missing key and words of another version keep the dark look.
    for (const char* other : {"", "Light", "sepia", " light"})
        EXPECT_EQ(app::AppearanceFromWord(other), TAppearance::Dark) << other;
}

TEST(Appearance, DesktopValuesAndThemeNames) {
    EXPECT_EQ(app::ColorSchemeFromPortal(0), TColorScheme::NoPreference);
    EXPECT_EQ(app::ColorSchemeFromPortal(1), TColorScheme::Dark);
    EXPECT_EQ(app::ColorSchemeFromPortal(2), TColorScheme::Light);
    // A value beyond the known ones counts as no preference rather than as an error.
    EXPECT_EQ(app::ColorSchemeFromPortal(3), TColorScheme::NoPreference);
    // The name must end in "-dark", in upper or lower case, and nothing needs to stand before the
    // hyphen.
    for (const char* dark : {"Adwaita-dark", "Yaru-Dark", "Arc-DARK", "-dark"})
        EXPECT_TRUE(app::ThemeNameIsDark(dark)) << dark;
    // "dark" and "Darkroom" lack the hyphen, and in "Breeze-dark-blue" the word is not at the end,
    // so none of them counts as dark.
    for (const char* light : {"Adwaita", "", "dark", "Darkroom", "Breeze-dark-blue"})
        EXPECT_FALSE(app::ThemeNameIsDark(light)) << light;
    // The second argument is the fallback. It decides when the scheme is NoPreference; an explicit
    // Dark or Light wins even when the fallback says the opposite, as these first two checks show.
    EXPECT_TRUE(app::SchemeIsDark(TColorScheme::Dark, false));
    EXPECT_FALSE(app::SchemeIsDark(TColorScheme::Light, true));
    EXPECT_TRUE(app::SchemeIsDark(TColorScheme::NoPreference, true));
    EXPECT_FALSE(app::SchemeIsDark(TColorScheme::NoPreference, false));
}

TEST(Appearance, TheLightThemeLiesBesideTheDarkOne) {
    EXPECT_EQ(app::LightThemeDir(kDark), kLight);
    // A trailing slash must not become part of the name: "theme/" still leads to "theme-light",
    // not to "theme/-light".
    EXPECT_EQ(app::LightThemeDir(kDark + "/"), kLight);
    vxtest::TempDir tmp;
    // The light directory has to exist to be returned. The fresh temporary directory holds none,
    // so the answer is an empty string, as it is for an empty dark path.
    EXPECT_EQ(app::LightThemeDir(tmp.File("theme")), "") << "no theme-light beside it";
    EXPECT_EQ(app::LightThemeDir(""), "");
    // Without the light theme the dark one is shown whatever the choice.
    app::TAppearanceControl look;
    look.Begin(tmp.File("theme"), TAppearance::Light);
    // The wish and the theme shown are separate: WantsDark still reports the light choice while
    // ThemeDir falls back to the dark directory.
    EXPECT_FALSE(look.WantsDark());
    EXPECT_EQ(look.ThemeDir(), tmp.File("theme"));
}

TEST(Appearance, TheChoiceSurvivesARestart) {
    vxtest::TempDir config;
    // Settings are looked up under XDG_CONFIG_HOME, so pointing it at a temporary directory keeps
    // the test away from the user's own file and starts it without one.
    vxtest::ScopedEnv xdg("XDG_CONFIG_HOME", config.Path());
    EXPECT_EQ(app::LoadAppearance(), "") << "no file yet";
    // The bounds are written first so that saving the appearance later has other content in the
    // same file to preserve.
    app::SaveWindowBounds(10, 20, 800, 600, false);

    std::vector<std::string> switched;
    {
        // The inner scope ends this control before the file is read again, as a program exit
        // would. Only what reached the disk can carry the choice over.
        app::TAppearanceControl look;
        look.Switch = [&](const std::string& dir) {
            switched.push_back(dir);
            return true;
        };
        // No word is stored yet, so the empty string maps to Dark and the control begins with the
        // dark theme.
        look.Begin(kDark, app::AppearanceFromWord(app::LoadAppearance()));
        EXPECT_EQ(look.ThemeDir(), kDark);
        look.Choose(TAppearance::Light);
        look.Choose(TAppearance::Light);  // no second switch to the theme shown
    }
    // One entry proves two things: Begin did not call Switch for the theme it starts with, and the
    // repeated Choose made no call.
    EXPECT_EQ(switched, std::vector<std::string>{kLight});
    EXPECT_EQ(app::LoadAppearance(), "light");

    // The next start opens in the light theme; the window's place stayed beside it.
    app::TAppearanceControl next;
    next.Begin(kDark, app::AppearanceFromWord(app::LoadAppearance()));
    EXPECT_EQ(next.Choice(), TAppearance::Light);
    EXPECT_EQ(next.ThemeDir(), kLight);
    int l, t, w, h;
    bool max;
    // ASSERT rather than EXPECT, because the variables are uninitialised until the load succeeds.
    // The width of 800 saved at the start must have survived the writing of "light".
    ASSERT_TRUE(app::LoadWindowBounds(l, t, w, h, max));
    EXPECT_EQ(w, 800);
}

TEST(Appearance, AnUnwritableSettingsFileStillSwitches) {
    vxtest::TempDir config;
    // A regular file stands where the configuration directory is expected, so no settings file can
    // be created beneath it. This fails for root too, unlike a test based on permissions.
    std::ofstream(config.File("file")) << "x";
    vxtest::ScopedEnv xdg("XDG_CONFIG_HOME", config.File("file"));  // not a directory
    app::TAppearanceControl look;
    int switches = 0;
    // The counter is raised before the comparison, so the callback returns true on each call while
    // recording how many there were.
    look.Switch = [&](const std::string&) { return ++switches > 0; };
    look.Begin(kDark, TAppearance::Dark);
    look.Choose(TAppearance::Light);
    // The failed save must neither stop the switch nor throw, and the load afterwards finds
    // nothing stored.
    EXPECT_EQ(switches, 1);
    EXPECT_EQ(app::LoadAppearance(), "");
}

// ---- the desktop's preference over D-Bus ----

constexpr const char* kPortalXml =
    "<node><interface name='org.freedesktop.portal.Settings'>"
    "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='v' direction='out'/></method>"
    "%s"
    "<signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>"
    "</interface></node>";
// Put into the %s of kPortalXml when the fake is to offer ReadOne. Without it the interface has
// Read alone, like an older portal.
constexpr const char* kReadOneXml =
    "<method name='ReadOne'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='v' direction='out'/></method>";

// org.freedesktop.portal.Desktop on the test bus, serving its Settings on a
// thread of its own (the client's calls block the test's thread).
class FakePortal {
public:
    // Blocks until Run has reported through the promise, so Ok() is final once the constructor
    // returns. The future also makes the conn_ and loop_ set on the portal thread visible to the
    // test's thread.
    FakePortal(unsigned scheme, bool hasReadOne) : scheme_(scheme), hasReadOne_(hasReadOne) {
        std::promise<bool> ready;
        std::future<bool> up = ready.get_future();
        thread_ = std::thread([this, &ready] { Run(ready); });
        ok_ = up.get();
    }
    // loop_ is null when start-up failed; Run then ends by itself and there is nothing to quit.
    // The join is needed in both cases, since destroying a joinable std::thread terminates the
    // program.
    ~FakePortal() {
        if (loop_) g_main_loop_quit(loop_);
        thread_.join();
    }
    // The running thread and the registered D-Bus object both hold this object's address, so it
    // must not be copied.
    FakePortal(const FakePortal&) = delete;
    FakePortal& operator=(const FakePortal&) = delete;

    bool Ok() const { return ok_; }
    // Counts the calls that reached Call, refused ones included, so zero means the client asked
    // for nothing at all.
    int Reads() const { return reads_; }
    // The desktop changes its preference: the portal says so to everyone.
    void Change(const char* ns, const char* key, unsigned scheme) {
        // Stored before the signal goes out, so a client that reacts by reading again gets the new
        // value. It is stored whatever the namespace and key are.
        scheme_ = scheme;
        g_dbus_connection_emit_signal(conn_, nullptr, "/org/freedesktop/portal/desktop",
                                      "org.freedesktop.portal.Settings", "SettingChanged",
                                      g_variant_new("(ssv)", ns, key, g_variant_new_uint32(scheme)),
                                      nullptr);
        // Emitting only queues the message; the flush sends it to the bus before Change returns,
        // so the test can start waiting at once.
        g_dbus_connection_flush_sync(conn_, nullptr, nullptr);
    }

private:
    // The body of the portal thread: connect, register the object, take the name, report, then
    // serve calls until the destructor quits the loop. Each step runs only if the one before
    // succeeded, and the clean-up at the end covers whatever was reached.
    void Run(std::promise<bool>& ready) {
        GMainContext* ctx = g_main_context_new();
        // GDBus delivers calls to the main context that is the thread's default when the object is
        // registered. With its own context they run here, even while the test's thread is blocked
        // in a synchronous call.
        g_main_context_push_thread_default(ctx);
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        // A connection of its own, not the process-wide one from g_bus_get, so that client and
        // portal meet as separate peers and closing this one does not disturb the client.
        conn_ = address ? g_dbus_connection_new_for_address_sync(
                              address,
                              GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                              nullptr, nullptr, nullptr)
                        : nullptr;
        g_free(address);
        bool ok = conn_ != nullptr;
        GDBusNodeInfo* node = nullptr;
        if (ok) {
            // GDBus itself rejects methods absent from this description. With hasReadOne_ false a
            // ReadOne call gets an error without reaching Call and is not counted in reads_.
            gchar* xml = g_strdup_printf(kPortalXml, hasReadOne_ ? kReadOneXml : "");
            node = g_dbus_node_info_new_for_xml(xml, nullptr);
            g_free(xml);
            static const GDBusInterfaceVTable vtable = {&FakePortal::Call, nullptr, nullptr, {}};
            // Registration returns 0 on failure. The "this" passed here comes back as the data
            // argument of Call.
            ok = node && g_dbus_connection_register_object(conn_, "/org/freedesktop/portal/desktop",
                                                           node->interfaces[0], &vtable, this,
                                                           nullptr, nullptr) != 0;
        }
        // The name is requested after the object is registered, so a client that finds the
        // portal's name also finds its Settings.
        if (ok) {
            GVariant* reply = g_dbus_connection_call_sync(
                conn_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u),
                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            // Stays 0 if the call fails or times out, which the test below treats like any reply
            // other than 1: the fake is not ready.
            guint32 result = 0;
            if (reply) {
                g_variant_get(reply, "(u)", &result);
                g_variant_unref(reply);
            }
            ok = result == 1;  // the primary owner
        }
        if (ok) loop_ = g_main_loop_new(ctx, FALSE);
        // Must come after loop_ is assigned, because the constructor returns on this value and the
        // destructor then reads loop_.
        ready.set_value(ok);
        if (loop_) g_main_loop_run(loop_);
        if (loop_) g_main_loop_unref(loop_);
        if (node) g_dbus_node_info_unref(node);
        if (conn_) {
            // Leaving the bus gives up the name. Tests that create one portal after another rely
            // on this, since the next one must become primary owner.
            g_dbus_connection_close_sync(conn_, nullptr, nullptr);
            g_object_unref(conn_);
        }
        g_main_context_pop_thread_default(ctx);
        g_main_context_unref(ctx);
    }

    // Serves both Read and ReadOne on the portal thread. It is static because GDBus expects a
    // plain C callback.
    static void Call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                     const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                     gpointer data) {
        auto* self = static_cast<FakePortal*>(data);
        ++self->reads_;
        const gchar* ns = nullptr;
        const gchar* key = nullptr;
        // The "&s" format lends pointers into parameters instead of copying, so ns and key must
        // not be freed.
        g_variant_get(parameters, "(&s&s)", &ns, &key);
        if (std::string(ns) != "org.freedesktop.appearance" || std::string(key) != "color-scheme") {
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.portal.Error.NotFound", "no such setting");
            return;
        }
        // For scheme 2, ReadOne answers (<uint32 2>) and Read answers (<<uint32 2>>). The new
        // values are floating references taken over by the container or the reply, so there is
        // nothing to unref.
        GVariant* value = g_variant_new_uint32(self->scheme_);
        // Read answers in one variant more than ReadOne.
        if (std::string(method) == "Read") value = g_variant_new_variant(value);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    }

    // Atomic, like reads_, because the test's thread and the portal thread both use it while calls
    // are served.
    std::atomic<unsigned> scheme_;
    bool hasReadOne_;
    std::atomic<int> reads_{0};
    bool ok_ = false;
    GDBusConnection* conn_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
};

// Runs the test thread's main loop until pred holds or ms passed.
bool PumpUntil(const std::function<bool()>& pred, int ms = 2000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The iteration does not block, so the deadline is checked about every 2 ms even when no event
    // arrives. Signals for the test's thread are dispatched here and nowhere else in these tests'
    // own code.
    while (!pred() && std::chrono::steady_clock::now() < end)
        g_main_context_iteration(nullptr, FALSE),
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Evaluated once more, so a condition met by the very last iteration still counts.
    return pred();
}

// A private session bus for the suite (dbus-daemon from the dbus package).
class DesktopPreference : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gchar* daemon = g_find_program_in_path("dbus-daemon");
        // bus_ stays null without the daemon, and SetUp then skips each test instead of failing
        // it.
        if (!daemon) return;
        g_free(daemon);
        bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        // Starts the daemon and sets DBUS_SESSION_BUS_ADDRESS, through which both the fake portal
        // and the code under test find this bus.
        g_test_dbus_up(bus_);
    }
    static void TearDownTestSuite() {
        if (!bus_) return;
        g_test_dbus_down(bus_);
        g_object_unref(bus_);
        bus_ = nullptr;
    }
    void SetUp() override {
        if (!bus_) GTEST_SKIP() << "dbus-daemon is not installed";
    }

    // The control following the desktop, with the theme switches it makes.
    std::unique_ptr<app::TAppearanceControl> Following() {
        auto look = std::make_unique<app::TAppearanceControl>();
        // The callback refers to the fixture, so the returned control must be gone before the
        // fixture is.
        look->Switch = [this](const std::string& dir) {
            switched_.push_back(dir);
            return true;
        };
        // Replaces saving with nothing, so these tests leave no settings file behind. Both
        // callbacks are set before Begin, ahead of any use.
        look->Save = [](TAppearance) {};
        look->Begin(kDark, TAppearance::System);
        look->AttachToolkit();
        return look;
    }

    // Shared by the whole suite, while switched_ starts empty for each test because gtest builds a
    // new fixture object every time.
    static GTestDBus* bus_;
    std::vector<std::string> switched_;
};
GTestDBus* DesktopPreference::bus_ = nullptr;

TEST_F(DesktopPreference, TheFirstThemeIsTheOneThePortalAsksFor) {
    const struct {
        unsigned value;
        bool readOne;
        std::string theme;
    } cases[] = {
        {2, true, kLight},   // prefers light
        {1, true, kDark},    // prefers dark
        {2, false, kLight},  // an older portal: only Read, its value wrapped once more
        {0, true, kLight},   // no preference: the toolkit's word, light without one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + (c.readOne ? " ReadOne" : " Read"));
        // Made anew for each case and destroyed after look, which is declared later, so the
        // control never outlives its portal.
        FakePortal portal(c.value, c.readOne);
        ASSERT_TRUE(portal.Ok());
        app::TAppearanceControl look;
        look.Begin(kDark, TAppearance::System);
        // Also holds for value 0: "no preference" is still an answer, even though the toolkit then
        // picks the theme.
        EXPECT_TRUE(look.Desktop().PortalAnswered());
        EXPECT_EQ(look.ThemeDir(), c.theme);
        EXPECT_FALSE(look.MayPresetToolkitVariant())
            << "the toolkit's own preference is read first";
    }
}

TEST_F(DesktopPreference, AChangeOnTheDesktopIsFollowedWhileTheProgramRuns) {
    FakePortal portal(1, true);
    ASSERT_TRUE(portal.Ok());
    auto look = Following();
    EXPECT_TRUE(switched_.empty()) << "already dark";

    portal.Change("org.freedesktop.appearance", "color-scheme", 2);
    ASSERT_TRUE(PumpUntil([&] { return switched_.size() == 1; }));
    EXPECT_EQ(switched_.back(), kLight);

    // Other settings and other namespaces change nothing.
    portal.Change("org.gnome.desktop.interface", "color-scheme", 1);
    // Both calls also set the fake's stored scheme to 1. A control that read the portal again on
    // any signal would find dark there and switch, which the count below would show.
    portal.Change("org.freedesktop.appearance", "accent-color", 1);
    // The condition never holds, so this runs the loop for the full 200 ms. Only elapsed time can
    // show that nothing happened.
    PumpUntil([] { return false; }, 200);
    EXPECT_EQ(switched_.size(), 1u);

    portal.Change("org.freedesktop.appearance", "color-scheme", 1);
    ASSERT_TRUE(PumpUntil([&] { return switched_.size() == 2; }));
    EXPECT_EQ(switched_.back(), kDark);
}

TEST_F(DesktopPreference, AFixedChoiceIgnoresTheDesktop) {
    FakePortal portal(1, true);
    ASSERT_TRUE(portal.Ok());
    app::TAppearanceControl look;
    look.Switch = [this](const std::string& dir) {
        switched_.push_back(dir);
        return true;
    };
    look.Save = [](TAppearance) {};
    look.Begin(kDark, TAppearance::Light);
    look.AttachToolkit();
    EXPECT_EQ(portal.Reads(), 0) << "the portal is not asked";
    EXPECT_EQ(look.ThemeDir(), kLight);
    // Choosing to follow the desktop asks it then, and follows it from then on.
    look.Choose(TAppearance::System);
    // No main loop ran since Choose, so the portal was asked and the theme switched inside that
    // call. The portal prefers dark, and light was shown until then.
    EXPECT_EQ(switched_, std::vector<std::string>{kDark});
    portal.Change("org.freedesktop.appearance", "color-scheme", 2);
    ASSERT_TRUE(PumpUntil([&] { return switched_.size() == 2; }));
    EXPECT_EQ(switched_.back(), kLight);
}

TEST_F(DesktopPreference, WithoutAPortalTheToolkitDecides) {
    // The bus runs but nobody owns the portal's name: an answer at once, not a wait.
    const auto start = std::chrono::steady_clock::now();
    app::TAppearanceControl look;
    look.Begin(kDark, TAppearance::System);
    // Bounds the time Begin may hold up the program's start when no portal exists.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_FALSE(look.Desktop().PortalAnswered());
    EXPECT_FALSE(look.MayPresetToolkitVariant()) << "the toolkit's own preference is read first";
    // No toolkit here either: no dark preference, so the light theme.
    EXPECT_EQ(look.ThemeDir(), kLight);
}

TEST_F(DesktopPreference, WithoutASessionBusNothingIsStarted) {
    // The suite's own bus is still running, so its address has to be hidden. XDG_RUNTIME_DIR goes
    // as well, because GDBus otherwise looks for a socket named "bus" there.
    vxtest::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    vxtest::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    vxtest::ScopedEnv display("DISPLAY", std::nullopt);  // no autolaunch through X11 either
    app::TDesktopScheme desktop;
    desktop.Connect(1000);
    EXPECT_FALSE(desktop.PortalAnswered());
    EXPECT_EQ(desktop.PortalScheme(), TColorScheme::NoPreference);
}

}  // namespace
