// TSkinScrollBar and TSkinScrollBase: thumb geometry, the bar's mouse logic
// and its painting.
#include <algorithm>

#include "skin/scrollmath.h"
#include "skin/skinengine.h"
#include "skin/skinimage.h"
#include "skin/skinscroll.h"
#include "ui/canvas.h"

namespace skin {
namespace {

// The working image goes to the canvas 1:1 (it is opaque BGRA).
void DrawWorkImage(ui::Canvas& canvas, int x, int y, const TWorkImage& img) {
    canvas.DrawBgra(x, y, img.Data(), img.Width(), img.Height(), img.Stride());
}

TColor RealColor(ui::TColor c) {
    return ui::IsRealColor(c) ? c : ui::clWhite;
}

}  // namespace

// --- TSkinScrollBar ---

TSkinScrollBar::TSkinScrollBar(ui::WinControl* parent) : ui::GraphicControl(parent) {
    SetVisible(false);  // shown by SetParams once there is something to scroll
}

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

void TSkinScrollBar::ScrollTo(int p) {
    p = ClampOffset(p, MaxPos());
    if (OnScroll) OnScroll(this, p);
}

void TSkinScrollBar::SetBackdrop(TColor c) {
    if (c == backdrop_) return;
    backdrop_ = c;
    Invalidate();
}

int TSkinScrollBar::ThumbHeight() const {
    return ThumbLength(Height(), pageHeight_, contentHeight_, ScalePx(24));
}

int TSkinScrollBar::ThumbTop() const {
    return ThumbOffset(Height(), ThumbHeight(), position_, MaxPos());
}

void TSkinScrollBar::MouseDown(ui::MouseButton button, ui::ShiftState shift, int x, int y) {
    ui::GraphicControl::MouseDown(button, shift, x, y);
    if (button != ui::MouseButton::Left) return;
    switch (HitBar(y, ThumbTop(), ThumbHeight())) {
        case TBarHit::Thumb:
            dragging_ = true;
            dragStartY_ = y;
            dragStartPos_ = position_;
            Invalidate();
            break;
        case TBarHit::Above:
            ScrollTo(position_ - pageHeight_);
            break;
        case TBarHit::Below:
            ScrollTo(position_ + pageHeight_);
            break;
    }
}

void TSkinScrollBar::MouseMove(ui::ShiftState shift, int x, int y) {
    ui::GraphicControl::MouseMove(shift, x, y);
    if (!dragging_) return;
    const int track = Height() - ThumbHeight();
    if (track > 0) ScrollTo(DragOffset(dragStartPos_, MaxPos(), y - dragStartY_, track));
}

void TSkinScrollBar::MouseUp(ui::MouseButton button, ui::ShiftState shift, int x, int y) {
    ui::GraphicControl::MouseUp(button, shift, x, y);
    if (!dragging_) return;
    dragging_ = false;
    Invalidate();
}

void TSkinScrollBar::MouseEnter() {
    ui::GraphicControl::MouseEnter();
    hovered_ = true;
    Invalidate();
}

void TSkinScrollBar::MouseLeave() {
    ui::GraphicControl::MouseLeave();
    hovered_ = false;
    Invalidate();
}

void TSkinScrollBar::Paint(ui::Canvas& canvas) {
    const int w = Width(), h = Height();
    if (w <= 0 || h <= 0) return;
    TWorkImage img = NewSolidImage(w, h, backdrop_);
    if (MaxPos() > 0)
        DrawScrollThumb(img, w, h, ThumbTop(), ThumbHeight(), hovered_ || dragging_, backdrop_);
    DrawWorkImage(canvas, 0, 0, img);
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

int TSkinScrollBase::ThumbHeight() const {
    const int h = ClientHeight();
    return ThumbLength(h, h, contentHeight_, ScalePx(28));
}

int TSkinScrollBase::ThumbTop() const {
    return ThumbOffset(ClientHeight(), ThumbHeight(), scrollTop_, MaxScroll());
}

bool TSkinScrollBase::OverBar(int x) const {
    return MaxScroll() > 0 && x >= ClientWidth() - BarWidth();
}

void TSkinScrollBase::SetScrollTop(int y) {
    y = ClampOffset(y, MaxScroll());
    if (y == scrollTop_) return;
    scrollTop_ = y;
    ScrollChanged();
}

void TSkinScrollBase::ScrollChanged() {
    Invalidate();
}

void TSkinScrollBase::ClampScrollTop() {
    scrollTop_ = ClampOffset(scrollTop_, MaxScroll());
}

void TSkinScrollBase::PaintBar(ui::Canvas& canvas) {
    const int h = ClientHeight(), bw = BarWidth();
    if (MaxScroll() < 1 || h < 1 || bw < 1) return;
    const TColor bg = RealColor(EffectiveColor());
    TWorkImage img = NewSolidImage(bw, h, bg);
    DrawScrollThumb(img, bw, h, ThumbTop(), ThumbHeight(), barHovered_ || dragging_, bg);
    DrawWorkImage(canvas, ClientWidth() - bw, 0, img);
}

bool TSkinScrollBase::BarMouseDown(ui::MouseButton button, int x, int y) {
    if (button != ui::MouseButton::Left || !OverBar(x)) return false;
    const int page = ClientHeight();
    switch (HitBar(y, ThumbTop(), ThumbHeight())) {
        case TBarHit::Thumb:
            dragging_ = true;
            dragStartY_ = y;
            dragStartTop_ = scrollTop_;
            Invalidate();
            break;
        case TBarHit::Above:
            SetScrollTop(scrollTop_ - page);
            break;
        case TBarHit::Below:
            SetScrollTop(scrollTop_ + page);
            break;
    }
    return true;
}

bool TSkinScrollBase::BarMouseMove(int x, int y) {
    if (dragging_) {
        const int track = ClientHeight() - ThumbHeight();
        if (track > 0) SetScrollTop(DragOffset(dragStartTop_, MaxScroll(), y - dragStartY_, track));
        return true;
    }
    const bool over = OverBar(x);
    if (over != barHovered_) {
        barHovered_ = over;
        Invalidate();
    }
    return false;
}

void TSkinScrollBase::BarMouseUp() {
    if (!dragging_) return;
    dragging_ = false;
    Invalidate();  // the thumb leaves its hot colour
}

void TSkinScrollBase::BarMouseLeave() {
    if (!barHovered_) return;
    barHovered_ = false;
    Invalidate();
}

bool TSkinScrollBase::WheelScroll(int delta, int step) {
    SetScrollTop(WheelOffset(scrollTop_, delta, step));
    return true;
}

}  // namespace skin
