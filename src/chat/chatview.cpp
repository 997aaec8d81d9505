#include "chat/chatview.h"

#include <algorithm>

#include "skin/scrollmath.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "skin/skinimage.h"
#include "ui/canvas.h"
#include "ui/clipboard.h"
#include "ui/popupmenu.h"

namespace chat {
namespace {

constexpr std::string_view kLineSample = "Ащj";
constexpr int kFrameRadius = 16;
constexpr int kMinThumb = 28;
constexpr int kCacheSlack = 256;  // rows the painted image grows by

bool TrimmedEmpty(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// Guards Relayout against re-entry (placing bubbles may resize the panel).
struct Reentry {
    bool& flag;
    explicit Reentry(bool& f) : flag(f) { flag = true; }
    ~Reentry() { flag = false; }
};

}  // namespace

const TBubbleColors& BubbleColors(int kind) {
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
    return rows[(kind >= 0 && kind <= 3) ? kind : 3];
}

TChatMetrics ChatMetrics(int th) {
    TChatMetrics m;
    m.Th = th;
    m.PadX = th * 65 / 100;
    m.PadY = th * 52 / 100;
    m.Margin = skin::ScalePx(10);
    m.Gap = skin::ScalePx(9);
    m.Bar = skin::ScalePx(7);
    return m;
}

int PlaceBubble(int layoutY, int height, int scrollTop, int clientHeight) {
    const int top = layoutY - scrollTop;
    if (top + height <= 0) return -height - TChatView::kParkDistance;
    if (top >= clientHeight) return clientHeight + TChatView::kParkDistance;
    return top;
}

TThumb ScrollThumb(int clientHeight, int contentHeight, int scrollTop, int maxScroll,
                   int minThumb) {
    TThumb t;
    t.Height = skin::ThumbLength(clientHeight, clientHeight, contentHeight, minThumb);
    t.Top = skin::ThumbOffset(clientHeight, t.Height, scrollTop, maxScroll);
    return t;
}

int WheelScrollTarget(int scrollTop, int delta, int step) {
    return skin::WheelOffset(scrollTop, delta, step);
}

// --- TChatBubble ---

TChatBubble::TChatBubble(TChatView* view, ui::WinControl* panel, int kind, const std::string& text)
    : ui::GraphicControl(panel), view_(view), kind_(kind), text_(text) {
    SetFont(view->ViewFont());
}

TChatBubble::~TChatBubble() {
    if (view_) view_->ForgetCached(this);
    skin::ResetPaintCache(partCache_);
}

void TChatBubble::SetExpanded(bool expanded) {
    if (expanded == expanded_) return;
    expanded_ = expanded;
    DropImage();
    DropMeasure();
    if (view_) view_->Relayout();
    Invalidate();
}

std::size_t TChatBubble::CacheBytes() const {
    std::size_t n = 0;
    if (!cacheBitmap_.Empty())
        n += static_cast<std::size_t>(cacheBitmap_.Stride()) * cacheBitmap_.Height();
    if (!partCache_.Bitmap.Empty())
        n += static_cast<std::size_t>(partCache_.Bitmap.Stride()) * partCache_.Bitmap.Height();
    return n;
}

void TChatBubble::DropImage() {
    cacheValid_ = false;
}

void TChatBubble::DropMeasure() {
    measureValid_ = false;
}

// Far out of sight the painted images go back; the layout stays.
void TChatBubble::Park(bool parked) {
    if (!parked) return;
    if (cacheBitmap_.Empty() && partCache_.Bitmap.Empty()) return;
    cacheBitmap_ = ui::Image();
    cacheValid_ = false;
    skin::ResetPaintCache(partCache_);
    if (view_) view_->ForgetCached(this);
}

TLayoutSize TChatBubble::Measure(int maxWidth) {
    if (measureValid_ && measureWidth_ == maxWidth) return measured_;
    ui::Canvas& canvas = view_ ? view_->MeasuringCanvas() : ui::MeasureCanvas();
    const ui::Font saved = canvas.Font;
    canvas.Font = Font();
    TLayoutSize size;
    if (isDownload_) {
        size = LayoutDownloadRow(*this, canvas, false, 0, 0);
    } else if (!sources_.empty()) {
        size = LayoutSourceList(*this, canvas, maxWidth, false, 0, 0);
    } else {
        rich_.Update(canvas, text_, maxWidth);
        size = rich_.Size();
    }
    canvas.Font = saved;
    ++measureCount_;
    measured_ = size;
    measureWidth_ = maxWidth;
    measureValid_ = true;
    return size;
}

void TChatBubble::PaintContent(ui::Canvas& canvas, bool cached, int clipTop, int clipBottom) {
    const int w = Width(), h = Height();
    if (w <= 0 || h <= 0) return;
    const TChatMetrics m = view_ ? view_->Metrics() : ChatMetrics(canvas.LineHeight());
    const ui::Font savedFont = canvas.Font;
    const ui::Brush savedBrush = canvas.Brush;
    const ui::Pen savedPen = canvas.Pen;
    const TBubbleColors& colors = BubbleColors(kind_);
    if (isDownload_) {
        canvas.Brush.Style = ui::BrushStyle::Solid;
        canvas.Brush.Color = kViewColor;
        canvas.FillRect(ui::RectXYWH(0, 0, w, h));
        LayoutDownloadRow(*this, canvas, true, m.PadX, m.PadY);
    } else {
        const bool themed = cached && skin::Theme && skin::Theme->Part(colors.PartName);
        if (themed) {
            skin::PaintCached(canvas, w, h, partCache_, kViewColor, colors.PartName,
                              skin::ssNormal, "", skin::clNone, skin::TRect{});
        } else {
            if (cached) {
                canvas.Brush.Style = ui::BrushStyle::Solid;
                canvas.Brush.Color = kViewColor;
                canvas.FillRect(ui::RectXYWH(0, 0, w, h));
            }
            canvas.Brush.Style = ui::BrushStyle::Solid;
            canvas.Brush.Color = colors.Fill;
            canvas.Pen.Color = colors.Border;
            canvas.Pen.Width = 1;
            const int radius = skin::ScalePx(kFrameRadius);
            canvas.RoundRect(ui::RectXYWH(0, 0, w, h), radius, radius);
        }
        canvas.Font = Font();
        canvas.Font.Color = colors.Text;
        canvas.Brush.Style = ui::BrushStyle::Clear;
        const int maxW = w - 2 * m.PadX;
        if (sources_.empty()) {
            if (!rich_.Fits(canvas.Font, text_, maxW)) rich_.Update(canvas, text_, maxW);
            rich_.Paint(canvas, m.PadX, m.PadY, clipTop - m.PadY, clipBottom - m.PadY);
            Hits.clear();
            rich_.CollectHits(m.PadX, m.PadY, Hits, clipTop - m.PadY, clipBottom - m.PadY);
        } else {
            LayoutSourceList(*this, canvas, maxW, true, m.PadX, m.PadY);
        }
    }
    canvas.Font = savedFont;
    canvas.Brush = savedBrush;
    canvas.Pen = savedPen;
}

void TChatBubble::Paint(ui::Canvas& canvas) {
    const int w = Width(), h = Height();
    if (w <= 0 || h <= 0) return;
    if (h <= kMaxCachedHeight) {
        // The image is allocated a little taller than needed, so a growing
        // (streamed) bubble reuses it; only its top h rows are shown.
        const int roomy = std::min(kMaxCachedHeight, (h + kCacheSlack - 1) / kCacheSlack * kCacheSlack);
        const bool fits = cacheBitmap_.Width() == w && cacheBitmap_.Height() >= h &&
                          cacheBitmap_.Height() <= roomy;
        if (!fits) {
            cacheBitmap_ = ui::Image(w, roomy);
            cacheValid_ = false;
        }
        // Rows are painted into the image as they come into sight: a streamed
        // answer taller than the view repaints only what shows.
        const int panelH = Parent() ? Parent()->ClientHeight() : h;
        int needTop = std::clamp(-Top(), 0, h);
        int needBottom = std::clamp(panelH - Top(), 0, h);
        if (needBottom <= needTop) return;
        if (!cacheValid_) {
            paintedW_ = w;
            paintedH_ = h;
            validTop_ = validBottom_ = 0;
            cacheValid_ = true;
        }
        if (needTop < validTop_ || needBottom > validBottom_) {
            // Grow the painted range when it touches the new one, else start over.
            if (validBottom_ > validTop_ && needTop <= validBottom_ && needBottom >= validTop_) {
                const int top = std::min(needTop, validTop_);
                const int bottom = std::max(needBottom, validBottom_);
                needTop = top;
                needBottom = bottom;
            }
            ui::Canvas& img = cacheBitmap_.GetCanvas();
            img.Save();
            img.IntersectClip(ui::MakeRect(0, needTop, w, needBottom));
            PaintContent(img, true, needTop, needBottom);
            img.Restore();
            cacheBitmap_.Changed();
            validTop_ = needTop;
            validBottom_ = needBottom;
        }
        canvas.Save();
        canvas.IntersectClip(ui::RectXYWH(0, 0, w, h));
        canvas.Draw(0, 0, cacheBitmap_);
        canvas.Restore();
        if (view_) view_->NoteCached(this);
        return;
    }
    if (!cacheBitmap_.Empty() || !partCache_.Bitmap.Empty()) {
        cacheBitmap_ = ui::Image();
        skin::ResetPaintCache(partCache_);
        if (view_) view_->ForgetCached(this);
    }
    cacheValid_ = false;
    // Only the rows inside the panel can show.
    const int panelH = Parent() ? Parent()->ClientHeight() : h;
    const int clipTop = std::max(0, -Top());
    const int clipBottom = std::min(h, panelH - Top());
    PaintContent(canvas, false, clipTop, clipBottom);
}

void TChatBubble::BoundsChanged() {
    // A new size is a new image; a move is not.
    if (Width() != paintedW_ || Height() != paintedH_) cacheValid_ = false;
}

void TChatBubble::FontChanged() {
    ui::GraphicControl::FontChanged();
    DropImage();
    DropMeasure();
}

ui::Cursor TChatBubble::CursorAt(int x, int y) const {
    if (isDownload_) {
        for (const ui::Rect& r : ChipRects)
            if (r.Contains({x, y})) return ui::Cursor::HandPoint;
        return ui::Cursor::Default;
    }
    if (!sources_.empty()) return ui::Cursor::HandPoint;
    for (const TCiteHit& h : Hits)
        if (h.Contains(x, y)) return ui::Cursor::HandPoint;
    return ui::Cursor::Default;
}

void TChatBubble::MouseMove(ui::ShiftState shift, int x, int y) {
    ui::GraphicControl::MouseMove(shift, x, y);
    SetCursor(CursorAt(x, y));
}

void TChatBubble::MouseUp(ui::MouseButton button, ui::ShiftState shift, int x, int y) {
    ui::GraphicControl::MouseUp(button, shift, x, y);
    if (button != ui::MouseButton::Left) return;
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return;
    HandleClick(x, y);
}

void TChatBubble::HandleClick(int x, int y) {
    if (isDownload_) {
        for (std::size_t i = 0; i < ChipRects.size(); ++i) {
            if (ChipRects[i].Contains({x, y})) {
                if (OnDownload) {
                    TDownloadEvent handler = OnDownload;  // the handler may free the bubble
                    handler(text_, kDownloadFormats[i]);
                }
                return;
            }
        }
        return;
    }
    if (OnSource) {
        for (const TCiteHit& h : Hits) {
            if (h.Contains(x, y)) {
                const std::string law = h.Law, art = h.Art;
                TSourceEvent handler = OnSource;
                handler(this, law, art, "law", "");
                return;
            }
        }
    }
    if (sources_.empty()) return;
    if (!expanded_ || y < HeaderBottom) {
        SetExpanded(!expanded_);
        return;
    }
    if (!OnSource) return;
    for (std::size_t r = 0; r < sources_.size() && r < RowTop.size() && r < RowBottom.size(); ++r) {
        if (y >= RowTop[r] && y < RowBottom[r]) {
            const TSourceRow row = sources_[r];
            TSourceEvent handler = OnSource;
            handler(this, row.Law, row.Ref, row.Kind, row.DocId);
            return;
        }
    }
}

// --- TChatView ---

TChatView::TChatView(ui::WinControl* parent)
    : ui::CustomControl(parent), measureBitmap_(4, 4) {
    SetColor(kViewColor);
    SetOpaque(true);
    SetFont(ViewFont());
    content_ = new skin::TSkinPanel(this);
    content_->SetPartName("");
    content_->SetBackdrop(kViewColor);
    content_->SetColor(kViewColor);
    BuildMenu();
}

TChatView::~TChatView() {
    destroying_ = true;
    for (auto it = bubbles_.rbegin(); it != bubbles_.rend(); ++it) {
        (*it)->view_ = nullptr;
        delete *it;
    }
    bubbles_.clear();
    cachedOrder_.clear();
}

ui::Font TChatView::ViewFont() const {
    if (skin::Theme) return skin::SkinFont(skin::Theme->BaseSize, false, ui::clWhite);
    ui::Font f;
    f.Size = 11;
    f.Color = ui::clWhite;
    return f;
}

void TChatView::BuildMenu() {
    menu_ = std::make_unique<ui::PopupMenu>();
    menu_->Add("Копирай текста", [this](ui::MenuItem*) {
        if (TChatBubble* b = MenuBubble()) ui::SetClipboardText(b->Text());
    });
    downloadItem_ = menu_->Add("Свали като файл");
    static constexpr const char* kCaptions[4] = {"Word (.docx)", "PDF (.pdf)", "Markdown (.md)",
                                                 "Текст (.txt)"};
    for (int i = 0; i < 4; ++i)
        downloadItem_->Add(kCaptions[i], [this](ui::MenuItem* item) { MenuDownload(item); }, i);
    menu_->AddSeparator();
    reportItem_ = menu_->Add("Докладвай проблем…", [this](ui::MenuItem*) {
        TChatBubble* b = MenuBubble();
        if (!b || TrimmedEmpty(b->Text()) || !OnReport) return;
        const std::string text = b->Text();
        TReportEvent handler = OnReport;
        handler(text);
    });
    menu_->OnPopup = [this](ui::PopupMenu*) { PrepareMenu(MenuBubble()); };
}

TChatBubble* TChatView::MenuBubble() const {
    ui::Control* c = menu_ ? menu_->PopupComponent() : nullptr;
    for (TChatBubble* b : bubbles_)
        if (b == c) return b;
    return nullptr;
}

void TChatView::PrepareMenu(TChatBubble* bubble) {
    const bool hasText = bubble && !TrimmedEmpty(bubble->Text());
    downloadItem_->Enabled = hasText && static_cast<bool>(OnDownload);
    reportItem_->Enabled = downloadItem_->Enabled && bubble->Kind() == bkAnswer &&
                           static_cast<bool>(OnReport);
}

void TChatView::MenuDownload(ui::MenuItem* item) {
    TChatBubble* b = MenuBubble();
    if (!b || TrimmedEmpty(b->Text()) || !OnDownload) return;
    if (item->Tag < 0 || item->Tag > 3) return;
    const std::string text = b->Text();
    TDownloadEvent handler = OnDownload;
    handler(text, kDownloadFormats[static_cast<std::size_t>(item->Tag)]);
}

ui::Canvas& TChatView::MeasuringCanvas() {
    if (measureBitmap_.Empty()) measureBitmap_ = ui::Image(4, 4);
    return measureBitmap_.GetCanvas();
}

TChatMetrics TChatView::Metrics() {
    ui::Canvas& canvas = MeasuringCanvas();
    const ui::Font saved = canvas.Font;
    canvas.Font = ViewFont();
    const int th = canvas.TextHeight(kLineSample);
    canvas.Font = saved;
    return ChatMetrics(th);
}

int TChatView::ContentWidth() const {
    return ClientWidth() - skin::ScalePx(7);
}

int TChatView::MaxScroll() const {
    return std::max(0, contentHeight_ - ClientHeight());
}

int TChatView::MaxTextWidth() {
    const TChatMetrics m = Metrics();
    return std::max(kMinWrapWidth, ContentWidth() * 80 / 100 - 2 * m.PadX);
}

TChatBubble* TChatView::Append(TChatBubble* bubble) {
    bubbles_.push_back(bubble);
    stickToBottom_ = true;
    Relayout();
    return bubble;
}

TChatBubble* TChatView::AddBubble(int kind, const std::string& text) {
    auto* b = new TChatBubble(this, content_, kind, text);
    b->SetPopupMenu(menu_.get());
    if (kind == bkAnswer) b->OnSource = OnSource;
    return Append(b);
}

TChatBubble* TChatView::AddSourcesBubble(const TSourceRowArray& rows, TSourceEvent handler) {
    auto* b = new TChatBubble(this, content_, bkInfo, "");
    b->SetPopupMenu(menu_.get());
    b->sources_ = rows;
    b->OnSource = std::move(handler);
    b->SetCursor(ui::Cursor::HandPoint);
    return Append(b);
}

TChatBubble* TChatView::AddDownloadBubble(const std::string& content) {
    auto* b = new TChatBubble(this, content_, bkInfo, content);
    b->isDownload_ = true;
    b->OnDownload = OnDownload;
    return Append(b);
}

void TChatView::UpdateBubble(TChatBubble* bubble, int kind, const std::string& text) {
    if (!bubble || std::find(bubbles_.begin(), bubbles_.end(), bubble) == bubbles_.end()) return;
    if (bubble->kind_ != kind) skin::ResetPaintCache(bubble->partCache_);
    bubble->kind_ = kind;
    bubble->text_ = text;
    bubble->DropImage();
    bubble->DropMeasure();
    if (FastPath(bubble)) return;
    Relayout();
    bubble->Invalidate();
}

bool TChatView::FastPath(TChatBubble* b) {
    const int contentW = ContentWidth();
    if (contentW < kMinContentWidth || relayoutRunning_ || destroying_ || bubbles_.empty() ||
        bubbles_.back() != b)
        return false;
    const TChatMetrics m = Metrics();
    const int maxText = std::max(kMinWrapWidth, contentW * 80 / 100 - 2 * m.PadX);
    const TLayoutSize s = b->Measure(maxText);
    b->placeW_ = std::min(s.UsedWidth, maxText) + 2 * m.PadX;
    b->placeH_ = s.Height + 2 * m.PadY;
    b->placeX_ = b->kind_ != bkUser ? m.Margin : contentW - m.Margin - b->placeW_;
    contentHeight_ = b->layoutY_ + b->placeH_ + m.Margin;
    const int maxScroll = MaxScroll();
    if (stickToBottom_ || scrollTop_ > maxScroll) scrollTop_ = maxScroll;
    scrollTop_ = std::max(0, scrollTop_);
    PlaceAll();
    Invalidate();
    b->Invalidate();
    return true;
}

void TChatView::RemoveBubble(TChatBubble* bubble) {
    auto it = std::find(bubbles_.begin(), bubbles_.end(), bubble);
    if (it == bubbles_.end()) return;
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

void TChatView::SetScrollTop(int v) {
    const int maxScroll = MaxScroll();
    v = std::clamp(v, 0, maxScroll);
    stickToBottom_ = v >= maxScroll;
    if (v == scrollTop_) return;
    scrollTop_ = v;
    PlaceAll();
    Invalidate();
}

void TChatView::PlaceBubbleAt(TChatBubble* b) {
    const int top = PlaceBubble(b->layoutY_, b->placeH_, scrollTop_, ClientHeight());
    // Images of bubbles a page or more out of sight go back; nearer ones stay
    // for the next small scroll.
    const int shown = b->layoutY_ - scrollTop_;
    const int ch = ClientHeight();
    b->Park(shown + b->placeH_ <= -ch || shown >= 2 * ch);
    b->SetBounds(b->placeX_, top, b->placeW_, b->placeH_);
}

void TChatView::PlaceAll() {
    if (!content_) return;
    content_->DisableAlign();
    for (TChatBubble* b : bubbles_) PlaceBubbleAt(b);
    content_->EnableAlign();
}

void TChatView::Relayout() {
    if (relayoutRunning_ || destroying_ || !content_) return;
    Reentry guard(relayoutRunning_);
    const TChatMetrics m = Metrics();
    const int contentW = ClientWidth() - m.Bar;
    if (contentW < kMinContentWidth) return;
    content_->SetBounds(0, 0, contentW, ClientHeight());
    const int maxText = std::max(kMinWrapWidth, contentW * 80 / 100 - 2 * m.PadX);
    int y = m.Margin;
    for (TChatBubble* b : bubbles_) {
        const TLayoutSize s = b->Measure(maxText);
        b->placeW_ = std::min(s.UsedWidth, maxText) + 2 * m.PadX;
        b->placeH_ = s.Height + 2 * m.PadY;
        b->placeX_ = b->kind_ != bkUser ? m.Margin : contentW - m.Margin - b->placeW_;
        b->layoutY_ = y;
        y += b->placeH_ + m.Gap;
    }
    contentHeight_ = bubbles_.empty() ? m.Margin : y + m.Margin - m.Gap;
    const int maxScroll = MaxScroll();
    if (stickToBottom_ || scrollTop_ > maxScroll) scrollTop_ = maxScroll;
    scrollTop_ = std::max(0, scrollTop_);
    PlaceAll();
    Invalidate();
}

void TChatView::BoundsChanged() {
    ui::CustomControl::BoundsChanged();
    if (Width() == lastBoundsW_ && Height() == lastBoundsH_) return;
    lastBoundsW_ = Width();
    lastBoundsH_ = Height();
    Relayout();
}

void TChatView::Resize() {
    ui::CustomControl::Resize();
    Relayout();
}

TThumb TChatView::Thumb() const {
    return ScrollThumb(ClientHeight(), contentHeight_, scrollTop_, MaxScroll(),
                       skin::ScalePx(kMinThumb));
}

void TChatView::MouseDown(ui::MouseButton button, ui::ShiftState shift, int x, int y) {
    ui::CustomControl::MouseDown(button, shift, x, y);
    if (button != ui::MouseButton::Left) return;
    const int bar = skin::ScalePx(7);
    if (x < ClientWidth() - bar || MaxScroll() <= 0) return;
    const TThumb t = Thumb();
    if (y >= t.Top && y < t.Top + t.Height) {
        draggingThumb_ = true;
        dragStartY_ = y;
        dragStartScroll_ = scrollTop_;
        Invalidate();
    } else if (y < t.Top) {
        SetScrollTop(scrollTop_ - ClientHeight());
    } else {
        SetScrollTop(scrollTop_ + ClientHeight());
    }
}

void TChatView::MouseMove(ui::ShiftState shift, int x, int y) {
    ui::CustomControl::MouseMove(shift, x, y);
    if (draggingThumb_) {
        const int track = ClientHeight() - Thumb().Height;
        if (track >= 1)
            SetScrollTop(skin::RoundHalfEven(static_cast<double>(MaxScroll()) * (y - dragStartY_) /
                                             track) +
                         dragStartScroll_);
        return;
    }
    const bool hover = x >= ClientWidth() - skin::ScalePx(7);
    if (hover != hoverBar_) {
        hoverBar_ = hover;
        Invalidate();
    }
}

void TChatView::MouseUp(ui::MouseButton button, ui::ShiftState shift, int x, int y) {
    ui::CustomControl::MouseUp(button, shift, x, y);
    if (button == ui::MouseButton::Left && draggingThumb_) {
        draggingThumb_ = false;
        Invalidate();
    }
}

void TChatView::MouseLeave() {
    ui::CustomControl::MouseLeave();
    if (hoverBar_) {
        hoverBar_ = false;
        Invalidate();
    }
}

bool TChatView::DoMouseWheel(ui::ShiftState shift, int delta, ui::Point pos) {
    ui::CustomControl::DoMouseWheel(shift, delta, pos);
    SetScrollTop(WheelScrollTarget(scrollTop_, delta, skin::ScalePx(kWheelStep)));
    return true;
}

void TChatView::Paint(ui::Canvas& canvas) {
    canvas.Brush.Style = ui::BrushStyle::Solid;
    canvas.Brush.Color = kViewColor;
    canvas.FillRect(ClientRect());
    const int ch = ClientHeight();
    const int bar = skin::ScalePx(7);
    if (MaxScroll() < 1 || ch < 1 || bar < 1) return;
    const TThumb t = Thumb();
    skin::TWorkImage img = skin::NewSolidImage(bar, ch, kViewColor);
    skin::DrawScrollThumb(img, bar, ch, t.Top, t.Height, draggingThumb_ || hoverBar_, kViewColor);
    skin::DrawIntfImage(canvas, ClientWidth() - bar, 0, img);
}

// --- painted-image budget ---

void TChatView::NoteCached(TChatBubble* b) {
    auto it = std::find(cachedOrder_.begin(), cachedOrder_.end(), b);
    if (it != cachedOrder_.end()) {
        if (it + 1 == cachedOrder_.end()) return;
        cachedOrder_.erase(it);
    }
    cachedOrder_.push_back(b);
    EnforceBudget(b);
}

void TChatView::ForgetCached(TChatBubble* b) {
    std::erase(cachedOrder_, b);
}

std::size_t TChatView::CacheBytes() const {
    std::size_t n = 0;
    for (const TChatBubble* b : bubbles_) n += b->CacheBytes();
    return n;
}

void TChatView::SetCacheBudget(std::size_t bytes) {
    cacheBudget_ = bytes;
    EnforceBudget(nullptr);
}

void TChatView::EnforceBudget(TChatBubble* keep) {
    std::size_t total = 0;
    for (const TChatBubble* b : cachedOrder_) total += b->CacheBytes();
    std::size_t i = 0;
    while (total > cacheBudget_ && i < cachedOrder_.size()) {
        TChatBubble* b = cachedOrder_[i];
        if (b == keep) {
            ++i;
            continue;
        }
        total -= std::min(total, b->CacheBytes());
        b->cacheBitmap_ = ui::Image();
        b->cacheValid_ = false;
        skin::ResetPaintCache(b->partCache_);
        cachedOrder_.erase(cachedOrder_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

}  // namespace chat
