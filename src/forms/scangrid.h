// The photos-to-document grid: page photos as numbered thumbnails in rows of
// portrait cells, reordered by dragging, removed through the red circle in
// each cell's top right corner.
//
// Pointer handling:
//   press on a page          remembers the page (and whether the press hit its
//                            delete circle)
//   move, left held          drags the page (not after a delete press): it is
//                            reinserted wherever the pointer is over another
//                            page; near the top or bottom edge the view scrolls
//   release                  after a delete press without a drag, inside the
//                            same page's circle: the page is removed
//   presses on the scroll bar belong to the bar
//
// Keys (the grid is one tab stop with a current page, ringed when focused):
//   arrows                   move the current page; Home/End the first/last
//   Ctrl+Left/Right          move the current page one place, as a drag does
//   Delete                   removes the current page, as its circle does
//
// The geometry is pure arithmetic below (screen pixels, through ScalePx).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "skin/skinscroll.h"
#include "ui/image.h"
#include "ui/types.h"

namespace forms {

// The most pages one document takes.
constexpr int kScanMaxPages = 40;
// The largest page photo: 25 MB.
constexpr std::int64_t kScanMaxFileBytes = 26214400;

struct TScanGridLayout {
    int Gap = 0;
    int Columns = 1;
    int CellWidth = 0;
    int CellHeight = 0;
};

// Columns of at least 150 + gap across the client width without the bar
// strip; cells share the whole client width and are 4:3 portrait plus a
// number line.
TScanGridLayout ScanGridLayout(int clientWidth, int barWidth);
// The cell of page index (from 0) with the view scrolled by scrollTop.
ui::Rect ScanCellRect(const TScanGridLayout& l, int index, int scrollTop);
// gap + rows * (gap + cell height).
int ScanContentHeight(const TScanGridLayout& l, int pageCount);
// The page whose cell holds the point, -1 for none.
int ScanPageAt(const TScanGridLayout& l, int pageCount, int scrollTop, int x, int y);
// The box of a cell's delete circle: 24 to 4 left of its right edge, 4 to 24
// below its top.
ui::Rect ScanDeleteBox(const ui::Rect& cell);
// Where a cell's thumbnail goes: 6 inside left, top and right, 20 above the bottom.
ui::Rect ScanThumbArea(const ui::Rect& cell);
// An image of width x height fitted into area with its aspect kept (it may
// grow), centred.
ui::Rect FitImageRect(const ui::Rect& area, int width, int height);
// The thumbnail size of a width x height picture: its longer side brought to
// maxSide, never enlarged; each side at least 1.
ui::Size ScanThumbSize(int width, int height, int maxSide);

// A thumbnail of the picture in path (longer side at most ScalePx(320)),
// decoded straight at that size; empty when the file is not a readable image
// or holds more than ui::kMaxImagePixels (then *tooLarge is set, when given).
ui::Image LoadScanThumbnail(const std::string& path, bool* tooLarge = nullptr);

// Moves items[from] to index to, the others shifting by one.
template <typename T>
void MoveItem(std::vector<T>& items, int from, int to) {
    if (from == to || from < 0 || to < 0 || from >= static_cast<int>(items.size()) ||
        to >= static_cast<int>(items.size()))
        return;
    T item = std::move(items[static_cast<std::size_t>(from)]);
    items.erase(items.begin() + from);
    items.insert(items.begin() + to, std::move(item));
}

class TScanGrid : public skin::TSkinScrollBase {
public:
    explicit TScanGrid(ui::WinControl* parent);
    ~TScanGrid() override;

    // Appends the readable pictures among paths as pages, in order; the
    // others are dropped silently, except a picture too large to decode,
    // which the returned status text names (empty when there was none).
    // OnChange follows.
    std::string AddFiles(const std::vector<std::string>& paths);
    // The page paths in page order.
    void GetPaths(std::vector<std::string>& paths) const;
    const std::vector<std::string>& Paths() const { return paths_; }
    int PageCount() const { return static_cast<int>(paths_.size()); }
    const ui::Image& Thumbnail(int i) const { return thumbs_[static_cast<std::size_t>(i)]; }

    const TScanGridLayout& Layout() const { return layout_; }
    // Page i's cell in client coordinates.
    ui::Rect CellRect(int i) const { return ScanCellRect(layout_, i, ScrollTop()); }
    int PageAt(int x, int y) const;

    // The page the keys act on, -1 while there are none.
    int CurrentIndex() const { return current_; }
    void SetCurrentIndex(int i);

    int PressedIndex() const { return pressed_; }
    int DragIndex() const { return dragIndex_; }
    bool DraggingPage() const { return draggingPage_; }
    bool PressOnDelete() const { return onDelete_; }

    // Pages were added or removed (not after a reorder).
    std::function<void(ui::Control* sender)> OnChange;

protected:
    void Resize() override;
    void MouseDown(ui::MouseButton button, ui::ShiftState shift, int x, int y) override;
    void MouseMove(ui::ShiftState shift, int x, int y) override;
    void MouseUp(ui::MouseButton button, ui::ShiftState shift, int x, int y) override;
    void MouseLeave() override;
    bool DoMouseWheel(ui::ShiftState shift, int delta, ui::Point pos) override;
    void KeyDown(int& key, ui::ShiftState shift) override;
    void Paint(ui::Canvas& canvas) override;
    void Describe(ui::AccessibleInfo& info) const override;
    void AccessibleAction(int item) override;

private:
    void RemovePage(int i);
    void MovePage(int from, int to);
    void ShowPage(int i);
    void Relayout();
    void PaintCell(ui::Canvas& canvas, int i, const ui::Rect& cell);
    // Page i's thumbnail at width x height, scaled once per size.
    const ui::Image& DrawnThumbnail(int i, int width, int height) const;
    void ResetPointer();

    std::vector<std::string> paths_;
    std::vector<ui::Image> thumbs_;
    // Each thumbnail at the size it was last drawn, so a repaint copies pixels
    // instead of scaling them.
    mutable std::vector<ui::Image> drawn_;
    TScanGridLayout layout_;
    int current_ = -1;
    int pressed_ = -1;
    bool onDelete_ = false;
    int dragIndex_ = -1;
    bool draggingPage_ = false;
    bool pressOnBar_ = false;
};

}  // namespace forms
