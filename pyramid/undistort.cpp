// Exported lens correction: the work-buffer size, radial undistortion and
// the camera undistortion map. The exports check their arguments and fill
// the kernels' parameter record in the caller's rounding mode; the kernels
// do all per-pixel work.
#include <cstdint>
#include <type_traits>

#include "core/align.h"
#include "core/export.h"
#include "core/platform.h"
#include "kbrcv/pyramid.h"
#include "pyramid/undistort.h"

namespace kbr {
namespace {

// A form of radial undistortion: element type, channels and the two
// kernels. The 32f forms' buffered kernels read the table record and take
// the source step in bytes.
template <class T, int N, auto Direct, auto Buffered>
struct RadialForm {
    using Elem = T;
    static constexpr int kChannels = N;
    static constexpr bool kTableRecord = std::is_same_v<T, float>;
    static constexpr auto kDirect = Direct;
    static constexpr auto kBuffered = Buffered;
};

using Radial8uC1 = RadialForm<uint8_t, 1, undistortRadialRows_8u_C1R, undistortRadialRowsBuffered_8u_C1R>;
using Radial8uC3 = RadialForm<uint8_t, 3, undistortRadialRows_8u_C3R, undistortRadialRowsBuffered_8u_C3R>;
using Radial16uC1 = RadialForm<uint16_t, 1, undistortRadialRows_16u_C1R, undistortRadialRowsBuffered_16u_C1R>;
using Radial16uC3 = RadialForm<uint16_t, 3, undistortRadialRows_16u_C3R, undistortRadialRowsBuffered_16u_C3R>;
using Radial32fC1 = RadialForm<float, 1, undistortRadialRows_32f_C1R, undistortRadialRowsBuffered_32f_C1R>;
using Radial32fC3 = RadialForm<float, 3, undistortRadialRows_32f_C3R, undistortRadialRowsBuffered_32f_C3R>;

// The kernels need a 32-byte aligned buffer, and the 32 bytes that undistortBufferSize adds beyond
// the tables leave room to reach that boundary. For example, width 10 gives W4 = 12, a size of 24
// * 12 + 32 = 320 bytes, and the tables need 288 of them.
constexpr int32_t kBufferAlignment = 32;

// Arguments are checked in a fixed order: pointers, size, step, step alignment, focal lengths,
// then buffer size. When several are bad, the first failing check decides the status. After that,
// one of two records is filled and the direct or the buffered kernel runs.
template <class F>
StatusCode undistortRadial(const typename F::Elem* pSrc, int srcStep, typename F::Elem* pDst, int dstStep,
                           ImageSize roiSize, float fx, float fy, float cx, float cy, float k1, float k2,
                           uint8_t* pBuffer) {
    // The kernel rounds toward zero under its own guard; this one gives back
    // the flags the preparation raises, so the caller's word comes back whole
    // on every path.
    const MxcsrGuard guard(KeptFlags{0});
    // Steps arrive in bytes, so they are checked against channels times element size. For 16u C3
    // with width 100, rowBytes = 100 * 3 * 2 = 600. A step of 601 passes the first test but fails
    // the divisibility test.
    constexpr int64_t e = sizeof(typename F::Elem);
    if (pSrc == nullptr || pDst == nullptr) return StatusNullPointer;
    if (roiSize.width <= 0 || roiSize.height <= 0) return StatusBadSize;
    const int64_t w = roiSize.width, h = roiSize.height, rowBytes = w * F::kChannels * e;
    if (srcStep < rowBytes || dstStep < rowBytes) return StatusBadStep;
    if (srcStep % e != 0 || dstStep % e != 0) return StatusMisalignedStep;
    // A zero focal length is rejected because invFx2 and invFy2 divide by its square.
    if (fx == 0.0f || fy == 0.0f) return StatusBadArgument;
    // A buffer for such a width has no size the size query could report.
    if (pBuffer != nullptr && undistortBufferSize(w) > INT32_MAX) return StatusSizeTooLarge;

    // These are formed once in single precision, in the orders the kernels' evaluation expects.
    // twoK2 = k2 + k2 is an exact doubling.
    const float invFx2 = 1.0f / (fx * fx), invFy2 = 1.0f / (fy * fy), twoK2 = k2 + k2;
    // These are the exclusive bounds of the kernels' test sx < w - 1, sy < h - 1. With w = 1,
    // lastColumn is 0, no sx satisfies 0 <= sx < 0, and no pixel is written.
    const float lastColumn = float(w - 1), lastRow = float(h - 1);
    // The division is exact because the step was checked as a multiple of e. dstGap stays in
    // bytes, as the kernels expect.
    const int64_t step = srcStep / e, dstGap = dstStep - rowBytes;
    // This branch takes every direct call and the buffered calls of the integer forms. Only a
    // buffered 32f call reaches the table record below.
    if (pBuffer == nullptr || !F::kTableRecord) {
        UndistortRadialParams p;
        p.negCy = -cy, p.invFy2 = invFy2, p.twoK2 = twoK2;
        p.k2 = _mm_set1_ps(k2), p.k1 = _mm_set1_ps(k1), p.negCx = _mm_set1_ps(-cx), p.invFx2 = _mm_set1_ps(invFx2);
        p.lastRow = _mm_set1_ps(lastRow), p.lastColumn = _mm_set1_ps(lastColumn);
        // The element step is repeated in all four lanes. It fits int32 because srcStep is an int.
        for (int32_t& s : p.step) s = int32_t(step);
        if (pBuffer == nullptr) F::kDirect(pSrc, pDst, &p, dstGap, h, w, step);
        else if constexpr (!F::kTableRecord) F::kBuffered(pSrc, pDst, alignUp<uint8_t>(pBuffer, 0, kBufferAlignment), &p, dstGap, h, w, step);
        return StatusOk;
    }
    // The if constexpr keeps this block out of the integer forms. Their buffered kernels take
    // UndistortRadialParams and could not accept this record.
    if constexpr (F::kTableRecord) {
        UndistortRadialTableParams p;
        p.cx = cx, p.invFx2 = invFx2, p.negCy = -cy, p.invFy2 = invFy2;
        p.k2 = _mm_set1_ps(k2), p.k1 = _mm_set1_ps(k1);
        p.twoK2 = twoK2, p.lastRow = lastRow, p.lastColumn = lastColumn;
        // The table record carries the element step as a double in both lanes.
        p.step[0] = p.step[1] = double(step);
        // step * e restores the byte step (equal to srcStep) that these two kernels take.
        F::kBuffered(pSrc, pDst, alignUp<uint8_t>(pBuffer, 0, kBufferAlignment), &p, dstGap, h, w, step * e);
    }
    return StatusOk;
}

// The size depends only on the width; the height is validated but not used. Width 640 gives 24 *
// 640 + 32 = 15392 bytes.
StatusCode undistortGetSize(ImageSize roiSize, int* pBufferSize) {
    if (pBufferSize == nullptr) return StatusNullPointer;
    if (roiSize.width <= 0 || roiSize.height <= 0) return StatusBadSize;
    const int64_t size = undistortBufferSize(roiSize.width);
    // The size is reported as an int. It exceeds INT32_MAX from width 89478485 on, where W4 =
    // 89478488.
    if (size > INT32_MAX) return StatusSizeTooLarge;
    *pBufferSize = int(size);
    return StatusOk;
}

// No rounding guard is set here, so the maps are computed in the caller's rounding mode. Checks
// run in the same order as the radial export, with 4-byte float elements.
StatusCode createMapCameraUndistort(float* pxMap, int xStep, float* pyMap, int yStep, ImageSize roiSize, float fx,
                                    float fy, float cx, float cy, float k1, float k2, float p1, float p2,
                                    uint8_t* pBuffer) {
    if (pxMap == nullptr || pyMap == nullptr) return StatusNullPointer;
    if (roiSize.width <= 0 || roiSize.height <= 0) return StatusBadSize;
    const int64_t w = roiSize.width, h = roiSize.height, rowBytes = 4 * w;
    if (xStep < rowBytes || yStep < rowBytes) return StatusBadStep;
    if (xStep % 4 != 0 || yStep % 4 != 0) return StatusMisalignedStep;
    if (fx == 0.0f || fy == 0.0f) return StatusBadArgument;

    // The buffered kernels cache j - cx; the others add -cx.
    const __m128 centre = _mm_set1_ps(pBuffer == nullptr ? -cx : cx);
    // The map kernels also need a 32-byte aligned buffer. A null pBuffer selects the unbuffered
    // kernels below.
    uint8_t* buffer = pBuffer == nullptr ? nullptr : alignUp<uint8_t>(pBuffer, 0, kBufferAlignment);
    // The gaps are the bytes after each map row's w floats.
    const int64_t xGap = xStep - rowBytes, yGap = yStep - rowBytes;
    // A NaN coefficient counts as non-zero.
    if (p1 != 0.0f || p2 != 0.0f) {
        // With a non-zero p1 or p2, the tangential record is used. It precomputes the reciprocals,
        // the doubled p1 and p2, and the products fx p2 and fy p1 in four lanes.
        CameraUndistortMapParams p;
        p.cx = centre, p.negCy = _mm_set1_ps(-cy);
        p.invFx = _mm_set1_ps(1.0f / fx), p.invFy = _mm_set1_ps(1.0f / fy);
        p.twoP1 = _mm_set1_ps(2.0f * p1), p.twoP2 = _mm_set1_ps(2.0f * p2);
        p.k1 = _mm_set1_ps(k1), p.k2 = _mm_set1_ps(k2);
        p.fxP2 = _mm_set1_ps(fx * p2), p.fyP1 = _mm_set1_ps(fy * p1);
        if (buffer == nullptr) cameraUndistortMapRows_32f_C1R(&p, pxMap, pyMap, xGap, yGap, h, w);
        else cameraUndistortMapRowsBuffered_32f_C1R(buffer, &p, pxMap, pyMap, xGap, yGap, h, w);
        return StatusOk;
    }
    // Otherwise the radial-only record holds squared reciprocals and 2 k2, matching the radial
    // evaluation order.
    CameraUndistortRadialMapParams p;
    p.cx = centre, p.negCy = _mm_set1_ps(-cy);
    p.invFx2 = _mm_set1_ps(1.0f / (fx * fx)), p.invFy2 = _mm_set1_ps(1.0f / (fy * fy));
    p.k1 = _mm_set1_ps(k1), p.k2 = _mm_set1_ps(k2), p.twoK2 = _mm_set1_ps(k2 + k2);
    if (buffer == nullptr) cameraUndistortMapRadialRows_32f_C1R(&p, pxMap, pyMap, xGap, yGap, h, w);
    else cameraUndistortMapRadialRowsBuffered_32f_C1R(buffer, &p, pxMap, pyMap, xGap, yGap, h, w);
    return StatusOk;
}

}  // namespace
}  // namespace kbr

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

// One export per line: NAME is its full name, FORM its record.
#define KBR_UNDISTORT_RADIAL_EXPORT(NAME, FORM)                                                                 \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Elem* pSrc, int srcStep, kbr::FORM::Elem* pDst, int dstStep, \
                                     ImageSize roiSize, float fx, float fy, float cx, float cy, float k1,        \
                                     float k2, uint8_t* pBuffer) {                                               \
        return kbr::undistortRadial<kbr::FORM>(pSrc, srcStep, pDst, dstStep, roiSize, fx, fy, cx, cy, k1, k2,   \
                                               pBuffer);                                                         \
    }

// Each export forwards unchanged to the internal function, so every check and status comes from
// there.
KBR_API StatusCode KBR_CALL kbriUndistortGetSize(ImageSize roiSize, int* pBufferSize) { return kbr::undistortGetSize(roiSize, pBufferSize); }
// Each line instantiates undistortRadial for one form, tying its element type and channel count to
// its two kernels.
KBR_UNDISTORT_RADIAL_EXPORT(kbriUndistortRadial_8u_C1R, Radial8uC1)
KBR_UNDISTORT_RADIAL_EXPORT(kbriUndistortRadial_8u_C3R, Radial8uC3)
KBR_UNDISTORT_RADIAL_EXPORT(kbriUndistortRadial_16u_C1R, Radial16uC1)
KBR_UNDISTORT_RADIAL_EXPORT(kbriUndistortRadial_16u_C3R, Radial16uC3)
KBR_UNDISTORT_RADIAL_EXPORT(kbriUndistortRadial_32f_C1R, Radial32fC1)
KBR_UNDISTORT_RADIAL_EXPORT(kbriUndistortRadial_32f_C3R, Radial32fC3)
KBR_API StatusCode KBR_CALL kbriCreateMapCameraUndistort_32f_C1R(float* pxMap, int xStep, float* pyMap, int yStep, ImageSize roiSize, float fx, float fy, float cx, float cy, float k1, float k2, float p1, float p2, uint8_t* pBuffer) { return kbr::createMapCameraUndistort(pxMap, xStep, pyMap, yStep, roiSize, fx, fy, cx, cy, k1, k2, p1, p2, pBuffer); }

#undef KBR_UNDISTORT_RADIAL_EXPORT
