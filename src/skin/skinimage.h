// Images of the skin engine and the pixel routines that compose control images.
//
// A control composes its look in a TWorkImage (32-bit BGRA, always opaque) from
// TSkinImage sources (decoded theme images, 16 bits per channel). Pixels are read
// and written through TFPColor, 16 bits per channel; an 8-bit value v is v * 257.
// Every routine clips to the destination image: no rectangle, however placed,
// writes outside it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "skin/skintypes.h"

namespace skin {

struct TFPColor {
    std::uint16_t red = 0, green = 0, blue = 0, alpha = 0;
    friend constexpr bool operator==(const TFPColor&, const TFPColor&) = default;
};

// The colour's RGB (clNone gives white) as an opaque 16-bit colour.
constexpr TFPColor FPColor(TColor c) {
    TColor rgb = ColorToRGB(c);
    return TFPColor{static_cast<std::uint16_t>(Red(rgb) * 257),
                    static_cast<std::uint16_t>(Green(rgb) * 257),
                    static_cast<std::uint16_t>(Blue(rgb) * 257), 65535};
}

// The working image: width x height pixels, 4 bytes each in the order blue,
// green, red, alpha, rows packed (stride = 4 * width).
class TWorkImage {
public:
    TWorkImage() = default;
    TWorkImage(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Stride() const { return width_ * 4; }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    std::uint8_t* Data() { return data_.data(); }
    const std::uint8_t* Data() const { return data_.data(); }
    std::uint8_t* PixelAddr(int x, int y) {
        return data_.data() + (std::size_t(y) * width_ + x) * 4;
    }
    const std::uint8_t* PixelAddr(int x, int y) const {
        return data_.data() + (std::size_t(y) * width_ + x) * 4;
    }

    // 16-bit access; a write keeps the high byte of each channel. Outside the
    // image a read gives zero (black, transparent) and a write does nothing.
    TFPColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, const TFPColor& c);
    // The pixel's RGB as a colour value (red in the low byte).
    TColor PixelColor(int x, int y) const;

private:
    int width_ = 0, height_ = 0;
    std::vector<std::uint8_t> data_;
};

// A decoded theme image, RGBA with 16 bits per channel.
class TSkinImage {
public:
    // Decodes the file (PNG, JPEG, GIF, BMP, ... as the image loaders allow);
    // throws std::runtime_error when it cannot be read or decoded.
    explicit TSkinImage(const std::string& fileName);
    // A fully transparent image, to be filled with SetPixel.
    TSkinImage(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    // Outside the image a read gives transparent black and a write does nothing.
    TFPColor Pixel(int x, int y) const {
        return Contains(x, y) ? pixels_[std::size_t(y) * width_ + x] : TFPColor{};
    }
    void SetPixel(int x, int y, const TFPColor& c) {
        if (Contains(x, y)) pixels_[std::size_t(y) * width_ + x] = c;
    }
    const TFPColor* Row(int y) const { return pixels_.data() + std::size_t(y) * width_; }

private:
    int width_ = 0, height_ = 0;
    std::vector<TFPColor> pixels_;
};

using TMargins = std::array<int, 4>;  // left, top, right, bottom

// An image of the size (each side at least 1) filled with the colour, opaque.
TWorkImage NewSolidImage(int width, int height, TColor color);

// Overwrites the pixels of r that lie inside the image with the colour, opaque.
void FillSolid(TWorkImage& img, const TRect& r, TColor color);

// Scales the source rectangle onto the destination rectangle, nearest neighbour,
// blending by the source alpha.
void BlitNearest(TWorkImage& dst, const TRect& dstRect, const TSkinImage& src,
                 const TRect& srcRect);

// Draws a part image into r in one of the part modes; margins are the nine-slice
// margins in source pixels, factor the scale factor of the nine-slice corners.
void DrawImage(TWorkImage& dst, const TRect& r, const TSkinImage& src, TSkinMode mode,
               const TMargins& margins, double factor);

// One cell of a nine-slice: the source cell and where it goes.
struct TSliceCell {
    TRect Src, Dst;
};
// The nine cells in drawing order: four corners (top-left, top-right, bottom-left,
// bottom-right), top, bottom, left and right edges, centre.
std::array<TSliceCell, 9> NineSliceCells(const TRect& r, int srcWidth, int srcHeight,
                                         const TMargins& margins, double factor);

// An anti-aliased rounded rectangle: the border colour in a band of the scaled
// border width along the edge, the bg colour inside. Radius and border width are
// design pixels (scaled with ScalePx).
void DrawRoundRect(TWorkImage& dst, const TRect& r, int radius, int borderWidth, TColor bg,
                   TColor border, bool hasBorder);

// The source's alpha channel scaled bilinearly into r, painted in one colour.
void TintGlyph(TWorkImage& dst, const TRect& r, const TSkinImage& src, TColor color);

// The whole source scaled into r with a premultiplied box filter, in its own colours.
void ResampleBox(TWorkImage& dst, const TRect& r, const TSkinImage& src);

// The scroll thumb capsule in an image of width x height, from thumbTop, thumbHeight
// pixels long, laid over the bg colour. scale is the image's pixels per logical
// pixel: the capsule keeps one logical pixel free on each side.
void DrawScrollThumb(TWorkImage& dst, int width, int height, int thumbTop, int thumbHeight,
                     bool hot, TColor bg, double scale = 1.0);

}  // namespace skin
