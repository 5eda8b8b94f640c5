// The motion-history image: a float image updated in place from a silhouette
// (8u, 16u or 32f), a timestamp and a duration. A silhouette pixel takes the
// timestamp; elsewhere a value older than timestamp - duration is cleared.
//
// One traits record per silhouette type, one generic entry with the checks,
// one region kernel four pixels at a time with a scalar rest (each pixel is
// independent, so the split changes no value).
#include <cstdint>

#include <emmintrin.h>

#include "core/element.h"
#include "core/export.h"
#include "core/rows.h"
#include "core/vector_select.h"
#include "kbrcv/statistics.h"
#include "statistics/accumulate_lanes.h"

namespace kbr {
namespace {

// One silhouette type: its element, and the multiple its step must be.
template <class S>
struct SilhouetteForm {
    using Element = S;
    static constexpr int64_t stepMultiple = sizeof(S);
};

constexpr int64_t kHistoryBytes = sizeof(float);

// The comparisons follow the caller's MXCSR in both the vector and the
// scalar path: a NaN history value is never below the threshold, and a NaN
// threshold clears nothing.
template <class S>
void motionHistoryRegion(const S* pSil, int64_t silStep, float* pMhi, int64_t mhiStep, int64_t width, int64_t height,
                         float timestamp, float threshold) {
    const __m128 vt = _mm_set1_ps(timestamp), vthr = _mm_set1_ps(threshold);
    for (int64_t y = 0; y < height; ++y) {
        const S* s = rowAt(pSil, y, silStep);
        float* h = rowAt(pMhi, y, mhiStep);
        int64_t x = 0;
        for (; x + 4 <= width; x += 4) {
            const __m128 v = _mm_loadu_ps(h + x);
            const __m128 kept = _mm_andnot_ps(_mm_cmplt_ps(v, vthr), v);
            _mm_storeu_ps(h + x, simd::blend(lanes::zeroLanes4(s + x), kept, vt));
        }
        for (; x < width; ++x) {
            if (loadElement(s + x) != S(0)) storeElement(h + x, timestamp);
            else if (loadElement(h + x) < threshold) storeElement(h + x, 0.0f);
        }
    }
}

template <class Form>
StatusCode updateMotionHistory(const typename Form::Element* pSil, int silStep, float* pMhi, int mhiStep,
                               ImageSize roi, float timestamp, float duration) {
    using S = typename Form::Element;
    if (pSil == nullptr || pMhi == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    const int64_t width = roi.width;
    if (silStep < width * int64_t(sizeof(S)) || mhiStep < width * kHistoryBytes) return StatusBadStep;
    if (silStep % Form::stepMultiple != 0 || mhiStep % kHistoryBytes != 0) return StatusMisalignedStep;
    // A NaN duration passes: its threshold clears nothing.
    if (duration < 0.0f) return StatusOutOfRange;
    const float threshold = timestamp - duration;
    motionHistoryRegion(pSil, silStep, pMhi, mhiStep, width, roi.height, timestamp, threshold);
    return StatusOk;
}

using Silhouette8u = SilhouetteForm<uint8_t>;
using Silhouette16u = SilhouetteForm<uint16_t>;
using Silhouette32f = SilhouetteForm<float>;

}  // namespace
}  // namespace kbr

#define KBR_MOTION_HISTORY(name, FORM, T)                                                                   \
    KBR_API StatusCode KBR_CALL name(const T* pSilhouette, int silhStep, float* pMHI, int mhiStep,          \
                                     ImageSize roiSize, float timestamp, float mhiDuration) {               \
        return kbr::updateMotionHistory<kbr::FORM>(pSilhouette, silhStep, pMHI, mhiStep, roiSize, timestamp, \
                                                   mhiDuration);                                            \
    }

KBR_MOTION_HISTORY(kbriUpdateMotionHistory_8u32f_C1IR, Silhouette8u, uint8_t)
KBR_MOTION_HISTORY(kbriUpdateMotionHistory_16u32f_C1IR, Silhouette16u, uint16_t)
KBR_MOTION_HISTORY(kbriUpdateMotionHistory_32f_C1IR, Silhouette32f, float)

#undef KBR_MOTION_HISTORY
