// The working image, theme image decoding, solid fills, nearest-neighbour blits
// and the part modes.
#include "skin/skinimage.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <stdexcept>

#include "skin/pixelops.h"
#include "ui/imagelimit.h"

namespace skin {

using detail::BlendOver;
using detail::ClampInt;
using detail::ClipSpan;

// Negative sizes count as 0. The buffer holds four bytes per pixel and starts zeroed, which is
// transparent black.
TWorkImage::TWorkImage(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      data_(std::size_t(width_) * height_ * 4, 0) {}

// Bytes are stored as blue, green, red, alpha. Multiplying by 257 spreads 0..255 over the full
// 16-bit range: 255 becomes 65535 and 128 becomes 32896.
TFPColor TWorkImage::Pixel(int x, int y) const {
    if (!Contains(x, y)) return TFPColor{};
    const std::uint8_t* p = PixelAddr(x, y);
    return TFPColor{static_cast<std::uint16_t>(p[2] * 257), static_cast<std::uint16_t>(p[1] * 257),
                    static_cast<std::uint16_t>(p[0] * 257), static_cast<std::uint16_t>(p[3] * 257)};
}

// Keeps the high byte of each channel, which exactly undoes the widening in Pixel: 32896 >> 8 is
// 128 again. The pixel is replaced, not blended, and a position outside the image is ignored.
void TWorkImage::SetPixel(int x, int y, const TFPColor& c) {
    if (!Contains(x, y)) return;
    std::uint8_t* p = PixelAddr(x, y);
    p[0] = static_cast<std::uint8_t>(c.blue >> 8);
    p[1] = static_cast<std::uint8_t>(c.green >> 8);
    p[2] = static_cast<std::uint8_t>(c.red >> 8);
    p[3] = static_cast<std::uint8_t>(c.alpha >> 8);
}

// Alpha is dropped, and a position outside the image reads as black, so the result alone cannot
// tell the two apart.
TColor TWorkImage::PixelColor(int x, int y) const {
    if (!Contains(x, y)) return clBlack;
    const std::uint8_t* p = PixelAddr(x, y);
    return RGBToColor(p[2], p[1], p[0]);
}

TSkinImage::TSkinImage(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(std::size_t(width_) * height_) {}

// Decodes the file and widens its pixels to 16 bits per channel. Throws std::runtime_error with
// the file name when decoding fails or the layout is not 8-bit RGB or RGBA.
TSkinImage::TSkinImage(const std::string& fileName) {
    const ui::TDecodedImage decoded = ui::DecodeImageFile(fileName);
    GdkPixbuf* pb = decoded.pixbuf;
    if (!pb) throw std::runtime_error(fileName + ": " + decoded.error);
    const int channels = gdk_pixbuf_get_n_channels(pb);
    const bool hasAlpha = gdk_pixbuf_get_has_alpha(pb);
    // The copy loop reads s[0] to s[2], and s[3] when there is alpha, so the channel count must
    // cover those bytes.
    if (gdk_pixbuf_get_colorspace(pb) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(pb) != 8 || channels < (hasAlpha ? 4 : 3)) {
        g_object_unref(pb);
        throw std::runtime_error(fileName + ": unsupported pixel format");
    }
    width_ = gdk_pixbuf_get_width(pb);
    height_ = gdk_pixbuf_get_height(pb);
    // Rows may be padded, so each row start comes from the stride rather than width * channels.
    const int stride = gdk_pixbuf_get_rowstride(pb);
    const guchar* base = gdk_pixbuf_read_pixels(pb);
    pixels_.resize(std::size_t(width_) * height_);
    for (int y = 0; y < height_; ++y) {
        const guchar* s = base + std::size_t(y) * stride;
        TFPColor* d = pixels_.data() + std::size_t(y) * width_;
        for (int x = 0; x < width_; ++x, s += channels) {
            d[x] = TFPColor{static_cast<std::uint16_t>(s[0] * 257),
                            static_cast<std::uint16_t>(s[1] * 257),
                            static_cast<std::uint16_t>(s[2] * 257),
                            static_cast<std::uint16_t>(hasAlpha ? s[3] * 257 : 65535)};
        }
    }
    g_object_unref(pb);
}

// Sizes below 1 are raised to 1, so the result has at least one pixel.
TWorkImage NewSolidImage(int width, int height, TColor color) {
    TWorkImage img(std::max(width, 1), std::max(height, 1));
    FillSolid(img, Rect(0, 0, img.Width(), img.Height()), color);
    return img;
}

// Overwrites the part of r inside the image with opaque pixels; nothing is blended with what was
// there.
void FillSolid(TWorkImage& img, const TRect& r, TColor color) {
    const auto xs = ClipSpan(r.Left, r.Right, img.Width());
    const auto ys = ClipSpan(r.Top, r.Bottom, img.Height());
    if (xs.From >= xs.To || ys.From >= ys.To) return;
    const TColor rgb = ColorToRGB(color);
    const std::uint8_t px[4] = {static_cast<std::uint8_t>(Blue(rgb)),
                                static_cast<std::uint8_t>(Green(rgb)),
                                static_cast<std::uint8_t>(Red(rgb)), 255};
    for (int y = ys.From; y < ys.To; ++y) {
        std::uint8_t* p = img.PixelAddr(xs.From, y);
        for (int x = xs.From; x < xs.To; ++x, p += 4) std::copy(px, px + 4, p);
    }
}

namespace {

// k * num / den without overflow: k and num may each be close to 2^32.
std::int64_t MulDiv(std::int64_t k, std::int64_t num, std::int64_t den) {
    return static_cast<std::int64_t>(static_cast<__int128>(k) * num / den);
}

}  // namespace

// Scales the source rectangle s onto d by picking one source pixel for each visible destination
// pixel, then blends it by its alpha. Empty or inverted rectangles draw nothing, which
// NineSliceCells relies on for cells without area.
void BlitNearest(TWorkImage& dst, const TRect& d, const TSkinImage& src, const TRect& s) {
    const std::int64_t dw = std::int64_t(d.Right) - d.Left, dh = std::int64_t(d.Bottom) - d.Top;
    const std::int64_t sw = std::int64_t(s.Right) - s.Left, sh = std::int64_t(s.Bottom) - s.Top;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
    // The clamps below need an upper bound of at least 0.
    if (src.Width() <= 0 || src.Height() <= 0) return;
    const auto xs = ClipSpan(d.Left, d.Right, dst.Width());
    const auto ys = ClipSpan(d.Top, d.Bottom, dst.Height());
    if (xs.From >= xs.To || ys.From >= ys.To) return;

    // Source column of every destination column, computed once per blit.
    thread_local std::vector<int> columns;
    // Being thread_local, the vector keeps its capacity between blits, which spares an allocation
    // for each nine-slice cell or tile.
    columns.resize(std::size_t(xs.To - xs.From));
    for (int x = xs.From; x < xs.To; ++x) {
        // Measured from the unclipped left edge, so clipping hides columns without shifting the
        // picture. Two source columns over five destination columns give 0, 0, 0, 1, 1.
        const std::int64_t sx = s.Left + MulDiv(x - std::int64_t(d.Left), sw, dw);
        // When s reaches past the source, the nearest edge pixel is repeated.
        columns[x - xs.From] = static_cast<int>(std::clamp<std::int64_t>(sx, 0, src.Width() - 1));
    }
    for (int y = ys.From; y < ys.To; ++y) {
        const std::int64_t sy = s.Top + MulDiv(y - std::int64_t(d.Top), sh, dh);
        const TFPColor* row =
            src.Row(static_cast<int>(std::clamp<std::int64_t>(sy, 0, src.Height() - 1)));
        std::uint8_t* p = dst.PixelAddr(xs.From, y);
        for (int i = 0; i < xs.To - xs.From; ++i, p += 4) {
            const TFPColor& c = row[columns[i]];
            BlendOver(p, c.red, c.green, c.blue, c.alpha);
        }
    }
}

// Margins are in the order left, top, right, bottom. The factor scales only the destination
// corners; source cuts stay in source pixels. With r 100 wide, side margins of 6 and a factor of
// 1.5, the destination columns are 9, 82 and 9 wide.
std::array<TSliceCell, 9> NineSliceCells(const TRect& r, int srcWidth, int srcHeight,
                                         const TMargins& m, double factor) {
    const std::int64_t dw = std::int64_t(r.Right) - r.Left, dh = std::int64_t(r.Bottom) - r.Top;
    std::int64_t dl = RoundHalfEven(m[0] * factor), dt = RoundHalfEven(m[1] * factor);
    std::int64_t dr = RoundHalfEven(m[2] * factor), db = RoundHalfEven(m[3] * factor);
    // Corners that do not fit share the rect between them.
    if (dw < dl + dr) {
        // For dw = 15 with both corners 10 wide, the left gets 7 and the right 8. They fill the
        // width exactly and the middle column becomes empty.
        dl = dw / 2;
        dr = dw - dl;
    }
    if (dh < dt + db) {
        dt = dh / 2;
        db = dh - dt;
    }
    // Four cut lines per axis bound three cells, so neighbours share an edge with no gap or
    // overlap. If the margins exceed the source size, the middle span is inverted and is not
    // drawn.
    const std::int64_t sx[4] = {0, m[0], std::int64_t(srcWidth) - m[2], srcWidth};
    const std::int64_t sy[4] = {0, m[1], std::int64_t(srcHeight) - m[3], srcHeight};
    const std::int64_t dx[4] = {r.Left, r.Left + dl, r.Right - dr, r.Right};
    const std::int64_t dy[4] = {r.Top, r.Top + dt, r.Bottom - db, r.Bottom};
    auto cell = [&](int col, int row) {
        return TSliceCell{Rect(ClampInt(sx[col]), ClampInt(sy[row]), ClampInt(sx[col + 1]),
                               ClampInt(sy[row + 1])),
                          Rect(ClampInt(dx[col]), ClampInt(dy[row]), ClampInt(dx[col + 1]),
                               ClampInt(dy[row + 1]))};
    };
    // Corners first, then top, bottom, left and right edges, then the centre.
    return {cell(0, 0), cell(2, 0), cell(0, 2), cell(2, 2), cell(1, 0),
            cell(1, 2), cell(0, 1), cell(2, 1), cell(1, 1)};
}

namespace {

// First tile origin from `start` in steps of `step` whose tile can reach
// coordinate 0, so tiles wholly left of or above the image are skipped.
std::int64_t FirstTile(std::int64_t start, std::int64_t step) {
    // For start -25 and step 10 the result is -5, the tile that covers 0. Moving by whole steps
    // keeps the pattern's phase. The step must be positive, which DrawImage checks beforehand.
    if (start >= 0) return start;
    return start + ((-start) / step) * step;
}

}  // namespace

// Draws src into r by mode, through BlitNearest in each case. Margins and factor matter only for
// NineSlice.
void DrawImage(TWorkImage& dst, const TRect& r, const TSkinImage& src, TSkinMode mode,
               const TMargins& margins, double factor) {
    const std::int64_t dw = std::int64_t(r.Right) - r.Left, dh = std::int64_t(r.Bottom) - r.Top;
    const int W = src.Width(), H = src.Height();
    if (dw <= 0 || dh <= 0 || W <= 0 || H <= 0) return;
    const TRect whole = Rect(0, 0, W, H);
    // Tiles never need to go past the image's right or bottom edge.
    const std::int64_t right = std::min<std::int64_t>(r.Right, dst.Width());
    const std::int64_t bottom = std::min<std::int64_t>(r.Bottom, dst.Height());

    switch (mode) {
        // With an image at hand, Solid is drawn like Stretch.
        case TSkinMode::Solid:
        case TSkinMode::Stretch:
            BlitNearest(dst, r, src, whole);
            break;
        case TSkinMode::NineSlice:
            for (const TSliceCell& c : NineSliceCells(r, W, H, margins, factor))
                BlitNearest(dst, c.Dst, src, c.Src);
            break;
        case TSkinMode::Tile:
            for (std::int64_t y = FirstTile(r.Top, H); y < bottom; y += H) {
                // The last tile is cut at the edge of r, and its source rectangle by the same
                // amount, so it is not squeezed: a 16-pixel tile over 40 pixels gives 16, 16 and
                // 8.
                const std::int64_t th = std::min<std::int64_t>(H, r.Bottom - y);
                for (std::int64_t x = FirstTile(r.Left, W); x < right; x += W) {
                    const std::int64_t tw = std::min<std::int64_t>(W, r.Right - x);
                    BlitNearest(dst, Rect(int(x), int(y), int(x + tw), int(y + th)), src,
                                Rect(0, 0, int(tw), int(th)));
                }
            }
            break;
        case TSkinMode::TileH:
            // Repeats across only; the full source height is stretched to the height of r.
            for (std::int64_t x = FirstTile(r.Left, W); x < right; x += W) {
                const std::int64_t tw = std::min<std::int64_t>(W, r.Right - x);
                BlitNearest(dst, Rect(int(x), r.Top, int(x + tw), r.Bottom), src,
                            Rect(0, 0, int(tw), H));
            }
            break;
        case TSkinMode::TileV:
            // Repeats downwards only; the full source width is stretched to the width of r.
            for (std::int64_t y = FirstTile(r.Top, H); y < bottom; y += H) {
                const std::int64_t th = std::min<std::int64_t>(H, r.Bottom - y);
                BlitNearest(dst, Rect(r.Left, int(y), r.Right, int(y + th)), src,
                            Rect(0, 0, W, int(th)));
            }
            break;
        case TSkinMode::Center: {
            // Drawn unscaled. An image larger than r overhangs it on both sides and is clipped
            // only by dst: 15 pixels in a width of 10 start at offset -2.
            const std::int64_t x = r.Left + (dw - W) / 2, y = r.Top + (dh - H) / 2;
            // Checked in 64 bits, before the coordinates are narrowed to int.
            if (x >= dst.Width() || y >= dst.Height() || x + W <= 0 || y + H <= 0) break;
            BlitNearest(dst, Rect(int(x), int(y), int(x + W), int(y + H)), src, whole);
            break;
        }
    }
}

}  // namespace skin
