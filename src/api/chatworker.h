// TChatWorker: one slow service call run on a thread of its own for a window.
//
//     auto* w = new TChatWorker(&client, jkAskStream, body.body);
//     w->ContentType = body.contentType;
//     w->OnProgress = [this](TChatWorker* w) { ShowLive(w->LiveText, w->ToolLog); };
//     w->OnTerminate = [this](ui::Thread* t) {
//         worker_ = nullptr;  // first: the busy marker
//         Done(*static_cast<TChatWorker*>(t));
//     };
//     worker_ = w;
//     w->Start();
//
// The window fills the inputs of its job before Start and reads the outputs
// only in OnTerminate (on the GUI thread, after Execute has returned); the
// worker then frees itself. While an ask stream runs, OnProgress is called on
// the GUI thread with the worker blocked, so LiveText and ToolLog hold still
// while it reads them. The only call another thread may make on the client
// meanwhile is Abort.
//
// A window destroyed while its worker runs calls JoinAndFree(worker_) instead
// of leaving the worker to free itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "api/ask.h"
#include "api/inputform.h"
#include "api/records.h"
#include "api/userinfo.h"
#include "ui/thread.h"

namespace api {

class TVandrilexClient;

enum TJobKind : int32_t {
    jkConnect,       // Connect → Offline
    jkCaptcha,       // GetCaptcha → Image
    jkAsk,           // Ask: Text (JSON body) → AskResult
    jkAskStream,     // AskStream: Text, ContentType → AskResult; OnProgress
    jkLogin,         // Login: Login, Password → User
    jkSessionCheck,  // GetMe → User, Offline
    jkDeviceStart,   // DeviceStart → DeviceCode, DeviceUrl
    jkDevicePoll,    // DevicePoll: Code → PollStatus, User
    jkLogout,        // Logout
    jkLawText,       // GetLawText: Law, Article, AsOf → LawText
    jkSuggest,       // Suggest: Text (JSON body) → Suggestions
    jkExport,        // ExportAnswer: ExportContent, ExportFormat, ExportPath
    jkCheckVersion,  // CheckVersion → LatestVersion, DownloadUrl
    jkVerifyCode,    // VerifyCode: Code → User
    jkResendCode,    // ResendCode
    jkFillDocument,  // FillDocument: FillSource, Answers, Mark, FillOutput → FilledFileName,
                     //               FilledPlaces
    jkCaseText,      // GetCaseText: CaseRef → CaseText
};

// The stack of every worker thread: the readers and the stream parser recurse.
inline constexpr std::size_t kWorkerStackSize = 4194304;
// Live text reaches the GUI thread at most this often.
inline constexpr int64_t kLiveTextIntervalMs = 90;

class TChatWorker : public ui::Thread {
public:
    using TProgressHandler = std::function<void(TChatWorker*)>;

    // Created suspended, freeing itself after OnTerminate. client is not owned
    // and must outlive the worker.
    TChatWorker(TVandrilexClient* client, TJobKind kind, std::string text = {});
    // Waits for Execute to end when the thread still runs (see JoinAndFree).
    ~TChatWorker() override;

    TVandrilexClient* const Client;
    const TJobKind JobKind;

    // Inputs, set before Start.
    std::string Text;  // jkAsk, jkAskStream (request body), jkSuggest (JSON body)
    std::string Login, Password;
    std::string Code;         // jkVerifyCode, jkDevicePoll
    std::string ContentType;  // jkAskStream; empty means URL-encoded
    std::string Law, Article, AsOf;
    std::string CaseRef;
    std::string ExportContent, ExportFormat, ExportPath;
    std::string FillSource, FillOutput;
    TAnswerArray Answers;
    bool Mark = false;
    // Runs on the GUI thread, jkAskStream only; may be empty. Set before Start
    // and left alone afterwards (JoinAndFree detaches it without writing it).
    TProgressHandler OnProgress;

    // Outputs, read in OnTerminate (LiveText and ToolLog also in OnProgress).
    bool Ok = false;
    std::string Error;
    bool Offline = false;
    std::string LiveText;  // the answer so far
    std::string ToolLog;   // the progress labels so far, one per line
    std::string Image;     // PNG bytes of the security code
    TAskResult AskResult;
    TUserInfo User;
    std::string DeviceCode, DeviceUrl;
    std::string PollStatus;
    TLawText LawText;
    TCaseText CaseText;
    std::vector<std::string> Suggestions;
    std::string LatestVersion, DownloadUrl;
    std::string FilledFileName;
    int32_t FilledPlaces = 0;

    // The "class: message" text that an exception inside Execute becomes:
    // ExceptionClassName (api/errors.h) — our own exceptions' names, the
    // demangled C++ type name for anything else (e.g. "std::bad_alloc").
    static std::string ExceptionError(const std::exception& e);

protected:
    void Execute() override;

private:
    friend void JoinAndFree(TChatWorker*& worker);

    void RunJob();
    void OnDelta(const std::string& answerSoFar);
    void OnTool(const std::string& labelsSoFar);
    void HandOff();

    int64_t lastHandOffMs_ = 0;  // monotonic clock; worker thread only
    bool inHandOff_ = false;     // GUI thread only
    bool detached_ = false;      // GUI thread only: set by JoinAndFree
};

// The join path of a window being destroyed (GUI thread): detaches
// OnTerminate and OnProgress (neither runs again), turns self-freeing off,
// aborts the client until the thread has ended, joins it (serving its pending
// hand-offs meanwhile, so a worker blocked in one cannot deadlock the join)
// and frees it. A completion already queued is dropped, never run. Sets
// worker to nullptr; does nothing when it already is. Not to be called from
// that worker's own OnProgress or OnTerminate.
void JoinAndFree(TChatWorker*& worker);

}  // namespace api
