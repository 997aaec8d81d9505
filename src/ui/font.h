// Font descriptions and the text resolution shared by every canvas.
#pragma once

#include <string>

#include "ui/types.h"

namespace ui {

struct Font {
    std::string Family = "default";  // "default" = the system default family
    double Size = 0;                 // points; 0 = the system default size
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    TColor Color = clDefault;  // clDefault: black on canvases, the toolkit's on native controls
    friend bool operator==(const Font&, const Font&) = default;
};

// What "default" stands for: GTK's gtk-font-name setting when a display is
// open, else "Sans" at 10 points.
std::string DefaultFontFamily();
double DefaultFontSize();

// Resolution at which canvases turn points into pixels: 96 dpi unless set.
// The same value applies to measuring and drawing, so text measured on one
// canvas and drawn on another agrees to the pixel. Set it before painting
// starts (start-up), not in between.
void SetTextResolution(double dpi);
double TextResolution();

}  // namespace ui
