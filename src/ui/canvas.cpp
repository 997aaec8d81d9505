/*
 * Draws text, shapes and pictures on a cairo context and measures text with Pango. Measuring and
 * drawing share one Pango layout, kept in Impl and prepared by Layout before each use, so drawn
 * text takes the size that was measured. TextRect breaks its text into lines, measures them and
 * passes each to ShowLine. Font, Brush and Pen are read at the moment of each call. MeasureCanvas
 * gives a shared canvas for measuring where there is no drawing target.
 */
#include "ui/canvas.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "ui/image.h"
#include "ui/native.h"

namespace ui {

// Line height reference: a tall capital, an ascender-free Cyrillic letter and a
// descender.
static constexpr const char* kLineSample = "Ащj";

// The native side of a canvas: the cairo context, the Pango objects, the font last applied and the
// point where LineTo starts.
struct Canvas::Impl {
    cairo_t* cr = nullptr;
    PangoContext* context = nullptr;
    PangoLayout* layout = nullptr;
    ui::Font applied;  // font the layout was last set up for
    bool hasApplied = false;
    int penX = 0, penY = 0;

    // Takes its own reference to the context, so the caller may release its own once the canvas is
    // made.
    explicit Impl(cairo_t* c) : cr(cairo_reference(c)) {
        PangoFontMap* map = pango_cairo_font_map_get_default();
        context = pango_font_map_create_context(map);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
        cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_RGB);
        pango_cairo_context_set_font_options(context, options);
        cairo_font_options_destroy(options);
        pango_cairo_context_set_resolution(context, TextResolution());
        // The options above override what the surface would suggest, so every
        // target measures alike.
        pango_cairo_update_context(cr, context);
        // Lay text out in user space, not in the target's device space: a
        // scaled target (the page of a print job) then draws every run exactly
        // as wide as its words measured, hinted on the same pixel grid.
        pango_context_set_matrix(context, nullptr);
        layout = pango_layout_new(context);
    }
    ~Impl() {
        g_object_unref(layout);
        g_object_unref(context);
        cairo_destroy(cr);
    }

    // Loads the font only when it differs from the last one, and returns the shared layout. The
    // next call reuses that same layout, so its text and settings hold only until then.
    PangoLayout* Layout(const ui::Font& font) {
        if (!hasApplied || !(applied == font)) {
            PangoFontDescription* desc = NewFontDescription(font);
            pango_layout_set_font_description(layout, desc);
            pango_font_description_free(desc);
            PangoAttrList* attrs = pango_attr_list_new();
            if (font.Underline)
                pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
            pango_layout_set_attributes(layout, attrs);
            pango_attr_list_unref(attrs);
            applied = font;
            hasApplied = true;
        }
        // Reset even when the font is unchanged: ShowLine may have left an ellipsis width behind,
        // and the next measurement would be cut to it.
        pango_layout_set_width(layout, -1);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
        return layout;
    }

    // Returns the logical size in whole pixels, which includes the font's line spacing and not
    // just the inked area.
    Size Measure(const ui::Font& font, std::string_view text) {
        PangoLayout* l = Layout(font);
        pango_layout_set_text(l, text.data(), static_cast<int>(text.size()));
        int w = 0, h = 0;
        pango_layout_get_pixel_size(l, &w, &h);
        return {w, h};
    }

    void SetColor(TColor c) {
        cairo_set_source_rgb(cr, RedOf(c) / 255.0, GreenOf(c) / 255.0, BlueOf(c) / 255.0);
    }

    // Draws one line at x, y; with ellipsisWidth > 0 it is ellipsized to it.
    void ShowLine(const ui::Font& font, int x, int y, std::string_view text, int ellipsisWidth) {
        PangoLayout* l = Layout(font);
        pango_layout_set_text(l, text.data(), static_cast<int>(text.size()));
        // This must follow Layout, which clears both settings. Pango takes the width in its own
        // units, so 50 pixels are passed as 50 * PANGO_SCALE.
        if (ellipsisWidth > 0) {
            pango_layout_set_width(l, ellipsisWidth * PANGO_SCALE);
            pango_layout_set_ellipsize(l, PANGO_ELLIPSIZE_END);
        }
        // A colour that is not a real one falls back to black, so the text is still drawn.
        SetColor(IsRealColor(font.Color) ? font.Color : clBlack);
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, l);
        // Drops the current point set for the text, so it cannot become part of the next path.
        cairo_new_path(cr);
    }
};

Canvas::Canvas(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Canvas::~Canvas() = default;

struct CanvasFactory {
    static std::unique_ptr<Canvas> Make(cairo_t* cr) {
        return std::unique_ptr<Canvas>(new Canvas(std::make_unique<Canvas::Impl>(cr)));
    }
};

std::unique_ptr<Canvas> MakeCanvas(cairo_t* cr) {
    return CanvasFactory::Make(cr);
}
// The context is borrowed: no reference is added, so it must not be destroyed by the caller or
// used after the canvas is gone unless referenced.
cairo_t* NativeCairo(const Canvas& canvas) {
    return canvas.GetImpl()->cr;
}

// The caller frees the result. An empty or "default" family and a size of zero or less take the
// program's defaults.
PangoFontDescription* NewFontDescription(const Font& font) {
    PangoFontDescription* desc = pango_font_description_new();
    const std::string family =
        (font.Family.empty() || font.Family == "default") ? DefaultFontFamily() : font.Family;
    pango_font_description_set_family(desc, family.c_str());
    const double size = font.Size > 0 ? font.Size : DefaultFontSize();
    // Pango counts 1024 units to the point, so a size of 10 becomes 10240; rounding comes after
    // scaling, which keeps fractional sizes.
    pango_font_description_set_size(desc, static_cast<int>(std::lround(size * PANGO_SCALE)));
    pango_font_description_set_weight(desc, font.Bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(desc, font.Italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return desc;
}

int Canvas::TextWidth(std::string_view text) {
    return TextExtent(text).Width;
}
int Canvas::TextHeight(std::string_view text) {
    return TextExtent(text).Height;
}
Size Canvas::TextExtent(std::string_view text) {
    return impl_->Measure(Font, text);
}
// Measured from a fixed sample, so the line step does not depend on which letters a line holds.
int Canvas::LineHeight() {
    return TextHeight(kLineSample);
}

// Gives the x position of each byte offset, in Pango units and not pixels. The offsets must be in
// ascending order, because the walk over the text never goes back.
void Canvas::TextPositions(std::string_view text, const std::vector<int>& offsets,
                           std::vector<int>& positions) {
    static_assert(TextUnits == PANGO_SCALE);
    // Sized before the early return, so the output always matches offsets in length.
    positions.assign(offsets.size(), 0);
    if (offsets.empty()) return;
    PangoLayout* l = impl_->Layout(Font);
    pango_layout_set_text(l, text.data(), static_cast<int>(text.size()));
    const int end = static_cast<int>(text.size());
    int width = 0;
    pango_layout_get_size(l, &width, nullptr);
    // One walk over the clusters in logical order: an offset takes the start of
    // the cluster it begins (or the cluster after it), the text's end takes the
    // line's width.
    std::size_t k = 0;
    PangoLayoutIter* it = pango_layout_get_iter(l);
    do {
        const int index = pango_layout_iter_get_index(it);
        PangoRectangle logical;
        pango_layout_iter_get_cluster_extents(it, nullptr, &logical);
        // In "Ащj" the clusters begin at bytes 0, 2 and 4. Offset 2 takes the start of "щ", offset
        // 1 falls inside "А" and also takes the start of "щ", and offset 5 is the end and is left
        // for the loop below.
        while (k < offsets.size() && offsets[k] <= index && offsets[k] < end)
            positions[k++] = logical.x;
        if (k == offsets.size()) break;
    } while (pango_layout_iter_next_cluster(it));
    pango_layout_iter_free(it);
    for (; k < offsets.size(); ++k) positions[k] = width;
}

void Canvas::TextOut(int x, int y, std::string_view text) {
    // The background is filled first and covers just the measured text; without a solid brush the
    // text goes straight onto what is there.
    if (Brush.Style == BrushStyle::Solid && IsRealColor(Brush.Color)) {
        Size s = TextExtent(text);
        FillRect(RectXYWH(x, y, s.Width, s.Height));
    }
    impl_->ShowLine(Font, x, y, text, 0);
}

namespace {

bool IsBlank(char c) {
    return c == ' ';
}

// The pieces are views into text and are valid only as long as it is. "a\r\nb\n" gives "a", "b"
// and an empty last line; empty text gives one empty line.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t nl = text.find('\n', start);
        std::string_view line = text.substr(start, nl == std::string_view::npos ? nl : nl - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return lines;
}

}  // namespace

// Fills each line with as many words as fit in width pixels. If "aa bb" measures 40 and "aa bb cc"
// 62, a width of 50 gives "aa bb" and "cc". Runs of blanks shrink to one, and line breaks in the
// text are kept.
std::vector<std::string> Canvas::WrapText(std::string_view text, int width) {
    std::vector<std::string> out;
    for (std::string_view line : SplitLines(text)) {
        std::string cur;
        bool any = false;
        std::size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && IsBlank(line[i])) ++i;
            if (i >= line.size()) break;
            std::size_t j = i;
            while (j < line.size() && !IsBlank(line[j])) ++j;
            std::string_view word = line.substr(i, j - i);
            i = j;
            any = true;
            // The first word of a line is taken unmeasured, so a word wider than width gets a line
            // of its own and sticks out instead of being split.
            if (cur.empty()) {
                cur.assign(word);
                continue;
            }
            std::string candidate = cur + " " + std::string(word);
            if (TextWidth(candidate) > width) {
                out.push_back(std::move(cur));
                cur.assign(word);
            } else {
                cur = std::move(candidate);
            }
        }
        // A line without words still yields one empty entry, which keeps blank lines in the
        // height.
        if (!any || !cur.empty()) out.push_back(std::move(cur));
    }
    return out;
}

// The width can exceed the one asked for when a single word is wider. The height counts empty
// lines, so empty text is one line high.
Size Canvas::WrappedExtent(std::string_view text, int width) {
    std::vector<std::string> lines = WrapText(text, width);
    int w = 0;
    for (const std::string& l : lines) w = std::max(w, TextWidth(l));
    return {w, static_cast<int>(lines.size()) * LineHeight()};
}

// Draws text in r, where x and y count only for left and top placement; other placements use the
// edges of r.
void Canvas::TextRect(const Rect& r, int x, int y, std::string_view text, const TextStyle& style) {
    Rect box = r;
    if (style.Alignment == TextAlign::Left) box.Left = x;
    if (style.Layout == TextLayout::Top) box.Top = y;

    std::vector<std::string> lines;
    if (style.SingleLine) {
        std::string one(text);
        for (char& c : one)
            if (c == '\n' || c == '\r') c = ' ';
        lines.push_back(std::move(one));
    } else if (style.WordBreak) {
        // The wrap width is that of box, so moving x to the right also narrows the lines.
        lines = WrapText(text, box.Width());
    } else {
        for (std::string_view l : SplitLines(text)) lines.emplace_back(l);
    }

    const int lineH = LineHeight();
    const int total = static_cast<int>(lines.size()) * lineH;
    int top = box.Top;
    // Three lines of 16 in a box 100 high start 26 below its top. Text taller than the box gives a
    // negative shift and sticks out at both ends.
    if (style.Layout == TextLayout::Center) top = box.Top + (box.Height() - total) / 2;
    if (style.Layout == TextLayout::Bottom) top = box.Bottom - total;

    cairo_t* cr = impl_->cr;
    if (style.Clipping) {
        cairo_save(cr);
        // The clip is r itself, not the box moved to x and y.
        cairo_rectangle(cr, r.Left, r.Top, r.Width(), r.Height());
        cairo_clip(cr);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        int w = TextWidth(line);
        int ellipsis = 0;
        if (style.EndEllipsis && w > box.Width()) {
            // At least 1, because ShowLine takes 0 as no ellipsis and would draw the whole line.
            ellipsis = std::max(box.Width(), 1);
            // Centring and right alignment below must work with the shortened width, or the line
            // would start left of the box.
            w = ellipsis;
        }
        int lx = box.Left;
        if (style.Alignment == TextAlign::Center) lx = box.Left + (box.Width() - w) / 2;
        if (style.Alignment == TextAlign::Right) lx = box.Right - w;
        impl_->ShowLine(Font, lx, top + static_cast<int>(i) * lineH, line, ellipsis);
    }
    if (style.Clipping) cairo_restore(cr);
}

void Canvas::FillRect(const Rect& r) {
    if (r.Empty() || !IsRealColor(Brush.Color)) return;
    cairo_t* cr = impl_->cr;
    impl_->SetColor(Brush.Color);
    cairo_rectangle(cr, r.Left, r.Top, r.Width(), r.Height());
    cairo_fill(cr);
}

// The frame is one pixel thick and uses the brush, not the pen. Right and Bottom lie just outside
// the rectangle, hence the - 1 for the far strips.
void Canvas::FrameRect(const Rect& r) {
    if (r.Empty() || !IsRealColor(Brush.Color)) return;
    cairo_t* cr = impl_->cr;
    impl_->SetColor(Brush.Color);
    cairo_rectangle(cr, r.Left, r.Top, r.Width(), 1);
    cairo_rectangle(cr, r.Left, r.Bottom - 1, r.Width(), 1);
    cairo_rectangle(cr, r.Left, r.Top, 1, r.Height());
    cairo_rectangle(cr, r.Right - 1, r.Top, 1, r.Height());
    cairo_fill(cr);
}

namespace {

// A path inside r, inset by half the pen so the stroke stays inside.
void RoundedPath(cairo_t* cr, double l, double t, double w, double h, double rx, double ry) {
    // Limits each radius to half the side, so opposite corners meet at most. Radii made negative
    // by the pen inset become 0 and give square corners.
    rx = std::clamp(rx, 0.0, w / 2);
    ry = std::clamp(ry, 0.0, h / 2);
    // A zero radius must not reach the scaling below, which would put the cairo context into an
    // error state.
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr, l, t, w, h);
        return;
    }
    cairo_new_sub_path(cr);
    // Draws a unit circle's arc under a scale of rx and ry, which gives an elliptic corner. The
    // restore resets the scale but keeps the path, and cairo joins each arc to the one before with
    // a straight line.
    auto corner = [&](double cx, double cy, double a1, double a2) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, a1, a2);
        cairo_restore(cr);
    };
    corner(l + w - rx, t + ry, -M_PI / 2, 0);
    corner(l + w - rx, t + h - ry, 0, M_PI / 2);
    corner(l + rx, t + h - ry, M_PI / 2, M_PI);
    corner(l + rx, t + ry, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

}  // namespace

void Canvas::Rectangle(const Rect& r) {
    RoundRect(r, 0, 0);
}

// Fills first and then strokes, so the outline lies on top of the fill.
void Canvas::RoundRect(const Rect& r, int radiusX, int radiusY) {
    if (r.Empty()) return;
    cairo_t* cr = impl_->cr;
    if (Brush.Style == BrushStyle::Solid && IsRealColor(Brush.Color)) {
        RoundedPath(cr, r.Left, r.Top, r.Width(), r.Height(), radiusX, radiusY);
        impl_->SetColor(Brush.Color);
        cairo_fill(cr);
    }
    if (Pen.Width > 0 && IsRealColor(Pen.Color)) {
        const double half = Pen.Width / 2.0;
        // With r from 0 to 10 and a pen of 2, the path runs from 1 to 9 and the stroke covers 0 to
        // 2 and 8 to 10, all inside r. The radii shrink by the same half, so the outer curve keeps
        // the requested radius.
        RoundedPath(cr, r.Left + half, r.Top + half, r.Width() - Pen.Width, r.Height() - Pen.Width,
                    radiusX - half, radiusY - half);
        impl_->SetColor(Pen.Color);
        cairo_set_line_width(cr, Pen.Width);
        cairo_stroke(cr);
    }
}

void Canvas::Ellipse(const Rect& r) {
    if (r.Empty()) return;
    // The + 1 makes up for integer halving: a width of 9 asks for 5, which is limited to the exact
    // 4.5. The radii stay large enough after the pen inset as well.
    RoundRect(r, r.Width() / 2 + 1, r.Height() / 2 + 1);
}

void Canvas::MoveTo(int x, int y) {
    impl_->penX = x;
    impl_->penY = y;
}

void Canvas::LineTo(int x, int y) {
    // The position moves on even when the pen draws nothing.
    Line(impl_->penX, impl_->penY, x, y);
    impl_->penX = x;
    impl_->penY = y;
}

void Canvas::Line(int x1, int y1, int x2, int y2) {
    if (Pen.Width <= 0 || !IsRealColor(Pen.Color)) return;
    cairo_t* cr = impl_->cr;
    impl_->SetColor(Pen.Color);
    cairo_set_line_width(cr, Pen.Width);
    // With butt caps the line stops exactly at its end points, so a horizontal one from 0 to 10
    // covers pixels 0 to 9.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    // Pixel centres, so an axis-aligned one-pixel line covers whole pixels.
    const double off = (Pen.Width % 2) ? 0.5 : 0.0;
    // Only the coordinate across the line is shifted; shifting along it would leave half-covered
    // pixels at both ends. At y 5, a width of 1 covers 5 to 6 and a width of 2 covers 4 to 6.
    if (y1 == y2) {
        cairo_move_to(cr, x1, y1 + off);
        cairo_line_to(cr, x2, y2 + off);
    } else if (x1 == x2) {
        cairo_move_to(cr, x1 + off, y1);
        cairo_line_to(cr, x2 + off, y2);
    } else {
        cairo_move_to(cr, x1 + off, y1 + off);
        cairo_line_to(cr, x2 + off, y2 + off);
    }
    cairo_stroke(cr);
}

double Canvas::DeviceScale() const {
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(cairo_get_target(impl_->cr), &sx, &sy);
    return sx > 0 ? sx : 1;
}

void Canvas::Draw(int x, int y, const Image& image) {
    if (image.Empty()) return;
    cairo_t* cr = impl_->cr;
    const double ds = image.DeviceScale();
    cairo_set_source_surface(cr, NativeSurface(image), x, y);
    // Width and Height count the image's pixels: 64 of them at a device scale of 2 cover 32 units
    // here.
    cairo_rectangle(cr, x, y, image.Width() / ds, image.Height() / ds);
    cairo_fill(cr);
}

namespace {

// Scales a source of sw by sh to fill dest, each direction on its own: 20 by 10 into 40 by 40 is
// scaled by 2 and 4, so proportions may change.
void StretchSurface(cairo_t* cr, cairo_surface_t* s, int sw, int sh, const Rect& dest) {
    if (dest.Empty() || sw <= 0 || sh <= 0) return;
    cairo_save(cr);
    cairo_rectangle(cr, dest.Left, dest.Top, dest.Width(), dest.Height());
    cairo_clip(cr);
    cairo_translate(cr, dest.Left, dest.Top);
    cairo_scale(cr, static_cast<double>(dest.Width()) / sw,
                static_cast<double>(dest.Height()) / sh);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // Repeats the edge pixels outwards, so smoothing does not blend the border with transparency.
    // The source then has no end, and the clip above is what confines the paint to dest.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_restore(cr);
}

// Wraps the pixels without copying them, so they must stay alive until the surface is finished.
// Cairo expects colours already multiplied by alpha and a stride that suits the format.
cairo_surface_t* WrapBgra(const std::uint8_t* pixels, int width, int height, int stride) {
    return cairo_image_surface_create_for_data(const_cast<unsigned char*>(pixels),
                                               CAIRO_FORMAT_ARGB32, width, height, stride);
}

}  // namespace

void Canvas::StretchDraw(const Rect& dest, const Image& image) {
    if (image.Empty()) return;
    StretchSurface(impl_->cr, NativeSurface(image), image.Width(), image.Height(), dest);
}

void Canvas::DrawBgra(int x, int y, const std::uint8_t* pixels, int width, int height, int stride) {
    if (!pixels || width <= 0 || height <= 0) return;
    cairo_surface_t* s = WrapBgra(pixels, width, height, stride);
    cairo_t* cr = impl_->cr;
    cairo_set_source_surface(cr, s, x, y);
    cairo_rectangle(cr, x, y, width, height);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);  // drop the source before the pixels go
    cairo_surface_finish(s);
    cairo_surface_destroy(s);
}

void Canvas::StretchDrawBgra(const Rect& dest, const std::uint8_t* pixels, int width, int height,
                             int stride) {
    if (!pixels || width <= 0 || height <= 0) return;
    cairo_surface_t* s = WrapBgra(pixels, width, height, stride);
    // The source is set between a save and a restore there, so the context no longer refers to the
    // pixels afterwards.
    StretchSurface(impl_->cr, s, width, height, dest);
    cairo_surface_finish(s);
    cairo_surface_destroy(s);
}

// Saves cairo's state, such as the clip, but not Font, Brush, Pen or the MoveTo position.
void Canvas::Save() {
    cairo_save(impl_->cr);
}
void Canvas::Restore() {
    cairo_restore(impl_->cr);
}
// Clips can only shrink; Save before and Restore after bring the old one back. A negative size
// counts as zero and hides all later drawing.
void Canvas::IntersectClip(const Rect& r) {
    cairo_rectangle(impl_->cr, r.Left, r.Top, std::max(r.Width(), 0), std::max(r.Height(), 0));
    cairo_clip(impl_->cr);
}

// Every call returns the same canvas, which is never freed. Its Font is whatever the last user
// left, so set it before measuring.
Canvas& MeasureCanvas() {
    static Canvas* canvas = [] {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cairo_t* cr = cairo_create(s);
        Canvas* c = MakeCanvas(cr).release();
        // The canvas holds its own reference to the context, and the context holds the surface, so
        // both local references can go.
        cairo_destroy(cr);
        cairo_surface_destroy(s);
        return c;
    }();
    // The text resolution may change after the canvas was made (a new scale);
    // measuring must follow it as every painting canvas does.
    static double resolution = TextResolution();
    if (resolution != TextResolution()) {
        resolution = TextResolution();
        Canvas::Impl* impl = canvas->GetImpl();
        pango_cairo_context_set_resolution(impl->context, resolution);
        // The layout caches its results and must be told that its context changed; clearing
        // hasApplied also makes the next use load the font again.
        pango_layout_context_changed(impl->layout);
        impl->hasApplied = false;
    }
    return *canvas;
}

}  // namespace ui
