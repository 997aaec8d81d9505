// The photos-to-document grid.
#include "forms/scangrid.h"

#include <algorithm>
#include <cmath>

#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "ui/accessible.h"
#include "ui/canvas.h"
#include "ui/image.h"
#include "ui/imagelimit.h"

namespace forms {

namespace {

using skin::ScalePx;

// Arranges page photos in a scrolling grid and turns mouse, key and accessibility input into
// reordering or removal. Free functions compute the geometry, so painting, hit testing and
// scrolling agree on the same layout_. A page is one index shared by paths_, thumbs_ and drawn_,
// so code that adds, moves or removes a page must do it in all three. A press stores its page,
// moves with the button held reorder at once rather than on release, and the release clears the
// press state. Adding and removing go through Relayout and then OnChange; a reorder does neither.
constexpr int kGap = 12;
constexpr int kMinCell = 60;
constexpr int kColumnWidth = 150;
constexpr int kNumberLine = 22;
constexpr int kThumbMaxSide = 320;
// While a page is dragged within this distance of the top or bottom edge, each mouse move scrolls
// the view by kEdgeStep.
constexpr int kEdgeZone = 28;
constexpr int kEdgeStep = 24;

int RoundEven(double v) {
    return static_cast<int>(std::nearbyint(v));
}

}  // namespace

// n columns need n + 1 gaps, so one gap is taken off before dividing by column plus gap. With
// unscaled pixels, a client width of 796 and a bar of 12, usable is 772, which gives 772 / 162 = 4
// columns, cells (796 - 60) / 4 = 184 wide and 22 + 245 = 267 high. A very narrow or zero width
// still yields one column of the minimum cell width.
TScanGridLayout ScanGridLayout(int clientWidth, int barWidth) {
    TScanGridLayout l;
    l.Gap = ScalePx(kGap);
    const int minCell = ScalePx(kMinCell);
    const int usable = std::max(clientWidth - barWidth - l.Gap, minCell);
    l.Columns = std::max(usable / (ScalePx(kColumnWidth) + l.Gap), 1);
    l.CellWidth = std::max((clientWidth - (l.Columns + 1) * l.Gap) / l.Columns, minCell);
    l.CellHeight = ScalePx(kNumberLine) + l.CellWidth * 4 / 3;
    return l;
}

// With 4 columns, cells of 184 x 267 and a gap of 12, index 5 is row 1, column 1: left 12 + 196 =
// 208, top 12 + 279 = 291 less scrollTop. A scrollTop of 0 gives content coordinates, which
// ShowPage relies on.
ui::Rect ScanCellRect(const TScanGridLayout& l, int index, int scrollTop) {
    const int columns = std::max(l.Columns, 1);
    const int row = index / columns;
    const int col = index % columns;
    const int left = l.Gap + col * (l.Gap + l.CellWidth);
    const int top = l.Gap + row * (l.Gap + l.CellHeight) - scrollTop;
    return ui::RectXYWH(left, top, l.CellWidth, l.CellHeight);
}

int ScanContentHeight(const TScanGridLayout& l, int pageCount) {
    const int columns = std::max(l.Columns, 1);
    // Rounds up, so a partly filled row counts: 5 pages in 4 columns make 2 rows.
    const int rows = (pageCount + columns - 1) / columns;
    return l.Gap + rows * (l.Gap + l.CellHeight);
}

// The inverse of ScanCellRect. The remainder of each step tells cell from gap: with cells 184 wide
// and a gap of 12, x = 205 leaves 193, which is in the gap, while x = 208 starts column 1. A point
// right of the last column gives -1 instead of running on into the next row.
int ScanPageAt(const TScanGridLayout& l, int pageCount, int scrollTop, int x, int y) {
    const int stepX = l.Gap + l.CellWidth;
    const int stepY = l.Gap + l.CellHeight;
    if (stepX <= 0 || stepY <= 0) return -1;
    const int cx = x - l.Gap;
    const int cy = y + scrollTop - l.Gap;
    // Tested before dividing, because integer division rounds toward zero and would put a point in
    // the leading gap into column or row 0.
    if (cx < 0 || cy < 0) return -1;
    const int col = cx / stepX;
    const int row = cy / stepY;
    if (col >= l.Columns || cx % stepX >= l.CellWidth || cy % stepY >= l.CellHeight) return -1;
    const int i = row * l.Columns + col;
    return i < pageCount ? i : -1;
}

ui::Rect ScanDeleteBox(const ui::Rect& cell) {
    return ui::MakeRect(cell.Right - ScalePx(24), cell.Top + ScalePx(4), cell.Right - ScalePx(4),
                        cell.Top + ScalePx(24));
}

ui::Rect ScanThumbArea(const ui::Rect& cell) {
    return ui::MakeRect(cell.Left + ScalePx(6), cell.Top + ScalePx(6), cell.Right - ScalePx(6),
                        cell.Bottom - ScalePx(20));
}

// The smaller of the two ratios makes both sides fit: 4000 x 3000 in an area of 172 x 241 scales
// by 0.043 to 172 x 129, placed 56 below the area's top. An empty area or picture gives an empty
// rectangle at the area's corner; otherwise each side is at least 1, so the result can size an
// image.
ui::Rect FitImageRect(const ui::Rect& area, int width, int height) {
    if (width <= 0 || height <= 0 || area.Empty())
        return ui::Rect{area.Left, area.Top, area.Left, area.Top};
    const double scale = std::min(static_cast<double>(area.Width()) / width,
                                  static_cast<double>(area.Height()) / height);
    const int w = std::max(RoundEven(width * scale), 1);
    const int h = std::max(RoundEven(height * scale), 1);
    const int left = area.Left + (area.Width() - w) / 2;
    const int top = area.Top + (area.Height() - h) / 2;
    return ui::RectXYWH(left, top, w, h);
}

// 4000 x 3000 with maxSide 320 scales by 0.08 to 320 x 240. The lower bound of 1 matters for
// extreme strips: 10000 x 5 would otherwise round to a height of 0.
ui::Size ScanThumbSize(int width, int height, int maxSide) {
    const int longer = std::max(width, height);
    double scale = longer > 0 ? static_cast<double>(maxSide) / longer : 1.0;
    if (scale > 1.0) scale = 1.0;
    return ui::Size{std::max(RoundEven(width * scale), 1), std::max(RoundEven(height * scale), 1)};
}

// The dimensions are read first so that the pixel limit applies before any decoding. tooLarge is
// only ever set to true, so the caller must start it at false.
ui::Image LoadScanThumbnail(const std::string& path, bool* tooLarge) {
    int w = 0, h = 0;
    if (!ui::Image::FileImageSize(path, w, h)) return ui::Image();
    // Decoding at a smaller size still allocates the whole picture for most formats.
    if (!ui::ImagePixelsAllowed(w, h)) {
        if (tooLarge) *tooLarge = true;
        return ui::Image();
    }
    const ui::Size size = ScanThumbSize(w, h, ScalePx(kThumbMaxSide));
    return ui::Image::FromFileAtSize(path, size.Width, size.Height);
}

TScanGrid::TScanGrid(ui::WinControl* parent) : skin::TSkinScrollBase(parent) {
    SetColor(skin::PaletteColor("inset"));
    SetOpaque(true);
    SetTabStop(true);
    Relayout();
}

TScanGrid::~TScanGrid() = default;

void TScanGrid::Relayout() {
    // The content height depends on the new layout, and the scroll position is clamped last
    // because fewer rows or a wider window can shorten the content.
    layout_ = ScanGridLayout(ClientWidth(), BarWidth());
    SetContentHeight(ScanContentHeight(layout_, PageCount()));
    ClampScrollTop();
}

int TScanGrid::PageAt(int x, int y) const {
    return ScanPageAt(layout_, PageCount(), ScrollTop(), x, y);
}

std::string TScanGrid::AddFiles(const std::vector<std::string>& paths) {
    std::string refusal;
    for (const std::string& p : paths) {
        // Fresh for each file, since the loader does not clear it; a flag left over would name the
        // next file too.
        bool tooLarge = false;
        ui::Image thumb = LoadScanThumbnail(p, &tooLarge);
        if (tooLarge) {
            const std::size_t slash = p.rfind('/');
            refusal = "„" + (slash == std::string::npos ? p : p.substr(slash + 1)) +
                      "\" надхвърля " + std::to_string(ui::kMaxImagePixels / 1'000'000) +
                      " мегапиксела — пропусната.";
        }
        // Covers both unreadable and too large pictures; skipping before the first push_back keeps
        // the three lists equally long.
        if (thumb.Empty()) continue;
        paths_.push_back(p);
        thumbs_.push_back(std::move(thumb));
        // Left empty; DrawnThumbnail fills it when the page is first painted.
        drawn_.emplace_back();
    }
    if (current_ < 0 && !paths_.empty()) current_ = 0;
    Relayout();
    Invalidate();
    // Fires even when no picture was accepted, so the listener must read PageCount rather than
    // assume growth.
    if (OnChange) OnChange(this);
    return refusal;
}

void TScanGrid::GetPaths(std::vector<std::string>& paths) const {
    paths = paths_;
}

void TScanGrid::ResetPointer() {
    pressed_ = -1;
    onDelete_ = false;
    dragIndex_ = -1;
    draggingPage_ = false;
    SetCursor(ui::Cursor::Default);
}

void TScanGrid::Resize() {
    skin::TSkinScrollBase::Resize();
    Relayout();
    Invalidate();
}

// The scroll bar gets the press first, and a press it takes never selects a page. A press in a gap
// leaves pressed_ at -1, which makes later moves count as plain hovering.
void TScanGrid::MouseDown(ui::MouseButton button, ui::ShiftState shift, int x, int y) {
    skin::TSkinScrollBase::MouseDown(button, shift, x, y);
    pressOnBar_ = BarMouseDown(button, x, y);
    if (pressOnBar_ || button != ui::MouseButton::Left) return;
    pressed_ = PageAt(x, y);
    dragIndex_ = pressed_;
    draggingPage_ = false;
    if (pressed_ >= 0) current_ = pressed_;
    onDelete_ = pressed_ >= 0 && ScanDeleteBox(CellRect(pressed_)).Contains(ui::Point{x, y});
}

void TScanGrid::MouseMove(ui::ShiftState shift, int x, int y) {
    skin::TSkinScrollBase::MouseMove(shift, x, y);
    if (BarMouseMove(x, y)) return;
    const bool held = ui::Has(shift, ui::ShiftState::Left);
    // A press that began on the delete circle never becomes a drag, so MouseUp can still treat it
    // as a removal.
    if (!held || pressed_ < 0 || onDelete_) {
        SetCursor(PageAt(x, y) >= 0 ? ui::Cursor::HandPoint : ui::Cursor::Default);
        return;
    }
    draggingPage_ = true;
    SetCursor(ui::Cursor::SizeAll);
    if (y < ScalePx(kEdgeZone))
        SetScrollTop(ScrollTop() - ScalePx(kEdgeStep));
    else if (y > ClientHeight() - ScalePx(kEdgeZone))
        SetScrollTop(ScrollTop() + ScalePx(kEdgeStep));
    // Looked up after the edge scrolling, so the target is the page now under the pointer. In a
    // gap it is -1 and the dragged page stays where it is.
    const int target = PageAt(x, y);
    if (target >= 0 && target != dragIndex_) {
        // Dragging A over C turns A B C D into B C A D. The indices below must follow the page,
        // because the next move starts from its new place.
        MoveItem(paths_, dragIndex_, target);
        MoveItem(thumbs_, dragIndex_, target);
        MoveItem(drawn_, dragIndex_, target);
        dragIndex_ = target;
        pressed_ = target;
        current_ = target;
    }
    Invalidate();
}

void TScanGrid::MouseUp(ui::MouseButton button, ui::ShiftState shift, int x, int y) {
    skin::TSkinScrollBase::MouseUp(button, shift, x, y);
    BarMouseUp();
    const int page = pressed_;
    // Worked out before ResetPointer clears the press. The release point is checked against the
    // page's present cell, so sliding off the circle cancels the removal.
    const bool remove = onDelete_ && !draggingPage_ && page >= 0 && PageAt(x, y) == page &&
                        ScanDeleteBox(CellRect(page)).Contains(ui::Point{x, y});
    const bool wasDragging = draggingPage_;
    // Comes before RemovePage, so no pressed index outlives the page it named when OnChange runs.
    ResetPointer();
    if (remove) {
        RemovePage(page);
    } else if (wasDragging) {
        Invalidate();
    }
}

void TScanGrid::SetCurrentIndex(int i) {
    if (paths_.empty()) return;
    // Out-of-range requests stop at the ends, so Left on the first page does nothing.
    i = std::clamp(i, 0, PageCount() - 1);
    if (i == current_) return;
    current_ = i;
    ShowPage(i);
    Invalidate();
}

// Scrolls page i's whole cell into view.
void TScanGrid::ShowPage(int i) {
    // RemovePage passes -1 here once the last page is gone.
    if (i < 0 || i >= PageCount()) return;
    const ui::Rect cell = ScanCellRect(layout_, i, 0);
    const int gap = layout_.Gap;
    if (cell.Top - gap < ScrollTop())
        SetScrollTop(cell.Top - gap);
    else if (cell.Bottom + gap > ScrollTop() + ClientHeight())
        SetScrollTop(cell.Bottom + gap - ClientHeight());
}

// With 5 pages and page 3 current, removing 1 makes 2 current, the same photo; removing 3 keeps 3,
// now the former page 4. If page 4 is current and removed, 3 becomes current. The range check also
// covers AccessibleAction, which passes its item number straight through.
void TScanGrid::RemovePage(int i) {
    if (i < 0 || i >= PageCount()) return;
    paths_.erase(paths_.begin() + i);
    thumbs_.erase(thumbs_.begin() + i);
    drawn_.erase(drawn_.begin() + i);
    // The next page takes the removed one's place; after the last, the one before.
    if (paths_.empty())
        current_ = -1;
    else if (current_ >= PageCount() || current_ > i)
        current_ = std::min(current_ > i ? current_ - 1 : current_, PageCount() - 1);
    Relayout();
    ShowPage(current_);
    Invalidate();
    if (OnChange) OnChange(this);
}

// KeyDown relies on the range check: Ctrl+Left on the first page asks for -1 and is ignored. The
// number of pages is unchanged, so no Relayout is needed.
void TScanGrid::MovePage(int from, int to) {
    if (from < 0 || to < 0 || from >= PageCount() || to >= PageCount() || from == to) return;
    MoveItem(paths_, from, to);
    MoveItem(thumbs_, from, to);
    MoveItem(drawn_, from, to);
    current_ = to;
    ShowPage(to);
    Invalidate();
}

void TScanGrid::KeyDown(int& key, ui::ShiftState shift) {
    skin::TSkinScrollBase::KeyDown(key, shift);
    // Keys are ignored while a page is pressed, since a removal or move would leave pressed_ and
    // dragIndex_ pointing at another page. A key of 0 has already been handled.
    if (key == 0 || paths_.empty() || pressed_ >= 0) return;
    const int at = std::max(current_, 0);
    const int columns = std::max(layout_.Columns, 1);
    if (shift == ui::ShiftState::Ctrl) {
        if (key == ui::kKeyLeft || key == ui::kKeyRight) {
            MovePage(at, at + (key == ui::kKeyLeft ? -1 : 1));
            key = 0;
        }
        return;
    }
    if (shift != ui::ShiftState::None) return;
    switch (key) {
        case ui::kKeyLeft:
            SetCurrentIndex(at - 1);
            break;
        case ui::kKeyRight:
            SetCurrentIndex(at + 1);
            break;
        case ui::kKeyUp:
            // Up and Down move only when a page lies directly above or below; they do not clamp to
            // the first or last page.
            if (at - columns >= 0) SetCurrentIndex(at - columns);
            break;
        case ui::kKeyDown:
            if (at + columns < PageCount()) SetCurrentIndex(at + columns);
            break;
        case ui::kKeyHome:
            SetCurrentIndex(0);
            break;
        case ui::kKeyEnd:
            SetCurrentIndex(PageCount() - 1);
            break;
        case ui::kKeyDelete:
            RemovePage(at);
            break;
        default:
            return;
    }
    // Marks the key as handled, even when the current page could not move; other keys have
    // returned with key untouched.
    key = 0;
}

void TScanGrid::Describe(ui::AccessibleInfo& info) const {
    info.role = ui::AccRole::List;
    info.name = AccessibleName().empty() ? std::string("Страници") : AccessibleName();
    info.focusable = true;
    info.itemAction = "Премахни";
    // Lists the pages in index order, scrolled-out ones included, so an item's number is the page
    // index that AccessibleAction receives.
    for (int i = 0; i < PageCount(); ++i) {
        ui::AccessibleItem item;
        item.name = "Страница " + std::to_string(i + 1);
        item.bounds = CellRect(i);
        item.selected = i == current_;
        info.items.push_back(item);
    }
}

// A page's action is its circle's: the page is removed.
void TScanGrid::AccessibleAction(int item) {
    RemovePage(item);
}

void TScanGrid::MouseLeave() {
    skin::TSkinScrollBase::MouseLeave();
    BarMouseLeave();
    SetCursor(ui::Cursor::Default);
}

bool TScanGrid::DoMouseWheel(ui::ShiftState shift, int delta, ui::Point pos) {
    (void)shift;
    (void)pos;
    // One row including its gap is the scroll unit.
    return WheelScroll(delta, layout_.CellHeight + layout_.Gap);
}

void TScanGrid::Paint(ui::Canvas& canvas) {
    canvas.Brush.Style = ui::BrushStyle::Solid;
    canvas.Brush.Color = skin::PaletteColor("inset");
    canvas.FillRect(ui::RectXYWH(0, 0, Width(), Height()));
    const int baseSize = skin::CurrentTheme().BaseSize;
    canvas.Font = skin::SkinFont(baseSize, false, skin::PaletteColor("muted"));

    if (paths_.empty()) {
        const std::string text = "Няма избрани снимки. Натиснете „Добави снимки…\".";
        const int x = std::max((ClientWidth() - canvas.TextWidth(text)) / 2, ScalePx(12));
        canvas.Brush.Style = ui::BrushStyle::Clear;
        canvas.TextOut(x, ScalePx(28), text);
        canvas.Brush.Style = ui::BrushStyle::Solid;
    } else {
        const int stepY = layout_.Gap + layout_.CellHeight;
        const int columns = std::max(layout_.Columns, 1);
        // Only rows that can be in view are walked. With a step of 279, a gap of 12, scroll 600
        // and view height 500, rows 588 / 279 = 2 to 1100 / 279 = 3 are drawn, which is pages 8 to
        // 15 in 4 columns.
        const int firstRow = std::max((ScrollTop() - layout_.Gap) / std::max(stepY, 1), 0);
        const int lastRow = (ScrollTop() + ClientHeight()) / std::max(stepY, 1);
        const int first = firstRow * columns;
        const int last = std::min((lastRow + 1) * columns, PageCount()) - 1;
        for (int i = first; i <= last; ++i) {
            const ui::Rect cell = CellRect(i);
            if (cell.Bottom <= 0 || cell.Top >= ClientHeight()) continue;
            PaintCell(canvas, i, cell);
        }
    }
    // Painted after the cells so that the bar lies on top of them.
    PaintBar(canvas);
    if (!ShowsFocusRing()) return;
    if (current_ >= 0 && current_ < PageCount())
        skin::DrawFocusRing(canvas, CellRect(current_));
    else
        skin::DrawFocusRing(canvas, ClientRect());
}

// The size alone decides whether the cached copy still fits, because a stored thumbnail is not
// changed and its copy moves along with it. The reference is good only until pages are added,
// moved or removed.
const ui::Image& TScanGrid::DrawnThumbnail(int i, int width, int height) const {
    ui::Image& drawn = drawn_[static_cast<std::size_t>(i)];
    if (drawn.Empty() || drawn.Width() != width || drawn.Height() != height) {
        drawn = ui::Image(width, height);
        drawn.GetCanvas().StretchDraw(ui::RectXYWH(0, 0, width, height),
                                      thumbs_[static_cast<std::size_t>(i)]);
    }
    return drawn;
}

void TScanGrid::PaintCell(ui::Canvas& canvas, int i, const ui::Rect& cell) {
    // The dragged page is marked by its outline at its new place, as the lists are already
    // reordered during the drag.
    const bool dragged = draggingPage_ && i == dragIndex_;
    canvas.Brush.Style = ui::BrushStyle::Solid;
    canvas.Brush.Color = skin::PaletteColor("panel");
    canvas.Pen.Color = skin::PaletteColor(dragged ? "accent" : "border");
    canvas.Pen.Width = dragged ? ScalePx(2) : ScalePx(1);
    canvas.RoundRect(cell, ScalePx(8), ScalePx(8));

    const ui::Rect area = ScanThumbArea(cell);
    const ui::Image& thumb = thumbs_[static_cast<std::size_t>(i)];
    if (thumb.Empty()) {
        canvas.Brush.Color = skin::PaletteColor("inset");
        canvas.FillRect(area);
    } else if (!area.Empty()) {
        const ui::Rect dest = FitImageRect(area, thumb.Width(), thumb.Height());
        canvas.Draw(dest.Left, dest.Top, DrawnThumbnail(i, dest.Width(), dest.Height()));
    }

    // Derived from the index, so the numbers follow each reorder without being stored.
    const std::string number = std::to_string(i + 1);
    canvas.Brush.Style = ui::BrushStyle::Clear;
    canvas.Font.Color = skin::PaletteColor("muted");
    const int nx = cell.Left + (cell.Width() - canvas.TextWidth(number)) / 2;
    canvas.TextOut(nx, cell.Bottom - ScalePx(18), number);

    // The same box that MouseDown and MouseUp test, so the drawn circle and the clickable area
    // stay together.
    const ui::Rect box = ScanDeleteBox(cell);
    canvas.Brush.Style = ui::BrushStyle::Solid;
    canvas.Brush.Color = skin::PaletteColor("danger");
    canvas.Pen.Color = ui::clNone;
    canvas.Pen.Width = 0;
    canvas.Ellipse(box);
    const int inset = ScalePx(5);
    canvas.Pen.Color = ui::clWhite;
    canvas.Pen.Width = ScalePx(2);
    canvas.Line(box.Left + inset, box.Top + inset, box.Right - inset, box.Bottom - inset);
    canvas.Line(box.Right - inset, box.Top + inset, box.Left + inset, box.Bottom - inset);
    canvas.Pen.Width = 1;
}

}  // namespace forms
