// A scalar reference of the fused 8u 5-tap kernel that smooths and
// decimates by two, written from its rules: row values of the even columns,
// then per destination column the body rule (neighbouring columns' 16-bit
// quantities added as one 32-bit word) or the exact tail rule. Used by the
// kernel's tests and by the layer's, which reaches the kernel at rate 2.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "integer_reference.h"
#include "support/image.h"

namespace kbrtest {

// The kernel's three distinct taps: centre, distance one, distance two.
struct DecimateTaps {
    int16_t c, t1, t2;
    std::vector<int16_t> list() const { return {c, t1, t2}; }
};

// The row values of source row y (mirrored or read as the flags say): the
// exact sum at each even column, floored by 256, saturated to int16.
inline std::vector<int16_t> referenceRowValues(const TestImage<uint8_t>& image, const DecimateTaps& t, int64_t y) {
    const int w = image.width();
    const auto x = [&](int64_t i) {
        if (i < 0) i = -i;
        if (i > w - 1) i = 2 * int64_t(w - 1) - i;
        return int64_t(image.row(int(y))[i]);
    };
    std::vector<int16_t> values;
    for (int64_t j = 0; j < w; j += 2) {
        const int64_t s = t.c * x(j) + t.t1 * (x(j - 1) + x(j + 1)) + t.t2 * (x(j - 2) + x(j + 2));
        values.push_back(int16_t(std::clamp<int64_t>(floorDivPow2(s, 8), -32768, 32767)));
    }
    return values;
}

inline uint8_t limitByte(int64_t v) { return uint8_t(std::clamp<int64_t>(v, 0, 255)); }

// The column pair (k, k + 1), k even, as one 32-bit word: column k in the low
// half.
inline uint32_t word(uint16_t even, uint16_t odd) { return uint32_t(even) | uint32_t(odd) << 16; }
// The column of a word: its low half for an even column, its high half for an odd one.
inline uint16_t half(uint32_t w, int64_t k) { return uint16_t(k % 2 == 0 ? w : w >> 16); }

// The destination: row i from the rows of source rows 2i - 2 .. 2i + 2,
// with the rounding term 3 * 2^(shift - 2).
inline std::vector<uint8_t> referenceDecimate(const TestImage<uint8_t>& image, const DecimateTaps& t, int flags,
                                              int shift) {
    const int w = image.width(), h = image.height();
    const int64_t round = int64_t(3) << (shift - 2);
    const int64_t kept = (w + 1) / 2, body = w / 2 / 8 * 8;
    std::vector<uint8_t> out;
    for (int64_t y = 0; y < h; y += 2) {
        std::vector<std::vector<int16_t>> F;  // F[d + 2]: the row d below row y
        for (int64_t d = -2; d <= 2; ++d) F.push_back(referenceRowValues(image, t, referenceSourceRow(y + d, h, flags)));
        for (int64_t k = 0; k < kept; ++k) {
            if (k >= body) {
                const int64_t v = t.c * int64_t(F[2][k]) + t.t1 * (int64_t(F[1][k]) + F[3][k]) +
                                  t.t2 * (int64_t(F[0][k]) + F[4][k]) + round;
                out.push_back(limitByte(v >> shift));
                continue;
            }
            const int64_t k0 = k & ~int64_t(1);
            // The pair's words: row values, pair sums, products' halves.
            const auto rowWord = [&](int i) { return word(uint16_t(F[i][k0]), uint16_t(F[i][k0 + 1])); };
            const uint32_t s1 = rowWord(1) + rowWord(3), s2 = rowWord(0) + rowWord(4);
            uint32_t lo = 0, hi = 0;
            for (const auto& [tap, value] : {std::pair{t.c, rowWord(2)}, std::pair{t.t1, s1}, std::pair{t.t2, s2}}) {
                const uint32_t pEven = uint32_t(int32_t(tap) * int16_t(half(value, 0)));
                const uint32_t pOdd = uint32_t(int32_t(tap) * int16_t(half(value, 1)));
                lo += word(uint16_t(pEven), uint16_t(pOdd));
                hi += word(uint16_t(pEven >> 16), uint16_t(pOdd >> 16));
            }
            const uint32_t D = uint32_t(half(hi, k)) << 16 | half(lo, k);
            out.push_back(limitByte(int32_t(D + uint32_t(round)) >> shift));
        }
    }
    return out;
}

}  // namespace kbrtest
