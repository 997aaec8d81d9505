// Helpers for the skin tests: temporary directories, fixture files and images.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "skin/skinimage.h"

namespace skintest {

class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vxskin-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

    // Writes a file below the directory, creating its folders.
    std::string Write(const std::string& rel, const std::string& content) const {
        const std::string p = *this / rel;
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }

private:
    std::string path_;
};

// Saves a width x height PNG whose pixel (x, y) is fn(x, y) as RGBA bytes.
inline void WritePng(const std::string& path, int w, int h,
                     const std::function<std::uint32_t(int, int)>& rgba) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h);
    guchar* base = gdk_pixbuf_get_pixels(pb);
    const int stride = gdk_pixbuf_get_rowstride(pb);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t c = rgba(x, y);
            guchar* p = base + y * stride + x * 4;
            p[0] = c >> 24;
            p[1] = (c >> 16) & 0xFF;
            p[2] = (c >> 8) & 0xFF;
            p[3] = c & 0xFF;
        }
    GError* err = nullptr;
    ASSERT_TRUE(gdk_pixbuf_save(pb, path.c_str(), "png", &err, nullptr)) << err->message;
    g_object_unref(pb);
}

// A skin image filled by fn(x, y).
inline skin::TSkinImage MakeImage(int w, int h, const std::function<skin::TFPColor(int, int)>& fn) {
    skin::TSkinImage img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.SetPixel(x, y, fn(x, y));
    return img;
}

// An opaque 16-bit colour from 8-bit channels.
constexpr skin::TFPColor Opaque(unsigned r, unsigned g, unsigned b) {
    return skin::TFPColor{std::uint16_t(r * 257), std::uint16_t(g * 257), std::uint16_t(b * 257),
                          65535};
}

// Points HOME at a fresh temporary directory for as long as the object lives.
class ScopedHome {
public:
    ScopedHome() : old_(getenv("HOME") ? getenv("HOME") : ""), had_(getenv("HOME") != nullptr) {
        setenv("HOME", dir_.Path().c_str(), 1);
    }
    ~ScopedHome() {
        if (had_)
            setenv("HOME", old_.c_str(), 1);
        else
            unsetenv("HOME");
    }
    const TempDir& Dir() const { return dir_; }

private:
    TempDir dir_;
    std::string old_;
    bool had_;
};

}  // namespace skintest
