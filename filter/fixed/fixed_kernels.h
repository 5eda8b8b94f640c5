// Kernels of the fixed-kernel border filters (Laplacian, lowpass, cross
// derivative): the row kinds and column kinds that the ring driver picks from
// its kernel tables, the wide-row kernels that build the left and right border
// in registers, the ring driver itself and its work-buffer layout.
//
// Kernels check nothing and report nothing: the exported filters validate
// every argument before the driver runs.
//
// Row kinds (taps applied as a correlation, the first tap on the leftmost
// pixel of the window):
//   0  1 0 -1      1  1 2 0 -2 -1    2  1 0 -2 0 1    3  1 4 6 4 1
//   4  1 1 1       5  1 1 1 1 1      6  two planes: A = left + right
//                                       neighbour, B = 8 x the pixel
// Column kinds, top to bottom:
//   0  -1 0 1      1  -1 -2 0 2 1    2  1 0 -2 0 1
//   3  2 x (A above + A below) - B centre
//   4  1 4 6 4 1 added to the destination
//   5  1 1 1 times 1/9 (float) or the 3x3 mean to bytes (8-bit table slot 0)
//   6  1 1 1 1 1 times 1/25 (float) or the 5x5 mean (8-bit table slot 1)
#pragma once

#include <cstddef>
#include <cstdint>

#include "kbrcv/types.h"

namespace kbr {

// ---------------------------------------------------------------------------
// Kernel signatures
// ---------------------------------------------------------------------------

// One call filters size.height consecutive source rows (row i at pSrc +
// i x srcStep) into ppDst[i], building the missing pixels on the left and
// right from the border word (kind, BorderReadLeft, BorderReadRight) and the
// value. srcStep counts elements for float rows and bytes for 8-bit rows.
// anchor is the kind's own k / 2 (the driver always passes it). The scratch
// is the start of the driver's work buffer. Returns 0.
template <class Src, class Ring, class Value>
using FixedRowKernel = int (*)(const Src* pSrc, Ring* const* ppDst, void* pRowScratch, int srcStep, int anchor,
                               ImageSize size, int borderWord, Value value);
using FixedRowKernel_32f = FixedRowKernel<float, float, float>;
using FixedRowKernel_8u16s = FixedRowKernel<uint8_t, int16_t, int>;

// One call writes size.height destination rows (0 writes nothing), output
// row y from the window ppRows[y .. y + k - 1]. dstStep counts destination
// elements. temporal != 0 asks for ordinary stores, 0 for non-temporal stores
// where a destination row is 16-byte aligned. The column area is not read.
template <class Ring, class Dst>
using FixedColumnKernel = void (*)(const Ring* const* ppRows, Dst* pDst, int dstStep, ImageSize size,
                                   void* pColumnArea, int temporal);

template <class RowKernel, class ColumnKernel, int Columns>
struct FixedKernelTable {
    RowKernel row[7];
    ColumnKernel column[Columns];
};

// The float kernels of the tier this process runs (fixed_engine.h).
const FixedKernelTable<FixedRowKernel_32f, FixedColumnKernel<float, float>, 7>& fixedKernels_32f();
extern const FixedKernelTable<FixedRowKernel_8u16s, FixedColumnKernel<int16_t, int16_t>, 5> fixedKernelTable_8u16s;
extern const FixedKernelTable<FixedRowKernel_8u16s, FixedColumnKernel<int16_t, uint8_t>, 2> fixedKernelTable_8u;

// Row kind 6 puts plane B this many elements after plane A: align4(width)
// floats, align8(width) 16-bit elements, so that both planes start on a
// 16-byte boundary of a 16-byte aligned row.
[[gnu::always_inline]] inline int64_t planeBOffset_32f(int64_t width) { return (width + 3) & ~int64_t(3); }
[[gnu::always_inline]] inline int64_t planeBOffset_16s(int64_t width) { return (width + 7) & ~int64_t(7); }

// ---------------------------------------------------------------------------
// Float row kinds. Rows wider than the kind's threshold (20 pixels for kind 0,
// 10 for the others) go to the wide-row kernel of the border kind; narrower
// rows take their end pixels from borderedRowEdges3/5_32f_C1. The two paths
// add in their own orders and may differ in the last bit.
// ---------------------------------------------------------------------------
int fixedRowDeriv3_32f_C1R(const float* pSrc, float* const* ppDst, void* pRowScratch, int srcStep, int anchor,
                           ImageSize size, int borderWord, float value);
int fixedRowDeriv5_32f_C1R(const float* pSrc, float* const* ppDst, void* pRowScratch, int srcStep, int anchor,
                           ImageSize size, int borderWord, float value);
int fixedRowSecondDeriv5_32f_C1R(const float* pSrc, float* const* ppDst, void* pRowScratch, int srcStep, int anchor,
                                 ImageSize size, int borderWord, float value);
int fixedRowBinomial5_32f_C1R(const float* pSrc, float* const* ppDst, void* pRowScratch, int srcStep, int anchor,
                              ImageSize size, int borderWord, float value);
int fixedRowBox3_32f_C1R(const float* pSrc, float* const* ppDst, void* pRowScratch, int srcStep, int anchor,
                         ImageSize size, int borderWord, float value);
int fixedRowBox5_32f_C1R(const float* pSrc, float* const* ppDst, void* pRowScratch, int srcStep, int anchor,
                         ImageSize size, int borderWord, float value);
int fixedRowLaplacePlanes_32f_C1R(const float* pSrc, float* const* ppDst, void* pRowScratch, int srcStep,
                                  int anchor, ImageSize size, int borderWord, float value);

// ---------------------------------------------------------------------------
// Float wide-row kernels: every row of a call, border included, in one pass.
// count = width - p (p = 1 or 2 missing pixels per side), at least 8; srcGap
// is the byte distance from the end of one source row to the start of the
// next. The border rule is the kernel's (row_sets.h); BorderReadLeft and
// BorderReadRight in borderWord read the p pixels beside that end instead
// (*pValue is read only for an unflagged Const side).
// ---------------------------------------------------------------------------
using WideRowKernel = void (*)(const float* pSrc, float* const* ppDst, int64_t count, int64_t rows, int64_t srcGap,
                               const float* pValue, int64_t borderWord);

// ---------------------------------------------------------------------------
// Float column kinds.
// ---------------------------------------------------------------------------
void fixedColumnDeriv3_32f_C1R(const float* const* ppRows, float* pDst, int dstStep, ImageSize size,
                               void* pColumnArea, int temporal);
void fixedColumnDeriv5_32f_C1R(const float* const* ppRows, float* pDst, int dstStep, ImageSize size,
                               void* pColumnArea, int temporal);
void fixedColumnSecondDeriv5_32f_C1R(const float* const* ppRows, float* pDst, int dstStep, ImageSize size,
                                     void* pColumnArea, int temporal);
void fixedColumnLaplace3_32f_C1R(const float* const* ppRows, float* pDst, int dstStep, ImageSize size,
                                 void* pColumnArea, int temporal);
void fixedColumnAddBinomial5_32f_C1R(const float* const* ppRows, float* pDst, int dstStep, ImageSize size,
                                     void* pColumnArea, int temporal);
void fixedColumnMean3_32f_C1R(const float* const* ppRows, float* pDst, int dstStep, ImageSize size,
                              void* pColumnArea, int temporal);
void fixedColumnMean5_32f_C1R(const float* const* ppRows, float* pDst, int dstStep, ImageSize size,
                              void* pColumnArea, int temporal);

// Column kind 0 with ordinary stores and with non-temporal stores (then
// fenced): dstGap = bytes from the end of one destination row to the start of
// the next, dstStepBytes the row step.
void columnDeriv3Pass_32f(const float* const* ppRows, float* pDst, int64_t dstGap, int64_t dstStepBytes, int width,
                          int rows);
void columnDeriv3PassStream_32f(const float* const* ppRows, float* pDst, int64_t dstGap, int64_t dstStepBytes,
                                int width, int rows);

// The floats nearest 1/9 and 1/25: the box means multiply, never divide.
inline constexpr uint32_t kC9Bits = 0x3DE38E39u;
inline constexpr uint32_t kC25Bits = 0x3D23D70Au;

// ---------------------------------------------------------------------------
// 8-bit row kinds: unsigned bytes into exact 16-bit sums. The end pixels come
// from borderedRowEdges3/5_8u_C1; value is the border byte.
// ---------------------------------------------------------------------------
int fixedRowDeriv3_8u16s_C1R(const uint8_t* pSrc, int16_t* const* ppDst, void* pRowScratch, int srcStep, int anchor,
                             ImageSize size, int borderWord, int value);
int fixedRowDeriv5_8u16s_C1R(const uint8_t* pSrc, int16_t* const* ppDst, void* pRowScratch, int srcStep, int anchor,
                             ImageSize size, int borderWord, int value);
int fixedRowSecondDeriv5_8u16s_C1R(const uint8_t* pSrc, int16_t* const* ppDst, void* pRowScratch, int srcStep,
                                   int anchor, ImageSize size, int borderWord, int value);
int fixedRowBinomial5_8u16s_C1R(const uint8_t* pSrc, int16_t* const* ppDst, void* pRowScratch, int srcStep,
                                int anchor, ImageSize size, int borderWord, int value);
int fixedRowBox3_8u16s_C1R(const uint8_t* pSrc, int16_t* const* ppDst, void* pRowScratch, int srcStep, int anchor,
                           ImageSize size, int borderWord, int value);
int fixedRowBox5_8u16s_C1R(const uint8_t* pSrc, int16_t* const* ppDst, void* pRowScratch, int srcStep, int anchor,
                           ImageSize size, int borderWord, int value);
int fixedRowLaplacePlanes_8u16s_C1R(const uint8_t* pSrc, int16_t* const* ppDst, void* pRowScratch, int srcStep,
                                    int anchor, ImageSize size, int borderWord, int value);

// ---------------------------------------------------------------------------
// 8-bit column kinds: 16-bit sums (wrapping, which the filters' ranges never
// reach) into 16s results, or the box means into bytes.
// ---------------------------------------------------------------------------
void fixedColumnDeriv3_16s_C1R(const int16_t* const* ppRows, int16_t* pDst, int dstStep, ImageSize size,
                               void* pColumnArea, int temporal);
void fixedColumnDeriv5_16s_C1R(const int16_t* const* ppRows, int16_t* pDst, int dstStep, ImageSize size,
                               void* pColumnArea, int temporal);
void fixedColumnSecondDeriv5_16s_C1R(const int16_t* const* ppRows, int16_t* pDst, int dstStep, ImageSize size,
                                     void* pColumnArea, int temporal);
void fixedColumnLaplace3_16s_C1R(const int16_t* const* ppRows, int16_t* pDst, int dstStep, ImageSize size,
                                 void* pColumnArea, int temporal);
// Never streams: it reads the destination it writes.
void fixedColumnAddBinomial5_16s_C1R(const int16_t* const* ppRows, int16_t* pDst, int dstStep, ImageSize size,
                                     void* pColumnArea, int temporal);
// ((S + 5) x 7280) >> 16, S the 16-bit sum of three rows: S / 9 rounded.
void fixedColumnMean3_16s8u_C1R(const int16_t* const* ppRows, uint8_t* pDst, int dstStep, ImageSize size,
                                void* pColumnArea, int temporal);
// (S x 2621) >> 16 with no offset: a flat area of v > 0 gives v - 1.
void fixedColumnMean5_16s8u_C1R(const int16_t* const* ppRows, uint8_t* pDst, int dstStep, ImageSize size,
                                void* pColumnArea, int temporal);

// ---------------------------------------------------------------------------
// Ring driver
// ---------------------------------------------------------------------------

// The largest cache in bytes as the core library reports it, 0 when the query
// fails (the drivers then use ordinary stores).
int largestCacheSize();

// Where the driver puts its areas in the caller's work buffer (n = kernel
// side, w = ROI width): the row scratch at offset 0 (the row pipeline's buffer
// size for n), the column area behind it (the column pipeline's size), 3n + 30
// ring-row pointers at the next 32-byte boundary, then at the next 32-byte
// boundary n border rows and n + 15 ring rows of `pitch` bytes each.
struct FixedFilterBuffer {
    uint8_t* rowScratch;
    uint8_t* columnArea;
    void** pointers;
    uint8_t* rows;
    int64_t pitch;
};

enum class FixedData { F32, U8S16, U8 };

// The row- and column-pipeline buffer sizes the layout reserves for kernel
// side n: the 32f forms for float data, the 8u16s row and 16s column forms
// for 8-bit data. 64-bit: callers decide what fits their output.
struct FixedPipelineSizes {
    int64_t rowBytes, columnBytes;
};
FixedPipelineSizes fixedPipelineSizes(FixedData data, int64_t width, int n);

FixedFilterBuffer fixedFilterLayout(FixedData data, ImageSize roi, int n, int rowKind, uint8_t* pBuffer);

// One separable pass of an n x n kernel over the whole image. Runs rows of up
// to 16 (17 or 18 for the first) through the row kernel into the ring, then
// 16 destination rows through the column kernel; rows above and below the ROI
// by the border word. Returns StatusOk.
StatusCode fixedFilterDriver_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep, ImageSize roi,
                                     const float* pTaps, int n, int borderWord, float value, uint8_t* pBuffer,
                                     int rowKind, int columnKind);
StatusCode fixedFilterDriver_8u16s_C1R(const uint8_t* pSrc, int srcStep, int16_t* pDst, int dstStep, ImageSize roi,
                                       const int16_t* pTaps, int n, int borderWord, uint8_t value, uint8_t* pBuffer,
                                       int rowKind, int columnKind);
StatusCode fixedFilterDriver_8u_C1R(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, ImageSize roi,
                                    const int16_t* pTaps, int n, int borderWord, uint8_t value, uint8_t* pBuffer,
                                    int rowKind, int columnKind);

}  // namespace kbr
