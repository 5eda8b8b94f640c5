// The row filter stage's own passes and vector kernels, behind the row
// dispatchers of row.h; used by this family's files and tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filter/pipeline/row.h"
#include "kbrcv/types.h"

namespace kbr {

// The summation orders of the float-sum blocks of the kernel sets
// (pipeline_kernels.h): tap order, the lane-split order of the general float
// passes, the triple order of the general 16s pass (row_pass.h and
// row_sums_engine.h write them out).
enum class RowSumOrder : int { TapOrder, LaneSplit, Triple };

// The kernels below run on the instruction tier in use, except where said.

// ---------------------------------------------------------------------------
// 32f vector kernels (one channel).
//
// A FloatTapBlock is a 16-byte-aligned array of K groups of four equal floats,
// tap 0 first. cacheFits != 0 selects ordinary stores, 0 streaming stores
// where the destination alignment allows; no kernel issues a store fence.
// ---------------------------------------------------------------------------
// pDst[i] = k0*s[i] + k1*s[i+1] + k2*s[i+2], i < n; taps are three plain floats.
void rowKernel3_32f_C1(const float* pSrc, float* pDst, int64_t n, const float* taps, int64_t cacheFits);
// Five taps as a FloatTapBlock; n >= 13. Sym: only for k0 == k4, k1 == k3.
void rowKernel5_32f_C1(const float* pSrc, float* pDst, int64_t n, const float* taps, int64_t cacheFits);
void rowKernel5Sym_32f_C1(const float* pSrc, float* pDst, int64_t n, const float* taps, int64_t cacheFits);

// Whole-image kernels: every output of every row, the border built inline.
// n = width - 1 (3 taps) or width - 2 (5 taps); srcGap is the byte distance
// from the end of one source row to the start of the next.
using RowImageKernel_32f = void (*)(const float* pSrc, float* const* ppDst, int64_t n, int64_t height, int64_t srcGap,
                                    const float* pBorderValue, const float* taps, int64_t cacheFits);
// Indexed by border slot: the border kind for kinds 1 to 4, else 0. The
// SSE3 tables; every tier's set holds its own (pipeline_kernels.h).
extern const RowImageKernel_32f (&rowImage3Table_32f_C1)[5];
extern const RowImageKernel_32f (&rowImage5Table_32f_C1)[5];
extern const RowImageKernel_32f (&rowImage5SymTable_32f_C1)[5];
// The kernel of a table slot (3 or 5 taps, symmetric or not) on the
// instruction tier in use.
RowImageKernel_32f rowImageKernel_32f_C1(int k, bool sym, int slot);

// ---------------------------------------------------------------------------
// 16s vector kernels (one channel): float taps premultiplied by 1/divisor
// (FloatTapBlock), outputs rounded in the current mode and saturated. The
// NoClamp forms are for kernels whose absolute tap sum is below 65535.
// ---------------------------------------------------------------------------
void rowKernel3_16s_C1(const int16_t* pSrc, int16_t* pDst, const float* taps, int64_t n);
void rowKernel3Sym_16s_C1(const int16_t* pSrc, int16_t* pDst, const float* taps, int64_t n);
void rowKernel3NoClamp_16s_C1(const int16_t* pSrc, int16_t* pDst, const float* taps, int64_t n);
void rowKernel3SymNoClamp_16s_C1(const int16_t* pSrc, int16_t* pDst, const float* taps, int64_t n);
void rowKernel5_16s_C1(const int16_t* pSrc, int16_t* pDst, const float* taps, int64_t n);
void rowKernel5Sym_16s_C1(const int16_t* pSrc, int16_t* pDst, const float* taps, int64_t n);
void rowKernel5NoClamp_16s_C1(const int16_t* pSrc, int16_t* pDst, const float* taps, int64_t n);
void rowKernel5SymNoClamp_16s_C1(const int16_t* pSrc, int16_t* pDst, const float* taps, int64_t n);
// n >= 8.
void rowKernelN_16s_C1(const int16_t* pSrc, int16_t* pDst, const float* taps, int64_t n, int64_t kernelSize);

// ---------------------------------------------------------------------------
// Low-precision whole-image 5-tap kernel: symmetric taps, divisor 16,
// repeated edges. Returns 1 at a null destination row, else 0.
// ---------------------------------------------------------------------------
struct alignas(32) RowKernel5Sym16Taps {
    int16_t v[32];  // k0..k4, 3 unused, then eight copies each of k0, k1, k2
};
int rowKernel5Sym16_Low_16s(const int16_t* pSrc, int16_t* const* ppDst, int64_t count, int64_t height, int64_t srcGap,
                            const RowKernel5Sym16Taps* taps, int stream);

// ---------------------------------------------------------------------------
// Row passes. They test only the destination row pointers (StatusNullPointer
// at the first null one, earlier rows written) and trust every other argument.
// ---------------------------------------------------------------------------
StatusCode rowPipeline3_32f_C1R(const float* pSrc, int srcStepElements, float* const* ppDst, void* pBuffer,
                                ImageSize roiSize, const float* pKernel, int anchor, int borderWord, float borderValue);
StatusCode rowPipeline5_32f_C1R(const float* pSrc, int srcStepElements, float* const* ppDst, void* pBuffer,
                                ImageSize roiSize, const float* pKernel, int anchor, int borderWord, float borderValue);
StatusCode rowPipelineN_32f_C1R(const float* pSrc, int srcStepElements, float* const* ppDst, void* pBuffer,
                                ImageSize roiSize, const float* pKernel, int kernelSize, int anchor, int borderWord,
                                float borderValue);
StatusCode rowPipeline3_32f_C3R(const float* pSrc, int srcStepElements, float* const* ppDst, void* pBuffer,
                                ImageSize roiSize, const float* pKernel, int anchor, int borderWord,
                                const float* pBorderValue);
StatusCode rowPipeline5_32f_C3R(const float* pSrc, int srcStepElements, float* const* ppDst, void* pBuffer,
                                ImageSize roiSize, const float* pKernel, int anchor, int borderWord,
                                const float* pBorderValue);
StatusCode rowPipelineN_32f_C3R(const float* pSrc, int srcStepElements, float* const* ppDst, void* pBuffer,
                                ImageSize roiSize, const float* pKernel, int kernelSize, int anchor, int borderWord,
                                const float* pBorderValue);

StatusCode rowPipeline3_16s_C1R(const int16_t* pSrc, int srcStepElements, int16_t* const* ppDst, void* pBuffer,
                                ImageSize roiSize, const int16_t* pKernel, int anchor, int borderWord, int borderValue,
                                int divisor);
StatusCode rowPipeline5_16s_C1R(const int16_t* pSrc, int srcStepElements, int16_t* const* ppDst, void* pBuffer,
                                ImageSize roiSize, const int16_t* pKernel, int anchor, int borderWord, int borderValue,
                                int divisor);
StatusCode rowPipelineN_16s_C1R(const int16_t* pSrc, int srcStepElements, int16_t* const* ppDst, void* pBuffer,
                                ImageSize roiSize, const int16_t* pKernel, int kernelSize, int anchor, int borderWord,
                                int borderValue, int divisor);
StatusCode rowPipeline3_16s_C3R(const int16_t* pSrc, int srcStepElements, int16_t* const* ppDst, void* pBuffer,
                                ImageSize roiSize, const int16_t* pKernel, int anchor, int borderWord,
                                const int16_t* pBorderValue, int divisor);
StatusCode rowPipeline5_16s_C3R(const int16_t* pSrc, int srcStepElements, int16_t* const* ppDst, void* pBuffer,
                                ImageSize roiSize, const int16_t* pKernel, int anchor, int borderWord,
                                const int16_t* pBorderValue, int divisor);
StatusCode rowPipelineN_16s_C3R(const int16_t* pSrc, int srcStepElements, int16_t* const* ppDst, void* pBuffer,
                                ImageSize roiSize, const int16_t* pKernel, int kernelSize, int anchor, int borderWord,
                                const int16_t* pBorderValue, int divisor);

StatusCode rowPipeline3_Low_16s_C1R(const int16_t* pSrc, int srcStepElements, int16_t* const* ppDst, void* pBuffer,
                                    ImageSize roiSize, const int16_t* pKernel, int anchor, int borderWord,
                                    int borderValue, int divisor);
StatusCode rowPipeline5_Low_16s_C1R(const int16_t* pSrc, int srcStepElements, int16_t* const* ppDst, void* pBuffer,
                                    ImageSize roiSize, const int16_t* pKernel, int anchor, int borderWord,
                                    int borderValue, int divisor);
StatusCode rowPipeline5Generic_Low_16s_C1R(const int16_t* pSrc, int srcStepElements, int16_t* const* ppDst,
                                           void* pBuffer, ImageSize roiSize, const int16_t* pKernel, int anchor,
                                           int borderWord, int borderValue, int divisor);
StatusCode rowPipelineN_Low_16s_C1R(const int16_t* pSrc, int srcStepElements, int16_t* const* ppDst, void* pBuffer,
                                    ImageSize roiSize, const int16_t* pKernel, int kernelSize, int anchor,
                                    int borderWord, int borderValue, int divisor);
StatusCode rowPipeline3_Low_16s_C3R(const int16_t* pSrc, int srcStepElements, int16_t* const* ppDst, void* pBuffer,
                                    ImageSize roiSize, const int16_t* pKernel, int anchor, int borderWord,
                                    const int16_t* pBorderValue, int divisor);
StatusCode rowPipeline5_Low_16s_C3R(const int16_t* pSrc, int srcStepElements, int16_t* const* ppDst, void* pBuffer,
                                    ImageSize roiSize, const int16_t* pKernel, int anchor, int borderWord,
                                    const int16_t* pBorderValue, int divisor);
StatusCode rowPipelineN_Low_16s_C3R(const int16_t* pSrc, int srcStepElements, int16_t* const* ppDst, void* pBuffer,
                                    ImageSize roiSize, const int16_t* pKernel, int kernelSize, int anchor,
                                    int borderWord, const int16_t* pBorderValue, int divisor);

// 16u passes take the region size fourth and the work buffer last.
StatusCode rowPipeline3_16u_C1R(const uint16_t* pSrc, int srcStepElements, uint16_t* const* ppDst, ImageSize roiSize,
                                const uint16_t* pKernel, int anchor, int borderWord, int borderValue, int divisor,
                                void* pBuffer);
StatusCode rowPipeline5_16u_C1R(const uint16_t* pSrc, int srcStepElements, uint16_t* const* ppDst, ImageSize roiSize,
                                const uint16_t* pKernel, int anchor, int borderWord, int borderValue, int divisor,
                                void* pBuffer);
StatusCode rowPipelineN_16u_C1R(const uint16_t* pSrc, int srcStepElements, uint16_t* const* ppDst, ImageSize roiSize,
                                const uint16_t* pKernel, int kernelSize, int anchor, int borderWord, int borderValue,
                                int divisor, void* pBuffer);
StatusCode rowPipeline3_16u_C3R(const uint16_t* pSrc, int srcStepElements, uint16_t* const* ppDst, ImageSize roiSize,
                                const uint16_t* pKernel, int anchor, int borderWord, const uint16_t* pBorderValue,
                                int divisor, void* pBuffer);
StatusCode rowPipeline5_16u_C3R(const uint16_t* pSrc, int srcStepElements, uint16_t* const* ppDst, ImageSize roiSize,
                                const uint16_t* pKernel, int anchor, int borderWord, const uint16_t* pBorderValue,
                                int divisor, void* pBuffer);
StatusCode rowPipelineN_16u_C3R(const uint16_t* pSrc, int srcStepElements, uint16_t* const* ppDst, ImageSize roiSize,
                                const uint16_t* pKernel, int kernelSize, int anchor, int borderWord,
                                const uint16_t* pBorderValue, int divisor, void* pBuffer);

// 8u-to-16s passes take the source step in bytes.
StatusCode rowPipeline3_8u16s_C1R(const uint8_t* pSrc, int srcStep, int16_t* const* ppDst, void* pBuffer,
                                  ImageSize roiSize, const int16_t* pKernel, int anchor, int borderWord, int borderValue,
                                  int divisor);
StatusCode rowPipeline5_8u16s_C1R(const uint8_t* pSrc, int srcStep, int16_t* const* ppDst, void* pBuffer,
                                  ImageSize roiSize, const int16_t* pKernel, int anchor, int borderWord, int borderValue,
                                  int divisor);
StatusCode rowPipelineN_8u16s_C1R(const uint8_t* pSrc, int srcStep, int16_t* const* ppDst, void* pBuffer,
                                  ImageSize roiSize, const int16_t* pKernel, int kernelSize, int anchor, int borderWord,
                                  int borderValue, int divisor);
StatusCode rowPipeline3_8u16s_C3R(const uint8_t* pSrc, int srcStep, int16_t* const* ppDst, void* pBuffer,
                                  ImageSize roiSize, const int16_t* pKernel, int anchor, int borderWord,
                                  const uint8_t* pBorderValue, int divisor);
StatusCode rowPipeline5_8u16s_C3R(const uint8_t* pSrc, int srcStep, int16_t* const* ppDst, void* pBuffer,
                                  ImageSize roiSize, const int16_t* pKernel, int anchor, int borderWord,
                                  const uint8_t* pBorderValue, int divisor);
StatusCode rowPipelineN_8u16s_C3R(const uint8_t* pSrc, int srcStep, int16_t* const* ppDst, void* pBuffer,
                                  ImageSize roiSize, const int16_t* pKernel, int kernelSize, int anchor, int borderWord,
                                  const uint8_t* pBorderValue, int divisor);

}  // namespace kbr
