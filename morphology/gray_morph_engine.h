// The rows of grey-scale dilation and erosion, written once for both
// instruction tiers over the sums below, which take a morphology lane type L
// (morph_lanes.h). S, the sums and fold of a pixel type on one register
// width, supplies the pixel type T, the mask value type Value, the width
// kLanes, the per-cell constant Cell (cell(m)), sum(register, Cell) and
// sum(pixel, value) for the edge columns, fold (registers) and foldOne
// (pixels) with the running value first, load, store, set1, and Narrow, the
// sums on the next narrower register that a row's last outputs run on (S
// itself where there is none). Everything is always inlined or depends on S,
// whose lane type carries the tier, so the tiers' rows never share a
// compiled function.
//
// Every output pixel folds the sums src + mask over all cells of the mask,
// row by row, into a running value that starts at the start value; source
// coordinates are clamped into the ROI. The vector body works across output
// pixels (each lane one output, every lane meeting the cells in the same
// row-major order as the scalar edge columns), so the split of a row into
// registers of any width does not show in the result.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/inline.h"

namespace kbr::morph {

// One call's rows, after the exports' checks. Steps in bytes; the mask values
// (32-bit words) row by row at any alignment.
struct GrayRowsCall {
    const uint8_t* src;
    int64_t srcStep;
    uint8_t* dst;
    int64_t dstStep;
    int32_t width, height;
    int32_t maskW, maskH, anchorX, anchorY;
    const uint8_t* values;
};

// 8u: the result is clamped to 0..255 and the start value (0 or 255) lies in
// that range, so clamping every sum before the fold gives the same result as
// clamping the extreme of exact sums. A saturating add of max(m, 0) followed
// by a saturating subtract of max(-m, 0) is that clamped sum for any int32 m,
// a register of pixels at a time, and no mask value can wrap into a wrong
// extreme.
template <class L, bool IsMax>
struct GraySums8u {
    using Narrow = GraySums8u<typename L::Narrow, IsMax>;
    using T = uint8_t;
    using Value = int32_t;
    using V = typename L::I;
    static constexpr int kLanes = L::kBytes;
    struct Cell {
        V add, sub;
    };
    KBR_LANE V set1(T v) { return L::set1i8(int8_t(v)); }
    KBR_LANE Cell cell(int32_t m) {
        const int64_t up = m < 0 ? 0 : (m > 255 ? 255 : m);
        const int64_t down = m >= 0 ? 0 : (-int64_t(m) > 255 ? 255 : -int64_t(m));
        return {set1(T(up)), set1(T(down))};
    }
    KBR_LANE V sum(V s, const Cell& c) { return L::subsU8(L::addsU8(s, c.add), c.sub); }
    KBR_LANE uint8_t sum(uint8_t s, int32_t m) {
        const int64_t v = int64_t(s) + m;
        return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
    KBR_LANE V fold(V a, V b) { return IsMax ? L::maxU8(a, b) : L::minU8(a, b); }
    KBR_LANE uint8_t foldOne(uint8_t a, uint8_t b) { return IsMax ? (a > b ? a : b) : (a < b ? a : b); }
    KBR_LANE V load(const T* p) { return L::loadU(p); }
    KBR_LANE void store(T* p, V v) { L::storeU(p, v); }
};

// 32f: single-precision sums, stored unchanged, the source first: where both
// are NaN the sum keeps the source's payload on every path and tier. A sum
// replaces the running value unless the running value is strictly greater
// (smaller): the running value is the first operand of every selection
// (L::pick), so a NaN sum is taken and the next number replaces it.
template <class L, bool IsMax, bool Select>
struct GraySums32f {
    using Narrow = GraySums32f<typename L::Narrow, IsMax, Select>;
    using T = float;
    using Value = float;
    using V = typename L::F;
    static constexpr int kLanes = L::N;
    using Cell = V;
    KBR_LANE V set1(T v) { return L::set1(v); }
    KBR_LANE Cell cell(float m) { return set1(m); }
    KBR_LANE V sum(V s, const Cell& c) { return L::add(s, c); }
    KBR_LANE float sum(float s, float m) { return L::One::add(s, m); }
    KBR_LANE V fold(V running, V v) { return L::template pick<IsMax, Select>(running, v); }
    KBR_LANE float foldOne(float running, float v) { return L::template pickOne<IsMax, Select>(running, v); }
    KBR_LANE V load(const T* p) { return L::loadU(p); }
    KBR_LANE void store(T* p, V v) { L::storeU(p, v); }
};

template <class S>
[[gnu::always_inline]] inline typename S::Value grayValue(const GrayRowsCall& c, int64_t cell) {
    typename S::Value v;
    std::memcpy(&v, c.values + 4 * cell, sizeof v);
    return v;
}

// Mask row r's source row for output row y, clamped into the ROI.
template <class S>
[[gnu::always_inline]] inline const typename S::T* graySourceRow(const GrayRowsCall& c, int y, int r) {
    int ys = y + r - c.anchorY;
    ys = ys < 0 ? 0 : (ys >= c.height ? c.height - 1 : ys);
    return reinterpret_cast<const typename S::T*>(c.src + ys * c.srcStep);
}

// One output pixel with every coordinate clamped: the edge columns. Rows may
// lie at any byte: pixels are loaded and stored through memcpy.
template <class S>
void grayPixel(const GrayRowsCall& c, typename S::T start, int x, int y) {
    using T = typename S::T;
    T acc = start;
    int64_t cell = 0;
    for (int r = 0; r < c.maskH; ++r) {
        const T* s = graySourceRow<S>(c, y, r);
        for (int k = 0; k < c.maskW; ++k, ++cell) {
            int xs = x + k - c.anchorX;
            xs = xs < 0 ? 0 : (xs >= c.width ? c.width - 1 : xs);
            T v;
            std::memcpy(&v, s + xs, sizeof v);
            acc = S::foldOne(acc, S::sum(v, grayValue<S>(c, cell)));
        }
    }
    std::memcpy(c.dst + y * c.dstStep + x * int64_t(sizeof(T)), &acc, sizeof acc);
}

// Blocks registers of outputs from x0 on, every cell's source inside the row.
template <int Blocks, class S>
KBR_INLINE void grayVectors(const GrayRowsCall& c, typename S::T start, int x0, int y) {
    using T = typename S::T;
    constexpr int L = S::kLanes;
    typename S::V acc[Blocks];
    for (int b = 0; b < Blocks; ++b) acc[b] = S::set1(start);
    int64_t cell = 0;
    for (int r = 0; r < c.maskH; ++r) {
        const T* s = graySourceRow<S>(c, y, r) + (x0 - c.anchorX);
        for (int k = 0; k < c.maskW; ++k, ++cell) {
            const typename S::Cell m = S::cell(grayValue<S>(c, cell));
            for (int b = 0; b < Blocks; ++b) acc[b] = S::fold(acc[b], S::sum(S::load(s + k + b * L), m));
        }
    }
    T* d = reinterpret_cast<T*>(c.dst + y * c.dstStep);
    for (int b = 0; b < Blocks; ++b) S::store(d + x0 + b * L, acc[b]);
}

// Outputs x .. end - 1 of row y, all of whose cells lie inside the row
// (outputs from `inner` on are such).
template <class S>
void grayInner(const GrayRowsCall& c, typename S::T start, int inner, int x, int end, int y) {
    constexpr int L = S::kLanes;
    for (; x + 4 * L <= end; x += 4 * L) grayVectors<4, S>(c, start, x, y);
    for (; x + L <= end; x += L) grayVectors<1, S>(c, start, x, y);
    if (x == end) return;
    // The last register ends at `end` and recomputes a few outputs already
    // written, with the same values.
    if (end - inner >= L) return grayVectors<1, S>(c, start, end - L, y);
    if constexpr (!std::is_same_v<typename S::Narrow, S>) {
        return grayInner<typename S::Narrow>(c, start, inner, x, end, y);
    } else {
        for (; x < end; ++x) grayPixel<S>(c, start, x, y);
    }
}

template <class S>
void grayRows(const GrayRowsCall& c, typename S::T start) {
    const int w = c.width;
    // Outputs in [inner, innerEnd) read every cell from inside the row.
    const int inner = c.anchorX < w ? c.anchorX : w;
    const int64_t reachRight = int64_t(c.maskW) - 1 - c.anchorX;
    const int innerEnd = int64_t(w) - reachRight > inner ? int(w - reachRight) : inner;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < inner; ++x) grayPixel<S>(c, start, x, y);
        grayInner<S>(c, start, inner, inner, innerEnd, y);
        for (int x = innerEnd; x < w; ++x) grayPixel<S>(c, start, x, y);
    }
}

}  // namespace kbr::morph
