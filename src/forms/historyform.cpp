// The history window.
#include "forms/historyform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "api/client.h"
#include "api/client_chats.h"
#include "api/json.h"
#include "forms/historysearch.h"
#include "skin/nativestyle.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "skin/skinscroll.h"
#include "ui/application.h"
#include "ui/canvas.h"
#include "ui/dialogs.h"
#include "ui/edit.h"
#include "ui/native.h"

namespace forms {

namespace {

using skin::ScalePx;

// Shows saved conversations in a modal list and lets the user open, rename, delete or search them.
// LoadList fetches them into chats_, rows_ maps list rows to indexes in chats_, and ShowRows draws
// from both. rows_ is filled by FilterTitles from the search field, or by ShowTextResults, which
// fills matches_ in step with it. SearchClick hands conversations without a stored text to a job,
// whose outcome returns through SearchLoaded. That job shares client_ with the direct calls, so
// rename and delete are refused while jobs_ is busy, and open joins the job first.
constexpr int kBarHeight = 54;
constexpr int kButtonHeight = 36;
constexpr int kButtonPad = 30;
constexpr int kSearchGap = 8;  // between the search field and its button

constexpr const char* kSearchCaption = "Търси в текстовете";
constexpr const char* kStopCaption = "Спри търсенето";

std::string Quoted(const std::string& s) {
    return "„" + s + "“";
}

std::string ChatsText(int n) {
    return n == 1 ? "1 разговор" : std::to_string(n) + " разговора";
}

// How many characters of excerpt fit beside a title in a row width wide: the
// excerpt and its hit count take at most a little over half the row.
int SnippetChars(int width) {
    ui::Canvas& c = ui::MeasureCanvas();
    // The measuring canvas is shared, so the font is reset and set to the theme's before anything
    // is measured.
    c.Font = ui::Font{};
    c.Font.Family = skin::CurrentTheme().FontFamily;
    c.Font.Size = skin::CurrentTheme().BaseSize;
    const std::string sample = "абвгдежзийклмнопрстуфхцчшщъьюя ";
    // The sample is 30 letters and a space, so dividing by 31 gives an average character width.
    // The floor of 1 keeps the division below valid.
    const int perChar = std::max(1, c.TextWidth(sample) / 31);
    const int room = width * 55 / 100 - c.TextWidth("99 съвпадения · …");
    // With a row 800 wide, 8 per character and 140 for the count text, room is 440 - 140 = 300,
    // which gives 37 characters. In a narrow row room can be negative; the clamp then still yields
    // 16.
    return std::clamp(room / perChar, 16, 120);
}

// Byte offsets of the UTF-8 characters of s, plus s.size() at the end.
std::vector<std::size_t> CharStarts(std::string_view s) {
    // Bytes of the form 10xxxxxx continue a character and are skipped. "aя" is three bytes long
    // and gives 0, 1, 3: one entry per character plus the end, so the character count is the size
    // less one.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) starts.push_back(i);
    starts.push_back(s.size());
    return starts;
}

}  // namespace

std::string HistoryStampText(std::string_view stamp) {
    const std::vector<std::size_t> at = CharStarts(stamp);
    const std::size_t chars = at.size() - 1;
    // Both ends are clamped to the character count, so a short or empty stamp gives a shorter
    // piece and at[] is not read past its end.
    auto part = [&](std::size_t from, std::size_t to) {  // characters [from, to)
        from = std::min(from, chars);
        to = std::min(to, chars);
        return std::string(stamp.substr(at[from], at[to] - at[from]));
    };
    // Character 10, the separator between date and time, is left out, and whatever follows the
    // minutes is dropped.
    if (chars < 16) return part(0, 10);
    return part(0, 10) + " " + part(11, 16);
}

// Builds the controls but loads nothing; LoadList has to be called for the list to fill. client
// and texts are kept by reference and must outlive the window.
THistoryForm::THistoryForm(api::TVandrilexClient& client, const std::string& currentToken,
                           TChatTextStore* texts)
    : TListWindow("История на разговорите", 840, 600, kBarHeight),
      client_(client),
      currentToken_(currentToken),
      texts_(texts ? *texts : SessionChatTexts()) {
    const ui::TColor bg = Backdrop();
    // Excerpts are cut to the row's width.
    List()->OnResize = [this](ui::Control*) {
        // Matching is run again because the excerpt length depends on the list's width. The
        // arguments are the very members ShowTextResults assigns, which is harmless
        // self-assignment.
        if (textRows_) ShowTextResults(textKey_, textQuery_);
    };

    // Below the status line (same top: the earlier one stays first).
    const skin::TSkinTheme& theme = skin::CurrentTheme();
    searchRow_ = new skin::TSkinPanel(this);
    searchRow_->SetPartName("");
    searchRow_->SetBackdrop(bg);
    searchRow_->SetAlign(ui::Align::Top);
    ui::BorderSpacing rowSpacing;
    rowSpacing.Left = ScalePx(12);
    rowSpacing.Right = ScalePx(12);
    rowSpacing.Top = ScalePx(6);
    searchRow_->SetBorderSpacing(rowSpacing);
    searchRow_->SetHeight(ScalePx(theme.FieldHeight));
    searchField_ = new skin::TSkinPanel(searchRow_);
    searchField_->SetPartName("input");
    searchField_->SetBackdrop(bg);
    searchEdit_ = new ui::Edit(searchField_);
    searchEdit_->SetBorder(false);
    searchEdit_->SetColor(theme.FieldBg);
    ui::Font fieldFont;
    fieldFont.Family = theme.FontFamily;
    fieldFont.Size = theme.FieldFontSize;
    fieldFont.Color = theme.FieldText;
    searchEdit_->SetFont(fieldFont);
    searchEdit_->SetTextHint("Търсене в историята");
    searchEdit_->SetAccessibleName("Търсене в историята");
    searchEdit_->SetAccessibleName("Търсене в историята");
    searchEdit_->OnChange = [this](ui::Control*) { SearchChanged(); };
    searchEdit_->OnKeyDown = [this](ui::Control*, int& key, ui::ShiftState) {
        if (key != ui::kKeyReturn) return;
        // Open is the window's default control, so Enter is used up here and goes to the search
        // instead. Pressed during a search, it stops it, as the button does.
        key = 0;
        SearchClick();
    };
    searchButton_ = forms::NewBarButton(searchRow_, "button", kSearchCaption, bg);
    searchButton_->OnClick = [this](ui::Control*) { SearchClick(); };
    searchRow_->OnResize = [this](ui::Control*) { LayoutSearchRow(); };

    openButton_ = NewBarButton("button.primary", "Отвори");
    renameButton_ = NewBarButton("button", "Преименувай");
    deleteButton_ = NewBarButton("button", "Изтрий");
    closeButton_ = NewBarButton("button", "Затвори");
    openButton_->OnClick = [this](ui::Control*) { OpenClick(); };
    renameButton_->OnClick = [this](ui::Control*) { RenameClick(); };
    deleteButton_->OnClick = [this](ui::Control*) { DeleteClick(); };
    closeButton_->OnClick = [this](ui::Control*) { CloseClick(); };
    FinishFrame(closeButton_);
    SetDefaultControl(openButton_);
    // Run once by hand, so the field and button have bounds without waiting for a resize of the
    // row.
    LayoutSearchRow();
}

THistoryForm::~THistoryForm() = default;

void THistoryForm::DoShow() {
    skin::StyleField(ui::NativeWidget(*searchEdit_));
    ui::Form::DoShow();
}

// Places the field and its button inside the search row. A client width of 800 with a button of
// 180 and a gap of 8 leaves the field 612 and starts the button at 620.
void THistoryForm::LayoutSearchRow() {
    const int h = searchRow_->ClientHeight();
    // As wide as the longer of its two captions, so it does not jump.
    const int bw = std::max(BarButtonWidth(kSearchCaption, ScalePx(kButtonPad)),
                            BarButtonWidth(kStopCaption, ScalePx(kButtonPad)));
    const int fieldW = std::max(0, searchRow_->ClientWidth() - bw - ScalePx(kSearchGap));
    searchField_->SetBounds(0, 0, fieldW, h);
    searchButton_->SetBounds(fieldW + ScalePx(kSearchGap), 0, bw, h);
    const int padX = ScalePx(skin::CurrentTheme().FieldPadX);
    // The edit takes 62% of the field's height and is centred in it: for a height of 30 it is 19
    // high with its top at 5. The panel around it draws the frame, as the edit's own border is
    // off.
    const int editH = static_cast<int>(std::lround(0.62 * h));
    searchEdit_->SetBounds(padX, (h - editH) / 2, std::max(0, fieldW - 2 * padX), editH);
}

void THistoryForm::LayoutButtons() {
    // widths, lefts and this array share one index, so a button added here gets its width and
    // position without further changes.
    skin::TSkinButton* const order[] = {closeButton_, deleteButton_, renameButton_, openButton_};
    std::vector<int> widths;
    for (skin::TSkinButton* b : order)
        widths.push_back(BarButtonWidth(b->Caption(), ScalePx(kButtonPad)));
    const std::vector<int> lefts =
        RightAlignedLefts(ButtonBar()->ClientWidth(), widths, ScalePx(12), ScalePx(8));
    const int h = ScalePx(kButtonHeight);
    const int top = (ButtonBar()->ClientHeight() - h) / 2;
    for (std::size_t i = 0; i < widths.size(); ++i)
        order[i]->SetBounds(lefts[i], top, widths[i], h);
}

// Brings the buttons in line with the selection, the running job and the search field. Call it
// after a change to one of these that does not go through ShowRows, which ends with this call.
void THistoryForm::UpdateButtons() {
    const bool any = Selected() != nullptr;
    const bool searching = jobs_.Busy();
    openButton_->SetEnabled(any);
    // Both call the service on the client the search holds.
    renameButton_->SetEnabled(any && !searching);
    deleteButton_->SetEnabled(any && !searching);
    closeButton_->SetEnabled(true);
    searchButton_->SetCaption(searching ? kStopCaption : kSearchCaption);
    // While a search runs the button is its stop switch, so it stays enabled even if the field has
    // been emptied.
    searchButton_->SetEnabled(searching || !SearchKey(searchEdit_->Text()).empty());
}

// Gives -1 for a row outside the list, including the -1 that stands for no selection, so callers
// can pass SelectedRow() unchecked.
int THistoryForm::ChatOfRow(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return -1;
    return rows_[static_cast<std::size_t>(row)];
}

const TConversationMatch* THistoryForm::MatchOfRow(int row) const {
    // matches_ has meaning only while textRows_ is set: LoadList resets the flag without clearing
    // the vector.
    if (!textRows_ || row < 0 || row >= static_cast<int>(matches_.size())) return nullptr;
    return &matches_[static_cast<std::size_t>(row)];
}

// The pointer goes into chats_ and is invalid once LoadList refills it. Callers that go on to a
// dialog or a service call copy the token first.
const api::TChatListItem* THistoryForm::Selected() const {
    const int i = ChatOfRow(SelectedRow());
    if (i < 0 || i >= static_cast<int>(chats_.size())) return nullptr;
    return &chats_[static_cast<std::size_t>(i)];
}

// Needs rows_ to hold valid indexes into chats_ and, for text results, matches_ to be as long as
// rows_, since both are read with the same r.
void THistoryForm::ShowRows(const std::string& prefer) {
    List()->Clear();
    int select = -1, current = -1;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        const api::TChatListItem& c = chats_[static_cast<std::size_t>(rows_[r])];
        std::string subtitle = HistoryStampText(c.updated);
        if (textRows_) {
            const TConversationMatch& m = matches_[r];
            subtitle = HitCountText(m.Hits) + (m.Snippet.empty() ? "" : " · " + m.Snippet);
        }
        List()->AddItem(c.title, subtitle);
        // A conversation without a token is listed but cannot be preselected. This also keeps an
        // empty prefer or an empty currentToken_ from matching it.
        if (c.token.empty()) continue;
        if (c.token == prefer) select = static_cast<int>(r);
        if (c.token == currentToken_) current = static_cast<int>(r);
    }
    List()->ItemsChanged();
    // The current conversation is the fallback when prefer is not among the rows, for example when
    // the new filter has dropped it. If neither is there, no row is selected here.
    if (select < 0) select = current;
    if (select >= 0) List()->SetItemIndex(select);
    UpdateButtons();
}

std::string THistoryForm::ListStatus() const {
    if (chats_.empty()) return "Няма запазени разговори.";
    // The fixed text takes 37 bytes in UTF-8 and the count at most 10 digits, so 64 is enough with
    // the closing zero.
    char text[64];
    std::snprintf(text, sizeof text, "Запазени разговори: %d", static_cast<int>(chats_.size()));
    return text;
}

// Calls the service on client_ directly, so it must not run during a text search; RenameClick and
// DeleteClick check for that before they get here.
void THistoryForm::LoadList() {
    // Everything shown is dropped before the call, so a failure leaves an empty list beside the
    // error and not rows that may be out of date. The stored texts are left alone in that case.
    List()->Clear();
    chats_.clear();
    rows_.clear();
    textRows_ = false;
    api::TChatList loaded;
    std::string message;
    if (!api::ListChats(client_, loaded, message)) {
        SetStatus("Грешка при зареждане: " + message);
        List()->ItemsChanged();
        UpdateButtons();
        return;
    }
    chats_ = std::move(loaded);
    // Only a successful load may prune the store: after a failure there is no list to compare
    // with, and every text would be lost.
    texts_.KeepOnly(chats_);
    FilterTitles();
    // A reload selects the current conversation, as the first load does.
    ShowRows(currentToken_);
}

void THistoryForm::SearchChanged() {
    // Text results stay while the words they were found for stay.
    if (textRows_ && SearchKey(searchEdit_->Text()) == textKey_) {
        UpdateButtons();
        return;
    }
    const api::TChatListItem* sel = Selected();
    // Taken before FilterTitles rewrites rows_, through which Selected finds the conversation.
    // Carrying the token over keeps the selection on the same conversation though its row number
    // changes.
    const std::string prefer = sel ? sel->token : std::string();
    FilterTitles();
    ShowRows(prefer);
}

// Switches back to title rows and rebuilds rows_ for the field's current words; an empty key lets
// every conversation through. It does not touch the list control, so ShowRows has to follow.
void THistoryForm::FilterTitles() {
    textRows_ = false;
    matches_.clear();
    rows_.clear();
    const std::string key = SearchKey(searchEdit_->Text());
    for (std::size_t i = 0; i < chats_.size(); ++i)
        if (key.empty() || FoldForSearch(chats_[i].title).find(key) != std::string::npos)
            rows_.push_back(static_cast<int>(i));
    if (jobs_.Busy()) return;  // the progress stays in the status line
    if (key.empty() || chats_.empty()) {
        SetStatus(ListStatus());
        return;
    }
    SetStatus("По заглавие: " + std::to_string(rows_.size()) + " от " +
              std::to_string(chats_.size()) + ". Enter търси и в текстовете.");
}

// Words the outcome from rows_, matches_ and textQuery_, so it has to come after ShowTextResults.
// Matches with 4, 1 and 2 hits are reported as 7 hits in 3 conversations.
std::string THistoryForm::FoundStatus() const {
    if (rows_.empty()) return "Няма съвпадения за " + Quoted(textQuery_) + ".";
    int hits = 0;
    for (const TConversationMatch& m : matches_) hits += m.Hits;
    return Quoted(textQuery_) + ": " + HitCountText(hits) + " в " +
           ChatsText(static_cast<int>(rows_.size())) + ".";
}

// Searches the stored texts without calling the service. Conversations whose text is not stored
// for their present time stamp are passed over, so after a stopped or failed load the results
// cover just what had arrived.
void THistoryForm::ShowTextResults(const std::string& key, const std::string& query) {
    // The selection is read while rows_ still describes the list on screen; once it is cleared,
    // Selected would find nothing.
    const api::TChatListItem* sel = Selected();
    const std::string prefer = sel ? sel->token : std::string();
    textRows_ = true;
    textKey_ = key;
    textQuery_ = query;
    rows_.clear();
    matches_.clear();
    const int context = SnippetChars(List()->ClientWidth());
    for (std::size_t i = 0; i < chats_.size(); ++i) {
        const TChatText* t = texts_.Find(chats_[i].token, chats_[i].updated);
        if (!t) continue;
        TConversationMatch m = MatchConversation(t->Messages, t->Folded, key, context);
        if (m.Hits == 0) continue;
        // The two vectors grow together, which is what lets ShowRows and MatchOfRow use one index
        // for both.
        rows_.push_back(static_cast<int>(i));
        matches_.push_back(std::move(m));
    }
    ShowRows(prefer);
}

// Doubles as the stop command while a job runs. Otherwise it works out which texts are missing and
// either shows results at once or starts a job that loads them.
void THistoryForm::SearchClick() {
    if (jobs_.Busy()) {
        StopSearch();
        return;
    }
    const std::string query = api::TrimSpace(searchEdit_->Text());
    const std::string key = SearchKey(query);
    if (key.empty()) {
        SetStatus("Въведете дума за търсене.");
        return;
    }
    std::vector<TSearchLoadItem> missing;
    for (const api::TChatListItem& c : chats_)
        if (!c.token.empty() && !texts_.Find(c.token, c.updated))
            missing.push_back({c.token, c.updated});
    // The words are kept apart from the field, so editing it during the load does not change what
    // SearchLoaded looks for.
    searchQuery_ = query;
    searchKey_ = key;
    searchTotal_ = static_cast<int>(chats_.size());
    // Texts already stored count as done from the start: with 20 conversations and 5 missing,
    // progress begins at 15 of 20.
    searchDone_ = searchTotal_ - static_cast<int>(missing.size());
    if (missing.empty()) {
        ShowTextResults(key, query);
        SetStatus(FoundStatus());
        return;
    }
    stopRequested_ = false;
    // The job counts only what it loads itself. base is captured by value, so its counts 1 to 5
    // show as 16 to 20 and do not add up on searchDone_.
    const int base = searchDone_;
    auto job = SearchLoadJob(
        client_, std::move(missing),
        [this, base](int loaded, int) {
            searchDone_ = base + loaded;
            SetStatus("Търсене: " + std::to_string(searchDone_) + " от " +
                      std::to_string(searchTotal_) + "…");
        },
        [this](TSearchLoadResult& r) { SearchLoaded(r); });
    // When the slot does not take the job, the status line and the buttons stay as they were.
    if (!jobs_.Start(std::move(job))) return;
    SetStatus("Търсене: " + std::to_string(searchDone_) + " от " + std::to_string(searchTotal_) +
              "…");
    UpdateButtons();
}

void THistoryForm::StopSearch() {
    // Only the first request aborts. Later clicks do nothing until the job has ended and
    // SearchLoaded has reset the flag.
    if (!jobs_.Busy() || stopRequested_) return;
    stopRequested_ = true;
    // Abort makes the request under way fail, which ends the job's loop. The texts loaded before
    // it still arrive through SearchLoaded.
    client_.Abort();
    SetStatus("Спиране…");
}

void THistoryForm::SearchLoaded(TSearchLoadResult& result) {
    // The texts go into the store first, because ShowTextResults reads them from there. They also
    // stay for the next search, which then asks only for what is still missing.
    for (TSearchLoadResult::TLoaded& l : result.Loaded) texts_.Put(l.Token, std::move(l.Text));
    const bool stopped = stopRequested_;
    stopRequested_ = false;
    // What was loaded is searched whatever ended the job.
    ShowTextResults(searchKey_, searchQuery_);
    // Tested before Ok, since the aborted request makes the job report a failure too, and a stop
    // the user asked for should not read as an error.
    if (stopped) {
        SetStatus("Търсенето е спряно (претърсени " + std::to_string(searchDone_) + " от " +
                  std::to_string(searchTotal_) + "). " + FoundStatus());
    } else if (!result.Ok) {
        // The status tells of the failure, while the list shows the matches from the texts loaded
        // before it.
        SetStatus("Грешка при търсене: " + result.Error);
    } else {
        SetStatus(FoundStatus());
    }
}

// Fetches the selected conversation and closes the window only on success; after a failure the
// window stays open with the error in the status line.
void THistoryForm::OpenClick() {
    const api::TChatListItem* item = Selected();
    if (!item) return;
    // Token and query are copied before Join and ProcessMessages, because events handled there may
    // refill the lists that item and match point into.
    const std::string token = item->token;
    const TConversationMatch* match = MatchOfRow(SelectedRow());
    // Set only for a row of text results; a conversation opened from the title filter reports no
    // query.
    const std::string query = match ? textQuery_ : std::string();
    // The client serves one call at a time: the search gives way.
    jobs_.Join();
    stopRequested_ = false;
    SetStatus("Зареждане…");
    // Lets the new status be painted before GetChat blocks the GUI thread.
    ui::App().ProcessMessages();
    std::string title, message;
    api::TChatMsgArray messages;
    if (!api::GetChat(client_, token, title, messages, message)) {
        SetStatus("Грешка: " + message);
        UpdateButtons();
        return;
    }
    resultToken_ = token;
    resultTitle_ = title;
    resultMessages_ = std::move(messages);
    resultQuery_ = query;
    SetModalResult(ui::mrOk);
}

void THistoryForm::RenameClick() {
    const api::TChatListItem* item = Selected();
    if (!item || jobs_.Busy()) return;
    // Copied before the input box runs, so the call below does not depend on item still being
    // valid.
    const std::string token = item->token;
    std::string value = item->title;
    if (!ui::InputQuery("Преименуване", "Ново име на разговора:", value)) return;
    const std::string title = api::TrimSpace(value);
    // A name of nothing but white space is treated like a cancel, and the service is not called.
    if (title.empty()) return;
    std::string message;
    if (!api::RenameChat(client_, token, title, message)) {
        SetStatus("Грешка: " + message);
        return;
    }
    LoadList();
}

// Removes the selected conversation after a confirmation. The list is reloaded only when the
// service has accepted the deletion.
void THistoryForm::DeleteClick() {
    const api::TChatListItem* item = Selected();
    if (!item || jobs_.Busy()) return;
    const std::string token = item->token;
    const std::string text =
        "Да се изтрие ли разговорът „" + item->title + "“? Действието е необратимо.";
    if (!ui::ConfirmDestructive("Изтриване", text)) return;
    std::string message;
    if (!api::DeleteChat(client_, token, message)) {
        SetStatus("Грешка: " + message);
        return;
    }
    if (token == currentToken_) {
        // With the token emptied, the reload below has no current conversation to preselect. The
        // flag outlives that and tells Execute to empty the caller's token.
        currentToken_.clear();
        currentDeleted_ = true;
    }
    LoadList();
}

void THistoryForm::CloseClick() {
    SetModalResult(ui::mrCancel);
}

bool THistoryForm::Execute(api::TVandrilexClient& client, std::string& currentToken,
                           std::string& token, std::string& title, api::TChatMsgArray& messages,
                           std::string* hitQuery) {
    auto* form = new THistoryForm(client, currentToken);
    form->LoadList();
    const bool opened = form->ShowModal() == ui::mrOk;
    // Done whatever the window's result, so a caller who cancels after deleting is not left with
    // the token of a conversation that is gone.
    if (form->CurrentDeleted()) currentToken.clear();
    // Without an opened conversation the output arguments keep the values the caller passed in.
    if (opened) {
        token = form->ResultToken();
        title = form->ResultTitle();
        messages = form->ResultMessages();
        if (hitQuery) *hitQuery = form->ResultQuery();
    }
    // The results are copied out above because the form and its members go here.
    form->Free();
    return opened;
}

}  // namespace forms
