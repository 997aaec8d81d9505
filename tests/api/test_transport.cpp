// The libcurl transport: cookie jar, request framing, the receive hook,
// fresh connections, timeouts, TLS verification and Abort, against the
// stand-in service over real TLS.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "api/json.h"
#include "api/transport.h"
#include "support/devservice.h"

using api::THttpTransport;
using api::THttpVersion;
using Clock = std::chrono::steady_clock;

namespace {

// The pair ends at the first semicolon and is split at its first equals sign, so "eq=a=b" gives
// the value "a=b". Outer spaces go, quotes stay, and a pair without an equals sign or without a
// name is ignored.
TEST(CookieJar, SetCookieKeepsNameAndValueOnly) {
    THttpTransport t;
    t.TakeSetCookie("csrftoken=abc123; Max-Age=31449600; Path=/; Secure");
    t.TakeSetCookie(" sessionid = s1 ;HttpOnly");
    t.TakeSetCookie("quoted=\"v\"");
    t.TakeSetCookie("eq=a=b");
    t.TakeSetCookie("noequals; Path=/");
    t.TakeSetCookie("=anonymous");
    EXPECT_EQ(
        t.Cookies(),
        (std::vector<std::pair<std::string, std::string>>{
            {"csrftoken", "abc123"}, {"sessionid", "s1"}, {"quoted", "\"v\""}, {"eq", "a=b"}}));

    t.TakeSetCookie("csrftoken=renewed");
    EXPECT_EQ(t.Cookie("csrftoken"), "renewed");
    EXPECT_EQ(t.Cookies().front().first, "csrftoken") << "a replaced cookie keeps its place";

    // An emptied cookie (how a service deletes one) leaves the jar.
    t.TakeSetCookie("sessionid=; expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=0");
    EXPECT_EQ(t.Cookie("sessionid"), "");
    // Of the four cookies only sessionid has left; the renewed csrftoken replaced its old entry
    // instead of adding one.
    EXPECT_EQ(t.Cookies().size(), 3u);
}

// A line break would start another header line and a semicolon another cookie. SetCookie drops the
// whole pair rather than store a shortened value.
TEST(CookieJar, TextThatWouldBreakTheCookieHeaderIsRefused) {
    THttpTransport t;
    t.SetCookie("a", "x\r\nX-Evil: 1");
    t.SetCookie("b\n", "x");
    t.SetCookie("c", "x;d=e");
    EXPECT_TRUE(t.Cookies().empty());
}

// The value comes back without outer spaces, and a missing header reads as an empty string, the
// same as an empty one.
TEST(Response, HeaderLookupIgnoresCase) {
    api::THttpResponse r;
    r.headerLines = {"Content-Type: text/plain", "X-Edit-Report:  [1] ", "Set-Cookie: a=1"};
    EXPECT_EQ(r.Header("content-type"), "text/plain");
    EXPECT_EQ(r.Header("X-EDIT-REPORT"), "[1]");
    EXPECT_EQ(r.Header("Missing"), "");
}

// The service is shared by the tests and reset before each one, while the transport is a new
// object per test, so cookies, hooks and limits do not carry over.
class TransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        svc_.Reset();
        t_.SetCaFile(svc_.CaFile());
        t_.SetUserAgent("VxTest/1");
    }
    // Sends a request with method_ and returns the service's own account of what arrived. The
    // checks are EXPECT because ASSERT cannot be used in a function that returns a value; after a
    // failed request with an empty body, parse() throws and ends the test.
    nlohmann::json Echo() {
        EXPECT_TRUE(t_.Execute(method_, svc_.Url() + "/__echo")) << t_.Response().errorText;
        EXPECT_EQ(t_.Response().status, 200);
        return nlohmann::json::parse(t_.Response().body);
    }

    vxtest::DevService& svc_ = vxtest::DevService::Shared();
    THttpTransport t_;
    std::string method_ = "GET";
};

TEST_F(TransportTest, StatusReasonHeadersAndBody) {
    // Get reports whether a reply arrived, not whether it was a success: a 404 returns true and is
    // no network failure.
    ASSERT_TRUE(t_.Get(svc_.Url() + "/no/such/page"));
    const auto& r = t_.Response();
    EXPECT_FALSE(r.networkFailure);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.reason, "Not Found");
    EXPECT_EQ(r.statusLine, "HTTP/1.1 404 Not Found");
    EXPECT_EQ(r.Header("Connection"), "close");
    EXPECT_FALSE(r.body.empty());
}

// The reason phrase ends up in messages shown to the user, so a byte that is
// not UTF-8 must not survive it.
TEST_F(TransportTest, ReasonPhraseIsValidUtf8) {
    ASSERT_TRUE(t_.Get(svc_.Url() + "/__bad_reason"));
    const auto& r = t_.Response();
    EXPECT_EQ(r.status, 502);
    EXPECT_EQ(r.reason, "Лош \xEF\xBF\xBD шлюз");
    EXPECT_TRUE(api::IsValidUtf8(r.reason));
}

TEST_F(TransportTest, EveryCookieGoesWithEveryRequest) {
    ASSERT_TRUE(t_.Get(svc_.Url() + "/__cookies?set=a=1&set=b=two"));
    ASSERT_TRUE(t_.Get(svc_.Url() + "/__cookies?set=a=3"));
    // Header names are case-insensitive: "set-cookie" counts the same.
    ASSERT_TRUE(t_.Get(svc_.Url() + "/__cookies?lower=1&set=low=er"));
    // Makes sure the service really sent the name in lower case; otherwise the cookie check below
    // would prove nothing about case.
    ASSERT_NE(std::find(t_.Response().headerLines.begin(), t_.Response().headerLines.end(),
                        "set-cookie: low=er; Path=/"),
              t_.Response().headerLines.end());
    t_.SetCookie("sessionid", "sid");
    EXPECT_EQ(t_.Cookie("a"), "3");
    auto echo = Echo();
    EXPECT_EQ(echo["cookies"],
              (nlohmann::json{{"a", "3"}, {"b", "two"}, {"low", "er"}, {"sessionid", "sid"}}));
}

TEST_F(TransportTest, PostCarriesHeadersBodyAndContentType) {
    method_ = "POST";
    t_.AddHeader("X-CSRFToken: tok");
    // libcurl takes a header with nothing after the colon as an order to leave that header out, so
    // an empty one reaches the service only if the transport passes it in another form.
    t_.AddHeader("X-Empty: ");
    // The length is given because the body holds a zero byte, at which a plain C string would end:
    // 6 bytes of "a=1&b=", 2 for the letter, the zero and "z" make 10.
    std::string body("a=1&b=\xD0\xB6\0z", 10);
    t_.SetBody(body, "application/x-www-form-urlencoded");
    auto echo = Echo();
    EXPECT_EQ(echo["method"], "POST");
    EXPECT_EQ(echo["headers"]["x-csrftoken"], "tok");
    EXPECT_EQ(echo["headers"]["x-empty"], "") << "an empty header is still sent";
    EXPECT_EQ(echo["headers"]["content-type"], "application/x-www-form-urlencoded");
    EXPECT_EQ(echo["headers"]["content-length"], "10");
    EXPECT_EQ(echo["headers"]["user-agent"], "VxTest/1");
    EXPECT_EQ(echo["headers"].count("expect"), 0u);
    // Compared as base64, so the zero byte and the non-ASCII letter are checked exactly.
    EXPECT_EQ(echo["body_b64"], "YT0xJmI90LYAeg==");
}

// No SetBody call is made here. libcurl can add a form content type to a POST on its own, and that
// must not show up on the wire.
TEST_F(TransportTest, EmptyPostHasNeitherTypeNorLength) {
    method_ = "POST";
    auto echo = Echo();
    EXPECT_EQ(echo["method"], "POST");
    EXPECT_EQ(echo["headers"].count("content-type"), 0u);
    EXPECT_EQ(echo["headers"].count("content-length"), 0u);
}

TEST_F(TransportTest, LargeBodyIsSentWhole) {
    method_ = "POST";
    std::string body(3 * 1024 * 1024, 'x');
    t_.SetBody(body, "application/octet-stream");
    auto echo = Echo();
    EXPECT_EQ(echo["body"].get<std::string>().size(), body.size());
    // Sent at once, without waiting for a "100 Continue" the service never sends.
    EXPECT_EQ(echo["headers"].count("expect"), 0u);
}

TEST_F(TransportTest, ReplyBodyBeyondTheLimitEndsTheRequest) {
    // This body has no end, so only the size limit can finish the request.
    svc_.Scenario("endless_body", true, "{\"path\": \"/endless\"}");
    struct Case {
        const char* name;
        std::size_t limit;
        bool keep;
        std::string text;
    } cases[] = {
        {"kept", std::size_t{1} << 20, true, "отговорът на сървъра е твърде голям (над 1 MB)"},
        {"not kept", std::size_t{1} << 20, false, "отговорът на сървъра е твърде голям (над 1 MB)"},
        {"odd size", 100000, true, "отговорът на сървъра е твърде голям (над 100000 байта)"},
    };
    for (const Case& c : cases) {
        t_.SetMaxBodyBytes(c.limit);
        std::size_t seen = 0;
        t_.SetReceiveHook([&](std::string_view bytes) {
            // KeepBody is switched off from inside the hook, that is, while the reply is already
            // arriving.
            if (!c.keep) t_.KeepBody(false);
            seen += bytes.size();
        });
        EXPECT_FALSE(t_.Get(svc_.Url() + "/endless")) << c.name;
        // The hook refers to seen and c, which end with this round of the loop, so it must be
        // removed before then.
        t_.ClearReceiveHook();
        const auto& r = t_.Response();
        EXPECT_TRUE(r.networkFailure) << c.name;
        EXPECT_TRUE(r.bodyTooLarge) << c.name;
        EXPECT_EQ(r.errorText, c.text) << c.name;
        EXPECT_LE(r.body.size(), c.keep ? c.limit : 0) << c.name;
        // The hook also gets the status line and headers, which the body limit does not count,
        // hence the 4096 bytes of slack.
        EXPECT_LE(seen, c.limit + 4096) << c.name;
    }

    // Within the limit (here one per request) a body arrives whole.
    t_.SetMaxBodyBytes(std::size_t{1} << 20);
    // The limit for this request outranks the transport's 1 MB. The body is 1572864 bytes, so its
    // echo passes 1 MB but fits in 4 MB.
    t_.SetRequestMaxBodyBytes(std::size_t{4} << 20);
    method_ = "POST";
    const std::size_t size = (std::size_t{3} << 20) / 2;  // its echo is larger than 1 MB
    t_.SetBody(std::string(size, 'x'), "application/octet-stream");
    auto echo = Echo();
    EXPECT_EQ(echo["body"].get<std::string>().size(), size);
}

TEST_F(TransportTest, HttpVersionPerRequestAndPerTransport) {
    EXPECT_EQ(Echo()["http_version"], "HTTP/1.1");
    t_.SetRequestHttpVersion(THttpVersion::http10);
    EXPECT_EQ(Echo()["http_version"], "HTTP/1.0");
    // ClearRequest drops the version chosen for the request and the transport's own default
    // applies again; SetHttpVersion then changes that default.
    t_.ClearRequest();
    EXPECT_EQ(Echo()["http_version"], "HTTP/1.1");
    t_.SetHttpVersion(THttpVersion::http10);
    EXPECT_EQ(Echo()["http_version"], "HTTP/1.0");
}

TEST_F(TransportTest, EachRequestOnANewConnection) {
    int first = Echo()["connection"];
    int second = Echo()["connection"];
    EXPECT_NE(first, second);
}

TEST_F(TransportTest, HookSeesHeadersThenBodyInArrivalOrder) {
    std::string seen;
    int calls = 0;
    t_.SetReceiveHook([&](std::string_view bytes) {
        seen.append(bytes);
        ++calls;
    });
    ASSERT_TRUE(t_.Get(svc_.Url() + "/__echo"));
    const auto& r = t_.Response();
    // Rebuilds the reply as the hook should have seen it: status line, headers in order, an empty
    // line, then the body.
    std::string expected = r.statusLine + "\r\n";
    for (const auto& h : r.headerLines) expected += h + "\r\n";
    expected += "\r\n" + r.body;
    EXPECT_EQ(seen, expected);
    // More than two calls show that the hook is fed piece by piece, not once with the finished
    // reply.
    EXPECT_GT(calls, 2);

    t_.ClearReceiveHook();
    seen.clear();
    ASSERT_TRUE(t_.Get(svc_.Url() + "/__echo"));
    EXPECT_EQ(seen, "");
}

// An exception must not unwind through libcurl's C code. The transport therefore has to stop the
// transfer and raise the exception again once libcurl has returned, and it must stay usable for
// the next request.
TEST_F(TransportTest, HookExceptionEndsTheRequestAndReachesTheCaller) {
    int calls = 0;
    t_.SetReceiveHook([&](std::string_view) {
        if (++calls == 2) throw std::runtime_error("reader broke");
    });
    try {
        t_.Get(svc_.Url() + "/__echo");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "reader broke");
    }
    EXPECT_EQ(calls, 2) << "no more bytes after the throw";
    EXPECT_TRUE(t_.Response().networkFailure);
    t_.ClearReceiveHook();
    EXPECT_TRUE(t_.Get(svc_.Url() + "/__echo"));
}

TEST_F(TransportTest, ConnectionRefusedIsANetworkFailure) {
    // Nothing listens on this port, so no reply comes and the status stays 0.
    std::string url = "https://127.0.0.1:" + std::to_string(vxtest::UnusedLoopbackPort()) + "/";
    EXPECT_FALSE(t_.Get(url));
    EXPECT_TRUE(t_.Response().networkFailure);
    EXPECT_EQ(t_.Response().status, 0);
    EXPECT_EQ(t_.Response().errorText, "сървърът не приема връзка");
}

TEST_F(TransportTest, CertificateFromAnotherCaIsRefused) {
    // Replaces the right CA file from SetUp. The server is the same one, so only the certificate
    // check can fail.
    t_.SetCaFile(svc_.WrongCaFile());
    EXPECT_FALSE(t_.Get(svc_.Url() + "/"));
    EXPECT_TRUE(t_.Response().networkFailure);
    EXPECT_EQ(t_.Response().errorText, "сертификатът на сървъра не може да бъде проверен");
}

TEST_F(TransportTest, OnlyHttpsIsSpoken) {
    // The port is the live one of the service, so a missing listener is not the reason for the
    // failure.
    EXPECT_FALSE(t_.Get("http://127.0.0.1:" + std::to_string(svc_.Port()) + "/"));
    EXPECT_FALSE(t_.Get("file:///etc/passwd"));
    EXPECT_TRUE(t_.Response().body.empty());
}

TEST_F(TransportTest, SilentPeerTimesOut) {
    t_.SetRequestTimeoutMs(1000);
    auto start = Clock::now();
    EXPECT_FALSE(t_.Get(svc_.Url() + "/__stall"));
    auto took = Clock::now() - start;
    EXPECT_TRUE(t_.Response().networkFailure);
    // Far above the 1000 ms limit, so a slow machine does not fail the test but a hang does.
    EXPECT_LT(took, std::chrono::seconds(10));
}

TEST_F(TransportTest, AbortFromAnotherThreadEndsAStalledRequest) {
    std::thread stopper([this] {
        // Gives Get time to connect and start waiting, so that Abort meets a request in progress.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        t_.Abort();
    });
    auto start = Clock::now();
    bool ok = t_.Get(svc_.Url() + "/__stall");
    auto took = Clock::now() - start;
    // Joined before anything else, because destroying a thread that is still joinable terminates
    // the program.
    stopper.join();
    EXPECT_FALSE(ok);
    EXPECT_TRUE(t_.Response().networkFailure);
    EXPECT_EQ(t_.Response().errorText, "заявката е прекратена");
    // Generous: the real figure (well under 250 ms after Abort) is in bench_api.
    EXPECT_LT(took, std::chrono::seconds(3));

    // The flag holds until cleared, so a request that starts after it fails at once.
    EXPECT_FALSE(t_.Get(svc_.Url() + "/__echo"));
    t_.ClearAbort();
    EXPECT_TRUE(t_.Get(svc_.Url() + "/__echo"));
}

}  // namespace
