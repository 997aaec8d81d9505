// Drawing and text measuring over Cairo and Pango.
//
// A control gets a Canvas in Paint; an Image has one; MeasureCanvas() needs
// no window at all. Font, Brush and Pen are plain fields read by every call.
// Text on every canvas goes through Pango contexts with the same settings
// (TextResolution(), grey antialiasing, slight hinting, hinted metrics, laid
// out in user space whatever the target's scale), so a width measured on one
// canvas is the width drawn on another, a print page's too.
//
// Coordinates are pixels with (0, 0) at the top left of what is painted;
// rectangles exclude their right and bottom edges.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/font.h"
#include "ui/types.h"

namespace ui {

class Image;

enum class BrushStyle { Solid, Clear };

struct Brush {
    TColor Color = clWhite;
    BrushStyle Style = BrushStyle::Solid;
};

struct Pen {
    TColor Color = clBlack;
    int Width = 1;
};

struct TextStyle {
    TextAlign Alignment = TextAlign::Left;
    TextLayout Layout = TextLayout::Top;
    bool SingleLine = false;   // line breaks become blanks, nothing wraps
    bool WordBreak = false;    // wrap at blanks to the rectangle's width
    bool Clipping = true;      // nothing outside the rectangle
    bool EndEllipsis = false;  // a line too wide ends in "…"
};

class Canvas {
public:
    virtual ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    ui::Font Font;
    ui::Brush Brush;
    ui::Pen Pen;

    // Text of one line (line breaks are honoured in TextOut and counted here).
    int TextWidth(std::string_view text);
    int TextHeight(std::string_view text);
    Size TextExtent(std::string_view text);

    // Draws text with its top left at x, y in Font.Color; with a solid brush the
    // text's extent is filled with the brush colour first.
    void TextOut(int x, int y, std::string_view text);

    // Draws text into r. x is the left edge for left-aligned text and y the top
    // for top-laid-out text; otherwise the text is placed inside r by
    // style.Alignment and style.Layout. Word breaking is WrapText's. Lines are
    // TextHeight("Ащj") apart. The brush is not used.
    void TextRect(const Rect& r, int x, int y, std::string_view text, const TextStyle& style);

    // The lines text breaks into at width: split at line breaks, then filled
    // greedily word by word (words are runs of non-blanks; runs of blanks
    // between them collapse to one and vanish at a break). A word wider than
    // width stays one line. An empty source line stays an empty line.
    std::vector<std::string> WrapText(std::string_view text, int width);
    // Size TextRect would cover with word breaking at width.
    Size WrappedExtent(std::string_view text, int width);
    // The line height of the current font: TextHeight("Ащj").
    int LineHeight();

    // Lays text out once as one line in Font and gives, for each byte offset
    // (ascending, on character boundaries, at most text.size()), where it lies
    // along the line in TextUnits per pixel. A run's width is the difference of
    // its ends rounded up, as TextWidth of the run alone gives it with the
    // hinted metrics every canvas uses: long texts wrap with one shaping pass
    // per paragraph instead of one per candidate line.
    static constexpr int TextUnits = 1024;
    void TextPositions(std::string_view text, const std::vector<int>& offsets,
                       std::vector<int>& positions);

    void FillRect(const Rect& r);   // brush colour (ignores a clear brush)
    void FrameRect(const Rect& r);  // one-pixel frame in the brush colour
    void Rectangle(const Rect& r);  // brush fill, then pen frame
    void RoundRect(const Rect& r, int radiusX, int radiusY);  // brush fill, pen frame
    void Ellipse(const Rect& r);                              // inside r: brush fill, pen outline
    void MoveTo(int x, int y);
    void LineTo(int x, int y);  // pen; the end point is not drawn
    void Line(int x1, int y1, int x2, int y2);

    // Device pixels per unit of the surface drawn on: 2 on a window of a
    // GDK_SCALE=2 or HiDPI output, 1 on an image canvas unless its image says
    // otherwise.
    double DeviceScale() const;

    // Images 1:1 with their top left at x, y (an image of device scale s
    // covers its pixel size / s, pixel for pixel on a canvas of the same
    // device scale), or scaled into dest (bilinear).
    void Draw(int x, int y, const Image& image);
    void StretchDraw(const Rect& dest, const Image& image);
    // BGRA pixels (premultiplied; opaque needs no care), rows stride bytes apart.
    void DrawBgra(int x, int y, const std::uint8_t* pixels, int width, int height, int stride);
    void StretchDrawBgra(const Rect& dest, const std::uint8_t* pixels, int width, int height,
                         int stride);

    // Clipping: Save, narrow, draw, Restore.
    void Save();
    void Restore();
    void IntersectClip(const Rect& r);

    struct Impl;
    Impl* GetImpl() const { return impl_.get(); }

protected:
    explicit Canvas(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
    friend struct CanvasFactory;
};

// A canvas for measuring text without any window (GUI thread). Its Font is
// left as the last user set it; set the font before measuring.
Canvas& MeasureCanvas();

}  // namespace ui
