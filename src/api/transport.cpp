/*
 * Runs one prepared HTTPS request at a time through a libcurl multi handle and collects the reply
 * in response_. Execute resets the state of the last request, sets all options afresh, builds the
 * header list and drives the transfer. During that drive libcurl calls the header and write
 * callbacks on the same thread; they fill response_, update the cookie jar and pass the raw bytes
 * to the receive hook. FinishResponse then decides whether the request failed and rethrows what
 * the hook threw. Abort is meant for other threads and touches only atomics and the multi handle's
 * wakeup; the other members have no locking.
 */
#include "api/transport.h"

#include <curl/curl.h>

#include <cstring>

#include "api/headers.h"
#include "api/json.h"

namespace api {

namespace {

// The longest a poll may sleep before the abort flag is looked at again.
constexpr int kPollSliceMs = 250;
constexpr const char* kAbortedText = "заявката е прекратена";

// The user reads these after "Мрежова грешка: ", so the usual failures are said in
// Bulgarian; anything rarer keeps libcurl's own text.
std::string FailureText(CURLcode code, const char* detail) {
    switch (code) {
        case CURLE_COULDNT_CONNECT:
            return "сървърът не приема връзка";
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return "адресът на сървъра не може да бъде намерен";
        case CURLE_OPERATION_TIMEDOUT:
            return "сървърът не отговори навреме";
        case CURLE_PEER_FAILED_VERIFICATION:
            return "сертификатът на сървъра не може да бъде проверен";
        case CURLE_SSL_CONNECT_ERROR:
            return "защитената връзка (TLS) не може да бъде установена";
        case CURLE_SSL_CACERT_BADFILE:
            return "файлът с удостоверяващи органи (CA) не може да бъде прочетен";
        // FinishResponse also passes two of these codes itself: CURLE_GOT_NOTHING when libcurl
        // reported no result, CURLE_PARTIAL_FILE when the header block was cut off.
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            return "връзката прекъсна";
        default:
            // libcurl does not fill the error buffer for every failure, so an empty or null detail
            // falls back to the general text for the code.
            return detail && *detail ? detail : curl_easy_strerror(code);
    }
}

std::string TooLargeText(std::size_t limit) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    // Whole multiples of 1 MiB are shown in MB, others in bytes: 67108864 gives "64 MB", 1500000
    // gives "1500000 байта".
    std::string size =
        limit % kMiB == 0 ? std::to_string(limit / kMiB) + " MB" : std::to_string(limit) + " байта";
    return "отговорът на сървъра е твърде голям (над " + size + ")";
}

void GlobalInit() {
    // The static makes the call happen once per process, with other threads waiting for it. Its
    // result is not looked at here; Execute tests the handles that are made afterwards.
    static const bool done = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)done;
}

// Returns a view into the same text, so it is valid only as long as the caller's string.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// A cookie that would change the Cookie header's framing is never kept.
bool CookieTextOk(std::string_view s) {
    for (char ch : s) {
        // Where char is signed, UTF-8 bytes above 127 would be negative and fail the test for
        // control characters; the cast lets them through. CR and LF fall under 32, and ';' would
        // start another pair.
        auto c = static_cast<unsigned char>(ch);
        if (c < 32 || c == 127 || c == ';') return false;
    }
    return true;
}

// Options that do not depend on the method: where, how long, TLS, identity.
void SetConnectionOptions(CURL* e, const std::string& url, THttpVersion version, long timeoutMs,
                          bool preferIPv4, const std::string& caFile, const std::string& userAgent,
                          char* errbuf) {
    // The reset drops every option of the previous request, so whatever a request needs must be
    // set again here or in Execute.
    curl_easy_reset(e);
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which does not work with requests on
    // several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Together these two give each request its own connection: none is taken from the pool and
    // none is left there.
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(
        e, CURLOPT_HTTP_VERSION,
        version == THttpVersion::http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
    // There is no limit on the total time, only on connecting and on silence: under 1 byte per
    // second for the whole period ends the transfer. The period is in whole seconds and rounded
    // up, so 1500 ms gives 2 and 400 ms gives 1; rounding down would make that 0, which turns the
    // check off. Zero or a negative timeout keeps libcurl's defaults.
    if (timeoutMs > 0) {
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, (timeoutMs + 999) / 1000);
    }
    // When on, this is a restriction and not a preference: only IPv4 addresses are used, with no
    // fallback to IPv6.
    curl_easy_setopt(e, CURLOPT_IPRESOLVE,
                     preferIPv4 ? CURL_IPRESOLVE_V4 : CURL_IPRESOLVE_WHATEVER);
    // Sets the lowest version accepted; TLS 1.3 can still be agreed on.
    curl_easy_setopt(e, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.empty()) {
        // Only the given bundle is trusted, not the system's CA directory too.
        curl_easy_setopt(e, CURLOPT_CAINFO, caFile.c_str());
        curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    }
    if (!userAgent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, userAgent.c_str());
}

// Joins the jar as "a=1; b=2". Nothing is escaped, which works because SetCookie keeps framing
// characters out of the jar.
std::string CookieHeader(const std::vector<std::pair<std::string, std::string>>& cookies) {
    std::string header;
    for (const auto& [n, v] : cookies) {
        if (!header.empty()) header += "; ";
        header += n;
        header += '=';
        header += v;
    }
    return header;
}

// Owns a curl_slist but has no destructor: Free must be called, and only once the easy handle no
// longer points at the list.
struct THeaderList {
    curl_slist* head = nullptr;

    void Add(const std::string& line) {
        // A failed append returns null and leaves the list as it was; keeping the old head then
        // loses only this line and not the whole list.
        if (curl_slist* next = curl_slist_append(head, line.c_str())) head = next;
    }
    // libcurl drops "Name:" with nothing after it; "Name;" sends it empty.
    void AddRequestHeader(const std::string& line) {
        // A caller's "X-Note:" becomes "X-Note;" and reaches the server as an empty header. Lines
        // meant to suppress one of libcurl's own headers must go through Add instead.
        std::string_view name, value;
        if (SplitHeaderLine(line, name, value) && value.empty()) {
            Add(std::string(name) + ";");
        } else {
            Add(line);
        }
    }
    void Free() {
        curl_slist_free_all(head);
        head = nullptr;
    }
};

void SetMethodAndBody(CURL* e, std::string_view method, const std::string& body,
                      const std::string& contentType, THeaderList& list) {
    // Returns before the body is looked at, so a body or content type that was set is not sent
    // with GET.
    if (method == "GET") {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        return;
    }
    bool isPost = method == "POST";
    if (isPost) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
    } else {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, std::string(method).c_str());
    }
    // A POST sets the field even for an empty body, since libcurl would otherwise ask its read
    // callback for data. The bytes are not copied, so body must stay unchanged until the transfer
    // ends; the explicit size lets it contain zero bytes.
    if (!body.empty() || isPost) {
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    // A name with nothing after the colon removes the header that libcurl would add itself, here
    // its form content type. Content-Length goes only when both are empty: an empty POST with a
    // content type still sends a length of 0.
    list.Add(contentType.empty() ? "Content-Type:" : "Content-Type: " + contentType);
    if (body.empty() && contentType.empty()) list.Add("Content-Length:");
}

// How a transfer ended. The result field means something only when done is true, that is, when
// libcurl reported the end of this handle.
struct TTransfer {
    CURLMcode multiCode = CURLM_OK;
    bool aborted = false;
    bool done = false;
    CURLcode result = CURLE_OK;
    bool connected = false;
};

// Drives the transfer to its end, looking at the abort flag at least every
// poll slice.
template <class AbortedFn>
TTransfer RunTransfer(CURLM* m, CURL* e, AbortedFn aborted) {
    TTransfer t;
    t.multiCode = curl_multi_add_handle(m, e);
    int running = t.multiCode == CURLM_OK ? 1 : 0;
    while (t.multiCode == CURLM_OK) {
        t.multiCode = curl_multi_perform(m, &running);
        // Tested before the abort flag, so a transfer that has just finished counts as finished
        // even if Abort came in the meantime.
        if (t.multiCode != CURLM_OK || running == 0) break;
        if ((t.aborted = aborted())) break;
        // Returns early on network activity or on the wakeup from Abort. The flag is read again
        // straight after, before another perform could deliver more data to the callbacks.
        t.multiCode = curl_multi_poll(m, nullptr, 0, kPollSliceMs, nullptr);
        if ((t.aborted = aborted())) break;
    }
    int left = 0;
    // The result is copied here because a message does not outlive the removal of its handle
    // below.
    while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == e) {
            t.result = msg->data.result;
            t.done = true;
        }
    }
    // The time stays 0 when no connection was made, which tells an unreachable server from one
    // that failed later.
    curl_off_t connectTime = 0;
    if (curl_easy_getinfo(e, CURLINFO_CONNECT_TIME_T, &connectTime) == CURLE_OK)
        t.connected = connectTime > 0;
    curl_multi_remove_handle(m, e);
    return t;
}

}  // namespace

// The handles are made by the first request, on the thread that runs it, so
// that making a client never loads libcurl (it is opened on demand).
struct THttpTransport::Curl {
    CURL* easy = nullptr;
    std::atomic<CURLM*> multi{nullptr};  // read by Abort on another thread
    // libcurl keeps this address and writes to it during a transfer, so the buffer lives as long
    // as the handle.
    char errbuf[CURL_ERROR_SIZE] = {};
    // Header lines of an interim (1xx) response are dropped.
    bool inInterim = false;
};

std::string THttpResponse::Header(std::string_view name) const {
    return FindHeaderValue(headerLines, name);
}

THttpTransport::THttpTransport() : curl_(new Curl) {}

THttpTransport::~THttpTransport() {
    // The tests do more than skip null: a cleanup call through the on-demand functions would open
    // libcurl just to destroy an unused client. The easy handle goes before the multi handle, as
    // libcurl requires.
    if (curl_->easy) curl_easy_cleanup(curl_->easy);
    if (CURLM* m = curl_->multi.load()) curl_multi_cleanup(m);
    delete curl_;
}

// Execute does not call this: without it the next request sends the same headers and body again.
void THttpTransport::ClearRequest() {
    headers_.clear();
    body_.clear();
    contentType_.clear();
    requestVersion_.reset();
    requestTimeoutMs_.reset();
    requestMaxBody_.reset();
}

void THttpTransport::SetBody(std::string body, std::string contentType) {
    body_ = std::move(body);
    contentType_ = std::move(contentType);
}

// The comparison is case-sensitive. The jar holds no empty values, so an empty result means that
// the cookie is absent.
std::string THttpTransport::Cookie(std::string_view name) const {
    for (const auto& [n, v] : cookies_) {
        if (n == name) return v;
    }
    return {};
}

void THttpTransport::SetCookie(std::string_view name, std::string_view value) {
    // Refused input leaves the jar as it was, including an older cookie of that name. '=' is
    // barred from names only, as the first one ends the name; values may contain it.
    if (name.empty() || !CookieTextOk(name) || name.find('=') != std::string_view::npos ||
        !CookieTextOk(value))
        return;
    for (auto it = cookies_.begin(); it != cookies_.end(); ++it) {
        if (it->first == name) {
            if (value.empty()) {
                cookies_.erase(it);
            } else {
                it->second = std::string(value);
            }
            return;
        }
    }
    if (!value.empty()) cookies_.emplace_back(std::string(name), std::string(value));
}

void THttpTransport::TakeSetCookie(std::string_view headerValue) {
    // For "sid=ab=1; Path=/" the pair is "sid=ab=1", split at the first '=' into "sid" and "ab=1".
    // Attributes are ignored, so an expiry date removes nothing.
    std::string_view pair = headerValue.substr(0, headerValue.find(';'));
    auto eq = pair.find('=');
    if (eq == std::string_view::npos) return;
    SetCookie(Trim(pair.substr(0, eq)), Trim(pair.substr(eq + 1)));
}

void THttpTransport::Abort() {
    // Counted before the wakeup, so that the woken thread finds the flag raised. Before the first
    // request there is no multi handle, and the count alone makes Execute refuse.
    abortEpoch_.fetch_add(1);
    if (CURLM* m = curl_->multi.load()) curl_multi_wakeup(m);
}

std::size_t THttpTransport::HeaderCallback(char* data, std::size_t size, std::size_t n,
                                           void* self) {
    auto* t = static_cast<THttpTransport*>(self);
    std::size_t len = size * n;
    t->OnHeaderLine(std::string_view(data, len));
    // Any other count makes libcurl end the transfer.
    return t->hookError_ ? 0 : len;
}

bool THttpTransport::Feed(std::string_view bytes) {
    // Without a hook this reports success. After the hook has thrown once it is not called again
    // for this request.
    if (!hook_ || hookError_) return !hookError_;
    try {
        hook_(bytes);
    } catch (...) {
        // An exception must not travel through libcurl's C code, so it is stored here and
        // FinishResponse rethrows it.
        hookError_ = std::current_exception();
        return false;
    }
    return true;
}

void THttpTransport::OnHeaderLine(std::string_view raw) {
    // Only the parsing uses the shortened line; the hook gets raw with its line end.
    std::string_view line = raw;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);

    int status = 0;
    std::string reason;
    if (ParseStatusLine(line, status, reason)) {
        // A new status line starts a new header block (after a 1xx reply).
        curl_->inInterim = status >= 100 && status < 200;
        // With "100 Continue", a blank line and then "200 OK", the first line sets the flag, the
        // blank line clears it, and only the 200 block reaches response_ and the hook.
        if (curl_->inInterim) return;
        response_.status = status;
        response_.reason = std::move(reason);
        response_.statusLine = std::string(line);
        response_.headerLines.clear();
        Feed(raw);
        return;
    }
    if (curl_->inInterim) {
        if (line.empty()) curl_->inInterim = false;
        return;
    }
    if (!line.empty()) {
        response_.headerLines.emplace_back(line);
        std::string_view name, value;
        if (SplitHeaderLine(line, name, value) && EqualsNoCase(name, "Set-Cookie"))
            pendingCookies_.emplace_back(value);
    } else if (response_.status != 0) {
        // Only a complete header block is a response: a cut-off one changes
        // no cookie.
        headerBlockEnded_ = true;
        for (const std::string& c : pendingCookies_) TakeSetCookie(c);
        pendingCookies_.clear();
    }
    // Fed last, so a hook that looks at Response() already finds this line there and, at the blank
    // line, the new cookies in the jar.
    Feed(raw);
}

std::size_t THttpTransport::WriteCallback(char* data, std::size_t size, std::size_t n, void* self) {
    auto* t = static_cast<THttpTransport*>(self);
    std::size_t len = size * n;
    // bodyBytes_ never exceeds bodyLimit_, so the subtraction cannot wrap, whereas adding len
    // could overflow. With a limit of 100 and 90 bytes received, 10 more are taken but 11 are
    // refused whole: none of them is stored or passed to the hook.
    if (len > t->bodyLimit_ - t->bodyBytes_) {
        t->response_.bodyTooLarge = true;
        return 0;  // ends the transfer
    }
    t->bodyBytes_ += len;
    if (t->keepBody_) t->response_.body.append(data, len);
    return t->Feed(std::string_view(data, len)) ? len : 0;
}

bool THttpTransport::Execute(std::string_view method, const std::string& url) {
    BeginResponse();
    // Tested before any libcurl call, so an aborted client does not even open the library.
    if (Aborted()) return Fail(kAbortedText);
    if (!curl_->easy) {
        GlobalInit();
        curl_->easy = curl_easy_init();
        curl_->multi.store(curl_multi_init());
    }
    if (!curl_->easy || !curl_->multi.load()) return Fail("libcurl could not be initialised");

    CURL* e = curl_->easy;
    THttpVersion version = requestVersion_.value_or(httpVersion_);
    SetConnectionOptions(e, url, version, requestTimeoutMs_.value_or(timeoutMs_), preferIPv4_,
                         caFile_, userAgent_, curl_->errbuf);
    // The cookie string and the header list must outlive the transfer.
    std::string cookieHeader = CookieHeader(cookies_);
    if (!cookieHeader.empty()) curl_easy_setopt(e, CURLOPT_COOKIE, cookieHeader.c_str());
    THeaderList list;
    for (const auto& h : headers_) list.AddRequestHeader(h);
    // Stops libcurl from sending "Expect: 100-continue" with larger bodies and waiting for the
    // server's go-ahead.
    list.Add("Expect:");
    if (version == THttpVersion::http11) list.Add("Connection: close");
    SetMethodAndBody(e, method, body_, contentType_, list);
    // libcurl keeps only the pointer, not a copy, so the list is handed over complete and freed
    // after the transfer.
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, list.head);

    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &THttpTransport::HeaderCallback);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &THttpTransport::WriteCallback);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);

    TTransfer transfer = RunTransfer(curl_->multi.load(), e, [this] { return Aborted(); });
    response_.connected = transfer.connected;
    // The handle must let go of the list before it is freed. Both steps come before
    // FinishResponse, which may throw.
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, nullptr);
    list.Free();
    FinishResponse(transfer.multiCode, transfer.aborted, transfer.done, transfer.result);
    return !response_.networkFailure;
}

void THttpTransport::BeginResponse() {
    response_ = THttpResponse{};
    hookError_ = nullptr;
    curl_->inInterim = false;
    // The limit is fixed here; a change made while the request runs applies to the next one.
    bodyLimit_ = requestMaxBody_.value_or(maxBody_);
    bodyBytes_ = 0;
    keepBody_ = true;
    headerBlockEnded_ = false;
    pendingCookies_.clear();
    // Cleared so that a failure without its own text does not show that of an earlier request.
    curl_->errbuf[0] = 0;
}

bool THttpTransport::Fail(std::string text) {
    response_.networkFailure = true;
    response_.errorText = std::move(text);
    return false;
}

void THttpTransport::FinishResponse(int multiCode, bool aborted, bool done, int result) {
    auto mc = static_cast<CURLMcode>(multiCode);
    auto code = static_cast<CURLcode>(result);
    // The order matters: refusing body bytes also makes libcurl report a write error, so the size
    // is tested first to give the real reason. An abort counts only if the transfer had not
    // finished.
    if (response_.bodyTooLarge) {
        Fail(TooLargeText(bodyLimit_));
    } else if (aborted && !done) {
        Fail(kAbortedText);
    } else if (mc != CURLM_OK) {
        Fail(curl_multi_strerror(mc));
    } else if (!done || code != CURLE_OK) {
        Fail(FailureText(done ? code : CURLE_GOT_NOTHING, curl_->errbuf));
    } else if (response_.status == 0) {
        Fail("No status line received");
    } else if (!headerBlockEnded_) {
        // The peer closed inside the header block: not a reply at all.
        Fail(FailureText(CURLE_PARTIAL_FILE, nullptr));
    }
    // Comes last and replaces the text set above, because the hook's exception is what ended the
    // transfer. The response is marked as failed before the throw, and the exchange empties
    // hookError_ so that it is not kept afterwards.
    if (hookError_) {
        Fail("Request ended by its reader");
        std::rethrow_exception(std::exchange(hookError_, nullptr));
    }
}

}  // namespace api
