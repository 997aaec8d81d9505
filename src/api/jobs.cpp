/*
 * Wraps calls on the client into worker jobs, in two shapes. The small factories build a TCallJob
 * whose lambda runs the call on the worker, fills the reply's value and returns its ok; the reply
 * then goes to the done closure. TAskJob handles an ask itself: the worker writes progress into
 * posted_ under postMutex_, and the GUI thread copies it to last_ and passes that to the progress
 * closure. Streamed text is throttled by a timer, tool labels are not, and Deliver ends the
 * exchange with the result and the last progress.
 */
#include "api/jobs.h"

#include <chrono>

#include "api/client.h"
#include "api/client_auth.h"
#include "api/client_chats.h"
#include "api/client_docs.h"
#include "ui/thread.h"

namespace api {

namespace {

// Reads the steady clock, so a change of the system time cannot stretch or shorten a wait. The
// epoch is arbitrary: only the difference of two readings means anything.
int64_t MonotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::unique_ptr<TChatWorker> ConnectJob(TVandrilexClient& c, TDone<TConnectState> done) {
    return NewCallJob<TConnectState>(
        c,
        [](TVandrilexClient& cl, TConnectState& v, std::string& e) {
            const bool ok = cl.Connect(e);
            // Read after Connect whether it succeeded or not, so the value is filled even in a
            // reply whose ok is false, and done can tell an offline client from another failure.
            v.offline = cl.Offline();
            return ok;
        },
        std::move(done));
}

std::unique_ptr<TChatWorker> SessionCheckJob(TVandrilexClient& c, TDone<TSessionState> done) {
    return NewCallJob<TSessionState>(
        c,
        [](TVandrilexClient& cl, TSessionState& v, std::string& e) {
            const bool ok = GetMe(cl, v.user, e);
            v.offline = cl.Offline();
            return ok;
        },
        std::move(done));
}

std::unique_ptr<TChatWorker> LoginJob(TVandrilexClient& c, std::string login, std::string password,
                                      TDone<TUserInfo> done) {
    // The strings are moved into the lambda because the job runs after this factory has returned;
    // references to the parameters would dangle by then. The other factories with inputs do the
    // same.
    return NewCallJob<TUserInfo>(
        c,
        [login = std::move(login), password = std::move(password)](TVandrilexClient& cl,
                                                                   TUserInfo& v, std::string& e) {
            return Login(cl, login, password, v, e);
        },
        std::move(done));
}

std::unique_ptr<TChatWorker> VerifyCodeJob(TVandrilexClient& c, std::string code,
                                           TDone<TUserInfo> done) {
    return NewCallJob<TUserInfo>(
        c,
        [code = std::move(code)](TVandrilexClient& cl, TUserInfo& v, std::string& e) {
            return VerifyCode(cl, code, v, e);
        },
        std::move(done));
}

std::unique_ptr<TChatWorker> ResendCodeJob(TVandrilexClient& c, TDone<TNoValue> done) {
    // The unnamed TNoValue parameter only satisfies the common call signature; ok and error carry
    // the whole outcome.
    return NewCallJob<TNoValue>(
        c, [](TVandrilexClient& cl, TNoValue&, std::string& e) { return ResendCode(cl, e); },
        std::move(done));
}

std::unique_ptr<TChatWorker> DeviceStartJob(TVandrilexClient& c, TDone<TDeviceStartState> done) {
    return NewCallJob<TDeviceStartState>(
        c,
        [](TVandrilexClient& cl, TDeviceStartState& v, std::string& e) {
            return DeviceStart(cl, v.code, v.url, e);
        },
        std::move(done));
}

std::unique_ptr<TChatWorker> DevicePollJob(TVandrilexClient& c, std::string code,
                                           TDone<TDevicePollState> done) {
    return NewCallJob<TDevicePollState>(
        c,
        [code = std::move(code)](TVandrilexClient& cl, TDevicePollState& v, std::string& e) {
            // The returned bool and the status are separate: a closure has to look at ok first and
            // then at v.status, since ok alone does not say that the sign-in was approved.
            return DevicePoll(cl, code, v.status, v.user, e);
        },
        std::move(done));
}

std::unique_ptr<TChatWorker> LogoutJob(TVandrilexClient& c, TDone<TNoValue> done) {
    return NewCallJob<TNoValue>(
        c, [](TVandrilexClient& cl, TNoValue&, std::string& e) { return Logout(cl, e); },
        std::move(done));
}

std::unique_ptr<TChatWorker> CaptchaJob(TVandrilexClient& c, TDone<std::string> done) {
    return NewCallJob<std::string>(
        c,
        [](TVandrilexClient& cl, std::string& png, std::string& e) {
            return GetCaptcha(cl, png, e);
        },
        std::move(done));
}

std::unique_ptr<TChatWorker> LawTextJob(TVandrilexClient& c, std::string law, std::string article,
                                        std::string asOf, TDone<TLawText> done) {
    return NewCallJob<TLawText>(
        c,
        [law = std::move(law), article = std::move(article), asOf = std::move(asOf)](
            TVandrilexClient& cl, TLawText& v, std::string& e) {
            return GetLawText(cl, law, article, asOf, v, e);
        },
        std::move(done));
}

std::unique_ptr<TChatWorker> CaseTextJob(TVandrilexClient& c, std::string ref,
                                         TDone<TCaseText> done) {
    return NewCallJob<TCaseText>(
        c,
        [ref = std::move(ref)](TVandrilexClient& cl, TCaseText& v, std::string& e) {
            return GetCaseText(cl, ref, v, e);
        },
        std::move(done));
}

std::unique_ptr<TChatWorker> SuggestJob(TVandrilexClient& c, std::string body,
                                        TDone<std::vector<std::string>> done) {
    return NewCallJob<std::vector<std::string>>(
        c,
        [body = std::move(body)](TVandrilexClient& cl, std::vector<std::string>& v,
                                 std::string& e) { return Suggest(cl, body, v, e); },
        std::move(done));
}

std::unique_ptr<TChatWorker> ExportJob(TVandrilexClient& c, std::string content, std::string format,
                                       std::string path, TDone<TNoValue> done) {
    return NewCallJob<TNoValue>(
        c,
        [content = std::move(content), format = std::move(format), path = std::move(path)](
            TVandrilexClient& cl, TNoValue&, std::string& e) {
            return ExportAnswer(cl, content, format, path, e);
        },
        std::move(done));
}

std::unique_ptr<TChatWorker> CheckVersionJob(TVandrilexClient& c, TDone<TVersionState> done) {
    return NewCallJob<TVersionState>(
        c,
        [](TVandrilexClient& cl, TVersionState& v, std::string& e) {
            return CheckVersion(cl, v.latest, v.downloadUrl, e);
        },
        std::move(done));
}

std::unique_ptr<TChatWorker> FillDocumentJob(TVandrilexClient& c, TFillRequest request,
                                             TDone<TFilledState> done) {
    return NewCallJob<TFilledState>(
        c,
        [r = std::move(request)](TVandrilexClient& cl, TFilledState& v, std::string& e) {
            return FillDocument(cl, r.source, r.answers, r.mark, r.output, v.fileName, v.places, e);
        },
        std::move(done));
}

// --- asking ---

TAskJob::TAskJob(TVandrilexClient* client, TRequestBody body, TProgress progress, TAskDone done)
    : TChatWorker(client),
      stream_(true),
      body_(std::move(body)),
      progress_(std::move(progress)),
      done_(std::move(done)) {
    if (body_.contentType.empty()) body_.contentType = kFormContentType;
}

TAskJob::TAskJob(TVandrilexClient* client, std::string jsonBody, TAskDone done)
    : TChatWorker(client), stream_(false), done_(std::move(done)) {
    // Only the text is set, as Ask takes no content type. progress_ stays empty.
    body_.body = std::move(jsonBody);
}

void TAskJob::Run(TVandrilexClient& client) {
    if (!stream_) {
        Ask(client, result_, body_.body);
        return;
    }
    // Both callbacks run on the worker and hand over the whole text so far, not an increment. That
    // is why a newer value may overwrite an unseen one without losing anything.
    AskStream(
        client, result_, body_, [this](const std::string& s) { OnDelta(s); },
        [this](const std::string& s) { OnTool(s); });
}

void TAskJob::Fail(const std::string& error) {
    result_.ok = false;
    // An error already in the result is kept, unlike in TCallJob::Fail, which replaces it.
    if (result_.error.empty()) result_.error = error;
}

void TAskJob::Deliver() {
    {
        // Text still waiting for its interval is the stream's last state.
        std::lock_guard<std::mutex> lock(postMutex_);
        // Without fresh progress last_ already equals what was shown. Clearing the flag also makes
        // a ShowPosted still in the queue end in ShowNewest without calling progress_ after done_.
        if (postFresh_) last_ = posted_;
        postFresh_ = false;
    }
    // The timer exists only once ShowPosted has run, so a plain ask or a very short stream has
    // none.
    if (timer_) timer_->SetEnabled(false);
    if (done_) done_(result_, last_);
}

void TAskJob::OnDelta(const std::string& answerSoFar) {
    // Without a progress closure nothing is recorded either, so done_ then receives an empty last
    // progress.
    if (!progress_) return;
    if (!firstDelta_) {
        // The first words show as they are, at once.
        firstDelta_ = true;
        {
            std::lock_guard<std::mutex> lock(postMutex_);
            posted_.liveText = answerSoFar;
            postFresh_ = true;
        }
        // Called after the lock is released: ShowNewest takes the same non-recursive mutex on the
        // GUI thread while the worker waits, so holding it here would deadlock.
        HandOff([this] { ShowNewest(true); });
        return;
    }
    // Then the stream never waits for the GUI: the newest text replaces one
    // not yet shown, and one queued call shows it.
    std::lock_guard<std::mutex> lock(postMutex_);
    posted_.liveText = answerSoFar;
    postFresh_ = true;
    // Keeps at most one call pending. If "AB" queues a call and "ABC" arrives before it runs, the
    // second only replaces the text, and the one call shows "ABC". The flag stays set while the
    // timer is waiting, too.
    if (postQueued_) return;
    postQueued_ = true;
    ui::QueueAsyncCall(this, [this] { ShowPosted(); });
}

void TAskJob::OnTool(const std::string& labelsSoFar) {
    if (!progress_) return;
    {
        std::lock_guard<std::mutex> lock(postMutex_);
        posted_.toolLog = labelsSoFar;
        postFresh_ = true;
    }
    // Labels are few, and each one is shown.
    HandOff([this] { ShowNewest(false); });
}

void TAskJob::ShowPosted() {
    if (!timer_) {
        timer_ = std::make_unique<ui::Timer>();
        timer_->OnTimer = [this](ui::Timer* t) {
            // Switched off before ShowPosted, which may switch it on again if some of the interval
            // is still left.
            t->SetEnabled(false);
            ShowPosted();
        };
    }
    // Time left until the next text may show, or 0 when none has been shown. With an interval of
    // 100 ms, a text shown at 1000 and a call at 1030 give 1000 + 100 - 1030 = 70 ms on the timer;
    // at 1100 or later the text shows right away.
    const int64_t wait = shownText_ ? lastShownMs_ + kLiveTextIntervalMs - MonotonicMs() : 0;
    if (wait > 0) {
        timer_->SetInterval(static_cast<int>(wait));
        timer_->SetEnabled(true);
        return;
    }
    ShowNewest(true);
}

void TAskJob::ShowNewest(bool posted) {
    {
        std::lock_guard<std::mutex> lock(postMutex_);
        // Must come before the freshness test. A tool label also carries the newest text and
        // clears postFresh_, so the queued call may find nothing to show; were the flag left set
        // on that return, OnDelta would never queue another call.
        if (posted) postQueued_ = false;
        if (!postFresh_) return;
        postFresh_ = false;
        // Copied under the lock so that progress_ can run without it, while the worker goes on
        // posting.
        last_ = posted_;
    }
    // Only text restarts the interval; showing a label leaves the time of the next text unchanged.
    if (posted) {
        shownText_ = true;
        lastShownMs_ = MonotonicMs();
    }
    ShowOnGui([this] { progress_(last_); });
}

TAskJob::~TAskJob() {
    // Nothing posted may run once the job is gone.
    WaitFor();
    if (ui::IsGuiThread()) ui::RemoveAsyncCalls(this);
}

std::unique_ptr<TChatWorker> AskStreamJob(TVandrilexClient& c, TRequestBody body,
                                          TAskJob::TProgress progress, TAskJob::TAskDone done) {
    return std::make_unique<TAskJob>(&c, std::move(body), std::move(progress), std::move(done));
}

}  // namespace api
