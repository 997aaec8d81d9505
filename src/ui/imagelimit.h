// Decoding images with a size limit. The size comes from the image's header
// and an image past the limit is refused before any pixel is decoded, so a
// small file that claims 30000 x 30000 pixels costs neither memory nor time.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace ui {

// 100 megapixels: a 48-megapixel camera photo passes; 400 MB of pixels do not.
inline constexpr std::int64_t kMaxImagePixels = 100'000'000;

bool ImagePixelsAllowed(int width, int height);

// "Изображението е твърде голямо: 30000×30000 точки (най-много 100 мегапиксела)."
std::string ImageTooLargeText(int width, int height);

struct TDecodedImage {
    GdkPixbuf* pixbuf = nullptr;  // the caller owns it; null on failure
    bool tooLarge = false;        // refused by the limit (width and height say why)
    int width = 0, height = 0;    // as the header gives them, 0 when unknown
    std::string error;            // why pixbuf is null: the loader's text or ImageTooLargeText
};

// Decodes PNG, JPEG, GIF, BMP, ... bytes.
TDecodedImage DecodeImageBytes(std::string_view bytes);
// Decodes a file, read in pieces: reading stops as soon as the header refuses it.
TDecodedImage DecodeImageFile(const std::string& path);

}  // namespace ui
