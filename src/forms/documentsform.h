// The documents window: the user's documents on the service with their
// processing state; upload, photos-to-document, refresh, download, the web
// editor, rename, delete, and picking a processed document for a legality
// check. Run modally through Execute; every call runs on the GUI thread
// through the caller's client.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "api/records.h"
#include "forms/listwindow.h"

namespace forms {

// The largest file the window uploads: 25 MB.
constexpr std::int64_t kMaxUploadBytes = 26214400;

// "512 B", "2 KB", "1024 KB", "1,0 MB": bytes under 1024, whole KB under
// 1 MB, MB with one decimal after decimalPoint.
std::string DocumentSizeText(std::int64_t size, std::string_view decimalPoint);
// The same with the decimal point of the current locale.
std::string DocumentSizeText(std::int64_t size);

// The row's subtitle: the status word, then the size, the indexed parts of a
// processed document or the error of a failed one, joined by " · ".
std::string DocumentStatusLine(const api::TUserDoc& doc);

// The extension of the file name: from its last "." (after the last "/")
// on, empty when it has none.
std::string FileExtensionOf(std::string_view name);
// Whether the name ends in an extension the web editor opens (ASCII case
// ignored): .docx .doc .rtf .txt .csv .md
bool HasEditableExtension(std::string_view name);

// The name offered when saving a document: control characters and
// " * / : < > ? \ | become "-", trimmed; "документ" for an empty, "." or ".."
// result.
std::string SafeDocumentFileName(std::string_view name);

// What the documents window does once it is shown.
enum class TDocumentsStart { List, Photos };

class TDocumentsForm : public TListWindow {
public:
    TDocumentsForm(api::TVandrilexClient& client, TDocumentsStart start);
    ~TDocumentsForm() override;

    // Runs the window modally. 1 when a processed document was chosen for a
    // legality check (token and name then hold it), else 0. With
    // TDocumentsStart::Photos the photos-to-document flow starts once it is shown.
    static int Execute(api::TVandrilexClient& client, std::string& token, std::string& name,
                       TDocumentsStart start);

    void LoadList();
    void UploadClick();
    void PhotosClick();
    void DownloadClick();
    void EditClick();
    void RenameClick();
    void DeleteClick();
    void CheckClick();
    void CloseClick();

    skin::TSkinButton* UploadButton() const { return uploadButton_; }
    skin::TSkinButton* PhotosButton() const { return photosButton_; }
    skin::TSkinButton* RefreshButton() const { return refreshButton_; }
    skin::TSkinButton* CheckButton() const { return checkButton_; }
    skin::TSkinButton* EditButton() const { return editButton_; }
    skin::TSkinButton* DownloadButton() const { return downloadButton_; }
    skin::TSkinButton* RenameButton() const { return renameButton_; }
    skin::TSkinButton* DeleteButton() const { return deleteButton_; }
    skin::TSkinButton* CloseButton() const { return closeButton_; }

    const api::TUserDocArray& Docs() const { return docs_; }
    const std::string& ResultToken() const { return resultToken_; }
    const std::string& ResultName() const { return resultName_; }

protected:
    void DoShow() override;

private:
    void LayoutButtons() override;
    void UpdateButtons() override;
    void OpenRow() override { DownloadClick(); }
    // Shows docs in the list with the count in the status line.
    void ShowDocs(api::TUserDocArray docs);
    const api::TUserDoc* Selected() const;

    api::TVandrilexClient& client_;
    TDocumentsStart start_ = TDocumentsStart::List;
    api::TUserDocArray docs_;
    std::string resultToken_;
    std::string resultName_;

    skin::TSkinButton* uploadButton_ = nullptr;
    skin::TSkinButton* photosButton_ = nullptr;
    skin::TSkinButton* refreshButton_ = nullptr;
    skin::TSkinButton* checkButton_ = nullptr;
    skin::TSkinButton* editButton_ = nullptr;
    skin::TSkinButton* downloadButton_ = nullptr;
    skin::TSkinButton* renameButton_ = nullptr;
    skin::TSkinButton* deleteButton_ = nullptr;
    skin::TSkinButton* closeButton_ = nullptr;
};

}  // namespace forms
