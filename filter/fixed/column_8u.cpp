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

namespace kbr {
namespace {

// Box means into bytes, sixteen per block: the 16-bit sum S, the high half
// of a signed 16 x 16-bit product, clamped to 0 .. 255 by the pack.
template <int Rows, int Offset, int Factor>
struct Mean {
    static constexpr int K = Rows;
    static constexpr bool kPlaneB = false;
    static constexpr bool kStreams = true;
    static constexpr bool kAlwaysFences = false;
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
    static void store(uint8_t* p, __m128i v, StoreMode mode) { storeVector(p, v, mode); }
    static void sfence() { _mm_sfence(); }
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

KBR_FIXED_COLUMN_8U(fixedColumnDeriv3_16s_C1R, int16_t, Column16s<fixedcol::Deriv3>)
KBR_FIXED_COLUMN_8U(fixedColumnDeriv5_16s_C1R, int16_t, Column16s<fixedcol::Deriv5>)
KBR_FIXED_COLUMN_8U(fixedColumnSecondDeriv5_16s_C1R, int16_t, Column16s<fixedcol::SecondDeriv5>)
KBR_FIXED_COLUMN_8U(fixedColumnLaplace3_16s_C1R, int16_t, Column16s<fixedcol::Laplace3>)
KBR_FIXED_COLUMN_8U(fixedColumnAddBinomial5_16s_C1R, int16_t, Column16s<fixedcol::AddBinomial5>)
KBR_FIXED_COLUMN_8U(fixedColumnMean3_16s8u_C1R, uint8_t, Mean3)
KBR_FIXED_COLUMN_8U(fixedColumnMean5_16s8u_C1R, uint8_t, Mean5)

#undef KBR_FIXED_COLUMN_8U

}  // namespace kbr
