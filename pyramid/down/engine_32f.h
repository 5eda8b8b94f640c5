// The float pyramid-down kernels of a tier from its widest float lanes W
// (filter_32f.h's Floats on simd::Sse3Lanes, or on the AVX2 tier's
// PyramidDownFloats of lanes_32f_avx2.h): the row passes of
// filter_32f_c1.h and filter_32f_c3.h with the column rules of
// filter_32f.h, whole and halving, as the set of tier_32f.h.
#pragma once

#include "pyramid/down/driver.h"
#include "pyramid/down/filter_32f.h"
#include "pyramid/down/filter_32f_c1.h"
#include "pyramid/down/filter_32f_c3.h"
#include "pyramid/down/tier_32f.h"

namespace kbr {

template <class W>
struct PyramidDown32fTier {
    template <class Rows, class ColumnRule, bool Halves = false>
    using K = pyrdown32f::Kernel<Rows, ColumnRule, Halves, W>;
    using Ascending = pyrdown32f::Ascending;
    using AnySize = pyrdown32f::AnySizeColumns;

    static constexpr PyramidDown32fKernels kSet = {
        pyramidDownKernel<K<pyrdown32f::c1::Rows3<W>, Ascending>>,
        pyramidDownKernel<K<pyrdown32f::c1::Rows5<W>, Ascending>>,
        pyramidDownKernel<K<pyrdown32f::c1::RowsN<W>, AnySize>>,
        pyramidDownKernel<K<pyrdown32f::c1::KeptRows<1, Ascending, 1, W>, Ascending, true>>,
        pyramidDownKernel<K<pyrdown32f::c1::KeptRows<2, pyrdown32f::c1::EdgeColumns5, 2, W>, Ascending, true>>,
        pyramidDownKernel<K<pyrdown32f::c1::RowsN<W>, AnySize, true>>,
        pyramidDownKernel<K<pyrdown32f::c3::Rows3<W>, Ascending>>,
        pyramidDownKernel<K<pyrdown32f::c3::Rows5<W>, Ascending>>,
        pyramidDownKernel<K<pyrdown32f::c3::RowsN<W>, AnySize>>,
        pyramidDownKernel<K<pyrdown32f::c3::KeptRows<1, pyrdown32f::c3::KeptRules3, W>, Ascending, true>>,
        pyramidDownKernel<K<pyrdown32f::c3::KeptRows<2, pyrdown32f::c3::KeptRules5, W>, Ascending, true>>,
        pyramidDownKernel<K<pyrdown32f::c3::RowsN<W>, AnySize, true>>,
    };
};

}  // namespace kbr
