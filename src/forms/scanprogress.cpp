// The progress window of a photos-to-document run.
#include "forms/scanprogress.h"

#include <algorithm>
#include <cmath>

#include "api/client.h"
#include "forms/scanworker.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "ui/notify.h"
#include "ui/thread.h"

namespace forms {

namespace {

using skin::ScalePx;

}  // namespace

std::function<void(TScanProgressForm&)> TScanProgressForm::OnCreated;

// The share is rounded with nearbyint, which by default takes ties to the even number: step 1 of 4
// on a track of 10 gives 2.5 and so 2. A step beyond total is cut to the full track. The upper
// bound is never below 0, as std::clamp needs its bounds in order.
int ScanFillWidth(int step, int total, int trackWidth) {
    if (total <= 0 || step < 0) return -1;
    const double share = static_cast<double>(step) / total * trackWidth;
    return std::clamp(static_cast<int>(std::nearbyint(share)), 0, std::max(trackWidth, 0));
}

TScanProgressForm::TScanProgressForm(api::TVandrilexClient& client, std::vector<std::string> paths,
                                     std::string name)
    : client_(client), paths_(std::move(paths)), name_(std::move(name)) {
    SetCaption("Създаване на документ");
    SetBorderStyle(ui::BorderStyle::Dialog);
    SetBorderIcons(0);
    SetPosition(ui::FormPosition::ScreenCenter);
    const skin::TColor bg = skin::PaletteColor("bg");
    SetColor(bg);
    SetClientSize(ScalePx(460), ScalePx(150));
    const int cw = ClientWidth();
    const int ch = ClientHeight();

    status_ = new skin::TSkinLabel(this);
    status_->SetColorName("ink");
    status_->SetBounds(ScalePx(20), ScalePx(22), cw - ScalePx(40), ScalePx(22));
    status_->SetCaption("Подготовка…");

    track_ = new skin::TSkinPanel(this);
    track_->SetPartName("");
    track_->SetBackdrop(skin::PaletteColor("inset"));
    track_->SetBounds(ScalePx(20), ScalePx(58), cw - ScalePx(40), ScalePx(14));

    fill_ = new skin::TSkinPanel(track_);
    fill_->SetPartName("");
    fill_->SetBackdrop(skin::PaletteColor("accent"));
    fill_->SetBounds(0, 0, 0, ScalePx(14));
    fill_->SetVisible(false);

    cancelButton_ = new skin::TSkinButton(this);
    cancelButton_->SetPartName("button");
    cancelButton_->Backdrop = bg;
    cancelButton_->SetCaption("Отказ");
    cancelButton_->SetBounds(cw - ScalePx(20) - ScalePx(110), ch - ScalePx(18) - ScalePx(34),
                             ScalePx(110), ScalePx(34));
    cancelButton_->OnClick = [this](ui::Control*) { CancelClick(); };
    SetCancelControl(cancelButton_);
}

// The worker's callbacks capture this window, so no worker may outlive it. After Run has returned
// there is nothing left to stop.
TScanProgressForm::~TScanProgressForm() {
    StopWorker();
}

// Runs from the call queued by Run; started_ lets only the first call create a worker.
// FreeOnTerminate leaves the thread to delete itself once WorkerDone has run, so worker_ must not
// be used after that.
void TScanProgressForm::StartWorker() {
    if (started_) return;
    started_ = true;
    auto* w = new TScanWorker(client_, paths_, name_);
    w->OnProgress = [this](int step, int total, const std::string& text) {
        ApplyProgress(step, total, text);
    };
    w->FreeOnTerminate = true;
    w->OnTerminate = [this](ui::Thread* t) { WorkerDone(static_cast<TScanWorker*>(t)); };
    worker_ = w;
    // A cancel clicked before the worker existed could only set the window's own flag, so it is
    // passed on before the thread starts.
    if (cancelRequested_) w->RequestCancel();
    w->Start();
}

void TScanProgressForm::ApplyProgress(int step, int total, const std::string& text) {
    // After a cancel the waiting message stays in place, though the bar still follows the steps.
    if (!cancelRequested_) status_->SetCaption(text);
    const int width = ScanFillWidth(step, total, track_->ClientWidth());
    // A width of -1 means the step has no share, and the bar keeps its last width.
    if (width >= 0) {
        fillWidth_ = width;
        fill_->SetBounds(0, 0, width, ScalePx(14));
        fill_->SetVisible(width > 0);
    }
    if (OnProgress) OnProgress(*this, step, total, text);
}

void TScanProgressForm::CancelClick() {
    if (cancelRequested_) return;
    cancelRequested_ = true;
    if (worker_) worker_->RequestCancel();
    cancelButton_->SetEnabled(false);
    status_->SetCaption("Отказване — изчакайте текущата страница…");
}

// Before the worker starts and while it runs, closing is refused and becomes a cancel request.
// Once WorkerDone has cleared worker_, the base class decides.
bool TScanProgressForm::CloseQuery() {
    if (worker_ || !started_) {
        CancelClick();
        return false;
    }
    return ui::Form::CloseQuery();
}

// Copies the results while the worker still exists, then clears worker_ so that StopWorker finds
// nothing to join.
void TScanProgressForm::WorkerDone(TScanWorker* worker) {
    ok_ = worker->Ok();
    error_ = worker->Error();
    worker_ = nullptr;
    // A cancel that came too late to stop the run leaves ok_ true, and then the run counts as a
    // success, not as cancelled.
    cancelled_ = cancelRequested_ && !ok_;
    if (!cancelled_)
        ui::NotifyUnlessActive(*this,
                               ok_ ? "Vandrilex: документът от снимки е готов"
                                   : "Vandrilex: документът от снимки не беше създаден",
                               ok_ ? "„" + name_ + "“ е в „Моите документи“."
                                   : ui::NotificationLine("Грешка: " + error_));
    // The modal loop ends with mrOk after a failure too; callers read the outcome from Succeeded
    // and Cancelled.
    SetModalResult(ui::mrOk);
}

void TScanProgressForm::StopWorker() {
    if (!worker_) return;
    TScanWorker* w = worker_;
    worker_ = nullptr;
    // With OnTerminate cleared the thread no longer calls WorkerDone, and without FreeOnTerminate
    // the object lasts for the WaitFor, the reads and the delete below. Both must be set before
    // the join.
    w->OnTerminate = nullptr;
    w->FreeOnTerminate = false;
    w->RequestCancel();
    // The worker looks at its cancel flag only between pages, so the client is told to abort as
    // well before the join.
    client_.Abort();
    w->WaitFor();
    ok_ = w->Ok();
    error_ = w->Error();
    // A run cut short here counts as cancelled even if the user never asked for it.
    cancelled_ = !ok_;
    delete w;
}

void TScanProgressForm::Run() {
    ui::QueueAsyncCall(this, [this] { StartWorker(); });
    ShowModal();
    StopWorker();
}

bool TScanProgressForm::Execute(api::TVandrilexClient& client,
                                const std::vector<std::string>& paths, const std::string& name,
                                std::string& error, bool& cancelled) {
    auto* form = new TScanProgressForm(client, paths, name);
    if (OnCreated) OnCreated(*form);
    form->Run();
    // The results are copied out before Free, since ErrorText returns a reference into the form.
    const bool ok = form->Succeeded();
    error = form->ErrorText();
    cancelled = form->Cancelled();
    form->Free();
    return ok;
}

}  // namespace forms
