// Which rows of a bubble's painted image still hold the bubble after its
// text changed: pure row arithmetic, tested without a display.
//
// A streamed answer changes little between updates: its last lines grow, or
// a line comes or goes above the rest, which then moves down or up. The
// rows that show unchanged paragraphs are kept (moved by the shift) and
// only the others are painted again.
#pragma once

#include <vector>

namespace chat {

// Rows [Top, Bottom) of the bubble show now what rows [Top - Shift,
// Bottom - Shift) showed when it was painted.
struct TMovedRows {
    int Top = 0, Bottom = 0, Shift = 0;
    bool Empty() const { return Bottom <= Top; }
    friend bool operator==(const TMovedRows&, const TMovedRows&) = default;
};

// How the bubble's frame looks row by row: with Alike, the rows between its
// top and bottom Edge are all the same and the edges keep their look (the
// top one from the top, the bottom one from the bottom) at any height above
// MinHeight; otherwise each height has a frame of its own.
struct TFrameRows {
    bool Alike = false;
    int Edge = 0;
    int MinHeight = 0;
};

// The rows of an image painted at height oldH, valid over [validTop,
// validBottom), that can be kept at height h: the run of spans (sorted by
// Top; touching spans of one shift are one run) that holds the most of
// [needTop, needBottom), cut to the painted rows and to the rows whose frame
// looks the same at both heights. A run gives up slack rows at an end that
// borders changed content, where the ink of a neighbouring line can reach.
TMovedRows KeptImageRows(const std::vector<TMovedRows>& spans, const TFrameRows& frame, int h,
                         int oldH, int validTop, int validBottom, int slack, int needTop,
                         int needBottom);

}  // namespace chat
