// TChatBubble's cached image: which painted rows survive a change, where the
// image sits, and which rows are painted anew.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "chat/chatview.h"
#include "skin/skinengine.h"
#include "ui/canvas.h"

namespace chat {
namespace {

constexpr int kCacheSlack = 256;  // rows the painted image grows by

// Where an image of rows rows starts in a bubble h high: a window centred on
// the rows in sight, [needTop, needBottom).
int WindowTop(int h, int needTop, int needBottom, int rows) {
    if (h <= rows) return 0;
    return std::clamp(needTop - (rows - (needBottom - needTop)) / 2, 0, h - rows);
}

// Copies image rows [from, from + count) of src to rows from to on of dst,
// both of one width and device scale ds.
void CopyImageRows(const ui::Image& src, int from, ui::Image& dst, int to, int count, double ds) {
    if (count <= 0) return;
    const auto d = static_cast<std::ptrdiff_t>(ds);
    const std::ptrdiff_t stride = dst.Stride();
    const std::uint8_t* s = src.Data() + from * d * stride;
    std::memmove(dst.Data() + to * d * stride, s, static_cast<std::size_t>(count * d * stride));
    dst.Changed();
}

}  // namespace

bool TChatBubble::CanKeepRows() const {
    return Content() == TBubbleContent::Text && markKey_.empty();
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

// Makes the image fit rows [needTop, needBottom) of the bubble and places it,
// with the rows of keep (valid before the change) moved to where they show now.
void TChatBubble::PlaceImage(const TMovedRows& keep, int needTop, int needBottom, int roomy,
                             int maxRows, double ds) {
    const int w = Width(), h = Height();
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
        imageTop_ = WindowTop(h, needTop, needBottom, roomy);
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
        imageTop_ = WindowTop(h, needTop, needBottom, cacheRows_);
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
            const int to = WindowTop(h, needTop, needBottom, cacheRows_);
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
}

// Paints the rows of [needTop, needBottom) the image does not hold yet.
void TChatBubble::PaintMissingRows(const TChatMetrics& m, int needTop, int needBottom) {
    const int w = Width();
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
    PlaceImage(keep, needTop, needBottom, roomy, maxRows, ds);
    paintedW_ = w;
    paintedH_ = h;
    paintedGeneration_ = skin::ThemeGeneration();
    cacheValid_ = true;
    const int rows = cacheRows_;
    needBottom = std::min(needBottom, needTop + rows);
    if (needTop < imageTop_ || needBottom > imageTop_ + rows) {
        imageTop_ = WindowTop(h, needTop, needBottom, rows);
        validTop_ = validBottom_ = imageTop_;
    }
    PaintMissingRows(m, needTop, needBottom);
    NotePainted(m);
    canvas.Save();
    canvas.IntersectClip(ui::RectXYWH(0, 0, w, h));
    canvas.Draw(0, imageTop_, cacheBitmap_);
    canvas.Restore();
    // Over the image, which thus stays valid as the focus moves.
    PaintFocusRing(canvas);
    if (view_) view_->NoteCached(this);
}

}  // namespace chat
