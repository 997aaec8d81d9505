// What screen readers are told of the chat view and its bubbles.
#include "chat/chatview.h"
#include "chat/plaintext.h"
#include "ui/accessible.h"

namespace chat {
namespace {

// One part of a bubble a reader can act on, and where a click does it.
struct TBubblePart {
    ui::AccessibleItem Item;
    ui::Point ClickAt;
};

ui::Point Centre(const ui::Rect& r) {
    return {r.Left + r.Width() / 2, r.Top + r.Height() / 2};
}

void Add(std::vector<TBubblePart>& parts, ui::AccRole role, std::string name, ui::Rect r) {
    TBubblePart p;
    p.Item.role = role;
    p.Item.name = std::move(name);
    p.Item.bounds = r;
    p.ClickAt = Centre(r);
    parts.push_back(std::move(p));
}

std::string RowName(const TSourceRow& row) {
    std::string name = row.Law;
    if (!row.Ref.empty()) name += (name.empty() ? "" : ", ") + row.Ref;
    return name;
}

// From the bubble's last layout: parts not laid out yet are not there.
std::vector<TBubblePart> PartsOf(const TChatBubble& b) {
    std::vector<TBubblePart> parts;
    const ui::Point o = b.ContentOrigin();
    const TBubbleLayout& layout = b.Layout();
    switch (layout.Content()) {
        case TBubbleContent::Text:
            for (const TCiteHit& h : b.CiteHits())
                Add(parts, ui::AccRole::Link, h.Law + " " + h.Art,
                    ui::Rect{h.Left, h.Top, h.Right, h.Bottom});
            break;
        case TBubbleContent::Sources: {
            const TSourceListLayout& s = layout.Sources();
            Add(parts, ui::AccRole::PushButton,
                "Източници (" + std::to_string(b.Sources().size()) + ")",
                ui::RectXYWH(o.X, o.Y, s.Size.UsedWidth, s.HeaderBottom));
            for (std::size_t i = 0; i < s.Rows.size() && i < b.Sources().size(); ++i)
                Add(parts, ui::AccRole::Link, RowName(b.Sources()[i]),
                    ui::RectXYWH(o.X, o.Y + s.Rows[i].Top, s.Size.UsedWidth,
                                 s.Rows[i].Bottom - s.Rows[i].Top));
            break;
        }
        case TBubbleContent::Download:
            for (std::size_t i = 0; i < kDownloadLabels.size(); ++i) {
                const ui::Rect& r = layout.Download().Chips[i].Rect;
                Add(parts, ui::AccRole::Link, std::string("Изтегли като ") + kDownloadLabels[i],
                    ui::RectXYWH(o.X + r.Left, o.Y + r.Top, r.Width(), r.Height()));
            }
            break;
    }
    return parts;
}

const char* KindName(const TChatBubble& b) {
    if (b.IsDownload()) return "Изтегляне на отговора";
    if (!b.Sources().empty()) return "Източници";
    switch (b.Kind()) {
        case TBubbleKind::User:
            return "Въпрос";
        case TBubbleKind::Answer:
            return "Отговор";
        case TBubbleKind::Error:
            return "Грешка";
        case TBubbleKind::Info:
            break;
    }
    return "Съобщение";
}

}  // namespace

void TChatBubble::Describe(ui::AccessibleInfo& info) const {
    info.role = ui::AccRole::Text;
    info.name = KindName(*this);
    if (!sources_.empty()) {
        for (const TSourceRow& row : sources_) info.text += RowName(row) + "\n";
        info.expandable = true;
        info.expanded = expanded_;
    } else if (!isDownload_) {
        info.text = PlainText(text_);
    }
    info.itemAction = ui::kActionClick;
    for (const TBubblePart& p : PartsOf(*this)) info.items.push_back(p.Item);
}

void TChatBubble::AccessibleAction(int item) {
    const std::vector<TBubblePart> parts = PartsOf(*this);
    if (item < 0 || item >= static_cast<int>(parts.size())) return;
    const ui::Point p = parts[static_cast<std::size_t>(item)].ClickAt;
    HandleClick(p.X, p.Y);
}

void TChatView::Describe(ui::AccessibleInfo& info) const {
    info.role = ui::AccRole::Panel;
    info.name = "Разговор";
}

}  // namespace chat
