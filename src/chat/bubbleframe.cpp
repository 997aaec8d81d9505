/*
 * Paints a bubble frame from one cached image, clipped to the rows asked for when it is sliced.
 * Paint first drops the cache when the part changes, then asks Sliceable whether the sample's
 * middle rows match; if so it draws top edge, repeated bands and bottom edge, otherwise the whole
 * image at full height. The verdict is remembered for a width, backdrop, scale and theme
 * generation.
 */
#include "chat/bubbleframe.h"

#include <algorithm>
#include <cstring>

#include "skin/skinengine.h"
#include "ui/canvas.h"

namespace chat {

void TBubbleFrame::Reset() {
    skin::ResetPaintCache(cache_);
    width_ = -1;
}

std::size_t TBubbleFrame::Bytes() const {
    if (cache_.Bitmap.Empty()) return 0;
    return static_cast<std::size_t>(cache_.Bitmap.Stride()) * cache_.Bitmap.Height();
}

bool TBubbleFrame::Sliceable(int w, std::string_view part, skin::TColor backdrop, double ds) {
    if (w == width_ && backdrop == backdrop_ && ds == scale_ &&
        generation_ == skin::ThemeGeneration())
        return sliceable_;
    generation_ = skin::ThemeGeneration();
    width_ = w;
    backdrop_ = backdrop;
    scale_ = ds;
    // The key is stored before composing, so a failed compose is remembered as false too.
    sliceable_ = false;
    const ui::Image* img =
        skin::ComposeCached(w, kSample, cache_, backdrop, part, skin::TSkinState::Normal, "",
                            skin::clNone, skin::TRect{}, ds);
    if (!img) return false;
    const int from = skin::DevicePx(kEdge, cache_.DeviceScale);
    const int to = skin::DevicePx(kEdge + kBand, cache_.DeviceScale);
    const std::size_t rowBytes = static_cast<std::size_t>(img->Width()) * 4;
    const std::uint8_t* first = img->Data() + static_cast<std::ptrdiff_t>(from) * img->Stride();
    // Guards the comparison below: a shorter image would be read past its end.
    sliceable_ = to <= img->Height();
    for (int y = from + 1; sliceable_ && y < to; ++y)
        sliceable_ =
            std::memcmp(first, img->Data() + static_cast<std::ptrdiff_t>(y) * img->Stride(),
                        rowBytes) == 0;
    return sliceable_;
}

bool TBubbleFrame::RowsAlike(int w, std::string_view part, skin::TColor backdrop, double ds) {
    if (part != part_) {
        Reset();
        part_ = std::string(part);
    }
    return Sliceable(w, part, backdrop, ds);
}

void TBubbleFrame::Paint(ui::Canvas& canvas, int y, int w, int h, std::string_view part,
                         skin::TColor backdrop, int rowTop, int rowBottom) {
    rowTop = std::max(rowTop, 0);
    rowBottom = std::min(rowBottom, h);
    if (w <= 0 || h <= 0 || rowBottom <= rowTop) return;
    // The composed image's key leaves the part out.
    if (part != part_) {
        Reset();
        part_ = std::string(part);
    }
    const double ds = std::max(canvas.DeviceScale(), 1.0);
    if (h <= kSample || !Sliceable(w, part, backdrop, ds)) {
        if (const ui::Image* img =
                skin::ComposeCached(w, h, cache_, backdrop, part, skin::TSkinState::Normal, "",
                                    skin::clNone, skin::TRect{}, ds))
            canvas.Draw(0, y, *img);
        return;
    }
    // Sliceable may have answered from memory while the cache holds a full-height image of a short
    // bubble, so the sample is requested again.
    const ui::Image* img =
        skin::ComposeCached(w, kSample, cache_, backdrop, part, skin::TSkinState::Normal, "",
                            skin::clNone, skin::TRect{}, ds);
    if (!img) return;
    // Rows [top, top + rows) of the frame from rows [from, ...) of the sample.
    auto piece = [&](int top, int rows, int from) {
        const int a = std::max(top, rowTop), b = std::min(top + rows, rowBottom);
        if (a >= b) return;
        canvas.Save();
        canvas.IntersectClip(ui::MakeRect(0, y + a, w, y + b));
        // Shifts the sample so that its row from lands on frame row top; the clip hides the rest.
        canvas.Draw(0, y + top - from, *img);
        canvas.Restore();
    };
    piece(0, kEdge, 0);
    const int bodyEnd = h - kEdge;
    // Skips bands above rowTop: 300 gives 48 + 252 / 64 * 64 = 240, the band that contains row
    // 300.
    const int firstBand = kEdge + std::max(0, rowTop - kEdge) / kBand * kBand;
    // At h = 400 the last band starts at 304 and is cut to 48 rows, since the bottom edge begins
    // at 352.
    for (int top = firstBand; top < bodyEnd && top < rowBottom; top += kBand)
        piece(top, std::min(kBand, bodyEnd - top), kEdge);
    piece(bodyEnd, kEdge, kSample - kEdge);
}

}  // namespace chat
