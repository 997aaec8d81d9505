#include "api/chatworker.h"

#include <cassert>
#include <chrono>
#include <utility>

#include "api/client.h"
#include "api/errors.h"
#include "ui/exception.h"

namespace api {

TChatWorker::TChatWorker(TVandrilexClient* client) : ui::Thread(kWorkerStackSize), Client(client) {
    assert(client);
    FreeOnTerminate = true;
    OnTerminate = [this](ui::Thread*) { Completed(); };
}

TChatWorker::~TChatWorker() {
    // The job's result must outlive the thread that writes it.
    WaitFor();
}

std::string TChatWorker::ExceptionError(const std::exception& e) {
    return ExceptionClassName(e) + ": " + e.what();
}

void TChatWorker::Execute() {
    // Before the completion runs, which may hand the client to the next job.
    struct TEndJob {
        TVandrilexClient* c;
        ~TEndJob() { c->EndJob(); }
    } endJob{Client};
    try {
        Run(*Client);
        return;
    } catch (const std::exception& e) {
        Fail(ExceptionError(e));
    } catch (...) {
        Fail("Exception: неизвестна грешка");
    }
}

void TChatWorker::Completed() {
    // First the busy marker, so that the closure may start the next job.
    if (slot_) slot_->Vacate(this);
    slot_ = nullptr;
    Deliver();
}

void TChatWorker::HandOff(const std::function<void()>& show) {
    Synchronize([this, &show] { ShowOnGui(show); });
}

void TChatWorker::ShowOnGui(const std::function<void()>& show) {
    if (detached_) return;
    inHandOff_ = true;
    // A fault of the window's handler is the window's, not the call's.
    ui::Guarded(show);
    inHandOff_ = false;
}

bool TJobSlot::Start(std::unique_ptr<TChatWorker> job) {
    if (job_ || !job) return false;
    job_ = job.release();
    job_->slot_ = this;
    // From here on one Abort ends the job, however early it comes; a job
    // refused above never touched the client of the one that runs.
    job_->Client->BeginJob();
    job_->Start();
    return true;
}

void JoinAndFree(TChatWorker*& worker) {
    TChatWorker* w = std::exchange(worker, nullptr);
    if (!w) return;
    assert(ui::IsGuiThread());
    assert(!w->inHandOff_);
    w->OnTerminate = nullptr;
    w->slot_ = nullptr;
    w->detached_ = true;  // no progress is shown again
    w->FreeOnTerminate = false;

    w->Client->Abort();
    w->WaitFor();
    delete w;
}

}  // namespace api
