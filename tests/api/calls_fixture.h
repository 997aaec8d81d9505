// A client talking to the shared stand-in service over real TLS, with the
// service reset before every test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "api/client.h"
#include "support/devservice.h"

namespace api::testing {

class ServiceCallTest : public ::testing::Test {
protected:
    static vxtest::DevService& Dev() { return vxtest::DevService::Shared(); }

    void SetUp() override {
        Dev().Reset();
        client_ = NewClient();
    }

    static std::unique_ptr<TVandrilexClient> NewClient(const std::string& url = Dev().Url()) {
        auto c = std::make_unique<TVandrilexClient>(url);
        c->Http().SetCaFile(Dev().CaFile());
        return c;
    }

    // A client whose service does not answer at all (nothing listens there).
    static std::unique_ptr<TVandrilexClient> OfflineClient() {
        return NewClient("https://127.0.0.1:1");
    }

    // A client whose every path lands on the service's echo endpoint: each
    // call gets 200 with a JSON object that has none of the members it reads.
    static std::unique_ptr<TVandrilexClient> EchoClient() {
        return NewClient(Dev().Url() + "/__echo");
    }

    TVandrilexClient& C() { return *client_; }

    void Connect() {
        std::string message;
        ASSERT_TRUE(C().Connect(message)) << message;
    }

    // A signed-in session made by the service itself, then the CSRF cookie.
    void SignIn(const std::string& email = "demo@vandrilex.test") {
        C().SetSessionCookie(Dev().NewSession(email));
        Connect();
    }

    // The service's log of requests (control calls left out), oldest first.
    nlohmann::json Requests() { return Dev().State()["requests"]; }

    // The last logged request to path, or null.
    nlohmann::json LastRequestTo(const std::string& path) {
        nlohmann::json found;
        for (const nlohmann::json& r : Requests())
            if (r.value("path", "") == path) found = r;
        return found;
    }

    int CountRequestsTo(const std::string& path) {
        int n = 0;
        for (const nlohmann::json& r : Requests())
            if (r.value("path", "") == path) ++n;
        return n;
    }

    std::unique_ptr<TVandrilexClient> client_;
};

}  // namespace api::testing
