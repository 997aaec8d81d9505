// A native check box with its caption (GtkCheckButton). Font().Color colours
// the caption; the box takes its parent's colour behind it.
#pragma once

#include <functional>
#include <string>

#include "ui/control.h"

namespace ui {

class CheckBox : public WinControl {
public:
    explicit CheckBox(WinControl* parent);
    ~CheckBox() override;

    std::string Caption() const;
    void SetCaption(const std::string& caption);
    bool Checked() const;
    // Fires OnChange when the state changes.
    void SetChecked(bool checked);

    std::function<void(Control*)> OnChange;

    struct Signals;

protected:
    void ApplyFont() override;
    void ApplyColor() override;
    void Click() override {}  // OnClick fires from the toggle, once
};

}  // namespace ui
