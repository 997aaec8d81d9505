// The photos-to-document window: the user adds photos of paper pages, orders
// them in the grid, removes unwanted ones, names the document and has the
// service turn them into one PDF in the user's documents. Run modally through
// Execute with the caller's client.
#pragma once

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

class TScanGrid;

// The create button's caption for pageCount pages.
std::string ScanCreateCaption(int pageCount);
// The status line for pageCount pages (the instruction when there are none).
std::string ScanStatusText(int pageCount);

// Which of the chosen files a grid of pagesInGrid pages takes, in order:
// none once the pages would reach kScanMaxPages, none over kScanMaxFileBytes
// (sizes[i] is the size of files[i], 0 when unreadable). message is the last
// refusal ("Максимум 40 страници." or the oversized file's), empty when none.
std::vector<std::string> TakeScanFiles(int pagesInGrid, const std::vector<std::string>& files,
                                       const std::vector<long long>& sizes, std::string& message);

class TScanForm : public ui::Form {
public:
    explicit TScanForm(api::TVandrilexClient& client);
    ~TScanForm() override;

    // Runs the window modally; true when a document was created.
    static bool Execute(api::TVandrilexClient& client);

    void AddClick();
    void CreateClick();
    void CancelClick();

    bool DocumentCreated() const { return documentCreated_; }

    TScanGrid* Grid() const { return grid_; }
    skin::TSkinLabel* StatusLabel() const { return status_; }
    skin::TSkinPanel* ButtonBar() const { return bar_; }
    skin::TSkinButton* AddButton() const { return addButton_; }
    skin::TSkinButton* CreateButton() const { return createButton_; }
    skin::TSkinButton* CancelButton() const { return cancelButton_; }

private:
    void LayoutButtons();
    void GridChanged();

    api::TVandrilexClient& client_;
    bool documentCreated_ = false;

    skin::TSkinLabel* status_ = nullptr;
    skin::TSkinPanel* bar_ = nullptr;
    TScanGrid* grid_ = nullptr;
    skin::TSkinButton* addButton_ = nullptr;
    skin::TSkinButton* createButton_ = nullptr;
    skin::TSkinButton* cancelButton_ = nullptr;
};

}  // namespace forms
