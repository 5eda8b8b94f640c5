// The column kinds of the fixed-kernel filters, float and 16-bit alike: their
// formulas, the lane types and the row loop. A column kind (Col) supplies:
//   Ring, Dst                element types of the window rows and the output
//   K                        window rows per output row
//   kPlaneB                  window row 1 is read at plane B (the Laplacian)
//   kStreams                 whether it may use non-temporal stores
//   kAlwaysFences            whether it fences when it did not stream
//   kBlock                   outputs per vector block (one 16-byte store)
//   vec(window, x, d)        the register of outputs x .. x + kBlock - 1
//   one(window, x, d)        output x alone, with the same bits
// where d is the output row (read by the kinds that add to it).
#pragma once

#include <algorithm>
#include <cstdint>

#include <emmintrin.h>

#include "core/align.h"
#include "core/element.h"
#include "core/platform.h"
#include "core/store_mode.h"
#include "filter/fixed/row_sets.h"

namespace kbr::fixedcol {

// The K rows of one output row's window, plane B already chosen for the
// Laplacian's centre row; a local copy, so the pointers stay in registers
// while the destination is written.
template <class Ring, int K, bool PlaneB>
struct Window {
    const Ring* r[K];
    Window(const Ring* const* rows, int64_t planeB) {
        for (int j = 0; j < K; ++j) r[j] = rows[j] + (PlaneB && j == 1 ? planeB : 0);
    }
};

template <class Col>
using WindowOf = Window<typename Col::Ring, Col::K, Col::kPlaneB>;

// Ring rows of floats, four outputs per register, the same type out.
struct FloatLanes {
    using Ring = float;
    using V = __m128;
    using Acc = float;
    static constexpr int64_t kBlock = 4;
    static V load(const float* p) { return _mm_load_ps(p); }
    static V loadu(const float* p) { return _mm_loadu_ps(p); }
    static V zero() { return _mm_setzero_ps(); }
    static float narrow(float v) { return v; }
    // Column kinds 2 to 6 fence on every call, 0 and 1 only after streaming.
    static constexpr bool streams(int) { return true; }
    static constexpr bool alwaysFences(int kind) { return kind >= 2; }
};

// Ring rows of 16-bit sums, eight outputs per register. A single column
// computes in int and keeps the low 16 bits, as the wrapping lanes do.
struct Int16Lanes {
    using Ring = int16_t;
    using V = __m128i;
    using Acc = int;
    static constexpr int64_t kBlock = 8;
    static V load(const int16_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
    static V loadu(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static V zero() { return _mm_setzero_si128(); }
    static int16_t narrow(int v) { return int16_t(uint16_t(unsigned(v))); }
    // The kind that adds to the destination reads it, so it never streams;
    // the others fence only after streaming.
    static constexpr bool streams(int kind) { return kind != 4; }
    static constexpr bool alwaysFences(int) { return false; }
};

// The column kinds 0 to 4, each one formula for every lane type; integer
// sums are exact in any order, float ones are added as written.
struct FormulaBase {
    static constexpr bool kPlaneB = false;
    static constexpr bool kAddsToDestination = false;
};
// R2 - R0
struct Deriv3 : FormulaBase {
    static constexpr int kKind = 0, K = 3;
    template <class V>
    static V out(const V* R, V) { return fixedrow::sub(R[2], R[0]); }
};
// (R4 - R0) + 2 (R3 - R1)
struct Deriv5 : FormulaBase {
    static constexpr int kKind = 1, K = 5;
    template <class V>
    static V out(const V* R, V) {
        return fixedrow::add(fixedrow::sub(R[4], R[0]), fixedrow::twice(fixedrow::sub(R[3], R[1])));
    }
};
// (R0 + R4) - 2 R2
struct SecondDeriv5 : FormulaBase {
    static constexpr int kKind = 2, K = 5;
    template <class V>
    static V out(const V* R, V) { return fixedrow::sub(fixedrow::add(R[0], R[4]), fixedrow::twice(R[2])); }
};
// 2 (A of R0 + A of R2) - B of R1
struct Laplace3 : FormulaBase {
    static constexpr int kKind = 3, K = 3;
    static constexpr bool kPlaneB = true;
    template <class V>
    static V out(const V* R, V) { return fixedrow::sub(fixedrow::twice(fixedrow::add(R[0], R[2])), R[1]); }
};
// ((R0 + R4) + (6 R2 + 4 (R1 + R3))) + destination
struct AddBinomial5 : FormulaBase {
    static constexpr int kKind = 4, K = 5;
    static constexpr bool kAddsToDestination = true;
    template <class V>
    static V out(const V* R, V D) {
        using namespace fixedrow;
        return add(add(add(R[0], R[4]), add(times<6>(R[2]), times<4>(add(R[1], R[3])))), D);
    }
};

// A column kind whose output has the ring rows' type: Formula gives K, the
// flags and out(R, D), R[j] the window row j at the column (the centre row's
// plane B for the Laplacian), D the destination's value where it adds to it.
template <class Formula, class Lanes>
struct Column : Formula {
    using Ring = typename Lanes::Ring;
    using Dst = Ring;
    static constexpr int64_t kBlock = Lanes::kBlock;
    static constexpr bool kStreams = Lanes::streams(Formula::kKind);
    static constexpr bool kAlwaysFences = Lanes::alwaysFences(Formula::kKind);
    using W = Window<Ring, Formula::K, Formula::kPlaneB>;
    static typename Lanes::V vec(const W& w, int64_t x, const Dst* d) {
        typename Lanes::V R[Formula::K];
        for (int j = 0; j < Formula::K; ++j) R[j] = Lanes::load(w.r[j] + x);
        return Formula::out(R, Formula::kAddsToDestination ? Lanes::loadu(d + x) : Lanes::zero());
    }
    static Dst one(const W& w, int64_t x, const Dst* d) {
        typename Lanes::Acc R[Formula::K];
        for (int j = 0; j < Formula::K; ++j) R[j] = w.r[j][x];
        using Acc = typename Lanes::Acc;
        return Lanes::narrow(Formula::out(R, Formula::kAddsToDestination ? Acc(loadElement(d + x)) : Acc(0)));
    }
};

// Rows of one call, in vertical strips of 512 bytes of each ring row: the
// ring rows of a strip stay in the first-level cache while every output row
// of the call is made from them. Calls of more rows than the driver's 16
// (whose rows would not stay there anyway) go row by row. Vector blocks read the 16-byte aligned ring
// rows with aligned loads; a destination row on a 16-byte boundary is stored
// aligned, or streamed when asked; any other with unaligned stores. The
// columns after the last whole block go one at a time.
template <class Col>
void columnRows(const typename Col::Ring* const* ppRows, typename Col::Dst* pDst, int64_t dstStep, int64_t width,
                int64_t rows, bool stream, int64_t planeB) {
    using Dst = typename Col::Dst;
    constexpr int64_t B = Col::kBlock;
    constexpr int64_t kStrip = std::max<int64_t>(B, 512 / int64_t(sizeof(typename Col::Ring)) / B * B);
    stream = stream && Col::kStreams;
    const StreamFence fence(stream || Col::kAlwaysFences);
    const int64_t vectorEnd = width / B * B;
    const int64_t strip = rows <= 16 ? kStrip : std::max<int64_t>(vectorEnd, 1);
    for (int64_t x0 = 0; x0 < vectorEnd; x0 += strip) {
        const int64_t x1 = std::min(vectorEnd, x0 + strip);
        for (int64_t y = 0; y < rows; ++y) {
            const WindowOf<Col> w(ppRows + y, planeB);
            Dst* d = pDst + y * dstStep;
            const StoreMode mode = !isAligned16(d) ? StoreMode::Unaligned : stream ? StoreMode::Stream : StoreMode::Aligned;
            for (int64_t x = x0; x < x1; x += B) storeVector(d + x, Col::vec(w, x, d), mode);
        }
    }
    if (vectorEnd == width) return;
    for (int64_t y = 0; y < rows; ++y) {
        const WindowOf<Col> w(ppRows + y, planeB);
        Dst* d = pDst + y * dstStep;
        for (int64_t x = vectorEnd; x < width; ++x) storeElement(d + x, Col::one(w, x, d));
    }
}

}  // namespace kbr::fixedcol
