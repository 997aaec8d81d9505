// A standard GTK popup menu with submenus.
//
// Items form a tree under the menu's root item; an item whose caption is "-"
// is a separator. The GTK menu is built afresh from the items on every
// showing, so items may be changed at any time (OnPopup is the place to
// enable or disable them for the control the menu opens on). A control with
// SetPopupMenu shows the menu on a right press and becomes its
// PopupComponent. The menu belongs to its creator, not to any control.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class Control;
class PopupMenu;

class MenuItem {
public:
    std::string Caption;
    bool Enabled = true;
    bool Visible = true;
    std::function<void(MenuItem*)> OnClick;

    MenuItem* Add(const std::string& caption, std::function<void(MenuItem*)> onClick = {});
    MenuItem* AddSeparator() { return Add("-"); }
    void Clear() { items_.clear(); }
    const std::vector<std::unique_ptr<MenuItem>>& Items() const { return items_; }
    // The first item (depth first) with this caption, or nullptr.
    MenuItem* Find(const std::string& caption);
    bool IsSeparator() const { return Caption == "-"; }
    PopupMenu* Menu() const { return menu_; }
    // What choosing the item does: OnClick (only when enabled).
    void Click();

private:
    friend class PopupMenu;
    PopupMenu* menu_ = nullptr;
    std::vector<std::unique_ptr<MenuItem>> items_;
};

class PopupMenu {
public:
    PopupMenu();
    ~PopupMenu();
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;

    MenuItem& Items() { return root_; }
    MenuItem* Add(const std::string& caption, std::function<void(MenuItem*)> onClick = {}) {
        return root_.Add(caption, std::move(onClick));
    }
    MenuItem* AddSeparator() { return root_.AddSeparator(); }

    // Shows the menu at a screen point (component may be nullptr).
    void Popup(int screenX, int screenY, Control* component = nullptr);
    // Shows the menu at the pointer for component (a right press does this).
    void PopupAtPointer(Control* component, unsigned button = 3, unsigned time = 0);
    // The control the menu was last opened on; nullptr when it is gone.
    Control* PopupComponent() const;
    bool IsShown() const;
    void Close();

    std::function<void(PopupMenu*)> OnPopup;

    struct Impl;

private:
    MenuItem root_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ui
