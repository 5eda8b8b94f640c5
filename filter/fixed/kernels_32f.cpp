// The SSE3 instance of the float kernels of fixed_engine.h, the choice
// between it and the AVX2 twins, and the row and column kinds by name.
#include "core/lanes128.h"
#include "core/simd_tier.h"
#include "filter/fixed/fixed_engine.h"
#include "filter/fixed/fixed_kernels.h"

namespace kbr {
namespace {

using Engine = fixedeng::FixedTier32f<simd::Sse3Lanes>;
const FixedKernelSet32f sse3Kernels = Engine::kSet;

}  // namespace

// The one place the float kernels read the tier.
const FixedKernelSet32f& fixedKernels_32f() { return useAvx2() ? avx2::fixedKernels_32f : sse3Kernels; }

#define KBR_FIXED_ROW_32F(name, index)                                                                         \
    int name(const float* pSrc, float* const* ppDst, void* pRowScratch, int srcStep, int anchor, ImageSize size, \
             int borderWord, float value) {                                                                    \
        return fixedKernels_32f().row[index](pSrc, ppDst, pRowScratch, srcStep, anchor, size, borderWord, value); \
    }
#define KBR_FIXED_COLUMN_32F(name, index)                                                                      \
    void name(const float* const* ppRows, float* pDst, int dstStep, ImageSize size, void* pColumnArea,          \
              int temporal) {                                                                                  \
        fixedKernels_32f().column[index](ppRows, pDst, dstStep, size, pColumnArea, temporal);                  \
    }

KBR_FIXED_ROW_32F(fixedRowDeriv3_32f_C1R, 0)
KBR_FIXED_ROW_32F(fixedRowDeriv5_32f_C1R, 1)
KBR_FIXED_ROW_32F(fixedRowSecondDeriv5_32f_C1R, 2)
KBR_FIXED_ROW_32F(fixedRowBinomial5_32f_C1R, 3)
KBR_FIXED_ROW_32F(fixedRowBox3_32f_C1R, 4)
KBR_FIXED_ROW_32F(fixedRowBox5_32f_C1R, 5)
KBR_FIXED_ROW_32F(fixedRowLaplacePlanes_32f_C1R, 6)

KBR_FIXED_COLUMN_32F(fixedColumnDeriv3_32f_C1R, 0)
KBR_FIXED_COLUMN_32F(fixedColumnDeriv5_32f_C1R, 1)
KBR_FIXED_COLUMN_32F(fixedColumnSecondDeriv5_32f_C1R, 2)
KBR_FIXED_COLUMN_32F(fixedColumnLaplace3_32f_C1R, 3)
KBR_FIXED_COLUMN_32F(fixedColumnAddBinomial5_32f_C1R, 4)
KBR_FIXED_COLUMN_32F(fixedColumnMean3_32f_C1R, 5)
KBR_FIXED_COLUMN_32F(fixedColumnMean5_32f_C1R, 6)

#undef KBR_FIXED_ROW_32F
#undef KBR_FIXED_COLUMN_32F

// Column kind 0 by its store kind: the gap is the step less the row, so the
// step says it all.
void columnDeriv3Pass_32f(const float* const* ppRows, float* pDst, int64_t dstGap, int64_t dstStepBytes, int width,
                          int rows) {
    (void)dstGap;
    fixedKernels_32f().column[0](ppRows, pDst, int(dstStepBytes / 4), ImageSize{width, rows}, nullptr, 1);
}
void columnDeriv3PassStream_32f(const float* const* ppRows, float* pDst, int64_t dstGap, int64_t dstStepBytes,
                                int width, int rows) {
    (void)dstGap;
    fixedKernels_32f().column[0](ppRows, pDst, int(dstStepBytes / 4), ImageSize{width, rows}, nullptr, 0);
}

}  // namespace kbr
