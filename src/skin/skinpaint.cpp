/*
 * Turns composed working images into bitmaps and draws them on a canvas. ComposeCached builds a
 * control's image at the device scale and keeps it until one of the compared inputs changes;
 * PaintCached draws that result, while DrawComposed builds a fresh image through a callback each
 * time. Both ways of composing multiply the shared theme's ScaleFactor by the device scale while
 * they draw and put it back afterwards. Pixels pass through CopyPremultiplied on their way into a
 * bitmap.
 */
#include "skin/skinpaint.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "skin/skinengine.h"
#include "ui/canvas.h"

namespace skin {

namespace {

// Copies BGRA rows into premultiplied BGRA rows (the working image is opaque as
// every routine leaves it, so this is a plain copy then).
void CopyPremultiplied(const TWorkImage& img, std::uint8_t* dst, int dstStride) {
    const std::size_t rowBytes = std::size_t(img.Width()) * 4;
    for (int y = 0; y < img.Height(); ++y) {
        const std::uint8_t* s = img.PixelAddr(0, y);
        std::uint8_t* d = dst + std::size_t(y) * dstStride;
        std::memcpy(d, s, rowBytes);
        for (int x = 0; x < img.Width(); ++x, d += 4) {
            const unsigned a = d[3];
            if (a == 255) continue;
            // Adding 127 before the division rounds to the nearest value: colour 200 at alpha 128
            // gives 25727 / 255 = 100. Alpha itself stays unchanged.
            for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>((d[c] * a + 127) / 255);
        }
    }
}

bool Opaque(const TWorkImage& img) {
    const std::uint8_t* p = img.Data();
    const std::size_t n = std::size_t(img.Width()) * img.Height();
    for (std::size_t i = 0; i < n; ++i)
        if (p[i * 4 + 3] != 255) return false;
    return true;
}

}  // namespace

void ResetPaintCache(TSkinPaintCache& cache) {
    cache.Bitmap = ui::Image();
    cache.Valid = false;
}

void LoadBitmap(ui::Image& bitmap, const TWorkImage& img) {
    if (bitmap.Width() != img.Width() || bitmap.Height() != img.Height())
        bitmap = ui::Image(img.Width(), img.Height());
    if (bitmap.Empty()) return;
    CopyPremultiplied(img, bitmap.Data(), bitmap.Stride());
    bitmap.Changed();
}

const ui::Image* ComposeCached(int w, int h, TSkinPaintCache& cache, TColor backdrop,
                               std::string_view partName, TSkinState state,
                               std::string_view glyphName, TColor glyphColor,
                               const TRect& glyphRect, double deviceScale) {
    if (!ThemeLoaded() || w <= 0 || h <= 0) return nullptr;
    const double ds = deviceScale > 1.0 ? deviceScale : 1.0;
    // Part name, glyph name, glyph colour and glyph rectangle are not compared: a caller that
    // changes one of them with the same cache has to call ResetPaintCache first.
    const bool current = cache.Valid && cache.Width == w && cache.Height == h &&
                         cache.State == state && cache.Backdrop == backdrop &&
                         cache.DeviceScale == ds && cache.Generation == ThemeGeneration();
    if (!current) {
        const auto px = [ds](int n) { return RoundHalfEven(n * ds); };
        const int pw = px(w), ph = px(h);
        // The part's corners, borders and radii follow ScalePx: at the
        // combined scale while this image is composed.
        TSkinTheme& theme = CurrentTheme();
        const double factor = theme.ScaleFactor;
        theme.ScaleFactor = factor * ds;
        TWorkImage img = NewSolidImage(pw, ph, backdrop);
        if (!partName.empty()) theme.DrawPart(img, Rect(0, 0, pw, ph), partName, state);
        if (!glyphName.empty())
            theme.DrawGlyph(img,
                            Rect(px(glyphRect.Left), px(glyphRect.Top), px(glyphRect.Right),
                                 px(glyphRect.Bottom)),
                            glyphName, glyphColor);
        // The theme is shared, so the factor goes back at once; raised from 1 to 2 and left there,
        // it would make the next composition at device scale 2 use 4.
        theme.ScaleFactor = factor;
        LoadBitmap(cache.Bitmap, img);
        // Set after LoadBitmap, which may have replaced the bitmap with a new one.
        cache.Bitmap.SetDeviceScale(ds);
        cache.Width = w;
        cache.Height = h;
        cache.State = state;
        cache.Backdrop = backdrop;
        cache.DeviceScale = ds;
        cache.Generation = ThemeGeneration();
        cache.Valid = true;
    }
    // The pointer leads into the cache, so a later composition or a reset changes what it points
    // at.
    return &cache.Bitmap;
}

void PaintCached(ui::Canvas& canvas, int w, int h, TSkinPaintCache& cache, TColor backdrop,
                 std::string_view partName, TSkinState state, std::string_view glyphName,
                 TColor glyphColor, const TRect& glyphRect) {
    if (const ui::Image* bitmap = ComposeCached(w, h, cache, backdrop, partName, state, glyphName,
                                                glyphColor, glyphRect, canvas.DeviceScale()))
        canvas.Draw(0, 0, *bitmap);
}

void DrawIntfImage(ui::Canvas& canvas, int x, int y, const TWorkImage& img) {
    if (img.Width() <= 0 || img.Height() <= 0) return;
    if (Opaque(img)) {
        canvas.DrawBgra(x, y, img.Data(), img.Width(), img.Height(), img.Stride());
        return;
    }
    // Premultiplying goes to a copy, leaving img unchanged; buf ends with this call, so DrawBgra
    // must be done with it on return.
    std::vector<std::uint8_t> buf(std::size_t(img.Stride()) * img.Height());
    CopyPremultiplied(img, buf.data(), img.Stride());
    canvas.DrawBgra(x, y, buf.data(), img.Width(), img.Height(), img.Stride());
}

// compose gets an image in device pixels and has to convert its logical sizes with ds itself; with
// a theme loaded, it runs under the raised factor.
void DrawComposed(ui::Canvas& canvas, int x, int y, int w, int h, TColor backdrop,
                  const std::function<void(TWorkImage& img, double ds)>& compose) {
    if (w <= 0 || h <= 0) return;
    const double ds = std::max(canvas.DeviceScale(), 1.0);
    TWorkImage img = NewSolidImage(DevicePx(w, ds), DevicePx(h, ds), backdrop);
    if (ThemeLoaded()) {
        TSkinTheme& theme = CurrentTheme();
        const double factor = theme.ScaleFactor;
        theme.ScaleFactor = factor * ds;
        compose(img, ds);
        theme.ScaleFactor = factor;
    } else {
        compose(img, ds);
    }
    ui::Image bitmap;
    LoadBitmap(bitmap, img);
    bitmap.SetDeviceScale(ds);
    canvas.Draw(x, y, bitmap);
}

}  // namespace skin
