// Vector shapes (rounded rectangles, the scroll thumb) and glyph scaling
// (bilinear tint, box-filter resample).
#include <cmath>

#include "skin/pixelops.h"
#include "skin/skinengine.h"
#include "skin/skinimage.h"

namespace skin {

using detail::BlendOver;
using detail::ClipSpan;

namespace {

// Rounding comes before the clamp, so a blend result slightly outside 0 to 255 cannot wrap in the
// byte cast. Ties go to the even value: 126.5 gives 126 and 127.5 gives 128.
inline std::uint8_t RoundChannel(double c) {
    return static_cast<std::uint8_t>(std::clamp(RoundHalfEven(c), 0, 255));
}

}  // namespace

// Computes for each pixel centre a signed distance d to the rounded outline, negative inside, and
// turns it into two coverages: a1 for the outer edge and a2 for the edge bw pixels further in.
// Touched pixels end up with alpha 255, and pixels outside the outline keep their old value.
void DrawRoundRect(TWorkImage& dst, const TRect& r, int radius, int borderWidth, TColor bg,
                   TColor border, bool hasBorder) {
    // Widened to 64 bits before subtracting, because Right - Left can overflow an int for extreme
    // coordinates.
    const std::int64_t w = std::int64_t(r.Right) - r.Left, h = std::int64_t(r.Bottom) - r.Top;
    if (w <= 0 || h <= 0) return;
    std::int64_t rad = ScalePx(radius);
    const int bw = hasBorder ? ScalePx(borderWidth) : 0;
    // A radius above half the shorter side would make the corner circles overlap, so a 20 by 10
    // rectangle with a scaled radius of 8 gets 5. The outer max turns a negative radius into
    // square corners.
    rad = std::max<std::int64_t>(std::min({rad, w / 2, h / 2}), 0);

    const float cx = r.Left + w * 0.5f, cy = r.Top + h * 0.5f;
    const float hw = w * 0.5f, hh = h * 0.5f, frad = float(rad);
    const TColor bgc = ColorToRGB(bg), bc = ColorToRGB(border);
    const double bgR = Red(bgc), bgG = Green(bgc), bgB = Blue(bgc);
    const double bR = Red(bc), bG = Green(bc), bB = Blue(bc);

    const std::uint8_t bgPixel[4] = {static_cast<std::uint8_t>(Blue(bgc)),
                                     static_cast<std::uint8_t>(Green(bgc)),
                                     static_cast<std::uint8_t>(Red(bgc)), 255};

    // Clipping narrows only the loops. The centre and half sizes still come from the full
    // rectangle, so a partly visible shape keeps its curve.
    const auto xs = ClipSpan(r.Left, r.Right, dst.Width());
    const auto ys = ClipSpan(r.Top, r.Bottom, dst.Height());
    for (int y = ys.From; y < ys.To; ++y) {
        const float qy = std::fabs(y + 0.5f - cy) - (hh - frad);
        std::uint8_t* row = dst.PixelAddr(0, y);
        // Draws pixel x; true when it lies wholly inside the inner edge (plain bg).
        auto pixel = [&](int x) {
            const float qx = std::fabs(x + 0.5f - cx) - (hw - frad);
            const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
            // When qx and qy are both positive the root is the distance to the corner circle's
            // centre; otherwise the larger of the two decides. In the top row away from the
            // corners, with rad 5, qy is 4.5 and qx negative, so d is 4.5 - 5 = -0.5 and a1
            // becomes 1.
            const float d = std::min(std::max(qx, qy), 0.0f) + std::sqrt(ox * ox + oy * oy) - frad;
            float a1 = 0.5f - d;
            if (a1 <= 0) return false;
            a1 = std::min(a1, 1.0f);
            // The inner edge is the same outline moved inward by bw. With bw 1, the outermost row
            // has d = -0.5 and a2 = 0, which is pure border; the next row has d = -1.5 and a2 = 1,
            // which is plain background.
            const float a2 = std::clamp(0.5f - (bw + d), 0.0f, 1.0f);
            if (a2 >= 1 && a1 >= 1) return true;
            // Border over the old pixel with the outer coverage, then bg with the inner one.
            std::uint8_t* p = row + std::size_t(x) * 4;
            // Pixels are stored blue, green, red, alpha. Both blends stay in double, so a channel
            // is rounded once, on the way back.
            double cr = p[2], cg = p[1], cb = p[0];
            cr += (bR - cr) * a1;
            cg += (bG - cg) * a1;
            cb += (bB - cb) * a1;
            cr += (bgR - cr) * a2;
            cg += (bgG - cg) * a2;
            cb += (bgB - cb) * a2;
            p[0] = RoundChannel(cb);
            p[1] = RoundChannel(cg);
            p[2] = RoundChannel(cr);
            p[3] = 255;
            return false;
        };
        // The distance grows with |x - cx|, so the plain-bg pixels of a row form
        // one run: find its ends from both sides and fill between them.
        int left = xs.From;
        while (left < xs.To && !pixel(left)) ++left;
        // The left scan has then already drawn the whole row, as in a border row. Scanning from
        // the right as well would blend its partly covered pixels a second time.
        if (left >= xs.To) continue;
        int right = xs.To - 1;
        while (right > left && !pixel(right)) --right;
        for (int x = left; x <= right; ++x)
            std::copy(bgPixel, bgPixel + 4, row + std::size_t(x) * 4);
    }
}

// Draws a vertical capsule: coverage falls with the distance from the axis segment between y1 and
// y2. Covered pixels are mixed from bg and the thumb colour without reading dst, so bg has to
// match what lies around the thumb.
void DrawScrollThumb(TWorkImage& dst, int width, int height, int thumbTop, int thumbHeight,
                     bool hot, TColor bg, double scale) {
    if (width <= 0 || height <= 0 || thumbHeight <= 0) return;
    // Leaves one scaled pixel free on either side: width 10 at scale 1 gives a radius of 4. Narrow
    // tracks still get a radius of one scaled pixel.
    const double rad = std::max((width - 2 * scale) * 0.5, scale);
    const double y1 = thumbTop + rad;
    // A thumb shorter than two radii shrinks its axis to a point and becomes a circle. Keeping y2
    // at or above y1 also meets the precondition of std::clamp in the row loop.
    const double y2 = std::max(double(thumbTop) + thumbHeight - rad, y1);
    const double axisX = width * 0.5;
    const TColor bgc = ColorToRGB(bg);
    const double bgR = Red(bgc), bgG = Green(bgc), bgB = Blue(bgc);
    const double tR = hot ? 124 : 92, tG = hot ? 138 : 104, tB = hot ? 160 : 122;

    // One extra row above and below leaves room for the soft edge, cut to the rows of the track.
    const std::int64_t rowFrom = std::max<std::int64_t>(std::int64_t(thumbTop) - 1, 0);
    const std::int64_t rowTo =
        std::min<std::int64_t>(height, std::int64_t(thumbTop) + thumbHeight + 1);
    const auto ys = ClipSpan(rowFrom, rowTo, dst.Height());
    const auto xs = ClipSpan(0, width, dst.Width());
    for (int i = ys.From; i < ys.To; ++i) {
        const double cy = std::clamp(double(i), y1, y2);
        const double dy = i + 0.5 - cy;
        std::uint8_t* p = dst.PixelAddr(xs.From, i);
        for (int j = xs.From; j < xs.To; ++j, p += 4) {
            const double dx = j + 0.5 - axisX;
            // With width 10 and radius 4, column 1 of a middle row has dx -3.5 and dy 0.5, so v is
            // about 0.96. Column 0 has dx -4.5 and v just below 0, so it stays free.
            double v = rad - std::sqrt(dy * dy + dx * dx) + 0.5;
            if (v <= 0) continue;
            v = std::min(v, 1.0);
            if (!hot) v *= 0.9;
            p[0] = RoundChannel(bgB + (tB - bgB) * v);
            p[1] = RoundChannel(bgG + (tG - bgG) * v);
            p[2] = RoundChannel(bgR + (tR - bgR) * v);
            p[3] = 255;
        }
    }
}

// Uses only the alpha of src, sampled bilinearly, as coverage for the given color; the source's
// own colours have no effect.
void TintGlyph(TWorkImage& dst, const TRect& r, const TSkinImage& src, TColor color) {
    const int W = src.Width(), H = src.Height();
    const std::int64_t dw = std::int64_t(r.Right) - r.Left, dh = std::int64_t(r.Bottom) - r.Top;
    if (W <= 0 || H <= 0 || dw <= 0 || dh <= 0) return;
    const auto xs = ClipSpan(r.Left, r.Right, dst.Width());
    const auto ys = ClipSpan(r.Top, r.Bottom, dst.Height());
    // Has to stop before the resize below, where a negative width cast to std::size_t would ask
    // for a huge buffer.
    if (xs.From >= xs.To || ys.From >= ys.To) return;
    const TFPColor c = FPColor(color);

    struct Tap {
        int i0, i1;
        double f;
    };
    // Both neighbours are clamped to the image, so positions past the edge repeat the border
    // pixel: s = -0.25 gives indices 0 and 0 with f = 0.75.
    auto tap = [](double s, int size) {
        const double s0 = std::floor(s);
        const int i0 = static_cast<int>(std::clamp(s0, 0.0, double(size - 1)));
        const int i1 = static_cast<int>(std::clamp(s0 + 1, 0.0, double(size - 1)));
        return Tap{i0, i1, s - s0};
    };
    // The column taps are the same for every row, so they are computed once per call. The buffer
    // keeps its capacity per thread, and the loop below refills every entry in use.
    thread_local std::vector<Tap> cols;
    cols.resize(std::size_t(xs.To - xs.From));
    // Maps pixel centre to pixel centre. Scaling 4 source columns to 8, column 0 samples at -0.25
    // and column 1 at 0.25.
    for (int x = xs.From; x < xs.To; ++x)
        cols[x - xs.From] =
            tap(double(W) * (double(x - std::int64_t(r.Left)) + 0.5) / double(dw) - 0.5, W);

    for (int y = ys.From; y < ys.To; ++y) {
        const Tap ty =
            tap(double(H) * (double(y - std::int64_t(r.Top)) + 0.5) / double(dh) - 0.5, H);
        const TFPColor* row0 = src.Row(ty.i0);
        const TFPColor* row1 = src.Row(ty.i1);
        std::uint8_t* p = dst.PixelAddr(xs.From, y);
        for (int i = 0; i < xs.To - xs.From; ++i, p += 4) {
            const Tap& tx = cols[i];
            const double fx = tx.f, fy = ty.f;
            double a = row0[tx.i0].alpha * (1 - fx) * (1 - fy) + row0[tx.i1].alpha * fx * (1 - fy) +
                       row1[tx.i0].alpha * (1 - fx) * fy + row1[tx.i1].alpha * fx * fy;
            if (a < 1) continue;
            a = std::min(a, 65535.0);
            BlendOver(p, c.red, c.green, c.blue, static_cast<unsigned>(RoundHalfEven(a)));
        }
    }
}

// Gives each target pixel the average of the source box it covers. When enlarging, a box shrinks
// to one source pixel, so the result is a nearest-pixel copy.
void ResampleBox(TWorkImage& dst, const TRect& r, const TSkinImage& src) {
    const std::int64_t W = src.Width(), H = src.Height();
    const std::int64_t dw = std::int64_t(r.Right) - r.Left, dh = std::int64_t(r.Bottom) - r.Top;
    if (W <= 0 || H <= 0 || dw <= 0 || dh <= 0) return;
    const auto xs = ClipSpan(r.Left, r.Right, dst.Width());
    const auto ys = ClipSpan(r.Top, r.Bottom, dst.Height());

    // Neighbouring boxes share their bounds when shrinking, so no source pixel is skipped or
    // counted twice: 10 pixels onto 4 give index 1 the range 2 to 4, and index 2 starts at 5. When
    // enlarging, lo can equal hi, and the box is widened to one pixel.
    auto box = [](std::int64_t i, std::int64_t size, std::int64_t dsize) {
        std::int64_t lo = i * size / dsize, hi = (i + 1) * size / dsize;
        if (lo >= hi) hi = lo + 1;
        return std::pair<std::int64_t, std::int64_t>{lo, std::min(hi, size)};
    };
    for (int y = ys.From; y < ys.To; ++y) {
        const auto [y0, y1] = box(y - std::int64_t(r.Top), H, dh);
        std::uint8_t* p = dst.PixelAddr(xs.From, y);
        for (int x = xs.From; x < xs.To; ++x, p += 4) {
            const auto [x0, x1] = box(x - std::int64_t(r.Left), W, dw);
            std::uint64_t n = 0, A = 0, R = 0, G = 0, B = 0;
            for (std::int64_t sy = y0; sy < y1; ++sy) {
                const TFPColor* row = src.Row(int(sy));
                for (std::int64_t sx = x0; sx < x1; ++sx) {
                    const TFPColor& s = row[sx];
                    ++n;
                    A += s.alpha;
                    // Colours are summed weighted by alpha, so the colour stored in transparent
                    // pixels does not bleed into the edges.
                    R += std::uint64_t(s.alpha) * s.red / 65535;
                    G += std::uint64_t(s.alpha) * s.green / 65535;
                    B += std::uint64_t(s.alpha) * s.blue / 65535;
                }
            }
            if (n == 0) continue;
            const std::uint64_t a = A / n;
            if (a == 0) continue;
            auto channel = [&](std::uint64_t sum) {
                // Divides the alpha weight out again. One opaque red pixel and one transparent one
                // give an average alpha and red sum of 32767 each, and red comes back as 65535.
                return static_cast<unsigned>(std::min<std::uint64_t>((sum / n) * 65535 / a, 65535));
            };
            BlendOver(p, channel(R), channel(G), channel(B), static_cast<unsigned>(a));
        }
    }
}

}  // namespace skin
