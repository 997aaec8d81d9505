/*
 * Docks items by cutting slices off one shrinking rectangle. AlignLayout takes one kind at a time,
 * orders its visible items by OrderKey and hands them to Place, which writes the bounds and
 * reduces the room. The room carries over between kinds, so Left and Right items get only the
 * height that Top and Bottom leave.
 */
#include "ui/align.h"

#include <algorithm>
#include <numeric>

namespace ui {
namespace {

int NonNegative(int v) {
    return v < 0 ? 0 : v;
}

// Sort key of one kind: smaller comes first.
int OrderKey(const AlignItem& it) {
    // Far edges are negated so the outermost comes first: bottoms 100 and 80 give -100 and -80.
    switch (it.align) {
        case Align::Top:
            return it.bounds.Top;
        case Align::Bottom:
            return -it.bounds.Bottom;
        case Align::Left:
            return it.bounds.Left;
        case Align::Right:
            return -it.bounds.Right;
        default:
            return 0;
    }
}

// In a room 200 wide, a Top item 20 high with Around 2 goes to (2, 2), 196 wide, and the room's
// top moves down by 24.
void Place(AlignItem& it, Rect& room) {
    const BorderSpacing& s = it.spacing;
    const int l = s.Around + s.Left, t = s.Around + s.Top;
    const int r = s.Around + s.Right, b = s.Around + s.Bottom;
    const int w = it.bounds.Width(), h = it.bounds.Height();
    const int roomW = NonNegative(room.Width() - l - r);
    const int roomH = NonNegative(room.Height() - t - b);
    switch (it.align) {
        case Align::Top:
            it.bounds = RectXYWH(room.Left + l, room.Top + t, roomW, h);
            // The limit keeps the room from turning inside out; the item itself keeps its full
            // height.
            room.Top = std::min(room.Bottom, room.Top + t + h + b);
            break;
        case Align::Bottom:
            it.bounds = RectXYWH(room.Left + l, room.Bottom - b - h, roomW, h);
            room.Bottom = std::max(room.Top, room.Bottom - t - h - b);
            break;
        case Align::Left:
            it.bounds = RectXYWH(room.Left + l, room.Top + t, w, roomH);
            room.Left = std::min(room.Right, room.Left + l + w + r);
            break;
        case Align::Right:
            it.bounds = RectXYWH(room.Right - r - w, room.Top + t, w, roomH);
            room.Right = std::max(room.Left, room.Right - l - w - r);
            break;
        case Align::Client:
            it.bounds = RectXYWH(room.Left + l, room.Top + t, roomW, roomH);
            // Client leaves the room unchanged, so several such items overlap.
            break;
        case Align::None:
            break;
    }
}

}  // namespace

Rect AlignLayout(Rect client, std::vector<AlignItem>& items) {
    Rect room = client;
    for (Align kind : {Align::Top, Align::Bottom, Align::Left, Align::Right, Align::Client}) {
        std::vector<std::size_t> order;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].visible && items[i].align == kind) order.push_back(i);
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return OrderKey(items[a]) < OrderKey(items[b]);
        });
        for (std::size_t i : order) Place(items[i], room);
    }
    return room;
}

}  // namespace ui
