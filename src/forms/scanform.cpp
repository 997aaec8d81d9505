// The photos-to-document window.
#include "forms/scanform.h"

#include <filesystem>
#include <system_error>

#include "api/client.h"
#include "api/json.h"
#include "forms/formcontrols.h"
#include "forms/listwindow.h"
#include "forms/scangrid.h"
#include "forms/scanprogress.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/pathname.h"

namespace forms {

namespace {

using skin::ScalePx;

// Lets the user pick page photos, filters them by page count and file size, and hands the kept
// ones to a TScanGrid; creating then passes the grid's paths and a typed name to
// TScanProgressForm. The grid holds the only list of pages: its OnChange leads to GridChanged,
// which derives the create button's caption and enabled state and the status text from PageCount.
// A successful run sets documentCreated_ and ends the modal loop, and Execute returns that flag.
// Refusals, progress and errors share the one status line, so the last text written is the one the
// user reads.
constexpr const char* kInstruction =
    "Изберете снимки на страниците, подредете ги и натиснете „Създай документ\".";

// An unreadable file counts as 0 bytes, so it passes the size limit in TakeScanFiles and is left
// for the grid's loader to drop. The error_code overload keeps file_size from throwing on a
// missing file.
long long FileSizeOrZero(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : static_cast<long long>(size);
}

}  // namespace

std::string ScanCreateCaption(int pageCount) {
    if (pageCount <= 0) return "Създай документ";
    return "Създай документ (" + std::to_string(pageCount) + " стр.)";
}

std::string ScanStatusText(int pageCount) {
    if (pageCount <= 0) return kInstruction;
    return "Страници: " + std::to_string(pageCount) +
           " · влачете, за да пренаредите · × за изтриване";
}

// The limit counts the grid's pages plus the files already taken: with 38 pages and five small
// files, two are taken and the third ends the loop. Reaching the limit stops the scan, while an
// oversized file is only skipped, so a later refusal replaces an earlier message.
std::vector<std::string> TakeScanFiles(int pagesInGrid, const std::vector<std::string>& files,
                                       const std::vector<long long>& sizes, std::string& message) {
    std::vector<std::string> taken;
    message.clear();
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (pagesInGrid + static_cast<int>(taken.size()) >= kScanMaxPages) {
            message = "Максимум " + std::to_string(kScanMaxPages) + " страници.";
            break;
        }
        const long long size = i < sizes.size() ? sizes[i] : 0;
        // A file of exactly kScanMaxFileBytes still passes; the message shows 26214400 / 1048576 =
        // 25.
        if (size > kScanMaxFileBytes) {
            message = "„" + ui::FileNameOf(files[i]) + "\" надхвърля " +
                      std::to_string(kScanMaxFileBytes / 1048576) + " MB — пропусната.";
            continue;
        }
        taken.push_back(files[i]);
    }
    return taken;
}

TScanForm::TScanForm(api::TVandrilexClient& client) : client_(client) {
    SetCaption("Създай документ от снимки");
    SetPosition(ui::FormPosition::ScreenCenter);
    SetBorderStyle(ui::BorderStyle::Sizeable);
    SetBorderIcons(ui::biSystemMenu);
    const skin::TColor bg = skin::PaletteColor("bg");
    SetColor(bg);
    SetClientSize(ScalePx(820), ScalePx(620));

    // Alignment is held back until the aligned children exist, so they are laid out together at
    // EnableAlign.
    DisableAlign();
    status_ = NewStatusLine(this, kInstruction);

    bar_ = new skin::TSkinPanel(this);
    bar_->SetPartName("");
    bar_->SetBackdrop(bg);
    bar_->SetAlign(ui::Align::Bottom);
    bar_->SetHeight(ScalePx(58));

    grid_ = new TScanGrid(this);
    grid_->SetAlign(ui::Align::Client);
    ui::BorderSpacing around;
    around.Around = ScalePx(12);
    grid_->SetBorderSpacing(around);
    grid_->OnChange = [this](ui::Control*) { GridChanged(); };

    addButton_ = NewBarButton(bar_, "button.primary", "Добави снимки…", bg);
    createButton_ = NewBarButton(bar_, "button.primary", "Създай документ", bg);
    cancelButton_ = NewBarButton(bar_, "button", "Отказ", bg);
    // An empty grid has nothing to create from; GridChanged enables the button once a page
    // arrives.
    createButton_->SetEnabled(false);
    addButton_->OnClick = [this](ui::Control*) { AddClick(); };
    createButton_->OnClick = [this](ui::Control*) { CreateClick(); };
    cancelButton_->OnClick = [this](ui::Control*) { CancelClick(); };
    bar_->OnResize = [this](ui::Control*) { LayoutButtons(); };
    SetDefaultControl(createButton_);
    SetCancelControl(cancelButton_);
    EnableAlign();
    LayoutButtons();
}

TScanForm::~TScanForm() = default;

// Runs again on each resize of the bar. The cancel button must be placed before the create button,
// whose position is taken from its Left.
void TScanForm::LayoutButtons() {
    const int pad = ScalePx(28);
    const int margin = ScalePx(12);
    const int h = ScalePx(38);
    const int top = (bar_->ClientHeight() - h) / 2;
    const int right = bar_->ClientWidth();
    const int addWidth = BarButtonWidth(addButton_->Caption(), pad);
    addButton_->SetBounds(margin, top, addWidth, h);
    const int cancelWidth = BarButtonWidth(cancelButton_->Caption(), pad);
    cancelButton_->SetBounds(right - margin - cancelWidth, top, cancelWidth, h);
    // Measured from a two-digit sample rather than the current caption, so the button keeps its
    // place as the count changes; kScanMaxPages is 40, so two digits are enough.
    const int createWidth = BarButtonWidth("Създай документ (00 стр.)", pad);
    createButton_->SetBounds(cancelButton_->Left() - ScalePx(8) - createWidth, top, createWidth, h);
}

void TScanForm::GridChanged() {
    const int n = grid_->PageCount();
    createButton_->SetCaption(ScanCreateCaption(n));
    createButton_->SetEnabled(n > 0);
    status_->SetCaption(ScanStatusText(n));
}

void TScanForm::AddClick() {
    ui::OpenDialogOptions options;
    options.Title = "Изберете снимки на страниците";
    options.Filter = "Изображения|*.jpg;*.jpeg;*.png;*.webp;*.bmp;*.tif;*.tiff|Всички файлове|*";
    options.MultiSelect = true;
    std::vector<std::string> files;
    if (!ui::OpenFileDialog(options, files) || files.empty()) return;

    std::vector<long long> sizes;
    sizes.reserve(files.size());
    for (const std::string& f : files) sizes.push_back(FileSizeOrZero(f));
    std::string refusal;
    const std::vector<std::string> taken = TakeScanFiles(grid_->PageCount(), files, sizes, refusal);
    if (!refusal.empty()) status_->SetCaption(refusal);
    if (taken.empty()) return;
    status_->SetCaption("Зареждане на снимки…");
    // Gives the loading text a chance to be painted before AddFiles decodes the pictures within
    // this call.
    ui::App().ProcessMessages();
    // AddFiles fires OnChange, and GridChanged then overwrites the status with the page count, so
    // a refusal has to be written again afterwards. A picture with too many pixels replaces an
    // earlier refusal.
    const std::string tooLarge = grid_->AddFiles(taken);
    if (!tooLarge.empty()) refusal = tooLarge;
    // The page count stays on the create button; a refusal stays readable.
    if (!refusal.empty()) status_->SetCaption(refusal);
}

void TScanForm::CreateClick() {
    if (grid_->PageCount() == 0) return;
    std::string value;
    if (!ui::InputQuery("Създаване на документ", "Име на документа:", value)) return;
    const std::string name = api::TrimSpace(value);
    std::vector<std::string> paths;
    grid_->GetPaths(paths);
    std::string error;
    bool cancelled = false;
    if (TScanProgressForm::Execute(client_, paths, name, error, cancelled)) {
        documentCreated_ = true;
        SetModalResult(ui::mrOk);
        return;
    }
    // After a failure or a cancel the window stays open with its pages, so the user can try again.
    status_->SetCaption(cancelled ? std::string("Отказано.") : "Грешка: " + error);
}

void TScanForm::CancelClick() {
    SetModalResult(ui::mrCancel);
}

bool TScanForm::Execute(api::TVandrilexClient& client) {
    auto* form = new TScanForm(client);
    form->ShowModal();
    // Must be read before Free, after which form may not be used.
    const bool created = form->DocumentCreated();
    form->Free();
    return created;
}

}  // namespace forms
