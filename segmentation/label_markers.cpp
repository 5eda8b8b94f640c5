// Exported marker labelling: every 4- (NormL1) or 8-connected (NormInf)
// component of non-zero markers gets a label, numbered from minLabel in the
// raster order of the components' first pixels and from minLabel again
// after maxLabel.
//
// The image to be labelled first holds the marker value (the largest value
// of its type, above every label) on every marker and 0 elsewhere; a raster
// scan then fills each component from its first pixel with the equal-value
// fill (flood_fill.cpp), which turns it into labels. Pixels of labelled
// components no longer hold the marker value, so the scan passes over them.
#include <cstdint>
#include <limits>

#include <emmintrin.h>

#include "core/export.h"
#include "core/rows.h"
#include "image/arith.h"
#include "kbrcv/segmentation.h"
#include "segmentation/flood_fill.h"
#include "segmentation/flood_pixels.h"

namespace kbr::flood {

namespace {

// The forms: marker type, label type, and whether the labels go into an
// image of their own.
template <class Marker, class Label>
struct LabelForm {
    using M = Marker;
    using L = Label;
    static constexpr bool separate = !std::is_same_v<Marker, Label>;
    static constexpr L markerValue = std::numeric_limits<Label>::max();
};
using Label8u = LabelForm<uint8_t, uint8_t>;
using Label16u = LabelForm<uint16_t, uint16_t>;
using Label8u32s = LabelForm<uint8_t, int32_t>;

// In place: every non-zero marker becomes the marker value.
template <class Form>
void markersToValue(typename Form::L* image, int step, ImageSize roi) {
    if constexpr (sizeof(typename Form::L) == 1) thresholdAboveToValue_8u_C1R(image, step, image, step, roi, 0, Form::markerValue);
    else thresholdAboveToValue_16u_C1R(image, step, image, step, roi, 0, Form::markerValue);
}

// 8u markers into 32s labels: the marker value where the marker is not 0,
// else 0; 16 pixels at a time, the same as one at a time.
void markersToLabels(const uint8_t* markers, int markersStep, int32_t* labels, int labelsStep, ImageSize roi) {
    const int64_t w = roi.width;
    const __m128i value = _mm_set1_epi32(Label8u32s::markerValue), zero = _mm_setzero_si128();
    for (int64_t y = 0; y < roi.height; ++y) {
        const uint8_t* m = rowAt(markers, y, markersStep);
        int32_t* l = rowAt(labels, y, labelsStep);
        int64_t x = 0;
        for (; x + 16 <= w; x += 16) {
            const __m128i set8 = _mm_xor_si128(_mm_cmpeq_epi8(load16(m + x), zero), _mm_set1_epi8(-1));
            const __m128i lo16 = _mm_unpacklo_epi8(set8, set8), hi16 = _mm_unpackhi_epi8(set8, set8);
            const __m128i parts[4] = {_mm_unpacklo_epi16(lo16, lo16), _mm_unpackhi_epi16(lo16, lo16),
                                      _mm_unpacklo_epi16(hi16, hi16), _mm_unpackhi_epi16(hi16, hi16)};
            for (int i = 0; i < 4; ++i)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(l + x + 4 * i), _mm_and_si128(parts[i], value));
        }
        for (; x < w; ++x) storeElement(l + x, m[x] != 0 ? Label8u32s::markerValue : 0);
    }
}

// The first column >= x of the row that holds the marker value, or w; 16
// pixels at a time (a vector or several).
template <class L>
int64_t nextMarker(const L* row, int64_t x, int64_t w) {
    const L value = std::numeric_limits<L>::max();
    const EqualTo<L, 1> marker(&value);
    constexpr int lanes = kLanes<L>;
    for (; x + 16 <= w; x += 16) {
        uint32_t hit = 0;
        for (int i = 0; i < 16; i += lanes) hit |= marker.block(row + x + i) << i;
        if (hit != 0) return x + __builtin_ctz(hit);
    }
    for (; x < w; ++x)
        if (marker(row + x)) return x;
    return w;
}

template <class Form>
StatusCode labelMarkers(const typename Form::M* markers, int markersStep, typename Form::L* labels, int labelsStep,
                        ImageSize roiSize, int minLabel, int maxLabel, NormCode norm, int* labelCount,
                        uint8_t* buffer) {
    using M = typename Form::M;
    using L = typename Form::L;
    if (markers == nullptr || labels == nullptr || buffer == nullptr || labelCount == nullptr)
        return StatusNullPointer;
    if (roiSize.width <= 0 || roiSize.height <= 0) return StatusBadSize;
    const int64_t w = roiSize.width;
    if (markersStep < w * int64_t(sizeof(M))) return StatusBadStep;
    if (Form::separate && labelsStep < w * int64_t(sizeof(L))) return StatusBadStep;
    if (!Form::separate && markersStep % int(sizeof(M)) != 0) return StatusMisalignedStep;
    if (Form::separate && labelsStep % int(sizeof(L)) != 0) return StatusMisalignedStep;
    if (minLabel <= 0 || int64_t(maxLabel) >= int64_t(Form::markerValue) || minLabel > maxLabel)
        return StatusBadArgument;
    if (norm != NormInf && norm != NormL1) return StatusBadArgument;
    if (const StatusCode s = checkBufferReported<equalBufferBytes>(roiSize); s != StatusOk) return s;

    if constexpr (Form::separate) markersToLabels(markers, markersStep, labels, labelsStep, roiSize);
    else markersToValue<Form>(labels, labelsStep, roiSize);

    // One fill per component, from its first pixel in raster order. The
    // fills' own checks pass (they are the checks above); a status other
    // than success would still end the call.
    FilledRegion region;
    int64_t count = 0;
    int64_t label = minLabel;
    for (int64_t y = 0; y < roiSize.height; ++y) {
        const L* row = rowAt(labels, y, labelsStep);
        for (int64_t x = 0;; ++x) {
            x = nextMarker(row, x, w);
            if (x >= w) break;
            const L value = L(label);
            const Point seed{int32_t(x), int32_t(y)};
            const StatusCode s =
                norm == NormL1 ? fillEqual<L, 1, kCon4>(labels, labelsStep, roiSize, seed, &value, &region, buffer)
                               : fillEqual<L, 1, kCon8>(labels, labelsStep, roiSize, seed, &value, &region, buffer);
            if (s != StatusOk) return s;
            ++count;
            label = label == maxLabel ? minLabel : label + 1;
        }
    }
    *labelCount = int(count);
    return StatusOk;
}

}  // namespace

}  // namespace kbr::flood

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

// One export per line: NAME is its full name, FORM its record. In place,
// the markers become the labels.
#define KBR_LABEL_MARKERS_IN_PLACE_EXPORT(NAME, FORM)                                                           \
    KBR_API StatusCode KBR_CALL NAME(kbr::flood::FORM::M* markers, int markersStep, ImageSize roiSize,          \
                                     int minLabel, int maxLabel, NormCode norm, int* labelCount,                \
                                     uint8_t* buffer) {                                                         \
        return kbr::flood::labelMarkers<kbr::flood::FORM>(markers, markersStep, markers, markersStep, roiSize,  \
                                                          minLabel, maxLabel, norm, labelCount, buffer);        \
    }
#define KBR_LABEL_MARKERS_EXPORT(NAME, FORM)                                                                    \
    KBR_API StatusCode KBR_CALL NAME(const kbr::flood::FORM::M* markers, int markersStep,                       \
                                     kbr::flood::FORM::L* labels, int labelsStep, ImageSize roiSize,            \
                                     int minLabel, int maxLabel, NormCode norm, int* labelCount,                \
                                     uint8_t* buffer) {                                                         \
        return kbr::flood::labelMarkers<kbr::flood::FORM>(markers, markersStep, labels, labelsStep, roiSize,    \
                                                          minLabel, maxLabel, norm, labelCount, buffer);        \
    }

KBR_LABEL_MARKERS_IN_PLACE_EXPORT(kbriLabelMarkers_8u_C1IR, Label8u)
KBR_LABEL_MARKERS_IN_PLACE_EXPORT(kbriLabelMarkers_16u_C1IR, Label16u)
KBR_LABEL_MARKERS_EXPORT(kbriLabelMarkers_8u32s_C1R, Label8u32s)

#undef KBR_LABEL_MARKERS_IN_PLACE_EXPORT
#undef KBR_LABEL_MARKERS_EXPORT

// One size for the three forms: the fills' buffer.
KBR_API StatusCode KBR_CALL kbriLabelMarkersGetBufferSize_8u_C1R(ImageSize roiSize, int* bufferSize) { return kbr::flood::querySize<kbr::flood::equalBufferBytes>(roiSize, bufferSize); }
KBR_EXPORT_ALIAS(kbriLabelMarkersGetBufferSize_16u_C1R, kbriLabelMarkersGetBufferSize_8u_C1R);
KBR_EXPORT_ALIAS(kbriLabelMarkersGetBufferSize_8u32s_C1R, kbriLabelMarkersGetBufferSize_8u_C1R);
