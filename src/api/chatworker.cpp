#include "api/chatworker.h"

#include <cassert>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "api/client.h"
#include "api/client_auth.h"
#include "api/client_chats.h"
#include "api/client_docs.h"
#include "api/encoding.h"
#include "api/errors.h"
#include "ui/exception.h"

namespace api {

namespace {

int64_t MonotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A call's first ResetRequest clears an Abort that came before it, and calls
// of several requests reset between them; so a join repeats the Abort until
// the thread has ended.
constexpr auto kAbortRepeat = std::chrono::milliseconds(50);

}  // namespace

TChatWorker::TChatWorker(TVandrilexClient* client, TJobKind kind, std::string text)
    : ui::Thread(kWorkerStackSize), Client(client), JobKind(kind), Text(std::move(text)) {
    assert(client);
    FreeOnTerminate = true;
}

TChatWorker::~TChatWorker() {
    // The fields below must outlive the thread that writes them.
    WaitFor();
}

std::string TChatWorker::ExceptionError(const std::exception& e) {
    return ExceptionClassName(e) + ": " + e.what();
}

void TChatWorker::Execute() {
    Ok = false;
    try {
        RunJob();
        return;
    } catch (const std::exception& e) {
        Error = ExceptionError(e);
    } catch (...) {
        Error = "Exception: неизвестна грешка";
    }
    Ok = false;
    if (JobKind == jkAsk || JobKind == jkAskStream) {
        AskResult.ok = false;
        if (AskResult.error.empty()) AskResult.error = Error;
    }
}

void TChatWorker::RunJob() {
    TVandrilexClient& c = *Client;
    switch (JobKind) {
        case jkConnect:
            Ok = c.Connect(Error);
            Offline = c.Offline();
            return;
        case jkCaptcha:
            Ok = GetCaptcha(c, Image, Error);
            return;
        case jkAsk:
            api::Ask(c, AskResult, Text);
            Ok = AskResult.ok;
            Error = AskResult.error;
            return;
        case jkAskStream: {
            TRequestBody body{Text, ContentType.empty() ? kFormContentType : ContentType};
            AskStream(
                c, AskResult, body, [this](const std::string& s) { OnDelta(s); },
                [this](const std::string& s) { OnTool(s); });
            Ok = AskResult.ok;
            Error = AskResult.error;
            return;
        }
        case jkLogin:
            Ok = api::Login(c, Login, Password, User, Error);
            return;
        case jkSessionCheck:
            Ok = GetMe(c, User, Error);
            Offline = c.Offline();
            return;
        case jkDeviceStart:
            Ok = DeviceStart(c, DeviceCode, DeviceUrl, Error);
            return;
        case jkDevicePoll:
            Ok = DevicePoll(c, Code, PollStatus, User, Error);
            return;
        case jkLogout:
            Ok = api::Logout(c, Error);
            return;
        case jkLawText:
            Ok = GetLawText(c, Law, Article, AsOf, LawText, Error);
            return;
        case jkSuggest:
            Ok = Suggest(c, Text, Suggestions, Error);
            return;
        case jkExport:
            Ok = ExportAnswer(c, ExportContent, ExportFormat, ExportPath, Error);
            return;
        case jkCheckVersion:
            Ok = CheckVersion(c, LatestVersion, DownloadUrl, Error);
            return;
        case jkVerifyCode:
            Ok = VerifyCode(c, Code, User, Error);
            return;
        case jkResendCode:
            Ok = ResendCode(c, Error);
            return;
        case jkFillDocument: {
            int places = 0;
            Ok = FillDocument(c, FillSource, Answers, Mark, FillOutput, FilledFileName, places,
                              Error);
            FilledPlaces = places;
            return;
        }
        case jkCaseText:
            Ok = GetCaseText(c, CaseRef, CaseText, Error);
            return;
    }
    Error = "Непозната задача на работната нишка: " + std::to_string(static_cast<int>(JobKind));
}

void TChatWorker::OnDelta(const std::string& answerSoFar) {
    const int64_t now = MonotonicMs();
    if (now - lastHandOffMs_ < kLiveTextIntervalMs) return;
    lastHandOffMs_ = now;
    LiveText = answerSoFar;
    HandOff();
}

void TChatWorker::OnTool(const std::string& labelsSoFar) {
    ToolLog = labelsSoFar;
    HandOff();
}

void TChatWorker::HandOff() {
    // OnProgress is never written after Start, so both threads may look at it;
    // a join detaches the worker through a flag of the GUI thread instead.
    if (!OnProgress) return;
    Synchronize([this] {
        if (detached_) return;
        inHandOff_ = true;
        // A fault of the window's handler is the window's, not the call's.
        ui::Guarded([this] { OnProgress(this); });
        inHandOff_ = false;
    });
}

void JoinAndFree(TChatWorker*& worker) {
    TChatWorker* w = std::exchange(worker, nullptr);
    if (!w) return;
    assert(ui::IsGuiThread());
    assert(!w->inHandOff_);
    w->OnTerminate = nullptr;
    w->detached_ = true;  // OnProgress is not run again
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
