#include "chat/chatview.h"

#include "skin/skincontrols.h"
#include "ui/popupmenu.h"

namespace chat {

const TBubbleColors& BubbleColors(int kind) {
    static const TBubbleColors rows[4] = {
        {ui::RGBColor(0x25, 0x63, 0xEB), ui::RGBColor(0x25, 0x63, 0xEB), ui::RGBColor(0xFF, 0xFF, 0xFF), "bubble.user"},
        {ui::RGBColor(0x24, 0x31, 0x40), ui::RGBColor(0x2D, 0x37, 0x44), ui::RGBColor(0xE6, 0xED, 0xF3), "bubble.bot"},
        {ui::RGBColor(0x24, 0x31, 0x40), ui::RGBColor(0xF8, 0x51, 0x49), ui::RGBColor(0xF8, 0x51, 0x49), "bubble.error"},
        {ui::RGBColor(0x1A, 0x21, 0x2B), ui::RGBColor(0x2D, 0x37, 0x44), ui::RGBColor(0x8B, 0x98, 0xA5), "bubble.info"},
    };
    return rows[(kind >= 0 && kind <= 3) ? kind : 3];
}

TChatBubble::TChatBubble(TChatView* view, ui::WinControl* panel, int kind, const std::string& text)
    : ui::GraphicControl(panel), view_(view), kind_(kind), text_(text) {}
TChatBubble::~TChatBubble() = default;
void TChatBubble::SetExpanded(bool expanded) { expanded_ = expanded; }
std::size_t TChatBubble::CacheBytes() const { return 0; }
TLayoutSize TChatBubble::Measure(int) { return {}; }
void TChatBubble::PaintContent(ui::Canvas&, bool, int, int) {}
void TChatBubble::MouseMove(ui::ShiftState, int, int) {}
void TChatBubble::MouseUp(ui::MouseButton, ui::ShiftState, int, int) {}
void TChatBubble::Paint(ui::Canvas&) {}
void TChatBubble::BoundsChanged() {}
void TChatBubble::FontChanged() {}

TChatView::TChatView(ui::WinControl* parent) : ui::CustomControl(parent) {
    content_ = new skin::TSkinPanel(this);
    menu_ = std::make_unique<ui::PopupMenu>();
}
TChatView::~TChatView() { Clear(); }
TChatBubble* TChatView::AddBubble(int kind, const std::string& text) {
    auto* b = new TChatBubble(this, content_, kind, text);
    bubbles_.push_back(b);
    return b;
}
TChatBubble* TChatView::AddSourcesBubble(const TSourceRowArray& rows, TSourceEvent handler) {
    TChatBubble* b = AddBubble(bkInfo, "");
    b->sources_ = rows;
    b->OnSource = std::move(handler);
    return b;
}
TChatBubble* TChatView::AddDownloadBubble(const std::string& content) {
    TChatBubble* b = AddBubble(bkInfo, content);
    b->isDownload_ = true;
    return b;
}
void TChatView::UpdateBubble(TChatBubble* bubble, int kind, const std::string& text) {
    bubble->kind_ = kind;
    bubble->text_ = text;
}
void TChatView::RemoveBubble(TChatBubble* bubble) {
    std::erase(bubbles_, bubble);
    delete bubble;
}
void TChatView::Clear() {
    while (!bubbles_.empty()) {
        delete bubbles_.back();
        bubbles_.pop_back();
    }
}
void TChatView::ScrollToEnd() {}
void TChatView::Relayout() {}
void TChatView::SetScrollTop(int v) { scrollTop_ = v; }
int TChatView::MaxScroll() const { return 0; }
TChatMetrics TChatView::Metrics() { return {}; }
int TChatView::ContentWidth() const { return 0; }
void TChatView::PrepareMenu(TChatBubble*) {}
std::size_t TChatView::CacheBytes() const { return 0; }
void TChatView::SetCacheBudget(std::size_t bytes) { cacheBudget_ = bytes; }
ui::Font TChatView::ViewFont() const { return {}; }
void TChatView::BoundsChanged() {}
void TChatView::Resize() {}
void TChatView::MouseDown(ui::MouseButton, ui::ShiftState, int, int) {}
void TChatView::MouseMove(ui::ShiftState, int, int) {}
void TChatView::MouseUp(ui::MouseButton, ui::ShiftState, int, int) {}
void TChatView::MouseLeave() {}
bool TChatView::DoMouseWheel(ui::ShiftState, int, ui::Point) { return true; }
void TChatView::Paint(ui::Canvas&) {}

}  // namespace chat
