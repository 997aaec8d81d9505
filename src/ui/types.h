// Small value types of the platform layer: colours, geometry, input enums,
// key codes. No GTK here.
#pragma once

#include <cstdint>

namespace ui {

// A colour: 24-bit RGB with red in the low byte (0x00BBGGRR).
using TColor = std::uint32_t;
constexpr TColor clNone = 0x1FFFFFFF;     // not set / nothing painted
constexpr TColor clDefault = 0x20000000;  // take the parent's (or the toolkit's) value
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clBtnFace = 0xF0F0F0;  // a form's colour when none is set

constexpr TColor RGBColor(unsigned r, unsigned g, unsigned b) {
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}
constexpr unsigned RedOf(TColor c) {
    return c & 0xFF;
}
constexpr unsigned GreenOf(TColor c) {
    return (c >> 8) & 0xFF;
}
constexpr unsigned BlueOf(TColor c) {
    return (c >> 16) & 0xFF;
}
// A real colour value (not clNone, not clDefault).
constexpr bool IsRealColor(TColor c) {
    return c <= 0xFFFFFF;
}

struct Point {
    int X = 0, Y = 0;
    friend constexpr bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int Width = 0, Height = 0;
    friend constexpr bool operator==(const Size&, const Size&) = default;
};

// Left, top, right, bottom; right and bottom exclusive.
struct Rect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    constexpr int Width() const { return Right - Left; }
    constexpr int Height() const { return Bottom - Top; }
    constexpr bool Empty() const { return Right <= Left || Bottom <= Top; }
    constexpr bool Contains(Point p) const {
        return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom;
    }
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};
constexpr Rect MakeRect(int left, int top, int right, int bottom) {
    return Rect{left, top, right, bottom};
}
constexpr Rect RectXYWH(int left, int top, int width, int height) {
    return Rect{left, top, left + width, top + height};
}

enum class Align { None, Top, Bottom, Left, Right, Client };

// Space kept around an aligned control: Around plus the side's own value.
struct BorderSpacing {
    int Left = 0, Top = 0, Right = 0, Bottom = 0, Around = 0;
    friend constexpr bool operator==(const BorderSpacing&, const BorderSpacing&) = default;
};

enum class Cursor { Default, HandPoint, SizeAll, HourGlass, IBeam };

enum class MouseButton { Left, Right, Middle };

// Modifier keys and mouse buttons held during an input event (bit set).
enum class ShiftState : unsigned {
    None = 0,
    Shift = 1u << 0,
    Ctrl = 1u << 1,
    Alt = 1u << 2,
    Left = 1u << 3,
    Right = 1u << 4,
    Middle = 1u << 5,
    Double = 1u << 6,
};
constexpr ShiftState operator|(ShiftState a, ShiftState b) {
    return static_cast<ShiftState>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr ShiftState operator&(ShiftState a, ShiftState b) {
    return static_cast<ShiftState>(static_cast<unsigned>(a) & static_cast<unsigned>(b));
}
constexpr bool Has(ShiftState set, ShiftState flag) {
    return (static_cast<unsigned>(set) & static_cast<unsigned>(flag)) != 0;
}

// One wheel notch, as in the wheel handlers' delta.
constexpr int kWheelDelta = 120;

// Key codes of key events (virtual-key values; letters are 'A'..'Z', digits
// '0'..'9'). A handler sets the key to 0 to swallow it.
constexpr int kKeyBack = 8;
constexpr int kKeyTab = 9;
constexpr int kKeyReturn = 13;
constexpr int kKeyEscape = 27;
constexpr int kKeySpace = 32;
constexpr int kKeyPageUp = 33;
constexpr int kKeyPageDown = 34;
constexpr int kKeyEnd = 35;
constexpr int kKeyHome = 36;
constexpr int kKeyLeft = 37;
constexpr int kKeyUp = 38;
constexpr int kKeyRight = 39;
constexpr int kKeyDown = 40;
constexpr int kKeyInsert = 45;
constexpr int kKeyDelete = 46;
constexpr int kKeyApps = 93;  // the menu key
constexpr int kKeyF1 = 112;   // F1..F12 are 112..123

// Results of modal forms and message boxes.
enum ModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 11,
};

enum class TextAlign { Left, Center, Right };
enum class TextLayout { Top, Center, Bottom };

}  // namespace ui
