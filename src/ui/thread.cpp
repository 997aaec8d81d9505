// Hand-offs to the GUI thread.
//
// One mutex guards two queues:
//   - sync requests: a worker's Synchronize call, blocked until the GUI thread
//     has run its function; served by the main-loop source and by WaitFor;
//   - queued calls: QueueAsyncCall entries and thread completions (OnTerminate,
//     FreeOnTerminate), in the order they were queued; served by the source
//     only. A completion is keyed by its thread's State, so WaitFor can drop it.
// A worker that adds to either queue wakes the default main context; the
// source's prepare/check see the non-empty queues and dispatch ServeHandOffs.
// The source may recurse, so hand-offs keep flowing inside nested loops
// (modal forms, dialogs) started from a hand-off.
#include "ui/thread.h"

#include <glib.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cassert>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "ui/exception.h"

namespace ui {

struct Thread::State {
    Thread* self = nullptr;  // cleared by ~Thread; guarded by gMutex
    pthread_t handle{};
    bool started = false;
    bool finished = false;  // guarded by gMutex
    std::mutex joinMutex;
    bool joined = false;  // guarded by joinMutex
};

struct ThreadAccess {
    using State = Thread::State;
    static void Run(Thread* t) { t->Execute(); }
};

namespace {
using ThreadState = ThreadAccess::State;

struct SyncRequest {
    const std::function<void()>* fn;
    bool done = false;
    std::exception_ptr error;
};

struct QueuedCall {
    const void* owner;
    unsigned long long seq;
    std::function<void()> fn;
};

std::mutex gMutex;
std::condition_variable gChanged;  // a sync request was queued, served, or a thread finished
std::deque<SyncRequest*> gSyncRequests;
std::deque<QueuedCall> gQueuedCalls;
unsigned long long gNextSeq = 1;

std::atomic<bool> gHaveGuiThread{false};
std::thread::id gGuiThread;
GSource* gSource = nullptr;

bool HavePendingLocked() {
    return !gSyncRequests.empty() || !gQueuedCalls.empty();
}

void WakeMainLoop() {
    if (gHaveGuiThread.load(std::memory_order_acquire)) g_main_context_wakeup(nullptr);
}

gboolean SourcePrepare(GSource*, gint* timeout) {
    *timeout = -1;
    std::lock_guard<std::mutex> lock(gMutex);
    return HavePendingLocked();
}

gboolean SourceCheck(GSource*) {
    std::lock_guard<std::mutex> lock(gMutex);
    return HavePendingLocked();
}

gboolean SourceDispatch(GSource*, GSourceFunc, gpointer) {
    ServeHandOffs();
    return G_SOURCE_CONTINUE;
}

GSourceFuncs gSourceFuncs = {SourcePrepare, SourceCheck, SourceDispatch, nullptr, nullptr, nullptr};

// Runs every sync request queued so far. Returns whether any ran.
bool ServeSyncRequests() {
    bool any = false;
    for (;;) {
        SyncRequest* req;
        {
            std::lock_guard<std::mutex> lock(gMutex);
            if (gSyncRequests.empty()) return any;
            req = gSyncRequests.front();
            gSyncRequests.pop_front();
        }
        any = true;
        std::exception_ptr error;
        try {
            (*req->fn)();
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(gMutex);
            req->error = std::move(error);  // the GUI thread keeps no reference
            req->done = true;
        }
        gChanged.notify_all();
    }
}

// Runs the queued calls that were queued before this call started, one at a
// time, so a call can remove later ones (RemoveAsyncCalls) before they run.
void ServeQueuedCalls() {
    unsigned long long last;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        last = gNextSeq - 1;
    }
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard<std::mutex> lock(gMutex);
            if (gQueuedCalls.empty() || gQueuedCalls.front().seq > last) return;
            fn = std::move(gQueuedCalls.front().fn);
            gQueuedCalls.pop_front();
        }
        Guarded(fn);
        // A worker blocked in Synchronize should not wait behind a long batch.
        ServeSyncRequests();
    }
}

void JoinOnce(ThreadState& st) {
    std::lock_guard<std::mutex> lock(st.joinMutex);
    if (!st.started || st.joined) return;
    pthread_join(st.handle, nullptr);
    st.joined = true;
}

// Completion of a thread, run on the GUI thread from the queued calls.
void Complete(const std::shared_ptr<ThreadState>& st) {
    Thread* t;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        t = st->self;
    }
    if (!t) return;  // freed by its owner meanwhile
    JoinOnce(*st);
    // A local copy: the handler may free the thread, and its own function object with it.
    if (std::function<void(Thread*)> handler = t->OnTerminate) Guarded([&] { handler(t); });
    // The handler may have freed the thread itself (a window destroyed from it).
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (st->self != t) return;
    }
    if (t->FreeOnTerminate) delete t;
}

struct StartArgs {
    Thread* thread;
    std::shared_ptr<ThreadState> state;
};

void* ThreadMain(void* p) {
    std::unique_ptr<StartArgs> args(static_cast<StartArgs*>(p));
    std::shared_ptr<ThreadState> st = args->state;
    try {
        ThreadAccess::Run(args->thread);
    } catch (...) {
        std::exception_ptr e = std::current_exception();
        QueueAsyncCall(nullptr, [e] { std::rethrow_exception(e); });
    }
    {
        // The completion is queued before `finished` is set, under one lock, so
        // WaitFor always finds it and can drop it.
        std::lock_guard<std::mutex> lock(gMutex);
        gQueuedCalls.push_back({st.get(), gNextSeq++, [st] { Complete(st); }});
        st->finished = true;
    }
    gChanged.notify_all();
    WakeMainLoop();
    return nullptr;
}

std::size_t RoundedStackSize(std::size_t requested) {
    const std::size_t least = static_cast<std::size_t>(PTHREAD_STACK_MIN);
    std::size_t size = requested < least ? least : requested;
    long page = sysconf(_SC_PAGESIZE);
    if (page > 0) size = (size + page - 1) / page * page;
    return size;
}

}  // namespace

void InitGuiThread() {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gSource) {
        assert(gGuiThread == std::this_thread::get_id());
        return;
    }
    gGuiThread = std::this_thread::get_id();
    gSource = g_source_new(&gSourceFuncs, sizeof(GSource));
    g_source_set_can_recurse(gSource, TRUE);
    g_source_set_name(gSource, "ui hand-offs");
    g_source_attach(gSource, nullptr);
    gHaveGuiThread.store(true, std::memory_order_release);
}

bool IsGuiThread() {
    return gHaveGuiThread.load(std::memory_order_acquire) &&
           gGuiThread == std::this_thread::get_id();
}

void ServeHandOffs() {
    assert(IsGuiThread());
    ServeSyncRequests();
    ServeQueuedCalls();
}

Thread::Thread(std::size_t stackSize) : state_(std::make_shared<State>()), stackSize_(stackSize) {
    state_->self = this;
}

Thread::~Thread() {
    if (state_->started) {
        bool finished;
        {
            std::lock_guard<std::mutex> lock(gMutex);
            finished = state_->finished;
        }
        if (!finished) WaitFor();
        JoinOnce(*state_);
    }
    {
        std::lock_guard<std::mutex> lock(gMutex);
        state_->self = nullptr;
    }
    // A completion still queued would find self cleared; drop it anyway.
    if (IsGuiThread()) RemoveAsyncCalls(state_.get());
}

void Thread::Start() {
    assert(!state_->started);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (stackSize_ > 0) pthread_attr_setstacksize(&attr, RoundedStackSize(stackSize_));
    auto* args = new StartArgs{this, state_};
    int rc = pthread_create(&state_->handle, &attr, ThreadMain, args);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete args;
        std::fprintf(stderr, "vandrilex: cannot start a thread (error %d)\n", rc);
        std::abort();
    }
    state_->started = true;
}

bool Thread::Finished() const {
    std::lock_guard<std::mutex> lock(gMutex);
    return state_->finished;
}

void Thread::WaitFor() {
    if (!state_->started) return;
    const bool gui = IsGuiThread();
    {
        std::unique_lock<std::mutex> lock(gMutex);
        for (;;) {
            if (state_->finished) break;
            if (gui && !gSyncRequests.empty()) {
                lock.unlock();
                ServeSyncRequests();
                lock.lock();
                continue;
            }
            gChanged.wait(lock);
        }
        // The owner joins the thread and frees it: no OnTerminate, no free.
        const void* key = state_.get();
        std::erase_if(gQueuedCalls, [key](const QueuedCall& c) { return c.owner == key; });
    }
    JoinOnce(*state_);
}

void Thread::Synchronize(const std::function<void()>& fn) {
    if (IsGuiThread()) {
        fn();
        return;
    }
    SyncRequest req{&fn, false, nullptr};
    {
        std::unique_lock<std::mutex> lock(gMutex);
        gSyncRequests.push_back(&req);
        gChanged.notify_all();  // a GUI thread inside WaitFor
    }
    WakeMainLoop();
    std::unique_lock<std::mutex> lock(gMutex);
    gChanged.wait(lock, [&] { return req.done; });
    if (req.error) std::rethrow_exception(req.error);
}

void QueueAsyncCall(const void* owner, std::function<void()> fn) {
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gQueuedCalls.push_back({owner, gNextSeq++, std::move(fn)});
    }
    WakeMainLoop();
}

void RemoveAsyncCalls(const void* owner) {
    std::deque<QueuedCall> dropped;  // destroyed outside the lock
    {
        std::lock_guard<std::mutex> lock(gMutex);
        for (auto it = gQueuedCalls.begin(); it != gQueuedCalls.end();) {
            if (it->owner == owner) {
                dropped.push_back(std::move(*it));
                it = gQueuedCalls.erase(it);
            } else {
                ++it;
            }
        }
    }
}

}  // namespace ui
