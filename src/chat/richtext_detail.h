// Helpers shared by the content layouts: well-formed text for the renderer,
// cached word widths, the canvas state kept around a layout.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "chat/richtext.h"
#include "ui/canvas.h"

namespace chat::richtext_detail {

inline constexpr std::string_view kLineSample = "Ащj";
inline constexpr std::string_view kBullet = "•";

// s without the bytes up to the space at either end.
std::string_view Trim(std::string_view s);

// A key that tells most source lines apart, from their length and ends
// only: equal lines have equal keys.
std::size_t SourceKey(std::string_view line);

bool ValidUtf8(std::string_view s);
// Ill-formed bytes (and NUL) become U+FFFD.
std::string ValidText(std::string_view s);

// Widths of words per font and resolution, and line heights per font: long
// answers re-lay at new widths without measuring every word again. A miss
// measures on the canvas in font.
class MeasureCache {
public:
    int Width(ui::Canvas& canvas, const ui::Font& font, std::string_view word);
    int Height(ui::Canvas& canvas, const ui::Font& font);  // text height of the line sample
    bool JoinsExactly(ui::Canvas& canvas, const ui::Font& font, std::string_view left,
                      std::string_view right, int spaceW);

private:
    // Looked up by a view of the text, without a key string made per word.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>()(s);
        }
    };
    template <typename V>
    using Map = std::unordered_map<std::string, V, Hash, std::equal_to<>>;
    struct PerFont {
        Map<int> widths;
        Map<bool> joins;  // keyed by the space width and the facing characters
        int height = -1;
    };
    // The font's entry; the last one asked for is kept at hand, as a
    // paragraph's words mostly share one.
    PerFont& Of(const ui::Font& font);

    Map<PerFont> fonts_;
    PerFont* last_ = nullptr;
    ui::Font lastFont_;
    double lastResolution_ = 0;
    std::size_t words_ = 0, joinCount_ = 0;  // entries over all fonts
    std::string scratch_;
};
MeasureCache& Cache();

// The facing characters of "left right": the last of left and the first of
// right; empty views when either word is empty or holds a control character.
std::pair<std::string_view, std::string_view> FacingChars(std::string_view left,
                                                          std::string_view right);

// Lays out one source line in base's family and size at maxWidth. With grow
// (laid at maxWidth from a line this one shares up to grow's last visual
// line), grow's lines above its next-to-last are kept when nothing before its
// last line changed and the rest is wrapped on from there; the result is the
// same as a fresh layout.
TRichParagraph LayParagraph(TFontMeasure& mc, const ui::Font& base, std::string_view line,
                            int maxWidth, const std::string& family, double size,
                            TRichParagraph* grow = nullptr);

// Saves and restores the canvas font, brush and pen around a layout.
struct CanvasState {
    ui::Canvas& c;
    ui::Font font;
    ui::Brush brush;
    ui::Pen pen;
    explicit CanvasState(ui::Canvas& canvas)
        : c(canvas), font(canvas.Font), brush(canvas.Brush), pen(canvas.Pen) {}
    ~CanvasState() {
        c.Font = font;
        c.Brush = brush;
        c.Pen = pen;
    }
    CanvasState(const CanvasState&) = delete;
    CanvasState& operator=(const CanvasState&) = delete;
};

}  // namespace chat::richtext_detail
