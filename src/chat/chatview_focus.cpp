// TChatView from the keyboard: the parts inside the view that take the
// focus, the keys that move it and act on it, and the focus ring.
//
//   key (content panel focused)   effect
//   Tab                           the next part; past the last the next control
//   Shift+Tab                     the previous part; from the view itself the
//                                 previous control
//   Enter, Space on a link        what its click does
//   Enter, Space on a message     nothing (not the window's default button)
//   menu key, Shift+F10           the context menu at the part: a message's
//                                 own; on the sources or the download row
//                                 that of the answer they follow
//   anything else                 the owner's keys (scrolling)
//
// Parts in reading order: each message (text bubble) itself, then its links;
// the sources list's header and rows; the download row's chips. A link is
// kept by its index and found again by its target and name when the bubble
// changed under it; the ring is painted over the bubble's image, so moving
// the focus never repaints a bubble's content.
#include <algorithm>

#include "chat/chatview.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "ui/canvas.h"
#include "ui/form.h"
#include "ui/popupmenu.h"

namespace chat {

// The view's content panel: keys and focus go to the view's parts first.
class TChatContent : public skin::TSkinPanel {
public:
    explicit TChatContent(TChatView* view) : skin::TSkinPanel(view), view_(view) {
        SetTabStop(true);
    }

protected:
    void KeyDown(int& key, ui::ShiftState shift) override {
        if (view_->PartKey(key, shift)) {
            key = 0;
            return;
        }
        skin::TSkinPanel::KeyDown(key, shift);
    }
    void DoEnter() override {
        ui::Form* f = ParentForm();
        view_->FocusEntered(f ? f->TabDirection() : 0);
        skin::TSkinPanel::DoEnter();
    }
    void DoExit() override {
        if (TChatBubble* b = view_->focus_.Bubble) b->Invalidate();
        skin::TSkinPanel::DoExit();
    }
    void Paint(ui::Canvas& canvas) override {
        // While a part has the focus the ring is that part's, not the view's.
        if (!view_->focus_.Bubble) {
            skin::TSkinPanel::Paint(canvas);
            return;
        }
        if (!skin::ThemeLoaded()) return;
        canvas.Brush.Style = ui::BrushStyle::Solid;
        canvas.Brush.Color = Backdrop();
        canvas.FillRect(ClientRect());
    }

private:
    TChatView* view_;
};

namespace {

using TTarget = TBubbleHit::TTarget;

// The parts of a bubble: itself (when a message), then its links.
int PartCount(const TChatBubble* b) {
    return (b->IsFocusStop() ? 1 : 0) + static_cast<int>(b->Links().size());
}

TViewFocus PartAt(TChatBubble* b, int part) {
    return {b, part - (b->IsFocusStop() ? 1 : 0)};
}

int PartOf(const TViewFocus& f) {
    return f.Link + (f.Bubble->IsFocusStop() ? 1 : 0);
}

// How far a ring stands off what it surrounds, so that it touches no glyph.
ui::Rect RingAround(const ui::Rect& r, TTarget target) {
    const int dx = skin::ScalePx(target == TTarget::Chip ? 2 : 3);
    const int dy = skin::ScalePx(target == TTarget::Chip ? 2 : 1);
    return ui::MakeRect(r.Left - dx, r.Top - dy, r.Right + dx, r.Bottom + dy);
}

}  // namespace

skin::TSkinPanel* TChatView::NewContent(TChatView* view) {
    return new TChatContent(view);
}

TViewFocus TChatView::FocusedPart() const {
    TChatBubble* b = focus_.Bubble;
    if (!b) return {};
    if (focus_.Link < 0) return b->IsFocusStop() ? focus_ : TViewFocus{};
    const std::vector<TBubbleLink> links = b->Links();
    const int n = static_cast<int>(links.size());
    auto same = [&](const TBubbleLink& l) {
        return l.Target == focusTarget_ && l.Name == focusName_;
    };
    if (focus_.Link < n && same(links[static_cast<std::size_t>(focus_.Link)])) return focus_;
    const auto it = std::find_if(links.begin(), links.end(), same);
    if (it != links.end()) return {b, static_cast<int>(it - links.begin())};
    if (n > 0) return {b, std::min(focus_.Link, n - 1)};
    return b->IsFocusStop() ? TViewFocus{b, -1} : TViewFocus{};
}

void TChatView::SetFocusPart(const TViewFocus& f) {
    TChatBubble* was = focus_.Bubble;
    focus_ = f;
    focusTarget_ = TTarget::None;
    focusName_.clear();
    if (f.Bubble && f.Link >= 0) {
        const std::vector<TBubbleLink> links = f.Bubble->Links();
        if (f.Link < static_cast<int>(links.size())) {
            const TBubbleLink& l = links[static_cast<std::size_t>(f.Link)];
            focusTarget_ = l.Target;
            focusName_ = l.Name;
            ScrollIntoSight(f.Bubble, l.Bounds());
        } else {
            focus_.Link = -1;
        }
    }
    if (f.Bubble && focus_.Link < 0) ScrollIntoSight(f.Bubble, f.Bubble->ClientRect());
    // The panel draws the view's ring and the old and new bubbles theirs.
    if ((was == nullptr) != (f.Bubble == nullptr) && content_) content_->Invalidate();
    if (was) was->Invalidate();
    if (f.Bubble && f.Bubble != was) f.Bubble->Invalidate();
}

void TChatView::FocusPart(TChatBubble* bubble, int link) {
    if (bubble && std::find(bubbles_.begin(), bubbles_.end(), bubble) == bubbles_.end()) return;
    if (bubble && link >= static_cast<int>(bubble->Links().size())) link = -1;
    if (bubble && link < 0 && !bubble->IsFocusStop()) bubble = nullptr;
    SetFocusPart({bubble, bubble ? link : -1});
}

bool TChatView::FocusNext(bool forward) {
    const TViewFocus now = FocusedPart();
    const auto n = static_cast<std::ptrdiff_t>(bubbles_.size());
    std::ptrdiff_t bi = -1;
    if (now.Bubble) {
        bi = std::find(bubbles_.begin(), bubbles_.end(), now.Bubble) - bubbles_.begin();
        const int part = PartOf(now) + (forward ? 1 : -1);
        if (part >= 0 && part < PartCount(now.Bubble)) {
            SetFocusPart(PartAt(now.Bubble, part));
            return true;
        }
    } else if (!forward) {
        return false;  // from the view itself back out of it
    }
    for (std::ptrdiff_t i = forward ? bi + 1 : bi - 1; i >= 0 && i < n; i += forward ? 1 : -1) {
        TChatBubble* b = bubbles_[static_cast<std::size_t>(i)];
        const int count = PartCount(b);
        if (count == 0) continue;
        SetFocusPart(PartAt(b, forward ? 0 : count - 1));
        return true;
    }
    // Past the last part the focus leaves; before the first, the view itself.
    SetFocusPart({});
    return !forward;
}

void TChatView::FocusEntered(int direction) {
    SetFocusPart({});
    // Backwards into the view: its last part, as Tab would have left it.
    if (direction >= 0) return;
    for (auto it = bubbles_.rbegin(); it != bubbles_.rend(); ++it) {
        const int count = PartCount(*it);
        if (count == 0) continue;
        SetFocusPart(PartAt(*it, count - 1));
        return;
    }
}

bool TChatView::ActivateFocused() {
    const TViewFocus f = FocusedPart();
    if (!f.Bubble || f.Link < 0) return false;
    if (!(f == focus_)) SetFocusPart(f);
    const std::vector<TBubbleLink> links = f.Bubble->Links();
    f.Bubble->ActivateLink(links[static_cast<std::size_t>(f.Link)]);
    return true;
}

TChatBubble* TChatView::MenuOwnerOf(TChatBubble* part) const {
    if (!part || part->IsFocusStop()) return part;
    const auto at = std::find(bubbles_.rbegin(), bubbles_.rend(), part);
    const auto answer = std::find_if(
        at, bubbles_.rend(), [](const TChatBubble* b) { return b->Kind() == TBubbleKind::Answer; });
    return answer != bubbles_.rend() ? *answer : nullptr;
}

bool TChatView::PopupFocusedMenu() {
    const TViewFocus f = FocusedPart();
    TChatBubble* owner = MenuOwnerOf(f.Bubble);
    if (!owner || !menu_) return false;
    ui::Rect at = f.Bubble->ClientRect();
    if (f.Link >= 0) at = f.Bubble->Links()[static_cast<std::size_t>(f.Link)].Bounds();
    // Below the part's top left, inside what of the bubble shows.
    const int x = std::clamp(at.Left, 0, std::max(0, f.Bubble->Width() - 1));
    const int y = std::clamp(at.Top + std::min(at.Height(), skin::ScalePx(8)), 0,
                             std::max(0, f.Bubble->Height() - 1));
    const ui::Point p = f.Bubble->ClientToScreen({x, y});
    menu_->Popup(p.X, p.Y, owner);
    return true;
}

bool TChatView::RingShown() const {
    const ui::Form* form = ParentForm();
    return focus_.Bubble && content_ && form && form->FocusRingVisible() &&
           form->ActiveControl() == content_;
}

bool TChatView::PartKey(int key, ui::ShiftState shift) {
    if (key == ui::kKeyTab && !ui::Has(shift, ui::ShiftState::Alt))
        return FocusNext(!ui::Has(shift, ui::ShiftState::Shift));
    const bool plain = !ui::Has(shift, ui::ShiftState::Ctrl | ui::ShiftState::Alt);
    if ((key == ui::kKeyReturn || key == ui::kKeySpace) && plain) {
        if (!FocusedPart().Bubble) return false;
        ActivateFocused();  // may free the view's bubbles, or the view
        return true;
    }
    const bool menuKey =
        key == ui::kKeyApps || (key == ui::kKeyF1 + 9 && shift == ui::ShiftState::Shift);
    if (menuKey) return PopupFocusedMenu();
    return false;
}

void TChatView::ScrollIntoSight(const TChatBubble* b, const ui::Rect& r) {
    const int margin = Metrics().Margin;
    const int top = b->layoutY_ + r.Top - margin;
    const int bottom = b->layoutY_ + r.Bottom + margin;
    const int ch = ClientHeight();
    // A part taller than the view shows its top.
    if (top < scrollTop_ || bottom - top > ch)
        SetScrollTop(top);
    else if (bottom > scrollTop_ + ch)
        SetScrollTop(bottom - ch);
}

void TChatView::BubbleGone(TChatBubble* b) {
    ForgetCached(b);
    if (focus_.Bubble != b) return;
    focus_ = {};
    focusName_.clear();
    if (content_) content_->Invalidate();
}

void TChatBubble::PaintFocusRing(ui::Canvas& canvas) {
    if (!view_ || view_->focus_.Bubble != this || !view_->RingShown()) return;
    const TViewFocus f = view_->FocusedPart();
    if (f.Bubble != this) return;
    if (f.Link < 0) {
        skin::DrawFocusRing(canvas, ClientRect());
        return;
    }
    const std::vector<TBubbleLink> links = Links();
    const TBubbleLink& l = links[static_cast<std::size_t>(f.Link)];
    // A citation over several lines is ringed line by line, as it reads.
    for (const ui::Rect& r : l.Rects) skin::DrawFocusRing(canvas, RingAround(r, l.Target));
}

}  // namespace chat
