// The rows of grey-scale dilation and erosion, written once for both
// instruction tiers. S, the sums of a pixel type on one register width,
// supplies the pixel type T, the mask value type Value, the width kLanes, the
// per-cell constant Cell (cell(m)), sum(register, Cell) and sum(pixel, value)
// for the edge columns, load, store, set1, and Narrow, the sums on the next
// narrower register that a row's last outputs run on (S itself where there
// is none). Fold supplies vec (on the registers of S and S::Narrow) and one,
// the running value first. Everything is always inlined or depends on S, so
// the SSE3 rows and their AVX2 twins (in kbr::avx2) never share a compiled
// function.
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
template <class S, class Fold>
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
            acc = Fold::one(acc, S::sum(v, grayValue<S>(c, cell)));
        }
    }
    std::memcpy(c.dst + y * c.dstStep + x * int64_t(sizeof(T)), &acc, sizeof acc);
}

// Blocks registers of outputs from x0 on, every cell's source inside the row.
template <int Blocks, class S, class Fold>
void grayVectors(const GrayRowsCall& c, typename S::T start, int x0, int y) {
    using T = typename S::T;
    constexpr int L = S::kLanes;
    typename S::V acc[Blocks];
    for (int b = 0; b < Blocks; ++b) acc[b] = S::set1(start);
    int64_t cell = 0;
    for (int r = 0; r < c.maskH; ++r) {
        const T* s = graySourceRow<S>(c, y, r) + (x0 - c.anchorX);
        for (int k = 0; k < c.maskW; ++k, ++cell) {
            const typename S::Cell m = S::cell(grayValue<S>(c, cell));
            for (int b = 0; b < Blocks; ++b) acc[b] = Fold::vec(acc[b], S::sum(S::load(s + k + b * L), m));
        }
    }
    T* d = reinterpret_cast<T*>(c.dst + y * c.dstStep);
    for (int b = 0; b < Blocks; ++b) S::store(d + x0 + b * L, acc[b]);
}

// Outputs x .. end - 1 of row y, all of whose cells lie inside the row
// (outputs from `inner` on are such).
template <class S, class Fold>
void grayInner(const GrayRowsCall& c, typename S::T start, int inner, int x, int end, int y) {
    constexpr int L = S::kLanes;
    for (; x + 4 * L <= end; x += 4 * L) grayVectors<4, S, Fold>(c, start, x, y);
    for (; x + L <= end; x += L) grayVectors<1, S, Fold>(c, start, x, y);
    if (x == end) return;
    // The last register ends at `end` and recomputes a few outputs already
    // written, with the same values.
    if (end - inner >= L) return grayVectors<1, S, Fold>(c, start, end - L, y);
    if constexpr (!std::is_same_v<typename S::Narrow, S>) {
        return grayInner<typename S::Narrow, Fold>(c, start, inner, x, end, y);
    } else {
        for (; x < end; ++x) grayPixel<S, Fold>(c, start, x, y);
    }
}

template <class S, class Fold>
void grayRows(const GrayRowsCall& c, typename S::T start) {
    const int w = c.width;
    // Outputs in [inner, innerEnd) read every cell from inside the row.
    const int inner = c.anchorX < w ? c.anchorX : w;
    const int64_t reachRight = int64_t(c.maskW) - 1 - c.anchorX;
    const int innerEnd = int64_t(w) - reachRight > inner ? int(w - reachRight) : inner;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < inner; ++x) grayPixel<S, Fold>(c, start, x, y);
        grayInner<S, Fold>(c, start, inner, inner, innerEnd, y);
        for (int x = innerEnd; x < w; ++x) grayPixel<S, Fold>(c, start, x, y);
    }
}

}  // namespace kbr::morph
