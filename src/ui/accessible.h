// What screen readers are told of our controls (ATK, read over AT-SPI).
//
// A windowed control's widget has its own accessible object; a container's
// (the UiBox) also lists its graphic children as accessible children, so the
// tree readers see follows the painting and hit-testing tree. A control says
// what it is by overriding Control::Describe; the parts a control draws
// without being controls of their own (list rows, menu items, the links of a
// text) are its items, children of its accessible object.
//
// Nothing here costs anything while no reader is connected: accessible
// objects are made when a reader first asks for them, and changes are
// compared and reported (coalesced, once per main-loop turn) only for
// controls that have one.
#pragma once

#include <string>
#include <vector>

#include "ui/types.h"

namespace ui {

class Control;

enum class AccRole {
    Default,  // a windowed control keeps the toolkit's role; a graphic one is a panel
    Panel,
    PushButton,
    ToggleButton,
    Link,
    Label,
    List,
    ListItem,
    ScrollBar,
    Menu,
    MenuItem,
    CheckMenuItem,  // a menu item that is on or off (AccessibleItem::checked)
    Image,
    Text,
    StatusBar,
    Separator,
};

// One part of a control that a reader treats as an object of its own.
struct AccessibleItem {
    AccRole role = AccRole::ListItem;
    std::string name;
    Rect bounds;  // control coordinates
    bool selected = false;
    // A link or button inside a control that takes the keyboard focus itself.
    bool focusable = false;
    bool focused = false;
    bool enabled = true;  // a disabled menu item: shown, not chosen
    bool checkable = false;
    bool checked = false;
    std::string shortcut;  // as Control::Shortcut
    bool operator==(const AccessibleItem&) const = default;
};

struct AccessibleInfo {
    AccRole role = AccRole::Default;
    std::string name;
    std::string description;
    // The text read out (the text interface): a label's caption, a bubble's
    // plain text. Empty: the object has no text interface.
    std::string text;
    // The name of the one action (what a click does); empty: none.
    std::string action;
    // The key that runs the action without moving there (Control::Shortcut;
    // filled from the control when left empty).
    std::string shortcut;
    bool focusable = false;
    // Has the keyboard focus though the toolkit's is its container's: a
    // container that moves the focus among its children itself.
    bool focused = false;
    bool checkable = false;
    bool checked = false;
    // Opens a popup (Control::HasPopup: filled from the control).
    bool hasPopup = false;
    bool expandable = false;
    bool expanded = false;
    // A live region: changes of its text are read out as they come.
    bool live = false;
    // Scroll bars: position, in the control's own units.
    double minimum = 0, maximum = 0, value = 0;
    std::vector<AccessibleItem> items;
    // The action of each item (same index); empty: the items have none.
    std::string itemAction;
};

// Action names the bridge passes on to readers.
inline constexpr const char* kActionClick = "click";
inline constexpr const char* kActionActivate = "activate";
inline constexpr const char* kActionPress = "press";

// Tells readers that what Describe returns may have changed (also done on
// every Invalidate, so setters that repaint need not call it).
void AccessibleChanged(Control& c);
// The key binding readers are given for a shortcut: ATK's
// "mnemonic;sequence;shortcut" with only the shortcut part; empty for none.
std::string KeyBindingOf(const std::string& shortcut);
// Has text read out now without moving the focus: the end of an answer, an
// error, a new status. Spoken once; the control's form keeps the last one in
// a live status object.
void Announce(Control& c, const std::string& text);

}  // namespace ui
