// TSkinTextView: wrapping into lines and painting the lines in view.
#include <algorithm>

#include "skin/scrollmath.h"
#include "skin/skincontrols.h"
#include "skin/skinengine.h"
#include "skin/skinscroll.h"
#include "skin/textlayout.h"
#include "ui/canvas.h"
#include "ui/image.h"
#include "ui/timer.h"

namespace skin {
namespace {

constexpr double kTextPoints = 12;
constexpr int kMinWrapWidth = 40;
// Paragraph bytes laid out per step between events: a few milliseconds, so
// scrolling and typing elsewhere stay smooth while a long text is finished.
constexpr std::size_t kStepBytes = 24 * 1024;
// Screens laid out beyond the one in view, so the next wheel turns find lines.
constexpr int kViewSlackScreens = 1;
// A sample for the estimate of a paragraph's width before it is laid out.
constexpr const char* kEstimateSample = "Всеки е длъжен да поправи вредите, които е причинил.";

ui::Font ViewFont() {
    ui::Font f;
    f.Family = CurrentTheme().FontFamily;
    f.Size = kTextPoints;
    f.Color = PaletteColor("ink");
    return f;
}

}  // namespace

TSkinTextView::TSkinTextView(ui::WinControl* parent)
    : TSkinScrollBase(parent),
      layout_(std::make_unique<TTextLayout>()),
      pad_(ScalePx(16)),
      measure_(std::make_unique<ui::Image>(4, 4)),
      stepper_(std::make_unique<ui::Timer>()) {
    SetColor(PaletteColor("inset"));
    SetTabStop(true);
    stepper_->SetInterval(1);
    stepper_->SetBackground(true);
    stepper_->OnTimer = [this](ui::Timer*) { LayoutStep(); };
}

TSkinTextView::~TSkinTextView() = default;

void TSkinTextView::SetText(const std::string& s) {
    text_ = s;
    layout_->SetText(text_);
    ResetScrollTop();
    Relayout();
    Invalidate();
}

void TSkinTextView::MeasurePositions(std::string_view line, const std::vector<int>& offsets,
                                     std::vector<int>& positions) {
    measure_->GetCanvas().TextPositions(line, offsets, positions);
}

void TSkinTextView::Relayout() {
    if (!measure_) return;
    lines_.clear();
    ui::Canvas& mc = measure_->GetCanvas();
    mc.Font = ViewFont();
    lineHeight_ = TextLineHeight(mc.TextHeight("Ащj"));
    wrapWidth_ = std::max(ContentWidth() - 2 * pad_, kMinWrapWidth);
    const std::string_view sample = kEstimateSample;
    layout_->SetPixelsPerByte(static_cast<double>(mc.TextWidth(sample)) / sample.size());
    layout_->SetWidth(wrapWidth_);
    LayOutView();
    ContentChanged();
}

void TSkinTextView::LayOutView() {
    if (lineHeight_ <= 0) return;
    const int first = std::max((ScrollTop() - pad_) / lineHeight_, 0);
    const int screen = ClientHeight() / lineHeight_ + 2;
    layout_->EnsureLines(
        first, screen * (1 + kViewSlackScreens),
        [this](std::string_view l, const std::vector<int>& o, std::vector<int>& p) {
            MeasurePositions(l, o, p);
        },
        ui::Canvas::TextUnits);
}

void TSkinTextView::ContentChanged() {
    SetContentHeight(layout_->LineCount() * lineHeight_ + 2 * pad_);
    ClampScrollTop();
    stepper_->SetEnabled(!layout_->Complete());
}

void TSkinTextView::LayoutStep() {
    if (lineHeight_ <= 0) return;
    const int anchor = std::max((ScrollTop() - pad_) / lineHeight_, 0);
    const int shift = layout_->LayoutSome(
        kStepBytes, anchor,
        [this](std::string_view l, const std::vector<int>& o, std::vector<int>& p) {
            MeasurePositions(l, o, p);
        },
        ui::Canvas::TextUnits);
    // Lines above the view changed in number: stay on the lines shown (the
    // place is taken before the new height limits the offset).
    const int top = ScrollTop() + shift * lineHeight_;
    ContentChanged();
    if (shift != 0) SetScrollTop(top);
    Invalidate();  // the bar's thumb follows the exact height
}

bool TSkinTextView::LayoutComplete() const {
    return layout_->Complete();
}

int TSkinTextView::LineCount() const {
    return layout_->LineCount();
}

const std::vector<std::string>& TSkinTextView::Lines() {
    if (!layout_->Complete() || lines_.empty()) {
        const auto measure = [this](std::string_view l, const std::vector<int>& o,
                                    std::vector<int>& p) { MeasurePositions(l, o, p); };
        while (!layout_->Complete())
            layout_->LayoutSome(std::size_t(-1), 0, measure, ui::Canvas::TextUnits);
        ContentChanged();
        lines_.clear();
        const int n = layout_->LineCount();
        lines_.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) lines_.push_back(LineText(i));
    }
    return lines_;
}

void TSkinTextView::Resize() {
    TSkinScrollBase::Resize();
    Relayout();
    Invalidate();
}

void TSkinTextView::ScrollChanged() {
    // Laying out the lines in view can make the text longer than its
    // estimate: a view taken to the end stays at the end.
    const bool atEnd = MaxScroll() > 0 && ScrollTop() >= MaxScroll();
    LayOutView();
    ContentChanged();
    TSkinScrollBase::ScrollChanged();
    if (atEnd) SetScrollTop(MaxScroll());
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

std::string TSkinTextView::LineText(int i) const {
    return LineSpanText(text_, layout_->Line(i));
}

void TSkinTextView::DrawLine(ui::Canvas& canvas, int i, int x, int y) {
    canvas.TextOut(x, y, LineText(i));
}

void TSkinTextView::Paint(ui::Canvas& canvas) {
    canvas.Brush.Style = ui::BrushStyle::Solid;
    if (ui::IsRealColor(EffectiveColor())) canvas.Brush.Color = EffectiveColor();
    canvas.FillRect(ClientRect());
    canvas.Font = ViewFont();
    canvas.Brush.Style = ui::BrushStyle::Clear;
    const TIndexRange r =
        VisibleLines(ScrollTop(), pad_, ClientHeight(), lineHeight_, layout_->LineCount());
    for (int i = r.First; i <= r.Last; ++i)
        DrawLine(canvas, i, pad_, i * lineHeight_ + pad_ - ScrollTop());
    canvas.Brush.Style = ui::BrushStyle::Solid;
    PaintBar(canvas);
    if (ShowsFocusRing()) DrawFocusRing(canvas, ClientRect());
    TSkinScrollBase::Paint(canvas);  // OnPaint, for whoever watches the view
}

void TSkinTextView::KeyDown(int& key, ui::ShiftState shift) {
    TSkinScrollBase::KeyDown(key, shift);
    if (key != 0 && shift == ui::ShiftState::None && ScrollKey(key, lineHeight_)) key = 0;
}

}  // namespace skin
