// Exported watersheds of 8-bit images, into 8-bit or 16-bit labels: the
// work-buffer sizes, the argument checks, and the choice between the
// priority flood and the distance flood with its boundary marking.
#include <climits>
#include <cstdint>
#include <limits>

#include "core/export.h"
#include "kbrcv/segmentation.h"
#include "segmentation/watershed.h"

namespace kbr {
namespace {

// One form: the label type and its engines.
template <class L, auto PriorityFlood, auto DistanceFlood, auto MarkBoundaries>
struct WatershedForm {
    using Label = L;
    static constexpr int labelBytes = int(sizeof(L));
    static constexpr Label boundary = std::numeric_limits<L>::max();
    static constexpr auto priorityFlood = PriorityFlood;
    static constexpr auto distanceFlood = DistanceFlood;
    static constexpr auto markBoundaries = MarkBoundaries;
};

using Labels8u = WatershedForm<uint8_t, priorityFlood_8u_C1IR, floodByDistance_8u_C1IR, markLabelBoundaries_8u_C1IR>;
using Labels16u =
    WatershedForm<uint16_t, priorityFlood_8u16u_C1IR, floodByDistance_8u16u_C1IR, markLabelBoundaries_16u_C1IR>;

constexpr int kBoundaryBits = SegmentMarkBoundary4 | SegmentMarkBoundary8;

// The size query; a size beyond the int output is refused rather than wrapped.
template <class Form>
StatusCode bufferSize(ImageSize roi, int* pSize) {
    if (pSize == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    const int64_t size = watershedBufferSize(roi.width, roi.height, Form::labelBytes);
    if (size > INT_MAX) return StatusSizeTooLarge;
    *pSize = int(size);
    return StatusOk;
}

// The mode bits: the priority bit decides, and each mode accepts its norms.
enum class Mode { Priority, Distance, Refused };
Mode modeOf(NormCode norm, int flags) {
    if (flags & SegmentPriorityFlood) return norm == NormInf || norm == NormL1 ? Mode::Priority : Mode::Refused;
    if (flags & SegmentDistanceFlood) return norm >= NormInf && norm <= NormEikonal ? Mode::Distance : Mode::Refused;
    return Mode::Refused;
}

template <class Form>
StatusCode watershed(const uint8_t* pSrc, int srcStep, typename Form::Label* pMarker, int markerStep, ImageSize roi,
                     NormCode norm, int flags, uint8_t* pBuffer) {
    if (pSrc == nullptr || pMarker == nullptr || pBuffer == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    if (srcStep < roi.width) return StatusBadStep;
    if (markerStep < int64_t(roi.width) * Form::labelBytes) return StatusBadStep;
    if (markerStep % Form::labelBytes != 0) return StatusMisalignedStep;
    const Mode mode = modeOf(norm, flags);
    if (mode == Mode::Refused) return StatusBadArgument;
    // No size query reports a buffer for such a ROI, and the engines index
    // it in 32 bits.
    if (watershedBufferSize(roi.width, roi.height, Form::labelBytes) > INT_MAX) return StatusSizeTooLarge;

    if (mode == Mode::Priority)
        return Form::priorityFlood(pSrc, srcStep, pMarker, markerStep, roi, norm, flags, pBuffer);
    const DistanceFloodWork work = carveDistanceFloodWork(pBuffer, roi.width, roi.height);
    Form::distanceFlood(pSrc, srcStep, pMarker, markerStep, roi, norm, work);
    // With both boundary bits the four-neighbour rule wins.
    if (flags & kBoundaryBits)
        Form::markBoundaries(pMarker, markerStep, work.keys, int(4 * work.W), roi, Form::boundary,
                             (flags & SegmentMarkBoundary4) != 0 ? 1 : 0);
    return StatusOk;
}

}  // namespace
}  // namespace kbr

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

// One export per line: NAME is its full name, FORM its record.
#define KBR_WATERSHED_SIZE_EXPORT(NAME, FORM)                                                                   \
    KBR_API StatusCode KBR_CALL NAME(ImageSize roiSize, int* pBufferSize) {                                     \
        return kbr::bufferSize<kbr::FORM>(roiSize, pBufferSize);                                                \
    }
#define KBR_WATERSHED_EXPORT(NAME, FORM)                                                                        \
    KBR_API StatusCode KBR_CALL NAME(const uint8_t* pSrc, int srcStep, kbr::FORM::Label* pMarker, int markerStep, \
                                     ImageSize roiSize, NormCode norm, SegmentFlags flags, uint8_t* pBuffer) {  \
        return kbr::watershed<kbr::FORM>(pSrc, srcStep, pMarker, markerStep, roiSize, norm, flags, pBuffer);    \
    }

KBR_WATERSHED_SIZE_EXPORT(kbriSegmentWatershedGetBufferSize_8u16u_C1R, Labels16u)
KBR_WATERSHED_SIZE_EXPORT(kbriSegmentWatershedGetBufferSize_8u_C1R, Labels8u)
KBR_WATERSHED_EXPORT(kbriSegmentWatershed_8u16u_C1IR, Labels16u)
KBR_WATERSHED_EXPORT(kbriSegmentWatershed_8u_C1IR, Labels8u)

#undef KBR_WATERSHED_SIZE_EXPORT
#undef KBR_WATERSHED_EXPORT
