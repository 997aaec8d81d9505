// The Align layout as a pure function, so it can be tested without a display.
//
// Aligned controls are placed in this order: Top, Bottom, Left, Right, Client.
// Within one kind they are taken by their current position (Top by top,
// Bottom from the lowest up, Left by left, Right from the rightmost in), ties
// by z-order, and each takes its slice off the remaining client rectangle.
// A control's border spacing (Around plus the side) is kept free around it
// and belongs to its slice. Sizes never go below zero. Controls with
// Align::None keep their bounds.
#pragma once

#include <vector>

#include "ui/types.h"

namespace ui {

struct AlignItem {
    Align align = Align::None;
    Rect bounds;  // in: current bounds; out: bounds after layout
    BorderSpacing spacing;
    bool visible = true;  // hidden controls take no room and keep their bounds
};

// Lays out items (in z-order) inside client. Returns what is left of client.
Rect AlignLayout(Rect client, std::vector<AlignItem>& items);

}  // namespace ui
