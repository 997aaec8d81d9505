#include "chat/richtext.h"

#include "chat/chatview.h"
#include "ui/canvas.h"

namespace chat {

TCitationScan FindCitations(std::string_view) { return {}; }
void SetStyleFont(ui::Canvas&, const std::string&, double, TMDStyles, int) {}
std::size_t TRichParagraph::Bytes() const { return 0; }
int TRichLayout::Update(ui::Canvas&, std::string_view, int) { return 0; }
bool TRichLayout::Fits(const ui::Font&, std::string_view, int) const { return false; }
void TRichLayout::Paint(ui::Canvas&, int, int, int, int) const {}
void TRichLayout::CollectHits(int, int, std::vector<TCiteHit>&) const {}
std::size_t TRichLayout::Bytes() const { return 0; }
void TRichLayout::Clear() {}
TLayoutSize LayoutRichText(ui::Canvas&, std::string_view, int, bool, int, int, TChatBubble*) { return {}; }
TLayoutSize LayoutSourceList(TChatBubble&, ui::Canvas&, int, bool, int, int) { return {}; }
TLayoutSize LayoutDownloadRow(TChatBubble&, ui::Canvas&, bool, int, int) { return {}; }

}  // namespace chat
