// The modal progress window of a photos-to-document run: a status line, a
// bar and "Отказ". It starts a TScanWorker once its modal loop runs and
// closes itself when the worker has finished; the user cannot close it
// otherwise (the close box and Escape only ask for cancellation).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/form.h"

namespace api {
class TVandrilexClient;
}

namespace skin {
class TSkinButton;
class TSkinLabel;
class TSkinPanel;
}  // namespace skin

namespace forms {

class TScanWorker;

// The fill width of a bar of trackWidth at step of total: the rounded
// share, limited to the track; -1 when the step shows no share (total <= 0
// or step < 0).
int ScanFillWidth(int step, int total, int trackWidth);

class TScanProgressForm : public ui::Form {
public:
    TScanProgressForm(api::TVandrilexClient& client, std::vector<std::string> paths,
                      std::string name);
    ~TScanProgressForm() override;

    // Uploads the pages in order as one new document called name. True on
    // success; otherwise error holds the message of the failed step (empty
    // after a cancel) and cancelled whether the user cancelled.
    static bool Execute(api::TVandrilexClient& client, const std::vector<std::string>& paths,
                        const std::string& name, std::string& error, bool& cancelled);

    // Test seam: called with every new progress window before its run starts.
    static std::function<void(TScanProgressForm&)> OnCreated;

    // Starts the worker and runs the window modally until the worker ended.
    void Run();
    // "Отказ": the run stops before its next page.
    void CancelClick();

    // After every progress step shown; the worker waits meanwhile.
    std::function<void(TScanProgressForm& form, int step, int total, const std::string& text)>
        OnProgress;

    skin::TSkinLabel* StatusLabel() const { return status_; }
    skin::TSkinPanel* Track() const { return track_; }
    skin::TSkinPanel* Fill() const { return fill_; }
    skin::TSkinButton* CancelButton() const { return cancelButton_; }
    // The width the fill was given (0 before the first step).
    int FillWidth() const { return fillWidth_; }

    bool Running() const { return worker_ != nullptr; }
    bool CancelRequested() const { return cancelRequested_; }
    bool Succeeded() const { return ok_; }
    bool Cancelled() const { return cancelled_; }
    const std::string& ErrorText() const { return error_; }

protected:
    bool CloseQuery() override;

private:
    void StartWorker();
    void ApplyProgress(int step, int total, const std::string& text);
    void WorkerDone(TScanWorker* worker);
    // Joins a worker still running when the modal loop ended early.
    void StopWorker();

    api::TVandrilexClient& client_;
    std::vector<std::string> paths_;
    std::string name_;
    TScanWorker* worker_ = nullptr;
    bool started_ = false;
    bool cancelRequested_ = false;
    bool cancelled_ = false;
    bool ok_ = false;
    std::string error_;
    int fillWidth_ = 0;

    skin::TSkinLabel* status_ = nullptr;
    skin::TSkinPanel* track_ = nullptr;
    skin::TSkinPanel* fill_ = nullptr;
    skin::TSkinButton* cancelButton_ = nullptr;
};

}  // namespace forms
