// Worker threads, Synchronize, WaitFor and queued calls, on a bare GLib main
// loop (no display needed).
#include "ui/thread.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ui/exception.h"

namespace {

using namespace std::chrono_literals;

// Iterates the default main context until pred holds or the timeout passes.
template <typename Pred>
bool Spin(Pred pred, std::chrono::milliseconds timeout = 5000ms) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // FALSE keeps the iteration from blocking, so the deadline is still reached when no source
        // becomes ready.
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Fails the whole binary instead of hanging when a wait deadlocks.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : thread_([this, limit] {
              auto end = std::chrono::steady_clock::now() + limit;
              while (!done_) {
                  if (std::chrono::steady_clock::now() > end) {
                      std::fprintf(stderr, "watchdog: deadlock\n");
                      // _Exit ends the process without running destructors or exit handlers, which
                      // could themselves wait for the stuck threads.
                      std::_Exit(3);
                  }
                  std::this_thread::sleep_for(10ms);
              }
          }) {}
    ~Watchdog() {
        done_ = true;
        thread_.join();
    }

private:
    // Declared before thread_ because members are initialised in this order: the new thread reads
    // done_ as soon as it starts.
    std::atomic<bool> done_{false};
    std::thread thread_;
};

class ThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::InitGuiThread();
        // Leftovers of an earlier test must not leak into this one.
        ui::ServeHandOffs();
    }
};

// Runs a function as its Execute.
class FnThread : public ui::Thread {
public:
    // The body receives the thread itself so that it can call Synchronize. Execute reads body_,
    // which is destroyed before the base class destructor runs, so a test lets Execute finish
    // before its FnThread goes away.
    explicit FnThread(std::function<void(FnThread&)> body, std::size_t stack = 0)
        : ui::Thread(stack), body_(std::move(body)) {}
    ~FnThread() override {
        if (destroyed) *destroyed = true;
    }
    using ui::Thread::Synchronize;
    // Optional: where the destructor reports that it ran. The flag has to outlive the thread,
    // since a self-freeing one is deleted from the main loop.
    bool* destroyed = nullptr;

protected:
    void Execute() override { body_(*this); }

private:
    std::function<void(FnThread&)> body_;
};

TEST_F(ThreadTest, InitMarksTheCallingThreadOnly) {
    EXPECT_TRUE(ui::IsGuiThread());
    bool workerIsGui = true;
    std::thread([&] { workerIsGui = ui::IsGuiThread(); }).join();
    EXPECT_FALSE(workerIsGui);
    ui::InitGuiThread();  // again: harmless
    EXPECT_TRUE(ui::IsGuiThread());
}

TEST_F(ThreadTest, SynchronizeRunsOnTheGuiThreadAndBlocksTheWorker) {
    std::vector<int> seen;  // touched only on the GUI thread
    std::vector<bool> onGui;
    std::vector<std::size_t> sizeAfter;
    FnThread t([&](FnThread& self) {
        for (int i = 0; i < 20; ++i) {
            self.Synchronize([&, i] {
                seen.push_back(i);
                onGui.push_back(ui::IsGuiThread());
            });
            // The worker can read the vector without a lock: its last request is complete and the
            // next one not yet made, so the GUI thread leaves the vector alone.
            sizeAfter.push_back(seen.size());  // fn has run when Synchronize returns
        }
    });
    t.Start();
    ASSERT_TRUE(Spin([&] { return t.Finished(); }));
    t.WaitFor();
    ASSERT_EQ(seen.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(seen[i], i);
        EXPECT_TRUE(onGui[i]);
        EXPECT_EQ(sizeAfter[i], static_cast<std::size_t>(i + 1));
    }
}

TEST_F(ThreadTest, WaitForServesSynchronizeOfTheWaitedThread) {
    Watchdog dog(20s);
    int total = 0;
    FnThread t([&](FnThread& self) {
        // Each request blocks the worker until the GUI thread runs it, so a WaitFor that merely
        // joined would hang here until the watchdog ends the process.
        for (int i = 1; i <= 200; ++i) self.Synchronize([&, i] { total += i; });
    });
    bool terminated = false;
    t.OnTerminate = [&](ui::Thread*) { terminated = true; };
    t.Start();
    t.WaitFor();  // never iterates the main loop itself
    EXPECT_TRUE(t.Finished());
    EXPECT_EQ(total, 200 * 201 / 2);
    // A joined thread belongs to its owner: its OnTerminate is dropped.
    Spin([] { return false; }, 50ms);
    EXPECT_FALSE(terminated);
}

TEST_F(ThreadTest, OnTerminateRunsOnTheGuiThreadAfterExecute) {
    std::atomic<bool> executed{false};
    bool ranOnGui = false, executedFirst = false;
    FnThread t([&](FnThread&) { executed = true; });
    t.OnTerminate = [&](ui::Thread* th) {
        // Both flags are set in one call. On any other thread ranOnGui would stay false and the
        // wait below would time out.
        ranOnGui = ui::IsGuiThread();
        executedFirst = executed && th == &t && th->Finished();
    };
    t.Start();
    ASSERT_TRUE(Spin([&] { return ranOnGui; }));
    EXPECT_TRUE(executedFirst);
}

TEST_F(ThreadTest, FreeOnTerminateDeletesAfterOnTerminate) {
    bool destroyed = false, terminated = false, aliveInOnTerminate = false;
    auto* t = new FnThread([](FnThread&) {});
    t->destroyed = &destroyed;
    t->FreeOnTerminate = true;
    t->OnTerminate = [&](ui::Thread*) {
        terminated = true;
        aliveInOnTerminate = !destroyed;
    };
    t->Start();
    // Waits on the local flag and not on t, which may be deleted in any iteration.
    ASSERT_TRUE(Spin([&] { return destroyed; }));
    EXPECT_TRUE(terminated);
    EXPECT_TRUE(aliveInOnTerminate);
}

// A window destroyed from the completion handler frees its worker there; the
// self-freeing that follows must not touch the freed thread.
TEST_F(ThreadTest, OnTerminateThatFreesItsSelfFreeingThreadFreesItOnce) {
    int destroyedCount = 0;
    bool destroyed = false;
    auto* t = new FnThread([](FnThread&) {});
    t->destroyed = &destroyed;
    t->FreeOnTerminate = true;
    t->OnTerminate = [&](ui::Thread* self) {
        delete self;
        ++destroyedCount;
    };
    t->Start();
    ASSERT_TRUE(Spin([&] { return destroyed; }));
    // The predicate never holds: this just runs the main loop for 50 ms, so that a second deletion
    // or a late callback has time to show.
    Spin([] { return false; }, 50ms);
    EXPECT_EQ(destroyedCount, 1);
}

TEST_F(ThreadTest, DeletingAFinishedThreadDropsItsPendingOnTerminate) {
    bool terminated = false;
    auto* t = new FnThread([](FnThread&) {});
    t->OnTerminate = [&](ui::Thread*) { terminated = true; };
    t->Start();
    while (!t->Finished()) std::this_thread::sleep_for(1ms);  // main loop not run
    // Execute has ended but the main loop hasn't run since, so OnTerminate is still pending and
    // the delete has to cancel it.
    delete t;
    Spin([] { return false; }, 50ms);
    EXPECT_FALSE(terminated);
}

TEST_F(ThreadTest, StackSizeIsApplied) {
    struct Case {
        std::size_t requested;
    };
    // One byte is far less than a thread can run on, yet such a request must still give a working
    // thread.
    for (Case c : {Case{256 * 1024}, Case{8 * 1024 * 1024}, Case{1}}) {
        std::size_t actual = 0;
        FnThread t(
            [&](FnThread&) {
                pthread_attr_t attr;
                pthread_getattr_np(pthread_self(), &attr);
                pthread_attr_getstacksize(&attr, &actual);
                pthread_attr_destroy(&attr);
            },
            c.requested);
        t.Start();
        t.WaitFor();
        EXPECT_GE(actual, c.requested) << c.requested;
        if (c.requested == 256 * 1024) {
            // At least 256 KiB would also hold for a default stack, so this upper bound is what
            // proves that the request was passed on.
            EXPECT_LT(actual, 4u * 1024 * 1024) << "not the 8 MiB default";
        }
    }
}

TEST_F(ThreadTest, ExceptionInSynchronizeReachesTheWorker) {
    std::string caught;
    FnThread t([&](FnThread& self) {
        try {
            // Thrown on the GUI thread, caught on the worker: the exception has to cross back
            // through the blocked call. If it doesn't, caught stays empty.
            self.Synchronize([] { throw std::runtime_error("boom"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
    });
    t.Start();
    t.WaitFor();
    EXPECT_EQ(caught, "boom");
}

TEST_F(ThreadTest, ExceptionInExecuteOrQueuedCallGoesToTheHandler) {
    std::vector<std::string> handled;
    ui::SetExceptionHandler([&](std::exception_ptr e) { handled.push_back(ui::ExceptionText(e)); });
    FnThread t([](FnThread&) { throw std::runtime_error("in execute"); });
    t.Start();
    t.WaitFor();
    ui::QueueAsyncCall(nullptr, [] { throw std::logic_error("in call"); });
    Spin([&] { return handled.size() == 2; });
    // The handler refers to the local vector, so it is taken out before the test returns.
    ui::SetExceptionHandler(nullptr);
    EXPECT_EQ(handled, (std::vector<std::string>{"in execute", "in call"}));
}

TEST_F(ThreadTest, QueuedCallsRunInOrderOnTheGuiThread) {
    std::vector<int> order;
    bool allOnGui = true;
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i)
            ui::QueueAsyncCall(&order, [&, i] {
                order.push_back(i);
                allOnGui = allOnGui && ui::IsGuiThread();
            });
    });
    // The worker is done before the loop runs, so all 50 calls are pending together and their
    // order comes from the queue alone.
    worker.join();
    ASSERT_TRUE(Spin([&] { return order.size() == 50; }));
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
    EXPECT_TRUE(allOnGui);
}

TEST_F(ThreadTest, RemovedCallsNeverRun) {
    int ownerA = 0, ownerB = 0;
    std::vector<std::string> ran;
    ui::QueueAsyncCall(&ownerA, [&] { ran.push_back("a1"); });
    ui::QueueAsyncCall(&ownerB, [&] { ran.push_back("b1"); });
    ui::QueueAsyncCall(&ownerA, [&] { ran.push_back("a2"); });
    ui::QueueAsyncCall(&ownerB, [&] { ran.push_back("b2"); });
    // At this point a1, b1, a2 and b2 are pending, and the removal leaves a1 and a2. b3 is queued
    // afterwards and still runs, so removal drops pending calls without barring the owner.
    ui::RemoveAsyncCalls(&ownerB);
    ui::QueueAsyncCall(&ownerB, [&] { ran.push_back("b3"); });
    Spin([&] { return !ran.empty() && ran.back() == "b3"; });
    EXPECT_EQ(ran, (std::vector<std::string>{"a1", "a2", "b3"}));
}

TEST_F(ThreadTest, RemovingFromAQueuedCallStopsLaterOnes) {
    int owner = 0;
    std::vector<int> ran;
    // The removal happens while the queue is being run, so the owner's call must be dropped even
    // though it was already pending by then.
    ui::QueueAsyncCall(nullptr, [&] { ui::RemoveAsyncCalls(&owner); });
    ui::QueueAsyncCall(&owner, [&] { ran.push_back(1); });
    bool end = false;
    // Last in the queue: once it has run, the owner's call has had its turn.
    ui::QueueAsyncCall(nullptr, [&] { end = true; });
    Spin([&] { return end; });
    EXPECT_TRUE(ran.empty());
}

TEST_F(ThreadTest, HandOffsFlowInsideANestedLoop) {
    // A queued call that runs its own loop (as a modal form does) must still
    // see the worker's Synchronize requests and later queued calls.
    Watchdog dog(20s);
    bool nestedDone = false, laterCall = false;
    std::atomic<int> synced{0};
    FnThread t([&](FnThread& self) {
        for (int i = 0; i < 10; ++i) self.Synchronize([&] { ++synced; });
        ui::QueueAsyncCall(nullptr, [&] { laterCall = true; });
    });
    ui::QueueAsyncCall(nullptr, [&] {
        t.Start();
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        // args lives in this call's frame, which stays until the nested loop quits. The timer
        // quits the loop and removes itself in the same step, so it never reads a dead frame.
        std::pair<GMainLoop*, bool*> args(loop, &laterCall);
        g_timeout_add(
            10,
            [](gpointer p) -> gboolean {
                auto* a = static_cast<std::pair<GMainLoop*, bool*>*>(p);
                // If the worker's calls don't get through, laterCall stays false and the nested
                // loop never ends. Spin is then stuck inside one iteration and can't time out,
                // which is why the test has a watchdog.
                if (!*a->second) return G_SOURCE_CONTINUE;
                g_main_loop_quit(a->first);
                return G_SOURCE_REMOVE;
            },
            &args);
        g_main_loop_run(loop);
        g_main_loop_unref(loop);
        nestedDone = true;
    });
    ASSERT_TRUE(Spin([&] { return nestedDone; }, 10000ms));
    EXPECT_EQ(synced, 10);
    t.WaitFor();
}

TEST_F(ThreadTest, ManyWorkersSynchronizeAtOnce) {
    Watchdog dog(30s);
    int counter = 0;  // GUI thread only
    std::vector<std::unique_ptr<FnThread>> threads;
    for (int n = 0; n < 8; ++n) {
        threads.push_back(std::make_unique<FnThread>([&](FnThread& self) {
            for (int i = 0; i < 100; ++i) self.Synchronize([&] { ++counter; });
        }));
        threads.back()->Start();
    }
    // Other workers may be blocked in Synchronize while one is waited for. All have ended before
    // the counter is read: 8 * 100 = 800.
    for (auto& t : threads) t->WaitFor();
    EXPECT_EQ(counter, 800);
}

}  // namespace
