// TVersionCheck: the chat window's one check for a newer program version. It
// runs once per window on a client of its own (so it may run beside the
// window's job) and frees that client when it completes.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "api/chatworker.h"
#include "api/jobs.h"

namespace api {
class TVandrilexClient;
}

namespace chat {

class TVersionCheck {
public:
    // newer runs on the GUI thread when the service names a newer version
    // with a download address (DownloadUrl is set by then).
    explicit TVersionCheck(std::function<void(const std::string& version)> newer);
    ~TVersionCheck();
    TVersionCheck(const TVersionCheck&) = delete;
    TVersionCheck& operator=(const TVersionCheck&) = delete;

    // Starts the check against baseUrl, the first time only.
    void Start(const std::string& baseUrl);
    bool Checked() const { return checked_; }
    bool Running() const { return job_.Busy(); }
    bool HasClient() const { return client_ != nullptr; }
    const std::string& DownloadUrl() const { return downloadUrl_; }
    // Joins a running check (the window is going) and frees its client.
    void Join();

private:
    void Done(api::TReply<api::TVersionState>& reply);

    std::function<void(const std::string&)> newer_;
    std::unique_ptr<api::TVandrilexClient> client_;
    api::TJobSlot job_;  // after client_: joined before it goes
    bool checked_ = false;
    std::string downloadUrl_;
};

}  // namespace chat
