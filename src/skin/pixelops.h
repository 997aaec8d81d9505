// Inline helpers shared by the pixel routines (not part of the public interface).
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "skin/skinimage.h"

namespace skin::detail {

// Writes a 16-bit colour into a BGRA pixel, opaque; keeps the high byte.
inline void StoreOpaque(std::uint8_t* p, unsigned r16, unsigned g16, unsigned b16) {
    p[0] = static_cast<std::uint8_t>(b16 >> 8);
    p[1] = static_cast<std::uint8_t>(g16 >> 8);
    p[2] = static_cast<std::uint8_t>(r16 >> 8);
    p[3] = 255;
}

// Lays a 16-bit colour over a BGRA pixel with alpha a (0..65535):
// a = 0 keeps the pixel, a = 65535 replaces it, otherwise
// (a * src + (65535 - a) * dst) div 65535 per channel; the result is opaque.
inline void BlendOver(std::uint8_t* p, unsigned r16, unsigned g16, unsigned b16, unsigned a) {
    if (a == 0) return;
    if (a >= 65535) {
        StoreOpaque(p, r16, g16, b16);
        return;
    }
    const unsigned ia = 65535 - a;
    const unsigned dr = p[2] * 257u, dg = p[1] * 257u, db = p[0] * 257u;
    StoreOpaque(p, (a * r16 + ia * dr) / 65535, (a * g16 + ia * dg) / 65535,
                (a * b16 + ia * db) / 65535);
}

inline int ClampInt(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

// The part of [lo, hi) that lies inside [0, size).
struct Span {
    int From, To;  // To exclusive; empty when From >= To
};
inline Span ClipSpan(std::int64_t lo, std::int64_t hi, int size) {
    return Span{static_cast<int>(std::clamp<std::int64_t>(lo, 0, size)),
                static_cast<int>(std::clamp<std::int64_t>(hi, 0, size))};
}

}  // namespace skin::detail
