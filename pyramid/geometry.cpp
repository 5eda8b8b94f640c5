// Pyramid level sizes and the pyramid descriptor: the up range of a level,
// the down size found by walking candidates over those ranges, the chain of
// levels down to 1x1, and the descriptor laid out in the caller's block.
//
// Everything is integer work in 64 bits around single-precision products:
// the products and n + 1 would leave 32 bits for sizes near 2^31, and the
// walk must stay short there too.
#include <xmmintrin.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cmath>
#include <cstring>

#include "core/align.h"
#include "core/element.h"
#include "core/export.h"
#include "kbrcv/pyramid.h"
#include "pyramid/pyramid.h"

namespace kbr {

namespace {

// Truncation toward zero of a float that fits 64 bits (every product and
// quotient here is below 2^35).
inline int64_t truncToInt64(float v) { return _mm_cvttss_si64(_mm_set_ss(v)); }

}  // namespace

PyramidUpRange pyramidUpRange(int64_t n, float rate) {
    // Both bounds of consecutive lengths come from one product, trunc(d * rate):
    // the upper bound of d and the lower bound of d + 1. That is what makes
    // the ranges tile.
    const int64_t upper = std::max(truncToInt64(float(n) * rate), n + 1);
    if (n == 1) return {1, upper};
    const int64_t lower = std::max(truncToInt64(float(n - 1) * rate) + 1, n + 1);
    return {lower, upper};
}

int64_t pyramidDownLength(int64_t n, float rate) {
    int64_t d = truncToInt64(float(n) / rate + 0.5f);
    if (d <= 0) d = 1;
    // The ranges tile and grow with the candidate, so the walk moves one way
    // only; the start is off by no more than the rounding of the quotient.
    for (;;) {
        const PyramidUpRange r = pyramidUpRange(d, rate);
        if (n < r.lower) --d;
        else if (n > r.upper) ++d;
        else return d;
    }
}

ImageSize pyramidDownSize(ImageSize size, float rate) {
    // The height first, as the size's checks go; the dimensions are independent.
    const int32_t height = int32_t(pyramidDownLength(size.height, rate));
    const int32_t width = int32_t(pyramidDownLength(size.width, rate));
    return ImageSize{width, height};
}

int64_t pyramidDownStepCount(ImageSize size, float rate) {
    int64_t steps = 0;
    while (size.width != 1 || size.height != 1) {
        size = pyramidDownSize(size, rate);
        ++steps;
    }
    return steps;
}

int64_t writePyramidLevelChain(ImageSize size, float rate, uint8_t* pChain) {
    int64_t steps = 0;
    storeElementAt(pChain, 0, size);
    while (size.width != 1 || size.height != 1) {
        size = pyramidDownSize(size, rate);
        ++steps;
        storeElementAt(pChain, steps * int64_t(sizeof(ImageSize)), size);
    }
    return steps;
}

namespace {

StatusCode checkRegion(ImageSize roi) {
    if (roi.height <= 0 || roi.width <= 0) return StatusBadSize;
    return StatusOk;
}

StatusCode getUpRoi(ImageSize src, ImageSize* pMin, ImageSize* pMax, float rate) {
    if (pMin == nullptr || pMax == nullptr) return StatusNullPointer;
    if (StatusCode s = checkRegion(src); s != StatusOk) return s;
    if (!isPyramidRate(rate)) return StatusBadArgument;
    const PyramidUpRange h = pyramidUpRange(src.height, rate);
    const PyramidUpRange w = pyramidUpRange(src.width, rate);
    // The lower bounds never exceed the upper ones.
    if (h.upper > INT32_MAX || w.upper > INT32_MAX) return StatusSizeTooLarge;
    *pMin = ImageSize{int32_t(w.lower), int32_t(h.lower)};
    *pMax = ImageSize{int32_t(w.upper), int32_t(h.upper)};
    return StatusOk;
}

StatusCode getDownRoi(ImageSize src, ImageSize* pDst, float rate) {
    if (pDst == nullptr) return StatusNullPointer;
    if (StatusCode s = checkRegion(src); s != StatusOk) return s;
    if (!isPyramidRate(rate)) return StatusBadArgument;
    *pDst = pyramidDownSize(src, rate);
    return StatusOk;
}

// The descriptor block: the record, then from the first 8-byte boundary at
// or after its end the sizes, image pointers and scales (room for L + 2
// entries of 8 bytes each) and the steps (L + 1 int32).
constexpr int64_t kDescriptorBytesPerLevel = 52;
constexpr int64_t kDescriptorFixedBytes = 152;
constexpr int64_t kChainBytesPerPixel = int64_t(sizeof(ImageSize));

// The sizes of the descriptor block and of the work buffer; false where one
// does not fit an int32. The buffer bound comes first: it is the cheap one,
// and it also bounds the number of levels.
bool descriptorSizes(int level, ImageSize roi, float rate, int64_t* block, int64_t* buffer) {
    *buffer = kChainBytesPerPixel * std::max<int64_t>(roi.width, roi.height);
    if (*buffer > INT32_MAX) return false;
    const int64_t last = std::min<int64_t>(level, pyramidDownStepCount(roi, rate));
    *block = kDescriptorBytesPerLevel * last + kDescriptorFixedBytes;
    return *block <= INT32_MAX;
}

StatusCode getSize(int* pPyrSize, int* pBufSize, int level, ImageSize roi, float rate) {
    if (pPyrSize == nullptr || pBufSize == nullptr) return StatusNullPointer;
    if (StatusCode s = checkRegion(roi); s != StatusOk) return s;
    if (level <= 0) return StatusBadArgument;
    if (!isPyramidRate(rate)) return StatusBadArgument;
    int64_t block = 0, buffer = 0;
    if (!descriptorSizes(level, roi, rate, &block, &buffer)) return StatusSizeTooLarge;
    *pBufSize = int(buffer);
    *pPyrSize = int(block);
    return StatusOk;
}

StatusCode init(PyramidDescriptor** ppPyr, int level, ImageSize roi, float rate, uint8_t* pPyrBuf,
                uint8_t* pBuffer) {
    if (ppPyr == nullptr || pPyrBuf == nullptr || pBuffer == nullptr) return StatusNullPointer;
    if (StatusCode s = checkRegion(roi); s != StatusOk) return s;
    if (!isPyramidRate(rate)) return StatusBadArgument;
    if (level <= 0) return StatusBadArgument;
    // A region whose sizes the size query cannot report has no block and
    // buffer of the reported sizes.
    int64_t block = 0, buffer = 0;
    if (!descriptorSizes(level, roi, rate, &block, &buffer)) return StatusSizeTooLarge;

    const int64_t steps = writePyramidLevelChain(roi, rate, pBuffer);
    const int32_t last = int32_t(std::min<int64_t>(level, steps));
    const std::size_t slots = std::size_t(last) + 2;

    // The arrays sit on an 8-byte boundary: typed stores are fine there.
    auto* sizes = alignUp<ImageSize>(pPyrBuf, sizeof(PyramidDescriptor), 8);
    auto* images = reinterpret_cast<void**>(sizes + slots);
    auto* scales = reinterpret_cast<double*>(images + slots);
    auto* steps32 = reinterpret_cast<int32_t*>(scales + slots);

    const double q = 1.0 / double(rate);
    double scale = 1.0;
    for (int32_t i = 0; i <= last; ++i) {
        sizes[i] = loadElementAt<ImageSize>(pBuffer, int64_t(i) * kChainBytesPerPixel);
        images[i] = nullptr;
        scales[i] = scale;
        steps32[i] = 0;
        scale *= q;
    }
    // The record itself may start at any byte. Its fields alone are written:
    // the C record's tail padding is no part of the descriptor.
    const auto field = [&](std::size_t offset, const auto& v) { std::memcpy(pPyrBuf + offset, &v, sizeof v); };
    void* const noState = nullptr;
    field(offsetof(PyramidDescriptor, levelImages), images);
    field(offsetof(PyramidDescriptor, levelSizes), sizes);
    field(offsetof(PyramidDescriptor, levelScales), scales);
    field(offsetof(PyramidDescriptor, levelSteps), steps32);
    field(offsetof(PyramidDescriptor, layerState), noState);
    field(offsetof(PyramidDescriptor, lastLevel), last);
    *ppPyr = reinterpret_cast<PyramidDescriptor*>(pPyrBuf);
    return StatusOk;
}

}  // namespace
}  // namespace kbr

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

KBR_API StatusCode KBR_CALL kbriGetPyramidUpROI(ImageSize srcRoi, ImageSize* pDstRoiMin, ImageSize* pDstRoiMax, float rate) { return kbr::getUpRoi(srcRoi, pDstRoiMin, pDstRoiMax, rate); }
KBR_API StatusCode KBR_CALL kbriGetPyramidDownROI(ImageSize srcRoi, ImageSize* pDstRoi, float rate) { return kbr::getDownRoi(srcRoi, pDstRoi, rate); }
KBR_API StatusCode KBR_CALL kbriPyramidGetSize(int* pPyrSize, int* pBufSize, int level, ImageSize roi, float rate) { return kbr::getSize(pPyrSize, pBufSize, level, roi, rate); }
KBR_API StatusCode KBR_CALL kbriPyramidInit(PyramidDescriptor** ppPyr, int level, ImageSize roi, float rate, uint8_t* pPyrBuf, uint8_t* pBuffer) { return kbr::init(ppPyr, level, roi, rate, pPyrBuf, pBuffer); }
