// The photos-to-document run on a worker thread: start a scan batch, upload
// every page file as it is, build the PDF, file it under the user's
// documents. Progress goes to the GUI thread by a synchronous hand-off (the
// worker waits until it was applied). A cancel is honoured between pages only;
// once the PDF is being built the run completes.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "ui/thread.h"

namespace api {
class TVandrilexClient;
}

namespace forms {

// The worker's stack: 4 MiB.
constexpr std::size_t kScanWorkerStack = 4194304;

class TScanWorker : public ui::Thread {
public:
    // The client is not owned; the GUI thread leaves it alone while the run lasts.
    TScanWorker(api::TVandrilexClient& client, std::vector<std::string> paths, std::string name);

    // Any thread: the run stops before its next page.
    void RequestCancel() { cancel_.store(true); }
    bool CancelRequested() const { return cancel_.load(); }

    // Runs on the GUI thread for every step (step, total, text); the worker
    // waits until it has returned.
    std::function<void(int step, int total, const std::string& text)> OnProgress;

    // Results, read after the run (in OnTerminate).
    bool Ok() const { return ok_; }
    const std::string& Error() const { return error_; }
    const std::string& BatchToken() const { return token_; }

    // The last progress handed over.
    int Step() const { return step_; }
    int Total() const { return total_; }
    const std::string& Text() const { return text_; }

protected:
    void Execute() override;

private:
    void Run();
    void Report(int step, int total, std::string text);

    api::TVandrilexClient& client_;
    std::vector<std::string> paths_;
    std::string name_;
    std::atomic<bool> cancel_{false};
    int step_ = 0;
    int total_ = 0;
    std::string text_;
    bool ok_ = false;
    std::string error_;
    std::string token_;
};

}  // namespace forms
