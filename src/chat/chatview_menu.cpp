// TChatView's context menu: copying a bubble's text, downloading it as a
// file, printing an answer and reporting a problem with it.
#include <algorithm>
#include <array>

#include "chat/chatview.h"
#include "ui/clipboard.h"
#include "ui/popupmenu.h"

namespace chat {
namespace {

// The cast matters: where char is signed, the UTF-8 bytes of Cyrillic letters are negative and
// would pass as blanks. An empty string counts as blank too.
bool TrimmedEmpty(const std::string& s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

}  // namespace

// The menu is built once for all bubbles, so no handler captures a bubble: each one asks
// MenuBubble at click time which bubble the menu belongs to.
void TChatView::BuildMenu() {
    menu_ = std::make_unique<ui::PopupMenu>();
    menu_->Add("Копирай текста", [this](ui::MenuItem*) {
        if (TChatBubble* b = MenuBubble()) ui::SetClipboardText(b->Text());
    });
    downloadItem_ = menu_->Add("Свали като файл");
    // Captions pair with kDownloadFormats by index, so both lists must keep the same order. A
    // format added there without a caption here would leave a null pointer in this array.
    static constexpr std::array<const char*, kDownloadFormats.size()> kCaptions = {
        "Word (.docx)", "PDF (.pdf)", "Markdown (.md)", "Текст (.txt)"};
    for (std::size_t i = 0; i < kDownloadFormats.size(); ++i)
        downloadItem_->Add(kCaptions[i], [this, format = kDownloadFormats[i]](ui::MenuItem*) {
            MenuDownload(format);
        });
    printItem_ = menu_->Add("Печат…", [this](ui::MenuItem*) {
        TChatBubble* b = MenuBubble();
        if (!b || b->Kind() != TBubbleKind::Answer || TrimmedEmpty(b->Text()) || !OnPrint) return;
        // The call goes through a local copy, so the closure stays alive even if the handler
        // replaces OnPrint.
        TPrintEvent handler = OnPrint;
        handler(b);
    });
    menu_->AddSeparator();
    reportItem_ = menu_->Add("Докладвай проблем…", [this](ui::MenuItem*) {
        TChatBubble* b = MenuBubble();
        if (!b || TrimmedEmpty(b->Text()) || !OnReport) return;
        // Both strings are copied before the call, so the handler's arguments do not depend on the
        // bubble staying in the view.
        const std::string text = b->Text();
        const std::string question = QuestionOf(b);
        TReportEvent handler = OnReport;
        handler(text, question);
    });
    menu_->OnPopup = [this](ui::PopupMenu*) { PrepareMenu(MenuBubble()); };
}

// Compares pointers only, so a popup component that is not in bubbles_ yields nullptr without
// being touched.
TChatBubble* TChatView::MenuBubble() const {
    ui::Control* c = menu_ ? menu_->PopupComponent() : nullptr;
    for (TChatBubble* b : bubbles_)
        if (b == c) return b;
    return nullptr;
}

// Walks back from the answer to the nearest user bubble, passing over info and other kinds.
// Another answer on the way ends the search with an empty string, so an answer is not paired with
// an earlier one's question.
std::string TChatView::QuestionOf(const TChatBubble* answer) const {
    const auto at = std::find(bubbles_.begin(), bubbles_.end(), answer);
    for (auto it = at; it != bubbles_.begin();) {
        --it;
        if ((*it)->Kind() == TBubbleKind::User) return (*it)->Text();
        if ((*it)->Kind() == TBubbleKind::Answer) break;
    }
    return {};
}

void TChatView::PrepareMenu(TChatBubble* bubble) {
    const bool hasText = bubble && !TrimmedEmpty(bubble->Text());
    downloadItem_->Enabled = hasText && static_cast<bool>(OnDownload);
    // The download item is enabled only for a bubble with text, so the && chain stops before
    // bubble-> when bubble is null.
    reportItem_->Enabled = downloadItem_->Enabled && bubble->Kind() == TBubbleKind::Answer &&
                           static_cast<bool>(OnReport);
    printItem_->Enabled =
        hasText && bubble->Kind() == TBubbleKind::Answer && static_cast<bool>(OnPrint);
}

void TChatView::MenuDownload(const char* format) {
    TChatBubble* b = MenuBubble();
    if (!b || TrimmedEmpty(b->Text()) || !OnDownload) return;
    const std::string text = b->Text();
    TDownloadEvent handler = OnDownload;
    handler(text, format);
}

}  // namespace chat
