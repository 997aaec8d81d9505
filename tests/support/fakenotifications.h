// A desktop notification server for tests: a private session bus for the
// whole test binary (started on first use, before anything else in the
// process reaches a session bus) and a server owning
// org.freedesktop.Notifications on it, run on a thread of its own so that
// the client's blocking calls from the GUI thread are answered.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vxtest {

// Starts the private bus once (DBUS_SESSION_BUS_ADDRESS points at it; the
// display stays set); false when no dbus-daemon could be started.
bool UsePrivateSessionBus();

class FakeNotificationServer {
public:
    struct Notice {
        std::uint32_t Id = 0;
        std::string Summary, Body;
        std::vector<std::string> Actions;  // key, label, key, label…
    };

    FakeNotificationServer();  // owns the name once Running()
    ~FakeNotificationServer();
    FakeNotificationServer(const FakeNotificationServer&) = delete;
    FakeNotificationServer& operator=(const FakeNotificationServer&) = delete;

    bool Running() const;
    std::vector<Notice> Received() const;
    // The user clicks the notification's body (its "default" action).
    void Click(std::uint32_t id);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace vxtest
