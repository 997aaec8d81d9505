#include "ui/imagelimit.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace ui {

namespace {

// The start goes in small pieces: the loader announces the size as soon as
// it has read the header (it gathers a few kilobytes first to tell the
// format), and a refused image must not get much more, because the loader
// still decodes the rows of what it was given before it gives up.
constexpr std::size_t kStartBytes = 8 * 1024;
constexpr std::size_t kStartPiece = 512;
constexpr std::size_t kPiece = 16 * 1024;

class TLimitedLoader {
public:
    TLimitedLoader() : loader_(gdk_pixbuf_loader_new()) {
        g_signal_connect(loader_, "size-prepared", G_CALLBACK(SizePrepared), this);
    }
    ~TLimitedLoader() {
        if (!closed_) gdk_pixbuf_loader_close(loader_, nullptr);
        g_object_unref(loader_);
    }
    TLimitedLoader(const TLimitedLoader&) = delete;
    TLimitedLoader& operator=(const TLimitedLoader&) = delete;

    // False when the loader failed or refused the image: stop feeding.
    bool Feed(const void* data, std::size_t size) {
        const auto* p = static_cast<const guchar*>(data);
        while (size > 0 && ok_ && !result_.tooLarge) {
            const std::size_t piece = fed_ < kStartBytes ? kStartPiece : kPiece;
            const std::size_t n = size < piece ? size : piece;
            fed_ += n;
            GError* err = nullptr;
            if (!gdk_pixbuf_loader_write(loader_, p, n, &err)) Fail(err);
            p += n;
            size -= n;
        }
        return ok_ && !result_.tooLarge;
    }

    void Fail(const std::string& text) {
        if (ok_) result_.error = text;
        ok_ = false;
    }

    TDecodedImage Finish() {
        GError* err = nullptr;
        closed_ = true;
        const bool closedOk = gdk_pixbuf_loader_close(loader_, &err);
        if (!closedOk)
            Fail(err);
        else if (err)
            g_error_free(err);
        if (result_.tooLarge) {
            result_.error = ImageTooLargeText(result_.width, result_.height);
            return result_;
        }
        GdkPixbuf* pb = ok_ ? gdk_pixbuf_loader_get_pixbuf(loader_) : nullptr;
        if (!pb) {
            if (ok_) result_.error = "cannot read image";
            return result_;
        }
        // A loader that never announced its size is checked afterwards.
        result_.width = gdk_pixbuf_get_width(pb);
        result_.height = gdk_pixbuf_get_height(pb);
        if (!ImagePixelsAllowed(result_.width, result_.height)) {
            result_.tooLarge = true;
            result_.error = ImageTooLargeText(result_.width, result_.height);
            return result_;
        }
        result_.pixbuf = GDK_PIXBUF(g_object_ref(pb));
        return result_;
    }

private:
    static void SizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer self) {
        auto* me = static_cast<TLimitedLoader*>(self);
        me->result_.width = width;
        me->result_.height = height;
        if (ImagePixelsAllowed(width, height)) return;
        me->result_.tooLarge = true;
        // A size of zero makes the loader stop before it allocates the pixels.
        gdk_pixbuf_loader_set_size(loader, 0, 0);
    }

    void Fail(GError* err) {
        Fail(std::string(err && err->message ? err->message : "cannot read image"));
        if (err) g_error_free(err);
    }

    GdkPixbufLoader* loader_;
    TDecodedImage result_;
    std::size_t fed_ = 0;
    bool ok_ = true;
    bool closed_ = false;
};

}  // namespace

bool ImagePixelsAllowed(int width, int height) {
    return width > 0 && height > 0 &&
           static_cast<std::int64_t>(width) * static_cast<std::int64_t>(height) <= kMaxImagePixels;
}

std::string ImageTooLargeText(int width, int height) {
    return "Изображението е твърде голямо: " + std::to_string(width) + "×" +
           std::to_string(height) + " точки (най-много " +
           std::to_string(kMaxImagePixels / 1'000'000) + " мегапиксела).";
}

TDecodedImage DecodeImageBytes(std::string_view bytes) {
    TLimitedLoader loader;
    if (bytes.empty()) loader.Fail("empty image");
    loader.Feed(bytes.data(), bytes.size());
    return loader.Finish();
}

TDecodedImage DecodeImageFile(const std::string& path) {
    TLimitedLoader loader;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        loader.Fail(path + ": " + std::strerror(errno));
        return loader.Finish();
    }
    std::vector<char> buf(64 * 1024);
    bool any = false;
    for (;;) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            loader.Fail(path + ": " + std::strerror(errno));
            break;
        }
        if (n == 0) break;
        any = true;
        if (!loader.Feed(buf.data(), static_cast<std::size_t>(n))) break;
    }
    ::close(fd);
    if (!any) loader.Fail(path + ": empty image");
    return loader.Finish();
}

}  // namespace ui
