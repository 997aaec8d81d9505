// The program's own popup menu, drawn from the theme in a borderless window:
// selectable items with an id, disabled items, section headers and
// separators. A left click on a selectable item hides the menu and reports its
// id; a deactivation or Escape hides it without a choice. From the keyboard:
// Up/Down (round the ends), Home/End and a first letter move the highlight
// over the selectable items, Enter or Space chooses the highlighted one. An
// item may show its command's shortcut ("Ctrl+N"), right-aligned and dimmer.
// A checkable item shows its check mark in a column left of the captions.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "skin/skincontrols_layout.h"
#include "skin/skintypes.h"
#include "ui/types.h"

namespace ui {
class Canvas;
class Control;
class Form;
}  // namespace ui

namespace skin {

class TSkinPopup {
public:
    using TSelectEvent = std::function<void(int id)>;

    TSkinPopup();
    ~TSkinPopup();
    TSkinPopup(const TSkinPopup&) = delete;
    TSkinPopup& operator=(const TSkinPopup&) = delete;

    // The menu window's title, which screen readers announce.
    std::string Title = "Меню";

    void Clear();
    // shortcut: the keys of the item's command as shown ("Ctrl+N"), or empty.
    void AddItem(const std::string& caption, int id, bool enabled = true,
                 const std::string& shortcut = {});
    // An item that is on or off (a setting, one of a choice).
    void AddCheckItem(const std::string& caption, int id, bool checked, bool enabled = true);
    void AddHeader(const std::string& caption);
    void AddSeparator();

    // Shows the menu at the screen point x, y (moved to fit the work area) and
    // gives it the focus. Nothing without a theme or without items.
    void Popup(int x, int y, TSelectEvent onSelect);
    // Shows the menu at the point x, y of anchor's client area, as a popup of
    // anchor's window: placed by the toolkit (below the point, or above it when
    // it does not fit; slid to stay on the screen), closed by a press outside.
    // Opened from the keyboard (anchor shows its focus ring) its first
    // selectable item is highlighted.
    void Popup(ui::Control& anchor, int x, int y, TSelectEvent onSelect);
    // The item at window y, or -1.
    int ItemAt(int y);

    int Count() const { return static_cast<int>(captions_.size()); }
    const std::string& Caption(int i) const { return captions_[std::size_t(i)]; }
    const std::string& Shortcut(int i) const { return shortcuts_[std::size_t(i)]; }
    int Id(int i) const { return ids_[std::size_t(i)]; }
    bool Selectable(int i) const { return selectable_[std::size_t(i)]; }
    bool IsHeader(int i) const { return headers_[std::size_t(i)]; }
    bool IsSeparator(int i) const { return separators_[std::size_t(i)]; }
    bool Checkable(int i) const { return checkable_[std::size_t(i)]; }
    bool Checked(int i) const { return checked_[std::size_t(i)]; }

    int HoverIndex() const { return hoverIndex_; }
    int EdgeGap() const { return edgeGap_; }
    int TextLeft() const { return textLeft_; }
    // Where the captions start: after the check column when an item is checkable.
    int CaptionLeft() const { return textLeft_ + checkColumn_; }
    // Height of item i and its top in the window.
    int ItemHeightOf(int i);
    int ItemTop(int i);

    // The popup window (created with the popup, owned by it).
    ui::Form* Window() const { return window_; }
    bool Showing() const;

    // The window's handlers, public so tests can drive them.
    void WindowPaint(ui::Canvas& canvas);
    void WindowMouseMove(int x, int y);
    void WindowMouseUp(ui::MouseButton button, int x, int y);
    void WindowDeactivate();
    void WindowKeyDown(int& key);
    // A typed character: the next selectable item starting with it.
    void WindowKeyPress(const std::string& text);
    // Highlights the first selectable item (a menu opened from the keyboard).
    void HighlightFirst();
    // Chooses item i as a click on it does (nothing unless it is selectable).
    void ChooseItem(int i);

private:
    void HideWindow();
    // The next selectable item from `from` in steps of step (±1), round the
    // ends, for which pred holds; -1 when none.
    int NextSelectable(int from, int step, const std::function<bool(int)>& pred) const;
    void SetHover(int i);
    // Steps common to both ways of showing; false when nothing is shown.
    bool Prepare(TSelectEvent onSelect, int& width, int& height);
    std::vector<int> Heights();
    // Line heights of items and headers, measured when shown (and on first need).
    void Measure(ui::Canvas& c);
    int LineHeight(bool header);

    std::shared_ptr<TSkinPopup*> self_;  // null once the menu is gone
    ui::Form* window_ = nullptr;
    std::vector<std::string> captions_;
    std::vector<std::string> shortcuts_;
    std::vector<int> ids_;
    std::vector<bool> selectable_;
    std::vector<bool> headers_;
    std::vector<bool> separators_;
    std::vector<bool> checkable_;
    std::vector<bool> checked_;
    int hoverIndex_ = -1;
    TSelectEvent onSelect_;
    int edgeGap_ = 0;
    int textLeft_ = 0;
    int checkColumn_ = 0;  // width of the check column, 0 without checkable items
    bool measured_ = false;
    int lineBase_ = 0, lineSmall_ = 0;
};

// A shown shortcut ("Ctrl+Shift+N", "F10") in the toolkit's accelerator
// notation ("<Control><Shift>n", "F10"), as readers get it; empty for text
// it cannot read.
std::string AcceleratorOf(const std::string& shortcut);

}  // namespace skin
