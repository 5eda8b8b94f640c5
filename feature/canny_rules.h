// The per-pixel rules of the Canny row kernels, for the pixels that a row
// handles one at a time: the last pixels of a 32f row inside the kernels,
// and the last width mod 8 magnitudes and width mod 4 suppressions of a 16s
// row, which the detector does itself. The vector groups of canny_kernels.cpp
// compute exactly these rules four or eight lanes at a time.
#pragma once

#include <bit>
#include <cstdint>

#include "core/element.h"
#include "feature/canny.h"

namespace kbr {

// |v| as the suppression sectors see it: exact for 16-bit values
// (|-32768| = 32768), the sign bit cleared for floats.
inline float cannyAbs(int16_t v) { return float(v < 0 ? -int32_t(v) : int32_t(v)); }
inline float cannyAbs(float v) { return std::bit_cast<float>(std::bit_cast<uint32_t>(v) & 0x7FFFFFFFu); }

inline bool cannySignsDiffer(int16_t a, int16_t b) { return (a ^ b) < 0; }
inline bool cannySignsDiffer(float a, float b) {
    return ((std::bit_cast<uint32_t>(a) ^ std::bit_cast<uint32_t>(b)) >> 31) != 0;
}

// The 16s magnitude before the threshold: L1 saturated to 65535, or the sum
// of squares of the derivatives raised to at least -32767.
inline int32_t cannyMagnitude16s(int16_t dx, int16_t dy, bool l1) {
    if (l1) {
        const int32_t s = (dx < 0 ? -int32_t(dx) : int32_t(dx)) + (dy < 0 ? -int32_t(dy) : int32_t(dy));
        return s > 65535 ? 65535 : s;
    }
    const int32_t x = dx < -32767 ? -32767 : dx, y = dy < -32767 ? -32767 : dy;
    return x * x + y * y;
}

// Whether the pixel at cur[0] is a local maximum across its gradient; above
// and below address the same column of the neighbouring rows.
template <class D, class M>
inline bool cannyIsCandidate(D dx, D dy, const M* cur, const M* above, const M* below) {
    const M m = cur[0];
    const float ax = cannyAbs(dx), ay = cannyAbs(dy);
    if (ay > ax * kCannyTan67) return m > above[0] && m >= below[0];
    if (ay < ax * kCannyTan22) return m > cur[-1] && m >= cur[1];
    if (!cannySignsDiffer(dx, dy)) return m > above[-1] && m > below[1];
    return m > above[1] && m > below[-1];
}

// Suppression of pixel x of a row. A zero magnitude is skipped (its map byte
// is left alone); otherwise the map byte is written and a strong pixel is
// pushed. Returns the new stack count.
template <class D, class M, class E>
inline uint32_t cannySuppressPixel(const D* pDx, const D* pDy, const M* pMag, const M* pAbove, const M* pBelow,
                                   uint8_t* pMap, E* pStack, uint32_t count, M high, uint8_t* pEdge, int64_t x,
                                   int64_t row) {
    const M m = pMag[x];
    if (m == M(0)) return count;
    const bool candidate =
        cannyIsCandidate(loadElement(pDx + x), loadElement(pDy + x), pMag + x, pAbove + x, pBelow + x);
    pMap[x] = candidate ? 0x80 : 0x00;
    if ((candidate ? m : M(0)) > high) {
        pStack[count] = E(row);
        pStack[count + 1] = E(x);
        pEdge[x] = 255;
        count += 2;
    }
    return count;
}

}  // namespace kbr
