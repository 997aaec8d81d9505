// A blocking HTTPS transport over libcurl: one request at a time, each on a
// fresh connection, with our own name/value cookie jar and an abort flag that
// another thread may raise.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace api {

enum class THttpVersion { http10, http11 };

// JSON and plain replies; larger ones are refused.
inline constexpr std::size_t kDefaultMaxBodyBytes = std::size_t{64} << 20;

// The outcome of the last request.
struct THttpResponse {
    // True when the transfer did not complete: nothing reachable, TLS refused,
    // the connection broke, a wait timed out or Abort was used. What did
    // arrive before that (status, headers, part of the body) is still kept.
    bool networkFailure = false;
    std::string errorText;  // the transport's words for the failure
    int status = 0;         // 0 when no status line arrived
    std::string reason;     // reason phrase of the status line
    std::string statusLine;
    std::vector<std::string> headerLines;  // final response's header lines, no CRLF
    std::string body;  // the whole body as received (chunks decoded), unless not kept
    // The body passed the request's limit; the transfer was ended there.
    bool bodyTooLarge = false;
    // A connection to the peer was made (false: nothing answered the connect).
    bool connected = false;

    // First header of that name (case-insensitive), trimmed; empty if none.
    std::string Header(std::string_view name) const;
};

class THttpTransport {
public:
    // Receives, in arrival order, the status line and header lines exactly as
    // received (with their line ends, the blank line included) and then the
    // body bytes. Runs on the thread that made the request. An exception it
    // throws ends the request; Execute rethrows it after cleaning up.
    using TReceiveHook = std::function<void(std::string_view bytes)>;

    THttpTransport();
    ~THttpTransport();
    THttpTransport(const THttpTransport&) = delete;
    THttpTransport& operator=(const THttpTransport&) = delete;

    // Settings that last for the transport's life.
    void SetUserAgent(std::string value) { userAgent_ = std::move(value); }
    const std::string& UserAgent() const { return userAgent_; }
    void SetHttpVersion(THttpVersion v) { httpVersion_ = v; }
    THttpVersion HttpVersion() const { return httpVersion_; }
    // Each wait for data (and the connection set-up) may last this long.
    void SetTimeoutMs(long ms) { timeoutMs_ = ms; }
    long TimeoutMs() const { return timeoutMs_; }
    void SetPreferIPv4(bool on) { preferIPv4_ = on; }
    bool PreferIPv4() const { return preferIPv4_; }
    // CA bundle for peer verification; empty uses libcurl's default store.
    // Verification is always on.
    void SetCaFile(std::string path) { caFile_ = std::move(path); }
    const std::string& CaFile() const { return caFile_; }

    // The request being prepared. ClearRequest empties headers, body, content
    // type and the per-request overrides; cookies and the hook stay.
    void ClearRequest();
    // One extra header line, "Name: value".
    void AddHeader(std::string line) { headers_.push_back(std::move(line)); }
    const std::vector<std::string>& Headers() const { return headers_; }
    // An empty body with an empty content type sends neither a body nor a
    // Content-Type/Content-Length header.
    void SetBody(std::string body, std::string contentType);
    const std::string& Body() const { return body_; }
    const std::string& ContentType() const { return contentType_; }
    // Overrides for the next request only (until ClearRequest).
    void SetRequestHttpVersion(std::optional<THttpVersion> v) { requestVersion_ = v; }
    void SetRequestTimeoutMs(std::optional<long> ms) { requestTimeoutMs_ = ms; }
    // A reply body longer than this ends the request as a network failure
    // (bodyTooLarge), whether the body is kept or not.
    void SetMaxBodyBytes(std::size_t n) { maxBody_ = n; }
    std::size_t MaxBodyBytes() const { return maxBody_; }
    void SetRequestMaxBodyBytes(std::optional<std::size_t> n) { requestMaxBody_ = n; }
    // Whether body bytes go into Response().body; every request starts with
    // true. The receive hook may turn it off for a reply it reads itself.
    void KeepBody(bool on) { keepBody_ = on; }

    void SetReceiveHook(TReceiveHook hook) { hook_ = std::move(hook); }
    void ClearReceiveHook() { hook_ = nullptr; }

    // Cookie jar: names and values only, every cookie sent with every request.
    // A response cookie with an empty value removes that cookie.
    std::string Cookie(std::string_view name) const;
    void SetCookie(std::string_view name, std::string_view value);
    void ClearCookies() { cookies_.clear(); }
    const std::vector<std::pair<std::string, std::string>>& Cookies() const { return cookies_; }

    // Sends the prepared request and waits for the whole reply. Redirects are
    // not followed. Returns false on a network failure (see THttpResponse).
    // Throws only what the receive hook threw.
    bool Execute(std::string_view method, const std::string& url);
    bool Get(const std::string& url) { return Execute("GET", url); }
    bool Post(const std::string& url) { return Execute("POST", url); }
    const THttpResponse& Response() const { return response_; }

    // Any thread. Ends the request in progress (within 250 ms) and every
    // request after it as a network failure, until ClearAbort. Each Abort
    // counts one up, so ClearAbort forgets only those made before it.
    void Abort();
    void ClearAbort() { clearedEpoch_.store(abortEpoch_.load()); }
    bool Aborted() const { return abortEpoch_.load() != clearedEpoch_.load(); }

    // Applies a Set-Cookie header value to the jar (exposed for tests).
    void TakeSetCookie(std::string_view headerValue);

private:
    struct Curl;
    static std::size_t HeaderCallback(char* data, std::size_t size, std::size_t n, void* self);
    static std::size_t WriteCallback(char* data, std::size_t size, std::size_t n, void* self);
    void OnHeaderLine(std::string_view line);
    bool Feed(std::string_view bytes);
    void BeginResponse();
    bool Fail(std::string text);  // marks a network failure; always false
    // Judges the finished transfer (libcurl's multi and easy result codes).
    void FinishResponse(int multiCode, bool aborted, bool done, int result);

    Curl* curl_;
    std::string userAgent_;
    THttpVersion httpVersion_ = THttpVersion::http11;
    long timeoutMs_ = 180000;
    bool preferIPv4_ = false;
    std::string caFile_;
    std::size_t maxBody_ = kDefaultMaxBodyBytes;

    std::vector<std::string> headers_;
    std::string body_;
    std::string contentType_;
    std::optional<THttpVersion> requestVersion_;
    std::optional<long> requestTimeoutMs_;
    std::optional<std::size_t> requestMaxBody_;

    // The request in progress.
    std::size_t bodyLimit_ = 0;
    std::size_t bodyBytes_ = 0;
    bool keepBody_ = true;
    bool headerBlockEnded_ = false;
    std::vector<std::string> pendingCookies_;  // taken when the header block ends

    TReceiveHook hook_;
    std::exception_ptr hookError_;
    std::vector<std::pair<std::string, std::string>> cookies_;
    THttpResponse response_;
    std::atomic<unsigned long long> abortEpoch_{0};
    std::atomic<unsigned long long> clearedEpoch_{0};
};

}  // namespace api
