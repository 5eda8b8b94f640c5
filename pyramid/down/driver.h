// The row driver of the pyramid-down smoothing kernels: the window of source
// rows, the ring of row-filtered rows, the three row phases and the mirror
// at the top and bottom edges. Every kernel that smooths through the ring
// runs on it and supplies only its two passes.
//
// How a kernel plugs in:
// 1. Write a pass class with
//      using Src = ...;   the source sample type
//      using Out = ...;   the buffer (or destination) element type
//      using Ring = ...;  the ring element type (int32, float, int16)
//      explicit Pass(const PyramidDownCall<Src, Out>& call);
//          everything prepared once per call: taps, scale, limits
//      void row(const Src* row, Ring* ring, int entry, RowPhase phase);
//          filters one entering source row (or the mirror that stands for
//          it) into its ring row. `entry` is its window entry, so a kernel
//          with edge work rows finds them at call.slice().leftRows[entry]
//          and rightRows[entry]; `phase` is the phase it enters in (the
//          float any-size kernels order their sums by it).
//      void column(RingWindow<Ring> window, int y);
//          makes output row y from the k ring rows: window[r + j] holds
//          the row j below row y, window[r - j] the row j above. A pass
//          that keeps every second row only returns for the others.
// 2. Define the kernel with KBR_PYRAMID_DOWN_KERNEL(name, Pass): it packs
//    the ten arguments into a PyramidDownCall, builds the pass and runs
//    pyramidDownRows.
// The integer kernels' passes are in integer.h (columns), integer_rows.h
// and integer_halving_rows.h (rows).
#pragma once

#include <xmmintrin.h>

#include <cstdint>

#include "core/element.h"
#include "core/inline.h"
#include "kbrcv/types.h"
#include "pyramid/down/record.h"

namespace kbr {

// The phase in which a row enters the window: the first window of the call
// (Top), one row per output row after it (Steady), and, with
// SliceBorderBottom, the mirrors standing for rows below the region
// (Bottom).
enum class RowPhase { Top, Steady, Bottom };

// The arguments of one kernel call. Row offsets are formed in 64 bits, so
// legal steps of tall images do not wrap.
template <class Src, class Out>
struct PyramidDownCall {
    const Src* src;
    int32_t srcStep;  // elements
    Out* buffer;
    PyramidDownKernelRecord* record;
    int32_t rowLength;  // elements
    ImageSize roi;
    int32_t kSize;
    int32_t shift;
    int32_t flags;
    int32_t sliceIndex;

    // The record whose row arrays this call uses.
    [[gnu::always_inline]] PyramidDownKernelRecord& slice() const { return *record->sliceRecords[sliceIndex]; }
    [[gnu::always_inline]] const Src* srcRow(int64_t y) const { return src + y * srcStep; }
    [[gnu::always_inline]] Out* bufferRow(int64_t y) const { return buffer + y * rowLength; }
};

// The ring rows of the window as the column pass reads them.
template <class Ring>
struct RingWindow {
    void* const* rows;
    [[gnu::always_inline]] Ring* operator[](int i) const { return static_cast<Ring*>(rows[i]); }
};

// Runs a call: each output row y in increasing order from the window of
// source rows y - r .. y + r. A row is filtered when it enters the window (a
// row that enters again as a mirror is filtered again); moving down rotates
// the window's and the ring's pointers, never a row's contents. After the
// call the ring pointers are rotated by h - 1 steps. extraRows is taken as 0.
template <class Src, class Out, class Pass>
void pyramidDownRows(const PyramidDownCall<Src, Out>& call, Pass& pass) {
    using Ring = typename Pass::Ring;
    PyramidDownKernelRecord& slice = call.slice();
    const void** window = slice.srcRows;
    void** ring = slice.ringRows;
    const int k = call.kSize, r = k / 2, h = call.roi.height;
    const bool mirrorTop = (call.flags & SliceBorderTop) != 0;
    // Rows from `end` on stand for rows below the region, mirrored; without
    // SliceBorderBottom they are read from the caller's image.
    const int end = (call.flags & SliceBorderBottom) != 0 ? h - r : h;

    const auto enter = [&](int entry, int64_t y, RowPhase phase) {
        const Src* row = call.srcRow(y);
        window[entry] = row;
        pass.row(row, static_cast<Ring*>(ring[entry]), entry, phase);
    };

    for (int i = 0; i < k; ++i) enter(i, mirrorTop && i < r ? r - i : i - r, RowPhase::Top);
    pass.column(RingWindow<Ring>{ring}, 0);

    for (int y = 1; y < h; ++y) {
        void* oldest = ring[0];
        for (int i = 0; i + 1 < k; ++i) {
            window[i] = window[i + 1];
            ring[i] = ring[i + 1];
        }
        ring[k - 1] = oldest;
        const int64_t below = int64_t(y) + r;
        if (y < end) enter(k - 1, below, RowPhase::Steady);
        else enter(k - 1, 2 * int64_t(h - 1) - below, RowPhase::Bottom);
        pass.column(RingWindow<Ring>{ring}, y);
    }
}

// The mirrored ends of an entering row for the any-size kernels' edge rows
// (its window entry's leftRows and rightRows), 3r pixels of C channels
// each: the left one pixels r .. 1, then 0 .. 2r - 1; the right one pixels
// w - 2r .. w - 1, then w - 2 .. w - 1 - r. Pixel i of the row stands at
// left position i + r and at right position i - w + 2r, so the r end pixels
// on each side find all their neighbours there without a mirror.
template <int C, class Sample>
KBR_INLINE void fillEdgeRows(const Sample* row, int64_t width, int r, Sample* left, Sample* right) {
    const int64_t last = width - 1;
    for (int64_t p = 0; p < 3 * int64_t(r); ++p) {
        const int64_t fromLeft = p < r ? r - p : p - r;
        int64_t fromRight = width - 2 * int64_t(r) + p;
        if (fromRight > last) fromRight = 2 * last - fromRight;
        for (int c = 0; c < C; ++c) {
            left[p * C + c] = loadElement(row + fromLeft * C + c);
            right[p * C + c] = loadElement(row + fromRight * C + c);
        }
    }
}

// The halving kernels keep pixels 0, 2, 4, ... of every row: (w + 1) / 2
// of a w-pixel row.
KBR_INLINE int64_t keptPixels(int64_t width) { return (width + 1) / 2; }

// How many kept elements of a row of C-channel pixels lie below element
// `limit` of the whole row. They are a prefix of the kept elements, since
// the kept elements keep their order.
template <int C>
KBR_INLINE int64_t keptBelow(int64_t width, int64_t limit) {
    const int64_t kept = keptPixels(width);
    int64_t count = 0;
    for (int64_t c = 0; c < C; ++c) {
        // Pixel j's element c stands at 2jC + c.
        const int64_t below = limit > c ? (limit - c + 2 * C - 1) / (2 * C) : 0;
        count += below < kept ? below : kept;
    }
    return count;
}

// Moves the kept pixels of a filtered row of 32-bit elements (int32 or
// float) to its front, in place: element c of kept pixel j goes from 2jC + c
// to jC + c. Each step reads its elements before it writes, and writes only
// below what later steps read.
template <int C, class Element>
KBR_INLINE void keepEvenPixels(Element* row, int64_t width) {
    static_assert(sizeof(Element) == 4);
    const int64_t kept = keptPixels(width);
    float* const f = reinterpret_cast<float*>(row);
    int64_t j = 0;
    if constexpr (C == 1) {
        // Four kept pixels from eight elements.
        for (; 2 * j + 8 <= width; j += 4)
            _mm_storeu_ps(f + j, _mm_shuffle_ps(_mm_loadu_ps(f + 2 * j), _mm_loadu_ps(f + 2 * j + 4),
                                                _MM_SHUFFLE(2, 0, 2, 0)));
    } else {
        // A pixel and the element after it, while that element is in the row.
        for (; 2 * j * C + 4 <= C * width; ++j) _mm_storeu_ps(f + j * C, _mm_loadu_ps(f + 2 * j * C));
    }
    for (; j < kept; ++j)
        for (int c = 0; c < C; ++c) row[j * C + c] = row[2 * j * C + c];
}

// What a kernel does about halving: with Halves, its row pass keeps the
// even pixels of each filtered row at the row's front, and its column pass
// makes only the even output rows, from the kept elements, each at the
// buffer row of half its number. Every kept value is made by exactly the
// operations that make it in the whole-image kernel; only the values the
// halving drops are never made. Without Halves, nothing changes.
template <int C, bool Halves>
struct HalvingRows {
    KBR_LANE int64_t elements(int64_t width) { return int64_t(C) * (Halves ? keptPixels(width) : width); }
    template <class Element>
    KBR_LANE void keep(Element* row, int64_t width) {
        if constexpr (Halves) keepEvenPixels<C>(row, width);
    }
    KBR_LANE bool skips(int y) { return Halves && (y & 1) != 0; }
    KBR_LANE int outputRow(int y) { return Halves ? y / 2 : y; }
};

// Builds the pass from the call's arguments and runs it.
template <class Pass>
void runPyramidDown(const PyramidDownCall<typename Pass::Src, typename Pass::Out>& call) {
    Pass pass(call);
    pyramidDownRows(call, pass);
}

// A kernel of the signature of kernels.h on the pass class, for the kernel
// tables of the tiers (its name carries the pass, and with it the tier).
template <class Pass>
void pyramidDownKernel(const typename Pass::Src* src, int32_t srcStep, typename Pass::Out* buffer,
                       PyramidDownKernelRecord* record, int32_t rowLength, ImageSize roi, int32_t kSize, int32_t shift,
                       int32_t sliceBorderFlags, int32_t sliceIndex) {
    runPyramidDown<Pass>({src, srcStep, buffer, record, rowLength, roi, kSize, shift, sliceBorderFlags, sliceIndex});
}

// Defines the kernel `name` (its full name, as kernels.h declares it) on
// the pass class given after it.
#define KBR_PYRAMID_DOWN_KERNEL(name, ...)                                                                        \
    void name(const __VA_ARGS__::Src* src, int32_t srcStep, __VA_ARGS__::Out* buffer,                             \
              PyramidDownKernelRecord* record, int32_t rowLength, ImageSize roi, int32_t kSize, int32_t shift,    \
              int32_t sliceBorderFlags, int32_t sliceIndex) {                                                     \
        runPyramidDown<__VA_ARGS__>(                                                                              \
            {src, srcStep, buffer, record, rowLength, roi, kSize, shift, sliceBorderFlags, sliceIndex});         \
    }

}  // namespace kbr
