// A native single-line text field (GtkEntry).
//
// Its colour is the field background and Font().Color the text colour. The
// placeholder (TextHint) is drawn by us while the field is empty and does
// not have the focus. Key presses reach OnKeyDown through the form's key
// routing (ui/form.h), so a handler can swallow Enter or Escape.
#pragma once

#include <functional>
#include <string>

#include "ui/control.h"

namespace ui {

class Edit : public WinControl {
public:
    explicit Edit(WinControl* parent);
    ~Edit() override;

    std::string Text() const;
    void SetText(const std::string& text);

    const std::string& TextHint() const { return textHint_; }
    void SetTextHint(const std::string& hint);
    // Whether the placeholder is being shown now.
    bool TextHintShown() const;

    // At most this many characters (not bytes); 0 for no limit.
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int chars);
    // U'\0' shows the text; any other character (a Unicode code point) masks
    // it (password echo).
    char32_t PasswordChar() const { return passwordChar_; }
    void SetPasswordChar(char32_t c);
    bool Border() const { return border_; }
    void SetBorder(bool border);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);

    void SelectAll();
    void CaretToEnd();

    std::function<void(Control*)> OnChange;
    // Enter pressed or the focus left the field.
    std::function<void(Control*)> OnEditingDone;

protected:
    void ApplyFont() override;
    void ApplyColor() override;

private:
    struct Signals;
    std::string textHint_;
    int maxLength_ = 0;
    char32_t passwordChar_ = U'\0';
    bool border_ = true;
    bool readOnly_ = false;
};

}  // namespace ui
