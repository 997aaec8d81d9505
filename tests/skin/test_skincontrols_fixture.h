// Helpers for the skin control tests: the shipped theme with its fonts, and
// painting a control's Paint into an image to read its pixels.
#pragma once

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "skin/skinengine.h"
#include "support/shippedtheme.h"
#include "test_theme_fixture.h"
#include "ui/application.h"
#include "ui/canvas.h"
#include "ui/native.h"

namespace sctest {

using vxtest::ShippedTheme;
using vxtest::ShippedThemeDir;

// Pixels painted into an image surface.
class Shot {
public:
    Shot(int w, int h, skin::TColor fill = 0x000000)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)) {
        cairo_t* cr = cairo_create(surface_);
        cairo_set_source_rgb(cr, skin::Red(fill) / 255.0, skin::Green(fill) / 255.0,
                             skin::Blue(fill) / 255.0);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    ~Shot() { cairo_surface_destroy(surface_); }
    Shot(const Shot&) = delete;
    Shot& operator=(const Shot&) = delete;

    // Runs fn with a canvas on the image.
    void Paint(const std::function<void(ui::Canvas&)>& fn) {
        cairo_t* cr = cairo_create(surface_);
        {
            std::unique_ptr<ui::Canvas> canvas = ui::MakeCanvas(cr);
            fn(*canvas);
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface_);
    }

    // Drawing units per picture pixel, as a window at that device scale has.
    void SetDeviceScale(double scale) { cairo_surface_set_device_scale(surface_, scale, scale); }
    int Width() const { return cairo_image_surface_get_width(surface_); }
    int Height() const { return cairo_image_surface_get_height(surface_); }
    // The RGB at x, y (red in the low byte).
    skin::TColor At(int x, int y) const {
        const unsigned char* d = cairo_image_surface_get_data(surface_);
        const int stride = cairo_image_surface_get_stride(surface_);
        const std::uint32_t p =
            *reinterpret_cast<const std::uint32_t*>(d + std::size_t(y) * stride + x * 4);
        return skin::RGBToColor((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    // Whether every pixel of the rectangle satisfies pred.
    bool All(const skin::TRect& r, const std::function<bool(skin::TColor)>& pred) const {
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x)
                if (!pred(At(x, y))) return false;
        return true;
    }
    bool Any(const skin::TRect& r, const std::function<bool(skin::TColor)>& pred) const {
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x)
                if (pred(At(x, y))) return true;
        return false;
    }
    bool SameAs(const Shot& o) const {
        if (Width() != o.Width() || Height() != o.Height()) return false;
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x)
                if (At(x, y) != o.At(x, y)) return false;
        return true;
    }
    bool SavePng(const std::string& path) const {
        return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
    }

private:
    cairo_surface_t* surface_;
};

// GTK up (the tests run under Xvfb); skips the test without a display.
#define SC_REQUIRE_GUI()                                                     \
    do {                                                                     \
        if (!ui::App().Initialize()) GTEST_SKIP() << "no display available"; \
    } while (0)

}  // namespace sctest
