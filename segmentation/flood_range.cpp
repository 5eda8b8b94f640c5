// Exported flood fills by range: the seed's connected pixels whose every
// channel lies within fixed bounds around the seed's value.
//
// The bounds are computed once from the seed: integers exactly, then
// saturated to the pixel type (so the seed's value always lies within them),
// floats in single precision and unsaturated (a negative delta may leave the
// seed's value out; the seed is filled all the same). The fill runs the
// scan-line fill of flood_scan.h with the visited map of flood_map.h, laid
// out as the gradient fills lay it out: the fill value may itself lie within
// the bounds, so the image cannot tell filled pixels from open ones.
#include <cstdint>
#include <limits>
#include <type_traits>

#include "core/element.h"
#include "core/export.h"
#include "core/rows.h"
#include "kbrcv/segmentation.h"
#include "segmentation/flood_fill.h"
#include "segmentation/flood_map.h"
#include "segmentation/flood_pixels.h"
#include "segmentation/flood_scan.h"

namespace kbr::flood {

namespace {

// The bounds of one channel around the seed's value s.
template <class T>
void boundsAround(T s, T lowerDelta, T upperDelta, T& lo, T& hi) {
    if constexpr (std::is_floating_point_v<T>) {
        lo = s - lowerDelta;
        hi = s + upperDelta;
    } else {
        constexpr int32_t top = std::numeric_limits<T>::max();
        const int32_t l = int32_t(s) - int32_t(lowerDelta), u = int32_t(s) + int32_t(upperDelta);
        lo = T(l < 0 ? 0 : l);
        hi = T(u > top ? top : u);
    }
}

}  // namespace

template <class T, int C, bool Eight>
StatusCode fillRange(T* image, int imageStep, ImageSize roiSize, Point seed, const T* fillValue,
                     const T* lowerDelta, const T* upperDelta, FilledRegion* region, uint8_t* buffer,
                     int64_t stackLimit) {
    const bool values = fillValue != nullptr && lowerDelta != nullptr && upperDelta != nullptr;
    if (const StatusCode s = checkFill<T, C>(image, region, buffer, values, imageStep, roiSize, seed); s != StatusOk)
        return s;
    if (const StatusCode s = checkBufferReported<gradBufferBytes>(roiSize); s != StatusOk) return s;
    const T* seedPixel = rowAt(image, seed.y, imageStep) + int64_t(seed.x) * C;
    T lo[C], hi[C];
    for (int c = 0; c < C; ++c) boundsAround(loadElement(seedPixel + c), lowerDelta[c], upperDelta[c], lo[c], hi[c]);
    const WithinBounds<T, C> test(lo, hi);
    const int64_t w = roiSize.width, h = roiSize.height;
    fillAndReport<T, C, Eight, MapMarks>(image, imageStep, roiSize, seed, test, fillValue, region, buffer,
                                         VisitedMap::bytes(w, h), gradBufferBytes(w, h), stackLimit);
    return StatusOk;
}

}  // namespace kbr::flood

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

KBR_FLOOD_DELTA_EXPORT(kbriFloodFill_Range4Con_8u_C1IR, fillRange, Fill8uC1, kCon4)
KBR_FLOOD_DELTA_EXPORT(kbriFloodFill_Range4Con_8u_C3IR, fillRange, Fill8uC3, kCon4)
KBR_FLOOD_DELTA_EXPORT(kbriFloodFill_Range4Con_16u_C1IR, fillRange, Fill16uC1, kCon4)
KBR_FLOOD_DELTA_EXPORT(kbriFloodFill_Range4Con_16u_C3IR, fillRange, Fill16uC3, kCon4)
KBR_FLOOD_DELTA_EXPORT(kbriFloodFill_Range4Con_32f_C1IR, fillRange, Fill32fC1, kCon4)
KBR_FLOOD_DELTA_EXPORT(kbriFloodFill_Range4Con_32f_C3IR, fillRange, Fill32fC3, kCon4)
KBR_FLOOD_DELTA_EXPORT(kbriFloodFill_Range8Con_8u_C1IR, fillRange, Fill8uC1, kCon8)
KBR_FLOOD_DELTA_EXPORT(kbriFloodFill_Range8Con_8u_C3IR, fillRange, Fill8uC3, kCon8)
KBR_FLOOD_DELTA_EXPORT(kbriFloodFill_Range8Con_16u_C1IR, fillRange, Fill16uC1, kCon8)
KBR_FLOOD_DELTA_EXPORT(kbriFloodFill_Range8Con_16u_C3IR, fillRange, Fill16uC3, kCon8)
KBR_FLOOD_DELTA_EXPORT(kbriFloodFill_Range8Con_32f_C1IR, fillRange, Fill32fC1, kCon8)
KBR_FLOOD_DELTA_EXPORT(kbriFloodFill_Range8Con_32f_C3IR, fillRange, Fill32fC3, kCon8)

