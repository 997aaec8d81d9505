// TSkinList: rows, selection, hover and painting the rows in view.
#include <algorithm>

#include "skin/scrollmath.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "skin/skinscroll.h"
#include "ui/canvas.h"
#include "ui/form.h"

namespace skin {

// The row height is fixed here, and every later computation of rows and content height uses this
// value.
TSkinList::TSkinList(ui::WinControl* parent) : TSkinScrollBase(parent), itemHeight_(ScalePx(44)) {
    SetColor(PaletteColor("inset"));
    SetTabStop(true);
}

TSkinList::~TSkinList() = default;

// The selection is reset directly rather than through SetItemIndex, which would call OnChange. The
// hover goes too, or the old index would highlight a new row before the mouse moves.
void TSkinList::Clear() {
    titles_.clear();
    subtitles_.clear();
    itemIndex_ = -1;
    hoverIndex_ = -1;
    SetContentHeight(0);
    ResetScrollTop();
    Invalidate();
}

// The two vectors run in parallel and must stay equally long, as PaintRow reads both with one
// index.
void TSkinList::AddItem(const std::string& title, const std::string& subtitle) {
    titles_.push_back(title);
    subtitles_.push_back(subtitle);
}

void TSkinList::ItemsChanged() {
    // Ten rows of 44 give 440; in a view of 300 the offset then ends at 140.
    SetContentHeight(Count() * itemHeight_);
    ClampScrollTop();
    Invalidate();
}

void TSkinList::SetItemIndex(int i) {
    // In an empty list both limits are -1, so the result is -1, no selection.
    i = std::clamp(i, -1, Count() - 1);
    if (i == itemIndex_) return;
    // Stored before OnChange, so the handler already reads the new row. Nothing scrolls here;
    // callers that need the row in view call ShowRow.
    itemIndex_ = i;
    Invalidate();
    if (OnChange) OnChange(this);
}

int TSkinList::ItemAt(int y) const {
    return RowAt(ScrollTop(), y, itemHeight_, Count());
}

void TSkinList::Resize() {
    TSkinScrollBase::Resize();
    // A taller view lowers the scroll limit, so an offset at the end has to come back.
    ClampScrollTop();
    Invalidate();
}

void TSkinList::DoEnter() {
    // Focused from the keyboard or by the program the list has a current row
    // at once, for Enter: the first one wholly in view (the first row unless
    // scrolled). A press selects the row under it instead.
    const ui::Form* f = ParentForm();
    if (itemIndex_ < 0 && Count() > 0 && !(f && f->FocusFromPointer())) {
        const int h = std::max(itemHeight_, 1);
        // Rounds up to skip a row cut at the top: offset 50 with rows of 44 gives 93 / 44 = 2, as
        // row 1 starts at 44 and row 2 at 88.
        SetItemIndex(std::min((ScrollTop() + h - 1) / h, Count() - 1));
        ShowRow(itemIndex_);
    }
    TSkinScrollBase::DoEnter();
}

void TSkinList::MouseDown(ui::MouseButton button, ui::ShiftState shift, int x, int y) {
    TSkinScrollBase::MouseDown(button, shift, x, y);
    // Kept for DblClick, which gets no coordinates to tell the bar from the rows.
    pressOnBar_ = BarMouseDown(button, x, y);
    // A press below the last row gives -1 and so clears the selection.
    if (!pressOnBar_ && button == ui::MouseButton::Left) SetItemIndex(ItemAt(y));
}

void TSkinList::DblClick() {
    TSkinScrollBase::DblClick();
    // Two quick presses on the bar page the view; they open nothing.
    if (pressOnBar_) return;
    if (itemIndex_ >= 0 && OnOpen) OnOpen(this);
}

void TSkinList::MouseMove(ui::ShiftState shift, int x, int y) {
    TSkinScrollBase::MouseMove(shift, x, y);
    // While the thumb is dragged the hovered row stays as it was.
    if (BarMouseMove(x, y)) return;
    const int hover = ItemAt(y);
    if (hover == hoverIndex_) return;
    hoverIndex_ = hover;
    Invalidate();
}

void TSkinList::MouseUp(ui::MouseButton button, ui::ShiftState shift, int x, int y) {
    TSkinScrollBase::MouseUp(button, shift, x, y);
    BarMouseUp();
}

void TSkinList::MouseLeave() {
    TSkinScrollBase::MouseLeave();
    BarMouseLeave();
    if (hoverIndex_ < 0) return;
    hoverIndex_ = -1;
    Invalidate();
}

bool TSkinList::DoMouseWheel(ui::ShiftState shift, int delta, ui::Point pos) {
    TSkinScrollBase::DoMouseWheel(shift, delta, pos);
    return WheelScroll(delta, itemHeight_);
}

// Draws the subtitle before the title, because its measured width decides where the title must
// end. The selected look wins over the hover.
void TSkinList::PaintRow(ui::Canvas& canvas, int i, int textHeight) {
    const int h = itemHeight_, cw = ContentWidth();
    const int y = h * i - ScrollTop();
    if (i == itemIndex_) {
        canvas.Brush.Color = PaletteColor("bot");
        canvas.FillRect(ui::MakeRect(0, y, cw, y + h));
        canvas.Brush.Color = PaletteColor("accent");
        canvas.FillRect(ui::MakeRect(0, y, ScalePx(3), y + h));  // the selection marker
    } else if (i == hoverIndex_) {
        canvas.Brush.Color = PaletteColor("menu");
        canvas.FillRect(ui::MakeRect(0, y, cw, y + h));
    }
    // Keeps the text from filling its background over the row's highlight.
    canvas.Brush.Style = ui::BrushStyle::Clear;
    const int ty = y + (h - textHeight) / 2;

    const std::string& sub = subtitles_[static_cast<std::size_t>(i)];
    canvas.Font.Color = PaletteColor("muted");
    const int sw = canvas.TextWidth(sub);
    canvas.TextOut(cw - sw - ScalePx(12), ty, sub);

    canvas.Font.Color = PaletteColor("ink");
    ui::TextStyle style;
    style.SingleLine = true;
    style.Layout = ui::TextLayout::Center;
    style.EndEllipsis = true;
    // At factor 1, a content width of 300 and a subtitle of 60 end the title at 220, 8 before the
    // subtitle at 228. An overlong subtitle leaves the title an empty width, never a negative one.
    const int right = std::max(cw - sw - ScalePx(20), ScalePx(12));
    canvas.TextRect(ui::MakeRect(ScalePx(12), y, right, y + h), ScalePx(12), ty,
                    titles_[static_cast<std::size_t>(i)], style);
    // The next row's FillRect needs a solid brush again.
    canvas.Brush.Style = ui::BrushStyle::Solid;
}

void TSkinList::Paint(ui::Canvas& canvas) {
    if (!ThemeLoaded()) return;
    canvas.Brush.Style = ui::BrushStyle::Solid;
    canvas.Brush.Color = PaletteColor("inset");
    canvas.FillRect(ClientRect());
    canvas.Font = ui::Font{};
    canvas.Font.Family = CurrentTheme().FontFamily;
    canvas.Font.Size = CurrentTheme().BaseSize;
    // Measured once from tall and descending letters, so all rows place their text alike whatever
    // they contain.
    const int th = canvas.TextHeight("Ащj");
    const TIndexRange rows = VisibleRows(ScrollTop(), ClientHeight(), itemHeight_, Count());
    for (int i = rows.First; i <= rows.Last; ++i) PaintRow(canvas, i, th);
    PaintBar(canvas);
    if (!ShowsFocusRing()) return;
    // Around the selected row, else around the list.
    const int y = itemHeight_ * itemIndex_ - ScrollTop();
    // The ring goes around the row only when it is wholly in view; a row cut or scrolled away
    // leaves it around the list.
    if (itemIndex_ >= 0 && y >= 0 && y + itemHeight_ <= ClientHeight())
        DrawFocusRing(canvas, ui::MakeRect(0, y, ContentWidth(), y + itemHeight_));
    else
        DrawFocusRing(canvas, ClientRect());
}

// A row already whole in view moves nothing. Row 9 of height 44 ends at 440, so a view of 300 at
// the top scrolls to 140.
void TSkinList::ShowRow(int i) {
    if (i < 0) return;
    const int top = itemHeight_ * i;
    if (top < ScrollTop())
        SetScrollTop(top);
    else if (top + itemHeight_ > ScrollTop() + ClientHeight())
        SetScrollTop(top + itemHeight_ - ClientHeight());
}

void TSkinList::KeyDown(int& key, ui::ShiftState shift) {
    TSkinScrollBase::KeyDown(key, shift);
    // A key of 0 was already used by the inherited handler. The empty list must leave here, since
    // the clamp below would get an upper limit of -1.
    if (key == 0 || shift != ui::ShiftState::None || Count() == 0) return;
    // One row less than fits: 300 / 44 is 6, so a page moves 5 and one row stays in view.
    const int page = std::max(ClientHeight() / std::max(itemHeight_, 1) - 1, 1);
    const int at = itemIndex_;
    int to = at;
    switch (key) {
        case ui::kKeyDown:
            to = at < 0 ? 0 : at + 1;
            break;
        case ui::kKeyUp:
            to = at < 0 ? 0 : at - 1;
            break;
        case ui::kKeyPageDown:
            to = at + page;
            break;
        case ui::kKeyPageUp:
            to = at - page;
            break;
        case ui::kKeyHome:
            to = 0;
            break;
        case ui::kKeyEnd:
            to = Count() - 1;
            break;
        case ui::kKeyReturn:
            // Cleared even when no row is selected, and before OnOpen runs.
            key = 0;
            if (itemIndex_ >= 0 && OnOpen) OnOpen(this);
            return;
        default:
            return;
    }
    key = 0;
    SetItemIndex(std::clamp(to, 0, Count() - 1));
    // Also runs when the selection did not change, for example at the last row, and brings back a
    // row the wheel had scrolled away.
    ShowRow(itemIndex_);
}

}  // namespace skin
