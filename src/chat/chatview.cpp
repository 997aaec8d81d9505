// TChatView: layout and placement of the bubbles, scrolling and its bar, and
// the budget of painted images.
#include "chat/chatview.h"

#include <algorithm>

#include "forms/textsearch.h"
#include "skin/scrollmath.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "skin/skinimage.h"
#include "skin/skinpaint.h"
#include "ui/canvas.h"
#include "ui/popupmenu.h"

namespace chat {
namespace {

// Turns a list of bubbles into a scrolled column. A change to a bubble goes through Size, which
// measures it, then gets a top in content coordinates, and ClampScroll settles the offset before
// PlaceBubbleAt turns both into panel bounds. Relayout does this for the whole list. AppendLaidOut
// and FastPath do it for the last bubble alone, and scrolling moves just the bubbles near the view
// through PlaceNear. These short cuts rely on state the last full layout left behind: layoutW_,
// layoutH_ and the near range. Image memory is tracked separately, in cachedOrder_.
constexpr std::string_view kLineSample = "Ащj";
// Unscaled pixels; BarGeometry() scales it.
constexpr int kMinThumb = 28;

// The widest a bubble's content is laid out at, for a content width.
int WrapWidth(int contentW, const TChatMetrics& m) {
    // With a content width of 500 and PadX 13 this is 400 - 26 = 374. At the narrowest content
    // laid out, 80, it would be 64 - 26 = 38, so the floor of 60 applies.
    return std::max(TChatView::kMinWrapWidth, contentW * 80 / 100 - 2 * m.PadX);
}

// Guards Relayout against re-entry (placing bubbles may resize the panel).
struct Reentry {
    bool& flag;
    explicit Reentry(bool& f) : flag(f) { flag = true; }
    ~Reentry() { flag = false; }
};

}  // namespace

const TBubbleColors& BubbleColors(TBubbleKind kind) {
    // Indexed by the enumeration's value, so the rows must stay in the order User, Answer, Error,
    // Info.
    static const TBubbleColors rows[4] = {
        {ui::RGBColor(0x25, 0x63, 0xEB), ui::RGBColor(0x25, 0x63, 0xEB),
         ui::RGBColor(0xFF, 0xFF, 0xFF), "bubble.user"},
        {ui::RGBColor(0x24, 0x31, 0x40), ui::RGBColor(0x2D, 0x37, 0x44),
         ui::RGBColor(0xE6, 0xED, 0xF3), "bubble.bot"},
        {ui::RGBColor(0x24, 0x31, 0x40), ui::RGBColor(0xF8, 0x51, 0x49),
         ui::RGBColor(0xF8, 0x51, 0x49), "bubble.error"},
        {ui::RGBColor(0x1A, 0x21, 0x2B), ui::RGBColor(0x2D, 0x37, 0x44),
         ui::RGBColor(0x8B, 0x98, 0xA5), "bubble.info"},
    };
    const int i = static_cast<int>(kind);
    return rows[(i >= 0 && i <= 3) ? i : 3];
}

ui::TColor BubbleTextColor(TBubbleKind kind) {
    const TBubbleColors& row = BubbleColors(kind);
    const ui::TColor part =
        skin::CurrentTheme().PartTextColor(row.PartName, skin::TSkinState::Normal);
    // clNone means the theme part sets no text colour of its own.
    return part == skin::clNone ? row.Text : part;
}

ui::TColor ViewColor() {
    const skin::TSkinTheme& theme = skin::CurrentTheme();
    return theme.HasColor("bg") ? theme.Color("bg") : kViewColor;
}

TChatMetrics ChatMetrics(int th) {
    TChatMetrics m;
    m.Th = th;
    // The paddings follow the font and round down: a line height of 20 gives PadX 13 and PadY 10.
    // The other distances depend on the pixel scale alone.
    m.PadX = th * 65 / 100;
    m.PadY = th * 52 / 100;
    m.Margin = skin::ScalePx(10);
    m.Gap = skin::ScalePx(9);
    m.Bar = skin::ScalePx(7);
    return m;
}

int PlaceBubble(int layoutY, int height, int scrollTop, int clientHeight) {
    const int top = layoutY - scrollTop;
    // A bubble of height 50 at layout 100 with scrollTop 200 ends at -50, so it is parked at -58,
    // its bottom edge 8 above the panel. Touching the edge (a bottom of exactly 0) already counts
    // as out of sight.
    if (top + height <= 0) return -height - TChatView::kParkDistance;
    if (top >= clientHeight) return clientHeight + TChatView::kParkDistance;
    return top;
}

TThumb ScrollThumb(int clientHeight, int contentHeight, int scrollTop, int maxScroll,
                   int minThumb) {
    const skin::TBarGeometry g =
        skin::BarGeometry(clientHeight, clientHeight, contentHeight, scrollTop, minThumb);
    TThumb t;
    t.Height = g.ThumbLength;
    t.Top = skin::ThumbOffset(clientHeight, t.Height, scrollTop, maxScroll);
    return t;
}

int WheelScrollTarget(int scrollTop, int delta, int step) {
    return skin::WheelOffset(scrollTop, delta, step);
}

// --- TChatView ---

TChatView::TChatView(ui::WinControl* parent) : ui::CustomControl(parent), measureBitmap_(4, 4) {
    SetColor(ViewColor());
    SetOpaque(true);
    SetFont(ViewFont());
    content_ = NewContent(this);
    content_->SetPartName("");
    content_->SetBackdrop(ViewColor());
    content_->SetColor(ViewColor());
    BuildMenu();
}

TChatView::~TChatView() {
    // Set before the bubbles go: Relayout, AppendLaidOut and FastPath all turn back once it is
    // true.
    destroying_ = true;
    // The view owns its bubbles. Each loses its view pointer before it is deleted, so its
    // destructor finds no view to call back into while the list still holds freed entries.
    for (auto it = bubbles_.rbegin(); it != bubbles_.rend(); ++it) {
        (*it)->view_ = nullptr;
        delete *it;
    }
    bubbles_.clear();
    cachedOrder_.clear();
}

ui::Font TChatView::ViewFont() const {
    return skin::SkinFont(skin::CurrentTheme().BaseSize, false, ui::clWhite);
}

ui::Canvas& TChatView::MeasuringCanvas() {
    // An image that has become empty is made anew before its canvas is handed out.
    if (measureBitmap_.Empty()) measureBitmap_ = ui::Image(4, 4);
    return measureBitmap_.GetCanvas();
}

TChatMetrics TChatView::Metrics() {
    // Asked for on every placement and paint: the line height is measured
    // once per font and resolution.
    const ui::Font font = ViewFont();
    // The resolution is compared as well as the font, since the same font measures differently at
    // another one.
    if (!(font == metricsFont_) || metricsResolution_ != ui::TextResolution()) {
        ui::Canvas& canvas = MeasuringCanvas();
        const ui::Font saved = canvas.Font;
        canvas.Font = font;
        metricsTh_ = canvas.TextHeight(kLineSample);
        canvas.Font = saved;
        metricsFont_ = font;
        metricsResolution_ = ui::TextResolution();
    }
    return ChatMetrics(metricsTh_);
}

int TChatView::ContentWidth() const {
    // Must equal the width Relayout lays out at (client width less Bar, also ScalePx(7)), because
    // AppendLaidOut compares the two.
    return ClientWidth() - skin::ScalePx(7);
}

int TChatView::MaxScroll() const {
    return std::max(0, contentHeight_ - ClientHeight());
}

int TChatView::MaxTextWidth() {
    return WrapWidth(ContentWidth(), Metrics());
}

TChatBubble* TChatView::Append(TChatBubble* bubble) {
    bubbles_.push_back(bubble);
    // A new message brings the view back to the end, even when the user had scrolled away. Inside
    // a batch the flag waits for the layout in EndUpdate.
    stickToBottom_ = true;
    if (updateDepth_ > 0) return bubble;
    if (!AppendLaidOut(bubble)) Relayout();
    return bubble;
}

void TChatView::BeginUpdate() {
    ++updateDepth_;
}

void TChatView::EndUpdate() {
    // An EndUpdate without a BeginUpdate is ignored, and of nested batches only the outermost lays
    // out.
    if (updateDepth_ == 0 || --updateDepth_ > 0) return;
    Relayout();
}

void TChatView::Size(TChatBubble* b, const TChatMetrics& m, int contentW, int maxText) {
    // Measure's result is cached, so a caller that changed the text must drop the old measure
    // first.
    const TLayoutSize s = b->Measure(maxText);
    b->placeW_ = std::min(s.UsedWidth, maxText) + 2 * m.PadX;
    b->placeH_ = s.Height + 2 * m.PadY;
    // User bubbles are set from the right edge: content 500, margin 10 and a bubble 226 wide give
    // x = 264. The width must therefore be known first.
    b->placeX_ = b->kind_ != TBubbleKind::User ? m.Margin : contentW - m.Margin - b->placeW_;
    b->contentX_ = m.PadX;
    b->contentY_ = m.PadY;
}

void TChatView::ClampScroll() {
    const int maxScroll = MaxScroll();
    // While sticking, the offset follows the end as content grows. Otherwise it changes only when
    // the content has shrunk above it.
    if (stickToBottom_ || scrollTop_ > maxScroll) scrollTop_ = maxScroll;
    scrollTop_ = std::max(0, scrollTop_);
}

bool TChatView::AppendLaidOut(TChatBubble* b) {
    const int contentW = ContentWidth();
    // The tops of the earlier bubbles are reused here, so they must come from a full layout at
    // exactly this width and height. Relayout leaves layoutW_ at -1 when it gives up, which fails
    // this test too.
    if (relayoutRunning_ || destroying_ || !content_ || !nearValid_ ||
        contentW < kMinContentWidth || contentW != layoutW_ || ClientHeight() != layoutH_)
        return false;
    const TChatMetrics m = Metrics();
    Size(b, m, contentW, WrapWidth(contentW, m));
    // Append has already put b in the list, so its predecessor is the second to last entry.
    if (bubbles_.size() < 2) {
        b->layoutY_ = m.Margin;
    } else {
        const TChatBubble* prev = bubbles_[bubbles_.size() - 2];
        b->layoutY_ = prev->layoutY_ + prev->placeH_ + m.Gap;
    }
    PlaceLast(b, m);
    return true;
}

void TChatView::PlaceLast(TChatBubble* b, const TChatMetrics& m) {
    // The order matters: the scroll limit comes from the content height, and placement needs the
    // settled offset.
    contentHeight_ = b->layoutY_ + b->placeH_ + m.Margin;
    ClampScroll();
    content_->DisableAlign();
    // b is placed by itself because PlaceNear may skip it: when the user has scrolled far up, the
    // last bubble lies outside both the old and the new near range.
    PlaceBubbleAt(b);
    content_->EnableAlign();
    PlaceNear();
    Invalidate();
}

TChatBubble* TChatView::AddBubble(TBubbleKind kind, const std::string& text) {
    auto* b = new TChatBubble(this, content_, kind, text);
    b->SetPopupMenu(menu_.get());
    // A copy of the handler: assigning the view's OnSource later does not change bubbles already
    // added.
    if (kind == TBubbleKind::Answer) b->OnSource = OnSource;
    return Append(b);
}

TChatBubble* TChatView::AddSourcesBubble(const TSourceRowArray& rows, TSourceEvent handler) {
    auto* b = new TChatBubble(this, content_, TBubbleKind::Info, "");
    b->SetPopupMenu(menu_.get());
    // The rows must be in place before Append, which may measure the bubble at once.
    b->sources_ = rows;
    b->OnSource = std::move(handler);
    b->SetCursor(ui::Cursor::HandPoint);
    return Append(b);
}

TChatBubble* TChatView::AddDownloadBubble(const std::string& content) {
    auto* b = new TChatBubble(this, content_, TBubbleKind::Info, content);
    b->isDownload_ = true;
    b->OnDownload = OnDownload;
    return Append(b);
}

void TChatView::UpdateBubble(TChatBubble* bubble, TBubbleKind kind, const std::string& text) {
    // The list is searched for the pointer before it is used, so a bubble already removed is
    // ignored.
    if (!bubble || std::find(bubbles_.begin(), bubbles_.end(), bubble) == bubbles_.end()) return;
    // The painted rows of what the new text keeps stay, unless the colours change.
    if (bubble->kind_ != kind) bubble->frame_.Reset();
    if (bubble->kind_ != kind || !bubble->CanKeepRows()) bubble->DropImage();
    bubble->kind_ = kind;
    bubble->text_ = text;
    bubble->plainValid_ = false;
    // Must come before FastPath, whose Size would otherwise get the measure of the old text.
    bubble->DropMeasure();
    if (FastPath(bubble)) return;
    Relayout();
    bubble->Invalidate();
}

bool TChatView::FastPath(TChatBubble* b) {
    const int contentW = ContentWidth();
    // Only the last bubble qualifies: nothing is stacked below it, so a new height moves no other
    // bubble and its own top stays valid.
    if (contentW < kMinContentWidth || relayoutRunning_ || destroying_ || bubbles_.empty() ||
        bubbles_.back() != b)
        return false;
    const TChatMetrics m = Metrics();
    Size(b, m, contentW, WrapWidth(contentW, m));
    PlaceLast(b, m);
    b->Invalidate();
    return true;
}

void TChatView::RemoveBubble(TChatBubble* bubble) {
    auto it = std::find(bubbles_.begin(), bubbles_.end(), bubble);
    if (it == bubbles_.end()) return;
    // Taken out of the list before it is deleted, so code run by its destructor does not meet it
    // there. Clear keeps the same order.
    bubbles_.erase(it);
    delete bubble;
    Relayout();
}

void TChatView::Clear() {
    while (!bubbles_.empty()) {
        TChatBubble* b = bubbles_.back();
        bubbles_.pop_back();
        delete b;
    }
    cachedOrder_.clear();
    Relayout();
}

void TChatView::ScrollToEnd() {
    stickToBottom_ = true;
    SetScrollTop(MaxScroll());
}

TChatBubble* TChatView::ShowHits(const std::string& query) {
    const std::string key = forms::SearchKey(query);
    TChatBubble* first = nullptr;
    for (TChatBubble* b : bubbles_) {
        // Sources lists and download rows carry no marks and cannot be the first hit.
        if (b->Content() != TBubbleContent::Text) continue;
        b->SetMarks(key);
        // An empty key still passes through SetMarks above, which clears old marks, but it finds
        // no first bubble and so leaves the scroll offset alone.
        if (!first && !key.empty() && forms::CountHits(forms::FoldForSearch(b->Text()), key) > 0)
            first = b;
    }
    if (first) SetScrollTop(first->LayoutY() - Metrics().Margin);
    // Needed because SetScrollTop returns without repainting when the offset does not change.
    Invalidate();
    return first;
}

void TChatView::SetScrollTop(int v) {
    const int maxScroll = MaxScroll();
    v = std::clamp(v, 0, maxScroll);
    // Worked out before the early return, so that reaching the end resumes sticking and leaving it
    // stops. When everything fits, the limit is 0 and the view keeps sticking.
    stickToBottom_ = v >= maxScroll;
    if (v == scrollTop_) return;
    scrollTop_ = v;
    PlaceNear();
    Invalidate();
}

void TChatView::PlaceBubbleAt(TChatBubble* b) {
    const int top = PlaceBubble(b->layoutY_, b->placeH_, scrollTop_, ClientHeight());
    // Images of bubbles a page or more out of sight go back; nearer ones stay
    // for the next small scroll.
    const int shown = b->layoutY_ - scrollTop_;
    const int ch = ClientHeight();
    // With a client height of 400, a bubble whose top is at 750 keeps its image and one at 800
    // gives it up; above the view the limit is a bottom at -400. NoteNear must use the same
    // limits, since bubbles outside its range are not visited again.
    b->Park(shown + b->placeH_ <= -ch || shown >= 2 * ch);
    b->SetBounds(b->placeX_, top, b->placeW_, b->placeH_);
}

void TChatView::PlaceAll() {
    if (!content_) return;
    // Alignment is held off while the bubbles move, here and in PlaceNear, so that the panel does
    // not realign for each one.
    content_->DisableAlign();
    for (TChatBubble* b : bubbles_) PlaceBubbleAt(b);
    content_->EnableAlign();
    NoteNear();
}

void TChatView::NoteNear() {
    // Bubbles are stacked in order, so their tops and bottoms both grow.
    const int ch = ClientHeight();
    const auto first = bubbles_.begin();
    // Binary search for the first bubble less than a page above the view. It needs tops and sizes
    // that are all current.
    const auto lo = std::partition_point(first, bubbles_.end(), [&](const TChatBubble* b) {
        return b->layoutY_ + b->placeH_ - scrollTop_ <= -ch;
    });
    // The first bubble two client heights or more below the view's top; the range excludes it.
    const auto hi = std::partition_point(lo, bubbles_.end(), [&](const TChatBubble* b) {
        return b->layoutY_ - scrollTop_ < 2 * ch;
    });
    nearLo_ = static_cast<std::size_t>(lo - first);
    nearHi_ = static_cast<std::size_t>(hi - first);
    nearValid_ = true;
}

void TChatView::PlaceNear() {
    if (!content_) return;
    // Without a valid old range it is unknown which bubbles stand where they should, so all are
    // placed.
    if (!nearValid_) {
        PlaceAll();
        return;
    }
    const std::size_t oldLo = nearLo_, oldHi = nearHi_;
    NoteNear();
    // Bubbles between the old and the new range move from one parking side
    // to the other.
    const std::size_t a = std::min(oldLo, nearLo_);
    // The old range may reach past the end of a list that has since become shorter. For example,
    // old [2, 6) and new [9, 12) place 2 to 11, including 6 to 8, which were parked below and now
    // belong above.
    const std::size_t z = std::min(std::max(oldHi, nearHi_), bubbles_.size());
    content_->DisableAlign();
    for (std::size_t i = a; i < z; ++i) PlaceBubbleAt(bubbles_[i]);
    content_->EnableAlign();
}

void TChatView::Relayout() {
    if (relayoutRunning_ || destroying_ || !content_) return;
    // Released on the early return below as well.
    Reentry guard(relayoutRunning_);
    const TChatMetrics m = Metrics();
    const int contentW = ClientWidth() - m.Bar;
    // Marked as not current until the end, so a layout that stops early or is still running is not
    // taken for a finished one by AppendLaidOut or PlaceNear.
    layoutW_ = layoutH_ = -1;
    nearValid_ = false;
    if (contentW < kMinContentWidth) return;
    content_->SetBounds(0, 0, contentW, ClientHeight());
    const int maxText = WrapWidth(contentW, m);
    int y = m.Margin;
    for (TChatBubble* b : bubbles_) {
        Size(b, m, contentW, maxText);
        b->layoutY_ = y;
        y += b->placeH_ + m.Gap;
    }
    // The loop leaves one gap too many after the last bubble, and the bottom margin replaces it.
    // Heights 40 and 60 with margin 10 and gap 9 give tops 10 and 59, y = 128 and a height of 129,
    // the same as PlaceLast computes.
    contentHeight_ = bubbles_.empty() ? m.Margin : y + m.Margin - m.Gap;
    ClampScroll();
    PlaceAll();
    layoutW_ = contentW;
    layoutH_ = ClientHeight();
    Invalidate();
}

void TChatView::BoundsChanged() {
    ui::CustomControl::BoundsChanged();
    // A move without a change of size needs no layout. The initial -1 values let the first real
    // size through.
    if (Width() == lastBoundsW_ && Height() == lastBoundsH_) return;
    lastBoundsW_ = Width();
    lastBoundsH_ = Height();
    Relayout();
}

void TChatView::Resize() {
    // BoundsChanged has laid the bubbles out for the new size already.
    ui::CustomControl::Resize();
}

skin::TBarGeometry TChatView::BarGeometry() const {
    const int h = ClientHeight();
    // The bar runs the full height of the view, so its length and the visible height are the same
    // number.
    return skin::BarGeometry(h, h, contentHeight_, scrollTop_, skin::ScalePx(kMinThumb));
}

void TChatView::ApplyBar(const skin::TThumbEffect& e) {
    if (e.Repaint) Invalidate();
    // The tracker only proposes an offset; SetScrollTop clamps it and updates the sticking.
    if (e.ScrollTo) SetScrollTop(*e.ScrollTo);
}

void TChatView::MouseDown(ui::MouseButton button, ui::ShiftState shift, int x, int y) {
    ui::CustomControl::MouseDown(button, shift, x, y);
    if (button != ui::MouseButton::Left) return;
    // Only a press on the bar's strip counts, and only when there is something to scroll.
    if (x < ClientWidth() - skin::ScalePx(7) || MaxScroll() <= 0) return;
    ApplyBar(thumb_.Down(BarGeometry(), y));
}

void TChatView::MouseMove(ui::ShiftState shift, int x, int y) {
    ui::CustomControl::MouseMove(shift, x, y);
    // A running drag comes first and goes on when the pointer leaves the strip; hovering is looked
    // at only without one.
    const skin::TThumbEffect drag = thumb_.Drag(BarGeometry(), y);
    if (drag.Handled) {
        ApplyBar(drag);
        return;
    }
    ApplyBar(thumb_.Hover(x >= ClientWidth() - skin::ScalePx(7)));
}

void TChatView::MouseUp(ui::MouseButton button, ui::ShiftState shift, int x, int y) {
    ui::CustomControl::MouseUp(button, shift, x, y);
    // The position is not checked, so a drag also ends when the button is released away from the
    // bar.
    if (button == ui::MouseButton::Left) ApplyBar(thumb_.Up());
}

void TChatView::MouseLeave() {
    ui::CustomControl::MouseLeave();
    ApplyBar(thumb_.Hover(false));
}

bool TChatView::DoMouseWheel(ui::ShiftState shift, int delta, ui::Point pos) {
    ui::CustomControl::DoMouseWheel(shift, delta, pos);
    SetScrollTop(WheelScrollTarget(scrollTop_, delta, skin::ScalePx(kWheelStep)));
    // Reported as handled even at either end, where the offset does not move.
    return true;
}

void TChatView::Paint(ui::Canvas& canvas) {
    canvas.Brush.Style = ui::BrushStyle::Solid;
    canvas.Brush.Color = ViewColor();
    canvas.FillRect(ClientRect());
    const int ch = ClientHeight();
    const int bar = skin::ScalePx(7);
    // Content that fits gets no thumb, just the background.
    if (MaxScroll() < 1 || ch < 1 || bar < 1) return;
    const skin::TBarGeometry g = BarGeometry();
    const bool hot = thumb_.Hot();
    skin::DrawComposed(canvas, ClientWidth() - bar, 0, bar, ch, ViewColor(),
                       [&](skin::TWorkImage& img, double ds) {
                           // The work image is in device pixels, so the thumb's place and length
                           // are converted with the scale ds.
                           skin::DrawScrollThumb(
                               img, img.Width(), img.Height(), skin::DevicePx(g.ThumbTop, ds),
                               skin::DevicePx(g.ThumbLength, ds), hot, ViewColor(), ds);
                       });
}

// --- painted-image budget ---

void TChatView::NoteCached(TChatBubble* b) {
    auto it = std::find(cachedOrder_.begin(), cachedOrder_.end(), b);
    if (it != cachedOrder_.end()) {
        // Already the most recent, as when one bubble is painted repeatedly.
        if (it + 1 == cachedOrder_.end()) return;
        cachedOrder_.erase(it);
    }
    cachedOrder_.push_back(b);
    EnforceBudget(b);
}

void TChatView::ForgetCached(TChatBubble* b) {
    // Does nothing for a bubble that is not listed.
    std::erase(cachedOrder_, b);
}

std::size_t TChatView::CacheBytes() const {
    std::size_t n = 0;
    for (const TChatBubble* b : bubbles_) n += b->CacheBytes();
    return n;
}

void TChatView::SetCacheBudget(std::size_t bytes) {
    cacheBudget_ = bytes;
    // No bubble is spared here, so a budget of 0 frees the images of all listed bubbles.
    EnforceBudget(nullptr);
}

void TChatView::EnforceBudget(TChatBubble* keep) {
    std::size_t total = 0;
    for (const TChatBubble* b : cachedOrder_) total += b->CacheBytes();
    std::size_t i = 0;
    // Frees from the least recent on, and stops as soon as the rest fits. With a budget of 48 MB
    // and images of 20, 20 and 15, the last being keep, freeing the first leaves 35 and the second
    // stays. If keep alone exceeds the budget, the loop ends at the end of the list.
    while (total > cacheBudget_ && i < cachedOrder_.size()) {
        TChatBubble* b = cachedOrder_[i];
        if (b == keep) {
            ++i;
            continue;
        }
        // Read before FreeImages changes it. The minimum keeps the unsigned total from wrapping
        // below zero.
        total -= std::min(total, b->CacheBytes());
        b->FreeImages();
        // i stays put, since the next bubble moves into this place.
        cachedOrder_.erase(cachedOrder_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

}  // namespace chat
