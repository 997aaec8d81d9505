// The typed jobs: one service call each, run on a TChatWorker, its result
// handed to the completion closure on the GUI thread.
//
// A factory takes the client (not owned; it must outlive the job), the call's
// inputs and the closure, and returns the job unstarted, for a TJobSlot.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "api/ask.h"
#include "api/chatworker.h"
#include "api/encoding.h"
#include "api/inputform.h"
#include "api/records.h"
#include "api/userinfo.h"
#include "ui/timer.h"

namespace api {

// What a call left: ok false with error (the call's own message, or the
// "class: message" of an exception) or ok true with value.
template <class T>
struct TReply {
    bool ok = false;
    std::string error;
    T value{};
};

// The value of a call that returns nothing but success.
struct TNoValue {};

template <class T>
using TDone = std::function<void(TReply<T>& reply)>;

// A job of one call: call(client, value, error) returns ok.
template <class T>
class TCallJob : public TChatWorker {
public:
    using TCall = std::function<bool(TVandrilexClient& client, T& value, std::string& error)>;

    TCallJob(TVandrilexClient* client, TCall call, TDone<T> done)
        : TChatWorker(client), call_(std::move(call)), done_(std::move(done)) {}

protected:
    void Run(TVandrilexClient& client) override {
        reply_.ok = call_(client, reply_.value, reply_.error);
    }
    void Fail(const std::string& error) override {
        reply_.ok = false;
        reply_.error = error;
    }
    void Deliver() override {
        if (done_) done_(reply_);
    }

private:
    TCall call_;
    TDone<T> done_;
    TReply<T> reply_;
};

template <class T>
std::unique_ptr<TChatWorker> NewCallJob(TVandrilexClient& client, typename TCallJob<T>::TCall call,
                                        TDone<T> done) {
    return std::make_unique<TCallJob<T>>(&client, std::move(call), std::move(done));
}

// --- sign-in and account ---

struct TConnectState {
    bool offline = false;  // the client's Offline after the call
};
struct TSessionState {
    TUserInfo user;
    bool offline = false;
};
struct TDeviceStartState {
    std::string code, url;
};
struct TDevicePollState {
    std::string status;  // as the service sent it
    TUserInfo user;      // for "approved"
};

std::unique_ptr<TChatWorker> ConnectJob(TVandrilexClient& c, TDone<TConnectState> done);
std::unique_ptr<TChatWorker> SessionCheckJob(TVandrilexClient& c, TDone<TSessionState> done);
std::unique_ptr<TChatWorker> LoginJob(TVandrilexClient& c, std::string login, std::string password,
                                      TDone<TUserInfo> done);
std::unique_ptr<TChatWorker> VerifyCodeJob(TVandrilexClient& c, std::string code,
                                           TDone<TUserInfo> done);
std::unique_ptr<TChatWorker> ResendCodeJob(TVandrilexClient& c, TDone<TNoValue> done);
std::unique_ptr<TChatWorker> DeviceStartJob(TVandrilexClient& c, TDone<TDeviceStartState> done);
std::unique_ptr<TChatWorker> DevicePollJob(TVandrilexClient& c, std::string code,
                                           TDone<TDevicePollState> done);
std::unique_ptr<TChatWorker> LogoutJob(TVandrilexClient& c, TDone<TNoValue> done);
// The security-code image: PNG bytes.
std::unique_ptr<TChatWorker> CaptchaJob(TVandrilexClient& c, TDone<std::string> done);

// --- conversation and texts ---

std::unique_ptr<TChatWorker> LawTextJob(TVandrilexClient& c, std::string law, std::string article,
                                        std::string asOf, TDone<TLawText> done);
std::unique_ptr<TChatWorker> CaseTextJob(TVandrilexClient& c, std::string ref,
                                         TDone<TCaseText> done);
// body: the JSON body {"history": [...]}.
std::unique_ptr<TChatWorker> SuggestJob(TVandrilexClient& c, std::string body,
                                        TDone<std::vector<std::string>> done);
std::unique_ptr<TChatWorker> ExportJob(TVandrilexClient& c, std::string content, std::string format,
                                       std::string path, TDone<TNoValue> done);
struct TVersionState {
    std::string latest, downloadUrl;
};
std::unique_ptr<TChatWorker> CheckVersionJob(TVandrilexClient& c, TDone<TVersionState> done);

struct TFillRequest {
    std::string source, output;
    TAnswerArray answers;
    bool mark = false;
};
struct TFilledState {
    std::string fileName;
    int places = 0;
};
std::unique_ptr<TChatWorker> FillDocumentJob(TVandrilexClient& c, TFillRequest request,
                                             TDone<TFilledState> done);

// --- asking ---

// The answer so far and the progress labels so far, one per line.
struct TAskProgress {
    std::string liveText;
    std::string toolLog;
};

// An ask, streamed or plain. The result's ok and error are the job's; an
// exception ends it with ok false and, when the result had none, its
// "class: message" as error.
class TAskJob : public TChatWorker {
public:
    using TProgress = std::function<void(const TAskProgress& progress)>;
    // last: the stream's last progress (shown or still waiting to be).
    using TAskDone = std::function<void(TAskResult& result, const TAskProgress& last)>;

    // The streamed ask; an empty content type means URL-encoded. progress
    // runs on the GUI thread: the first delta at once, then the newest text
    // at most every kLiveTextIntervalMs and at latest that long after it
    // came, without the stream waiting for it; every new tool label at once,
    // with the worker blocked. It may be empty.
    TAskJob(TVandrilexClient* client, TRequestBody body, TProgress progress, TAskDone done);
    // The plain ask with a JSON body, without progress.
    TAskJob(TVandrilexClient* client, std::string jsonBody, TAskDone done);
    ~TAskJob() override;

protected:
    void Run(TVandrilexClient& client) override;
    void Fail(const std::string& error) override;
    void Deliver() override;

private:
    void OnDelta(const std::string& answerSoFar);
    void OnTool(const std::string& labelsSoFar);
    // GUI thread: shows the newest progress when the interval allows, else
    // sets the timer for when it does.
    void ShowPosted();
    // posted: for the queued text (else for a new label).
    void ShowNewest(bool posted);

    const bool stream_;
    TRequestBody body_;
    TProgress progress_;  // never written after Start
    TAskDone done_;
    TAskResult result_;
    TAskProgress last_;  // GUI thread: what progress was last shown

    std::mutex postMutex_;
    TAskProgress posted_;      // the newest progress (postMutex_)
    bool postQueued_ = false;  // a ShowPosted is queued or timed (postMutex_)
    bool postFresh_ = false;   // posted_ is newer than last_ (postMutex_)
    bool firstDelta_ = false;  // worker thread only
    // GUI thread only:
    bool shownText_ = false;
    int64_t lastShownMs_ = 0;
    std::unique_ptr<ui::Timer> timer_;
};

std::unique_ptr<TChatWorker> AskStreamJob(TVandrilexClient& c, TRequestBody body,
                                          TAskJob::TProgress progress, TAskJob::TAskDone done);

}  // namespace api
