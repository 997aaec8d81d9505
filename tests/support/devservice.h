// Runs the stand-in service (devservice/devservice.py) for a test: starts it
// on a free loopback port with a fresh state directory, waits for its ready
// line and stops it with SIGTERM on destruction. Control calls go to its
// /__control endpoints over TLS with its own CA.
#pragma once

#include <sys/types.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/tempdir.h"

namespace vxtest {

// A loopback TCP port that nothing listened on a moment ago (bound, then
// closed), for "connection refused" tests.
int UnusedLoopbackPort();

class DevService {
public:
    // Extra arguments (for example {"--scenario", "no_csrf"}) follow the
    // standard ones. Throws std::runtime_error when the service is not ready
    // within 20 s, with the tail of its stderr.
    explicit DevService(std::vector<std::string> extraArgs = {});
    ~DevService();
    DevService(const DevService&) = delete;
    DevService& operator=(const DevService&) = delete;

    // One service for the whole test program, started on first use. Call
    // Reset() at the start of each test that changes its state.
    static DevService& Shared();

    // "https://127.0.0.1:PORT", no trailing "/".
    const std::string& Url() const { return url_; }
    int Port() const { return port_; }
    const std::string& StateDir() const { return stateDir_; }
    std::string CaFile() const { return stateDir_ + "/ca.pem"; }
    // A CA that did not sign the service's certificate.
    std::string WrongCaFile() const { return stateDir_ + "/wrong-ca.pem"; }

    // POST /__control/reset: seed data back, scenarios off, request log empty.
    void Reset();
    // Switches a scenario; argsJson is a JSON object text or empty.
    void Scenario(const std::string& name, bool on = true, const std::string& argsJson = "");
    // GET /__control/state, parsed.
    nlohmann::json State();
    // POST /__control/device {"code", "status"}.
    void Device(const std::string& code, const std::string& status);
    // POST /__control/session: a signed-in session for email; its sessionid.
    std::string NewSession(const std::string& email = "demo@vandrilex.test",
                           bool mfaPending = false);

    // Any control call; throws std::runtime_error unless the status is 2xx.
    // Returns the reply body.
    std::string Control(const std::string& method, const std::string& path,
                        const std::string& jsonBody = "");

private:
    void Stop();

    std::unique_ptr<TempDir> dir_;
    std::string stateDir_;
    std::string url_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace vxtest
