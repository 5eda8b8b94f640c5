// 8-bit column kinds of the fixed-kernel filters: sums of 16-bit ring rows in
// 16-bit lanes into 16s results, or the box means into bytes. The sums wrap
// like the lanes (a single column computes in int and keeps the low 16 bits),
// which the filters' ranges never reach; the means are defined results:
//   3x3: ((S + 5) x 7280) >> 16, S / 9 rounded to nearest for every S;
//   5x5: (S x 2621) >> 16 with no offset, never above S / 25 rounded down.
#include <cstdint>

#include "core/element.h"
#include "filter/fixed/column_rows.h"
#include "filter/fixed/fixed_kernels.h"
#include "filter/fixed/row_sets.h"

namespace kbr {
namespace {

using fixedrow::add;
using fixedrow::sub;
using fixedrow::times;
using fixedrow::twice;

struct FormulaBase {
    static constexpr bool kPlaneB = false;
    static constexpr bool kAddsToDestination = false;
    static constexpr bool kStreams = true;
    static constexpr bool kAlwaysFences = false;
};

// R2 - R0
struct Deriv3 : FormulaBase {
    static constexpr int K = 3;
    template <class V>
    static V out(const V* R, V) { return sub(R[2], R[0]); }
};
// 2 (R3 - R1) + (R4 - R0)
struct Deriv5 : FormulaBase {
    static constexpr int K = 5;
    template <class V>
    static V out(const V* R, V) { return add(twice(sub(R[3], R[1])), sub(R[4], R[0])); }
};
// (R0 + R4) - 2 R2
struct SecondDeriv5 : FormulaBase {
    static constexpr int K = 5;
    template <class V>
    static V out(const V* R, V) { return sub(add(R[0], R[4]), twice(R[2])); }
};
// 2 (A of R0 + A of R2) - B of R1
struct Laplace3 : FormulaBase {
    static constexpr int K = 3;
    static constexpr bool kPlaneB = true;
    template <class V>
    static V out(const V* R, V) { return sub(twice(add(R[0], R[2])), R[1]); }
};
// destination + R0 + 4 R1 + 6 R2 + 4 R3 + R4; it reads the destination, so
// it never streams and needs no fence.
struct AddBinomial5 : FormulaBase {
    static constexpr int K = 5;
    static constexpr bool kAddsToDestination = true;
    static constexpr bool kStreams = false;
    template <class V>
    static V out(const V* R, V D) {
        return add(D, add(add(R[0], R[4]), add(times<6>(R[2]), times<4>(add(R[1], R[3])))));
    }
};

// Box means into bytes, sixteen per block: the 16-bit sum S, the high half
// of a signed 16 x 16-bit product, clamped to 0 .. 255 by the pack.
template <int Rows, int Offset, int Factor>
struct Mean : FormulaBase {
    static constexpr int K = Rows;
    using Ring = int16_t;
    using Dst = uint8_t;
    static constexpr int64_t kBlock = 16;
    using W = fixedcol::Window<int16_t, K, false>;
    static __m128i mean8(const W& w, int64_t x) {
        __m128i s = fixedcol::Int16Lanes::load(w.r[0] + x);
        for (int j = 1; j < K; ++j) s = _mm_add_epi16(s, fixedcol::Int16Lanes::load(w.r[j] + x));
        if constexpr (Offset != 0) s = _mm_add_epi16(s, _mm_set1_epi16(Offset));
        return _mm_mulhi_epi16(s, _mm_set1_epi16(Factor));
    }
    static __m128i vec(const W& w, int64_t x, const uint8_t*) { return _mm_packus_epi16(mean8(w, x), mean8(w, x + 8)); }
    static uint8_t one(const W& w, int64_t x, const uint8_t*) {
        int s = 0;
        for (int j = 0; j < K; ++j) s += w.r[j][x];
        const int t = fixedcol::Int16Lanes::narrow(fixedcol::Int16Lanes::narrow(s) + Offset);
        const int m = (t * Factor) >> 16;  // arithmetic shift, as the high half of the product
        return uint8_t(m < 0 ? 0 : m > 255 ? 255 : m);
    }
};
using Mean3 = Mean<3, 5, 7280>;
using Mean5 = Mean<5, 0, 2621>;

template <class Formula>
using Column16s = fixedcol::Column<Formula, fixedcol::Int16Lanes>;

template <class Col>
void column(const int16_t* const* ppRows, typename Col::Dst* pDst, int dstStep, ImageSize size, int temporal) {
    if (size.height <= 0 || size.width <= 0) return;
    fixedcol::columnRows<Col>(ppRows, pDst, dstStep, size.width, size.height, temporal == 0,
                              planeBOffset_16s(size.width));
}

}  // namespace

#define KBR_FIXED_COLUMN_8U(name, Dst, Col)                                                                    \
    void name(const int16_t* const* ppRows, Dst* pDst, int dstStep, ImageSize size, void* pColumnArea,          \
              int temporal) {                                                                                  \
        (void)pColumnArea;                                                                                     \
        column<Col>(ppRows, pDst, dstStep, size, temporal);                                                    \
    }

KBR_FIXED_COLUMN_8U(fixedColumnDeriv3_16s_C1R, int16_t, Column16s<Deriv3>)
KBR_FIXED_COLUMN_8U(fixedColumnDeriv5_16s_C1R, int16_t, Column16s<Deriv5>)
KBR_FIXED_COLUMN_8U(fixedColumnSecondDeriv5_16s_C1R, int16_t, Column16s<SecondDeriv5>)
KBR_FIXED_COLUMN_8U(fixedColumnLaplace3_16s_C1R, int16_t, Column16s<Laplace3>)
KBR_FIXED_COLUMN_8U(fixedColumnAddBinomial5_16s_C1R, int16_t, Column16s<AddBinomial5>)
KBR_FIXED_COLUMN_8U(fixedColumnMean3_16s8u_C1R, uint8_t, Mean3)
KBR_FIXED_COLUMN_8U(fixedColumnMean5_16s8u_C1R, uint8_t, Mean5)

#undef KBR_FIXED_COLUMN_8U

}  // namespace kbr
