// The per-control paint cache and handing composed images to a canvas.
//
// A working image becomes a Cairo ARGB32 image surface (premultiplied) that is
// painted 1:1.
#pragma once

#include <cairo.h>

#include <string_view>

#include "skin/skinimage.h"
#include "skin/skintypes.h"

namespace skin {

// The composed look of a control, keyed by size, state and backdrop. The part,
// the glyph and the glyph colour are not part of the key: a control that changes
// one of them clears Valid itself.
struct TSkinPaintCache {
    cairo_surface_t* Bitmap = nullptr;  // created on first use, owned here
    int Width = 0, Height = 0;
    TSkinState State = ssNormal;
    TColor Backdrop = clNone;
    bool Valid = false;

    TSkinPaintCache() = default;
    ~TSkinPaintCache();
    TSkinPaintCache(const TSkinPaintCache&) = delete;
    TSkinPaintCache& operator=(const TSkinPaintCache&) = delete;
};

// Frees the bitmap and clears Valid.
void ResetPaintCache(TSkinPaintCache& cache);

// A new image surface holding the working image's pixels (caller destroys it).
cairo_surface_t* NewSurfaceFromImage(const TWorkImage& img);
// Loads the image into *surface, reusing it when the size matches.
void LoadSurface(cairo_surface_t*& surface, const TWorkImage& img);

// Brings the cache up to date: when it is not current, composes a w x h image of
// the backdrop with the part (when named) over all of it and the glyph (when
// named) in glyphRect. Returns the cached surface; null when there is no theme or
// the size is empty.
cairo_surface_t* ComposeCached(int w, int h, TSkinPaintCache& cache, TColor backdrop,
                               std::string_view partName, TSkinState state,
                               std::string_view glyphName, TColor glyphColor,
                               const TRect& glyphRect);

// ComposeCached, then paints the cached image at 0, 0 of the Cairo context.
void PaintCached(cairo_t* cr, int w, int h, TSkinPaintCache& cache, TColor backdrop,
                 std::string_view partName, TSkinState state, std::string_view glyphName,
                 TColor glyphColor, const TRect& glyphRect);

// Paints a working image at x, y of the Cairo context.
void DrawIntfImage(cairo_t* cr, int x, int y, const TWorkImage& img);

}  // namespace skin
