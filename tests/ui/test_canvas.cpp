// Canvas text measuring and drawing, word breaking, shapes and images.
#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "gui_fixture.h"
#include "ui/canvas.h"
#include "ui/image.h"
#include "ui/native.h"

namespace {

namespace t = ui::testing;

// Colour of pixel x, y of an image as 0xRRGGBB.
unsigned PixelAt(ui::Image& img, int x, int y) {
    // A pixel is four bytes in the order blue, green, red, alpha, and rows are Stride() bytes
    // apart. Alpha is left out of the result. x and y must lie inside the image, as nothing checks
    // them here.
    const std::uint8_t* p = img.Data() + y * img.Stride() + x * 4;
    return (p[2] << 16) | (p[1] << 8) | p[0];
}

ui::Font SansAt(double size, bool bold = false) {
    ui::Font f;
    f.Family = "Inter";  // installed by scripts/setup-deps
    f.Size = size;
    f.Bold = bold;
    return f;
}

TEST(Canvas, LineHeightOfCyrillicSampleIsStableAndGrowsWithTheFont) {
    ui::Canvas& c = ui::MeasureCanvas();
    // The measuring canvas comes by reference and may still carry a font set elsewhere, so the
    // tests that use it set their own before measuring.
    c.Font = SansAt(10);
    const int h10 = c.TextHeight("Ащj");
    EXPECT_GT(h10, 8);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(c.TextHeight("Ащj"), h10);
    EXPECT_EQ(c.LineHeight(), h10);
    // The line height does not depend on which letters a line has.
    EXPECT_EQ(c.TextHeight("ааа"), h10);
    c.Font = SansAt(20);
    // Twice the size has to give more than one and a half times the height; exact doubling is not
    // asked for, since heights are whole pixels.
    EXPECT_GT(c.TextHeight("Ащj"), h10 * 3 / 2);
    // "default" is the system font and measures like any other.
    c.Font = ui::Font{};
    EXPECT_GT(c.TextHeight("Ащj"), 0);
    EXPECT_GT(c.TextWidth("Здравейте"), c.TextWidth("Здр"));
}

TEST(Canvas, BoldIsWiderAndEmptyTextHasNoWidth) {
    ui::Canvas& c = ui::MeasureCanvas();
    c.Font = SansAt(12);
    const int regular = c.TextWidth("Изпрати");
    // Changing a field of the font in place has to take effect at the next measurement, with no
    // new font assigned.
    c.Font.Bold = true;
    EXPECT_GT(c.TextWidth("Изпрати"), regular);
    EXPECT_EQ(c.TextWidth(""), 0);
}

TEST(Canvas, WrapTextBreaksAtBlanksOnly) {
    ui::Canvas& c = ui::MeasureCanvas();
    c.Font = SansAt(10);
    const std::string text = "Разговаряте с изкуствен интелект, а не с човек.";
    // The limit is exactly the width of the first three words, so a line that just fits must be
    // kept whole and not lose its last word.
    const int width = c.TextWidth("Разговаряте с изкуствен");
    std::vector<std::string> lines = c.WrapText(text, width);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Разговаряте с изкуствен");
    std::string joined;
    for (const std::string& l : lines) {
        EXPECT_LE(c.TextWidth(l), width) << l;
        // The blank at a break belongs to neither line. Putting one blank back between the lines
        // must therefore give the original text again.
        EXPECT_EQ(l.front() == ' ' || l.back() == ' ', false) << l;
        joined += (joined.empty() ? "" : " ") + l;
    }
    EXPECT_EQ(joined, text);  // nothing lost, nothing broken inside a word
}

TEST(Canvas, WrapTextEdgeCases) {
    ui::Canvas& c = ui::MeasureCanvas();
    c.Font = SansAt(10);
    struct Case {
        std::string text;
        int width;
        std::vector<std::string> lines;
    };
    const std::string longWord(60, 'x');
    const Case cases[] = {
        {"", 100, {""}},
        {"a\n\nb", 1000, {"a", "", "b"}},  // a blank line stays
        {"   ", 1000, {""}},               // only blanks: one empty line
        {"  leading   runs  ", 1000, {"leading runs"}},
        {longWord + " y", 30, {longWord, "y"}},  // an overlong word stays whole
        {"a\r\nb", 1000, {"a", "b"}},
    };
    // Empty text gives one empty line and not an empty list, and a carriage return with its line
    // feed counts as a single break.
    for (const Case& k : cases) EXPECT_EQ(c.WrapText(k.text, k.width), k.lines) << k.text;
    EXPECT_EQ(c.WrappedExtent("a\nb", 1000).Height, 2 * c.LineHeight());
}

TEST(Canvas, MeasuredAndDrawnTextAgreeOnEveryCanvas) {
    if (!ui::App().Initialized()) GTEST_SKIP() << "no display";
    const std::vector<std::string> samples = {
        "Ащj",
        "Изпрати",
        "Задайте правен въпрос…",
        "Vandrilex — правен асистент",
        "iiiWWW",
        "При прекратяване на трудовото правоотношение работодателят дължи"};
    std::vector<int> measured;
    ui::Canvas& m = ui::MeasureCanvas();
    // Weight is the outer loop, sample the inner one, and width comes before height. measureOn
    // must keep this same order, because the two lists are compared element by element: 2 weights
    // x 6 samples x 2 numbers = 24 entries.
    for (bool bold : {false, true})
        for (const std::string& s : samples) {
            m.Font = SansAt(11, bold);
            measured.push_back(m.TextWidth(s));
            measured.push_back(m.TextHeight(s));
        }
    // Sets the font anew for each sample, so the result does not depend on the state the canvas
    // arrives in; it leaves the last font set on it.
    auto measureOn = [&](ui::Canvas& c) {
        std::vector<int> out;
        for (bool bold : {false, true})
            for (const std::string& s : samples) {
                c.Font = SansAt(11, bold);
                out.push_back(c.TextWidth(s));
                out.push_back(c.TextHeight(s));
            }
        return out;
    };
    ui::Image img(50, 50);
    EXPECT_EQ(measureOn(img.GetCanvas()), measured);

    // On a scaled target, as a print page is (points, or a zoom), text keeps
    // the widths it measured: runs placed by them join without a gap.
    for (double scale : {0.75, 1.5, 2.0}) {
        SCOPED_TRACE(scale);
        // The surface is smaller than the longer samples, which does not matter as nothing is
        // drawn on it.
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 50, 50);
        cairo_t* cr = cairo_create(s);
        cairo_scale(cr, scale, scale);
        std::unique_ptr<ui::Canvas> scaled = ui::MakeCanvas(cr);
        EXPECT_EQ(measureOn(*scaled), measured);
        // The canvas goes before the cairo context it was made on, and the context before our
        // reference to its surface.
        scaled.reset();
        cairo_destroy(cr);
        cairo_surface_destroy(s);
    }

    // And on a window's canvas, inside a real paint.
    auto* f = new ui::Form();
    auto* panel = new ui::CustomControl(f);
    panel->SetBounds(0, 0, 100, 100);
    std::vector<int> onWindow;
    panel->OnPaint = [&](ui::Control*, ui::Canvas& c) {
        // A window may be painted more than once; the first paint fills the list and later ones
        // leave it alone.
        if (onWindow.empty()) onWindow = measureOn(c);
    };
    ASSERT_TRUE(t::ShowAndWait(*f));
    // The window being shown does not by itself mean that the panel has painted, so the loop runs
    // on until the handler has stored its numbers.
    ASSERT_TRUE(t::RunUntil([&] { return !onWindow.empty(); }));
    EXPECT_EQ(onWindow, measured);
    f->Free();
}

TEST(Canvas, TextOutWithSolidBrushFillsTheTextExtent) {
    ui::Image img(200, 40);
    ui::Canvas& c = img.GetCanvas();
    c.Brush.Color = ui::clBlack;
    // Black everywhere first, so that a pixel the text box has not touched reads 0.
    c.FillRect(ui::RectXYWH(0, 0, 200, 40));
    c.Font = SansAt(12);
    c.Font.Color = ui::clWhite;
    c.Brush.Color = ui::RGBColor(0, 0, 255);
    const ui::Size ext = c.TextExtent("Код:");
    c.TextOut(10, 5, "Код:");
    EXPECT_EQ(PixelAt(img, 10, 5), 0x0000FFu);  // the corner is background, not ink
    // The box covers columns 10 to 10 + Width - 1. This is its last pixel in both directions, and
    // the next check takes the first column beyond it.
    EXPECT_EQ(PixelAt(img, 10 + ext.Width - 1, 5 + ext.Height - 1), 0x0000FFu);
    EXPECT_EQ(PixelAt(img, 10 + ext.Width, 5), 0u);
    EXPECT_EQ(PixelAt(img, 9, 5), 0u);
}

// The columns of the image where something other than the background shows.
std::pair<int, int> InkColumns(ui::Image& img, int y0, int y1, unsigned bg) {
    // Both ends are inclusive, and {-1, -1} means that no ink was found. Rows run from y0 up to
    // but not including y1. One differing pixel is enough for a column, hence the break.
    int first = -1, last = -1;
    for (int x = 0; x < img.Width(); ++x)
        for (int y = y0; y < y1; ++y)
            if (PixelAt(img, x, y) != bg) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

TEST(Canvas, TextRectAlignsAndEllipsizes) {
    ui::Image img(300, 40);
    ui::Canvas& c = img.GetCanvas();
    c.Font = SansAt(10);
    c.Font.Color = ui::clBlack;
    // Wipes the image before each drawing so that ink of the one before is not counted. The brush
    // stays white, so a text background would not count as ink either. The rectangle covers
    // columns 100 to 199.
    auto paint = [&](const ui::TextStyle& st, const std::string& text) {
        c.Brush.Color = ui::clWhite;
        c.FillRect(ui::RectXYWH(0, 0, 300, 40));
        c.TextRect(ui::RectXYWH(100, 0, 100, 40), 100, 0, text, st);
        return InkColumns(img, 0, 40, 0xFFFFFF);
    };
    ui::TextStyle st;
    st.SingleLine = true;
    auto left = paint(st, "Абв");
    st.Alignment = ui::TextAlign::Right;
    auto right = paint(st, "Абв");
    st.Alignment = ui::TextAlign::Center;
    auto centre = paint(st, "Абв");
    EXPECT_GE(left.first, 100);
    EXPECT_LE(right.second, 199);
    // The three letters are much narrower than the 100 pixels of the rectangle, so right alignment
    // has to move them well over.
    EXPECT_GT(right.first, left.first + 40);
    // The middle of the rectangle is 100 + 100 / 2 = 150; the few pixels of slack allow for the
    // blank margins of the letters and for rounding.
    EXPECT_NEAR((centre.first + centre.second) / 2.0, 150, 3);

    // A long single line ends in an ellipsis inside the rectangle.
    st.Alignment = ui::TextAlign::Left;
    // The style is carried on from the cases above, so SingleLine still holds and the text cannot
    // wrap instead of being cut.
    st.EndEllipsis = true;
    auto cut = paint(st, "Много дълго заглавие на разговор, което не се събира");
    EXPECT_GE(cut.first, 100);
    EXPECT_LE(cut.second, 199);

    // Vertical centring: the ink sits around the middle.
    st.Layout = ui::TextLayout::Center;
    st.EndEllipsis = false;
    c.Brush.Color = ui::clWhite;
    c.FillRect(ui::RectXYWH(0, 0, 300, 40));
    // Alignment is Left again, so the letter starts at the left edge and the scan below needs just
    // the first 40 columns.
    c.TextRect(ui::RectXYWH(0, 0, 300, 40), 0, 0, "Ш", st);
    int top = -1, bottom = -1;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            if (PixelAt(img, x, y) != 0xFFFFFF) {
                // The first row with ink stays in top, while bottom moves on to the last one.
                if (top < 0) top = y;
                bottom = y;
                break;
            }
    EXPECT_NEAR((top + bottom) / 2.0, 20, 4);
}

TEST(Canvas, WordBreakingTextRectDrawsOneLinePerWrappedLine) {
    ui::Image img(120, 200);
    ui::Canvas& c = img.GetCanvas();
    c.Brush.Color = ui::clWhite;
    c.FillRect(ui::RectXYWH(0, 0, 120, 200));
    c.Font = SansAt(10);
    const std::string text = "едно две три четири пет шест седем";
    // Wrapped with the same font and the same width as the rectangle drawn below, so the count
    // holds for both. Fewer than two lines would leave the word breaking untested.
    const std::size_t lines = c.WrapText(text, 120).size();
    ASSERT_GE(lines, 2u);
    ui::TextStyle st;
    st.WordBreak = true;
    c.TextRect(ui::RectXYWH(0, 0, 120, 200), 0, 0, text, st);
    // Ink ends within the wrapped height and never crosses the right edge.
    const int h = static_cast<int>(lines) * c.LineHeight();
    int lastInkRow = -1;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 120; ++x)
            if (PixelAt(img, x, y) != 0xFFFFFF) lastInkRow = y;
    // Ink must reach into the last line but not past it. With 3 lines of 16 pixels, say, h is 48
    // and the last ink row has to be from 33 to 47.
    EXPECT_GT(lastInkRow, h - c.LineHeight());
    EXPECT_LT(lastInkRow, h);
}

TEST(Canvas, ShapesFillAndFrameExactPixels) {
    ui::Image img(40, 40);
    ui::Canvas& c = img.GetCanvas();
    c.Brush.Color = ui::clWhite;
    c.FillRect(ui::RectXYWH(0, 0, 40, 40));
    c.Brush.Color = ui::RGBColor(255, 0, 0);
    // The frame takes its colour from the brush, not the pen. It starts at 5 and is 10 wide, so
    // its last pixel is 14 and 15 is already outside.
    c.FrameRect(ui::RectXYWH(5, 5, 10, 10));
    EXPECT_EQ(PixelAt(img, 5, 5), 0xFF0000u);
    EXPECT_EQ(PixelAt(img, 14, 14), 0xFF0000u);
    EXPECT_EQ(PixelAt(img, 15, 15), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(img, 10, 10), 0xFFFFFFu);  // a frame, not a fill

    c.Pen.Color = ui::RGBColor(0, 255, 0);
    c.Line(20, 2, 30, 2);  // the end point stays undrawn
    EXPECT_EQ(PixelAt(img, 20, 2), 0x00FF00u);
    EXPECT_EQ(PixelAt(img, 29, 2), 0x00FF00u);
    EXPECT_EQ(PixelAt(img, 30, 2), 0xFFFFFFu);

    c.Brush.Color = ui::RGBColor(0, 0, 255);
    // With no pen colour the shapes below have no outline, and the brush alone gives their pixels.
    c.Pen.Color = ui::clNone;
    c.RoundRect(ui::RectXYWH(20, 20, 20, 20), 8, 8);
    EXPECT_EQ(PixelAt(img, 30, 30), 0x0000FFu);
    EXPECT_EQ(PixelAt(img, 20, 20), 0xFFFFFFu);  // the corner is cut
    c.Ellipse(ui::RectXYWH(0, 20, 20, 20));
    EXPECT_EQ(PixelAt(img, 10, 30), 0x0000FFu);
    // Inside the bounding box but outside the curve: near a corner an ellipse leaves the
    // background as it was.
    EXPECT_EQ(PixelAt(img, 1, 21), 0xFFFFFFu);
}

TEST(Canvas, ImagesDrawOneToOneAndScaled) {
    // A 2 x 2 BGRA source: red, green / blue, white.
    const std::uint8_t px[] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
    ui::Image dst(20, 20);
    ui::Canvas& c = dst.GetCanvas();
    // The last argument is the bytes per row: 2 pixels x 4 bytes = 8.
    c.DrawBgra(3, 4, px, 2, 2, 8);
    EXPECT_EQ(PixelAt(dst, 3, 4), 0xFF0000u);
    EXPECT_EQ(PixelAt(dst, 4, 4), 0x00FF00u);
    EXPECT_EQ(PixelAt(dst, 3, 5), 0x0000FFu);
    EXPECT_EQ(PixelAt(dst, 4, 5), 0xFFFFFFu);
    ui::Image src = ui::Image::FromBgra(px, 2, 2, 8);
    c.StretchDraw(ui::RectXYWH(10, 10, 10, 10), src);
    // Each source pixel becomes a 5 x 5 block. The outermost corners are checked, away from the
    // seams where scaling may blend neighbours.
    EXPECT_EQ(PixelAt(dst, 10, 10), 0xFF0000u);
    EXPECT_EQ(PixelAt(dst, 19, 19), 0xFFFFFFu);
    c.Draw(0, 0, src);
    EXPECT_EQ(PixelAt(dst, 1, 1), 0xFFFFFFu);
}

TEST(Canvas, EncodedImagesDecodeOrComeBackEmpty) {
    ui::Image img(3, 2);
    img.GetCanvas().Brush.Color = ui::RGBColor(10, 20, 30);
    img.GetCanvas().FillRect(ui::RectXYWH(0, 0, 3, 2));
    const std::string path = TempPath("ui-canvas.png");
    ASSERT_TRUE(img.SavePng(path));
    ui::Image back = ui::Image::FromFile(path);
    // Stops the test when decoding failed, because PixelAt would then read pixels that do not
    // exist.
    ASSERT_EQ(back.Width(), 3);
    // 10, 20, 30 in hexadecimal are 0A, 14, 1E; PNG is lossless, so the colour must come back
    // exactly.
    EXPECT_EQ(PixelAt(back, 2, 1), 0x0A141Eu);
    EXPECT_TRUE(ui::Image::FromEncoded("not a png").Empty());
    EXPECT_TRUE(ui::Image::FromEncoded("").Empty());
    EXPECT_TRUE(ui::Image::FromFile("/nonexistent.png").Empty());
}

}  // namespace
