// Worker threads with a synchronous hand-off to the GUI thread, and the
// application's queue of asynchronous calls.
//
// The GUI thread is the thread that called ui::InitGuiThread() (Application
// does this on start-up; headless tests call it themselves). Hand-offs are
// served by a GLib source on the default main context and by Thread::WaitFor.
// The source also runs inside nested loops (modal forms, dialogs).
//
// An exception escaping Execute, a queued call or OnTerminate goes to the
// application's exception handler (ui/exception.h) on the GUI thread; one
// thrown by a Synchronize function is rethrown in the worker.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace ui {

// Marks the calling thread as the GUI thread and attaches the hand-off source
// to the default GLib main context. Safe to call more than once.
void InitGuiThread();
bool IsGuiThread();

// Runs every pending hand-off and queued call now (GUI thread only).
void ServeHandOffs();

class Thread {
public:
    // Always created suspended; Start() begins Execute on a new thread.
    explicit Thread(std::size_t stackSize = 0);
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    void Start();

    // Runs on the GUI thread after Execute has returned; the thread object is
    // then deleted when FreeOnTerminate is set.
    std::function<void(Thread*)> OnTerminate;
    bool FreeOnTerminate = false;

    // Blocks until Execute has returned. On the GUI thread it keeps serving
    // hand-offs (this thread's Synchronize requests among them) while it waits.
    // OnTerminate is not run by WaitFor; a joined thread is freed by its owner
    // (its pending OnTerminate and FreeOnTerminate are dropped).
    void WaitFor();

    bool Finished() const;
    bool Terminated() const { return terminated_; }
    void Terminate() { terminated_ = true; }

protected:
    virtual void Execute() = 0;
    // Called from Execute: runs fn on the GUI thread and waits until it has run.
    // On the GUI thread itself fn runs at once.
    void Synchronize(const std::function<void()>& fn);

private:
    struct State;
    std::shared_ptr<State> state_;
    volatile bool terminated_ = false;
    std::size_t stackSize_;
    friend struct ThreadAccess;
};

// Queues fn to run once on the GUI thread from the main loop. Any thread.
// owner is only a key for RemoveAsyncCalls; it is never dereferenced.
void QueueAsyncCall(const void* owner, std::function<void()> fn);
// Drops every queued call of owner that has not run yet (GUI thread).
void RemoveAsyncCalls(const void* owner);

}  // namespace ui
