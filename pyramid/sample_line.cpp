// Exported line sampling: the pixels a digital straight line between two
// points passes through, from the first point to the second, both included.
//
// The line is walked along its major axis (x when |dx| > |dy|, else y) with
// an integer error e, starting at n (the major length): after each pixel
// e -= 2m (m the minor length), and when e turns negative the walk also
// steps along the minor axis and e += 2n. The test is strict, so a point
// exactly halfway takes the pixel on the side of the first point; walking
// the other way may cover other pixels. The minor step and the correction
// are added through a mask of e's sign, without a branch. Offsets and the
// error are 64-bit, so any line of any image is walked and written whole.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/export.h"
#include "kbrcv/pyramid.h"

namespace kbr {
namespace {

template <class T, int N>
struct LineForm {
    using Elem = T;
    static constexpr int kChannels = N;
};

template <class F>
StatusCode sampleLine(const typename F::Elem* pSrc, int srcStep, ImageSize roiSize, typename F::Elem* pDst,
                      Point pt1, Point pt2) {
    constexpr int64_t e = sizeof(typename F::Elem), pixelBytes = F::kChannels * e;
    if (pSrc == nullptr || pDst == nullptr) return StatusNullPointer;
    if (roiSize.width <= 0 || roiSize.height <= 0) return StatusBadSize;
    const int64_t w = roiSize.width, h = roiSize.height;
    if (srcStep < w * pixelBytes) return StatusBadStep;
    if (srcStep % e != 0) return StatusMisalignedStep;
    if (pt1.x < 0 || pt1.y < 0 || pt2.x < 0 || pt2.y < 0 || pt1.x >= w || pt1.y >= h || pt2.x >= w || pt2.y >= h)
        return StatusOutOfRange;

    const int64_t dx = int64_t(pt2.x) - pt1.x, dy = int64_t(pt2.y) - pt1.y;
    const int64_t xStep = dx < 0 ? -pixelBytes : pixelBytes, yStep = dy < 0 ? -int64_t(srcStep) : srcStep;
    const bool alongX = std::llabs(dx) > std::llabs(dy);
    const int64_t n = alongX ? std::llabs(dx) : std::llabs(dy), m = alongX ? std::llabs(dy) : std::llabs(dx);
    const int64_t majorStep = alongX ? xStep : yStep, minorStep = alongX ? yStep : xStep;
    const auto* base = reinterpret_cast<const uint8_t*>(pSrc);
    auto* out = reinterpret_cast<uint8_t*>(pDst);
    int64_t at = int64_t(pt1.y) * srcStep + int64_t(pt1.x) * pixelBytes;
    int64_t err = n;
    for (int64_t k = 0; k <= n; ++k) {
        std::memcpy(out + k * pixelBytes, base + at, pixelBytes);
        err -= 2 * m;
        const int64_t minor = err >> 63;  // all ones while the error is negative
        at += (minorStep & minor) + majorStep;
        err += (2 * n) & minor;
    }
    return StatusOk;
}

using Line8uC1 = LineForm<uint8_t, 1>;
using Line8uC3 = LineForm<uint8_t, 3>;
using Line16uC1 = LineForm<uint16_t, 1>;
using Line16uC3 = LineForm<uint16_t, 3>;
using Line32fC1 = LineForm<float, 1>;
using Line32fC3 = LineForm<float, 3>;

}  // namespace
}  // namespace kbr

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

// One export per line: NAME is its full name, FORM its record.
#define KBR_SAMPLE_LINE_EXPORT(NAME, FORM)                                                                     \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Elem* pSrc, int srcStep, ImageSize roiSize,              \
                                     kbr::FORM::Elem* pDst, Point pt1, Point pt2) {                            \
        return kbr::sampleLine<kbr::FORM>(pSrc, srcStep, roiSize, pDst, pt1, pt2);                             \
    }

KBR_SAMPLE_LINE_EXPORT(kbriSampleLine_8u_C1R, Line8uC1)
KBR_SAMPLE_LINE_EXPORT(kbriSampleLine_8u_C3R, Line8uC3)
KBR_SAMPLE_LINE_EXPORT(kbriSampleLine_16u_C1R, Line16uC1)
KBR_SAMPLE_LINE_EXPORT(kbriSampleLine_16u_C3R, Line16uC3)
KBR_SAMPLE_LINE_EXPORT(kbriSampleLine_32f_C1R, Line32fC1)
KBR_SAMPLE_LINE_EXPORT(kbriSampleLine_32f_C3R, Line32fC3)

#undef KBR_SAMPLE_LINE_EXPORT
