// TFillFlow: the needs-input form an answer asked for, and filling the files
// sent with that question from the user's answers, one job at a time, each
// filled document offered in a save dialog. Without files the answers go back
// as the next question.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "api/inputform.h"
#include "api/jobs.h"

namespace chat {

class TFillFlow {
public:
    // What the flow needs from its window.
    struct THost {
        std::function<void(const std::string& text)> status;
        // The window has a client to fill with.
        std::function<bool()> connected;
        // A job runs in the window's slot.
        std::function<bool()> busy;
        // Starts a fill job in the window's slot with status as busy text.
        std::function<bool(api::TFillRequest request, api::TDone<api::TFilledState> done,
                           const std::string& status)>
            fill;
        // Sends text as the next question.
        std::function<void(const std::string& text)> ask;
    };

    explicit TFillFlow(THost host);
    ~TFillFlow();
    TFillFlow(const TFillFlow&) = delete;
    TFillFlow& operator=(const TFillFlow&) = delete;

    // An answer asked for input; files are the ones sent with its question.
    void Offer(const api::TInputForm& form, const std::vector<std::string>& files);
    // pending.present: the form waits to be shown.
    const api::TInputForm& Pending() const { return pending_; }
    // Shows the waiting form, then fills or asks with the answers.
    void RunPending();

    // The private folder of filled documents ("vandrilex-<uid>" in the system
    // temporary folder, 0700); created when missing.
    static std::string TempDir();

    // The needs-input dialog; tests replace it. Default: forms::TInputDialog::Execute.
    using TDialogRunner =
        std::function<bool(const api::TInputForm& form, api::TAnswerArray& answers)>;
    // An empty runner brings the default back.
    static void SetDialogRunner(TDialogRunner runner);

private:
    void Next();
    void JobDone(api::TReply<api::TFilledState>& reply, const std::string& output);
    void Done();
    void Save(const std::string& path, const std::string& name, int places);

    THost host_;
    api::TInputForm pending_;
    std::vector<std::string> files_;
    std::vector<std::string> queue_;
    api::TAnswerArray answers_;
    bool mark_ = true;
    int filled_ = 0;
    std::string lastPath_;
    std::string lastName_;
    int lastPlaces_ = 0;
};

}  // namespace chat
