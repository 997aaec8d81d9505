// A native multi-line text field: a GtkTextView in a GtkScrolledWindow.
//
// NativeWidget() is the scrolled window (its child is the text view).
// VScroll, SetVScrollValue and OnVScroll let an owner drive the memo from a
// scroll bar of its own. Key presses reach OnKeyDown
// through the form's key routing before the text view sees them: a handler
// that sets the key to 0 keeps Enter from inserting a line break.
#pragma once

#include <functional>
#include <string>

#include "ui/control.h"

namespace ui {

enum class MemoScrollBars { None, Vertical, Automatic };

// The text's vertical scrolling, in pixels: the text spans lower..upper, the
// visible page starts at value.
struct MemoScroll {
    double Lower = 0;
    double Upper = 0;
    double Page = 0;
    double Value = 0;
};

class Memo : public WinControl {
public:
    explicit Memo(WinControl* parent);
    ~Memo() override;

    std::string Text() const;
    void SetText(const std::string& text);
    int LineCount() const;

    const std::string& TextHint() const { return textHint_; }
    void SetTextHint(const std::string& hint);
    bool TextHintShown() const;

    // None (the default): no native bars; Vertical: a vertical bar when
    // needed; Automatic: both when needed.
    MemoScrollBars ScrollBars() const { return scrollBars_; }
    void SetScrollBars(MemoScrollBars bars);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool wrap);
    // At most this many characters; 0 for no limit. Typing or pasting past it
    // keeps what fits.
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int chars);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);
    bool Border() const { return border_; }
    void SetBorder(bool border);

    // Puts the caret after the last character and scrolls it into view.
    void CaretToEnd();

    MemoScroll VScroll() const;
    // Scrolls to value (clamped to the text); OnVScroll follows.
    void SetVScrollValue(double value);
    // Room kept free at the text's right edge, in pixels.
    void SetRightMargin(int pixels);

    std::function<void(Control*)> OnChange;
    // The text's height, the page or the position changed.
    std::function<void(Control*)> OnVScroll;

    struct Signals;

protected:
    void ApplyFont() override;
    void ApplyColor() override;

private:
    std::string textHint_;
    MemoScrollBars scrollBars_ = MemoScrollBars::None;
    bool wordWrap_ = true;
    int maxLength_ = 0;
    bool readOnly_ = false;
    bool border_ = false;
    bool inserting_ = false;
};

}  // namespace ui
