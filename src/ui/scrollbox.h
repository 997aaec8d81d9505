// A container that scrolls its children vertically (GtkScrolledWindow with a
// viewport). Children are placed in content coordinates; the content is as
// tall as the lowest visible child and as wide as the visible area, so rows
// may use Align::Top or fixed widths. There is no horizontal bar. The box's
// client coordinates (ClientToScreen, its children's bounds) are content
// coordinates: they move with the scroll position.
#pragma once

#include "ui/control.h"

namespace ui {

class ScrollBox : public WinControl {
public:
    explicit ScrollBox(WinControl* parent);
    ~ScrollBox() override;

    // The visible area (content width, viewport height).
    Rect ClientRect() const override;
    int ContentHeight() const { return contentHeight_; }
    int ScrollTop() const;
    void SetScrollTop(int y);
    // Scrolls so that the child is visible.
    void ScrollInView(const Control* child);
    bool Border() const { return border_; }
    void SetBorder(bool border);

protected:
    void ChildrenChanged() override;
    void ContainerAllocated(int width, int height) override;
    void ApplyColor() override;

private:
    int contentWidth_ = 0;
    int contentHeight_ = 0;
    bool border_ = false;
};

}  // namespace ui
