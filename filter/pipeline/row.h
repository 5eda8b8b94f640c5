// Internal interface of the row filter stage: edge builders that border one
// source row, the row passes per data type, their vector kernels, the row
// dispatchers and the row pipeline's work-buffer sizes.
//
// A row pass computes output x of a row as the correlation of the kernel with
// the bordered row B around x - anchor (tap 0 meets the leftmost sample). The
// edge builder writes, once per row, the few bordered pixels that the first
// `anchor` and the last `k - 1 - anchor` outputs need (RowEdgeSegments); all
// other outputs come straight from the source row.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kbrcv.h"

namespace kbr {

// ---------------------------------------------------------------------------
// Edge builders.
//
// Arguments: source row (first ROI pixel), segment buffer, width, kernel
// length (ignored by the 3- and 5-tap members), anchor, border word, border
// value (one channel: the value, of which the low element bits are stored;
// three channels: pointer to one value per channel, read only where a
// constant border pixel is built). Returns the element offset of the right
// segment: (anchor + k - 1) * ch when width >= k (split form), anchor * ch
// otherwise (joined form). A border word that is not accepted leaves the
// buffer untouched and returns 0. The buffer needs 3 * (k - 1) * ch elements.
// ---------------------------------------------------------------------------
int borderedRowEdges3_16s_C1(const int16_t* pSrc, int16_t* pSeg, int width, int kernelSize, int anchor, int borderWord,
                             int borderValue);
int borderedRowEdges5_16s_C1(const int16_t* pSrc, int16_t* pSeg, int width, int kernelSize, int anchor, int borderWord,
                             int borderValue);
int borderedRowEdgesN_16s_C1(const int16_t* pSrc, int16_t* pSeg, int width, int kernelSize, int anchor, int borderWord,
                             int borderValue);
int borderedRowEdgesN_16u_C1(const uint16_t* pSrc, uint16_t* pSeg, int width, int kernelSize, int anchor,
                             int borderWord, int borderValue);
int borderedRowEdges3_16s_C3(const int16_t* pSrc, int16_t* pSeg, int width, int kernelSize, int anchor, int borderWord,
                             const int16_t* pBorderValue);
int borderedRowEdges5_16s_C3(const int16_t* pSrc, int16_t* pSeg, int width, int kernelSize, int anchor, int borderWord,
                             const int16_t* pBorderValue);
// Serves the signed three-channel general passes as well: the builders copy
// 16-bit patterns without interpreting them.
int borderedRowEdgesN_16u_C3(const uint16_t* pSrc, uint16_t* pSeg, int width, int kernelSize, int anchor,
                             int borderWord, const uint16_t* pBorderValue);

int borderedRowEdges3_32f_C1(const float* pSrc, float* pSeg, int width, int kernelSize, int anchor, int borderWord,
                             float borderValue);
int borderedRowEdges5_32f_C1(const float* pSrc, float* pSeg, int width, int kernelSize, int anchor, int borderWord,
                             float borderValue);
int borderedRowEdgesN_32f_C1(const float* pSrc, float* pSeg, int width, int kernelSize, int anchor, int borderWord,
                             float borderValue);
int borderedRowEdges3_32f_C3(const float* pSrc, float* pSeg, int width, int kernelSize, int anchor, int borderWord,
                             const float* pBorderValue);
int borderedRowEdges5_32f_C3(const float* pSrc, float* pSeg, int width, int kernelSize, int anchor, int borderWord,
                             const float* pBorderValue);
int borderedRowEdgesN_32f_C3(const float* pSrc, float* pSeg, int width, int kernelSize, int anchor, int borderWord,
                             const float* pBorderValue);

int borderedRowEdges3_8u_C1(const uint8_t* pSrc, uint8_t* pSeg, int width, int kernelSize, int anchor, int borderWord,
                            int borderValue);
int borderedRowEdges5_8u_C1(const uint8_t* pSrc, uint8_t* pSeg, int width, int kernelSize, int anchor, int borderWord,
                            int borderValue);
int borderedRowEdgesN_8u_C1(const uint8_t* pSrc, uint8_t* pSeg, int width, int kernelSize, int anchor, int borderWord,
                            int borderValue);
int borderedRowEdges3_8u_C3(const uint8_t* pSrc, uint8_t* pSeg, int width, int kernelSize, int anchor, int borderWord,
                            const uint8_t* pBorderValue);
int borderedRowEdges5_8u_C3(const uint8_t* pSrc, uint8_t* pSeg, int width, int kernelSize, int anchor, int borderWord,
                            const uint8_t* pBorderValue);
int borderedRowEdgesN_8u_C3(const uint8_t* pSrc, uint8_t* pSeg, int width, int kernelSize, int anchor, int borderWord,
                            const uint8_t* pBorderValue);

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
// Indexed by border slot: the border kind for kinds 1 to 4, else 0.
extern const RowImageKernel_32f rowImage3Table_32f_C1[5];
extern const RowImageKernel_32f rowImage5Table_32f_C1[5];
extern const RowImageKernel_32f rowImage5SymTable_32f_C1[5];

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

// ---------------------------------------------------------------------------
// Row dispatchers: the argument list of the exported pipelines (source step in
// bytes). They pick the 3-tap, 5-tap or general pass and check nothing, except
// that the one-channel 8u16s dispatcher refuses a zero divisor
// (StatusBadArgument). The 32f dispatchers align pBuffer up to 32 bytes.
// ---------------------------------------------------------------------------
StatusCode rowPipelineDispatch_16s_C1R(const int16_t* pSrc, int srcStep, int16_t* const* ppDst, ImageSize roiSize,
                                       const int16_t* pKernel, int kernelSize, int xAnchor, int borderType,
                                       int16_t borderValue, int divisor, uint8_t* pBuffer);
StatusCode rowPipelineDispatch_16s_C3R(const int16_t* pSrc, int srcStep, int16_t* const* ppDst, ImageSize roiSize,
                                       const int16_t* pKernel, int kernelSize, int xAnchor, int borderType,
                                       const int16_t* pBorderValue, int divisor, uint8_t* pBuffer);
StatusCode rowPipelineDispatch_16u_C1R(const uint16_t* pSrc, int srcStep, uint16_t* const* ppDst, ImageSize roiSize,
                                       const uint16_t* pKernel, int kernelSize, int xAnchor, int borderType,
                                       uint16_t borderValue, int divisor, uint8_t* pBuffer);
StatusCode rowPipelineDispatch_16u_C3R(const uint16_t* pSrc, int srcStep, uint16_t* const* ppDst, ImageSize roiSize,
                                       const uint16_t* pKernel, int kernelSize, int xAnchor, int borderType,
                                       const uint16_t* pBorderValue, int divisor, uint8_t* pBuffer);
StatusCode rowPipelineDispatch_32f_C1R(const float* pSrc, int srcStep, float* const* ppDst, ImageSize roiSize,
                                       const float* pKernel, int kernelSize, int xAnchor, int borderType,
                                       float borderValue, uint8_t* pBuffer);
StatusCode rowPipelineDispatch_32f_C3R(const float* pSrc, int srcStep, float* const* ppDst, ImageSize roiSize,
                                       const float* pKernel, int kernelSize, int xAnchor, int borderType,
                                       const float* pBorderValue, uint8_t* pBuffer);
StatusCode rowPipelineDispatch_8u16s_C1R(const uint8_t* pSrc, int srcStep, int16_t* const* ppDst, ImageSize roiSize,
                                         const int16_t* pKernel, int kernelSize, int xAnchor, int borderType,
                                         uint8_t borderValue, int divisor, uint8_t* pBuffer);
StatusCode rowPipelineDispatch_8u16s_C3R(const uint8_t* pSrc, int srcStep, int16_t* const* ppDst, ImageSize roiSize,
                                         const int16_t* pKernel, int kernelSize, int xAnchor, int borderType,
                                         const uint8_t* pBorderValue, int divisor, uint8_t* pBuffer);

// ---------------------------------------------------------------------------
// Work-buffer sizes of the row pipeline, in bytes, by form; they depend on
// the kernel length only. Computed in 64 bits: the callers decide what to do
// with sizes that do not fit their output.
// ---------------------------------------------------------------------------
enum class RowPipelineForm { S16C1, S16C3, U16C1, U16C3, F32C1, F32C3, U8S16C1, U8S16C3, Low16sC1, Low16sC3 };
int64_t rowPipelineBufferSize(RowPipelineForm form, int64_t kernelSize);

// 1 when at least one of rows[0 .. count-1] is not a multiple of 16, else 0.
// Only the pointer values are inspected; entries from `count` on are not read.
int rowPointersUnaligned(const void* const* rows, int count);

// Typed row arrays (float**, const int16_t* const*, ...) pass straight in.
template <class T>
inline int rowPointersUnaligned(const T* const* rows, int count) {
    return rowPointersUnaligned(reinterpret_cast<const void* const*>(rows), count);
}

}  // namespace kbr
