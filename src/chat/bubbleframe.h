// The theme frame of a chat bubble, painted a range of rows at a time.
//
// A part whose rows between its corners are all alike (a plain or rounded
// rectangle) is composed once per width at a small sample height: its top
// and bottom edges are the bubble's corners and its middle band repeats down
// the bubble's body, so a bubble growing line by line never composes its
// frame again. Any other part is composed at the bubble's full size, once per
// size. Both give the pixels of the part composed at the bubble's size.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "skin/skinpaint.h"

namespace ui {
class Canvas;
}

namespace chat {

class TBubbleFrame {
public:
    // Paints rows [rowTop, rowBottom) of the w x h frame of part over
    // backdrop, with the frame's top left at 0, y of the canvas.
    void Paint(ui::Canvas& canvas, int y, int w, int h, std::string_view part,
               skin::TColor backdrop, int rowTop, int rowBottom);
    void Reset();
    std::size_t Bytes() const;
    // Whether a frame of width w taller than kSample has its rows between
    // the edges alike, so that it paints by rows from the sample.
    bool RowsAlike(int w, std::string_view part, skin::TColor backdrop, double ds);

    // Logical rows of the sample's corner edges and of its repeated band.
    static constexpr int kEdge = 48;
    static constexpr int kBand = 64;
    static constexpr int kSample = 2 * kEdge + kBand;

private:
    // Whether the part's sample at width w has alike middle rows (composes it).
    bool Sliceable(int w, std::string_view part, skin::TColor backdrop, double ds);

    skin::TSkinPaintCache cache_;
    std::string part_;  // what cache_ holds
    // The last verdict of Sliceable and what it was made for.
    int width_ = -1;
    skin::TColor backdrop_ = 0;
    double scale_ = 0;
    unsigned generation_ = 0;
    bool sliceable_ = false;
};

}  // namespace chat
