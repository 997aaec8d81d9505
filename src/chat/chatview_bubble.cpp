// TChatBubble: measuring, painting into its cached image, cursor and clicks.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "chat/chatview.h"
#include "forms/textsearch.h"
#include "skin/skinengine.h"
#include "skin/skinpaint.h"
#include "ui/canvas.h"

namespace chat {
namespace {

constexpr int kFrameRadius = 16;
constexpr int kCacheSlack = 256;  // rows the painted image grows by
constexpr int kMarkShare = 45;    // percent of the mark colour in the tint

ui::TColor Mix(ui::TColor a, ui::TColor b, int percentA) {
    auto channel = [&](int shift) {
        const int ca = static_cast<int>((a >> shift) & 0xFF),
                  cb = static_cast<int>((b >> shift) & 0xFF);
        return static_cast<ui::TColor>((ca * percentA + cb * (100 - percentA)) / 100) << shift;
    };
    return channel(0) | channel(8) | channel(16);
}

}  // namespace

TChatBubble::TChatBubble(TChatView* view, ui::WinControl* panel, TBubbleKind kind,
                         const std::string& text)
    : ui::GraphicControl(panel), view_(view), kind_(kind), text_(text) {
    SetFont(view->ViewFont());
}

TChatBubble::~TChatBubble() {
    if (view_) view_->BubbleGone(this);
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
    std::size_t n = frame_.Bytes();
    if (!cacheBitmap_.Empty())
        n += static_cast<std::size_t>(cacheBitmap_.Stride()) * cacheBitmap_.Height();
    return n;
}

void TChatBubble::DropImage() {
    cacheValid_ = false;
}

void TChatBubble::DropMeasure() {
    measureValid_ = false;
}

void TChatBubble::FreeImages() {
    cacheBitmap_ = ui::Image();
    cacheValid_ = false;
    frame_.Reset();
}

// Far out of sight the painted images go back; the layout stays.
void TChatBubble::Park(bool parked) {
    if (!parked) return;
    if (cacheBitmap_.Empty() && frame_.Bytes() == 0) return;
    FreeImages();
    if (view_) view_->ForgetCached(this);
}

TBubbleContent TChatBubble::Content() const {
    if (isDownload_) return TBubbleContent::Download;
    return sources_.empty() ? TBubbleContent::Text : TBubbleContent::Sources;
}

TLayoutSize TChatBubble::Measure(int maxWidth) {
    if (measureValid_ && measureWidth_ == maxWidth) return measured_;
    ui::Canvas& canvas = view_ ? view_->MeasuringCanvas() : ui::MeasureCanvas();
    TCanvasMeasure measure(canvas);
    layout_.Update(measure, Font(), Content(), text_, sources_, expanded_, maxWidth);
    layoutGeneration_ = skin::ThemeGeneration();
    layoutChanged_ = true;
    marksValid_ = false;
    ++measureCount_;
    measured_ = layout_.Size();
    measureWidth_ = maxWidth;
    measureValid_ = true;
    return measured_;
}

void TChatBubble::EnsureLayout(int maxWidth) {
    // The placement measured the content at the wrap width, which serves the
    // bubble's own width; this lays out only a bubble changed while the view
    // was too narrow to place it, or painted before any placement.
    // The layout holds the theme's colours of its pieces: another theme lays it out again.
    // While the measure holds, the layout is of the text as it is now.
    if (measureValid_ && layout_.Content() == Content() && layout_.FitsWidth(Font(), maxWidth) &&
        layoutGeneration_ == skin::ThemeGeneration())
        return;
    ui::Canvas& canvas = view_ ? view_->MeasuringCanvas() : ui::MeasureCanvas();
    TCanvasMeasure measure(canvas);
    layout_.Update(measure, Font(), Content(), text_, sources_, expanded_, maxWidth);
    layoutGeneration_ = skin::ThemeGeneration();
    layoutChanged_ = true;
    marksValid_ = false;
}

void TChatBubble::SetMarks(const std::string& key) {
    if (key == markKey_) return;
    markKey_ = key;
    marksValid_ = false;
    DropImage();
    Invalidate();
}

const std::vector<ui::Rect>& TChatBubble::MarkRects() {
    if (marksValid_) return marks_;
    marks_.clear();
    if (!markKey_.empty() && Content() == TBubbleContent::Text) {
        ui::Canvas& canvas = view_ ? view_->MeasuringCanvas() : ui::MeasureCanvas();
        TCanvasMeasure measure(canvas);
        marks_ = layout_.Rich().SpanRects(measure, [this](std::string_view text) {
            std::vector<std::pair<std::size_t, std::size_t>> spans;
            for (const forms::TTextSpan& s : forms::FindHits(text, markKey_))
                spans.emplace_back(s.From, s.To);
            return spans;
        });
    }
    marksValid_ = true;
    return marks_;
}

// Behind the text: the marked words on the theme's warning colour tinted
// towards the view's background, so the text on it reads in either theme.
void TChatBubble::PaintMarks(ui::Canvas& canvas, int x, int y, ui::TColor base) {
    const ui::TColor mark = skin::PaletteColor("warn");
    canvas.Brush.Style = ui::BrushStyle::Solid;
    for (const ui::Rect& r : MarkRects()) {
        const ui::Rect at = ui::RectXYWH(x + r.Left, y + r.Top, r.Right - r.Left, r.Bottom - r.Top);
        canvas.Brush.Color = Mix(mark, base, kMarkShare);
        canvas.FillRect(at);
        canvas.Brush.Color = mark;
        canvas.FillRect(ui::Rect{at.Left, at.Bottom - 2, at.Right, at.Bottom});
    }
}

TBubbleHit TChatBubble::HitAt(int x, int y) const {
    return layout_.HitAt(x - contentX_, y - contentY_);
}

std::vector<TCiteHit> TChatBubble::CiteHits() const {
    return layout_.CiteHits(contentX_, contentY_);
}

void TChatBubble::PaintContent(ui::Canvas& canvas, bool cached, int clipTop, int clipBottom) {
    PaintRows(canvas, cached, 0, clipTop, clipBottom);
}

void TChatBubble::PaintRows(ui::Canvas& canvas, bool cached, int y, int clipTop, int clipBottom) {
    const int w = Width(), h = Height();
    if (w <= 0 || h <= 0) return;
    const TChatMetrics m = view_ ? view_->Metrics() : ChatMetrics(canvas.LineHeight());
    const ui::Font savedFont = canvas.Font;
    const ui::Brush savedBrush = canvas.Brush;
    const ui::Pen savedPen = canvas.Pen;
    const TBubbleColors& colors = BubbleColors(kind_);
    EnsureLayout(w - 2 * m.PadX);
    if (isDownload_) {
        canvas.Brush.Style = ui::BrushStyle::Solid;
        canvas.Brush.Color = ViewColor();
        canvas.FillRect(ui::RectXYWH(0, y, w, h));
        layout_.Paint(canvas, m.PadX, y + m.PadY);
    } else {
        const bool themed = cached && skin::CurrentTheme().Part(colors.PartName);
        if (themed) {
            frame_.Paint(canvas, y, w, h, colors.PartName, ViewColor(), clipTop, clipBottom);
        } else {
            if (cached) {
                canvas.Brush.Style = ui::BrushStyle::Solid;
                canvas.Brush.Color = ViewColor();
                canvas.FillRect(ui::RectXYWH(0, y, w, h));
            }
            canvas.Brush.Style = ui::BrushStyle::Solid;
            canvas.Brush.Color = colors.Fill;
            canvas.Pen.Color = colors.Border;
            canvas.Pen.Width = 1;
            const int radius = skin::ScalePx(kFrameRadius);
            canvas.RoundRect(ui::RectXYWH(0, y, w, h), radius, radius);
        }
        if (!markKey_.empty()) PaintMarks(canvas, m.PadX, y + m.PadY, ViewColor());
        canvas.Font = Font();
        canvas.Font.Color = BubbleTextColor(kind_);
        canvas.Brush.Style = ui::BrushStyle::Clear;
        // The lines beside the rows too: the ink of a glyph may reach across
        // its line's edge.
        const int reach = LineHeightOf(m);
        layout_.Paint(canvas, m.PadX, y + m.PadY, clipTop - m.PadY - reach,
                      clipBottom - m.PadY + reach);
    }
    canvas.Font = savedFont;
    canvas.Brush = savedBrush;
    canvas.Pen = savedPen;
}

bool TChatBubble::CanKeepRows() const {
    return Content() == TBubbleContent::Text && markKey_.empty();
}

TFrameRows TChatBubble::FrameRows(int w, double ds) {
    const TBubbleColors& colors = BubbleColors(kind_);
    if (skin::CurrentTheme().Part(colors.PartName))
        return {frame_.RowsAlike(w, colors.PartName, ViewColor(), ds), TBubbleFrame::kEdge,
                TBubbleFrame::kSample};
    // The fallback frame: a rounded rectangle, its rows alike below the
    // corners' arcs and their edge pixels.
    const int edge = skin::ScalePx(kFrameRadius) + 2;
    return {true, edge, 2 * edge};
}

TMovedRows TChatBubble::KeptRows(const TChatMetrics& m, int needTop, int needBottom, double ds) {
    const int h = Height();
    if (!cacheValid_ || validBottom_ <= validTop_ || !CanKeepRows() || paintedW_ != Width() ||
        paintedPadY_ != m.PadY || ds != std::floor(ds))
        return {};
    auto oldTop = [&](std::uint64_t id, int& top) {
        auto it = std::lower_bound(paintedParas_.begin(), paintedParas_.end(), id,
                                   [](const TPaintedPara& p, std::uint64_t v) { return p.Id < v; });
        if (it == paintedParas_.end() || it->Id != id) return false;
        top = it->Top;
        return true;
    };
    // The paragraphs in sight now, each where it shows and where it showed
    // (a grown one for its kept rows); the padding above stays at its place,
    // the one below follows the bottom.
    std::vector<TMovedRows> spans;
    spans.push_back({0, m.PadY, 0});
    const TRichLayout& rich = layout_.Rich();
    const std::vector<TRichParagraph>& paras = rich.Paragraphs();
    const std::vector<int>& tops = rich.Tops();
    // A line beyond them too: a run that ends at the rows in sight gives up
    // its slack rows at that end.
    const int slack = LineHeightOf(m);
    auto it = std::upper_bound(tops.begin(), tops.end(), needTop - m.PadY - slack);
    for (std::size_t i = it == tops.begin() ? 0 : static_cast<std::size_t>(it - tops.begin()) - 1;
         i < paras.size() && m.PadY + tops[i] < needBottom + slack; ++i) {
        const TRichParagraph& p = paras[i];
        const int top = m.PadY + tops[i];
        int was = 0;
        if (oldTop(p.Id, was))
            spans.push_back({top, top + p.Height, top - was});
        else if (p.GrownFrom != 0 && oldTop(p.GrownFrom, was))
            spans.push_back({top, top + p.KeptRows, top - was});
    }
    spans.push_back({m.PadY + rich.Size().Height, h, h - paintedH_});
    return KeptImageRows(spans, FrameRows(Width(), ds), h, paintedH_, validTop_, validBottom_,
                         slack, needTop, needBottom);
}

int TChatBubble::LineHeightOf(const TChatMetrics& m) {
    return m.Th * 140 / 100;
}

void TChatBubble::NotePainted(const TChatMetrics& m) {
    paintedPadY_ = m.PadY;
    paintedParas_.clear();
    if (!CanKeepRows()) return;
    const TRichLayout& rich = layout_.Rich();
    const std::vector<TRichParagraph>& paras = rich.Paragraphs();
    const std::vector<int>& tops = rich.Tops();
    auto it = std::upper_bound(tops.begin(), tops.end(), validTop_ - m.PadY);
    for (std::size_t i = it == tops.begin() ? 0 : static_cast<std::size_t>(it - tops.begin()) - 1;
         i < paras.size() && m.PadY + tops[i] < validBottom_; ++i)
        paintedParas_.push_back({paras[i].Id, m.PadY + tops[i]});
    std::sort(paintedParas_.begin(), paintedParas_.end(),
              [](const TPaintedPara& a, const TPaintedPara& b) { return a.Id < b.Id; });
}

// Copies image rows [from, from + count) of src to rows from to on of dst,
// both of one width and device scale ds.
static void CopyImageRows(const ui::Image& src, int from, ui::Image& dst, int to, int count,
                          double ds) {
    if (count <= 0) return;
    const auto d = static_cast<std::ptrdiff_t>(ds);
    const std::ptrdiff_t stride = dst.Stride();
    const std::uint8_t* s = src.Data() + from * d * stride;
    std::memmove(dst.Data() + to * d * stride, s, static_cast<std::size_t>(count * d * stride));
    dst.Changed();
}

void TChatBubble::Paint(ui::Canvas& canvas) {
    const int w = Width(), h = Height();
    if (w <= 0 || h <= 0) return;
    const TChatMetrics m = view_ ? view_->Metrics() : ChatMetrics(canvas.LineHeight());
    // What the kept rows are compared with is the layout painted now.
    EnsureLayout(w - 2 * m.PadX);
    // Rows are painted into the image as they come into sight: a streamed
    // answer taller than the view repaints only what shows.
    const int panelH = Parent() ? Parent()->ClientHeight() : h;
    int needTop = std::clamp(-Top(), 0, h);
    int needBottom = std::clamp(panelH - Top(), 0, h);
    if (needBottom <= needTop) return;
    // The image is allocated a little taller than needed, so a growing
    // (streamed) bubble reuses it; only its top h rows are shown. A bubble
    // taller than the most it holds keeps a window of rows around those in sight.
    // At the canvas's device scale, one image pixel per screen pixel, so text
    // stays sharp at scale 2; the row limit counts device pixels.
    const double ds = std::max(canvas.DeviceScale(), 1.0);
    const int maxRows = std::max(1, static_cast<int>(kMaxCachedHeight / ds));
    const int roomy = std::min(maxRows, (h + kCacheSlack - 1) / kCacheSlack * kCacheSlack);
    if (paintedGeneration_ != skin::ThemeGeneration() || cacheScale_ != ds) cacheValid_ = false;
    // The painted rows stay while the layout does; a changed text keeps the
    // rows of what it did not change, moved to where that is now.
    TMovedRows keep;
    if (cacheValid_ && !layoutChanged_ && w == paintedW_ && h == paintedH_)
        keep = {validTop_, validBottom_, 0};
    else
        keep = KeptRows(m, needTop, needBottom, ds);
    layoutChanged_ = false;
    // Where the image's first row goes: a window centred on the rows in sight.
    auto windowTop = [&](int rows) {
        if (h <= rows) return 0;
        return std::clamp(needTop - (rows - (needBottom - needTop)) / 2, 0, h - rows);
    };
    const bool fits = !cacheBitmap_.Empty() && cacheScale_ == ds && cacheW_ == w &&
                      cacheRows_ >= std::min(h, maxRows) && cacheRows_ <= roomy;
    if (!fits) {
        ui::Image old = std::move(cacheBitmap_);
        const int oldTop = imageTop_;
        cacheBitmap_ = ui::Image(skin::DevicePx(w, ds), skin::DevicePx(roomy, ds));
        cacheBitmap_.SetDeviceScale(ds);
        cacheScale_ = ds;
        cacheW_ = w;
        cacheRows_ = roomy;
        imageTop_ = windowTop(roomy);
        validTop_ = validBottom_ = imageTop_;
        if (!keep.Empty()) {
            const int a = std::max(keep.Top, imageTop_);
            const int b = std::min(keep.Bottom, imageTop_ + roomy);
            if (a < b) {
                CopyImageRows(old, a - keep.Shift - oldTop, cacheBitmap_, a - imageTop_, b - a, ds);
                validTop_ = a;
                validBottom_ = b;
            }
        }
    } else if (!cacheValid_ || keep.Empty()) {
        imageTop_ = windowTop(cacheRows_);
        validTop_ = validBottom_ = imageTop_;
    } else {
        // The kept rows stay where they are in the image when the image
        // can follow them; else they move to a window around those in sight.
        const int moved = imageTop_ + keep.Shift;
        if (moved <= needTop && needBottom <= moved + cacheRows_) {
            imageTop_ = moved;
            validTop_ = keep.Top;
            validBottom_ = keep.Bottom;
        } else {
            const int to = windowTop(cacheRows_);
            const int a = std::max(keep.Top, to), b = std::min(keep.Bottom, to + cacheRows_);
            validTop_ = validBottom_ = to;
            if (a < b) {
                CopyImageRows(cacheBitmap_, a - keep.Shift - imageTop_, cacheBitmap_, a - to, b - a,
                              ds);
                validTop_ = a;
                validBottom_ = b;
            }
            imageTop_ = to;
        }
    }
    paintedW_ = w;
    paintedH_ = h;
    paintedGeneration_ = skin::ThemeGeneration();
    cacheValid_ = true;
    const int rows = cacheRows_;
    needBottom = std::min(needBottom, needTop + rows);
    if (needTop < imageTop_ || needBottom > imageTop_ + rows) {
        imageTop_ = windowTop(rows);
        validTop_ = validBottom_ = imageTop_;
    }
    auto paint = [&](int top, int bottom) {
        if (bottom <= top) return;
        ui::Canvas& img = cacheBitmap_.GetCanvas();
        img.Save();
        img.IntersectClip(ui::MakeRect(0, top - imageTop_, w, bottom - imageTop_));
        PaintRows(img, true, -imageTop_, top, bottom);
        img.Restore();
        cacheBitmap_.Changed();
    };
    if (validBottom_ <= validTop_ || needTop > validBottom_ || needBottom < validTop_) {
        paint(needTop, needBottom);
        validTop_ = needTop;
        validBottom_ = needBottom;
    } else if (needTop < validTop_ || needBottom > validBottom_) {
        // Only the rows missing, and a line of the painted ones beside them
        // for the ink that reaches across.
        const int slack = LineHeightOf(m);
        if (needTop < validTop_) paint(needTop, std::min(validTop_ + slack, validBottom_));
        if (needBottom > validBottom_) paint(std::max(validBottom_ - slack, validTop_), needBottom);
        validTop_ = std::min(needTop, validTop_);
        validBottom_ = std::max(needBottom, validBottom_);
    }
    NotePainted(m);
    canvas.Save();
    canvas.IntersectClip(ui::RectXYWH(0, 0, w, h));
    canvas.Draw(0, imageTop_, cacheBitmap_);
    canvas.Restore();
    // Over the image, which thus stays valid as the focus moves.
    PaintFocusRing(canvas);
    if (view_) view_->NoteCached(this);
}

void TChatBubble::BoundsChanged() {
    // A new width is a new image, and so is a new height unless the text's
    // painted rows are kept; a move is not.
    if (Width() != paintedW_ || (Height() != paintedH_ && !CanKeepRows())) cacheValid_ = false;
}

void TChatBubble::FontChanged() {
    ui::GraphicControl::FontChanged();
    DropImage();
    DropMeasure();
}

ui::Cursor TChatBubble::CursorAt(int x, int y) const {
    if (Content() == TBubbleContent::Sources) return ui::Cursor::HandPoint;
    switch (HitAt(x, y).Target) {
        case TBubbleHit::TTarget::Citation:
        case TBubbleHit::TTarget::Chip:
            return ui::Cursor::HandPoint;
        default:
            return ui::Cursor::Default;
    }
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
    const TBubbleHit hit = HitAt(x, y);
    // The clicked link becomes the focused part, so Tab goes on from it.
    if (view_ && hit.Target != TBubbleHit::TTarget::None) {
        const std::vector<TBubbleLink> links = Links();
        for (std::size_t i = 0; i < links.size(); ++i) {
            const TBubbleLink& l = links[i];
            const bool here = std::any_of(l.Rects.begin(), l.Rects.end(), [&](const ui::Rect& r) {
                return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
            });
            if (l.Target == hit.Target &&
                (here || (l.Index == hit.Index && hit.Target != TBubbleHit::TTarget::Citation))) {
                view_->FocusPart(this, static_cast<int>(i));
                break;
            }
        }
    }
    Act(hit.Target, hit.Index, hit.Cite);
}

void TChatBubble::Act(TBubbleHit::TTarget target, int index, const TCitation* cite) {
    // Each handler may free the bubble: what it needs is copied first.
    switch (target) {
        case TBubbleHit::TTarget::Chip:
            if (OnDownload && index >= 0 && index < static_cast<int>(kDownloadFormats.size())) {
                TDownloadEvent handler = OnDownload;
                handler(text_, kDownloadFormats[static_cast<std::size_t>(index)]);
            }
            return;
        case TBubbleHit::TTarget::Citation:
            if (OnSource && cite) {
                const std::string law = cite->Law, art = cite->Art;
                TSourceEvent handler = OnSource;
                handler(this, law, art, "law", "");
            }
            return;
        case TBubbleHit::TTarget::SourcesHeader:
            SetExpanded(!expanded_);
            return;
        case TBubbleHit::TTarget::SourceRow:
            if (OnSource && index >= 0 && static_cast<std::size_t>(index) < sources_.size()) {
                const TSourceRow row = sources_[static_cast<std::size_t>(index)];
                TSourceEvent handler = OnSource;
                handler(this, row.Law, row.Ref, row.Kind, row.DocId);
            }
            return;
        case TBubbleHit::TTarget::None:
            return;
    }
}

}  // namespace chat
