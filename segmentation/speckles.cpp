// Exported speckle marking: every 4-connected region of similar pixels
// (neighbours differing by at most the tolerance) with at most speckleArea
// pixels is overwritten with speckleValue; pixels that hold speckleValue
// belong to no region.
//
// One raster scan does it. The first pixel of a region that the scan meets
// (the region's first in raster order: an earlier one would have started
// it) grows the whole region through a stack of pixels, labelling every
// pixel it takes; the region's size then decides its speckle flag, and the
// scan writes speckleValue into each later pixel whose label is flagged.
// Growing compares only pixels at or after the scan's position, which are
// still untouched, so the result is that of finding all regions first.
//
// The buffer, from its first 64-byte boundary: the stack (wh entries of
// int32 x, y), the label plane (wh int32, rows of w labels; 0 = no region
// yet) and one flag byte per label. A pixel is labelled when it is pushed
// and only unlabelled pixels are pushed, so the stack never holds more
// than the region's pixels; the flags are written before they are read.
#include <cmath>
#include <cstdint>

#include "core/element.h"
#include "core/export.h"
#include "core/memory.h"
#include "core/rows.h"
#include "kbrcv/segmentation.h"
#include "segmentation/flood_fill.h"
#include "segmentation/speckles.h"

namespace kbr::speckle {

int64_t bufferBytes(int64_t w, int64_t h) {
    if (w > flood::kLargestBuffer / h) return flood::kTooLarge;  // w, h >= 1: 13wh alone would exceed
    const int64_t bytes = kBytesPerPixel * w * h + kAlignment;
    return bytes > flood::kLargestBuffer ? flood::kTooLarge : bytes;
}

namespace {

// The forms: pixel type, the type its differences are formed in (int32 for
// the integer types, exact; single precision for floats) and the code of
// the size query.
template <class Pixel, class Difference, PixelTypeCode Code>
struct SpeckleForm {
    using T = Pixel;
    using D = Difference;
    static constexpr PixelTypeCode pixelType = Code;

    // Ordered equality: a NaN holds no value, and a NaN speckleValue is held
    // by no pixel.
    static bool holds(T v, T speckle) { return v == speckle; }
    // |a - b| <= tolerance; false for a NaN difference or tolerance.
    static bool linked(T a, T b, D tolerance) {
        const D d = D(a) - D(b);
        if constexpr (std::is_floating_point_v<D>) return std::fabs(d) <= tolerance;
        else return (d < 0 ? -d : d) <= tolerance;
    }
};
using Speckle8u = SpeckleForm<uint8_t, int32_t, PixelType8u>;
using Speckle16u = SpeckleForm<uint16_t, int32_t, PixelType16u>;
using Speckle16s = SpeckleForm<int16_t, int32_t, PixelType16s>;
using Speckle32f = SpeckleForm<float, float, PixelType32f>;

constexpr int32_t kNoLabel = 0;
constexpr int32_t kFirstLabel = 1;

// The buffer's three arrays for a w x h ROI.
struct Work {
    int32_t* stack;   // x, y pairs
    int32_t* labels;  // rows of w
    uint8_t* flags;   // flag of label L at L - 1

    Work(uint8_t* buffer, int64_t pixels) {
        const auto skip = (kAlignment - reinterpret_cast<std::uintptr_t>(buffer) % kAlignment) % kAlignment;
        uint8_t* const base = buffer + skip;
        stack = reinterpret_cast<int32_t*>(base);
        labels = reinterpret_cast<int32_t*>(base + kStackBytesPerPixel * pixels);
        flags = base + (kStackBytesPerPixel + kLabelBytesPerPixel) * pixels;
    }
};

// Grows the region of label `label` from its first pixel (x, y) and returns
// its pixel count. Neighbours are examined right, left, above, below and
// pushed in that order, each against the value of the pixel taken off the
// stack.
template <class Form>
int64_t growRegion(typename Form::T* image, int64_t step, int64_t w, int64_t h, typename Form::T speckle,
                   typename Form::D tolerance, const Work& work, int32_t label, int32_t x, int32_t y) {
    using T = typename Form::T;
    int32_t* const stack = work.stack;
    int32_t* const labels = work.labels;
    labels[y * w + x] = label;
    stack[0] = x;
    stack[1] = y;
    int64_t top = 1, count = 1;
    while (top > 0) {
        --top;
        const int32_t cx = stack[2 * top], cy = stack[2 * top + 1];
        const T* const row = rowAt(image, cy, step);
        int32_t* const labelRow = labels + cy * w;
        const T value = loadElement(row + cx);
        auto join = [&](const T* q, int32_t* qLabel, int32_t qx, int32_t qy) {
            if (*qLabel != kNoLabel) return;
            const T qValue = loadElement(q);
            if (!Form::linked(value, qValue, tolerance) || Form::holds(qValue, speckle)) return;
            *qLabel = label;
            stack[2 * top] = qx;
            stack[2 * top + 1] = qy;
            ++top;
            ++count;
        };
        if (cx < w - 1) join(row + cx + 1, labelRow + cx + 1, cx + 1, cy);
        if (cx > 0) join(row + cx - 1, labelRow + cx - 1, cx - 1, cy);
        if (cy > 0) join(rowAt(row, -1, step) + cx, labelRow - w + cx, cx, cy - 1);
        if (cy < h - 1) join(rowAt(row, 1, step) + cx, labelRow + w + cx, cx, cy + 1);
    }
    return count;
}

template <class Form>
StatusCode markSpeckles(typename Form::T* image, int imageStep, ImageSize roiSize, typename Form::T speckleValue,
                        int speckleArea, typename Form::T neighbourTolerance, NormCode norm, uint8_t* buffer) {
    using T = typename Form::T;
    if (image == nullptr || buffer == nullptr) return StatusNullPointer;
    if (roiSize.width <= 0 || roiSize.height <= 0) return StatusBadSize;
    const int64_t w = roiSize.width, h = roiSize.height;
    if (imageStep < w * int64_t(sizeof(T))) return StatusBadStep;
    if (imageStep % int(sizeof(T)) != 0) return StatusMisalignedStep;
    if (norm != NormL1) return StatusBadNorm;
    // No size query reports the buffer of a larger ROI.
    if (bufferBytes(w, h) == flood::kTooLarge) return StatusSizeTooLarge;

    const Work work(buffer, w * h);
    zeroBytes(work.labels, kLabelBytesPerPixel * w * h);
    const typename Form::D tolerance = neighbourTolerance;
    int32_t next = kFirstLabel;
    for (int64_t y = 0; y < h; ++y) {
        T* const row = rowAt(image, y, int64_t(imageStep));
        const int32_t* const labelRow = work.labels + y * w;
        for (int64_t x = 0; x < w; ++x) {
            // Pixels holding speckleValue never get a label, so a labelled
            // pixel needs no value test.
            if (const int32_t label = labelRow[x]; label != kNoLabel) {
                if (work.flags[label - 1] != 0) storeElement(row + x, speckleValue);
                continue;
            }
            if (Form::holds(loadElement(row + x), speckleValue)) continue;
            const int64_t count = growRegion<Form>(image, imageStep, w, h, speckleValue, tolerance, work, next,
                                                   int32_t(x), int32_t(y));
            const bool speckle = count <= speckleArea;
            work.flags[next - 1] = speckle ? 1 : 0;
            if (speckle) storeElement(row + x, speckleValue);
            ++next;
        }
    }
    return StatusOk;
}

constexpr int kOneChannel = 1;

StatusCode querySize(ImageSize roiSize, PixelTypeCode pixelType, int numChannels, int* bufferSize) {
    if (bufferSize == nullptr) return StatusNullPointer;
    if (roiSize.width <= 0 || roiSize.height <= 0) return StatusBadSize;
    if (pixelType != Speckle8u::pixelType && pixelType != Speckle16u::pixelType &&
        pixelType != Speckle16s::pixelType && pixelType != Speckle32f::pixelType)
        return StatusBadPixelType;
    if (numChannels != kOneChannel) return StatusUnsupportedChannels;
    return flood::querySize<bufferBytes>(roiSize, bufferSize);
}

}  // namespace

}  // namespace kbr::speckle

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

// A marker: NAME is its full name, FORM its record.
#define KBR_SPECKLE_EXPORT(NAME, FORM)                                                                           \
    KBR_API StatusCode KBR_CALL NAME(kbr::speckle::FORM::T* image, int imageStep, ImageSize roiSize,              \
                                     kbr::speckle::FORM::T speckleValue, int speckleArea,                         \
                                     kbr::speckle::FORM::T neighbourTolerance, NormCode norm, uint8_t* buffer) {  \
        return kbr::speckle::markSpeckles<kbr::speckle::FORM>(image, imageStep, roiSize, speckleValue,            \
                                                              speckleArea, neighbourTolerance, norm, buffer);     \
    }

KBR_API StatusCode KBR_CALL kbriMarkSpecklesGetBufferSize(ImageSize roiSize, PixelTypeCode pixelType, int numChannels, int* bufferSize) { return kbr::speckle::querySize(roiSize, pixelType, numChannels, bufferSize); }
KBR_SPECKLE_EXPORT(kbriMarkSpeckles_8u_C1IR, Speckle8u)
KBR_SPECKLE_EXPORT(kbriMarkSpeckles_16u_C1IR, Speckle16u)
KBR_SPECKLE_EXPORT(kbriMarkSpeckles_16s_C1IR, Speckle16s)
KBR_SPECKLE_EXPORT(kbriMarkSpeckles_32f_C1IR, Speckle32f)
