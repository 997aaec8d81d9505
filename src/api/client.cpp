/*
 * Holds one session with the service: a base URL and host fixed at construction, and a transport
 * that keeps the cookies and the last response. A call resets the request, adds its headers and
 * body, sends through Send, then has the checks turn the outcome into a flag and a message.
 * Connect follows the same path for "/" to obtain the CSRF cookie. The free functions choose the
 * base URL and CA bundle from the environment or defaults, and test URLs and tokens.
 */
#include "api/client.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "api/diaglog.h"

#ifndef VX_SERVICE_URL
// Used only when the build does not define VX_SERVICE_URL itself.
#define VX_SERVICE_URL "https://vandrilex.bg"
#endif

namespace api {

namespace {

// Changes ASCII letters alone, whatever the locale; bytes above 127 pass through as they are.
char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithHttps(std::string_view s) {
    static constexpr std::string_view kScheme = "https://";
    if (s.size() < kScheme.size()) return false;
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        if (AsciiLower(s[i]) != kScheme[i]) return false;
    }
    return true;
}

// Cuts every byte up to the space, control bytes included. The unsigned cast matters: where char
// is signed, UTF-8 bytes would be negative and count as blank.
std::string_view TrimBlank(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// Narrower than TrimBlank: other control bytes stay at the ends, so IsServiceUrl still sees and
// refuses them.
std::string_view TrimSpace(std::string_view s) {
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// "host[:port]" of an https URL, lower case, as written (user info kept).
std::string Authority(std::string_view url) {
    std::string_view rest = url.substr(8);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    std::string out(rest);
    for (char& ch : out) ch = AsciiLower(ch);
    return out;
}

std::string StripTrailingSlashes(std::string s) {
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

// An https URL with a host and nothing that could bend a request line.
bool UsableBaseUrl(std::string_view url) {
    if (!StartsWithHttps(url)) return false;
    for (char ch : url) {
        auto c = static_cast<unsigned char>(ch);
        if (c <= ' ' || c == 127 || c == '\\') return false;
    }
    std::string authority = Authority(url);
    // A leading ":" would mean a port without a host.
    return !authority.empty() && authority.find('@') == std::string::npos &&
           authority.front() != ':';
}

bool IsFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string FormatStatus(const char* format, int status, const std::string& reason) {
    // The first pass only measures and the second writes. The extra byte in the size is for the
    // closing zero, which falls on the string's own terminator.
    int n = std::snprintf(nullptr, 0, format, status, reason.c_str());
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    std::snprintf(out.data(), out.size() + 1, format, status, reason.c_str());
    return out;
}

}  // namespace

std::string BuiltInServiceUrl() {
    return StripTrailingSlashes(VX_SERVICE_URL);
}

std::string ServiceBaseUrl() {
    const char* env = std::getenv("VANDRILEX_SERVICE_URL");
    // A variable that is set but empty counts as unset.
    if (env && *env) {
        // Blanks go first, so that a slash followed by a space is still found at the end and
        // removed.
        std::string url = StripTrailingSlashes(std::string(TrimBlank(env)));
        if (UsableBaseUrl(url)) return url;
        DiagLog("VANDRILEX_SERVICE_URL ignored: not an https URL");
    }
    return BuiltInServiceUrl();
}

std::string UrlHost(std::string_view url) {
    url = TrimBlank(url);
    if (!StartsWithHttps(url)) return {};
    std::string host = Authority(url);
    auto at = host.rfind('@');
    // User info is removed before the port, because it may contain a ":" of its own.
    if (at != std::string::npos) host.erase(0, at + 1);
    auto colon = host.find(':');
    if (colon != std::string::npos) host.erase(colon);
    return host;
}

std::string ExecutableDir() {
    std::string path;
    char buf[4096];
    // readlink adds no closing zero, so the length it returns is what bounds the path.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
        path.assign(buf, static_cast<std::size_t>(n));
    } else {
        // Argument zero of the command line.
        std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
        std::getline(cmdline, path, '\0');
    }
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string FindCaBundleIn(const std::string& exeDir,
                           const std::vector<std::string>& systemBundles) {
    std::string beside = exeDir + "cacert.pem";
    if (IsFile(beside)) return beside;
    for (const auto& path : systemBundles) {
        if (IsFile(path)) return path;
    }
    return {};
}

std::string FindCaBundle() {
    const char* env = std::getenv("VANDRILEX_CA_FILE");
    // The override is returned without a look at the disk, so a wrong path does not fall back to
    // the bundles below.
    if (env && *env) return env;
    static const std::vector<std::string> kSystemBundles = {
        "/etc/ssl/cert.pem",
        "/etc/ssl/certs/ca-certificates.crt",
        "/etc/pki/tls/certs/ca-bundle.crt",
        "/usr/local/etc/openssl@3/cert.pem",
    };
    return FindCaBundleIn(ExecutableDir(), kSystemBundles);
}

std::string SanitizeToken(std::string_view s) {
    // One bad byte rejects the whole token; nothing is cut out or shortened.
    if (s.empty() || s.size() > 128) return {};
    for (char ch : s) {
        bool ok = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
                  (ch >= '0' && ch <= '9') || ch == '-' || ch == '.' || ch == ':' || ch == '=' ||
                  ch == '_';
        if (!ok) return {};
    }
    return std::string(s);
}

bool IsServiceUrl(std::string_view url, std::string_view host) {
    url = TrimSpace(url);
    // A backslash is refused because some URL readers take it for "/", which would end the host at
    // another place.
    for (char ch : url) {
        if (static_cast<unsigned char>(ch) < 32 || ch == '\\') return false;
    }
    if (!StartsWithHttps(url)) return false;
    std::string h = Authority(url);
    if (h.find('@') != std::string::npos) return false;
    auto colon = h.find(':');
    if (colon != std::string::npos) h.erase(colon);
    if (h == host) return true;
    // The dot before the tail is what makes it a subdomain. For host "a.b", "x.a.b" has "." at
    // index 1 and passes, while "xxa.b" has "x" there and fails. The size test keeps that index in
    // range and demands something before the dot.
    return h.size() > host.size() + 1 &&
           h.compare(h.size() - host.size(), host.size(), host) == 0 &&
           h[h.size() - host.size() - 1] == '.';
}

// host_ is derived from baseUrl_, which works because the class declares baseUrl_ before host_;
// members are initialised in that order.
TVandrilexClient::TVandrilexClient(std::string baseUrl)
    : baseUrl_(StripTrailingSlashes(std::move(baseUrl))), host_(UrlHost(baseUrl_)) {
    http_.SetUserAgent(kUserAgent);
    http_.SetHttpVersion(THttpVersion::http11);
    http_.SetTimeoutMs(kWaitTimeoutMs);
    http_.SetPreferIPv4(false);
    http_.SetCaFile(FindCaBundle());
}

TVandrilexClient::~TVandrilexClient() = default;

void TVandrilexClient::SetSessionCookie(const std::string& value) {
    if (!value.empty()) http_.SetCookie("sessionid", value);
}

// For a second request within one call: the short waits and an Abort already made stay in force.
void TVandrilexClient::ResetRequestKeepAbort() {
    http_.ClearRequest();
    http_.ClearReceiveHook();
}

void TVandrilexClient::ResetRequest() {
    ResetRequestKeepAbort();
    shortWaits_ = false;
    // Inside a job, clearing here would lose an Abort that came between two calls.
    if (!inJob_.load()) http_.ClearAbort();
}

void TVandrilexClient::BeginJob() {
    // Forgets an Abort left from before this job; from the next line until EndJob, ResetRequest
    // leaves a new one alone.
    http_.ClearAbort();
    inJob_.store(true);
}

void TVandrilexClient::AddCsrfHeaders() {
    // Fetching the token uses the same transport, and the reset after it clears headers and body.
    // Callers therefore set their own only after this method.
    if (CsrfToken().empty()) {
        Get("/");
        ResetRequestKeepAbort();
    }
    AddHeader("X-CSRFToken: " + CsrfToken());
    AddHeader("Referer: " + baseUrl_ + "/");
    AddHeader("Origin: " + baseUrl_);
}

bool TVandrilexClient::Send(std::string_view method, std::string_view path) {
    std::string url = baseUrl_;
    url += path;
    // Set again for each request, because clearing the request also drops its overrides.
    if (shortWaits_) http_.SetRequestTimeoutMs(shortWaitMs_);
    return http_.Execute(method, url);
}

bool TVandrilexClient::Connect(std::string& message) {
    offline_ = false;
    message.clear();
    ResetRequest();
    UseShortWaits();
    bool got = Get("/");
    // A service that took the connection and then said nothing is not helped
    // by another address family.
    if (!got && !http_.PreferIPv4() && !Response().connected) {
        // The preference stays on when the second try succeeds, so later calls use IPv4 at once;
        // when that fails too, it is taken back.
        http_.SetPreferIPv4(true);
        ResetRequestKeepAbort();
        got = Get("/");
        if (!got) http_.SetPreferIPv4(false);
    }
    if (!got) {
        // Only a network failure sets this. A wrong status or a missing cookie leaves it false,
        // since the service did answer.
        offline_ = true;
        message = "Няма връзка с " + baseUrl_ + ": " + Response().errorText;
        return false;
    }
    if (Status() != 200) {
        message = StatusMessage();
        return false;
    }
    if (CsrfToken().empty()) {
        message = "Сървърът не издаде CSRF бисквитка.";
        return false;
    }
    return true;
}

std::string TVandrilexClient::NetworkErrorMessage() const {
    return "Мрежова грешка: " + Response().errorText;
}

std::string TVandrilexClient::StatusMessage() const {
    return FormatStatus("Сървърът върна %d %s", Status(), Reason());
}

std::string TVandrilexClient::UnexpectedReplyMessage() const {
    return FormatStatus("Неочакван отговор от сървъра (%d %s)", Status(), Reason());
}

bool TVandrilexClient::FailNetwork(std::string& message) const {
    message = NetworkErrorMessage();
    return false;
}

bool TVandrilexClient::Check200(std::string& message) const {
    // The network comes first, so that a failed request is reported with the transport's text and
    // not as a status.
    if (NetworkFailed()) return FailNetwork(message);
    if (Status() == 200) return true;
    message = StatusMessage();
    return false;
}

bool TVandrilexClient::Check2xx(std::string& message) const {
    if (NetworkFailed()) return FailNetwork(message);
    if (Status() >= 200 && Status() <= 299) return true;
    message = StatusMessage();
    return false;
}

}  // namespace api
