// Tilted Haar features: the Init that builds a stage of rectangles turned
// by 45 degrees, and the tilting of chosen features of a plain stage.
//
// A tilted rectangle {x, y, w, h} has w steps along (+1, +1) and h steps
// along (-1, +1) from its top corner (x, y) (tilted about the top-left
// corner), or the mirrored form tilted about the bottom-left corner. The
// Mixed apply functions read tilted features from the tilted integral image
// one column right of the plain position, so a corner may lie one column
// left of the window (x - h >= -1) but no further, and never above it.
#include <cstdint>

#include "core/export.h"
#include "feature/haar_record.h"
#include "kbrcv/feature.h"

namespace kbr {
namespace {

// The corners a tilted rectangle may have: none left of column -1 or
// above row 0, and every one an int32.
bool allowedTilted(const HaarCorners& c) {
    if (!haarCornersFit(c)) return false;
    for (int k = 0; k < 4; ++k)
        if (c.x[k] < -1 || c.y[k] < 0) return false;
    return true;
}

// Features in the caller's order, index word position * 256 + 1, tilt
// flags 1, no groups.
template <class Form>
StatusCode tiltedInit(HaarClassifier* pState, const Rect* pRects, const typename Form::T* pWeights,
                      const typename Form::T* pThresholds, const typename Form::T* pBelow,
                      const typename Form::T* pAbove, const int* pCounts, int length) {
    uint8_t* rec = reinterpret_cast<uint8_t*>(pState);
    int64_t rects = 0;
    const StatusCode s = haarInitChecks(haarAnyNull(rec, pRects, pWeights, pThresholds, pBelow, pAbove, pCounts),
                                        pCounts, length, &rects);
    if (s != StatusOk) return s;
    haarWriteHeader(rec, length, int32_t(rects), 1);
    int64_t rect = 0;
    for (int k = 0; k < length; ++k) {
        const int n = pCounts[k];
        haarWriteFeature(rec, length, k, n, rect, pThresholds + k, pBelow + k, pAbove + k,
                         int32_t((uint32_t(k) << 8) | 1u));
        for (int j = 0; j < n; ++j, ++rect) {
            const Rect r = pRects[rect];
            if (r.x < 0 || r.y < 0 || r.width <= 0 || r.height <= 0 || int64_t(r.height) > int64_t(r.x) + 1)
                return StatusBadArgument;
            const HaarCorners c = haarCorners(HaarShape::TiltedTopLeft, r.x, r.y, r.width, r.height);
            if (!haarCornersFit(c)) return StatusBadArgument;
            haarWriteRect(rec, length, rect, c, pWeights + rect);
        }
    }
    haarFinish(rec, length, rects, 0, 0);
    return StatusOk;
}

// Tilts the features whose position (index word >> 8) has a non-zero mask
// byte. Every rectangle to tilt is checked first, so a refused call leaves
// the record as it was.
StatusCode tiltFeatures(const uint8_t* pMask, int flag, HaarClassifier* pState) {
    uint8_t* rec = reinterpret_cast<uint8_t*>(pState);
    if (rec == nullptr || pMask == nullptr) return StatusNullPointer;
    if (!haarRecordInPlace(rec, false)) return StatusBadSpec;
    if ((haarLoad<int32_t>(rec, kHaarTilt) & 1) != 0) return StatusBadArgument;
    const int64_t features = haarLoad<int32_t>(rec, kHaarFeatureCount);
    const HaarShape shape = flag != 0 ? HaarShape::TiltedTopLeft : HaarShape::TiltedBottomLeft;
    const uint8_t* rectRecords = rec + kHaarHeaderBytes + kHaarFeatureBytes * features;
    auto selected = [&](int64_t k) {
        const uint32_t position = uint32_t(haarLoad<int32_t>(rec + kHaarHeaderBytes + kHaarFeatureBytes * k,
                                                             kHaarIndexWord)) >> 8;
        return position < uint64_t(features) && pMask[position] != 0;
    };
    // Rectangle j of the record, tilted from its plain corners.
    auto tilted = [&](int64_t j) {
        const uint8_t* r = rectRecords + kHaarRectBytes * j;
        const int64_t x = haarLoad<int32_t>(r, 24), y = haarLoad<int32_t>(r, 28);
        return haarCorners(shape, x, y, haarLoad<int32_t>(r, 0) - x, haarLoad<int32_t>(r, 4) - y);
    };
    for (int pass = 0; pass < 2; ++pass) {
        int64_t rect = 0;
        for (int64_t k = 0; k < features; ++k) {
            uint8_t* f = rec + kHaarHeaderBytes + kHaarFeatureBytes * k;
            const int32_t n = haarLoad<int32_t>(f, kHaarFeatureRects);
            if (selected(k)) {
                for (int32_t j = 0; j < n; ++j) {
                    const HaarCorners c = tilted(rect + j);
                    if (pass == 0 && !allowedTilted(c)) return StatusBadArgument;
                    if (pass == 1) {
                        // The weight stays.
                        const int32_t weight = haarLoad<int32_t>(rectRecords + kHaarRectBytes * (rect + j), kHaarWeight);
                        haarWriteRect(rec, features, rect + j, c, &weight);
                    }
                }
                if (pass == 1) haarStore<int32_t>(f, kHaarIndexWord, 1);
            }
            rect += n;
        }
    }
    bool any = false;
    for (int64_t i = 0; i < features && !any; ++i) any = pMask[i] != 0;
    if (any) haarStore<int32_t>(rec, kHaarTilt, haarLoad<int32_t>(rec, kHaarTilt) | 1);
    return StatusOk;
}

// The Init forms: the element type of the weights, thresholds and values.
struct TiltedInit32f {
    using T = float;
};
struct TiltedInit32s {
    using T = int32_t;
};

}  // namespace
}  // namespace kbr

#define KBR_TILTED_HAAR_INIT_EXPORT(NAME, FORM)                                                               \
    KBR_API StatusCode KBR_CALL NAME(HaarClassifier* pState, const Rect* pFeature, const kbr::FORM::T* pWeight,  \
                                     const kbr::FORM::T* pThreshold, const kbr::FORM::T* pVal1,                  \
                                     const kbr::FORM::T* pVal2, const int* pNum, int length) {                   \
        return kbr::tiltedInit<kbr::FORM>(pState, pFeature, pWeight, pThreshold, pVal1, pVal2, pNum, length);    \
    }

KBR_TILTED_HAAR_INIT_EXPORT(kbriTiltedHaarClassifierInit_32f, TiltedInit32f)
KBR_TILTED_HAAR_INIT_EXPORT(kbriTiltedHaarClassifierInit_32s, TiltedInit32s)

#undef KBR_TILTED_HAAR_INIT_EXPORT

// The record does not depend on the element type: one call for both names,
// each its own function.
KBR_API StatusCode KBR_CALL kbriTiltHaarFeatures_32f(const uint8_t* pMask, int flag, HaarClassifier* pState) { return kbr::tiltFeatures(pMask, flag, pState); }
KBR_API StatusCode KBR_CALL kbriTiltHaarFeatures_32s(const uint8_t* pMask, int flag, HaarClassifier* pState) { return kbr::tiltFeatures(pMask, flag, pState); }
