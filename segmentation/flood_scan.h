// The scan-line fill of the equal-value and range fills, over a segment
// stack of bounded capacity.
//
// A run of pixels that pass the fill's test is taken (written with the fill
// value, marked, counted) the moment it is found and pushed for its
// neighbouring rows to be scanned. The order is fixed: the seed run; then,
// for each segment taken off the stack, its onward row left to right, then
// its back row left of the parent range and right of it. Runs may reach
// beyond the scanned columns on either side.
//
// A run that finds the stack full is taken but not pushed. When the stack is
// empty, a rescan looks, row by row over the rows reached, for open pixels
// next to taken ones (4- or 8-adjacent as the form) and fills on from them,
// until a rescan takes nothing. So the fill always covers the whole region,
// whatever the buffer holds; only the time grows where the stack runs full.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <emmintrin.h>

#include "core/rows.h"
#include "kbrcv/segmentation.h"
#include "segmentation/flood_fill.h"
#include "segmentation/flood_map.h"
#include "segmentation/flood_pixels.h"

namespace kbr::flood {

// ---------------------------------------------------------------------------
// Marks of the taken pixels
// ---------------------------------------------------------------------------
// A marks type says whether a pixel is still open (beside the fill's test),
// records taken runs, and gives the rescan the marks of 64 pixels of a row
// as a word (bit j: column 64k + j). The rows it has made ready form one
// interval, top..bottom; rows outside it hold no marks.

// One bit per pixel, rows of ceil(w / 8) bytes, for the equal-value fills.
// Their image tells open pixels from taken ones (a taken pixel holds the fill
// value, which never equals the seed value), so the bits serve the rescan
// alone: a pixel that held the fill value before the call is not the
// region's, and only the bits tell it from a taken one.
class BitMarks {
public:
    // Eight bytes behind the last row let a run's bits be set a word at a
    // time.
    static int64_t bytes(int64_t w, int64_t h) { return (w + 7) / 8 * h + 8; }

    BitMarks(uint8_t* base, int64_t w, int64_t first)
        : base_(base), stride_((w + 7) / 8), w_(w), top_(first + 1), bottom_(first) {
        ready(first);
    }

    bool open(int64_t, int64_t) const { return true; }
    template <int Lanes>
    uint32_t openBlock(int64_t, int64_t) const {
        return (uint32_t(1) << Lanes) - 1;
    }
    void prepareScan(int64_t) {}

    // Sets bits l..r of row y, a 64-bit word at a time from the byte that
    // holds bit l (the bits of the bytes beyond are or-ed with 0).
    [[gnu::always_inline]] void take(int64_t y, int64_t l, int64_t r) {
        if (y < top_ || y > bottom_) ready(y);
        uint8_t* p = base_ + y * stride_ + (l >> 3);
        int64_t first = l & 7, n = r - l + 1;
        for (; first + n > 64; p += 8, n -= 64 - first, first = 0) orWord(p, ~uint64_t(0) << first);
        orWord(p, (n == 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1) << first);
    }

    uint64_t word(int64_t y, int64_t k) const {
        const int64_t n = std::min<int64_t>(8, stride_ - 8 * k);
        uint64_t v = 0;
        std::memcpy(&v, base_ + y * stride_ + 8 * k, std::size_t(n));  // byte i: bits 8i..8i+7
        const int64_t valid = w_ - 64 * k;
        return valid >= 64 ? v : v & ((uint64_t(1) << valid) - 1);
    }
    int64_t top() const { return top_; }
    int64_t bottom() const { return bottom_; }

private:
    [[gnu::always_inline]] static void orWord(uint8_t* p, uint64_t bits) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        v |= bits;
        std::memcpy(p, &v, 8);
    }
    [[gnu::noinline]] void ready(int64_t y) {
        while (y < top_) std::memset(base_ + --top_ * stride_, 0, std::size_t(stride_));
        while (y > bottom_) std::memset(base_ + ++bottom_ * stride_, 0, std::size_t(stride_));
    }

    uint8_t* base_;
    int64_t stride_, w_;
    int64_t top_, bottom_;
};

// The visited map (flood_map.h) for the range fills: their fill value may
// pass their test, so a pixel is open only while its map byte is.
class MapMarks {
public:
    MapMarks(uint8_t* base, int64_t w, int64_t first) : map_(base, w, first), w_(w) {}

    bool open(int64_t y, int64_t x) const { return map_.row(y)[x] == VisitedMap::kOpen; }
    // Lanes bytes from column x.
    template <int Lanes>
    uint32_t openBlock(int64_t y, int64_t x) const {
        return openBytes<Lanes>(map_.row(y) + x);
    }
    void prepareScan(int64_t y) { map_.touch(y); }
    void take(int64_t y, int64_t l, int64_t r) {
        map_.touch(y);
        std::memset(map_.row(y) + l, VisitedMap::kTaken, std::size_t(r - l + 1));
    }

    uint64_t word(int64_t y, int64_t k) const {
        const uint8_t* p = map_.row(y) + 64 * k;
        const int64_t valid = std::min<int64_t>(64, w_ - 64 * k);
        const __m128i taken = _mm_set1_epi8(char(VisitedMap::kTaken));
        uint64_t v = 0;
        int64_t j = 0;
        for (; j + 16 <= valid; j += 16) v |= uint64_t(maskOf16(_mm_cmpeq_epi8(load16(p + j), taken))) << j;
        for (; j < valid; ++j) v |= uint64_t(p[j] == VisitedMap::kTaken) << j;
        return v;
    }
    int64_t top() const { return map_.top(); }
    int64_t bottom() const { return map_.bottom(); }

private:
    VisitedMap map_;
    int64_t w_;
};

// A one-row ROI: the seed run is the whole region, and the buffer is not
// touched.
class NoMarks {
public:
    bool open(int64_t, int64_t) const { return true; }
    template <int Lanes>
    uint32_t openBlock(int64_t, int64_t) const {
        return (uint32_t(1) << Lanes) - 1;
    }
    void prepareScan(int64_t) {}
    void take(int64_t, int64_t, int64_t) {}
    uint64_t word(int64_t, int64_t) const { return 0; }
    int64_t top() const { return 0; }
    int64_t bottom() const { return 0; }
};

// The first column >= x of row y that is not marked and has a marked
// 4-neighbour (8-neighbour), or w when there is none. Rows outside the ready
// interval hold no marks; y may lie next to it.
template <bool Eight, class Marks>
int64_t nextTouching(const Marks& m, int64_t y, int64_t x, int64_t w) {
    const int64_t words = (w + 63) / 64;
    auto ready = [&](int64_t row) { return row >= m.top() && row <= m.bottom(); };
    const bool self = ready(y), up = ready(y - 1), down = ready(y + 1);
    auto mid = [&](int64_t k) { return self && k >= 0 && k < words ? m.word(y, k) : 0; };
    auto vertical = [&](int64_t k) {
        if (k < 0 || k >= words) return uint64_t(0);
        return (up ? m.word(y - 1, k) : 0) | (down ? m.word(y + 1, k) : 0);
    };
    int64_t k = x / 64;
    uint64_t midPrev = mid(k - 1), midCur = mid(k), vertPrev = vertical(k - 1), vertCur = vertical(k);
    for (; k < words; ++k) {
        const uint64_t midNext = mid(k + 1), vertNext = vertical(k + 1);
        uint64_t near;
        if constexpr (Eight) {
            const uint64_t prev = vertPrev | midPrev, cur = vertCur | midCur, next = vertNext | midNext;
            near = cur | (cur << 1) | (prev >> 63) | (cur >> 1) | (next << 63);
        } else {
            near = vertCur | (midCur << 1) | (midPrev >> 63) | (midCur >> 1) | (midNext << 63);
        }
        uint64_t candidates = near & ~midCur;
        const int64_t valid = w - 64 * k;
        if (valid < 64) candidates &= (uint64_t(1) << valid) - 1;
        if (x > 64 * k) candidates &= ~uint64_t(0) << (x - 64 * k);
        if (candidates != 0) return 64 * k + __builtin_ctzll(candidates);
        midPrev = midCur, midCur = midNext, vertPrev = vertCur, vertCur = vertNext;
    }
    return w;
}

// ---------------------------------------------------------------------------
// The fill
// ---------------------------------------------------------------------------

// T pixels of C channels; Test decides whether a pixel may join (alone or
// a block at a time); Marks records the taken ones.
template <class T, int C, class Test, class Marks, bool Eight>
class ScanLineFill {
public:
    ScanLineFill(T* image, int64_t step, int64_t w, int64_t h, const Test& test, const T* fillValue, Marks& marks,
                 SegmentStack& stack, int64_t seedX, int64_t seedY)
        : image_(image), step_(step), w_(w), h_(h), test_(test), write_(fillValue), marks_(marks), stack_(stack),
          sx_(seedX), sy_(seedY), box_(seedX, seedY) {}

    // Takes the seed whatever it holds, then the region around it.
    void run() {
        const int64_t sx = sx_, sy = sy_;
        const int64_t l = extendLeft(sy, sx), r = openEnd(sy, sx + 1) - 1;
        if (h_ == 1) {
            take(sy, l, r);
            return;
        }
        found(sy, l, r, freshSegment(sy, l, r));
        drain();
        while (dropped_) {
            dropped_ = false;
            rescan();
        }
    }

    int64_t area() const { return area_; }
    const Box& box() const { return box_; }

private:
    [[gnu::always_inline]] T* pixel(int64_t y, int64_t x) const { return rowAt(image_, y, step_) + x * C; }
    [[gnu::always_inline]] bool open(int64_t y, int64_t x) const { return marks_.open(y, x) && test_(pixel(y, x)); }
    // Pixels x..x + kBlock - 1 as bits.
    static constexpr int kBlock = kLanes<T>;
    static constexpr uint32_t kFullBlock = (uint32_t(1) << kBlock) - 1;
    [[gnu::always_inline]] uint32_t openBlock(int64_t y, int64_t x) const {
        return marks_.template openBlock<kBlock>(y, x) & test_.block(pixel(y, x));
    }

    // The first open column in x..end - 1, or end. A block at a time
    // wherever it lies inside the row, short ranges too (the pixels beyond
    // the range are read, not used).
    [[gnu::always_inline]] int64_t nextOpen(int64_t y, int64_t x, int64_t end) const {
        for (; x < end && x + kBlock <= w_; x += kBlock) {
            uint32_t m = openBlock(y, x);
            if (end - x < kBlock) m &= (uint32_t(1) << (end - x)) - 1;
            if (m != 0) return x + __builtin_ctz(m);
        }
        for (; x < end; ++x)
            if (open(y, x)) return x;
        return end;
    }
    // The first column >= x that is not open, or w.
    [[gnu::always_inline]] int64_t openEnd(int64_t y, int64_t x) const {
        for (; x + kBlock <= w_; x += kBlock)
            if (const uint32_t m = openBlock(y, x); m != kFullBlock) return x + __builtin_ctz(~m);
        while (x < w_ && open(y, x)) ++x;
        return x;
    }
    // The left end of the open run that ends at x.
    [[gnu::always_inline]] int64_t extendLeft(int64_t y, int64_t x) const {
        for (; x >= kBlock; x -= kBlock)
            if (const uint32_t closed = ~openBlock(y, x - kBlock) & kFullBlock)
                return x - kBlock + (32 - __builtin_clz(closed));
        while (x > 0 && open(y, x - 1)) --x;
        return x;
    }

    // A run found from no other: its back row and onward row are scanned
    // whole, and the direction keeps the back row inside the ROI.
    FillSegment freshSegment(int64_t y, int64_t l, int64_t r) const {
        return FillSegment{int32_t(y), int32_t(l), int32_t(r), int32_t(r + 1), int32_t(r), y == h_ - 1 ? 1 : -1};
    }

    [[gnu::always_inline]] void take(int64_t y, int64_t l, int64_t r) {
        write_(pixel(y, l), r - l + 1);
        marks_.take(y, l, r);
        area_ += r - l + 1;
        box_.add(y, l, r);
    }
    [[gnu::always_inline]] void found(int64_t y, int64_t l, int64_t r, const FillSegment& s) {
        take(y, l, r);
        if (!stack_.push(s)) dropped_ = true;
    }

    // Row y from column a to b: every run found is taken and pushed with the
    // parent range pl..pr and the direction.
    [[gnu::always_inline]] void scan(int64_t y, int64_t a, int64_t b, int64_t pl, int64_t pr, int32_t direction) {
        for (int64_t x = a; x <= b;) {
            x = nextOpen(y, x, b + 1);
            if (x > b) return;
            // Left of a later start lies a pixel this scan found closed.
            const int64_t l = x == a ? extendLeft(y, x) : x;
            const int64_t r = openEnd(y, x + 1) - 1;
            found(y, l, r, FillSegment{int32_t(y), int32_t(l), int32_t(r), int32_t(pl), int32_t(pr), direction});
            x = r + 2;  // column r + 1 is closed or outside
        }
    }

    // Each segment's three scans, in one loop: the onward row, then the back
    // row left of the parent range and right of it.
    void drain() {
        struct Span {
            int64_t y, a, b;
            int32_t direction;
        };
        FillSegment s;
        while (stack_.pop(s)) {
            const int64_t l = s.left, r = s.right;
            const int64_t a = Eight ? std::max<int64_t>(l - 1, 0) : l;
            const int64_t b = Eight ? std::min<int64_t>(r + 1, w_ - 1) : r;
            const int64_t onward = int64_t(s.row) + s.direction, back = int64_t(s.row) - s.direction;
            Span spans[3];
            int n = 0;
            if (onward >= 0 && onward < h_) {
                marks_.prepareScan(onward);
                spans[n++] = Span{onward, a, b, s.direction};
            }
            marks_.prepareScan(back);
            spans[n++] = Span{back, a, int64_t(s.parentLeft) - 1, -s.direction};
            spans[n++] = Span{back, int64_t(s.parentRight) + 1, b, -s.direction};
            for (int i = 0; i < n; ++i) scan(spans[i].y, spans[i].a, spans[i].b, l, r, spans[i].direction);
        }
    }

    // Open pixels next to taken ones, row by row over the rows reached and
    // the row beyond each end; each starts a run that is filled on from.
    // Rows reached below grow during the pass and are scanned too; what the
    // pass leaves behind above, or a run dropped again, is left to the next
    // pass.
    void rescan() {
        for (int64_t y = std::max<int64_t>(marks_.top() - 1, 0); y <= std::min(marks_.bottom() + 1, h_ - 1); ++y)
            for (int64_t x = 0;;) {
                x = nextTouching<Eight>(marks_, y, x, w_);
                if (x >= w_) break;
                marks_.prepareScan(y);
                if (!open(y, x)) {
                    ++x;
                    continue;
                }
                const int64_t l = extendLeft(y, x), r = openEnd(y, x + 1) - 1;
                found(y, l, r, freshSegment(y, l, r));
                drain();
                x = r + 2;
            }
    }

    T* image_;
    int64_t step_, w_, h_;
    const Test& test_;
    const RunWriter<T, C> write_;
    Marks& marks_;
    SegmentStack& stack_;
    int64_t sx_, sy_;
    int64_t area_ = 0;
    Box box_;
    bool dropped_ = false;
};

// Runs the fill of one call and writes the region. A ROI of two or more rows
// keeps `marksBytes` of marks at the start of the buffer and the stack in
// the rest of its `bufferBytes`, on an 8-byte boundary.
template <class T, int C, bool Eight, class Marks, class Test>
void fillAndReport(T* image, int imageStep, ImageSize roiSize, Point seed, const Test& test, const T* fillValue,
                   FilledRegion* region, uint8_t* buffer, int64_t marksBytes, int64_t bufferBytes,
                   int64_t stackLimit) {
    const int64_t w = roiSize.width, h = roiSize.height;
    auto fill = [&](auto& marks, SegmentStack& stack) {
        ScanLineFill<T, C, Test, std::remove_reference_t<decltype(marks)>, Eight> f(
            image, imageStep, w, h, test, fillValue, marks, stack, seed.x, seed.y);
        f.run();
        writeRegion<T, C>(region, f.area(), fillValue, f.box());
    };
    if (h == 1) {
        NoMarks marks;
        SegmentStack none(nullptr, 0);
        fill(marks, none);
        return;
    }
    SegmentStack stack = stackIn(buffer, marksBytes, bufferBytes, stackLimit);
    Marks marks(buffer, w, seed.y);
    fill(marks, stack);
}

}  // namespace kbr::flood
