// The history window: the user's saved conversations on the service, to open,
// rename or delete one, and to find by title or by their texts. Run modally
// through Execute with the caller's client: the list, open, rename and
// delete calls run on the GUI thread; the text search loads the
// conversations on a job of its own, during which only Abort touches the
// client from here (open stops the search first; rename and delete wait).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "api/chatworker.h"
#include "api/records.h"
#include "forms/listwindow.h"
#include "forms/textsearch.h"

namespace ui {
class Edit;
}

namespace forms {

class TChatTextStore;
struct TSearchLoadResult;

// The time stamp as the list shows it: under 16 characters the first 10,
// else characters 1-10, a space and 12-16 ("2026-03-05T14:07:31Z" gives
// "2026-03-05 14:07"). Characters are UTF-8 characters.
std::string HistoryStampText(std::string_view stamp);

class THistoryForm : public TListWindow {
public:
    // texts: where loaded conversation texts are kept (the session's when null).
    THistoryForm(api::TVandrilexClient& client, const std::string& currentToken,
                 TChatTextStore* texts = nullptr);
    ~THistoryForm() override;

    // Runs the window modally. True when a conversation was opened: token,
    // title and messages then hold it, and hitQuery (when given) the words
    // searched for when it was opened from the results of a text search
    // (else empty). When the conversation whose token is currentToken was
    // deleted meanwhile, currentToken is emptied (whatever the result).
    static bool Execute(api::TVandrilexClient& client, std::string& currentToken,
                        std::string& token, std::string& title, api::TChatMsgArray& messages,
                        std::string* hitQuery = nullptr);

    // Lists the conversations again, preselecting the current one.
    void LoadList();
    void OpenClick();
    void RenameClick();
    void DeleteClick();
    void CloseClick();
    // Searches the texts for the search field's words, loading the
    // conversations not loaded yet on a job; while that runs, stops it.
    void SearchClick();

    // The rows shown: all conversations or those whose title holds the
    // search words, or the results of the last text search.
    enum class TRows { Titles, Texts };
    TRows Rows() const { return textRows_ ? TRows::Texts : TRows::Titles; }
    // The conversation of list row i (an index into Chats()).
    int ChatOfRow(int row) const;
    // For text results: what was found in list row i.
    const TConversationMatch* MatchOfRow(int row) const;
    bool Searching() const { return jobs_.Busy(); }

    ui::Edit* SearchEdit() const { return searchEdit_; }
    skin::TSkinPanel* SearchField() const { return searchField_; }
    skin::TSkinButton* SearchButton() const { return searchButton_; }
    skin::TSkinButton* OpenButton() const { return openButton_; }
    skin::TSkinButton* RenameButton() const { return renameButton_; }
    skin::TSkinButton* DeleteButton() const { return deleteButton_; }
    skin::TSkinButton* CloseButton() const { return closeButton_; }

    const api::TChatList& Chats() const { return chats_; }
    const std::string& CurrentToken() const { return currentToken_; }
    bool CurrentDeleted() const { return currentDeleted_; }
    const std::string& ResultToken() const { return resultToken_; }
    const std::string& ResultTitle() const { return resultTitle_; }
    const api::TChatMsgArray& ResultMessages() const { return resultMessages_; }
    const std::string& ResultQuery() const { return resultQuery_; }

protected:
    void DoShow() override;

private:
    void LayoutButtons() override;
    void UpdateButtons() override;
    void OpenRow() override { OpenClick(); }
    void LayoutSearchRow();
    // The selected conversation, nullptr for none.
    const api::TChatListItem* Selected() const;
    // Fills the list with rows_, selecting the row of prefer (a token), else
    // that of the current conversation.
    void ShowRows(const std::string& prefer);
    void SearchChanged();
    void FilterTitles();
    void ShowTextResults(const std::string& key, const std::string& query);
    void SearchLoaded(TSearchLoadResult& result);
    void StopSearch();
    std::string ListStatus() const;
    std::string FoundStatus() const;

    api::TVandrilexClient& client_;
    std::string currentToken_;
    bool currentDeleted_ = false;
    api::TChatList chats_;
    std::string resultToken_;
    std::string resultTitle_;
    api::TChatMsgArray resultMessages_;
    std::string resultQuery_;

    TChatTextStore& texts_;
    std::vector<int> rows_;  // chat index per list row
    bool textRows_ = false;
    std::vector<TConversationMatch> matches_;  // per list row, for text results
    std::string textQuery_;                    // the words the text results are for
    std::string textKey_;
    // the search running
    std::string searchQuery_, searchKey_;
    bool stopRequested_ = false;
    int searchTotal_ = 0, searchDone_ = 0;

    skin::TSkinPanel* searchRow_ = nullptr;
    skin::TSkinPanel* searchField_ = nullptr;
    ui::Edit* searchEdit_ = nullptr;
    skin::TSkinButton* searchButton_ = nullptr;
    skin::TSkinButton* openButton_ = nullptr;
    skin::TSkinButton* renameButton_ = nullptr;
    skin::TSkinButton* deleteButton_ = nullptr;
    skin::TSkinButton* closeButton_ = nullptr;
    api::TJobSlot jobs_;  // last: joined before the rest goes
};

}  // namespace forms
