// A native drop-down list to pick from (no typing).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/control.h"

namespace ui {

class ComboBox : public WinControl {
public:
    explicit ComboBox(WinControl* parent);
    ~ComboBox() override;

    void AddItem(const std::string& text);
    void Clear();
    const std::vector<std::string>& Items() const { return items_; }
    // -1 for none. Setting it fires OnChange when it changes.
    int ItemIndex() const;
    void SetItemIndex(int index);
    // The selected item's text, empty for none.
    std::string Text() const;

    // The focus goes to the toolkit's button inside, so the box itself
    // never takes it; it is a tab stop whenever it can be used.
    bool CanFocus() const override;

    std::function<void(Control*)> OnChange;

    struct Signals;

protected:
    void ApplyFont() override;
    void ApplyColor() override;

private:
    void StyleCells();
    std::vector<std::string> items_;
};

}  // namespace ui
