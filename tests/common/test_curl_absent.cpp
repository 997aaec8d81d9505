// The program links libcurl's forwarding functions instead of libcurl; this
// binary links them too, with a libcurl that cannot be found. Every call then
// fails as libcurl does when it cannot initialise, and a request is a network
// failure with words for it, never a crash.
#include <curl/curl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "api/transport.h"

namespace {

// RTLD_NOLOAD makes dlopen return a handle only for a library already in the process and load
// nothing itself, so null for each soname shows that none of them is mapped.
TEST(CurlAbsent, NoLibcurlIsLoadedInThisBinary) {
    // Otherwise the cases below might reach a real libcurl.
    for (const char* soname : {"libcurl.so.4", "libcurl-gnutls.so.4", "libcurl-nss.so.4"})
        EXPECT_EQ(dlopen(soname, RTLD_NOW | RTLD_NOLOAD), nullptr) << soname;
}

// Each case makes its calls with null handles and tells whether the result was the failure value
// expected of it. The table also fixes the signatures: a forwarding function that took other
// arguments would not compile here.
TEST(CurlAbsent, EveryForwardingFunctionFailsAsAnUninitialisedLibcurl) {
    struct Case {
        // Printed when the case fails, since all cases share one EXPECT line.
        const char* call;
        std::function<bool()> failed;
    };
    const Case cases[] = {
        {"curl_global_init",
         [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_FAILED_INIT; }},
        {"curl_easy_init", [] { return curl_easy_init() == nullptr; }},
        {"curl_easy_setopt, a number",
         [] { return curl_easy_setopt(nullptr, CURLOPT_VERBOSE, 1L) == CURLE_FAILED_INIT; }},
        {"curl_easy_setopt, a string",
         [] { return curl_easy_setopt(nullptr, CURLOPT_URL, "https://x/") == CURLE_FAILED_INIT; }},
        {"curl_easy_getinfo",
         [] {
             // Starts at a value other than 0, so that a call which cleared or filled the output
             // would show; a failed call has to leave the 7 in place.
             long code = 7;
             return curl_easy_getinfo(nullptr, CURLINFO_RESPONSE_CODE, &code) ==
                        CURLE_FAILED_INIT &&
                    code == 7;
         }},
        {"curl_easy_strerror",
         [] { return std::string(curl_easy_strerror(CURLE_OK)) == "libcurl is not available"; }},
        {"curl_multi_init", [] { return curl_multi_init() == nullptr; }},
        {"curl_multi_add_handle",
         [] { return curl_multi_add_handle(nullptr, nullptr) == CURLM_INTERNAL_ERROR; }},
        {"curl_multi_remove_handle",
         [] { return curl_multi_remove_handle(nullptr, nullptr) == CURLM_INTERNAL_ERROR; }},
        {"curl_multi_perform",
         [] {
             // Only gives the call a valid address; what it holds afterwards is not checked.
             int running = 3;
             return curl_multi_perform(nullptr, &running) == CURLM_INTERNAL_ERROR;
         }},
        {"curl_multi_poll",
         [] { return curl_multi_poll(nullptr, nullptr, 0, 0, nullptr) == CURLM_INTERNAL_ERROR; }},
        {"curl_multi_wakeup", [] { return curl_multi_wakeup(nullptr) == CURLM_INTERNAL_ERROR; }},
        {"curl_multi_info_read",
         [] {
             int left = 0;
             return curl_multi_info_read(nullptr, &left) == nullptr;
         }},
        {"curl_multi_strerror",
         [] { return std::string(curl_multi_strerror(CURLM_OK)) == "libcurl is not available"; }},
        {"curl_multi_cleanup", [] { return curl_multi_cleanup(nullptr) == CURLM_INTERNAL_ERROR; }},
        {"curl_slist_append", [] { return curl_slist_append(nullptr, "Expect:") == nullptr; }},
        {"curl_easy_reset, curl_easy_cleanup, curl_slist_free_all: nothing to do",
         [] {
             // These three return nothing to compare, so the case passes if they come back at all
             // from a null argument.
             curl_easy_reset(nullptr);
             curl_easy_cleanup(nullptr);
             curl_slist_free_all(nullptr);
             return true;
         }},
    };
    // EXPECT goes on after a failure, so one run names every call that misbehaves.
    for (const Case& c : cases) EXPECT_TRUE(c.failed()) << c.call;
}

// The failure has to reach the caller twice over: as the false result of the call, and in the
// response with its flag and text.
TEST(CurlAbsent, ARequestIsANetworkFailureWithItsReason) {
    for (const char* method : {"GET", "POST"}) {
        SCOPED_TRACE(method);
        // A new transport for each method, so GET leaves no state behind for POST.
        api::THttpTransport transport;
        transport.SetBody("{}", "application/json");
        EXPECT_FALSE(transport.Execute(method, "https://127.0.0.1:9/api/me"));
        EXPECT_TRUE(transport.Response().networkFailure);
        EXPECT_EQ(transport.Response().errorText, "libcurl could not be initialised");
        // No HTTP answer came, so there is no status code to report.
        EXPECT_EQ(transport.Response().status, 0);
        // A second request on the same transport asks again and fails alike.
        EXPECT_FALSE(transport.Get("https://127.0.0.1:9/api/me"));
        EXPECT_EQ(transport.Response().errorText, "libcurl could not be initialised");
    }
}

}  // namespace
