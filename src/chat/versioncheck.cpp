/*
 * Runs one job that asks the service for its version and reports a newer one through a callback.
 * Start makes the client and the job, Done judges the reply and drops the client, and Join ends
 * both early.
 */
#include "chat/versioncheck.h"

#include <exception>
#include <utility>

#include "api/callhelpers.h"
#include "api/client.h"
#include "api/diaglog.h"
#include "ui/exception.h"

namespace chat {

TVersionCheck::TVersionCheck(std::function<void(const std::string& version)> newer)
    : newer_(std::move(newer)) {}

TVersionCheck::~TVersionCheck() {
    Join();
}

void TVersionCheck::Start(const std::string& baseUrl) {
    if (checked_ || job_.Busy()) return;
    // Never cleared again, so a failed check is not repeated.
    checked_ = true;
    client_ = std::make_unique<api::TVandrilexClient>(baseUrl);
    job_.Start(
        api::CheckVersionJob(*client_, [this](api::TReply<api::TVersionState>& r) { Done(r); }));
}

void TVersionCheck::Join() {
    // The job was given *client_, so it must end before the client goes.
    job_.Join();
    client_.reset();
}

void TVersionCheck::Done(api::TReply<api::TVersionState>& reply) {
    const api::TVersionState& v = reply.value;
    try {
        if (reply.ok && !v.latest.empty() && !v.downloadUrl.empty() &&
            api::CompareVersions(api::kProgramVersion, v.latest) < 0) {
            downloadUrl_ = v.downloadUrl;
            if (newer_) newer_(v.latest);
        }
    } catch (...) {
        api::DiagLog("VersionDone EXCEPTION " + ui::ExceptionClassName(std::current_exception()));
    }
    // The job has returned: nothing uses the client any more.
    client_.reset();
}

}  // namespace chat
