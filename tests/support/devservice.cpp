/*
 * Runs a Python service as a child process and drives it through curl. The constructor forks,
 * starts the script and reads its standard output through a pipe until a ready line supplies the
 * address; standard error goes to a log that is quoted when startup fails. The calls that change
 * or read the service's state build their JSON and pass through Control, which turns transport
 * errors and statuses outside 2xx into exceptions. Stop ends the child both on destruction and
 * after a failed start.
 */
#include "support/devservice.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace vxtest {

namespace {

// Limits the whole startup, not a single poll. The error text in the constructor spells out 20 s
// and has to be kept in step.
constexpr int kReadyTimeoutMs = 20000;

// Reads the whole file and keeps its last max bytes: of 5000 bytes the first 1000 are dropped. A
// file that cannot be opened gives an empty string.
std::string ReadTail(const std::string& path, std::size_t max = 4000) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string s = ss.str();
    return s.size() > max ? s.substr(s.size() - max) : s;
}

// Curl may call this several times for one reply, so it appends. The data has no terminator, and
// returning anything but the full size makes curl abort the transfer.
std::size_t Collect(char* data, std::size_t size, std::size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

}  // namespace

int UnusedLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("UnusedLoopbackPort: socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 makes the kernel pick a free port; getsockname then reads the choice back. The socket
    // never listens.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        throw std::runtime_error("UnusedLoopbackPort: bind failed");
    }
    ::close(fd);
    return ntohs(addr.sin_port);
}

DevService::DevService(std::vector<std::string> extraArgs)
    : dir_(std::make_unique<TempDir>("vx-devservice-")) {
    stateDir_ = dir_->File("state");
    ::mkdir(stateDir_.c_str(), 0700);
    std::string logPath = dir_->File("stderr.log");
    std::string script = std::string(VX_SOURCE_DIR) + "/devservice/devservice.py";

    // Port 0 leaves the choice to the service, and the real port arrives with the ready line.
    std::vector<std::string> args = {"python3", script, "--port", "0", "--state-dir", stateDir_};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    // Holds pointers into the strings of args, so args must not change from here until the exec.
    // The closing null is required by execvp.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Both ends close on exec, so the script does not inherit them under their own numbers; the
    // copies made by dup2 lack that flag and survive. Once the parent closes its write end, the
    // child's exit shows up as end of file.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("DevService: pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw std::runtime_error("DevService: fork failed");
    }
    if (pid_ == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        // If the log cannot be opened, the child keeps the standard error it inherited.
        int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (log >= 0) ::dup2(log, STDERR_FILENO);
        ::execvp("python3", argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);

    // Collects the output across reads, since one read may end in the middle of a line or bring
    // several.
    std::string out;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadyTimeoutMs);
    bool ready = false;
    while (!ready) {
        // Worked out anew each time round, so output without a ready line or an interrupted poll
        // cannot extend the deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) break;
        pollfd p{fds[0], POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        char buf[512];
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        // End of file means the child has closed its output, usually by exiting, so the failure is
        // reported without waiting out the time limit.
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        std::size_t nl;
        while ((nl = out.find('\n')) != std::string::npos) {
            std::string line = out.substr(0, nl);
            out.erase(0, nl + 1);
            if (line.rfind("ready ", 0) == 0) {
                url_ = line.substr(6);
                while (!url_.empty() && (url_.back() == '\r' || url_.back() == ' '))
                    url_.pop_back();
                ready = true;
                break;
            }
        }
    }
    ::close(fds[0]);
    if (!ready) {
        // A constructor that throws gets no destructor call, so the child must be ended here. Stop
        // also waits for it, so the log read next includes what it wrote while ending.
        Stop();
        throw std::runtime_error("DevService did not become ready within 20 s; stderr:\n" +
                                 ReadTail(logPath));
    }
    auto colon = url_.rfind(':');
    if (colon != std::string::npos) port_ = std::atoi(url_.c_str() + colon + 1);
}

DevService::~DevService() {
    Stop();
}

void DevService::Stop() {
    // Makes a second call harmless. It also matters because kill treats 0 and -1 as groups of
    // processes and not as one child.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Allows 100 waits of 50 ms, about 5 s, before the child is killed. ECHILD means it has
    // already been reaped, which counts as stopped.
    for (int i = 0; i < 100; ++i) {
        int status = 0;
        pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_ || (r < 0 && errno == ECHILD)) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

DevService& DevService::Shared() {
    // Built on the first call and destroyed at normal program exit, which stops the child. If the
    // constructor throws, the next call tries again.
    static DevService service;
    return service;
}

std::string DevService::Control(const std::string& method, const std::string& path,
                                const std::string& jsonBody) {
    // The body is sent for POST only; GET is curl's default and needs no option, and other methods
    // just replace the request word.
    CURL* c = curl_easy_init();
    if (!c) throw std::runtime_error("DevService: curl_easy_init failed");
    std::string url = url_ + path;
    std::string body;
    char err[CURL_ERROR_SIZE] = {};
    std::string ca = CaFile();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
    // Keeps curl from using signals for its timeouts, which matters in a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, err);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    if (method == "POST") {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // Curl keeps only the pointer, so jsonBody has to live until the transfer is over, as it
        // does here.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, jsonBody.c_str());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(jsonBody.size()));
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    } else if (method != "GET") {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    CURLcode rc = curl_easy_perform(c);
    long status = 0;
    // Read before the handle is freed; it stays 0 when no response came.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(c);
    curl_slist_free_all(headers);
    if (rc != CURLE_OK)
        throw std::runtime_error("DevService " + method + " " + path + ": " +
                                 (err[0] ? err : curl_easy_strerror(rc)));
    // Redirects are not followed, so a 302 is reported as an error too.
    if (status < 200 || status > 299)
        throw std::runtime_error("DevService " + method + " " + path + ": status " +
                                 std::to_string(status) + ": " + body);
    return body;
}

void DevService::Reset() {
    Control("POST", "/__control/reset", "{}");
}

void DevService::Scenario(const std::string& name, bool on, const std::string& argsJson) {
    nlohmann::json req = {{"name", name}, {"on", on}};
    // Without arguments the key is left out altogether. Text that is not valid JSON throws here,
    // before a request is sent.
    if (!argsJson.empty()) req["args"] = nlohmann::json::parse(argsJson);
    Control("POST", "/__control/scenario", req.dump());
}

nlohmann::json DevService::State() {
    return nlohmann::json::parse(Control("GET", "/__control/state"));
}

void DevService::Device(const std::string& code, const std::string& status) {
    nlohmann::json req = {{"code", code}, {"status", status}};
    Control("POST", "/__control/device", req.dump());
}

std::string DevService::NewSession(const std::string& email, bool mfaPending) {
    nlohmann::json req = {{"email", email}, {"mfa_pending", mfaPending}};
    auto reply = nlohmann::json::parse(Control("POST", "/__control/session", req.dump()));
    // A reply without the key gives an empty string and not an exception.
    return reply.value("sessionid", std::string());
}

}  // namespace vxtest
