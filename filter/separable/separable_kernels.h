// The separable filter's own kernels: the spec record, the row passes (one,
// three and four channels), the column passes, their dispatchers, the
// four-channel edge builders, the engines and the MXCSR rule of the filters.
// Used by the files of this folder and their tests.
//
// Row passes filter size->height consecutive source rows (row i at pSrc + i
// x srcStep bytes) of size->width pixels into ppRing[i]: width x channels
// floats, the row extended by the border word and correlated with the taps
// (tap 0 meets the leftmost sample, anchor (kw - 1) / 2). They return
// StatusNullPointer at the first null ring row (earlier rows written), else
// StatusOk. pLine is scratch for the edge line: 3 x (kw - 1) pixels.
//
// Column passes write size->width values of one destination row: tap j
// weights ring row (ringStart + j) mod kh; kh is 3, 5 or, for the N passes,
// size->height. They always return StatusOk.
#pragma once

#include <cstdint>

#include "core/align.h"
#include "core/element.h"
#include "core/platform.h"
#include "kbrcv/types.h"

namespace kbr {

// ---------------------------------------------------------------------------
// The spec record, at any byte of the caller's block: a 64-byte header of
// naturally aligned fields, then the row taps, then the column taps, from
// the first 16-byte boundary at or after byte 64 (tapDataOf). The long row
// kernels add their products in an order set by the taps' address modulo
// 16: on a boundary, the taps give every spec the order of a spec on an
// aligned block, wherever the caller's block lies. The spec size's slack
// holds the up to 15 bytes. The header's last word records how far from the
// spec's first byte Init put the taps: a spec moved by a few bytes within
// one 16-byte window finds the boundary in the same place, and only that
// word tells it was built elsewhere. Fields are read and written with
// loadElementAt / storeElementAt.
// ---------------------------------------------------------------------------
namespace sepspec {
constexpr std::size_t kTapKind = 0;  // 0 int16 taps, 1 float taps
constexpr std::size_t kKernelWidth = 4;
constexpr std::size_t kKernelHeight = 8;
constexpr std::size_t kDivisor = 12;
constexpr std::size_t kReservedWord = 16;
constexpr std::size_t kRowTaps16s = 24;
constexpr std::size_t kRowTaps32f = 32;
constexpr std::size_t kColumnTaps16s = 40;
constexpr std::size_t kColumnTaps32f = 48;
constexpr std::size_t kNumChannels = 56;
constexpr std::size_t kTapOffset = 60;  // int32: tapDataOf(spec) - spec, as Init found it
constexpr std::size_t kTapData = 64;

inline uint8_t* tapDataOf(const void* spec) {
    return alignUp<uint8_t>(const_cast<void*>(spec), kTapData, 16);
}

constexpr int32_t kInt16Taps = 0;
constexpr int32_t kFloatTaps = 1;
}  // namespace sepspec

// ---------------------------------------------------------------------------
// Row passes, int16 taps and a divisor (every sum times 1/divisor in single
// precision).
// ---------------------------------------------------------------------------
StatusCode sepFilterRow3_16s_C1(const int16_t* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                                const int16_t* pTaps, int border, int borderValue, int divisor, int16_t* pLine);
StatusCode sepFilterRow5_16s_C1(const int16_t* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                                const int16_t* pTaps, int border, int borderValue, int divisor, int16_t* pLine);
StatusCode sepFilterRowN_16s_C1(const int16_t* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                                const int16_t* pTaps, int kw, int border, int borderValue, int divisor,
                                int16_t* pLine);
StatusCode sepFilterRow3_16s_C3(const int16_t* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                                const int16_t* pTaps, int border, const int16_t* pBorderValue, int divisor,
                                int16_t* pLine);
StatusCode sepFilterRow5_16s_C3(const int16_t* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                                const int16_t* pTaps, int border, const int16_t* pBorderValue, int divisor,
                                int16_t* pLine);
StatusCode sepFilterRowN_16s_C3(const int16_t* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                                const int16_t* pTaps, int kw, int border, const int16_t* pBorderValue, int divisor,
                                int16_t* pLine);

StatusCode sepFilterRow3_8u_C1(const uint8_t* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                               const int16_t* pTaps, int border, int borderValue, int divisor, uint8_t* pLine);
StatusCode sepFilterRow5_8u_C1(const uint8_t* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                               const int16_t* pTaps, int border, int borderValue, int divisor, uint8_t* pLine);
StatusCode sepFilterRowN_8u_C1(const uint8_t* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                               const int16_t* pTaps, int kw, int border, int borderValue, int divisor,
                               uint8_t* pLine);
StatusCode sepFilterRow3_8u_C3(const uint8_t* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                               const int16_t* pTaps, int border, const uint8_t* pBorderValue, int divisor,
                               uint8_t* pLine);
StatusCode sepFilterRow5_8u_C3(const uint8_t* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                               const int16_t* pTaps, int border, const uint8_t* pBorderValue, int divisor,
                               uint8_t* pLine);
StatusCode sepFilterRowN_8u_C3(const uint8_t* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                               const int16_t* pTaps, int kw, int border, const uint8_t* pBorderValue, int divisor,
                               uint8_t* pLine);

// ---------------------------------------------------------------------------
// Row passes, float taps, no divisor. The one-channel 16u value is the low
// 16 bits of borderValue.
// ---------------------------------------------------------------------------
StatusCode sepFilterRow3_16u_C1(const uint16_t* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                                const float* pTaps, int border, int borderValue, uint16_t* pLine);
StatusCode sepFilterRow5_16u_C1(const uint16_t* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                                const float* pTaps, int border, int borderValue, uint16_t* pLine);
StatusCode sepFilterRowN_16u_C1(const uint16_t* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                                const float* pTaps, int kw, int border, int borderValue, uint16_t* pLine);
StatusCode sepFilterRow3_16u_C3(const uint16_t* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                                const float* pTaps, int border, const uint16_t* pBorderValue, uint16_t* pLine);
StatusCode sepFilterRow5_16u_C3(const uint16_t* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                                const float* pTaps, int border, const uint16_t* pBorderValue, uint16_t* pLine);
StatusCode sepFilterRowN_16u_C3(const uint16_t* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                                const float* pTaps, int kw, int border, const uint16_t* pBorderValue,
                                uint16_t* pLine);

StatusCode sepFilterRow3_32f_C1(const float* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                                const float* pTaps, int border, float borderValue, float* pLine);
StatusCode sepFilterRow5_32f_C1(const float* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                                const float* pTaps, int border, float borderValue, float* pLine);
StatusCode sepFilterRowN_32f_C1(const float* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                                const float* pTaps, int kw, int border, float borderValue, float* pLine);
StatusCode sepFilterRow3_32f_C3(const float* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                                const float* pTaps, int border, const float* pBorderValue, float* pLine);
StatusCode sepFilterRow5_32f_C3(const float* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                                const float* pTaps, int border, const float* pBorderValue, float* pLine);
StatusCode sepFilterRowN_32f_C3(const float* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                                const float* pTaps, int kw, int border, const float* pBorderValue, float* pLine);

// ---------------------------------------------------------------------------
// Four-channel edge builders and row passes. A builder writes the edge line of
// one row (left and right segments, or the whole narrow row) and returns the
// right segment's offset in channel values. The 16-bit builder copies bit
// patterns and serves 16u rows too.
// ---------------------------------------------------------------------------
int64_t borderedRowEdgesN_16s_C4(const int16_t* pSrcRow, int16_t* pLine, int64_t width, int kw, int anchor,
                                 int border, const int16_t* pBorderValue);
int64_t borderedRowEdgesN_32f_C4(const float* pSrcRow, float* pLine, int64_t width, int kw, int anchor, int border,
                                 const float* pBorderValue);
int64_t borderedRowEdgesN_8u_C4(const uint8_t* pSrcRow, uint8_t* pLine, int64_t width, int kw, int anchor,
                                int border, const uint8_t* pBorderValue);

StatusCode sepFilterRowN_16s_C4(const int16_t* pSrc, int64_t srcStep, float* const* ppRing, ImageSizeL size,
                                const int16_t* pTaps, int kw, int border, const int16_t* pBorderValue, int divisor,
                                void* pScratch);
StatusCode sepFilterRowN_16u_C4(const uint16_t* pSrc, int64_t srcStep, float* const* ppRing, ImageSizeL size,
                                const float* pTaps, int kw, int border, const uint16_t* pBorderValue,
                                void* pScratch);
StatusCode sepFilterRowN_32f_C4(const float* pSrc, int64_t srcStep, float* const* ppRing, ImageSizeL size,
                                const float* pTaps, int kw, int border, const float* pBorderValue, void* pScratch);
StatusCode sepFilterRowN_8u_C4(const uint8_t* pSrc, int64_t srcStep, float* const* ppRing, ImageSizeL size,
                               const int16_t* pTaps, int kw, int border, const uint8_t* pBorderValue, int divisor,
                               void* pScratch);

// ---------------------------------------------------------------------------
// Column passes. `next`, where given, names a source row that the pass
// brings into the cache a line at a time in step with its outputs: the
// engine's next row, on its way while the ring is combined (a whole row of
// prefetches at once would hold up the ring's own loads).
// ---------------------------------------------------------------------------
struct SourcePrefetch {
    const void* row;    // first byte of the row
    int64_t perValue;   // source bytes per output value
};

StatusCode sepFilterColumn3_16s(float* const* ppRing, int16_t* pDst, int64_t dstStep, const ImageSizeL* size,
                                const int16_t* pTaps, int divisor, int ringStart, void* pScratch,
                                const SourcePrefetch* next = nullptr);
StatusCode sepFilterColumn5_16s(float* const* ppRing, int16_t* pDst, int64_t dstStep, const ImageSizeL* size,
                                const int16_t* pTaps, int divisor, int ringStart, void* pScratch,
                                const SourcePrefetch* next = nullptr);
StatusCode sepFilterColumnN_16s(float* const* ppRing, int16_t* pDst, int64_t dstStep, const ImageSizeL* size,
                                const int16_t* pTaps, int divisor, int ringStart, void* pScratch,
                                const SourcePrefetch* next = nullptr);
StatusCode sepFilterColumn3_8u(float* const* ppRing, uint8_t* pDst, int64_t dstStep, const ImageSizeL* size,
                               const int16_t* pTaps, int divisor, int ringStart, void* pScratch,
                               const SourcePrefetch* next = nullptr);
StatusCode sepFilterColumn5_8u(float* const* ppRing, uint8_t* pDst, int64_t dstStep, const ImageSizeL* size,
                               const int16_t* pTaps, int divisor, int ringStart, void* pScratch,
                               const SourcePrefetch* next = nullptr);
StatusCode sepFilterColumnN_8u(float* const* ppRing, uint8_t* pDst, int64_t dstStep, const ImageSizeL* size,
                               const int16_t* pTaps, int divisor, int ringStart, void* pScratch,
                               const SourcePrefetch* next = nullptr);
StatusCode sepFilterColumn3_16u(float* const* ppRing, uint16_t* pDst, int64_t dstStep, const ImageSizeL* size,
                                const float* pTaps, int ringStart, void* pScratch,
                                const SourcePrefetch* next = nullptr);
StatusCode sepFilterColumn5_16u(float* const* ppRing, uint16_t* pDst, int64_t dstStep, const ImageSizeL* size,
                                const float* pTaps, int ringStart, void* pScratch,
                                const SourcePrefetch* next = nullptr);
StatusCode sepFilterColumnN_16u(float* const* ppRing, uint16_t* pDst, int64_t dstStep, const ImageSizeL* size,
                                const float* pTaps, int ringStart, void* pScratch,
                                const SourcePrefetch* next = nullptr);
StatusCode sepFilterColumn3_32f(float* const* ppRing, float* pDst, int64_t dstStep, const ImageSizeL* size,
                                const float* pTaps, int ringStart, void* pScratch,
                                const SourcePrefetch* next = nullptr);
StatusCode sepFilterColumn5_32f(float* const* ppRing, float* pDst, int64_t dstStep, const ImageSizeL* size,
                                const float* pTaps, int ringStart, void* pScratch,
                                const SourcePrefetch* next = nullptr);
StatusCode sepFilterColumnN_32f(float* const* ppRing, float* pDst, int64_t dstStep, const ImageSizeL* size,
                                const float* pTaps, int ringStart, void* pScratch,
                                const SourcePrefetch* next = nullptr);

// ---------------------------------------------------------------------------
// Dispatchers: 3 taps, 5 taps, any other length; every argument handed on.
// ---------------------------------------------------------------------------
StatusCode sepRowDispatch_16s_C1(const int16_t* pSrc, int64_t srcStep, float* const* ppRing, ImageSizeL size,
                                 const int16_t* pTaps, int kw, int border, int borderValue, int divisor,
                                 void* pScratch);
StatusCode sepRowDispatch_16s_C3(const int16_t* pSrc, int64_t srcStep, float* const* ppRing, ImageSizeL size,
                                 const int16_t* pTaps, int kw, int border, const int16_t* pBorderValue, int divisor,
                                 void* pScratch);
StatusCode sepRowDispatch_16u_C1(const uint16_t* pSrc, int64_t srcStep, float* const* ppRing, ImageSizeL size,
                                 const float* pTaps, int kw, int border, int borderValue, void* pScratch);
StatusCode sepRowDispatch_16u_C3(const uint16_t* pSrc, int64_t srcStep, float* const* ppRing, ImageSizeL size,
                                 const float* pTaps, int kw, int border, const uint16_t* pBorderValue,
                                 void* pScratch);
StatusCode sepRowDispatch_32f_C1(const float* pSrc, int64_t srcStep, float* const* ppRing, ImageSizeL size,
                                 const float* pTaps, int kw, int border, float borderValue, void* pScratch);
StatusCode sepRowDispatch_32f_C3(const float* pSrc, int64_t srcStep, float* const* ppRing, ImageSizeL size,
                                 const float* pTaps, int kw, int border, const float* pBorderValue, void* pScratch);
StatusCode sepRowDispatch_8u_C1(const uint8_t* pSrc, int64_t srcStep, float* const* ppRing, ImageSizeL size,
                                const int16_t* pTaps, int kw, int border, int borderValue, int divisor,
                                void* pScratch);
StatusCode sepRowDispatch_8u_C3(const uint8_t* pSrc, int64_t srcStep, float* const* ppRing, ImageSizeL size,
                                const int16_t* pTaps, int kw, int border, const uint8_t* pBorderValue, int divisor,
                                void* pScratch);

StatusCode sepColumnDispatch_16s(float* const* ppRing, int16_t* pDst, int64_t dstStep, ImageSizeL size,
                                 const int16_t* pTaps, int kh, int divisor, int ringStart, void* pScratch,
                                 const SourcePrefetch* next = nullptr);
StatusCode sepColumnDispatch_16u(float* const* ppRing, uint16_t* pDst, int64_t dstStep, ImageSizeL size,
                                 const float* pTaps, int kh, int ringStart, void* pScratch,
                                 const SourcePrefetch* next = nullptr);
StatusCode sepColumnDispatch_32f(float* const* ppRing, float* pDst, int64_t dstStep, ImageSizeL size,
                                 const float* pTaps, int kh, int ringStart, void* pScratch,
                                 const SourcePrefetch* next = nullptr);
StatusCode sepColumnDispatch_8u(float* const* ppRing, uint8_t* pDst, int64_t dstStep, ImageSizeL size,
                                const int16_t* pTaps, int kh, int divisor, int ringStart, void* pScratch,
                                const SourcePrefetch* next = nullptr);

// ---------------------------------------------------------------------------
// Engines: filter one ROI with a checked spec (kernel sizes >= 1, taps of the
// engine's kind) and a work buffer of the reported size at any byte. The
// one-channel border value arrives widened to int (float unchanged), the
// three- and four-channel values as a pointer.
// ---------------------------------------------------------------------------
#define KBR_SEP_ENGINE(name, Src, Dst, Value)                                                               \
    StatusCode name(const Src* pSrc, int64_t srcStep, Dst* pDst, int64_t dstStep, const ImageSizeL* roiSize, \
                    int border, Value borderValue, const void* pSpec, uint8_t* pBuffer)
KBR_SEP_ENGINE(separableEngine_16s_C1R, int16_t, int16_t, int);
KBR_SEP_ENGINE(separableEngine_16s_C3R, int16_t, int16_t, const int16_t*);
KBR_SEP_ENGINE(separableEngine_16s_C4R, int16_t, int16_t, const int16_t*);
KBR_SEP_ENGINE(separableEngine_16u_C1R, uint16_t, uint16_t, int);
KBR_SEP_ENGINE(separableEngine_16u_C3R, uint16_t, uint16_t, const uint16_t*);
KBR_SEP_ENGINE(separableEngine_16u_C4R, uint16_t, uint16_t, const uint16_t*);
KBR_SEP_ENGINE(separableEngine_32f_C1R, float, float, float);
KBR_SEP_ENGINE(separableEngine_32f_C3R, float, float, const float*);
KBR_SEP_ENGINE(separableEngine_32f_C4R, float, float, const float*);
KBR_SEP_ENGINE(separableEngine_8u16s_C1R, uint8_t, int16_t, int);
KBR_SEP_ENGINE(separableEngine_8u16s_C3R, uint8_t, int16_t, const uint8_t*);
KBR_SEP_ENGINE(separableEngine_8u16s_C4R, uint8_t, int16_t, const uint8_t*);
KBR_SEP_ENGINE(separableEngine_8u_C1R, uint8_t, uint8_t, int);
KBR_SEP_ENGINE(separableEngine_8u_C3R, uint8_t, uint8_t, const uint8_t*);
KBR_SEP_ENGINE(separableEngine_8u_C4R, uint8_t, uint8_t, const uint8_t*);
#undef KBR_SEP_ENGINE

}  // namespace kbr
