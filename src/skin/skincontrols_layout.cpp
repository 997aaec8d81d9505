/*
 * Computes where controls put their glyphs, captions, images and popup rows, chooses their state
 * and colours, and renders the bulb pixel by pixel. The functions keep no state of their own:
 * sizes, theme and flags come in as arguments and a rectangle, colour or index goes out, though
 * ScalePx reads the current theme's scale. Painting code measures text first and passes the
 * numbers in. RenderBulb writes straight into the image it is given, asking BulbSample for the
 * colour and weight of each sample point.
 */
#include "skin/skincontrols_layout.h"

#include <algorithm>
#include <cmath>

#include "skin/skinengine.h"

namespace skin {

// The order of the tests is the priority: a disabled leaf stays Disabled even when pressed, and a
// pressed one under the pointer is Down, not Hover.
TSkinState LeafState(bool enabled, bool pressed, bool hovered) {
    if (!enabled) return TSkinState::Disabled;
    if (pressed) return TSkinState::Down;
    if (hovered) return TSkinState::Hover;
    return TSkinState::Normal;
}

// At scale 1, a 110 x 34 button with 40 x 16 text and a 24 x 12 glyph gets a glyph 18 high and 36
// wide. The content is 40 + 7 + 36 = 83 wide and starts at 13, so the glyph spans 13 to 49 and the
// text starts at 56, with its top at 9.
TButtonLayout LayoutButton(int width, int height, int textWidth, int textHeight, bool hasGlyphName,
                           int glyphWidth, int glyphHeight) {
    int gh = 0, gw = 0, gap = 0;
    if (hasGlyphName) {
        gh = ScalePx(18);
        gap = ScalePx(7);
        // A square is the default for a name without a usable image; it also keeps the division
        // below away from a zero height.
        gw = gh;
        if (glyphWidth > 0 && glyphHeight > 0)
            gw = RoundHalfEven(double(gh) * glyphWidth / glyphHeight);
    }
    const bool glyph = gh >= 1;
    const int content = glyph ? textWidth + gap + gw : textWidth;
    TButtonLayout l;
    // Goes negative when the content is wider than the button, so the overflow is shared between
    // both sides.
    const int left = (width - content) / 2;
    const int glyphTop = (height - gh) / 2;
    if (glyph) l.GlyphRect = Rect(left, glyphTop, left + gw, glyphTop + gh);
    l.TextX = glyph ? left + gap + gw : left;
    l.TextY = (height - textHeight) / 2;
    return l;
}

TColor ButtonTextColor(const TSkinTheme& theme, std::string_view partName, TSkinState s) {
    TColor c = theme.PartTextColor(partName, s);
    return c == clNone ? theme.Color("ink") : c;
}

TRect IconButtonRect(int width, int height) {
    // For a 34 x 34 button 0.56 gives 19.04, rounded to 19, and the square runs from 7 to 26 both
    // ways.
    const int c = RoundHalfEven(std::min(width, height) * 0.56);
    const int left = (width - c) / 2, top = (height - c) / 2;
    return Rect(left, top, left + c, top + c);
}

TColor IconButtonColor(const TSkinTheme& theme, std::string_view glyphColorName, TColor glyphColor,
                       std::string_view partName, TSkinState s) {
    // A non-empty name settles the colour even if the palette lacks it; the explicit colour and
    // the part are then not consulted.
    if (!glyphColorName.empty()) return theme.Color(glyphColorName);
    if (glyphColor != clNone) return glyphColor;
    TColor c = clNone;
    if (theme.PartGlyphColor(partName, s, c)) return c;
    return theme.Color(s == TSkinState::Disabled ? "muted" : "ink");
}

TRect FitPicture(int width, int height, int iw, int ih) {
    if (iw <= 0 || ih <= 0) return {};
    // The smaller ratio wins, so neither side overflows. A 40 x 40 image in a 100 x 50 area gets
    // min(1.25, 2.5) = 1.25, becomes 50 x 50 and lands at x 25, y 0.
    const double f = std::min(double(height) / ih, double(width) / iw);
    const int dw = RoundHalfEven(iw * f), dh = RoundHalfEven(ih * f);
    const int x = (width - dw) / 2, y = (height - dh) / 2;
    return Rect(x, y, x + dw, y + dh);
}

namespace {

struct Rgb {
    float R, G, B;
};
// Linear blend: t = 0 gives a, t = 1 gives b. It does not clamp, so callers keep t within 0..1.
constexpr Rgb Mix(const Rgb& a, const Rgb& b, float t) {
    return Rgb{a.R + (b.R - a.R) * t, a.G + (b.G - a.G) * t, a.B + (b.B - a.B) * t};
}

constexpr Rgb kHaloHot{255, 228, 150}, kHalo{255, 214, 102};
constexpr Rgb kScrewLight{190, 198, 210}, kScrewDark{120, 128, 145};
constexpr Rgb kTip{92, 100, 116};
constexpr Rgb kInnerHot{255, 252, 230}, kOuterHot{255, 216, 96};
constexpr Rgb kInner{255, 247, 214}, kOuter{255, 206, 74};
constexpr Rgb kRim{236, 166, 40}, kOutline{120, 78, 12};

// The colour and weight of one sample at u, v (0..1 across the control).
void BulbSample(float u, float v, bool hovered, const Rgb& back, Rgb& col, float& weight) {
    // Later shapes overwrite earlier ones: halo, screw, tip, then the glass disc. The disc reaches
    // down to v = 0.68 and so covers the top of the screw, which begins at 0.63; reordering the
    // blocks would let the screw show over the glass.
    col = back;
    weight = 0;
    const float r = std::hypot(u - 0.5f, v - 0.4f);
    if (r > 0.28f && r < 0.39f) {
        // Falls from 1 at the glass edge to 0 at radius 0.39 and is squared for a soft fade.
        // Halfway, at 0.335, g is 0.5 and the unhovered weight is 0.25 * 0.38 = 0.095.
        const float g = 1 - (r - 0.28f) / 0.11f;
        weight = g * g * (hovered ? 0.62f : 0.38f);
        col = hovered ? kHaloHot : kHalo;
    }
    if (u > 0.385f && u < 0.615f && v > 0.63f && v < 0.8f) {
        const float t = std::clamp((u - 0.385f) / 0.23f * 0.6f + 0.2f, 0.0f, 1.0f);
        col = Mix(kScrewLight, kScrewDark, t);
        if ((v > 0.665f && v < 0.695f) || (v > 0.725f && v < 0.755f)) col = kScrewDark;
        weight = 1;
    }
    if (u > 0.44f && u < 0.56f && v >= 0.8f && v < 0.865f) {
        col = kTip;
        weight = 1;
    }
    if (r <= 0.28f) {
        // The highlight is centred up and left of the disc's middle. The farthest point of the
        // disc is about 0.42 away, so h stays below 1 and the smooth step rises steadily from the
        // inner to the outer colour.
        const float h = std::hypot(u - 0.4f, v - 0.3f) / 0.434f;
        const float k = std::clamp((3 - 2 * h) * h * h, 0.0f, 1.0f);
        col = hovered ? Mix(kInnerHot, kOuterHot, k) : Mix(kInner, kOuter, k);
        const float m = r / 0.28f;
        // The rim blends in over the outer 28 percent of the radius, and the outline then blends
        // over the rim in the last 7 percent, so their order matters.
        if (m > 0.72f) col = Mix(col, kRim, std::min((m - 0.72f) / 0.28f, 1.0f));
        if (m > 0.93f) col = Mix(col, kOutline, std::min((m - 0.93f) / 0.07f, 1.0f));
        weight = 1;
    }
}

}  // namespace

void RenderBulb(TWorkImage& img, TColor bulbColor, bool hovered) {
    const int w = img.Width(), h = img.Height();
    if (w <= 0 || h <= 0) return;
    const TColor rgb = ColorToRGB(bulbColor);
    const Rgb back{float(Red(rgb)), float(Green(rgb)), float(Blue(rgb))};
    for (int i = 0; i < h; ++i) {
        for (int j = 0; j < w; ++j) {
            float sw = 0, sr = 0, sg = 0, sb = 0;
            for (int a = 0; a < 4; ++a) {
                for (int b = 0; b < 4; ++b) {
                    // Sample points sit at 0.125, 0.375, 0.625 and 0.875 of the pixel in each
                    // direction.
                    const float u = (j + (a + 0.5f) * 0.25f) / w;
                    const float v = (i + (b + 0.5f) * 0.25f) / h;
                    Rgb c;
                    float wt;
                    BulbSample(u, v, hovered, back, c, wt);
                    // Colours are summed by weight, so samples that hit only the background add
                    // nothing to the average.
                    sw += wt;
                    sr += c.R * wt;
                    sg += c.G * wt;
                    sb += c.B * wt;
                }
            }
            float cover = sw * 0.0625f;
            std::uint8_t* p = img.PixelAddr(j, i);
            // Writes the plain background and also keeps sw = 0 out of the division below.
            if (cover <= 0.0001f) {
                p[0] = std::uint8_t(back.B);
                p[1] = std::uint8_t(back.G);
                p[2] = std::uint8_t(back.R);
                p[3] = 255;
                continue;
            }
            cover = std::clamp(cover, 0.0f, 1.0f);
            auto channel = [&](float base, float sum) {
                // sum / sw is the mean colour of the covered part, blended over the background by
                // coverage. Eight full samples of 200 over a base of 0 give a mean of 200 and a
                // cover of 0.5, hence 100.
                const int v = RoundHalfEven(base + (sum / sw - base) * cover);
                return std::uint8_t(std::clamp(v, 0, 255));
            };
            p[0] = channel(back.B, sb);
            p[1] = channel(back.G, sg);
            p[2] = channel(back.R, sr);
            p[3] = 255;
        }
    }
}

int PopupItemHeight(TPopupItemKind kind, int lineHeight) {
    switch (kind) {
        case TPopupItemKind::Separator:
            return ScalePx(9);
        case TPopupItemKind::Header:
            return lineHeight + ScalePx(8);
        case TPopupItemKind::Item:
            // Leaves the switch for the shared return below, which also serves a value outside the
            // enum.
            break;
    }
    return lineHeight + ScalePx(14);
}

int PopupItemAt(const std::vector<int>& heights, int top, int y) {
    int start = top;
    for (std::size_t i = 0; i < heights.size(); ++i) {
        // Rows are half-open, so a border belongs to the lower row. With top 4 and heights 30 and
        // 9, y = 33 is row 0 and y = 34 is row 1.
        if (start <= y && y < start + heights[i]) return static_cast<int>(i);
        start += heights[i];
    }
    return -1;
}

TPopupPos PlacePopup(int x, int y, int w, int h, const TRect& workArea) {
    if (x + w > workArea.Right) x = workArea.Right - w;
    if (y + h > workArea.Bottom) y = y - h;
    // The left and top limits come last and win over the earlier moves, so a menu too large for
    // the work area still shows its top-left corner. In an area 800 high, a menu of 700 opened at
    // y = 150 flips to -550 and ends at 0.
    return TPopupPos{std::max(x, workArea.Left), std::max(y, workArea.Top)};
}

}  // namespace skin
