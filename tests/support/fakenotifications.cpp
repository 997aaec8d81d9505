/*
 * Starts a private session bus and answers the desktop notification interface on it from a
 * separate thread. The constructor launches Impl::Run, which connects, registers the object, asks
 * for the bus name and enters a main loop, and then waits until Settle reports the outcome.
 * Incoming calls reach OnCall on that thread, which records notices under the mutex for the test
 * thread to copy. Click and the destructor act by queuing work into the loop's context, and the
 * destructor joins the thread before freeing the loop.
 */
#include "support/fakenotifications.h"

#include <gio/gio.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace vxtest {

namespace {

// GDBus checks calls and replies against this description, so its argument types must agree with
// the format strings in OnCall: Notify takes susssasa{sv}i and returns u.
constexpr const char* kXml =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/>"
    "<arg type='i' direction='in'/><arg type='u' direction='out'/></method>"
    "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
    "<method name='GetServerInformation'><arg type='s' direction='out'/>"
    "<arg type='s' direction='out'/><arg type='s' direction='out'/>"
    "<arg type='s' direction='out'/></method>"
    "<signal name='NotificationClosed'><arg type='u'/><arg type='u'/></signal>"
    "<signal name='ActionInvoked'><arg type='u'/><arg type='s'/></signal>"
    "</interface></node>";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

}  // namespace

bool UsePrivateSessionBus() {
    // The initialiser runs once even if several threads arrive together; later calls return the
    // stored result.
    static const bool up = [] {
        GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
        const char* display = std::getenv("DISPLAY");
        // Copied into a string, because the pointer from getenv may not outlast the change to the
        // environment below.
        const std::string keep = display ? display : "";
        g_test_dbus_up(bus);  // also clears DISPLAY, which the tests still need
        if (!keep.empty()) g_setenv("DISPLAY", keep.c_str(), TRUE);
        // Left running for the process: the client's bus connection is shared.
        return g_test_dbus_get_bus_address(bus) != nullptr;
    }();
    return up;
}

// The mutex guards owned, settled, received and nextId, which connect the two threads. The
// connection and both registration ids are used on the server thread only. Context and loop are
// created before that thread starts and freed after it has been joined.
struct FakeNotificationServer::Impl {
    std::thread thread;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GDBusConnection* connection = nullptr;
    guint object = 0, name = 0;
    mutable std::mutex mutex;
    std::condition_variable cv;
    bool owned = false, settled = false;
    std::vector<Notice> received;
    std::uint32_t nextId = 1;

    static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
                       gpointer data) {
        // Runs on the server thread, inside its main loop, so a client blocked in a call on
        // another thread still gets its answer.
        auto* self = static_cast<Impl*>(data);
        const std::string m = method;
        if (m == "GetCapabilities") {
            const gchar* caps[] = {"actions", "body", nullptr};
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
        } else if (m == "GetServerInformation") {
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(ssss)", "fake", "vandrilex-tests", "1", "1.2"));
        } else if (m == "Notify") {
            const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
            guint32 replaces = 0;
            gint32 timeout = 0;
            GVariantIter* actions = nullptr;
            GVariant* hints = nullptr;
            // The & formats lend strings that belong to params, so they are copied into the
            // notice. The iterator and the hints are ours to release, which happens below.
            g_variant_get(params, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body,
                          &actions, &hints, &timeout);
            Notice n;
            n.Summary = summary;
            n.Body = body;
            const gchar* a = nullptr;
            while (g_variant_iter_next(actions, "&s", &a)) n.Actions.emplace_back(a);
            g_variant_iter_free(actions);
            g_variant_unref(hints);
            {
                // The notice is stored before the reply goes out, so a client that has its id can
                // already find it through Received(). Ids count up from 1, and a call that names
                // an earlier notice to replace gets a new id as well.
                std::lock_guard<std::mutex> lock(self->mutex);
                n.Id = self->nextId++;
                self->received.push_back(n);
            }
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", n.Id));
        } else {
            // CloseNotification ends up here, being the only other method in the description. It
            // gets an empty reply, and the list of received notices stays as it was.
            g_dbus_method_invocation_return_value(invocation, nullptr);
        }
    }

    void Run() {
        // GDBus delivers calls and name events to the context that is the thread's default at
        // registration. Without this they would go to the global context and not to the loop run
        // below.
        g_main_context_push_thread_default(context);
        GError* error = nullptr;
        const gchar* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
        // Opens a connection of its own instead of the process's shared one, so the server is a
        // separate peer from the client under test. The message bus flag performs the bus
        // greeting, without which no name can be owned.
        connection = address ? g_dbus_connection_new_for_address_sync(
                                   address,
                                   static_cast<GDBusConnectionFlags>(
                                       G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                   nullptr, nullptr, &error)
                             : nullptr;
        g_clear_error(&error);
        if (connection) {
            GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
            static const GDBusInterfaceVTable vtable = {OnCall, nullptr, nullptr, {}};
            // Registered before the name is requested, so whoever finds the name owned also finds
            // the object answering. The registration keeps its own reference to the interface, so
            // the parsed description can be released.
            object = g_dbus_connection_register_object(connection, kPath, info->interfaces[0],
                                                       &vtable, this, nullptr, nullptr);
            g_dbus_node_info_unref(info);
            name = g_bus_own_name_on_connection(
                connection, kInterface, G_BUS_NAME_OWNER_FLAGS_NONE,
                [](GDBusConnection*, const gchar*, gpointer data) {
                    static_cast<Impl*>(data)->Settle(true);
                },
                [](GDBusConnection*, const gchar*, gpointer data) {
                    static_cast<Impl*>(data)->Settle(false);
                },
                this, nullptr);
        } else {
            // Reports failure at once, so the constructor does not sit out its timeout. The loop
            // still runs afterwards, which lets the destructor end the thread the same way in
            // either case.
            Settle(false);
        }
        g_main_loop_run(loop);
        // Undoes the setup in reverse: the name goes first, then the object, and the connection is
        // flushed before it closes.
        if (name) g_bus_unown_name(name);
        if (object) g_dbus_connection_unregister_object(connection, object);
        if (connection) {
            g_dbus_connection_flush_sync(connection, nullptr, nullptr);
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        // Runs callbacks the teardown left queued, while the context is still this thread's
        // default.
        while (g_main_context_iteration(context, FALSE)) {
        }
        g_main_context_pop_thread_default(context);
    }

    void Settle(bool isOwned) {
        std::lock_guard<std::mutex> lock(mutex);
        // The first outcome stands: losing the name after having owned it does not turn owned back
        // to false.
        if (settled) return;
        owned = isOwned;
        settled = true;
        cv.notify_all();
    }
};

FakeNotificationServer::FakeNotificationServer() : impl_(std::make_unique<Impl>()) {
    // Without a bus no thread is started; Running() then gives false and Received() an empty list.
    if (!UsePrivateSessionBus()) return;
    impl_->context = g_main_context_new();
    impl_->loop = g_main_loop_new(impl_->context, FALSE);
    impl_->thread = std::thread([this] { impl_->Run(); });
    std::unique_lock<std::mutex> lock(impl_->mutex);
    // The condition also covers an outcome reported before the wait began. After 10 s without one
    // the constructor returns anyway, so a test should check Running().
    impl_->cv.wait_for(lock, std::chrono::seconds(10), [this] { return impl_->settled; });
}

FakeNotificationServer::~FakeNotificationServer() {
    // True when the constructor returned early, in which case there is no loop to stop.
    if (!impl_->thread.joinable()) return;
    // The quit is queued and executed by the loop itself. A direct call could come before the loop
    // has started and be lost.
    g_main_context_invoke(
        impl_->context,
        [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        impl_->loop);
    // Run uses the loop and the context up to its last line, so both may be released only after
    // the join.
    impl_->thread.join();
    g_main_loop_unref(impl_->loop);
    g_main_context_unref(impl_->context);
}

bool FakeNotificationServer::Running() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->owned;
}

std::vector<FakeNotificationServer::Notice> FakeNotificationServer::Received() const {
    // The list is copied under the lock, since the server thread may append to it at any time.
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->received;
}

void FakeNotificationServer::Click(std::uint32_t id) {
    // Carries the arguments to the server thread. The destroy callback passed below deletes it
    // once the queued call is done with, so the lambda must not.
    struct Args {
        Impl* impl;
        std::uint32_t id;
    };
    // Sends from the server thread, so Click returns without waiting for the signals and a test
    // has to wait for their effect. It needs a server that is Running().
    g_main_context_invoke_full(
        impl_->context, G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
            auto* a = static_cast<Args*>(p);
            // With no destination given, the signal goes to every listener on the bus. It precedes
            // the closing signal, so a client that forgets a notification once it closes has
            // already been told of the click.
            g_dbus_connection_emit_signal(a->impl->connection, nullptr, kPath, kInterface,
                                          "ActionInvoked", g_variant_new("(us)", a->id, "default"),
                                          nullptr);
            g_dbus_connection_emit_signal(a->impl->connection, nullptr, kPath, kInterface,
                                          "NotificationClosed", g_variant_new("(uu)", a->id, 2u),
                                          nullptr);
            return G_SOURCE_REMOVE;
        },
        new Args{impl_.get(), id}, [](gpointer p) { delete static_cast<Args*>(p); });
}

}  // namespace vxtest
