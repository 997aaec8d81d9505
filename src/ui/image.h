// An off-screen 32-bit image: a Cairo image surface in our own wrapper.
//
// Pixels are 4 bytes each in memory order blue, green, red, alpha, with the
// colour premultiplied by alpha (opaque pixels need no care). Rows are
// Stride() bytes apart. After writing through Data(), call Changed() before
// drawing the image or using its canvas.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ui {

class Canvas;

class Image {
public:
    Image();                       // empty: 0 x 0
    Image(int width, int height);  // transparent black
    ~Image();
    Image(Image&& other) noexcept;
    Image& operator=(Image&& other) noexcept;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // A copy of BGRA pixels (premultiplied) rows stride bytes apart.
    static Image FromBgra(const std::uint8_t* pixels, int width, int height, int stride);
    // Decodes PNG, JPEG, GIF, BMP, ... bytes; an empty image when they do not
    // decode or hold more than kMaxImagePixels (ui/imagelimit.h).
    static Image FromEncoded(std::string_view bytes);
    static Image FromFile(const std::string& path);
    // A picture file's size in pixels, read without decoding it; false when
    // the file is not a picture the loaders know.
    static bool FileImageSize(const std::string& path, int& width, int& height);
    // Decodes a file straight at width x height (the loaders decode large
    // JPEGs at a fraction of their size); no pixel limit is checked here.
    static Image FromFileAtSize(const std::string& path, int width, int height);

    Image Clone() const;
    bool Empty() const;
    int Width() const;
    int Height() const;
    int Stride() const;
    std::uint8_t* Data();
    const std::uint8_t* Data() const;
    void Changed();

    // Pixels per drawing unit: an image composed at device resolution for a
    // canvas of device scale 2 has twice the pixels each way and is drawn at
    // half its pixel size (cairo_surface_set_device_scale). 1 unless set.
    void SetDeviceScale(double scale);
    double DeviceScale() const;

    // A canvas drawing onto this image (created on first use, kept).
    Canvas& GetCanvas();

    bool SavePng(const std::string& path) const;

    struct Impl;
    Impl* GetImpl() const { return impl_.get(); }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace ui
