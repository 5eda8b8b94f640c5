// Row filter stage, what other areas call: the edge builders that border one
// source row, the row dispatchers that run the row stage of a separable
// filter, the row pipeline's work-buffer sizes and the row-pointer alignment
// test. The passes and vector kernels behind the dispatchers are this
// family's own (row_kernels.h).
//
// A row pass computes output x of a row as the correlation of the kernel with
// the bordered row B around x - anchor (tap 0 meets the leftmost sample). The
// edge builder writes, once per row, the few bordered pixels that the first
// `anchor` and the last `k - 1 - anchor` outputs need (RowEdgeSegments); all
// other outputs come straight from the source row.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kbrcv/types.h"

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
