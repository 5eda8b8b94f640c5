// Float wide-row kernels: whole rows filtered with a fixed coefficient set,
// the missing pixels on each side built by the kernel's border rule (or read
// beside the row where a side flag says so), with no scratch memory.
#include "filter/fixed/fixed_kernels.h"
#include "filter/fixed/row_sets.h"
#include "filter/fixed/standalone_kernels.h"

namespace kbr {
namespace {

using namespace fixedrow;

template <class Set, int S>
void wideRow(const float* pSrc, float* const* ppDst, int64_t count, int64_t rows, int64_t srcGap, const float* pValue,
             int64_t borderWord) {
    wideRows<FloatLanes, Set, S>(pSrc, ppDst, count, rows, srcGap, 0, pValue, borderWord);
}

template <int S>
void wideRowPlanes(const float* pSrc, float* const* ppDst, int64_t count, int64_t rows, int64_t srcGap,
                   int64_t planeOffset, const float* pValue, int64_t borderWord) {
    wideRows<FloatLanes, LaplacePlanes, S>(pSrc, ppDst, count, rows, srcGap, planeOffset, pValue, borderWord);
}

// The members of the seven tables, named by set and border rule.
#define KBR_WIDE_ROW(name, Set, S)                                                                             \
    void name(const float* pSrc, float* const* ppDst, int64_t count, int64_t rows, int64_t srcGap,              \
              const float* pValue, int64_t borderWord) {                                                       \
        wideRow<Set, S>(pSrc, ppDst, count, rows, srcGap, pValue, borderWord);                                  \
    }
#define KBR_WIDE_ROW_PLANES(name, S)                                                                           \
    void name(const float* pSrc, float* const* ppDst, int64_t count, int64_t rows, int64_t srcGap,              \
              int64_t planeOffset, const float* pValue, int64_t borderWord) {                                  \
        wideRowPlanes<S>(pSrc, ppDst, count, rows, srcGap, planeOffset, pValue, borderWord);                    \
    }

KBR_WIDE_ROW(wideRowDeriv3Const_32f, Deriv3, SlotConst)
KBR_WIDE_ROW(wideRowDeriv3Repeat_32f, Deriv3, SlotRepeat)
KBR_WIDE_ROW(wideRowDeriv3Wrap_32f, Deriv3, SlotWrap)
KBR_WIDE_ROW(wideRowDeriv3Reflect_32f, Deriv3, SlotReflect)
KBR_WIDE_ROW(wideRowDeriv5Const_32f, Deriv5, SlotConst)
KBR_WIDE_ROW(wideRowDeriv5Repeat_32f, Deriv5, SlotRepeat)
KBR_WIDE_ROW(wideRowDeriv5Wrap_32f, Deriv5, SlotWrap)
KBR_WIDE_ROW(wideRowDeriv5Reflect_32f, Deriv5, SlotReflect)
KBR_WIDE_ROW(wideRowDeriv5ReflectEdge_32f, Deriv5, SlotReflectEdge)
KBR_WIDE_ROW(wideRowSecondDeriv5Const_32f, SecondDeriv5, SlotConst)
KBR_WIDE_ROW(wideRowSecondDeriv5Repeat_32f, SecondDeriv5, SlotRepeat)
KBR_WIDE_ROW(wideRowSecondDeriv5Wrap_32f, SecondDeriv5, SlotWrap)
KBR_WIDE_ROW(wideRowSecondDeriv5Reflect_32f, SecondDeriv5, SlotReflect)
KBR_WIDE_ROW(wideRowSecondDeriv5ReflectEdge_32f, SecondDeriv5, SlotReflectEdge)
KBR_WIDE_ROW(wideRowBinomial5Const_32f, Binomial5, SlotConst)
KBR_WIDE_ROW(wideRowBinomial5Repeat_32f, Binomial5, SlotRepeat)
KBR_WIDE_ROW(wideRowBinomial5Wrap_32f, Binomial5, SlotWrap)
KBR_WIDE_ROW(wideRowBinomial5Reflect_32f, Binomial5, SlotReflect)
KBR_WIDE_ROW(wideRowBinomial5ReflectEdge_32f, Binomial5, SlotReflectEdge)
KBR_WIDE_ROW(wideRowBox3Const_32f, Box3, SlotConst)
KBR_WIDE_ROW(wideRowBox3Repeat_32f, Box3, SlotRepeat)
KBR_WIDE_ROW(wideRowBox3Wrap_32f, Box3, SlotWrap)
KBR_WIDE_ROW(wideRowBox3Reflect_32f, Box3, SlotReflect)
KBR_WIDE_ROW(wideRowBox5Const_32f, Box5, SlotConst)
KBR_WIDE_ROW(wideRowBox5Repeat_32f, Box5, SlotRepeat)
KBR_WIDE_ROW(wideRowBox5Wrap_32f, Box5, SlotWrap)
KBR_WIDE_ROW(wideRowBox5Reflect_32f, Box5, SlotReflect)
KBR_WIDE_ROW(wideRowBox5ReflectEdge_32f, Box5, SlotReflectEdge)
KBR_WIDE_ROW_PLANES(wideRowLaplacePlanesConst_32f, SlotConst)
KBR_WIDE_ROW_PLANES(wideRowLaplacePlanesRepeat_32f, SlotRepeat)
KBR_WIDE_ROW_PLANES(wideRowLaplacePlanesWrap_32f, SlotWrap)
KBR_WIDE_ROW_PLANES(wideRowLaplacePlanesReflect_32f, SlotReflect)

}  // namespace

// The four sets that stand in no table (Symmetric3 with the 8-bit twin's
// coefficients 3 10 3).
KBR_WIDE_ROW_32F_EXTRA(KBR_WIDE_ROW)

#undef KBR_WIDE_ROW
#undef KBR_WIDE_ROW_PLANES

// Three-tap tables: with one missing pixel, the mirror that repeats the edge
// pixel is the edge pixel itself, so slot 4 holds the Repeat kernel.
const WideRowKernel wideRowTableDeriv3_32f[5] = {wideRowDeriv3Const_32f, wideRowDeriv3Repeat_32f,
                                                 wideRowDeriv3Wrap_32f, wideRowDeriv3Reflect_32f,
                                                 wideRowDeriv3Repeat_32f};
const WideRowKernel wideRowTableDeriv5_32f[5] = {wideRowDeriv5Const_32f, wideRowDeriv5Repeat_32f,
                                                 wideRowDeriv5Wrap_32f, wideRowDeriv5Reflect_32f,
                                                 wideRowDeriv5ReflectEdge_32f};
const WideRowKernel wideRowTableSecondDeriv5_32f[5] = {wideRowSecondDeriv5Const_32f, wideRowSecondDeriv5Repeat_32f,
                                                       wideRowSecondDeriv5Wrap_32f, wideRowSecondDeriv5Reflect_32f,
                                                       wideRowSecondDeriv5ReflectEdge_32f};
const WideRowKernel wideRowTableBinomial5_32f[5] = {wideRowBinomial5Const_32f, wideRowBinomial5Repeat_32f,
                                                    wideRowBinomial5Wrap_32f, wideRowBinomial5Reflect_32f,
                                                    wideRowBinomial5ReflectEdge_32f};
const WideRowKernel wideRowTableBox3_32f[5] = {wideRowBox3Const_32f, wideRowBox3Repeat_32f, wideRowBox3Wrap_32f,
                                               wideRowBox3Reflect_32f, wideRowBox3Repeat_32f};
const WideRowKernel wideRowTableBox5_32f[5] = {wideRowBox5Const_32f, wideRowBox5Repeat_32f, wideRowBox5Wrap_32f,
                                               wideRowBox5Reflect_32f, wideRowBox5ReflectEdge_32f};
const WideRowPlanesKernel wideRowTableLaplacePlanes_32f[5] = {
    wideRowLaplacePlanesConst_32f, wideRowLaplacePlanesRepeat_32f, wideRowLaplacePlanesWrap_32f,
    wideRowLaplacePlanesReflect_32f, wideRowLaplacePlanesRepeat_32f};

}  // namespace kbr
