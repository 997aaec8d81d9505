// Geometry and pixel work of the skin controls and the popup menu that needs
// no window: where a button puts its glyph and caption, the icon of an icon
// button, how a picture is fitted, the bulb, and the popup's rows and place.
#pragma once

#include <string_view>
#include <vector>

#include "skin/skinimage.h"
#include "skin/skintypes.h"

namespace skin {

class TSkinTheme;

// The state a leaf paints in: disabled, else down while pressed, else hover.
TSkinState LeafState(bool enabled, bool pressed, bool hovered);

// Where a skin button draws its glyph and caption.
struct TButtonLayout {
    TRect GlyphRect;  // zero-sized without a glyph name
    int TextX = 0, TextY = 0;
};

// textWidth: width of the caption; textHeight: the line height. glyphWidth and
// glyphHeight are the glyph image's pixels (0 when the theme lacks it). The
// glyph is ScalePx(18) high, as wide as its aspect gives, ScalePx(7) before the
// text; glyph and text are centred together.
TButtonLayout LayoutButton(int width, int height, int textWidth, int textHeight, bool hasGlyphName,
                           int glyphWidth, int glyphHeight);

// The caption colour of a button part in a state: the part's (falling back to
// its normal one), else palette "ink".
TColor ButtonTextColor(const TSkinTheme& theme, std::string_view partName, TSkinState s);

// The icon square of an icon button: 0.56 of the shorter side, centred.
TRect IconButtonRect(int width, int height);

// The icon colour of an icon button: the named palette colour, else the
// explicit colour, else the part's glyph colour, else "muted" when disabled
// and "ink" otherwise.
TColor IconButtonColor(const TSkinTheme& theme, std::string_view glyphColorName, TColor glyphColor,
                       std::string_view partName, TSkinState s);

// The rectangle an iw x ih image takes in a width x height picture: as large as
// fits (small images are enlarged), centred. Empty for an empty image.
TRect FitPicture(int width, int height, int iw, int ih);

// Renders the light bulb over the whole image, 4 x 4 supersampled, on the bulb
// colour; the halo is stronger when hovered.
void RenderBulb(TWorkImage& img, TColor bulbColor, bool hovered);

// --- popup menu rows ---

enum class TPopupItemKind { Item, Header, Separator };

// A row's height: a separator Scale(9); a header its line height + Scale(8);
// an item its line height + Scale(14).
int PopupItemHeight(TPopupItemKind kind, int lineHeight);

// The row at y, rows starting at top with the given heights; -1 for none.
int PopupItemAt(const std::vector<int>& heights, int top, int y);

// The top-left of a w x h menu shown at x, y: moved left so it ends at the work
// area's right edge, opened above the point when it would pass the bottom, and
// kept right of and below the work area's left and top.
struct TPopupPos {
    int X = 0, Y = 0;
};
TPopupPos PlacePopup(int x, int y, int w, int h, const TRect& workArea);

}  // namespace skin
