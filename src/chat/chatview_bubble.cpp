// TChatBubble: measuring, painting into its cached image, cursor and clicks.
#include <algorithm>

#include "chat/chatview.h"
#include "forms/textsearch.h"
#include "skin/skinengine.h"
#include "skin/skinpaint.h"
#include "ui/canvas.h"

namespace chat {
namespace {

constexpr int kFrameRadius = 16;
constexpr int kMarkShare = 45;  // percent of the mark colour in the tint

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
