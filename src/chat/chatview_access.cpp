// The links of a bubble and what screen readers are told of the chat view
// and its bubbles.
#include <algorithm>

#include "chat/chatview.h"
#include "chat/plaintext.h"
#include "skin/skincontrols.h"
#include "ui/accessible.h"

namespace chat {
namespace {

using TTarget = TBubbleHit::TTarget;

// Turns a bubble's last layout into a list of named parts with their places, and serves screen
// readers from it. Links() builds the list afresh on each call, in reading order; Describe()
// publishes it as items, and AccessibleAction() takes an item number back to the same position in
// a new list. Both rely on that order, as does the keyboard focus, which stores a position too.
// Activation ends in Act(), the path of a mouse click.
void Add(std::vector<TBubbleLink>& links, TTarget target, int index, std::string name, ui::Rect r) {
    TBubbleLink l;
    l.Target = target;
    l.Index = index;
    l.Name = std::move(name);
    l.Rects.push_back(r);
    links.push_back(std::move(l));
}

std::string RowName(const TSourceRow& row) {
    std::string name = row.Law;
    if (!row.Ref.empty()) name += (name.empty() ? "" : ", ") + row.Ref;
    return name;
}

// The download and sources tests come before the kind, in the order Content() uses, so such a
// bubble is named for what it shows.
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

// The box around all lines of a part. A citation wrapped from {50,0,90,20} to {0,20,30,40} gives
// {0,0,90,40}, which also covers space outside the link; hit tests and focus rings use Rects
// instead.
ui::Rect TBubbleLink::Bounds() const {
    if (Rects.empty()) return {};
    ui::Rect b = Rects.front();
    for (const ui::Rect& r : Rects) {
        b.Left = std::min(b.Left, r.Left);
        b.Top = std::min(b.Top, r.Top);
        b.Right = std::max(b.Right, r.Right);
        b.Bottom = std::max(b.Bottom, r.Bottom);
    }
    return b;
}

// Sources and download bubbles are reached only through their links, so a focus with Link -1 holds
// only on a text bubble.
bool TChatBubble::IsFocusStop() const {
    return Content() == TBubbleContent::Text;
}

// From the bubble's last layout: parts not laid out yet are not there.
std::vector<TBubbleLink> TChatBubble::Links() const {
    std::vector<TBubbleLink> links;
    // Layout places count from the content's corner; adding the origin gives bubble coordinates,
    // which clicks and rings use.
    const ui::Point o = ContentOrigin();
    switch (layout_.Content()) {
        case TBubbleContent::Text:
            // Citations lead somewhere only where the owner listens.
            if (!OnSource) break;
            for (TRichLink& c : layout_.Rich().Links(o.X, o.Y)) {
                TBubbleLink l;
                l.Target = TTarget::Citation;
                // Built before the next line moves Cite away.
                l.Name = c.Cite.Law + " " + c.Cite.Art;
                l.Cite = std::move(c.Cite);
                l.Rects = std::move(c.Lines);
                links.push_back(std::move(l));
            }
            break;
        case TBubbleContent::Sources: {
            const TSourceListLayout& s = layout_.Sources();
            // The header takes position 0, so source row i is item i + 1 while its Index stays i.
            Add(links, TTarget::SourcesHeader, 0,
                "Източници (" + std::to_string(sources_.size()) + ")",
                ui::RectXYWH(o.X, o.Y, s.Size.UsedWidth, s.HeaderBottom));
            // The layout may hold fewer rows than there are sources: with 2 rows laid out of 5,
            // two links follow a header that says 5.
            for (std::size_t i = 0; i < s.Rows.size() && i < sources_.size(); ++i)
                Add(links, TTarget::SourceRow, static_cast<int>(i), RowName(sources_[i]),
                    ui::RectXYWH(o.X, o.Y + s.Rows[i].Top, s.Size.UsedWidth,
                                 s.Rows[i].Bottom - s.Rows[i].Top));
            break;
        }
        case TBubbleContent::Download:
            for (std::size_t i = 0; i < kDownloadLabels.size(); ++i) {
                const ui::Rect& r = layout_.Download().Chips[i].Rect;
                // Act() looks up the format by this index, so labels and formats must keep one
                // order.
                Add(links, TTarget::Chip, static_cast<int>(i),
                    std::string("Изтегли като ") + kDownloadLabels[i],
                    ui::RectXYWH(o.X + r.Left, o.Y + r.Top, r.Width(), r.Height()));
            }
            break;
    }
    return links;
}

void TChatBubble::ActivateLink(const TBubbleLink& link) {
    Act(link.Target, link.Index, &link.Cite);
}

void TChatBubble::Describe(ui::AccessibleInfo& info) const {
    info.role = ui::AccRole::Text;
    info.name = KindName(*this);
    if (!sources_.empty()) {
        // The text lists the sources even while the list is collapsed.
        for (const TSourceRow& row : sources_) info.text += RowName(row) + "\n";
        info.expandable = true;
        info.expanded = expanded_;
    } else if (!isDownload_) {
        // Readers ask again after every change of the bubble; the text is
        // made plain once per text.
        if (!plainValid_) {
            plain_ = PlainText(text_);
            plainValid_ = true;
        }
        info.text = plain_;
    }
    info.itemAction = ui::kActionClick;
    info.focusable = IsFocusStop();
    // The parts are focused while the view's panel has the window's focus.
    const bool keys = view_ && view_->focus_.Bubble == this && view_->ContentPanel() &&
                      view_->ContentPanel()->Focused();
    const TViewFocus focus = keys ? view_->FocusedPart() : TViewFocus{};
    info.focused = focus.Bubble == this && focus.Link < 0;
    int i = 0;
    for (const TBubbleLink& l : Links()) {
        ui::AccessibleItem item;
        item.role =
            l.Target == TTarget::SourcesHeader ? ui::AccRole::PushButton : ui::AccRole::Link;
        item.name = l.Name;
        item.bounds = l.Bounds();
        item.focusable = true;
        // The counter advances only when the focus is in this bubble; otherwise the first test
        // already fails for each item.
        item.focused = focus.Bubble == this && focus.Link == i++;
        info.items.push_back(std::move(item));
    }
}

void TChatBubble::AccessibleAction(int item) {
    // A local list, so the link handed on outlives the bubble if a handler frees it.
    const std::vector<TBubbleLink> links = Links();
    if (item < 0 || item >= static_cast<int>(links.size())) return;
    ActivateLink(links[static_cast<std::size_t>(item)]);
}

void TChatView::Describe(ui::AccessibleInfo& info) const {
    info.role = ui::AccRole::Panel;
    info.name = "Разговор";
}

}  // namespace chat
