// TSkinTextView: wrapping into lines and painting the lines in view.
#include <algorithm>

#include "skin/scrollmath.h"
#include "skin/skinengine.h"
#include "skin/skinscroll.h"
#include "ui/canvas.h"
#include "ui/image.h"

namespace skin {
namespace {

constexpr double kTextPoints = 12;
constexpr int kMinWrapWidth = 40;

ui::Font ViewFont() {
    ui::Font f;
    if (Theme) {
        f.Family = Theme->FontFamily;
        f.Size = kTextPoints;
        f.Color = Theme->Color("ink");
    }
    return f;
}

}  // namespace

TSkinTextView::TSkinTextView(ui::WinControl* parent)
    : TSkinScrollBase(parent), pad_(ScalePx(16)), measure_(std::make_unique<ui::Image>(4, 4)) {
    if (Theme) SetColor(Theme->Color("inset"));
}

TSkinTextView::~TSkinTextView() = default;

void TSkinTextView::SetText(const std::string& s) {
    text_ = s;
    ResetScrollTop();
    Relayout();
    Invalidate();
}

int TSkinTextView::MeasureText(std::string_view s) {
    return measure_->GetCanvas().TextWidth(s);
}

void TSkinTextView::Relayout() {
    if (!measure_) return;
    lines_.clear();
    ui::Canvas& mc = measure_->GetCanvas();
    if (Theme) mc.Font = ViewFont();
    lineHeight_ = TextLineHeight(mc.TextHeight("Ащj"));
    wrapWidth_ = std::max(ContentWidth() - 2 * pad_, kMinWrapWidth);
    lines_ =
        WrapPlainText(text_, wrapWidth_, [this](std::string_view s) { return MeasureText(s); });
    SetContentHeight(static_cast<int>(lines_.size()) * lineHeight_ + 2 * pad_);
    ClampScrollTop();
}

void TSkinTextView::Resize() {
    TSkinScrollBase::Resize();
    Relayout();
    Invalidate();
}

void TSkinTextView::MouseDown(ui::MouseButton button, ui::ShiftState shift, int x, int y) {
    TSkinScrollBase::MouseDown(button, shift, x, y);
    BarMouseDown(button, x, y);
}

void TSkinTextView::MouseMove(ui::ShiftState shift, int x, int y) {
    TSkinScrollBase::MouseMove(shift, x, y);
    BarMouseMove(x, y);
}

void TSkinTextView::MouseUp(ui::MouseButton button, ui::ShiftState shift, int x, int y) {
    TSkinScrollBase::MouseUp(button, shift, x, y);
    BarMouseUp();
}

void TSkinTextView::MouseLeave() {
    TSkinScrollBase::MouseLeave();
    BarMouseLeave();
}

bool TSkinTextView::DoMouseWheel(ui::ShiftState shift, int delta, ui::Point pos) {
    TSkinScrollBase::DoMouseWheel(shift, delta, pos);
    return WheelScroll(delta, 3 * lineHeight_);
}

void TSkinTextView::DrawLine(ui::Canvas& canvas, int i, int x, int y) {
    canvas.TextOut(x, y, lines_[static_cast<std::size_t>(i)]);
}

void TSkinTextView::Paint(ui::Canvas& canvas) {
    canvas.Brush.Style = ui::BrushStyle::Solid;
    if (ui::IsRealColor(EffectiveColor())) canvas.Brush.Color = EffectiveColor();
    canvas.FillRect(ClientRect());
    if (Theme) canvas.Font = ViewFont();
    canvas.Brush.Style = ui::BrushStyle::Clear;
    const TIndexRange r = VisibleLines(ScrollTop(), pad_, ClientHeight(), lineHeight_,
                                       static_cast<int>(lines_.size()));
    for (int i = r.First; i <= r.Last; ++i)
        DrawLine(canvas, i, pad_, i * lineHeight_ + pad_ - ScrollTop());
    canvas.Brush.Style = ui::BrushStyle::Solid;
    PaintBar(canvas);
}

}  // namespace skin
