// Multiplication and division of float vectors by a constant.
#include <cstddef>
#include <cstdint>

#include "core/align.h"
#include "core/element.h"
#include "core/memory.h"
#include "core/platform.h"
#include "core/vector.h"
#include "core/vector_select.h"

namespace kbr {

StatusCode divByConst_32f_I(float value, float* pSrcDst, int32_t len) {
    if (!pSrcDst) return StatusNullPointer;
    if (len <= 0) return StatusBadSize;
    return divByConst_32f(pSrcDst, value, pSrcDst, len);
}

// The quotient is never formed per element: every element is multiplied by
// the one reciprocal, rounded under the caller's mode (7 / 3 gives
// 7 * 0.333333343 = 2.33333349). The factor shortcuts then apply to the
// reciprocal, so an infinite divisor zeroes the vector.
StatusCode divByConst_32f(const float* pSrc, float value, float* pDst, int32_t len) {
    if (!pSrc || !pDst) return StatusNullPointer;
    if (len <= 0) return StatusBadSize;
    if (value == 0.0f) return StatusDivideByZero;
    return mulByConstChecked_32f(pSrc, 1.0f / value, pDst, len);
}

StatusCode mulByConstChecked_32f(const float* pSrc, float value, float* pDst, int32_t len) {
    if (!pSrc || !pDst) return StatusNullPointer;
    if (len <= 0) return StatusBadSize;
    if (value == 1.0f) return copy_32f(pSrc, pDst, len);
    if (value == 0.0f) return zero_32f(pDst, len);
    mulByConst_32f(pSrc, value, pDst, len);
    return StatusOk;
}

namespace {

// Rows of more than this many 8-element steps, with source and destination
// both 16-byte aligned, bypass the caches: they are written once and not
// read back soon.
constexpr std::size_t kStreamSteps = 16384;

template <bool kAlignedStore, bool kStream>
std::size_t mulSteps(const float* pSrc, __m128 f, float* pDst, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128 a = _mm_mul_ps(_mm_loadu_ps(pSrc + i), f);
        const __m128 b = _mm_mul_ps(_mm_loadu_ps(pSrc + i + 4), f);
        if constexpr (kStream) {
            streamStore(pDst + i, a);
            streamStore(pDst + i + 4, b);
        } else if constexpr (kAlignedStore) {
            _mm_store_ps(pDst + i, a);
            _mm_store_ps(pDst + i + 4, b);
        } else {
            _mm_storeu_ps(pDst + i, a);
            _mm_storeu_ps(pDst + i + 4, b);
        }
    }
    return i;
}

}  // namespace

// Every path computes the same single-precision products; the paths differ
// only in how memory is touched.
void mulByConst_32f(const float* pSrc, float value, float* pDst, int32_t len) {
    const std::size_t n = len > 0 ? std::size_t(len) : 0;
    // Single elements go through byte copies: a misaligned source or
    // destination takes this path too.
    const auto one = [=](std::size_t k) { storeElement(pDst + k, loadElement(pSrc + k) * value); };
    std::size_t i = 0;
    if (n > 10) {
        const __m128 f = _mm_set1_ps(value);
        if (!isAligned(pDst, 4)) {
            i = mulSteps<false, false>(pSrc, f, pDst, n);
        } else {
            for (; !isAligned(pDst + i, 16); ++i) one(i);
            const std::size_t rest = n - i;
            if (isAligned(pSrc + i, 16) && rest / 8 > kStreamSteps) {
                // Streaming stores are weakly ordered: fence them so that the
                // row is visible in order before the caller goes on.
                StreamFence fence(true);
                i += mulSteps<true, true>(pSrc + i, f, pDst + i, rest);
            } else {
                i += mulSteps<true, false>(pSrc + i, f, pDst + i, rest);
            }
        }
    }
    for (; i < n; ++i) one(i);
}

}  // namespace kbr
