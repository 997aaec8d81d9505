// The scrolling skin controls: a thin rounded thumb on the right edge, no
// arrows, drawn with DrawScrollThumb.
//
//   TSkinScrollBar   a stand-alone vertical bar (graphic control) that drives
//                    some other control through OnScroll
//   TSkinScrollBase  a windowed control that keeps a scroll offset and paints
//                    and operates its own bar in its rightmost BarWidth pixels
//   TSkinTextView    read-only word-wrapped plain text
//   TSkinList        two-column rows with a selection
//
// Both bars press, page, drag and hover through one TThumbTracker
// (scrollmath.h); a left press reaches it.
//
// Sizes are design pixels passed through ScalePx.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "skin/scrollmath.h"
#include "skin/skintypes.h"
#include "ui/control.h"

namespace ui {
class Canvas;
class Image;
class Timer;
}  // namespace ui

namespace skin {

class TTextLayout;

// A vertical scroll bar for another control. The owner tells it the content,
// page and position (SetParams); the bar asks the owner to scroll through
// OnScroll and never moves Position itself. Hidden while there is nothing to
// scroll.
class TSkinScrollBar : public ui::GraphicControl {
public:
    explicit TSkinScrollBar(ui::WinControl* parent);
    void Describe(ui::AccessibleInfo& info) const override;

    // Stores the three values; visible exactly when MaxPos() > 0.
    void SetParams(int contentHeight, int pageHeight, int position);
    int ContentHeight() const { return contentHeight_; }
    int PageHeight() const { return pageHeight_; }
    int Position() const { return position_; }
    // max(content - page, 0)
    int MaxPos() const;
    // Asks the owner to scroll to p limited to 0 ... MaxPos().
    void ScrollTo(int p);

    TColor Backdrop() const { return backdrop_; }
    void SetBackdrop(TColor c);

    bool Dragging() const { return thumb_.Dragging(); }
    bool Hovered() const { return thumb_.Hovered(); }
    // Thumb geometry in the bar's pixels (at least ScalePx(24) long).
    int ThumbHeight() const;
    int ThumbTop() const;

    std::function<void(TSkinScrollBar* sender, int position)> OnScroll;

protected:
    void MouseDown(ui::MouseButton button, ui::ShiftState shift, int x, int y) override;
    void MouseMove(ui::ShiftState shift, int x, int y) override;
    void MouseUp(ui::MouseButton button, ui::ShiftState shift, int x, int y) override;
    void MouseEnter() override;
    void MouseLeave() override;
    void Paint(ui::Canvas& canvas) override;

private:
    TBarGeometry Geometry() const;
    void Apply(const TThumbEffect& e);

    int contentHeight_ = 0;
    int pageHeight_ = 0;
    int position_ = 0;
    TColor backdrop_ = 0;
    TThumbTracker thumb_;
};

// The base of owner-drawn scrollable controls. A subclass sets the content
// height, paints its content shifted by ScrollTop(), calls PaintBar() last,
// and forwards its mouse handlers to the Bar... operations.
class TSkinScrollBase : public ui::CustomControl {
public:
    explicit TSkinScrollBase(ui::WinControl* parent);

    int ScrollTop() const { return scrollTop_; }
    int ContentHeight() const { return contentHeight_; }
    bool Dragging() const { return thumb_.Dragging(); }
    bool BarHovered() const { return thumb_.Hovered(); }

    // The bar strip's width: ScalePx(7).
    int BarWidth() const;
    // Client width without the bar strip.
    int ContentWidth() const;
    // max(ContentHeight - client height, 0)
    int MaxScroll() const;
    // At least ScalePx(28), at most the client height.
    int ThumbHeight() const;
    int ThumbTop() const;
    // Whether x lies on the bar strip while there is something to scroll.
    bool OverBar(int x) const;

    // Scrolls to y limited to 0 ... MaxScroll(); ScrollChanged when it moved.
    void SetScrollTop(int y);

protected:
    // The offset changed through SetScrollTop; repaints.
    virtual void ScrollChanged();

    // Stores the content height; nothing is clamped or repainted.
    void SetContentHeight(int h) { contentHeight_ = h; }
    // Limits ScrollTop to 0 ... MaxScroll() without ScrollChanged (after the
    // content or the size changed).
    void ClampScrollTop();
    // Back to the top without ScrollChanged (new content).
    void ResetScrollTop() { scrollTop_ = 0; }

    // Draws the bar strip with its thumb; nothing when there is nothing to scroll.
    void PaintBar(ui::Canvas& canvas);
    // The bar's mouse logic; each returns whether the event was the bar's.
    bool BarMouseDown(ui::MouseButton button, int x, int y);
    bool BarMouseMove(int x, int y);
    void BarMouseUp();
    void BarMouseLeave();
    // Scrolls step pixels per wheel notch (at least one notch); always handled.
    bool WheelScroll(int delta, int step);
    // Page Up/Down (nine tenths of the view), Up/Down (line pixels) and
    // Home/End scroll; returns whether the key was one of them.
    bool ScrollKey(int key, int line);

private:
    TBarGeometry Geometry() const;
    void Apply(const TThumbEffect& e);

    TThumbTracker thumb_;
    int scrollTop_ = 0;
    int contentHeight_ = 0;
};

// Read-only plain text, word-wrapped to the width in the theme's font at 12
// points. Each paragraph is wrapped at most once per width (the lines of the
// last few widths are kept), what is in view first and the rest in small steps
// on the main loop, so a text of megabytes opens and scrolls at once. Painting
// draws only the lines in view and measures nothing. A tab stop scrolled by
// Page Up/Down, Up/Down and Home/End.
class TSkinTextView : public TSkinScrollBase {
public:
    explicit TSkinTextView(ui::WinControl* parent);
    ~TSkinTextView() override;
    void Describe(ui::AccessibleInfo& info) const override;

    // Replaces the text (even with an equal one) and scrolls to the top.
    void SetText(const std::string& s);
    const std::string& Text() const { return text_; }

    // Takes the current width and font into the layout; lays out what is in view.
    void Relayout();
    // Every line for the current width: lays out the whole text first.
    const std::vector<std::string>& Lines();
    // Whether every paragraph is laid out for the current width.
    bool LayoutComplete() const;
    // Lines in all; paragraphs not laid out yet count by an estimate.
    int LineCount() const;
    // Line i as drawn; empty while its paragraph is not laid out.
    std::string LineText(int i) const;
    int LineHeight() const { return lineHeight_; }
    int WrapWidth() const { return wrapWidth_; }
    // The inner margin on every side: ScalePx(16) at creation.
    int Pad() const { return pad_; }

protected:
    void Resize() override;
    void MouseDown(ui::MouseButton button, ui::ShiftState shift, int x, int y) override;
    void MouseMove(ui::ShiftState shift, int x, int y) override;
    void MouseUp(ui::MouseButton button, ui::ShiftState shift, int x, int y) override;
    void MouseLeave() override;
    bool DoMouseWheel(ui::ShiftState shift, int delta, ui::Point pos) override;
    void KeyDown(int& key, ui::ShiftState shift) override;
    void Paint(ui::Canvas& canvas) override;
    void ScrollChanged() override;

    // Places of byte offsets along line laid out in the view's font (see
    // ui::Canvas::TextPositions); the one measurement wrapping makes.
    virtual void MeasurePositions(std::string_view line, const std::vector<int>& offsets,
                                  std::vector<int>& positions);
    // Draws line i at x, y of the canvas.
    virtual void DrawLine(ui::Canvas& canvas, int i, int x, int y);

private:
    void LayOutView();
    void ContentChanged();
    void LayoutStep();

    std::string text_;
    std::unique_ptr<TTextLayout> layout_;
    std::vector<std::string> lines_;  // filled by Lines()
    int lineHeight_ = 0;
    int wrapWidth_ = 0;
    int pad_ = 0;
    std::unique_ptr<ui::Image> measure_;  // a 4 x 4 image whose canvas measures
    std::unique_ptr<ui::Timer> stepper_;  // lays out the rest between events
};

// Rows of a title at the left and a muted subtitle at the right edge, one
// selected, one under the mouse. A press selects the row under it (nothing
// below the last row); a double click on a selected row opens it. A tab stop:
// Up/Down, Page Up/Down and Home/End move the selection (kept in view),
// Enter opens the selected row.
class TSkinList : public TSkinScrollBase {
public:
    explicit TSkinList(ui::WinControl* parent);
    ~TSkinList() override;
    void Describe(ui::AccessibleInfo& info) const override;
    void AccessibleAction(int item) override;

    // Removes every row, the selection and the hover, back to the top;
    // OnChange is not called.
    void Clear();
    // Appends a row; call ItemsChanged after adding rows.
    void AddItem(const std::string& title, const std::string& subtitle);
    // Takes the new row count into the content height and scroll limits.
    void ItemsChanged();

    int Count() const { return static_cast<int>(titles_.size()); }
    const std::vector<std::string>& Titles() const { return titles_; }
    const std::vector<std::string>& Subtitles() const { return subtitles_; }

    int ItemIndex() const { return itemIndex_; }
    // Selects i limited to -1 ... Count() - 1; OnChange when it changed.
    void SetItemIndex(int i);
    int HoverIndex() const { return hoverIndex_; }
    // The row height: ScalePx(44) at creation.
    int ItemHeight() const { return itemHeight_; }
    // The row at y of the client area, -1 for none.
    int ItemAt(int y) const;

    std::function<void(ui::Control* sender)> OnChange;  // the selection changed
    std::function<void(ui::Control* sender)> OnOpen;    // a row was double-clicked

protected:
    void DoEnter() override;
    void Resize() override;
    void DblClick() override;
    void MouseDown(ui::MouseButton button, ui::ShiftState shift, int x, int y) override;
    void MouseMove(ui::ShiftState shift, int x, int y) override;
    void MouseUp(ui::MouseButton button, ui::ShiftState shift, int x, int y) override;
    void MouseLeave() override;
    bool DoMouseWheel(ui::ShiftState shift, int delta, ui::Point pos) override;
    void KeyDown(int& key, ui::ShiftState shift) override;
    void Paint(ui::Canvas& canvas) override;

private:
    // Scrolls the least that shows row i whole.
    void ShowRow(int i);
    void PaintRow(ui::Canvas& canvas, int i, int textHeight);

    std::vector<std::string> titles_;
    std::vector<std::string> subtitles_;
    int itemIndex_ = -1;
    int hoverIndex_ = -1;
    int itemHeight_ = 0;
    bool pressOnBar_ = false;  // the last press was the bar's
};

}  // namespace skin
