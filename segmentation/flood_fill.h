// What the flood fills and the marker labelling share: the run record of the
// segment stack and the stack itself, the work-buffer sizes, the family's
// checks, the bounding box and the result record, and the internal entries
// that the labelling and the tests call.
//
// Every fill keeps a last-in, first-out stack of runs in the caller's buffer.
// Buffers of the reported size can be too small for the stack on images of
// many short runs (combs, checkerboards), so every push is tested against
// the capacity; a run that finds no room is still taken, and the fill finds
// its neighbours later (flood_scan.h, flood_gradient.cpp).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "kbrcv/segmentation.h"

namespace kbr::flood {

// A run of taken pixels in row `row`, columns left..right, whose neighbouring
// rows are still to be scanned. The onward row is row + direction; the back
// row, row - direction, holds the run it was found from over columns
// parentLeft..parentRight (an empty range, parentLeft > parentRight, where
// it was found from none).
struct FillSegment {
    int32_t row;
    int32_t left;
    int32_t right;
    int32_t parentLeft;
    int32_t parentRight;
    int32_t direction;
};
static_assert(sizeof(FillSegment) == 24, "a segment is six int32");

// The stack in the work buffer. Entries are copied in and out, so the
// buffer needs no alignment for them; it starts on an 8-byte boundary all
// the same.
class SegmentStack {
public:
    SegmentStack(uint8_t* base, int64_t capacity) : base_(base), capacity_(capacity < 0 ? 0 : capacity) {}

    // False, with nothing written, when the stack is full.
    [[gnu::always_inline]] bool push(const FillSegment& s) {
        if (count_ == capacity_) return false;
        std::memcpy(base_ + count_ * int64_t(sizeof(FillSegment)), &s, sizeof s);
        ++count_;
        return true;
    }
    [[gnu::always_inline]] bool pop(FillSegment& s) {
        if (count_ == 0) return false;
        --count_;
        std::memcpy(&s, base_ + count_ * int64_t(sizeof(FillSegment)), sizeof s);
        return true;
    }
    int64_t capacity() const { return capacity_; }

private:
    uint8_t* base_;
    int64_t capacity_;
    int64_t count_ = 0;
};

// Bytes the stack's start may lose to its alignment.
constexpr int64_t kStackAlignmentSlack = 7;

// The stack in buffer bytes from..end - 1, from the first 8-byte boundary at
// or after buffer + from; `limit` entries at most where it is not
// kBufferCapacity. Its capacity counts the bytes behind the worst start
// (seven bytes lost to the alignment), not the actual one: the stack then
// runs full at the same push wherever the caller's buffer lies, and a call
// does the same work at every address.
inline SegmentStack stackIn(uint8_t* buffer, int64_t from, int64_t end, int64_t limit) {
    const auto first = (reinterpret_cast<std::uintptr_t>(buffer) + std::uintptr_t(from) + 7) & ~std::uintptr_t(7);
    uint8_t* const base = buffer + (first - reinterpret_cast<std::uintptr_t>(buffer));
    const int64_t bytes = end - from - kStackAlignmentSlack;
    const int64_t entries = bytes < 0 ? 0 : bytes / int64_t(sizeof(FillSegment));
    return SegmentStack(base, limit >= 0 && limit < entries ? limit : entries);
}

// No stack limit of a test: the capacity is what the buffer holds.
constexpr int64_t kBufferCapacity = -1;

// ---------------------------------------------------------------------------
// Work-buffer sizes, in 64 bits; kTooLarge where the size exceeds 2^31 - 1,
// which no size query reports.
// ---------------------------------------------------------------------------

constexpr int64_t kTooLarge = -1;
constexpr int64_t kLargestBuffer = INT32_MAX;

// The equal-value fills and the labelling: 6wh + 32.
constexpr int64_t equalBufferBytes(int64_t w, int64_t h) {
    if (w > kLargestBuffer / h) return kTooLarge;  // w and h >= 1; 6wh alone would exceed
    const int64_t bytes = 6 * w * h + 32;
    return bytes > kLargestBuffer ? kTooLarge : bytes;
}

// The gradient and range fills: (w + 2)(h + 2) + 16wh + 64.
constexpr int64_t gradBufferBytes(int64_t w, int64_t h) {
    if (w > kLargestBuffer / h) return kTooLarge;
    const int64_t bytes = (w + 2) * (h + 2) + 16 * w * h + 64;
    return bytes > kLargestBuffer ? kTooLarge : bytes;
}

// A size query: StatusNullPointer, StatusBadSize (width, then height),
// StatusSizeTooLarge; the size is written only on success.
template <auto Bytes>
StatusCode querySize(ImageSize roiSize, int* bufferSize) {
    if (bufferSize == nullptr) return StatusNullPointer;
    if (roiSize.width <= 0) return StatusBadSize;
    if (roiSize.height <= 0) return StatusBadSize;
    const int64_t bytes = Bytes(roiSize.width, roiSize.height);
    if (bytes == kTooLarge) return StatusSizeTooLarge;
    *bufferSize = int(bytes);
    return StatusOk;
}

// ---------------------------------------------------------------------------
// The family's checks
// ---------------------------------------------------------------------------

// The family's checks in their order: null pointers (image, region,
// buffer; `values` false when a value pointer of a three-channel form is
// null), then the sizes, the step against the row's bytes, the step's
// multiple of the element size (none for bytes), the seed inside the ROI.
template <class T, int Channels>
StatusCode checkFill(const T* image, const FilledRegion* region, const uint8_t* buffer, bool values, int imageStep,
                     ImageSize roiSize, Point seed) {
    if (image == nullptr || region == nullptr || buffer == nullptr || !values) return StatusNullPointer;
    if (roiSize.width <= 0 || roiSize.height <= 0) return StatusBadSize;
    if (int64_t(imageStep) < int64_t(roiSize.width) * Channels * int64_t(sizeof(T))) return StatusBadStep;
    if (imageStep % int(sizeof(T)) != 0) return StatusMisalignedStep;
    if (seed.x < 0 || seed.x >= roiSize.width || seed.y < 0 || seed.y >= roiSize.height) return StatusOutOfRange;
    return StatusOk;
}

// A ROI of two or more rows needs a buffer of Bytes(w, h); where no size
// query can report it, the caller cannot have passed it.
template <auto Bytes>
StatusCode checkBufferReported(ImageSize roiSize) {
    return roiSize.height >= 2 && Bytes(roiSize.width, roiSize.height) == kTooLarge ? StatusSizeTooLarge : StatusOk;
}

// ---------------------------------------------------------------------------
// The result
// ---------------------------------------------------------------------------

// The bounding box of the taken runs.
struct Box {
    int64_t left, right, top, bottom;
    Box(int64_t x, int64_t y) : left(x), right(x), top(y), bottom(y) {}
    void add(int64_t y, int64_t l, int64_t r) {
        if (l < left) left = l;
        if (r > right) right = r;
        if (y < top) top = y;
        if (y > bottom) bottom = y;
    }
};

// A value of the pixel type as float64, exactly. The conversion instruction
// reads a denormal float as 0 when the caller runs with denormals-are-zero,
// so those are scaled up from their significand instead (a product of two
// normal doubles, exact and normal).
template <class T>
double exactDouble(T v) {
    if constexpr (std::is_same_v<T, float>) {
        const uint32_t bits = std::bit_cast<uint32_t>(v);
        if ((bits & 0x7F800000u) == 0 && (bits & 0x007FFFFFu) != 0) {
            const double magnitude = double(int32_t(bits & 0x007FFFFFu)) * 0x1p-149;
            return bits >> 31 ? -magnitude : magnitude;
        }
    }
    return double(v);
}

template <class T, int Channels>
void writeRegion(FilledRegion* region, int64_t area, const T* fillValue, const Box& box) {
    FilledRegion r;
    r.area = double(area);
    for (int c = 0; c < 3; ++c) r.value[c] = c < Channels ? exactDouble(fillValue[c]) : 0.0;
    r.rect = Rect{int32_t(box.left), int32_t(box.top), int32_t(box.right - box.left + 1),
                  int32_t(box.bottom - box.top + 1)};
    *region = r;
}

// ---------------------------------------------------------------------------
// The exported forms: pixel type, channels, and how the fill value (and the
// deltas) arrive: by value for one channel, through a pointer to three
// values for three.
// ---------------------------------------------------------------------------

template <class Pixel, int Channels>
struct FillForm {
    using T = Pixel;
    static constexpr int channels = Channels;
    using Value = std::conditional_t<Channels == 1, Pixel, const Pixel*>;
};
using Fill8uC1 = FillForm<uint8_t, 1>;
using Fill8uC3 = FillForm<uint8_t, 3>;
using Fill16uC1 = FillForm<uint16_t, 1>;
using Fill16uC3 = FillForm<uint16_t, 3>;
using Fill32sC1 = FillForm<int32_t, 1>;
using Fill32fC1 = FillForm<float, 1>;
using Fill32fC3 = FillForm<float, 3>;

constexpr bool kCon4 = false;
constexpr bool kCon8 = true;

// The values of a by-value argument or behind a pointer.
template <class T>
const T* valuesOf(const T& v) {
    return &v;
}
template <class T>
const T* valuesOf(const T* v) {
    return v;
}

// ---------------------------------------------------------------------------
// The fills with all their checks, by pixel type, channels and connectivity;
// `stackLimit` caps the stack below what the buffer holds (the tests run
// the overflow paths with it), kBufferCapacity leaves it at the buffer's.
// Instantiated for the exported forms only.
// ---------------------------------------------------------------------------

template <class T, int Channels, bool Eight>
StatusCode fillEqual(T* image, int imageStep, ImageSize roiSize, Point seed, const T* fillValue,
                     FilledRegion* region, uint8_t* buffer, int64_t stackLimit = kBufferCapacity);

template <class T, int Channels, bool Eight>
StatusCode fillRange(T* image, int imageStep, ImageSize roiSize, Point seed, const T* fillValue,
                     const T* lowerDelta, const T* upperDelta, FilledRegion* region, uint8_t* buffer,
                     int64_t stackLimit = kBufferCapacity);

template <class T, int Channels, bool Eight>
StatusCode fillGradient(T* image, int imageStep, ImageSize roiSize, Point seed, const T* fillValue,
                        const T* lowerDelta, const T* upperDelta, FilledRegion* region, uint8_t* buffer,
                        int64_t stackLimit = kBufferCapacity);

}  // namespace kbr::flood

// An exported gradient or range fill (their signatures are alike): NAME is
// its full name, ENTRY the entry above that it calls with FORM and CON. The
// entry is instantiated explicitly, so the tests can reach it with a
// smaller stack.
#define KBR_FLOOD_DELTA_EXPORT(NAME, ENTRY, FORM, CON)                                                             \
    template StatusCode kbr::flood::ENTRY<kbr::flood::FORM::T, kbr::flood::FORM::channels, kbr::flood::CON>(        \
        kbr::flood::FORM::T*, int, ImageSize, Point, const kbr::flood::FORM::T*, const kbr::flood::FORM::T*,       \
        const kbr::flood::FORM::T*, FilledRegion*, uint8_t*, int64_t);                                             \
    KBR_API StatusCode KBR_CALL NAME(kbr::flood::FORM::T* image, int imageStep, ImageSize roiSize, Point seed,      \
                                     kbr::flood::FORM::Value fillValue, kbr::flood::FORM::Value lowerDelta,         \
                                     kbr::flood::FORM::Value upperDelta, FilledRegion* region, uint8_t* buffer) {   \
        return kbr::flood::ENTRY<kbr::flood::FORM::T, kbr::flood::FORM::channels, kbr::flood::CON>(                 \
            image, imageStep, roiSize, seed, kbr::flood::valuesOf(fillValue), kbr::flood::valuesOf(lowerDelta),     \
            kbr::flood::valuesOf(upperDelta), region, buffer);                                                      \
    }
