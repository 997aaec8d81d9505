// TVandrilexClient: configuration, validators, Connect, the CSRF headers,
// the shared outcome messages and Abort, against the stand-in service.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "api/ask.h"
#include "api/client.h"
#include "api/client_auth.h"
#include "api/diaglog.h"
#include "support/devservice.h"
#include "support/scopedenv.h"
#include "support/tempdir.h"

using api::TVandrilexClient;
using Clock = std::chrono::steady_clock;

namespace {

// Each row expects the input back unchanged or an empty string, so a bad token is dropped whole
// and not trimmed. The limit is inclusive: 128 bytes pass, 129 give "".
TEST(SanitizeToken, KeepsOnlySafeTokensUpTo128Bytes) {
    struct Case {
        std::string in;
        bool kept;
    } cases[] = {
        {"abcXYZ09-.:=_", true},
        {std::string(128, 'a'), true},
        {std::string(129, 'a'), false},
        {"", false},
        {"a/b", false},
        {"a b", false},
        {"a\nb", false},
        {"тест", false},
        {"a%2F", false},
        {"a?b", false},
    };
    for (const auto& c : cases) EXPECT_EQ(api::SanitizeToken(c.in), c.kept ? c.in : "") << c.in;
}

// A subdomain counts only when a dot and a non-empty label stand before the host, so
// "evilvandrilex.bg" and ".vandrilex.bg" both fail although they end in the right text. Any user
// part before "@" is refused even if the real host matches. Blanks around the URL are tolerated,
// but a control byte such as \x01 or an inner newline is not.
TEST(IsServiceUrl, HostAndSubdomainsOverHttpsOnly) {
    struct Case {
        const char* url;
        bool want;
    } cases[] = {
        {"https://vandrilex.bg", true},
        {"https://vandrilex.bg/api/x?y=1#z", true},
        {"https://vandrilex.bg:8443/edit", true},
        {"HTTPS://VANDRILEX.BG/a", true},
        {"  https://vandrilex.bg/a \t", true},
        {"https://docs.vandrilex.bg/a", true},
        {"https://a.b.vandrilex.bg", true},
        {"https://vandrilex.bg?x", true},
        {"http://vandrilex.bg/", false},
        {"https://evilvandrilex.bg/", false},
        {"https://.vandrilex.bg/", false},
        {"https://vandrilex.bg.evil.com/", false},
        {"https://user@vandrilex.bg/", false},
        {"https://vandrilex.bg@evil.com/", false},
        {"https://vandrilex.bg\\@evil.com/", false},
        {"https://vandrilex.bg/\x01", false},
        {"https://vandrilex.bg/a\nb", false},
        {"https://", false},
        {"vandrilex.bg", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(api::IsServiceUrl(c.url, "vandrilex.bg"), c.want) << c.url;

    // The two getters differ on purpose: Host() is lower-cased and loses the port because it is
    // used for comparison, while BaseUrl() keeps case and port and loses only the trailing slash.
    TVandrilexClient client("https://Vandrilex.BG:443/");
    EXPECT_EQ(client.Host(), "vandrilex.bg");
    EXPECT_EQ(client.BaseUrl(), "https://Vandrilex.BG:443");
    EXPECT_TRUE(client.IsServiceUrl("https://x.vandrilex.bg/"));
}

TEST(UrlHost, DropsUserInfoAndPort) {
    EXPECT_EQ(api::UrlHost("https://127.0.0.1:4443"), "127.0.0.1");
    EXPECT_EQ(api::UrlHost("https://A.Example/x"), "a.example");
    // A scheme other than https yields an empty host instead of an error.
    EXPECT_EQ(api::UrlHost("http://a.example"), "");
}

TEST(ServiceBaseUrl, HttpsOverrideOnlyWithADiagnosticOtherwise) {
    std::vector<std::string> lines;
    // The sink holds a reference to the local vector, so the old sink must go back before this
    // test returns.
    auto old = api::SetDiagLogSink([&](const std::string& l) { lines.push_back(l); });
    {
        vxtest::ScopedEnv env("VANDRILEX_SERVICE_URL", std::nullopt);
        EXPECT_EQ(api::ServiceBaseUrl(), api::BuiltInServiceUrl());
    }
    {
        vxtest::ScopedEnv env("VANDRILEX_SERVICE_URL", "https://127.0.0.1:4443/");
        EXPECT_EQ(api::ServiceBaseUrl(), "https://127.0.0.1:4443");
        // The default constructor takes its base URL from the same override.
        EXPECT_EQ(TVandrilexClient().BaseUrl(), "https://127.0.0.1:4443");
    }
    // Neither a missing override nor a valid one writes a diagnostic, so whatever is collected
    // later comes from the bad values alone.
    EXPECT_TRUE(lines.empty());
    for (const char* bad :
         {"http://127.0.0.1:4443", "ftp://x", "https://", "https://a b", "https://user@host"}) {
        vxtest::ScopedEnv env("VANDRILEX_SERVICE_URL", bad);
        EXPECT_EQ(api::ServiceBaseUrl(), api::BuiltInServiceUrl()) << bad;
    }
    // Restoring comes before ASSERT_EQ because a failed ASSERT leaves the function at once and
    // would keep a sink that points at a dead vector.
    api::SetDiagLogSink(old);
    // ServiceBaseUrl() runs once for each of the five bad values and logs one line per call, hence
    // 5.
    ASSERT_EQ(lines.size(), 5u);
    // rfind(text, 0) can match only at position 0, so a result of 0 means "starts with". The files
    // use this idiom wherever the tail of a message may vary.
    EXPECT_EQ(lines[0].rfind("VANDRILEX_SERVICE_URL", 0), 0u) << lines[0];
    EXPECT_EQ(api::BuiltInServiceUrl().rfind("https://", 0), 0u);
}

TEST(FindCaBundle, BesideTheExecutableThenSystemThenNothing) {
    vxtest::TempDir dir;
    std::string exeDir = dir.Path() + "/bin/";
    std::filesystem::create_directories(exeDir);
    // sys1 is only a path and sys2 is a real file, so the first search has to skip a missing
    // candidate and go on to the next.
    std::string sys1 = dir.File("sys1.pem"), sys2 = dir.Write("sys2.pem", "x");
    EXPECT_EQ(api::FindCaBundleIn(exeDir, {sys1, sys2}), sys2);
    EXPECT_EQ(api::FindCaBundleIn(exeDir, {sys1}), "");
    // A folder of that name is not a bundle.
    std::filesystem::create_directory(exeDir + "cacert.pem");
    EXPECT_EQ(api::FindCaBundleIn(exeDir, {sys2}), sys2);
    // The folder must go first, since the next line writes a regular file under the same path.
    std::filesystem::remove(exeDir + "cacert.pem");
    dir.Write("bin/cacert.pem", "x");
    // With a real file beside the executable, the system candidate is no longer chosen, although
    // it still exists.
    EXPECT_EQ(api::FindCaBundleIn(exeDir, {sys2}), exeDir + "cacert.pem");

    EXPECT_EQ(api::ExecutableDir().back(), '/');
    // The variable wins over the search, and its value comes back as given: the test never creates
    // that file.
    vxtest::ScopedEnv env("VANDRILEX_CA_FILE", "/some/ca.pem");
    EXPECT_EQ(api::FindCaBundle(), "/some/ca.pem");
}

TEST(Client, Configuration) {
    vxtest::ScopedEnv env("VANDRILEX_CA_FILE", "/some/ca.pem");
    TVandrilexClient c("https://example.test");
    EXPECT_EQ(c.Http().UserAgent(), "VandrilexDesktop/1.0.4 (Lazarus; Synapse)");
    EXPECT_EQ(c.Http().HttpVersion(), api::THttpVersion::http11);
    // 180000 ms is three minutes, the long wait that the short one in the later tests is set
    // against.
    EXPECT_EQ(c.Http().TimeoutMs(), 180000);
    EXPECT_FALSE(c.Http().PreferIPv4());
    EXPECT_EQ(c.Http().CaFile(), "/some/ca.pem");
    EXPECT_FALSE(c.Offline());
}

TEST(Client, SessionCookie) {
    TVandrilexClient c("https://example.test");
    EXPECT_EQ(c.GetSessionCookie(), "");
    c.SetSessionCookie("abc");
    // An empty value is ignored and does not clear the cookie, so "abc" survives.
    c.SetSessionCookie("");
    EXPECT_EQ(c.GetSessionCookie(), "abc");
}

TEST(Client, MessagesOfAFailedRequest) {
    // Nothing listens on this port, so the request fails without any HTTP status, and both checks
    // have to report the transport error.
    TVandrilexClient c("https://127.0.0.1:" + std::to_string(vxtest::UnusedLoopbackPort()));
    EXPECT_FALSE(c.Get("/"));
    std::string m;
    EXPECT_FALSE(c.Check200(m));
    EXPECT_EQ(m, "Мрежова грешка: " + c.Response().errorText);
    // Cleared so that the next assertion sees text written by Check2xx and not what Check200 left
    // behind.
    m.clear();
    EXPECT_FALSE(c.Check2xx(m));
    EXPECT_EQ(m.rfind("Мрежова грешка: ", 0), 0u);
}

// GoogleTest builds a new fixture object for each test, but the service behind svc_ is shared by
// them all. SetUp therefore resets it, otherwise scenarios and logged requests from one test would
// show up in the next.
class ClientTest : public ::testing::Test {
protected:
    void SetUp() override { svc_.Reset(); }
    // The order matters: ResetRequest drops headers and body, so it has to precede the two calls
    // that set them. AddCsrfHeaders may itself send a GET for a token, which then appears in the
    // request log. EXPECT is used because ASSERT needs a function returning void.
    nlohmann::json PostEcho(TVandrilexClient& c, const api::TRequestBody& body) {
        c.ResetRequest();
        c.AddCsrfHeaders();
        c.SetBody(body);
        EXPECT_TRUE(c.Post("/__echo")) << c.Response().errorText;
        return nlohmann::json::parse(c.Body());
    }
    // Turns the service's record into "METHOD path" strings in order, so a test can compare the
    // exact sequence of calls, hidden ones included.
    std::vector<std::string> RequestLog() {
        std::vector<std::string> out;
        nlohmann::json state = svc_.State();
        for (const auto& r : state["requests"])
            out.push_back(r["method"].get<std::string>() + " " + r["path"].get<std::string>());
        return out;
    }

    vxtest::DevService& svc_ = vxtest::DevService::Shared();
    // Must stay below svc_: members are initialised in declaration order, and this one calls
    // svc_.CaFile(). Clients built in a test body then find the service's own certificate
    // authority.
    vxtest::ScopedEnv ca_{"VANDRILEX_CA_FILE", svc_.CaFile()};
};

TEST_F(ClientTest, ConnectGetsTheCsrfCookie) {
    TVandrilexClient c(svc_.Url());
    // Starts non-empty to prove that a successful Connect clears the message.
    std::string m = "old";
    ASSERT_TRUE(c.Connect(m)) << m;
    EXPECT_EQ(m, "");
    EXPECT_FALSE(c.Offline());
    EXPECT_FALSE(c.CsrfToken().empty());
    EXPECT_FALSE(c.Http().PreferIPv4());
}

TEST_F(ClientTest, ConnectWithoutCsrfCookie) {
    svc_.Scenario("no_csrf");
    TVandrilexClient c(svc_.Url());
    std::string m;
    EXPECT_FALSE(c.Connect(m));
    EXPECT_EQ(m, "Сървърът не издаде CSRF бисквитка.");
    // A reply did arrive, so the client is not offline although Connect failed. Offline is kept
    // for failures without a usable reply.
    EXPECT_FALSE(c.Offline());

    // The next POST tries "/" once more and then sends an empty token.
    auto echo = PostEcho(c, {});
    EXPECT_EQ(echo["headers"]["x-csrftoken"], "");
    // The first GET is Connect's, the second comes from AddCsrfHeaders finding no token, and the
    // POST goes out regardless.
    EXPECT_EQ(RequestLog(), (std::vector<std::string>{"GET /", "GET /", "POST /__echo"}));
}

TEST_F(ClientTest, ConnectWithAnErrorStatus) {
    svc_.Scenario("root_500");
    TVandrilexClient c(svc_.Url());
    std::string m;
    EXPECT_FALSE(c.Connect(m));
    EXPECT_EQ(m, "Сървърът върна 500 Internal Server Error");
    EXPECT_FALSE(c.Offline());
    // Connect reports an error status with the same text that StatusMessage() gives, so the two
    // must change together.
    EXPECT_EQ(c.StatusMessage(), m);
    EXPECT_EQ(c.UnexpectedReplyMessage(),
              "Неочакван отговор от сървъра (500 Internal Server Error)");
}

TEST_F(ClientTest, RefusedConnectionIsOffline) {
    std::string base = "https://127.0.0.1:" + std::to_string(vxtest::UnusedLoopbackPort());
    TVandrilexClient c(base);
    std::string m;
    EXPECT_FALSE(c.Connect(m));
    EXPECT_TRUE(c.Offline());
    EXPECT_EQ(m.rfind("Няма връзка с " + base + ": ", 0), 0u) << m;
    // Longer than the bare prefix means that the cause of the failure follows the colon.
    EXPECT_GT(m.size(), ("Няма връзка с " + base + ": ").size());
    // Both attempts failed: the IPv4 preference goes back off.
    EXPECT_FALSE(c.Http().PreferIPv4());
}

TEST_F(ClientTest, UntrustedCertificateIsANetworkFailure) {
    // Overrides the fixture's ca_ for this test only. It must be set before the client is built,
    // and it is undone first because locals are destroyed before fixture members.
    vxtest::ScopedEnv wrong("VANDRILEX_CA_FILE", svc_.WrongCaFile());
    TVandrilexClient c(svc_.Url());
    std::string m;
    EXPECT_FALSE(c.Connect(m));
    EXPECT_TRUE(c.Offline());
    EXPECT_EQ(m.rfind("Няма връзка с " + svc_.Url() + ": ", 0), 0u) << m;
    EXPECT_TRUE(c.CsrfToken().empty());
}

TEST_F(ClientTest, PostCarriesCsrfHeadersAndEveryCookie) {
    TVandrilexClient c(svc_.Url());
    std::string m;
    ASSERT_TRUE(c.Connect(m)) << m;
    c.SetSessionCookie("sid-1");
    c.ResetRequest();
    // The service answers with a cookie "extra" of value "e1", which gives the jar a third entry
    // beside the token and the session.
    ASSERT_TRUE(c.Get("/__cookies?set=extra=e1"));

    auto echo = PostEcho(c, api::BuildUrlEncodedBody({{"q", "ж ж"}}));
    EXPECT_EQ(echo["headers"]["x-csrftoken"], c.CsrfToken());
    // Referer ends in a slash and Origin does not.
    EXPECT_EQ(echo["headers"]["referer"], svc_.Url() + "/");
    EXPECT_EQ(echo["headers"]["origin"], svc_.Url());
    EXPECT_EQ(echo["headers"]["user-agent"], "VandrilexDesktop/1.0.4 (Lazarus; Synapse)");
    EXPECT_EQ(echo["headers"]["content-type"], "application/x-www-form-urlencoded");
    // The letter is two UTF-8 bytes, D0 B6, each escaped on its own, and the space becomes %20
    // rather than "+".
    EXPECT_EQ(echo["body"], "q=%D0%B6%20%D0%B6");
    // Comparing the whole object also proves that no other cookie is sent. PostEcho calls
    // ResetRequest, so the jar has to survive it.
    EXPECT_EQ(
        echo["cookies"],
        (nlohmann::json{{"csrftoken", c.CsrfToken()}, {"sessionid", "sid-1"}, {"extra", "e1"}}));
    EXPECT_EQ(echo["http_version"], "HTTP/1.1");
}

TEST_F(ClientTest, PostWithoutTokenFetchesOneFirst) {
    TVandrilexClient c(svc_.Url());
    auto echo = PostEcho(c, api::BuildJsonBody(api::TFormFields{{"a", "b"}}));
    EXPECT_FALSE(c.CsrfToken().empty());
    EXPECT_EQ(echo["headers"]["x-csrftoken"], c.CsrfToken());
    EXPECT_EQ(echo["body"], R"({"a":"b"})");
    // No Connect was called here: the GET comes from AddCsrfHeaders, which fills the empty jar
    // before the POST.
    EXPECT_EQ(RequestLog(), (std::vector<std::string>{"GET /", "POST /__echo"}));
    // With a token in the jar no extra request is made.
    PostEcho(c, {});
    // Two earlier entries plus one POST make 3; another token fetch would make it 4.
    EXPECT_EQ(RequestLog().size(), 3u);
}

TEST_F(ClientTest, ResetRequestClearsHeadersBodyAndOverrides) {
    TVandrilexClient c(svc_.Url());
    // Leaves one leftover of each kind, a header, a body and a version override, so the echo shows
    // any that ResetRequest misses.
    c.AddHeader("X-Left: over");
    c.SetBody("x=1", api::kFormContentType);
    c.Http().SetRequestHttpVersion(api::THttpVersion::http10);
    c.ResetRequest();
    ASSERT_TRUE(c.Post("/__echo"));
    auto echo = nlohmann::json::parse(c.Body());
    EXPECT_EQ(echo["headers"].count("x-left"), 0u);
    EXPECT_EQ(echo["body"], "");
    EXPECT_EQ(echo["http_version"], "HTTP/1.1");
}

TEST_F(ClientTest, EachRequestOnANewConnection) {
    TVandrilexClient c(svc_.Url());
    std::vector<int> seen;
    for (int i = 0; i < 3; ++i) {
        c.ResetRequest();
        ASSERT_TRUE(c.Get("/__echo"));
        // The service numbers its connections, so a reused one would repeat the number.
        seen.push_back(nlohmann::json::parse(c.Body())["connection"]);
    }
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[1], seen[2]);
}

TEST_F(ClientTest, AbortFromAnotherThreadEndsTheCall) {
    TVandrilexClient c(svc_.Url());
    c.ResetRequest();
    std::thread gui([&c] {
        // The pause gives the main thread time to enter the stalled request, so that Abort hits a
        // call in progress.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        c.Abort();
    });
    auto start = Clock::now();
    bool ok = c.Get("/__stall");
    auto took = Clock::now() - start;
    // Joined before anything that could leave the test, because destroying a joinable std::thread
    // ends the program.
    gui.join();
    EXPECT_FALSE(ok);
    // The client's own timeout is three minutes, so returning within 3 seconds can only be the
    // work of Abort.
    EXPECT_LT(took, std::chrono::seconds(3));
    std::string m;
    EXPECT_FALSE(c.Check200(m));
    EXPECT_EQ(m, "Мрежова грешка: заявката е прекратена");

    // The next call starts clean.
    c.ResetRequest();
    // ResetRequest has lowered the abort flag; without it this call would fail as well.
    EXPECT_TRUE(c.Get("/__echo"));
}

TEST_F(ClientTest, AbortDuringConnectSkipsTheRetry) {
    TVandrilexClient c(svc_.Url());
    c.Abort();  // raised before the call: the call's own ResetRequest clears it
    std::string m;
    EXPECT_TRUE(c.Connect(m)) << m;

    // Raised while the first attempt waits: the IPv4 retry fails at once.
    TVandrilexClient stalled("https://127.0.0.1:" + std::to_string(svc_.Port()));
    // With a 60-second timeout, finishing under 3 seconds cannot be explained by the timeout.
    stalled.Http().SetTimeoutMs(60000);
    std::thread gui([&stalled] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stalled.Abort();
    });
    // Connect's "/" answers at once, so stall on a raw request instead.
    stalled.ResetRequest();
    auto start = Clock::now();
    EXPECT_FALSE(stalled.Get("/__stall"));
    // There is no ResetRequest between the two calls, so the flag raised during the first makes
    // the second fail too.
    EXPECT_FALSE(stalled.Get("/__echo")) << "same call: still aborted";
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    gui.join();
}

}  // namespace

namespace {

// A peer that sends half its header block and closes is a broken connection,
// however the close comes, and its cookies are not taken.
TEST_F(ClientTest, CutOffHeaderBlockIsABrokenConnection) {
    for (const char* args : {"{}", "{\"cut\": true}"}) {
        // SetUp runs once per test, not once per loop pass, so the second variant needs its own
        // reset.
        svc_.Reset();
        svc_.Scenario("half_headers", true, args);
        TVandrilexClient c(svc_.Url());
        std::string m;
        EXPECT_FALSE(c.Connect(m));
        EXPECT_EQ(m, "Няма връзка с " + svc_.Url() + ": връзката прекъсна") << args;
        EXPECT_TRUE(c.Offline());
        EXPECT_EQ(c.CsrfToken(), "") << args;
    }
}

// A service that takes the connection and never answers: the start-up and
// sign-in calls give up after the short wait, and Connect does not try again
// over IPv4 (that is for a connection that could not be made).
TEST_F(ClientTest, SilentServiceReachesOfflineQuicklyWithoutARetry) {
    svc_.Scenario("silent");
    TVandrilexClient c(svc_.Url());
    auto start = Clock::now();
    std::string m;
    EXPECT_FALSE(c.Connect(m));
    // The bound lies well under the 180-second default, so passing it shows that Connect used the
    // short wait.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(45));
    EXPECT_TRUE(c.Offline());
    EXPECT_EQ(m, "Няма връзка с " + svc_.Url() + ": сървърът не отговори навреме");
    EXPECT_EQ(RequestLog(), std::vector<std::string>{"GET /"}) << "one attempt only";
    EXPECT_FALSE(c.Http().PreferIPv4());
}

TEST_F(ClientTest, ConnectRetriesOverIPv4OnlyWhenNoConnectionWasMade) {
    TVandrilexClient refused("https://127.0.0.1:" + std::to_string(vxtest::UnusedLoopbackPort()));
    std::string m;
    EXPECT_FALSE(refused.Connect(m));
    EXPECT_TRUE(refused.Offline());
    // Response().connected separates a connection that was never made from one that went quiet;
    // only the former is worth an IPv4 retry.
    EXPECT_FALSE(refused.Response().connected);
    EXPECT_EQ(m.rfind("Няма връзка с ", 0), 0u) << m;

    TVandrilexClient ok(svc_.Url());
    EXPECT_TRUE(ok.Connect(m)) << m;
    EXPECT_TRUE(ok.Response().connected);
}

TEST_F(ClientTest, SignInCallsUseTheShortWaitTheStreamedAskKeepsTheLongOne) {
    svc_.Scenario("silent");
    TVandrilexClient c(svc_.Url());
    c.SetShortWaitMs(1000);
    // A token already in the jar keeps the calls from fetching "/" first, so each is timed on its
    // own request.
    c.Http().SetCookie("csrftoken", std::string(32, 'a'));

    api::TUserInfo user;
    std::string m;
    // The lambdas capture by reference, so each call writes its outcome into the same m that the
    // loop checks.
    struct Call {
        const char* name;
        std::function<bool()> run;
    } calls[] = {
        {"GetMe", [&] { return api::GetMe(c, user, m); }},
        {"Login", [&] { return api::Login(c, "demo@vandrilex.test", "x", user, m); }},
        {"VerifyCode", [&] { return api::VerifyCode(c, "123456", user, m); }},
        {"Logout", [&] { return api::Logout(c, m); }},
    };
    for (const Call& call : calls) {
        auto start = Clock::now();
        EXPECT_FALSE(call.run()) << call.name;
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(8)) << call.name;
        EXPECT_EQ(m, "Мрежова грешка: сървърът не отговори навреме") << call.name;
    }

    // A streamed answer may pause longer than the short wait between events.
    svc_.Scenario("silent", false);
    svc_.Scenario("captcha_any");
    // Events come 1500 ms apart while the short wait is 1000 ms, so the stream would break off if
    // AskStream used the short wait.
    svc_.Scenario("ask_fast", true, "{\"count\": 3, \"interval_ms\": 1500}");
    c.SetSessionCookie(svc_.NewSession());
    ASSERT_TRUE(c.Connect(m)) << m;
    api::TAskResult r;
    api::AskStream(c, r, api::BuildAskBody("Колко е отпускът?", "1", "", {}, {}, "", ""), {}, {});
    EXPECT_TRUE(r.ok) << r.error;
}

}  // namespace
