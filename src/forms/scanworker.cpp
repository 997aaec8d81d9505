// The photos-to-document worker.
#include "forms/scanworker.h"

#include <cstdint>
#include <exception>

#include "api/client_docs.h"

namespace forms {

TScanWorker::TScanWorker(api::TVandrilexClient& client, std::vector<std::string> paths,
                         std::string name)
    : ui::Thread(kScanWorkerStack),
      client_(client),
      paths_(std::move(paths)),
      name_(std::move(name)) {}

// The values are stored before the hand-off, so the GUI thread reads them from the members while
// the worker waits. Without an OnProgress they are only recorded.
void TScanWorker::Report(int step, int total, std::string text) {
    step_ = step;
    total_ = total;
    text_ = std::move(text);
    if (OnProgress) Synchronize([this] { OnProgress(step_, total_, text_); });
}

// No exception leaves the thread: it becomes a failed run with a message. A message already set by
// a failed step is kept.
void TScanWorker::Execute() {
    try {
        Run();
    } catch (const std::exception& e) {
        ok_ = false;
        if (error_.empty()) error_ = e.what();
    } catch (...) {
        ok_ = false;
        if (error_.empty()) error_ = "Неочаквана грешка.";
    }
}

void TScanWorker::Run() {
    ok_ = false;
    error_.clear();
    token_.clear();
    const int n = static_cast<int>(paths_.size());
    Report(0, n, "Създаване на сканиране…");
    std::string message;
    if (!api::ScanStart(client_, "", token_, message)) {
        error_ = message;
        return;
    }
    // Pages count from 1, hence the i - 1 below. Each is reported before its upload, so with 3
    // pages the reports run 0, 1, 2, 3 of 3 and the bar is already full while the last page is
    // processed.
    for (int i = 1; i <= n; ++i) {
        if (CancelRequested()) return;
        Report(i, n,
               "Обработка на страница " + std::to_string(i) + " от " + std::to_string(n) +
                   "… (изправяне и OCR)");
        std::int64_t total = 0;
        if (!api::ScanPage(client_, token_, paths_[static_cast<std::size_t>(i - 1)], total,
                           message)) {
            error_ = message;
            return;
        }
    }
    // The last point at which a cancel counts. It returns with ok_ false and error_ empty, which
    // tells it from a failed step.
    if (CancelRequested()) return;
    Report(n, n, "Създаване на PDF…");
    std::int64_t pdfPages = 0;
    if (!api::ScanFinalize(client_, token_, pdfPages, message)) {
        error_ = message;
        return;
    }
    Report(n, n, "Добавяне в „Моите документи\"…");
    std::string docToken;
    if (!api::ScanStoreDocument(client_, token_, name_, docToken, message)) {
        error_ = message;
        return;
    }
    ok_ = true;
}

}  // namespace forms
