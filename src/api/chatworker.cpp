#include "api/chatworker.h"

#include <cassert>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "api/client.h"
#include "api/errors.h"
#include "ui/exception.h"

namespace api {

namespace {

// A call's first ResetRequest clears an Abort that came before it, and calls
// of several requests reset between them; so a join repeats the Abort until
// the thread has ended.
constexpr auto kAbortRepeat = std::chrono::milliseconds(50);

}  // namespace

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
    Synchronize([this, &show] {
        if (detached_) return;
        inHandOff_ = true;
        // A fault of the window's handler is the window's, not the call's.
        ui::Guarded(show);
        inHandOff_ = false;
    });
}

bool TJobSlot::Start(std::unique_ptr<TChatWorker> job) {
    if (job_ || !job) return false;
    job_ = job.release();
    job_->slot_ = this;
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

    TVandrilexClient* client = w->Client;
    std::mutex m;
    std::condition_variable cv;
    bool joined = false;
    client->Abort();
    std::thread aborter([&] {
        std::unique_lock<std::mutex> lock(m);
        while (!cv.wait_for(lock, kAbortRepeat, [&] { return joined; })) client->Abort();
    });
    w->WaitFor();
    {
        std::lock_guard<std::mutex> lock(m);
        joined = true;
    }
    cv.notify_one();
    aborter.join();
    delete w;
}

}  // namespace api
