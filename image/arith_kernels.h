// The image arithmetic and threshold family's own kernels: the subtraction
// and multiplication row kernels, the threshold region kernels and the
// helpers they share; used by this family's files and tests. The region
// functions that other areas call are in arith.h.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "core/align.h"
#include "core/element.h"
#include "core/simd_tier.h"
#include "image/arith.h"

namespace kbr {

// ---------------------------------------------------------------------------
// Subtraction row kernels
// ---------------------------------------------------------------------------

// Row kernels: n >= 1 elements, any alignment, the destination may equal
// either source.
void subRow_8u(const uint8_t* pSrc1Row, const uint8_t* pSrc2Row, uint8_t* pDstRow, int32_t n);
void subRowHalve_8u(const uint8_t* pSrc1Row, const uint8_t* pSrc2Row, uint8_t* pDstRow, int32_t n);
void subRowShiftRight_8u(const uint8_t* pSrc1Row, const uint8_t* pSrc2Row, uint8_t* pDstRow, int32_t n,
                         int32_t scaleFactor);  // 2..8
void subRowShiftLeft_8u(const uint8_t* pSrc1Row, const uint8_t* pSrc2Row, uint8_t* pDstRow, int32_t n,
                        int32_t shift);  // 1..7
void subRowSignSaturate_8u(const uint8_t* pSrc1Row, const uint8_t* pSrc2Row, uint8_t* pDstRow, int32_t n);

void subRow_16s(const int16_t* pSrc1Row, const int16_t* pSrc2Row, int16_t* pDstRow, int32_t n);
void subRowHalve_16s(const int16_t* pSrc1Row, const int16_t* pSrc2Row, int16_t* pDstRow, int32_t n);
void subRowShiftRight_16s(const int16_t* pSrc1Row, const int16_t* pSrc2Row, int16_t* pDstRow, int32_t n,
                          int32_t scaleFactor);  // 2..16
void subRowShiftLeft_16s(const int16_t* pSrc1Row, const int16_t* pSrc2Row, int16_t* pDstRow, int32_t n,
                         int32_t shift);  // 1..15
void subRowSignSaturate_16s(const int16_t* pSrc1Row, const int16_t* pSrc2Row, int16_t* pDstRow, int32_t n);

// Every scale factor up to 16.
void subRowSfs_16u(const uint16_t* pSrc1Row, const uint16_t* pSrc2Row, uint16_t* pDstRow, int32_t n,
                   int32_t scaleFactor);

void subRow_32f(const float* pSrc1Row, const float* pSrc2Row, float* pDstRow, int32_t n);

// ---------------------------------------------------------------------------
// Multiplication row kernels
// ---------------------------------------------------------------------------

// Row kernels; value is the int16 constant in an int32.
void mulByConstRow_16s(const int16_t* pSrcRow, int32_t value, int16_t* pDstRow, int32_t n);
void mulByConstRowHalve_16s(const int16_t* pSrcRow, int32_t value, int16_t* pDstRow, int32_t n);
void mulByConstRowShiftRight_16s(const int16_t* pSrcRow, int32_t value, int16_t* pDstRow, int32_t n,
                                 int32_t scaleFactor);  // 2..30
void mulByConstRowShiftLeft_16s(const int16_t* pSrcRow, int32_t value, int16_t* pDstRow, int32_t n,
                                int32_t shift);  // 1..14
void mulByConstRowSignSaturate_16s(const int16_t* pSrcRow, int32_t value, int16_t* pDstRow, int32_t n);

// ---------------------------------------------------------------------------
// Threshold region kernels
//
// Every kernel takes (pSrc, srcStep, pDst, dstStep, width, height) first:
// steps in bytes, width in pixels, both sizes at least 1; source and
// destination are the same region or do not overlap. One-channel integer
// kernels take thresholds and values by value and use their low 8 or 16 bits;
// the others take pointers to one value per channel. A trailing stream flag
// of 1 asks for non-temporal stores; kernels that take it end with a store
// fence. First3 kernels leave element 3 of every destination pixel as it was.
//
// Per element s with threshold t and value v:
//   clamp        greater: s < t ? s : t          less: s > t ? s : t
//   replacement  greater: t < s ? v : s          less: t <= s ? s : v
//   two-sided    !(tL <= s) ? vL : (tU < s ? vU : s)
// ---------------------------------------------------------------------------

#define KBR_THRESHOLD_HEAD(T) const T *pSrc, int srcStep, T *pDst, int dstStep, int width, int height

// Clamp.
void thresholdClampKernel_8u_C1R(KBR_THRESHOLD_HEAD(uint8_t), int threshold, ThresholdForm form);
void thresholdClampKernel_8u_C3R(KBR_THRESHOLD_HEAD(uint8_t), const uint8_t* pThresholds, ThresholdForm form);
void thresholdClampFirst3Kernel_8u_C4R(KBR_THRESHOLD_HEAD(uint8_t), const uint8_t* pThresholds, ThresholdForm form);
void thresholdClampKernel_16s_C1R(KBR_THRESHOLD_HEAD(int16_t), int threshold, ThresholdForm form);
void thresholdClampKernel_16s_C3R(KBR_THRESHOLD_HEAD(int16_t), const int16_t* pThresholds, ThresholdForm form);
void thresholdClampFirst3Kernel_16s_C4R(KBR_THRESHOLD_HEAD(int16_t), const int16_t* pThresholds, ThresholdForm form);
void thresholdClampKernel_32f_C1R(KBR_THRESHOLD_HEAD(float), const float* pThreshold, ThresholdForm form);
void thresholdClampKernel_32f_C3R(KBR_THRESHOLD_HEAD(float), const float* pThresholds, ThresholdForm form);
void thresholdClampKernel_16u_C1R(KBR_THRESHOLD_HEAD(uint16_t), int threshold, ThresholdForm form, int stream);
void thresholdClampKernel_16u_C3R(KBR_THRESHOLD_HEAD(uint16_t), const uint16_t* pThresholds, ThresholdForm form,
                                  int stream);
void thresholdClampFirst3Kernel_16u_C4R(KBR_THRESHOLD_HEAD(uint16_t), const uint16_t* pThresholds, ThresholdForm form);
void thresholdClampFirst3Kernel_32f_C4R(KBR_THRESHOLD_HEAD(float), const float* pThresholds, ThresholdForm form);

// Replacement by a value, form by flag.
void thresholdToValueKernel_8u_C1R(KBR_THRESHOLD_HEAD(uint8_t), int threshold, int value, ThresholdForm form);
void thresholdToValueKernel_8u_C3R(KBR_THRESHOLD_HEAD(uint8_t), const uint8_t* pThresholds, const uint8_t* pValues,
                                   ThresholdForm form);
void thresholdToValueFirst3Kernel_8u_C4R(KBR_THRESHOLD_HEAD(uint8_t), const uint8_t* pThresholds,
                                         const uint8_t* pValues, ThresholdForm form);
void thresholdToValueKernel_16s_C1R(KBR_THRESHOLD_HEAD(int16_t), int threshold, int value, ThresholdForm form);
void thresholdToValueKernel_16s_C3R(KBR_THRESHOLD_HEAD(int16_t), const int16_t* pThresholds, const int16_t* pValues,
                                    ThresholdForm form);
void thresholdToValueFirst3Kernel_16s_C4R(KBR_THRESHOLD_HEAD(int16_t), const int16_t* pThresholds,
                                          const int16_t* pValues, ThresholdForm form);
void thresholdToValueKernel_16u_C1R(KBR_THRESHOLD_HEAD(uint16_t), int threshold, int value, ThresholdForm form,
                                    int stream);
void thresholdToValueKernel_16u_C3R(KBR_THRESHOLD_HEAD(uint16_t), const uint16_t* pThresholds, const uint16_t* pValues,
                                    ThresholdForm form, int stream);
void thresholdToValueFirst3Kernel_16u_C4R(KBR_THRESHOLD_HEAD(uint16_t), const uint16_t* pThresholds,
                                          const uint16_t* pValues, ThresholdForm form);
void thresholdToValueKernel_32f_C1R(KBR_THRESHOLD_HEAD(float), const float* pThreshold, const float* pValue,
                                    ThresholdForm form);
void thresholdToValueKernel_32f_C3R(KBR_THRESHOLD_HEAD(float), const float* pThresholds, const float* pValues,
                                    ThresholdForm form);
void thresholdToValueFirst3Kernel_32f_C4R(KBR_THRESHOLD_HEAD(float), const float* pThresholds, const float* pValues,
                                          ThresholdForm form);

// Replacement above or below, all four channels.
void thresholdAboveToValueKernel_8u_C4R(KBR_THRESHOLD_HEAD(uint8_t), const uint8_t* pThresholds,
                                        const uint8_t* pValues);
void thresholdAboveToValueKernel_16s_C4R(KBR_THRESHOLD_HEAD(int16_t), const int16_t* pThresholds,
                                         const int16_t* pValues);
void thresholdAboveToValueKernel_16u_C4R(KBR_THRESHOLD_HEAD(uint16_t), const uint16_t* pThresholds,
                                         const uint16_t* pValues, int stream);
void thresholdAboveToValueKernel_32f_C4R(KBR_THRESHOLD_HEAD(float), const float* pThresholds, const float* pValues);
void thresholdBelowToValueKernel_8u_C4R(KBR_THRESHOLD_HEAD(uint8_t), const uint8_t* pThresholds,
                                        const uint8_t* pValues);
void thresholdBelowToValueKernel_16s_C4R(KBR_THRESHOLD_HEAD(int16_t), const int16_t* pThresholds,
                                         const int16_t* pValues);
void thresholdBelowToValueKernel_16u_C4R(KBR_THRESHOLD_HEAD(uint16_t), const uint16_t* pThresholds,
                                         const uint16_t* pValues, int stream);
void thresholdBelowToValueKernel_32f_C4R(KBR_THRESHOLD_HEAD(float), const float* pThresholds, const float* pValues);

// Two-sided: the upper pair comes before the lower pair.
void thresholdTwoSidedKernel_8u_C1R(KBR_THRESHOLD_HEAD(uint8_t), int upperThreshold, int upperValue, int lowerThreshold,
                                    int lowerValue);
void thresholdTwoSidedKernel_8u_C3R(KBR_THRESHOLD_HEAD(uint8_t), const uint8_t* pUpperThresholds,
                                    const uint8_t* pUpperValues, const uint8_t* pLowerThresholds,
                                    const uint8_t* pLowerValues);
void thresholdTwoSidedFirst3Kernel_8u_C4R(KBR_THRESHOLD_HEAD(uint8_t), const uint8_t* pUpperThresholds,
                                          const uint8_t* pUpperValues, const uint8_t* pLowerThresholds,
                                          const uint8_t* pLowerValues);
void thresholdTwoSidedKernel_16s_C1R(KBR_THRESHOLD_HEAD(int16_t), int upperThreshold, int upperValue,
                                     int lowerThreshold, int lowerValue);
void thresholdTwoSidedKernel_16s_C3R(KBR_THRESHOLD_HEAD(int16_t), const int16_t* pUpperThresholds,
                                     const int16_t* pUpperValues, const int16_t* pLowerThresholds,
                                     const int16_t* pLowerValues);
void thresholdTwoSidedFirst3Kernel_16s_C4R(KBR_THRESHOLD_HEAD(int16_t), const int16_t* pUpperThresholds,
                                           const int16_t* pUpperValues, const int16_t* pLowerThresholds,
                                           const int16_t* pLowerValues);
void thresholdTwoSidedKernel_16u_C1R(KBR_THRESHOLD_HEAD(uint16_t), int upperThreshold, int upperValue,
                                     int lowerThreshold, int lowerValue, int stream);
void thresholdTwoSidedKernel_16u_C3R(KBR_THRESHOLD_HEAD(uint16_t), const uint16_t* pUpperThresholds,
                                     const uint16_t* pUpperValues, const uint16_t* pLowerThresholds,
                                     const uint16_t* pLowerValues, int stream);
void thresholdTwoSidedFirst3Kernel_16u_C4R(KBR_THRESHOLD_HEAD(uint16_t), const uint16_t* pUpperThresholds,
                                           const uint16_t* pUpperValues, const uint16_t* pLowerThresholds,
                                           const uint16_t* pLowerValues);
void thresholdTwoSidedKernel_32f_C1R(KBR_THRESHOLD_HEAD(float), const float* pUpperThreshold, const float* pUpperValue,
                                     const float* pLowerThreshold, const float* pLowerValue);
void thresholdTwoSidedKernel_32f_C3R(KBR_THRESHOLD_HEAD(float), const float* pUpperThresholds,
                                     const float* pUpperValues, const float* pLowerThresholds,
                                     const float* pLowerValues);
void thresholdTwoSidedFirst3Kernel_32f_C4R(KBR_THRESHOLD_HEAD(float), const float* pUpperThresholds,
                                           const float* pUpperValues, const float* pLowerThresholds,
                                           const float* pLowerValues);

#undef KBR_THRESHOLD_HEAD

// ---------------------------------------------------------------------------
// The kernels with an AVX2 twin, by tier: one set per tier from one template
// (arith_engine.h), and the one place where the family reads the tier.
// subRow_32f and thresholdClampKernel_32f_C1R run the set of the process's
// tier.
// ---------------------------------------------------------------------------
struct ArithKernelSet {
    void (*subRow32f)(const float* pSrc1Row, const float* pSrc2Row, float* pDstRow, int32_t n);
    void (*clamp32fC1)(const float* pSrc, int srcStep, float* pDst, int dstStep, int width, int height,
                       const float* pThreshold, ThresholdForm form);
};

// By SimdTier: [0] the SSE3 set, [1] its AVX2 twin (the same bits).
extern const ArithKernelSet* const arithKernelSets[2];

namespace avx2 {
extern const ArithKernelSet arithKernelSet;
}

inline const ArithKernelSet& arithKernels() { return *arithKernelSets[useAvx2() ? 1 : 0]; }

}  // namespace kbr

// ---------------------------------------------------------------------------
// Helpers of this area's kernels: the scale-factor rounding rule (nearest,
// ties to even) and the row walker that aligns the destination for the
// vector body. Not for callers outside this area.
// ---------------------------------------------------------------------------

namespace kbr::arith_detail {

// value / 2^sf rounded to nearest with ties to even (sf 1..30): adding
// 2^(sf-1) - 1 plus the quotient's odd bit lifts exactly the halves that must
// round up. The 32-bit lane form below relies on the sum fitting 32 bits,
// which holds for 17-bit differences and for 16 x 16-bit products.
inline int32_t roundShiftRight(int32_t value, int sf) {
    const int64_t v = value;
    return int32_t((v + (int64_t(1) << (sf - 1)) - 1 + ((v >> sf) & 1)) >> sf);
}

// The same rule on four 32-bit lanes; bias holds 2^(sf-1) - 1 in every lane.
inline __m128i roundShiftRight32(__m128i v, __m128i count, __m128i bias) {
    const __m128i odd = _mm_and_si128(_mm_sra_epi32(v, count), _mm_set1_epi32(1));
    return _mm_sra_epi32(_mm_add_epi32(_mm_add_epi32(v, bias), odd), count);
}

// Writes n elements of dst: element i by one(i) (a T), or kLanes elements
// from i by vec(i) (an __m128i). Rows of at least kMinVector elements first
// bring the destination to a 16-byte boundary one element at a time (unless
// it is not even element-aligned; then every vector store is unaligned), run
// blocks of kVecsPerBlock vectors, and finish one element at a time.
template <class T, int kMinVector, int kVecsPerBlock, class One, class Vec>
inline void runRow(T* dst, int64_t n, One&& one, Vec&& vec) {
    constexpr int64_t kLanes = 16 / int64_t(sizeof(T));
    constexpr int64_t kBlock = kLanes * kVecsPerBlock;
    int64_t i = 0;
    if (n >= kMinVector) {
        if (isAligned(dst, sizeof(T))) {
            for (; i < n && !isAligned16(dst + i); ++i) storeElement(dst + i, T(one(i)));
            for (; i + kBlock <= n; i += kBlock)
                for (int64_t j = 0; j < kBlock; j += kLanes)
                    _mm_store_si128(reinterpret_cast<__m128i*>(dst + i + j), vec(i + j));
        } else {
            for (; i + kBlock <= n; i += kBlock)
                for (int64_t j = 0; j < kBlock; j += kLanes)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + j), vec(i + j));
        }
    }
    for (; i < n; ++i) storeElement(dst + i, T(one(i)));
}

inline __m128i loadu(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

}  // namespace kbr::arith_detail
