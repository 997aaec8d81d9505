#include "skin/skinpaint.h"

#include "skin/skinengine.h"

namespace skin {

TSkinPaintCache::~TSkinPaintCache() {
    ResetPaintCache(*this);
}

void ResetPaintCache(TSkinPaintCache& cache) {
    if (cache.Bitmap) cairo_surface_destroy(cache.Bitmap);
    cache.Bitmap = nullptr;
    cache.Valid = false;
}

namespace {

// Copies BGRA pixels into a Cairo ARGB32 surface: a native-endian 0xAARRGGBB
// word per pixel with the colour premultiplied by alpha.
void CopyPixels(cairo_surface_t* surface, const TWorkImage& img) {
    cairo_surface_flush(surface);
    unsigned char* base = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < img.Height(); ++y) {
        const std::uint8_t* s = img.PixelAddr(0, y);
        auto* d = reinterpret_cast<std::uint32_t*>(base + std::size_t(y) * stride);
        for (int x = 0; x < img.Width(); ++x, s += 4) {
            const std::uint32_t a = s[3];
            std::uint32_t r = s[2], g = s[1], b = s[0];
            if (a != 255) {
                r = (r * a + 127) / 255;
                g = (g * a + 127) / 255;
                b = (b * a + 127) / 255;
            }
            d[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(surface);
}

}  // namespace

cairo_surface_t* NewSurfaceFromImage(const TWorkImage& img) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, img.Width(), img.Height());
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) CopyPixels(surface, img);
    return surface;
}

void LoadSurface(cairo_surface_t*& surface, const TWorkImage& img) {
    if (surface && (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
                    cairo_image_surface_get_width(surface) != img.Width() ||
                    cairo_image_surface_get_height(surface) != img.Height())) {
        cairo_surface_destroy(surface);
        surface = nullptr;
    }
    if (!surface) {
        surface = NewSurfaceFromImage(img);
        return;
    }
    CopyPixels(surface, img);
}

cairo_surface_t* ComposeCached(int w, int h, TSkinPaintCache& cache, TColor backdrop,
                               std::string_view partName, TSkinState state,
                               std::string_view glyphName, TColor glyphColor,
                               const TRect& glyphRect) {
    if (!Theme || w <= 0 || h <= 0) return nullptr;
    const bool current = cache.Valid && cache.Bitmap && cache.Width == w && cache.Height == h &&
                         cache.State == state && cache.Backdrop == backdrop;
    if (!current) {
        TWorkImage img = NewSolidImage(w, h, backdrop);
        if (!partName.empty()) Theme->DrawPart(img, Rect(0, 0, w, h), partName, state);
        if (!glyphName.empty()) Theme->DrawGlyph(img, glyphRect, glyphName, glyphColor);
        LoadSurface(cache.Bitmap, img);
        cache.Width = w;
        cache.Height = h;
        cache.State = state;
        cache.Backdrop = backdrop;
        cache.Valid = true;
    }
    return cache.Bitmap;
}

void PaintCached(cairo_t* cr, int w, int h, TSkinPaintCache& cache, TColor backdrop,
                 std::string_view partName, TSkinState state, std::string_view glyphName,
                 TColor glyphColor, const TRect& glyphRect) {
    cairo_surface_t* s =
        ComposeCached(w, h, cache, backdrop, partName, state, glyphName, glyphColor, glyphRect);
    if (!s || !cr) return;
    cairo_save(cr);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

void DrawIntfImage(cairo_t* cr, int x, int y, const TWorkImage& img) {
    if (!cr || img.Width() <= 0 || img.Height() <= 0) return;
    cairo_surface_t* s = NewSurfaceFromImage(img);
    cairo_save(cr);
    cairo_set_source_surface(cr, s, x, y);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(s);
}

}  // namespace skin
