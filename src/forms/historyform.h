// The history window: the user's saved conversations on the service, to open,
// rename or delete one. Run modally through Execute; every call runs on the
// GUI thread through the caller's client.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "api/records.h"
#include "ui/form.h"

namespace api {
class TVandrilexClient;
}

namespace skin {
class TSkinButton;
class TSkinLabel;
class TSkinList;
class TSkinPanel;
}  // namespace skin

namespace forms {

// The time stamp as the list shows it: under 16 characters the first 10,
// else characters 1-10, a space and 12-16 ("2026-03-05T14:07:31Z" gives
// "2026-03-05 14:07"). Characters are UTF-8 characters.
std::string HistoryStampText(std::string_view stamp);

// Lefts of buttons standing right-aligned in a row: widths are given right to
// left, the first ends margin before right, each next one gap further left.
// The result is in the same order as widths.
std::vector<int> RightAlignedLefts(int right, const std::vector<int>& widths, int margin, int gap);

// Width of a bar button: its caption in the theme's family at the base size in
// bold, plus pad (screen pixels).
int BarButtonWidth(const std::string& caption, int pad);

// The frame the list windows share: the status line at the top, the button
// bar at the bottom and the list filling the rest, on a sizeable window
// centred on the screen in the palette's "bg".
struct TListWindowFrame {
    skin::TSkinLabel* status = nullptr;
    skin::TSkinPanel* bar = nullptr;
    skin::TSkinList* list = nullptr;
    ui::TColor bg = 0;
};

// Builds the frame on form with the given caption, client size and bar height
// (design pixels). The form's Align stays disabled: the caller adds its buttons and
// calls EnableAlign.
TListWindowFrame BuildListWindowFrame(ui::Form& form, const std::string& caption, int width,
                                      int height, int barHeight);

// A button of the bar with its skin part and caption, drawn over backdrop.
skin::TSkinButton* NewBarButton(skin::TSkinPanel* bar, const char* part, const char* caption,
                                ui::TColor backdrop);

class THistoryForm : public ui::Form {
public:
    THistoryForm(api::TVandrilexClient& client, const std::string& currentToken);
    ~THistoryForm() override;

    // Runs the window modally. True when a conversation was opened: token,
    // title and messages then hold it. When the conversation whose token is
    // currentToken was deleted meanwhile, currentToken is emptied (whatever
    // the result).
    static bool Execute(api::TVandrilexClient& client, std::string& currentToken,
                        std::string& token, std::string& title, api::TChatMsgArray& messages);

    // Lists the conversations again, preselecting the current one.
    void LoadList();
    void OpenClick();
    void RenameClick();
    void DeleteClick();
    void CloseClick();

    skin::TSkinLabel* StatusLabel() const { return status_; }
    skin::TSkinPanel* ButtonBar() const { return bar_; }
    skin::TSkinList* List() const { return list_; }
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

private:
    void LayoutButtons();
    void UpdateButtons();
    void SetStatus(const std::string& text);
    // The selected conversation, nullptr for none.
    const api::TChatListItem* Selected() const;

    api::TVandrilexClient& client_;
    std::string currentToken_;
    bool currentDeleted_ = false;
    api::TChatList chats_;
    std::string resultToken_;
    std::string resultTitle_;
    api::TChatMsgArray resultMessages_;

    skin::TSkinLabel* status_ = nullptr;
    skin::TSkinPanel* bar_ = nullptr;
    skin::TSkinList* list_ = nullptr;
    skin::TSkinButton* openButton_ = nullptr;
    skin::TSkinButton* renameButton_ = nullptr;
    skin::TSkinButton* deleteButton_ = nullptr;
    skin::TSkinButton* closeButton_ = nullptr;
};

}  // namespace forms
