// TChatWorker: one slow service call run on a thread of its own for a window,
// handing its typed result to a completion closure on the GUI thread.
//
//     slot_.Start(api::CaptchaJob(*client, [this](api::TReply<std::string>& r) {
//         ShowCaptcha(r);
//     }));
//
// The typed jobs (api/jobs.h) each make one call; the window never sees
// fields of other calls, and nothing switches on what a job is. The closure
// runs on the GUI thread after the call has returned; the worker then frees
// itself. An ask stream also hands its progress (the answer so far, the tool
// labels so far) to the GUI thread while it runs: the text without waiting
// (the GUI picks up the newest), a new label with the worker blocked.
// The only call another thread may make on the client meanwhile is Abort.
//
// A window keeps its running job in a TJobSlot: the slot is its busy marker
// (empty again before the closure runs), and on destroy it detaches the
// closures, aborts the client, joins the thread and frees it.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "ui/thread.h"

namespace api {

class TVandrilexClient;
class TJobSlot;

// The stack of every worker thread: the readers and the stream parser recurse.
inline constexpr std::size_t kWorkerStackSize = 4194304;
// Live text reaches the GUI thread at most this often.
inline constexpr int64_t kLiveTextIntervalMs = 90;

class TChatWorker : public ui::Thread {
public:
    // Waits for Execute to end when the thread still runs (see JoinAndFree).
    ~TChatWorker() override;

    TVandrilexClient* const Client;

    // The "class: message" text that an exception inside Execute becomes:
    // ExceptionClassName (api/errors.h) — our own exceptions' names, the
    // demangled C++ type name for anything else (e.g. "std::bad_alloc").
    static std::string ExceptionError(const std::exception& e);

protected:
    // Created suspended, freeing itself after its completion. client is not
    // owned and must outlive the worker.
    explicit TChatWorker(TVandrilexClient* client);

    // The call, on the worker thread; its result stays in the job.
    virtual void Run(TVandrilexClient& client) = 0;
    // An exception ended Run: error is its "class: message".
    virtual void Fail(const std::string& error) = 0;
    // The completion closure, on the GUI thread after Execute has returned.
    virtual void Deliver() = 0;
    // Runs show on the GUI thread with the worker blocked (skipped once the
    // worker was detached by a join).
    void HandOff(const std::function<void()>& show);
    // On the GUI thread: runs show unless the worker was detached by a join.
    void ShowOnGui(const std::function<void()>& show);

private:
    friend class TJobSlot;
    friend void JoinAndFree(TChatWorker*& worker);

    void Execute() final;
    void Completed();

    TJobSlot* slot_ = nullptr;  // GUI thread only
    bool inHandOff_ = false;    // GUI thread only
    bool detached_ = false;     // GUI thread only: set by JoinAndFree
};

// The join path of a window being destroyed (GUI thread): detaches the
// completion and the progress hand-off (neither runs again), turns
// self-freeing off, aborts the client (once: the job holds it, so the Abort
// ends it wherever it is), joins it
// (serving its pending hand-offs meanwhile, so a worker blocked in one cannot
// deadlock the join) and frees it. A completion already queued is dropped,
// never run. Sets worker to nullptr; does nothing when it already is. Not to
// be called from that worker's own progress or completion closure.
void JoinAndFree(TChatWorker*& worker);

// A window's one job at a time.
class TJobSlot {
public:
    TJobSlot() = default;
    ~TJobSlot() { Join(); }
    TJobSlot(const TJobSlot&) = delete;
    TJobSlot& operator=(const TJobSlot&) = delete;

    bool Busy() const { return job_ != nullptr; }
    // The running job, or nullptr; for identity checks only.
    const TChatWorker* Job() const { return job_; }
    // Starts job in the empty slot; false (and job is dropped unstarted) when
    // a job runs or job is null. The slot is empty again when the job's
    // completion closure runs.
    bool Start(std::unique_ptr<TChatWorker> job);
    // JoinAndFree of the running job, if any.
    void Join() { JoinAndFree(job_); }

private:
    friend class TChatWorker;
    void Vacate(const TChatWorker* job) {
        if (job_ == job) job_ = nullptr;
    }

    TChatWorker* job_ = nullptr;
};

}  // namespace api
