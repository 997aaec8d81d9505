// The documents window.
#include "forms/documentsform.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

#include "api/client.h"
#include "api/client_docs.h"
#include "api/json.h"
#include "forms/scanform.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "skin/skinscroll.h"
#include "ui/application.h"
#include "ui/browser.h"
#include "ui/dialogs.h"
#include "ui/pathname.h"
#include "ui/thread.h"

namespace forms {

namespace {

using skin::ScalePx;

// Design pixels, scaled where the buttons are placed. The first row spans 8 to 44 and the second
// 52 to 88, which leaves 12 of the bar's 100 below them.
constexpr int kBarHeight = 100;
constexpr int kButtonHeight = 36;
constexpr int kButtonPad = 28;
constexpr int kRow1Top = 8;
constexpr int kRow2Top = 52;

// Entries keep their dot and are in lower case, because HasEditableExtension compares them with
// the lowered result of FileExtensionOf.
constexpr const char* kEditableExtensions[] = {".docx", ".doc", ".rtf", ".txt", ".csv", ".md"};

// Changes only A to Z; the bytes of Cyrillic letters in UTF-8 lie outside that range and pass
// through as they are.
std::string LowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// value with one decimal (or none) as printf's %.Nf would write it in the C
// locale.
std::string Fixed(double value, int decimals) {
    // Even the largest 64-bit size in MB takes 13 digits, a point and one decimal, so 64 bytes are
    // enough. to_chars ignores the locale, which is why DocumentSizeText can look for a plain dot.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

// Size of a file, 0 when it cannot be read.
std::int64_t FileSizeOrZero(const std::string& path) {
    // The error_code overload reports failure without throwing. The resulting 0 passes the size
    // limit in UploadClick, so the upload call is what reports an unreadable file.
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return 0;
    return static_cast<std::int64_t>(size);
}

}  // namespace

// Picks the unit by the exact byte count before rounding. 1048575 bytes is still under 1 MB and
// rounds to "1024 KB", while 1572864 gives 1.5 and, with a comma as decimalPoint, "1,5 MB".
std::string DocumentSizeText(std::int64_t size, std::string_view decimalPoint) {
    if (size >= 1048576) {
        std::string s = Fixed(static_cast<double>(size) / 1048576.0, 1);
        const std::size_t dot = s.find('.');
        // The point is replaced as a string because a locale's decimal point can be longer than
        // one byte.
        if (dot != std::string::npos) s.replace(dot, 1, decimalPoint);
        return s + " MB";
    }
    if (size < 1024) return std::to_string(size) + " B";
    return Fixed(static_cast<double>(size) / 1024.0, 0) + " KB";
}

std::string DocumentSizeText(std::int64_t size) {
    const std::lconv* lc = std::localeconv();
    // An empty decimal point in the locale falls back to a dot, so the digits never run together.
    const char* point = lc && lc->decimal_point && *lc->decimal_point ? lc->decimal_point : ".";
    return DocumentSizeText(size, point);
}

// Builds the subtitle left to right, leaving out parts that have nothing to show. A "done"
// document of 2048 bytes with 3 chunks reads "готов · 2 KB · 3 части"; a status not listed here
// shows as a dash.
std::string DocumentStatusLine(const api::TUserDoc& doc) {
    std::string line;
    if (doc.status == "done")
        line = "готов";
    else if (doc.status == "processing")
        line = "обработва се";
    else if (doc.status == "pending")
        line = "изчаква";
    else if (doc.status == "failed")
        line = "грешка";
    else
        line = "—";
    if (doc.size > 0) line += " · " + DocumentSizeText(doc.size);
    if (doc.status == "done" && doc.chunks > 0)
        line += " · " + std::to_string(doc.chunks) + " части";
    if (doc.status == "failed" && !doc.error.empty()) line += " · " + doc.error;
    return line;
}

// The result includes the dot: "a.tar.gz" gives ".gz", and "name." gives just ".". In
// "dir.v1/file" the last dot belongs to the folder, so the result is empty.
std::string FileExtensionOf(std::string_view name) {
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos) return {};
    const std::size_t slash = name.find_last_of('/');
    if (slash != std::string_view::npos && slash > dot) return {};
    return std::string(name.substr(dot));
}

bool HasEditableExtension(std::string_view name) {
    const std::string ext = LowerAscii(FileExtensionOf(name));
    for (const char* e : kEditableExtensions)
        if (ext == e) return true;
    return false;
}

// Works byte by byte and replaces one for one, so "a/b: c?" becomes "a-b- c-".
std::string SafeDocumentFileName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        // Without the cast, bytes above 127 would be negative where char is signed, count as below
        // 32 and turn Cyrillic names into dashes.
        const bool bad = static_cast<unsigned char>(c) < 32 ||
                         std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos;
        out += bad ? '-' : c;
    }
    // Trimming comes after the replacement, so a name made only of spaces is empty by the next
    // test and gets the fallback name.
    out = api::TrimSpace(out);
    if (out.empty() || out == "." || out == "..") return "документ";
    return out;
}

// Creates the buttons and their handlers but loads nothing; Execute calls LoadList before showing
// the window. LayoutButtons and UpdateButtons use the button pointers without a null check, so all
// of them are created before FinishFrame.
TDocumentsForm::TDocumentsForm(api::TVandrilexClient& client, TDocumentsStart start)
    : TListWindow("Моите документи", 860, 600, kBarHeight), client_(client), start_(start) {
    uploadButton_ = NewBarButton("button.primary", "Качи файлове…");
    photosButton_ = NewBarButton("button.primary", "Създай от снимки…");
    refreshButton_ = NewBarButton("button", "Обнови");
    checkButton_ = NewBarButton("button", "Провери за законност");
    editButton_ = NewBarButton("button", "Редактирай");
    downloadButton_ = NewBarButton("button", "Свали");
    renameButton_ = NewBarButton("button", "Преименувай");
    deleteButton_ = NewBarButton("button", "Изтрий");
    closeButton_ = NewBarButton("button", "Затвори");
    uploadButton_->OnClick = [this](ui::Control*) { UploadClick(); };
    photosButton_->OnClick = [this](ui::Control*) { PhotosClick(); };
    refreshButton_->OnClick = [this](ui::Control*) { LoadList(); };
    checkButton_->OnClick = [this](ui::Control*) { CheckClick(); };
    editButton_->OnClick = [this](ui::Control*) { EditClick(); };
    downloadButton_->OnClick = [this](ui::Control*) { DownloadClick(); };
    renameButton_->OnClick = [this](ui::Control*) { RenameClick(); };
    deleteButton_->OnClick = [this](ui::Control*) { DeleteClick(); };
    closeButton_->OnClick = [this](ui::Control*) { CloseClick(); };
    // Enter downloads the selected document, as Enter or a double click on its row does.
    SetDefaultControl(downloadButton_);
    FinishFrame(closeButton_);
}

TDocumentsForm::~TDocumentsForm() = default;

// Measures each button from its caption, so changed wording needs no new coordinates. Uploading
// and photos start from the left edge of the first row, refresh is set against its right edge, and
// the second row is aligned to the right.
void TDocumentsForm::LayoutButtons() {
    const int pad = ScalePx(kButtonPad);
    const int margin = ScalePx(12);
    const int gap = ScalePx(8);
    const int h = ScalePx(kButtonHeight);
    const int right = ButtonBar()->ClientWidth();

    const int uploadWidth = BarButtonWidth(uploadButton_->Caption(), pad);
    uploadButton_->SetBounds(margin, ScalePx(kRow1Top), uploadWidth, h);
    photosButton_->SetBounds(margin + uploadWidth + gap, ScalePx(kRow1Top),
                             BarButtonWidth(photosButton_->Caption(), pad), h);
    const int refreshWidth = BarButtonWidth(refreshButton_->Caption(), pad);
    refreshButton_->SetBounds(right - margin - refreshWidth, ScalePx(kRow1Top), refreshWidth, h);

    // row2, widths and lefts run in parallel: index i has to mean the same button in all three.
    skin::TSkinButton* const row2[] = {closeButton_,    deleteButton_, renameButton_,
                                       downloadButton_, editButton_,   checkButton_};
    std::vector<int> widths;
    for (skin::TSkinButton* b : row2) widths.push_back(BarButtonWidth(b->Caption(), pad));
    const std::vector<int> lefts = RightAlignedLefts(right, widths, margin, gap);
    for (std::size_t i = 0; i < widths.size(); ++i)
        row2[i]->SetBounds(lefts[i], ScalePx(kRow2Top), widths[i], h);
}

// Brings the buttons in line with the selected row. It has to run after each change of docs_ or of
// the selection, as ShowDocs and the failure path of LoadList do.
void TDocumentsForm::UpdateButtons() {
    const api::TUserDoc* doc = Selected();
    downloadButton_->SetEnabled(doc != nullptr);
    renameButton_->SetEnabled(doc != nullptr);
    deleteButton_->SetEnabled(doc != nullptr);
    editButton_->SetEnabled(doc && HasEditableExtension(doc->name));
    // Only a processed document can be checked; CheckClick tests the same condition again.
    checkButton_->SetEnabled(doc && doc->status == "done");
    uploadButton_->SetEnabled(true);
    photosButton_->SetEnabled(true);
    refreshButton_->SetEnabled(true);
    closeButton_->SetEnabled(true);
}

// Row i of the list stands for docs_[i], as ShowDocs adds them in that order. The pointer leads
// into docs_ and is dead once LoadList or ShowDocs replaces it, so handlers copy what they need
// before opening a dialog or pumping messages. No selection gives null.
const api::TUserDoc* TDocumentsForm::Selected() const {
    const int i = SelectedRow();
    if (i < 0 || i >= static_cast<int>(docs_.size())) return nullptr;
    return &docs_[static_cast<std::size_t>(i)];
}

// Replaces both the rows and docs_, for LoadList and RenameClick alike. The two must change
// together, because Selected maps one to the other by index.
void TDocumentsForm::ShowDocs(api::TUserDocArray docs) {
    List()->Clear();
    docs_ = std::move(docs);
    for (const api::TUserDoc& d : docs_) List()->AddItem(d.name, DocumentStatusLine(d));
    List()->ItemsChanged();
    if (docs_.empty()) {
        SetStatus("Нямате документи. „Качи файлове…\" или „Създай от снимки…\", за да добавите.");
    } else {
        SetStatus("Документи: " + std::to_string(docs_.size()));
    }
    // Clearing the list dropped the old selection, so the buttons are worked out anew.
    UpdateButtons();
}

// Empties the window before asking the service, so a failed load leaves an error and no rows
// instead of outdated ones. It writes the status line in either case, so callers with a message of
// their own set it afterwards.
void TDocumentsForm::LoadList() {
    List()->Clear();
    docs_.clear();
    api::TUserDocArray loaded;
    std::string message;
    if (!api::ListDocuments(client_, loaded, message)) {
        // ShowDocs is not reached on this path, so the list and the buttons are refreshed here.
        List()->ItemsChanged();
        SetStatus("Грешка при зареждане: " + message);
        UpdateButtons();
        return;
    }
    ShowDocs(std::move(loaded));
}

// Sends the chosen files one request at a time, which gives progress between them. The first
// failed upload ends the run; files sent before it stay on the service, and the reload shows them.
void TDocumentsForm::UploadClick() {
    ui::OpenDialogOptions options;
    options.Title = "Изберете файлове за качване";
    options.Filter =
        "Документи|*.pdf;*.docx;*.doc;*.txt;*.md;*.csv;*.rtf;*.html;*.htm|Всички файлове|*";
    options.MultiSelect = true;
    std::vector<std::string> files;
    if (!ui::OpenFileDialog(options, files) || files.empty()) return;

    int uploaded = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& path = files[i];
        // The limit itself is allowed: a file of exactly 26214400 bytes goes through, one byte
        // more is skipped and the loop moves on.
        if (FileSizeOrZero(path) > kMaxUploadBytes) {
            SetStatus("„" + ui::FileNameOf(path) + "\" надхвърля " +
                      std::to_string(kMaxUploadBytes / 1048576) + " MB — пропуснат.");
            continue;
        }
        SetStatus("Качване " + std::to_string(i + 1) + " от " + std::to_string(files.size()) + "…");
        // The upload blocks the GUI thread, so pending messages are handled first to get the
        // progress text painted.
        ui::App().ProcessMessages();
        std::string message;
        bool ok = false;
        try {
            ok = api::UploadDocuments(client_, {path}, message);
        } catch (const std::exception& e) {  // the file went away or cannot be read
            message = e.what();
        }
        if (!ok) {
            // Reload first, then report: LoadList would overwrite the error text.
            LoadList();
            SetStatus("Грешка при качване: " + message);
            return;
        }
        ++uploaded;
    }
    LoadList();
    if (uploaded > 0)
        SetStatus("Качени " + std::to_string(uploaded) +
                  " файл(а). Обработват се — натиснете „Обнови\".");
}

// The scan window does its own work through the same client; a false result means nothing to
// reload, so list and status stay as they are.
void TDocumentsForm::PhotosClick() {
    if (!TScanForm::Execute(client_)) return;
    LoadList();
    SetStatus("Документът е добавен.");
}

void TDocumentsForm::DownloadClick() {
    const api::TUserDoc* doc = Selected();
    if (!doc) return;
    // Copied because the save dialog and ProcessMessages both let other events run, and a reload
    // among them would leave doc dangling.
    const std::string token = doc->token;
    ui::SaveDialogOptions options;
    options.Title = "Запазване на документа";
    options.FileName = SafeDocumentFileName(doc->name);
    const std::string ext = FileExtensionOf(options.FileName);
    // DefaultExt is given without the dot: ".docx" becomes "docx". The length test leaves out
    // names with no extension and those ending in a bare dot.
    if (ext.size() > 1) options.DefaultExt = ext.substr(1);
    options.Filter = "Всички файлове|*";
    options.OverwritePrompt = true;
    std::string path;
    if (!ui::SaveFileDialog(options, path)) return;
    SetStatus("Сваляне…");
    ui::App().ProcessMessages();
    std::string message;
    if (api::DownloadDocument(client_, token, path, message))
        SetStatus("Файлът е свален.");
    else
        SetStatus("Грешка при сваляне: " + message);
}

void TDocumentsForm::EditClick() {
    const api::TUserDoc* doc = Selected();
    if (!doc) return;
    const std::string token = doc->token;
    const std::string name = doc->name;
    // The button is already disabled for such names, but the handler is public and can be called
    // without it.
    if (!HasEditableExtension(name)) {
        SetStatus("„" + name + "\" не може да се отвори в редактора.");
        return;
    }
    SetStatus("Отварям „" + name + "\" в редактора…");
    ui::App().ProcessMessages();
    std::string url, message;
    if (!api::GetEditorLink(client_, token, url, message)) {
        SetStatus("Не успях да отворя редактора: " + message);
        return;
    }
    // The browser gets only an https address of the service itself.
    if (!client_.IsServiceUrl(url)) {
        SetStatus("Не успях да отворя редактора: адресът не е на услугата.");
        return;
    }
    const auto failed = [this](const std::string& text) {
        SetStatus("Не успях да отворя редактора: " + text);
    };
    // Returning here keeps the success text below from replacing what failed wrote to the status
    // line.
    if (!ui::OpenLink(url, failed)) return;
    SetStatus(
        "Редакторът се отваря в браузъра. Промените се записват автоматично — натиснете "
        "„Обнови\", за да ги видите тук.");
}

void TDocumentsForm::RenameClick() {
    const api::TUserDoc* doc = Selected();
    if (!doc) return;
    const std::string token = doc->token;
    const std::string ext = FileExtensionOf(doc->name);
    // Only the part before the extension is offered for editing, so "план.v2.docx" shows
    // "план.v2". The extension is always a suffix of the name, so the subtraction cannot go below
    // zero.
    std::string value = doc->name.substr(0, doc->name.size() - ext.size());
    if (!ui::InputQuery("Преименуване", "Ново име на документа:", value)) return;
    const std::string name = api::TrimSpace(value);
    // A name of nothing but spaces ends the rename quietly, like a cancelled prompt.
    if (name.empty()) return;
    api::TUserDocArray docs;
    std::string message;
    if (!api::SetDocumentName(client_, token, name, docs, message)) {
        SetStatus("Грешка при преименуване: " + message);
        return;
    }
    // The rename call fills docs with the list to show, which saves a second request through
    // LoadList.
    ShowDocs(std::move(docs));
}

void TDocumentsForm::DeleteClick() {
    const api::TUserDoc* doc = Selected();
    if (!doc) return;
    const std::string token = doc->token;
    const std::string text =
        "Да се изтрие ли документът „" + doc->name + "“? Действието е необратимо.";
    if (!ui::ConfirmDestructive("Изтриване", text)) return;
    // Read before LoadList, which clears the list and the selection. Deleting the last of five
    // rows gives row 4 with four left, and min(4, 3) below selects row 3.
    const int row = SelectedRow();
    std::string message;
    if (!api::DeleteDocument(client_, token, message)) {
        SetStatus("Грешка при изтриване: " + message);
        return;
    }
    LoadList();
    // The pressed button is disabled with no row selected: keep the keyboard
    // in the list, on the row that took the deleted one's place.
    if (List()->Count() > 0) List()->SetItemIndex(std::min(row, List()->Count() - 1));
    // The focus moves only when the window is showing, so the handler also works on a form that
    // was never shown.
    if (Visible()) List()->SetFocus();
}

void TDocumentsForm::CheckClick() {
    const api::TUserDoc* doc = Selected();
    if (!doc || doc->status != "done") return;
    // Execute reads these after the modal loop ends, so they are filled before the modal result is
    // set.
    resultToken_ = doc->token;
    resultName_ = doc->name;
    SetModalResult(ui::mrOk);
}

void TDocumentsForm::CloseClick() {
    SetModalResult(ui::mrCancel);
}

void TDocumentsForm::DoShow() {
    ui::Form::DoShow();
    if (start_ != TDocumentsStart::Photos) return;
    // Reset before queueing, so showing the window again does not start the photos flow a second
    // time.
    start_ = TDocumentsStart::List;
    // Queued instead of called directly, so that this window finishes showing before the scan
    // window opens over it.
    ui::QueueAsyncCall(this, [this] { PhotosClick(); });
}

// Loads the list before the window appears. token and name are written only when the result is 1;
// otherwise the caller's values stay untouched.
int TDocumentsForm::Execute(api::TVandrilexClient& client, std::string& token, std::string& name,
                            TDocumentsStart start) {
    auto* form = new TDocumentsForm(client, start);
    form->LoadList();
    int result = 0;
    if (form->ShowModal() == ui::mrOk && !form->ResultToken().empty()) {
        // Copied out before Free, since the accessors return references into the form.
        token = form->ResultToken();
        name = form->ResultName();
        result = 1;
    }
    form->Free();
    return result;
}

}  // namespace forms
