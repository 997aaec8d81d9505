#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "e2e/driver.h"
#include "support/devservice.h"
#include "support/tempdir.h"

namespace e2e {

std::string ProgramPath() {
    return std::string(VX_BINARY_DIR) + "/vandrilex";
}

std::string WhyNotDrivable() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return "no display";
    if (access(ProgramPath().c_str(), X_OK) != 0) return "vandrilex not built";
    if (Sh("command -v xdotool").empty()) return "xdotool not installed";
    if (!InitDisplay()) return "the display cannot be read";
    return {};
}

// Paths must match whole: asking for /api/chats/ does not count a request for /api/chats/7.
int Requests(vxtest::DevService& svc, const std::string& method, const std::string& path) {
    int n = 0;
    const nlohmann::json state = svc.State();
    for (const auto& r : state["requests"])
        if (r.value("method", "") == method && r.value("path", "") == path) ++n;
    return n;
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

Session::Session(const std::string& homePrefix)
    : svc_(std::make_unique<vxtest::DevService>()),
      home_(std::make_unique<vxtest::TempDir>(homePrefix)) {}

Session::~Session() {
    Stop();
}

std::vector<std::string> Session::Env() const {
    return {"HOME=" + home_->Path(), "XDG_CONFIG_HOME=" + home_->Path() + "/config",
            "VANDRILEX_SERVICE_URL=" + svc_->Url(), "VANDRILEX_CA_FILE=" + svc_->CaFile(),
            "VANDRILEX_FONTS_READY="};
}

Program& Session::Start(const std::vector<std::string>& extra) {
    std::vector<std::string> env = Env();
    env.insert(env.end(), extra.begin(), extra.end());
    app_ = std::make_unique<Program>(env);
    return *app_;
}

int Session::Requests(const std::string& method, const std::string& path) const {
    return e2e::Requests(*svc_, method, path);
}

std::string Session::Output() const {
    return app_ ? app_->Output() : std::string();
}

// Resetting an empty pointer does nothing, so the destructor can repeat this after an explicit
// call. Env(), Start() and Requests() dereference svc_ and must come before it.
void Session::Stop() {
    app_.reset();
    svc_.reset();
}

}  // namespace e2e
