/*
 * Keeps the pixels in a Cairo ARGB32 surface and fills it from raw BGRA rows or from pictures
 * decoded by GdkPixbuf. A decoded pixbuf is painted onto a fresh surface and then released, and a
 * failed decode ends as a 0 x 0 image, so callers test Empty() instead of catching an error. A
 * moved-from image gets a new empty surface, which lets the methods use the surface without a null
 * check. The canvas and direct pixel access share that surface, so reads flush pending drawing
 * first and writes have to be reported with Changed().
 */
#include "ui/image.h"

#include <gdk/gdk.h>

#include <cstring>

#include "ui/canvas.h"
#include "ui/imagelimit.h"
#include "ui/native.h"

namespace ui {

struct Image::Impl {
    cairo_surface_t* surface = nullptr;
    std::unique_ptr<Canvas> canvas;
    ~Impl() {
        // Dropped by hand because members are destroyed only after this body, and the canvas
        // should let go of the surface before the image does.
        canvas.reset();
        if (surface) cairo_surface_destroy(surface);
    }
};

namespace {

std::unique_ptr<Image::Impl> NewImpl(int width, int height) {
    auto impl = std::make_unique<Image::Impl>();
    // A negative size becomes 0, since Cairo answers one with an error surface.
    impl->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width < 0 ? 0 : width,
                                               height < 0 ? 0 : height);
    return impl;
}

// Borrows the pixbuf: the callers release their own reference afterwards. Painting also turns its
// straight alpha into the premultiplied form the surface holds.
Image FromPixbuf(GdkPixbuf* pixbuf) {
    if (!pixbuf) return Image();
    Image img(gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf));
    cairo_t* cr = cairo_create(NativeSurface(img));
    gdk_cairo_set_source_pixbuf(cr, pixbuf, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return img;
}

}  // namespace

Image::Image() : impl_(NewImpl(0, 0)) {}
Image::Image(int width, int height) : impl_(NewImpl(width, height)) {}
Image::~Image() = default;
Image::Image(Image&& other) noexcept : impl_(std::move(other.impl_)) {
    other.impl_ = NewImpl(0, 0);
}
Image& Image::operator=(Image&& other) noexcept {
    if (this != &other) {
        impl_ = std::move(other.impl_);
        other.impl_ = NewImpl(0, 0);
    }
    return *this;
}

void Image::SetDeviceScale(double scale) {
    // Zero or less keeps the former scale, because Cairo needs one it can invert.
    if (scale > 0) cairo_surface_set_device_scale(impl_->surface, scale, scale);
}

double Image::DeviceScale() const {
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(impl_->surface, &sx, &sy);
    // Both axes are set alike, so one stands for both.
    return sx;
}

Image Image::FromBgra(const std::uint8_t* pixels, int width, int height, int stride) {
    Image img(width, height);
    if (!pixels || img.Empty()) return img;
    std::uint8_t* dst = img.Data();
    const int rowBytes = width * 4;
    // Copied row by row because the two strides may differ: at width 3 with a source stride of 16,
    // 12 bytes are taken and 4 skipped.
    for (int y = 0; y < height; ++y)
        std::memcpy(dst + y * img.Stride(), pixels + static_cast<std::size_t>(y) * stride,
                    rowBytes);
    img.Changed();
    return img;
}

Image Image::FromEncoded(std::string_view bytes) {
    if (bytes.empty()) return Image();
    GdkPixbuf* pixbuf = DecodeImageBytes(bytes).pixbuf;
    Image img = FromPixbuf(pixbuf);
    if (pixbuf) g_object_unref(pixbuf);
    return img;
}

Image Image::FromFile(const std::string& path) {
    GdkPixbuf* pixbuf = DecodeImageFile(path).pixbuf;
    Image img = FromPixbuf(pixbuf);
    if (pixbuf) g_object_unref(pixbuf);
    return img;
}

bool Image::FileImageSize(const std::string& path, int& width, int& height) {
    // Cleared first, so a file of unknown format leaves 0 x 0 behind.
    width = height = 0;
    return gdk_pixbuf_get_file_info(path.c_str(), &width, &height) && width > 0 && height > 0;
}

Image Image::FromFileAtSize(const std::string& path, int width, int height) {
    GError* error = nullptr;
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_file_at_scale(path.c_str(), width, height, FALSE, &error);
    if (error) g_error_free(error);
    Image img = FromPixbuf(pixbuf);
    if (pixbuf) g_object_unref(pixbuf);
    return img;
}

Image Image::Clone() const {
    // Only pixels are carried over; the copy starts with device scale 1 and no canvas.
    return FromBgra(Data(), Width(), Height(), Stride());
}

bool Image::Empty() const {
    return Width() <= 0 || Height() <= 0;
}
int Image::Width() const {
    return cairo_image_surface_get_width(impl_->surface);
}
int Image::Height() const {
    return cairo_image_surface_get_height(impl_->surface);
}
int Image::Stride() const {
    return cairo_image_surface_get_stride(impl_->surface);
}

std::uint8_t* Image::Data() {
    cairo_surface_flush(impl_->surface);
    return cairo_image_surface_get_data(impl_->surface);
}
const std::uint8_t* Image::Data() const {
    cairo_surface_flush(impl_->surface);
    return cairo_image_surface_get_data(impl_->surface);
}
void Image::Changed() {
    cairo_surface_mark_dirty(impl_->surface);
}

Canvas& Image::GetCanvas() {
    if (!impl_->canvas) {
        cairo_t* cr = cairo_create(impl_->surface);
        impl_->canvas = MakeCanvas(cr);
        // Our reference to the context ends here, so the canvas lives by its own.
        cairo_destroy(cr);
    }
    return *impl_->canvas;
}

bool Image::SavePng(const std::string& path) const {
    // An empty image fails before the file is touched.
    if (Empty()) return false;
    cairo_surface_flush(impl_->surface);
    return cairo_surface_write_to_png(impl_->surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// The surface stays the image's: no reference is added, so callers must not destroy it.
cairo_surface_t* NativeSurface(const Image& image) {
    return image.GetImpl()->surface;
}

}  // namespace ui
