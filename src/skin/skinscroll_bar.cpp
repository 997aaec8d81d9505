// TSkinScrollBar and TSkinScrollBase: thumb geometry, the bar's mouse logic
// and its painting.
#include <algorithm>

#include "skin/scrollmath.h"
#include "skin/skinengine.h"
#include "skin/skinimage.h"
#include "skin/skinpaint.h"
#include "skin/skinscroll.h"
#include "ui/canvas.h"

namespace skin {
namespace {

// A canvas fill needs a concrete colour, so any value that IsRealColor refuses is replaced by
// white.
TColor RealColor(ui::TColor c) {
    return ui::IsRealColor(c) ? c : ui::clWhite;
}

}  // namespace

// --- TSkinScrollBar ---

TSkinScrollBar::TSkinScrollBar(ui::WinControl* parent) : ui::GraphicControl(parent) {
    SetVisible(false);  // shown by SetParams once there is something to scroll
}

// Takes the position as given, without limiting it, and never calls OnScroll, so an owner can call
// this from its OnScroll handler without a loop. Content 500 on a page of 200 leaves 300 to scroll
// and shows the bar; content 200 on the same page hides it.
void TSkinScrollBar::SetParams(int contentHeight, int pageHeight, int position) {
    contentHeight_ = contentHeight;
    pageHeight_ = pageHeight;
    position_ = position;
    SetVisible(MaxPos() > 0);
    Invalidate();
}

int TSkinScrollBar::MaxPos() const {
    return MaxOffset(contentHeight_, pageHeight_);
}

// Only reports the wish: position_ stays as it is, and the thumb moves once the owner answers
// through SetParams. The handler also runs when p equals the current position.
void TSkinScrollBar::ScrollTo(int p) {
    p = ClampOffset(p, MaxPos());
    if (OnScroll) OnScroll(this, p);
}

void TSkinScrollBar::SetBackdrop(TColor c) {
    if (c == backdrop_) return;
    backdrop_ = c;
    Invalidate();
}

// The track is the bar's own height while the page comes from the owner, so the two may differ.
TBarGeometry TSkinScrollBar::Geometry() const {
    return BarGeometry(Height(), pageHeight_, contentHeight_, position_, ScalePx(24));
}

// Carries out what the tracker decided. e.ScrollTo is the optional target offset, ScrollTo the
// method that passes it to the owner.
void TSkinScrollBar::Apply(const TThumbEffect& e) {
    if (e.Repaint) Invalidate();
    if (e.ScrollTo) ScrollTo(*e.ScrollTo);
}

int TSkinScrollBar::ThumbHeight() const {
    return Geometry().ThumbLength;
}

int TSkinScrollBar::ThumbTop() const {
    return Geometry().ThumbTop;
}

void TSkinScrollBar::MouseDown(ui::MouseButton button, ui::ShiftState shift, int x, int y) {
    ui::GraphicControl::MouseDown(button, shift, x, y);
    if (button == ui::MouseButton::Left) Apply(thumb_.Down(Geometry(), y));
}

void TSkinScrollBar::MouseMove(ui::ShiftState shift, int x, int y) {
    ui::GraphicControl::MouseMove(shift, x, y);
    // Runs on every move, pressed or not; the tracker knows whether a drag is on. Hover needs no
    // check here because MouseEnter and MouseLeave report it.
    Apply(thumb_.Drag(Geometry(), y));
}

void TSkinScrollBar::MouseUp(ui::MouseButton button, ui::ShiftState shift, int x, int y) {
    ui::GraphicControl::MouseUp(button, shift, x, y);
    Apply(thumb_.Up());
}

void TSkinScrollBar::MouseEnter() {
    ui::GraphicControl::MouseEnter();
    Apply(thumb_.Hover(true));
}

void TSkinScrollBar::MouseLeave() {
    ui::GraphicControl::MouseLeave();
    Apply(thumb_.Hover(false));
}

void TSkinScrollBar::Paint(ui::Canvas& canvas) {
    const int w = Width(), h = Height();
    if (w <= 0 || h <= 0) return;
    if (MaxPos() <= 0) {
        DrawComposed(canvas, 0, 0, w, h, backdrop_, [](TWorkImage&, double) {});
        return;
    }
    // Taken before composing, because inside the callback ScalePx already includes the device
    // scale. With a theme factor of 1 and ds 2 the 24 pixel minimum would become 48 there, and
    // DevicePx would double it again to 96.
    const int top = ThumbTop(), len = ThumbHeight();
    const bool hot = thumb_.Hot();
    DrawComposed(canvas, 0, 0, w, h, backdrop_, [&](TWorkImage& img, double ds) {
        DrawScrollThumb(img, img.Width(), img.Height(), DevicePx(top, ds), DevicePx(len, ds), hot,
                        backdrop_, ds);
    });
}

// --- TSkinScrollBase ---

TSkinScrollBase::TSkinScrollBase(ui::WinControl* parent) : ui::CustomControl(parent) {}

int TSkinScrollBase::BarWidth() const {
    return ScalePx(7);
}

int TSkinScrollBase::ContentWidth() const {
    return ClientWidth() - BarWidth();
}

int TSkinScrollBase::MaxScroll() const {
    return MaxOffset(contentHeight_, ClientHeight());
}

// Track and page are both the client height, since the control scrolls its own view.
TBarGeometry TSkinScrollBase::Geometry() const {
    const int h = ClientHeight();
    return BarGeometry(h, h, contentHeight_, scrollTop_, ScalePx(28));
}

void TSkinScrollBase::Apply(const TThumbEffect& e) {
    if (e.Repaint) Invalidate();
    if (e.ScrollTo) SetScrollTop(*e.ScrollTo);
}

int TSkinScrollBase::ThumbHeight() const {
    return Geometry().ThumbLength;
}

int TSkinScrollBase::ThumbTop() const {
    return Geometry().ThumbTop;
}

// With a client width of 200 and a bar of 7, x from 193 on counts. While everything fits, the
// strip belongs to the content.
bool TSkinScrollBase::OverBar(int x) const {
    return MaxScroll() > 0 && x >= ClientWidth() - BarWidth();
}

// The offset is stored before ScrollChanged so that overrides read the new one. The early return
// also ends the recursion when an override calls SetScrollTop again, as TSkinTextView does.
void TSkinScrollBase::SetScrollTop(int y) {
    y = ClampOffset(y, MaxScroll());
    if (y == scrollTop_) return;
    scrollTop_ = y;
    ScrollChanged();
}

void TSkinScrollBase::ScrollChanged() {
    Invalidate();
}

// Stays silent because TSkinTextView reaches it from inside ScrollChanged, where a notification
// would recurse. The caller repaints.
void TSkinScrollBase::ClampScrollTop() {
    scrollTop_ = ClampOffset(scrollTop_, MaxScroll());
}

void TSkinScrollBase::PaintBar(ui::Canvas& canvas) {
    const int h = ClientHeight(), bw = BarWidth();
    if (MaxScroll() < 1 || h < 1 || bw < 1) return;
    const TColor bg = RealColor(EffectiveColor());
    const int top = ThumbTop(), len = ThumbHeight();
    const bool hot = thumb_.Hot();
    DrawComposed(canvas, ClientWidth() - bw, 0, bw, h, bg, [&](TWorkImage& img, double ds) {
        DrawScrollThumb(img, img.Width(), img.Height(), DevicePx(top, ds), DevicePx(len, ds), hot,
                        bg, ds);
    });
}

// True means the press is used up, which keeps TSkinList from selecting the row beside the bar.
bool TSkinScrollBase::BarMouseDown(ui::MouseButton button, int x, int y) {
    if (button != ui::MouseButton::Left || !OverBar(x)) return false;
    Apply(thumb_.Down(Geometry(), y));
    return true;
}

bool TSkinScrollBase::BarMouseMove(int x, int y) {
    // The drag is asked first: a held thumb keeps the move even when the pointer has left the
    // strip. Otherwise only the hover is updated and the caller handles the move too, even over
    // the bar.
    const TThumbEffect drag = thumb_.Drag(Geometry(), y);
    if (drag.Handled) {
        Apply(drag);
        return true;
    }
    Apply(thumb_.Hover(OverBar(x)));
    return false;
}

void TSkinScrollBase::BarMouseUp() {
    Apply(thumb_.Up());  // the thumb leaves its hot colour
}

void TSkinScrollBase::BarMouseLeave() {
    Apply(thumb_.Hover(false));
}

bool TSkinScrollBase::WheelScroll(int delta, int step) {
    // The raw target may lie outside the range; SetScrollTop limits it.
    SetScrollTop(WheelOffset(scrollTop_, delta, step));
    return true;
}

bool TSkinScrollBase::ScrollKey(int key, int line) {
    // A view of 200 pages by 180, so a tenth stays visible for orientation. The minimum of 1 keeps
    // the keys working in a tiny view.
    const int page = std::max(ClientHeight() * 9 / 10, 1);
    switch (key) {
        case ui::kKeyPageUp:
            SetScrollTop(scrollTop_ - page);
            return true;
        case ui::kKeyPageDown:
            SetScrollTop(scrollTop_ + page);
            return true;
        case ui::kKeyUp:
            // A line height of 0, as before the first layout of a text view, still moves by one
            // pixel.
            SetScrollTop(scrollTop_ - std::max(line, 1));
            return true;
        case ui::kKeyDown:
            SetScrollTop(scrollTop_ + std::max(line, 1));
            return true;
        case ui::kKeyHome:
            SetScrollTop(0);
            return true;
        case ui::kKeyEnd:
            SetScrollTop(MaxScroll());
            return true;
        default:
            return false;
    }
}

}  // namespace skin
