// The history window.
#include "forms/historyform.h"

#include <algorithm>
#include <cstdio>

#include "api/client.h"
#include "api/client_chats.h"
#include "api/json.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "skin/skinscroll.h"
#include "ui/application.h"
#include "ui/canvas.h"
#include "ui/dialogs.h"

namespace forms {

namespace {

using skin::ScalePx;

constexpr int kBarHeight = 54;
constexpr int kButtonHeight = 36;
constexpr int kButtonPad = 30;

// Byte offsets of the UTF-8 characters of s, plus s.size() at the end.
std::vector<std::size_t> CharStarts(std::string_view s) {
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
    auto part = [&](std::size_t from, std::size_t to) {  // characters [from, to)
        from = std::min(from, chars);
        to = std::min(to, chars);
        return std::string(stamp.substr(at[from], at[to] - at[from]));
    };
    if (chars < 16) return part(0, 10);
    return part(0, 10) + " " + part(11, 16);
}

std::vector<int> RightAlignedLefts(int right, const std::vector<int>& widths, int margin, int gap) {
    std::vector<int> lefts;
    int edge = right - margin;
    for (int w : widths) {
        lefts.push_back(edge - w);
        edge -= w + gap;
    }
    return lefts;
}

int BarButtonWidth(const std::string& caption, int pad) {
    ui::Canvas& c = ui::MeasureCanvas();
    c.Font = skin::SkinFont(skin::CurrentTheme().BaseSize, true, ui::clBlack);
    return c.TextWidth(caption) + pad;
}

TListWindowFrame BuildListWindowFrame(ui::Form& form, const std::string& caption, int width,
                                      int height, int barHeight) {
    form.SetCaption(caption);
    form.SetPosition(ui::FormPosition::ScreenCenter);
    form.SetBorderStyle(ui::BorderStyle::Sizeable);
    form.SetBorderIcons(ui::biSystemMenu);
    TListWindowFrame f;
    f.bg = skin::PaletteColor("bg");
    form.SetColor(f.bg);
    form.SetClientSize(ScalePx(width), ScalePx(height));

    form.DisableAlign();
    f.status = new skin::TSkinLabel(&form);
    f.status->SetColorName("muted");
    f.status->SetAlign(ui::Align::Top);
    ui::BorderSpacing statusSpacing;
    statusSpacing.Left = ScalePx(12);
    statusSpacing.Top = ScalePx(6);
    f.status->SetBorderSpacing(statusSpacing);
    f.status->SetHeight(ScalePx(30));

    f.bar = new skin::TSkinPanel(&form);
    f.bar->SetPartName("");
    f.bar->SetBackdrop(f.bg);
    f.bar->SetAlign(ui::Align::Bottom);
    f.bar->SetHeight(ScalePx(barHeight));

    f.list = new skin::TSkinList(&form);
    f.list->SetAlign(ui::Align::Client);
    ui::BorderSpacing around;
    around.Around = ScalePx(12);
    f.list->SetBorderSpacing(around);
    return f;
}

skin::TSkinButton* NewBarButton(skin::TSkinPanel* bar, const char* part, const char* caption,
                                ui::TColor backdrop) {
    auto* b = new skin::TSkinButton(bar);
    b->SetPartName(part);
    b->SetCaption(caption);
    b->Backdrop = backdrop;
    return b;
}

THistoryForm::THistoryForm(api::TVandrilexClient& client, const std::string& currentToken)
    : client_(client), currentToken_(currentToken) {
    const TListWindowFrame frame =
        BuildListWindowFrame(*this, "История на разговорите", 840, 600, kBarHeight);
    const skin::TColor bg = frame.bg;
    status_ = frame.status;
    bar_ = frame.bar;
    list_ = frame.list;
    list_->OnChange = [this](ui::Control*) { UpdateButtons(); };
    list_->OnOpen = [this](ui::Control*) { OpenClick(); };

    openButton_ = NewBarButton(bar_, "button.primary", "Отвори", bg);
    renameButton_ = NewBarButton(bar_, "button", "Преименувай", bg);
    deleteButton_ = NewBarButton(bar_, "button", "Изтрий", bg);
    closeButton_ = NewBarButton(bar_, "button", "Затвори", bg);
    openButton_->OnClick = [this](ui::Control*) { OpenClick(); };
    renameButton_->OnClick = [this](ui::Control*) { RenameClick(); };
    deleteButton_->OnClick = [this](ui::Control*) { DeleteClick(); };
    closeButton_->OnClick = [this](ui::Control*) { CloseClick(); };
    bar_->OnResize = [this](ui::Control*) { LayoutButtons(); };
    SetCancelControl(closeButton_);
    EnableAlign();
    LayoutButtons();
    UpdateButtons();
}

THistoryForm::~THistoryForm() = default;

void THistoryForm::LayoutButtons() {
    skin::TSkinButton* const order[] = {closeButton_, deleteButton_, renameButton_, openButton_};
    std::vector<int> widths;
    for (skin::TSkinButton* b : order)
        widths.push_back(BarButtonWidth(b->Caption(), ScalePx(kButtonPad)));
    const std::vector<int> lefts =
        RightAlignedLefts(bar_->ClientWidth(), widths, ScalePx(12), ScalePx(8));
    const int h = ScalePx(kButtonHeight);
    const int top = (bar_->ClientHeight() - h) / 2;
    for (std::size_t i = 0; i < widths.size(); ++i)
        order[i]->SetBounds(lefts[i], top, widths[i], h);
}

void THistoryForm::UpdateButtons() {
    const bool any = Selected() != nullptr;
    openButton_->SetEnabled(any);
    renameButton_->SetEnabled(any);
    deleteButton_->SetEnabled(any);
    closeButton_->SetEnabled(true);
}

void THistoryForm::SetStatus(const std::string& text) {
    status_->SetCaption(text);
}

const api::TChatListItem* THistoryForm::Selected() const {
    const int i = list_->ItemIndex();
    if (i < 0 || i >= static_cast<int>(chats_.size())) return nullptr;
    return &chats_[static_cast<std::size_t>(i)];
}

void THistoryForm::LoadList() {
    list_->Clear();
    chats_.clear();
    api::TChatList loaded;
    std::string message;
    if (!api::ListChats(client_, loaded, message)) {
        SetStatus("Грешка при зареждане: " + message);
        list_->ItemsChanged();
        UpdateButtons();
        return;
    }
    chats_ = std::move(loaded);
    int current = -1;
    for (std::size_t i = 0; i < chats_.size(); ++i) {
        list_->AddItem(chats_[i].title, HistoryStampText(chats_[i].updated));
        if (!chats_[i].token.empty() && chats_[i].token == currentToken_)
            current = static_cast<int>(i);
    }
    list_->ItemsChanged();
    if (chats_.empty()) {
        SetStatus("Няма запазени разговори.");
    } else {
        char text[64];
        std::snprintf(text, sizeof text, "Запазени разговори: %d", static_cast<int>(chats_.size()));
        SetStatus(text);
    }
    if (current >= 0) list_->SetItemIndex(current);
    UpdateButtons();
}

void THistoryForm::OpenClick() {
    const api::TChatListItem* item = Selected();
    if (!item) return;
    const std::string token = item->token;
    SetStatus("Зареждане…");
    ui::App().ProcessMessages();
    std::string title, message;
    api::TChatMsgArray messages;
    if (!api::GetChat(client_, token, title, messages, message)) {
        SetStatus("Грешка: " + message);
        return;
    }
    resultToken_ = token;
    resultTitle_ = title;
    resultMessages_ = std::move(messages);
    SetModalResult(ui::mrOk);
}

void THistoryForm::RenameClick() {
    const api::TChatListItem* item = Selected();
    if (!item) return;
    const std::string token = item->token;
    std::string value = item->title;
    if (!ui::InputQuery("Преименуване", "Ново име на разговора:", value)) return;
    const std::string title = api::TrimSpace(value);
    if (title.empty()) return;
    std::string message;
    if (!api::RenameChat(client_, token, title, message)) {
        SetStatus("Грешка: " + message);
        return;
    }
    LoadList();
}

void THistoryForm::DeleteClick() {
    const api::TChatListItem* item = Selected();
    if (!item) return;
    const std::string token = item->token;
    const std::string text =
        "Да се изтрие ли разговорът „" + item->title + "“? Действието е необратимо.";
    if (ui::MessageDlg("Изтриване", text, ui::MessageKind::Confirmation, ui::mbYes | ui::mbNo) !=
        ui::mrYes)
        return;
    std::string message;
    if (!api::DeleteChat(client_, token, message)) {
        SetStatus("Грешка: " + message);
        return;
    }
    if (token == currentToken_) {
        currentToken_.clear();
        currentDeleted_ = true;
    }
    LoadList();
}

void THistoryForm::CloseClick() {
    SetModalResult(ui::mrCancel);
}

bool THistoryForm::Execute(api::TVandrilexClient& client, std::string& currentToken,
                           std::string& token, std::string& title, api::TChatMsgArray& messages) {
    auto* form = new THistoryForm(client, currentToken);
    form->LoadList();
    const bool opened = form->ShowModal() == ui::mrOk;
    if (form->CurrentDeleted()) currentToken.clear();
    if (opened) {
        token = form->ResultToken();
        title = form->ResultTitle();
        messages = form->ResultMessages();
    }
    form->Free();
    return opened;
}

}  // namespace forms
