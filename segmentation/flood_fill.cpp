// Exported flood fills by equal value and the two work-buffer size queries
// of the flood-fill family.
//
// The fill takes the 4- (8-)connected pixels equal to the seed's value with
// the scan-line fill of flood_scan.h. A taken pixel holds the fill value,
// which differs from the seed value (a seed that already holds it returns
// at once), so the image itself tells which pixels are left; the buffer
// holds a bit per pixel for the rescan after a full stack, and the stack.
#include <cstdint>

#include "core/element.h"
#include "core/export.h"
#include "core/rows.h"
#include "kbrcv/segmentation.h"
#include "segmentation/flood_fill.h"
#include "segmentation/flood_pixels.h"
#include "segmentation/flood_scan.h"

namespace kbr::flood {

template <class T, int C, bool Eight>
StatusCode fillEqual(T* image, int imageStep, ImageSize roiSize, Point seed, const T* fillValue,
                     FilledRegion* region, uint8_t* buffer, int64_t stackLimit) {
    if (const StatusCode s = checkFill<T, C>(image, region, buffer, fillValue != nullptr, imageStep, roiSize, seed);
        s != StatusOk)
        return s;
    if (const StatusCode s = checkBufferReported<equalBufferBytes>(roiSize); s != StatusOk) return s;
    const T* seedPixel = rowAt(image, seed.y, imageStep) + int64_t(seed.x) * C;
    T seedValue[C];
    for (int c = 0; c < C; ++c) seedValue[c] = loadElement(seedPixel + c);
    const EqualTo<T, C> test(seedValue);
    // Nothing to do, and nothing is written: the region already holds the
    // fill value.
    if (test(fillValue)) return StatusOk;
    const int64_t w = roiSize.width, h = roiSize.height;
    fillAndReport<T, C, Eight, BitMarks>(image, imageStep, roiSize, seed, test, fillValue, region, buffer,
                                         BitMarks::bytes(w, h), equalBufferBytes(w, h), stackLimit);
    return StatusOk;
}

}  // namespace kbr::flood

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

KBR_API StatusCode KBR_CALL kbriFloodFillGetSize(ImageSize roiSize, int* bufferSize) { return kbr::flood::querySize<kbr::flood::equalBufferBytes>(roiSize, bufferSize); }
KBR_API StatusCode KBR_CALL kbriFloodFillGetSize_Grad(ImageSize roiSize, int* bufferSize) { return kbr::flood::querySize<kbr::flood::gradBufferBytes>(roiSize, bufferSize); }

// Each export takes the full name it defines; the entry is instantiated
// explicitly, so the labelling and the tests can reach it.
#define KBR_FLOOD_EQUAL_EXPORT(NAME, FORM, CON)                                                                  \
    template StatusCode kbr::flood::fillEqual<kbr::flood::FORM::T, kbr::flood::FORM::channels, kbr::flood::CON>( \
        kbr::flood::FORM::T*, int, ImageSize, Point, const kbr::flood::FORM::T*, FilledRegion*, uint8_t*, int64_t); \
    KBR_API StatusCode KBR_CALL NAME(kbr::flood::FORM::T* image, int imageStep, ImageSize roiSize, Point seed,    \
                                     kbr::flood::FORM::Value fillValue, FilledRegion* region, uint8_t* buffer) {  \
        return kbr::flood::fillEqual<kbr::flood::FORM::T, kbr::flood::FORM::channels, kbr::flood::CON>(           \
            image, imageStep, roiSize, seed, kbr::flood::valuesOf(fillValue), region, buffer);                    \
    }

KBR_FLOOD_EQUAL_EXPORT(kbriFloodFill_4Con_8u_C1IR, Fill8uC1, kCon4)
KBR_FLOOD_EQUAL_EXPORT(kbriFloodFill_4Con_8u_C3IR, Fill8uC3, kCon4)
KBR_FLOOD_EQUAL_EXPORT(kbriFloodFill_4Con_16u_C1IR, Fill16uC1, kCon4)
KBR_FLOOD_EQUAL_EXPORT(kbriFloodFill_4Con_16u_C3IR, Fill16uC3, kCon4)
KBR_FLOOD_EQUAL_EXPORT(kbriFloodFill_4Con_32s_C1IR, Fill32sC1, kCon4)
KBR_FLOOD_EQUAL_EXPORT(kbriFloodFill_4Con_32f_C1IR, Fill32fC1, kCon4)
KBR_FLOOD_EQUAL_EXPORT(kbriFloodFill_4Con_32f_C3IR, Fill32fC3, kCon4)
KBR_FLOOD_EQUAL_EXPORT(kbriFloodFill_8Con_8u_C1IR, Fill8uC1, kCon8)
KBR_FLOOD_EQUAL_EXPORT(kbriFloodFill_8Con_8u_C3IR, Fill8uC3, kCon8)
KBR_FLOOD_EQUAL_EXPORT(kbriFloodFill_8Con_16u_C1IR, Fill16uC1, kCon8)
KBR_FLOOD_EQUAL_EXPORT(kbriFloodFill_8Con_16u_C3IR, Fill16uC3, kCon8)
KBR_FLOOD_EQUAL_EXPORT(kbriFloodFill_8Con_32s_C1IR, Fill32sC1, kCon8)
KBR_FLOOD_EQUAL_EXPORT(kbriFloodFill_8Con_32f_C1IR, Fill32fC1, kCon8)
KBR_FLOOD_EQUAL_EXPORT(kbriFloodFill_8Con_32f_C3IR, Fill32fC3, kCon8)

#undef KBR_FLOOD_EQUAL_EXPORT
