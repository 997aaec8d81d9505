// The per-control paint cache and handing composed images to a canvas.
//
// A working image becomes a ui::Image (a Cairo image surface, premultiplied
// BGRA) that the canvas paints 1:1.
#pragma once

#include <functional>
#include <string_view>

#include "skin/skinimage.h"
#include "skin/skintypes.h"
#include "ui/image.h"

namespace ui {
class Canvas;
}

namespace skin {

// The composed look of a control, keyed by size, state, backdrop and the theme
// it was composed from. The part, the glyph and the glyph colour are not part of
// the key: a control that changes one of them clears Valid itself.
struct TSkinPaintCache {
    ui::Image Bitmap;  // empty until the first paint
    int Width = 0, Height = 0;
    TSkinState State = TSkinState::Normal;
    TColor Backdrop = clNone;
    double DeviceScale = 1.0;
    unsigned Generation = 0;  // ThemeGeneration() when composed
    bool Valid = false;
};

// Frees the bitmap and clears Valid.
void ResetPaintCache(TSkinPaintCache& cache);

// Loads the working image's pixels into bitmap, reusing it when the size matches.
void LoadBitmap(ui::Image& bitmap, const TWorkImage& img);

// Brings the cache up to date: when it is not current, composes a w x h image of
// the backdrop with the part (when named) over all of it and the glyph (when
// named) in glyphRect. Returns the cached bitmap; null when there is no theme or
// the size is empty.
//
// At a device scale above 1 the image is composed at the combined scale (the
// theme's factor times the device scale) with w, h and glyphRect multiplied by
// it, and carries that device scale: it covers w x h on the canvas with one
// composed pixel per device pixel, never an upscaled 1.0 image.
const ui::Image* ComposeCached(int w, int h, TSkinPaintCache& cache, TColor backdrop,
                               std::string_view partName, TSkinState state,
                               std::string_view glyphName, TColor glyphColor,
                               const TRect& glyphRect, double deviceScale = 1.0);

// ComposeCached at the canvas's device scale, then draws the cached bitmap at
// 0, 0 of the canvas.
void PaintCached(ui::Canvas& canvas, int w, int h, TSkinPaintCache& cache, TColor backdrop,
                 std::string_view partName, TSkinState state, std::string_view glyphName,
                 TColor glyphColor, const TRect& glyphRect);

// Draws a working image with its top left at x, y of the canvas.
void DrawIntfImage(ui::Canvas& canvas, int x, int y, const TWorkImage& img);

// n logical pixels in the pixels of an image composed at device scale ds.
inline int DevicePx(int n, double ds) {
    return RoundHalfEven(n * ds);
}

// Composes a w x h image at the canvas's device scale and draws it with its top
// left at x, y. compose gets a working image of DevicePx(w) x DevicePx(h) filled
// with backdrop, and the device scale; while it runs the theme's factor is the
// combined one, so parts, glyphs and ScalePx measure in the image's pixels.
void DrawComposed(ui::Canvas& canvas, int x, int y, int w, int h, TColor backdrop,
                  const std::function<void(TWorkImage& img, double ds)>& compose);

}  // namespace skin
