// Basic types of the skin engine: colours, states, part modes, rectangles.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "ui/types.h"

namespace skin {

// Colours are the platform layer's: 24-bit RGB with red in the low byte.
using ui::clBlack;
using ui::clNone;  // "not set"
using ui::clWhite;
using ui::TColor;
constexpr TColor clMagenta = 0xFF00FF;  // an unknown palette name

constexpr TColor RGBToColor(unsigned r, unsigned g, unsigned b) {
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}
// The RGB a colour stands for; clNone gives white (its low 24 bits).
constexpr TColor ColorToRGB(TColor c) {
    return c & 0xFFFFFF;
}
constexpr unsigned Red(TColor c) {
    return c & 0xFF;
}
constexpr unsigned Green(TColor c) {
    return (c >> 8) & 0xFF;
}
constexpr unsigned Blue(TColor c) {
    return (c >> 16) & 0xFF;
}

enum class TSkinState { Normal = 0, Hover = 1, Down = 2, Disabled = 3 };
constexpr int kStateCount = 4;

// One value per skin state, indexed by the state (or by its number in loops).
template <class T>
struct TPerState {
    std::array<T, kStateCount> values{};

    T& operator[](TSkinState s) { return values[static_cast<std::size_t>(s)]; }
    const T& operator[](TSkinState s) const { return values[static_cast<std::size_t>(s)]; }
    T& operator[](int i) { return values[static_cast<std::size_t>(i)]; }
    const T& operator[](int i) const { return values[static_cast<std::size_t>(i)]; }
};

// How a part's image fills its rectangle.
enum class TSkinMode {
    Solid = 0,
    Stretch = 1,
    NineSlice = 2,
    Tile = 3,
    TileH = 4,
    TileV = 5,
    Center = 6,
};

// Left, top, right, bottom; right and bottom exclusive.
using TRect = ui::Rect;
constexpr TRect Rect(int l, int t, int r, int b) {
    return TRect{l, t, r, b};
}

// Rounds to the nearest integer, halves to even, saturating at the int range.
inline int RoundHalfEven(double v) {
    if (std::isnan(v)) return 0;
    double r = std::nearbyint(v);  // default rounding mode: to nearest, ties to even
    if (r >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (r <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

}  // namespace skin
