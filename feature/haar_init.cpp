// The HaarClassifier record: its size, the plain Init for float and int32
// stages, the window size it covers, and the helpers that both Inits and
// tilting write it with.
#include <climits>
#include <cstdint>
#include <cstring>

#include "core/export.h"
#include "feature/haar_record.h"
#include "kbrcv/feature.h"

namespace kbr {

// Returns the corners in record order, so a rectangle's sum is I(c0) - I(c1) - I(c2) + I(c3).
// Example: Plain {x 2, y 3, w 4, h 5} gives (6,8), (2,8), (6,3), (2,3). The 64-bit arithmetic
// keeps x + w exact even when the result will not fit an int32.
HaarCorners haarCorners(HaarShape shape, int64_t x, int64_t y, int64_t w, int64_t h) {
    switch (shape) {
    case HaarShape::Plain: return {{x + w, x, x + w, x}, {y + h, y + h, y, y}};
    case HaarShape::TiltedTopLeft: return {{x + w - h, x - h, x + w, x}, {y + w + h, y + h, y + w, y}};
    case HaarShape::TiltedBottomLeft: return {{x, x - h, x + w, x + w - h}, {y + h, y, y + h - w, y - w}};
    }
    // Reached only for a value outside the three shapes; every corner is then zero.
    return {};
}

// Callers check this before haarWriteRect truncates each coordinate to int32.
bool haarCornersFit(const HaarCorners& c) {
    for (int k = 0; k < 4; ++k)
        if (c.x[k] < INT32_MIN || c.x[k] > INT32_MAX || c.y[k] < INT32_MIN || c.y[k] > INT32_MAX) return false;
    return true;
}

// Stores the absolute address rec + 64, which ties the record to this block's address.
void haarWriteHeader(uint8_t* rec, int32_t featureCount, int32_t rectCount, int32_t tilt) {
    haarStore<int32_t>(rec, kHaarFeatureCount, featureCount);
    haarStore<int32_t>(rec, kHaarRectCount, rectCount);
    haarStore<const uint8_t*>(rec, kHaarFeatures, rec + kHaarHeaderBytes);
    haarStore<int32_t>(rec, kHaarTilt, tilt);
}

// Rectangle records begin after all featureCount feature records, so the address needs the total
// count as well as firstRect. Example: featureCount 3 and firstRect 2 give rec + 64 + 96 + 72 =
// rec + 232.
void haarWriteFeature(uint8_t* rec, int64_t featureCount, int64_t slot, int32_t rects, int64_t firstRect,
                      const void* threshold, const void* below, const void* above, int32_t indexWord) {
    uint8_t* f = rec + kHaarHeaderBytes + kHaarFeatureBytes * slot;
    const uint8_t* r = rec + kHaarHeaderBytes + kHaarFeatureBytes * featureCount + kHaarRectBytes * firstRect;
    haarStore<int32_t>(f, kHaarFeatureRects, rects);
    haarStore<const uint8_t*>(f, kHaarFeatureRectPtr, r);
    // Copies 4 raw bytes, so the same code stores float and int32 values.
    std::memcpy(f + kHaarThreshold, threshold, 4);
    std::memcpy(f + kHaarBelow, below, 4);
    std::memcpy(f + kHaarAbove, above, 4);
    haarStore<int32_t>(f, kHaarIndexWord, indexWord);
}

// Each corner's x goes at 8k and its y at 8k + 4. The int32 casts keep the value only when
// haarCornersFit has passed.
void haarWriteRect(uint8_t* rec, int64_t featureCount, int64_t index, const HaarCorners& c, const void* weight) {
    uint8_t* r = rec + kHaarHeaderBytes + kHaarFeatureBytes * featureCount + kHaarRectBytes * index;
    for (int k = 0; k < 4; ++k) {
        haarStore<int32_t>(r, 8 * k, int32_t(c.x[k]));
        haarStore<int32_t>(r, 8 * k + 4, int32_t(c.y[k]));
    }
    std::memcpy(r + kHaarWeight, weight, 4);
}

// The scratch address is rounded up to the next multiple of 64. Example: an end address with a %
// 64 == 20 moves forward 44 bytes, and an aligned end moves 0.
void haarFinish(uint8_t* rec, int64_t featureCount, int64_t rectCount, int32_t count2, int32_t count23) {
    haarStore<int32_t>(rec, kHaarCount2, count2);
    haarStore<int32_t>(rec, kHaarCount23, count23);
    const uint8_t* end = rec + kHaarHeaderBytes + kHaarFeatureBytes * featureCount + kHaarRectBytes * rectCount;
    const auto a = reinterpret_cast<std::uintptr_t>(end);
    haarStore<const uint8_t*>(rec, kHaarScratch, end + ((64 - a % 64) % 64));
}

// A zeroed block fails the count test. A copied block fails because it still holds the addresses
// of its source block.
bool haarRecordInPlace(const uint8_t* rec, bool scratchToo) {
    const int64_t features = haarLoad<int32_t>(rec, kHaarFeatureCount);
    const int64_t rects = haarLoad<int32_t>(rec, kHaarRectCount);
    if (features <= 0 || rects <= 0) return false;
    // Compared as integers: the layout's addresses of a foreign header may
    // lie far beyond the block.
    const auto base = reinterpret_cast<std::uintptr_t>(rec);
    auto stored = [](const uint8_t* p, int64_t at) {
        return reinterpret_cast<std::uintptr_t>(haarLoad<const uint8_t*>(p, at));
    };
    const std::uintptr_t rectRecords = base + std::uintptr_t(kHaarHeaderBytes + kHaarFeatureBytes * features);
    const std::uintptr_t end = rectRecords + std::uintptr_t(kHaarRectBytes * rects);
    if (stored(rec, kHaarFeatures) != base + std::uintptr_t(kHaarHeaderBytes)) return false;
    if (scratchToo && stored(rec, kHaarScratch) != end + ((64 - end % 64) % 64)) return false;
    int64_t first = 0;
    for (int64_t k = 0; k < features; ++k) {
        const uint8_t* f = rec + kHaarHeaderBytes + kHaarFeatureBytes * k;
        const int64_t n = haarLoad<int32_t>(f, kHaarFeatureRects);
        // n is tested before it is added, so first never passes rects. Each feature's rectangle
        // pointer must follow directly after the previous feature's rectangles.
        if (n <= 0 || n > rects - first) return false;
        if (stored(f, kHaarFeatureRectPtr) != rectRecords + std::uintptr_t(kHaarRectBytes * first)) return false;
        first += n;
    }
    // The features' rectangle counts must add up exactly to the header's rectangle count.
    return first == rects;
}

// A 64-bit sum of at most INT_MAX ints cannot overflow. *total is written only on success.
bool haarRectTotal(const int* counts, int length, int64_t* total) {
    int64_t r = 0;
    for (int k = 0; k < length; ++k) {
        if (counts[k] <= 0) return false;
        r += counts[k];
    }
    *total = r;
    return true;
}

// Null is checked first, then sizes, then the int32 limit; *pRects is set whenever haarRectTotal
// succeeds.
StatusCode haarInitChecks(bool anyNull, const int* pCounts, int length, int64_t* pRects) {
    if (anyNull) return StatusNullPointer;
    if (length <= 0 || !haarRectTotal(pCounts, length, pRects)) return StatusBadSize;
    if (*pRects > INT_MAX) return StatusSizeTooLarge;
    return StatusOk;
}

namespace {

// Applies the same count checks as the Inits, so a size is reported only for counts that Init
// would accept.
StatusCode getSize(int pixelType, ImageSize roi, const int* pCounts, int length, int* pSize) {
    if (pCounts == nullptr || pSize == nullptr) return StatusNullPointer;
    int64_t rects = 0;
    if (length <= 0 || roi.width <= 0 || roi.height <= 0 || !haarRectTotal(pCounts, length, &rects))
        return StatusBadSize;
    int64_t size;
    // Example: 32s with length 2 and 5 rectangles gives 64 + 260 + 128 = 452; 32f gives 88 + 300 +
    // 512 = 900.
    if (pixelType == PixelType32s) size = 32 * int64_t(length) + 52 * rects + 128;
    else if (pixelType == PixelType32f) size = 44 * int64_t(length) + 60 * rects + 512;
    else return StatusBadPixelType;
    if (size > INT_MAX) return StatusSizeTooLarge;
    *pSize = int(size);
    return StatusOk;
}

// Storage order: the two-rectangle features, then the three-rectangle ones,
// then the rest, each group in the caller's order, their rectangles with
// them.
template <class Form>
StatusCode init(HaarClassifier* pState, const Rect* pRects, const typename Form::T* pWeights,
                const typename Form::T* pThresholds, const typename Form::T* pBelow, const typename Form::T* pAbove,
                const int* pCounts, int length) {
    uint8_t* rec = reinterpret_cast<uint8_t*>(pState);
    int64_t rects = 0;
    // Nothing is written unless every pointer is non-null and every count is positive.
    const StatusCode s = haarInitChecks(haarAnyNull(rec, pRects, pWeights, pThresholds, pBelow, pAbove, pCounts),
                                        pCounts, length, &rects);
    if (s != StatusOk) return s;
    // The header is written before the rectangles are checked. A refused rectangle returns before
    // haarFinish, so the group counts and scratch address stay unwritten.
    haarWriteHeader(rec, length, int32_t(rects), 0);
    int64_t slot = 0, rectOut = 0;
    int32_t count2 = 0, count23 = 0;
    // Makes three passes over the caller's features. Example: counts {3, 2, 4} put feature 1 in
    // slot 0 (rectangles 0–1), feature 0 in slot 1 (2–4) and feature 2 in slot 2 (5–8), giving
    // count2 1 and count23 2.
    for (int group = 0; group < 3; ++group) {
        int64_t first = 0;  // the feature's first rectangle in the caller's arrays
        for (int k = 0; k < length; ++k) {
            const int n = pCounts[k];
            const bool inGroup = group == 0 ? n == 2 : group == 1 ? n == 3 : n != 2 && n != 3;
            if (inGroup) {
                // The index word holds the caller's position times 256, with bit 0 clear to mark a
                // plain feature.
                haarWriteFeature(rec, length, slot++, n, rectOut, pThresholds + k, pBelow + k, pAbove + k,
                                 int32_t(uint32_t(k) << 8));
                for (int j = 0; j < n; ++j) {
                    const Rect r = pRects[first + j];
                    // A negative origin or an empty rectangle is refused.
                    if (r.x < 0 || r.y < 0 || r.width <= 0 || r.height <= 0) return StatusBadArgument;
                    // Corners beyond int32 would wrap to addresses before the
                    // window's origin.
                    const HaarCorners c = haarCorners(HaarShape::Plain, r.x, r.y, r.width, r.height);
                    if (!haarCornersFit(c)) return StatusBadArgument;
                    haarWriteRect(rec, length, rectOut++, c, pWeights + first + j);
                }
            }
            // first advances for every feature, whether grouped or not, so pRects and pWeights
            // stay indexed in the caller's order.
            first += n;
        }
        // Both counts are cumulative slot counts: two-rectangle features, then two- or
        // three-rectangle features.
        if (group == 0) count2 = int32_t(slot);
        if (group == 1) count23 = int32_t(slot);
    }
    haarFinish(rec, length, rects, count2, count23);
    return StatusOk;
}

// The window: the largest x of corner 2 and the largest y of corner 0 over
// every rectangle, from 0. The rectangle records are found from the layout.
StatusCode windowSize(const HaarClassifier* pState, ImageSize* pSize) {
    const uint8_t* rec = reinterpret_cast<const uint8_t*>(pState);
    if (rec == nullptr || pSize == nullptr) return StatusNullPointer;
    // The scratch address is not required here, since this function only reads rectangle corners.
    if (!haarRecordInPlace(rec, false)) return StatusBadSpec;
    const int64_t features = haarLoad<int32_t>(rec, kHaarFeatureCount);
    int64_t rects = 0;
    // Once haarRecordInPlace has passed, this total equals the header's rectangle count.
    for (int64_t k = 0; k < features; ++k)
        rects += haarLoad<int32_t>(rec + kHaarHeaderBytes + kHaarFeatureBytes * k, kHaarFeatureRects);
    const uint8_t* r = rec + kHaarHeaderBytes + kHaarFeatureBytes * features;
    int32_t w = 0, h = 0;
    for (int64_t j = 0; j < rects; ++j, r += kHaarRectBytes) {
        // Byte 16 holds corner 2's x and byte 4 holds corner 0's y; for a plain rectangle these
        // are x + w and y + h.
        const int32_t x2 = haarLoad<int32_t>(r, 16), y0 = haarLoad<int32_t>(r, 4);
        // w and h start at 0, so corners with negative coordinates never shrink the window below
        // zero.
        w = x2 > w ? x2 : w;
        h = y0 > h ? y0 : h;
    }
    *pSize = ImageSize{w, h};
    return StatusOk;
}

// The Init forms: the element type of the weights, thresholds and values.
struct HaarInit32f {
    using T = float;
};
struct HaarInit32s {
    using T = int32_t;
};

}  // namespace
}  // namespace kbr

// Forwards the exported pixel-type code and arguments unchanged to getSize.
KBR_API StatusCode KBR_CALL kbriHaarClassifierGetSize(PixelTypeCode dataType, ImageSize roiSize, const int* pNum, int length, int* pSize) { return kbr::getSize(dataType, roiSize, pNum, length, pSize); }

// Each expansion defines one exported Init whose weight, threshold and value pointers use FORM::T.
#define KBR_HAAR_INIT_EXPORT(NAME, FORM)                                                                              \
    KBR_API StatusCode KBR_CALL NAME(HaarClassifier* pState, const Rect* pFeature, const kbr::FORM::T* pWeight,      \
                                     const kbr::FORM::T* pThreshold, const kbr::FORM::T* pVal1,                      \
                                     const kbr::FORM::T* pVal2, const int* pNum, int length) {                       \
        return kbr::init<kbr::FORM>(pState, pFeature, pWeight, pThreshold, pVal1, pVal2, pNum, length);              \
    }

// Defines the float and int32 Inits; both share one template, which copies values as raw 4 bytes.
KBR_HAAR_INIT_EXPORT(kbriHaarClassifierInit_32f, HaarInit32f)
KBR_HAAR_INIT_EXPORT(kbriHaarClassifierInit_32s, HaarInit32s)

#undef KBR_HAAR_INIT_EXPORT

// The window size does not depend on the element type: one function.
KBR_API StatusCode KBR_CALL kbriGetHaarClassifierSize_32f(const HaarClassifier* pState, ImageSize* pSize) { return kbr::windowSize(pState, pSize); }
// Exports the _32s name as an alias of the _32f function, since the window size is read only from
// corner coordinates.
KBR_EXPORT_ALIAS(kbriGetHaarClassifierSize_32s, kbriGetHaarClassifierSize_32f);
