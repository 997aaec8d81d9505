// TVandrilexClient: one HTTPS session with the service.
//
// A call on the service is written as a function over a client:
//
//     bool GetSomething(TVandrilexClient& c, ..., std::string& message) {
//         c.ResetRequest();
//         c.AddCsrfHeaders();                       // POST only
//         c.SetBody(BuildUrlEncodedBody({{"a", a}}));  // see api/encoding.h
//         if (!c.Post("/api/something")) return c.FailNetwork(message);
//         if (!c.Check200(message)) return false;
//         ... read c.Body() ...
//     }
//
// Calls never throw on network or protocol failures; they return false with a
// Bulgarian message. A client belongs to one thread at a time; Abort is the
// only method another thread may call.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "api/encoding.h"
#include "api/transport.h"

namespace api {

inline constexpr const char* kClientVersion = "1.0.4";
inline constexpr const char* kUserAgent = "VandrilexDesktop/1.0.4 (Lazarus; Synapse)";
inline constexpr long kWaitTimeoutMs = 180000;
// The start-up and sign-in calls: a silent service must reach the offline
// view quickly. Applies to the connection set-up and to each wait.
inline constexpr long kShortWaitTimeoutMs = 12000;
// Replies written to files (exports, downloads, filled documents): well
// above the service's own 25 MB upload cap.
inline constexpr std::size_t kFileReplyMaxBytes = std::size_t{256} << 20;

// The service base URL ("https://host[:port]", no trailing "/"): the value of
// VANDRILEX_SERVICE_URL when that is an https URL, else the built-in one. A
// value that is not https is ignored with a diagnostic line.
std::string ServiceBaseUrl();
// The built-in base URL.
std::string BuiltInServiceUrl();
// Host part of an https URL, lower case, without user info or port.
std::string UrlHost(std::string_view url);

// The CA bundle: VANDRILEX_CA_FILE when set; else "cacert.pem" beside the
// executable; else the first system bundle that exists; else empty.
std::string FindCaBundle();
// The search without the override, for a given executable directory (with a
// trailing "/") and list of system bundles.
std::string FindCaBundleIn(const std::string& exeDir,
                           const std::vector<std::string>& systemBundles);
// Directory of the running executable with a trailing "/".
std::string ExecutableDir();

// s when it is 1..128 bytes of ASCII letters, digits, "-", ".", ":", "=", "_";
// else empty.
std::string SanitizeToken(std::string_view s);
// True when url is https on host or one of its subdomains (see the .cpp).
bool IsServiceUrl(std::string_view url, std::string_view host);

class TVandrilexClient {
public:
    // Applies the configuration: HTTP/1.1, 180 s per wait, fresh connection
    // per request, no redirects, IPv4 preference off, peer verification on
    // with FindCaBundle().
    explicit TVandrilexClient(std::string baseUrl = ServiceBaseUrl());
    ~TVandrilexClient();
    TVandrilexClient(const TVandrilexClient&) = delete;
    TVandrilexClient& operator=(const TVandrilexClient&) = delete;

    const std::string& BaseUrl() const { return baseUrl_; }
    const std::string& Host() const { return host_; }
    // IsServiceUrl against this client's service host.
    bool IsServiceUrl(std::string_view url) const { return api::IsServiceUrl(url, host_); }

    // True when the last Connect (or session check) failed at network level.
    bool Offline() const { return offline_; }
    void SetOffline(bool on) { offline_ = on; }

    // Obtains the CSRF cookie, with the short waits; retries once with IPv4
    // preferred when no connection could be made (not after a connection
    // that then went silent). False with "Няма връзка с <base>: <error>" (Offline set),
    // "Сървърът върна %d %s" or "Сървърът не издаде CSRF бисквитка.".
    bool Connect(std::string& message);

    // Any thread: ends the running request within 250 ms as a network failure.
    // Every further request of the same call fails too. Outside a job the next
    // call's ResetRequest forgets it; inside one, see BeginJob.
    void Abort() { http_.Abort(); }

    // A job on another thread: the owner calls BeginJob before handing the
    // client over, the job's thread calls EndJob when its last call is done.
    // In between, the calls' own ResetRequest keep an Abort, so a single Abort
    // ends the job wherever it is: before its first request, inside a call or
    // between two calls.
    void BeginJob();
    void EndJob() { inJob_.store(false); }

    std::string GetSessionCookie() const { return http_.Cookie("sessionid"); }
    // Does nothing for an empty value.
    void SetSessionCookie(const std::string& value);
    std::string CsrfToken() const { return http_.Cookie("csrftoken"); }

    // First step of every call: clears headers, body, content type, overrides
    // and the receive hook (not the cookies), and outside a job forgets an
    // earlier Abort.
    void ResetRequest();
    // For the rest of the call (until the next ResetRequest), every request
    // waits at most ShortWaitMs, for the connection and for each reply.
    void UseShortWaits() { shortWaits_ = true; }
    void SetShortWaitMs(long ms) { shortWaitMs_ = ms; }
    long ShortWaitMs() const { return shortWaitMs_; }
    // Every POST: makes sure there is a CSRF token (one GET "/" when the jar
    // has none) and adds X-CSRFToken, Referer and Origin.
    void AddCsrfHeaders();

    // Request building; these forward to Http().
    void SetBody(const TRequestBody& body) { http_.SetBody(body.body, body.contentType); }
    void SetBody(std::string body, std::string contentType) {
        http_.SetBody(std::move(body), std::move(contentType));
    }
    void AddHeader(std::string line) { http_.AddHeader(std::move(line)); }

    // Sends to BaseUrl() + path (path begins with "/"). False on a network
    // failure; the outcome is in Response() either way.
    bool Get(std::string_view path) { return Send("GET", path); }
    bool Post(std::string_view path) { return Send("POST", path); }
    bool Send(std::string_view method, std::string_view path);

    const THttpResponse& Response() const { return http_.Response(); }
    bool NetworkFailed() const { return Response().networkFailure; }
    int Status() const { return Response().status; }
    const std::string& Reason() const { return Response().reason; }
    const std::string& Body() const { return Response().body; }

    // The shared message texts for the last request.
    std::string NetworkErrorMessage() const;  // "Мрежова грешка: " + transport text
    std::string StatusMessage() const;        // "Сървърът върна %d %s"
    std::string UnexpectedReplyMessage() const;  // "Неочакван отговор от сървъра (%d %s)"
    // message := NetworkErrorMessage(); returns false (for "return c.FailNetwork(m);").
    bool FailNetwork(std::string& message) const;
    // Network failure or a status other than 200 (200..299): false with the
    // matching message; true (message untouched) otherwise.
    bool Check200(std::string& message) const;
    bool Check2xx(std::string& message) const;

    // The transport itself: receive hook, per-request HTTP version and
    // timeout, cookies, settings.
    THttpTransport& Http() { return http_; }
    const THttpTransport& Http() const { return http_; }

private:
    void ResetRequestKeepAbort();

    THttpTransport http_;
    std::string baseUrl_;
    std::string host_;
    bool offline_ = false;
    bool shortWaits_ = false;
    long shortWaitMs_ = kShortWaitTimeoutMs;
    std::atomic<bool> inJob_{false};
};

}  // namespace api
