// The float kernels of the fixed-kernel filters, written once for both
// instruction tiers: FixedTier32f<L> makes the row kinds (their wide-row
// kernels included) and the column kinds on the tier's widest lane form L,
// and gathers them in the tier's kernel set. The SSE3 unit instantiates it
// with simd::Sse3Lanes (kernels_32f.cpp, which also chooses the set), the
// AVX2 unit with avx2::Lanes256 (kernels_32f_avx2.cpp); L is in every
// instantiated name, so the two never share a compiled function.
//
// An output has the same bits on every tier: each path evaluates it in one
// written order whatever the register width, and which path a row takes
// (narrow or wide) depends on its width alone.
#pragma once

#include <cstdint>

#include "core/inline.h"
#include "filter/fixed/column_rows.h"
#include "filter/fixed/fixed_kernels.h"
#include "filter/fixed/row_sets.h"
#include "filter/pipeline/row.h"

namespace kbr {

// One tier's float kernels: the driver's row kinds and column kinds.
using FixedKernelSet32f = FixedKernelTable<FixedRowKernel_32f, FixedColumnKernel<float, float>, 7>;

namespace avx2 {
extern const FixedKernelSet32f fixedKernels_32f;
}  // namespace avx2

namespace fixedeng {

template <class L>
struct FixedTier32f {
    using Rows = fixedrow::FloatRows<L>;

    // The wide-row kernel of the border kind for kinds 1 to 4, else Const.
    // With one missing pixel the mirror that repeats the edge pixel is the
    // edge pixel itself: three-tap sets take Repeat for ReflectEdge.
    template <class Set>
    static void wide(const float* pSrc, float* const* ppDst, int64_t count, int64_t rows, int64_t srcGap,
                     int64_t planeOffsetBytes, float value, int borderWord) {
        using namespace fixedrow;
        const int64_t word = borderWord;
        switch (borderWord & 0xF) {
            case 1: return wideRows<Rows, Set, SlotRepeat>(pSrc, ppDst, count, rows, srcGap, planeOffsetBytes, &value, word);
            case 2: return wideRows<Rows, Set, SlotWrap>(pSrc, ppDst, count, rows, srcGap, planeOffsetBytes, &value, word);
            case 3: return wideRows<Rows, Set, SlotReflect>(pSrc, ppDst, count, rows, srcGap, planeOffsetBytes, &value, word);
            case 4:
                if constexpr (Set::P == 1)
                    return wideRows<Rows, Set, SlotRepeat>(pSrc, ppDst, count, rows, srcGap, planeOffsetBytes, &value,
                                                           word);
                else
                    return wideRows<Rows, Set, SlotReflectEdge>(pSrc, ppDst, count, rows, srcGap, planeOffsetBytes,
                                                                &value, word);
            default: return wideRows<Rows, Set, SlotConst>(pSrc, ppDst, count, rows, srcGap, planeOffsetBytes, &value, word);
        }
    }

    // A row kind: rows wider than WideAbove in one wide-row call (it needs
    // count = width - P >= 8), narrower ones one by one with their end
    // outputs from the edge segments. The two sets add in their own orders.
    // The anchor is the kind's own (k / 2); the driver always passes it.
    template <class NarrowSet, class WideSet, int WideAbove>
    static int row(const float* pSrc, float* const* ppDst, void* pRowScratch, int srcStep, int anchor, ImageSize size,
                   int borderWord, float value) {
        (void)anchor;
        constexpr int P = NarrowSet::P;
        const int w = size.width, rows = size.height;
        if (rows <= 0) return 0;
        const int64_t planeOffset = planeBOffset_32f(w);
        if (w > WideAbove) {
            const int64_t gap = (int64_t(srcStep) - w) * 4;
            wide<WideSet>(pSrc, ppDst, w - P, rows, gap, planeOffset * 4, value, borderWord);
            return 0;
        }
        float* seg = reinterpret_cast<float*>((reinterpret_cast<std::uintptr_t>(pRowScratch) + 15) & ~std::uintptr_t(15));
        fixedrow::narrowRows<Rows, NarrowSet>(pSrc, srcStep, ppDst, seg, w, rows, planeOffset, [&](const float* s) {
            return P == 1 ? borderedRowEdges3_32f_C1(s, seg, w, 3, 1, borderWord, value)
                          : borderedRowEdges5_32f_C1(s, seg, w, 5, 2, borderWord, value);
        });
        return 0;
    }

    template <class Formula>
    static void column(const float* const* ppRows, float* pDst, int dstStep, ImageSize size, void* pColumnArea,
                       int temporal) {
        (void)pColumnArea;
        if (size.height <= 0) return;
        fixedcol::columnRows<fixedcol::Column<Formula, fixedcol::FloatColumns<L>>>(
            ppRows, pDst, dstStep, size.width, size.height, temporal == 0, planeBOffset_32f(size.width));
    }

    static constexpr FixedKernelSet32f kSet = {
        {row<fixedrow::Deriv3, fixedrow::Deriv3, 20>, row<fixedrow::Deriv5, fixedrow::Deriv5, 10>,
         row<fixedrow::SecondDeriv5Narrow, fixedrow::SecondDeriv5, 10>,
         row<fixedrow::Binomial5Narrow, fixedrow::Binomial5, 10>, row<fixedrow::Box3Narrow, fixedrow::Box3, 10>,
         row<fixedrow::Box5Narrow, fixedrow::Box5, 10>, row<fixedrow::LaplacePlanes, fixedrow::LaplacePlanes, 10>},
        {column<fixedcol::Deriv3>, column<fixedcol::Deriv5>, column<fixedcol::SecondDeriv5>,
         column<fixedcol::Laplace3>, column<fixedcol::AddBinomial5>, column<fixedcol::Mean3>,
         column<fixedcol::Mean5>}};
};

}  // namespace fixedeng
}  // namespace kbr
