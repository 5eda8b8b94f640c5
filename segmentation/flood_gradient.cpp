// Exported flood fills by gradient: the region grows from the seed through
// steps to a 4- (8-)neighbour whose value differs from the pixel stepped
// from by no more than the deltas: -lowerDelta <= n - r <= upperDelta, in
// every channel. A slow ramp is filled end to end; a sharp edge stops it.
//
// Runs of accepted pixels are marked in the visited map (flood_map.h) when
// found and written with the fill value only when their segment is taken
// off the stack, so every test compares values from before the call and the
// region does not depend on the order of the traversal.
//
// A run that finds the stack full is marked pending (accepted, neighbours
// not yet scanned) instead of pushed; when the stack is empty, the pending
// runs are pushed again, each with its neighbouring rows to be scanned
// whole, until none is left.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <emmintrin.h>

#include "core/element.h"
#include "core/export.h"
#include "core/rows.h"
#include "kbrcv/segmentation.h"
#include "segmentation/flood_fill.h"
#include "segmentation/flood_map.h"
#include "segmentation/flood_pixels.h"

namespace kbr::flood {

namespace {

// ---------------------------------------------------------------------------
// The step test: candidate n against reference r, channel by channel
// ---------------------------------------------------------------------------

// Integers: (n - r + lowerDelta), as an unsigned 32-bit number, at most
// lowerDelta + upperDelta.
template <class T, int C>
struct IntegerStep {
    int32_t lower[C];
    uint32_t span[C];

    IntegerStep(const T* lowerDelta, const T* upperDelta) {
        for (int c = 0; c < C; ++c) {
            lower[c] = int32_t(lowerDelta[c]);
            span[c] = uint32_t(int32_t(lowerDelta[c]) + int32_t(upperDelta[c]));
        }
    }
    bool operator()(const T* n, const T* r) const {
        for (int c = 0; c < C; ++c)
            if (uint32_t(int32_t(loadElement(n + c)) - int32_t(loadElement(r + c)) + lower[c]) > span[c]) return false;
        return true;
    }

    // The block of pixels from p, each against the one before it: the
    // interval r - lowerDelta..r + upperDelta, saturated to the type, holds
    // n exactly when the step passes.
    uint32_t chain(const T* p) const
        requires(C == 1)
    {
        const __m128i n = load16(p), r = load16(p - 1);
        if constexpr (sizeof(T) == 1) {
            const __m128i lo = _mm_subs_epu8(r, _mm_set1_epi8(char(lower[0])));
            const __m128i hi = _mm_adds_epu8(r, _mm_set1_epi8(char(span[0] - uint32_t(lower[0]))));
            return laneBits<T>(
                _mm_cmpeq_epi8(_mm_or_si128(_mm_subs_epu8(lo, n), _mm_subs_epu8(n, hi)), _mm_setzero_si128()));
        } else {
            const __m128i lo = _mm_subs_epu16(r, _mm_set1_epi16(short(lower[0])));
            const __m128i hi = _mm_adds_epu16(r, _mm_set1_epi16(short(span[0] - uint32_t(lower[0]))));
            return laneBits<T>(
                _mm_cmpeq_epi16(_mm_or_si128(_mm_subs_epu16(lo, n), _mm_subs_epu16(n, hi)), _mm_setzero_si128()));
        }
    }
};

// Floats: e = (lowerDelta + upperDelta) * 0.5 and f = (lowerDelta -
// upperDelta) * 0.5 once per call; the step passes when |(n - r) + f| <= e,
// summed in that order everywhere. A NaN anywhere fails it.
template <int C>
struct FloatStep {
    float e[C], f[C];

    FloatStep(const float* lowerDelta, const float* upperDelta) {
        for (int c = 0; c < C; ++c) {
            e[c] = (lowerDelta[c] + upperDelta[c]) * 0.5f;
            f[c] = (lowerDelta[c] - upperDelta[c]) * 0.5f;
        }
    }
    bool operator()(const float* n, const float* r) const {
        for (int c = 0; c < C; ++c)
            if (!(std::fabs((loadElement(n + c) - loadElement(r + c)) + f[c]) <= e[c])) return false;
        return true;
    }

    // Four pixels from p, each against the one before it, with the same
    // operations in the same order as one at a time.
    uint32_t chain(const float* p) const
        requires(C == 1)
    {
        const __m128 d = _mm_add_ps(_mm_sub_ps(_mm_loadu_ps(p), _mm_loadu_ps(p - 1)), _mm_set1_ps(f[0]));
        return laneBits<float>(
            _mm_castps_si128(_mm_cmple_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), d), _mm_set1_ps(e[0]))));
    }
};

template <class T, int C>
using StepTest = std::conditional_t<std::is_floating_point_v<T>, FloatStep<C>, IntegerStep<T, C>>;

// ---------------------------------------------------------------------------
// The fill
// ---------------------------------------------------------------------------

template <class T, int C, bool Eight>
class GradientFill {
public:
    GradientFill(T* image, int64_t step, int64_t w, int64_t h, const StepTest<T, C>& test, const T* fillValue,
                 uint8_t* map, SegmentStack& stack, int64_t sx, int64_t sy)
        : image_(image), step_(step), w_(w), h_(h), test_(test), write_(fillValue), map_(map, w, sy),
          stack_(stack), sx_(sx), sy_(sy), box_(sx, sy) {}

    void run() {
        uint8_t* m = map_.row(sy_);
        T* row = rowAt(image_, sy_, step_);
        m[sx_] = VisitedMap::kTaken;
        const int64_t r = growRight(m, row, sx_, nullptr, 0, -1), l = growLeft(m, row, sx_);
        stack_.push(freshSegment(sy_, l, r));  // the stack is empty and holds one entry at least
        drain();
        while (pending_) {
            pending_ = false;
            pushPending();
        }
    }

    int64_t area() const { return area_; }
    const Box& box() const { return box_; }

private:
    // A run with no parent run: its neighbouring rows are scanned whole.
    FillSegment freshSegment(int64_t y, int64_t l, int64_t r) const {
        const int64_t parentLeft = Eight ? std::min(r + 2, w_) : r + 1, parentRight = Eight ? r + 2 : r;
        return FillSegment{int32_t(y), int32_t(l), int32_t(r), int32_t(parentLeft), int32_t(parentRight), -1};
    }

    // Candidate n of column x against the pixels of the segment's row seg
    // that touch it (4Con: column x; 8Con: x - 1, x, x + 1) within its
    // columns sl..sr.
    bool fromSegment(const T* n, const T* seg, int64_t x, int64_t sl, int64_t sr) const {
        const int64_t from = std::max(Eight ? x - 1 : x, sl), to = std::min(Eight ? x + 1 : x, sr);
        for (int64_t i = from; i <= to; ++i)
            if (test_(n, seg + i * C)) return true;
        return false;
    }

    // The right end of the run whose right end is r: the pixel right of it
    // joins while open and passing the step from the run's end or, in a
    // scan, from the segment (seg null in the seed row).
    int64_t growRight(uint8_t* m, const T* row, int64_t r, const T* seg, int64_t sl, int64_t sr) const {
        for (;;) {
            if constexpr (C == 1) {
                // A vector of pixels at a time from the run's end, while
                // inside the row: the leading ones that pass the step from
                // their left neighbour join, as they would one at a time.
                constexpr int lanes = kLanes<T>;
                constexpr uint32_t all = (uint32_t(1) << lanes) - 1;
                while (r + lanes < w_) {
                    const uint32_t ok = openBytes<lanes>(m + r + 1) & test_.chain(row + r + 1);
                    const int64_t n = ok == all ? lanes : __builtin_ctz(~ok);
                    std::memset(m + r + 1, VisitedMap::kTaken, std::size_t(n));
                    r += n;
                    if (n < lanes) break;
                }
            }
            const int64_t x = r + 1;
            if (m[x] != VisitedMap::kOpen) return r;  // the frame at column w
            const T* n = row + x * C;
            if (!test_(n, row + r * C) && (seg == nullptr || !fromSegment(n, seg, x, sl, sr))) return r;
            m[x] = VisitedMap::kTaken;
            r = x;
        }
    }
    int64_t growLeft(uint8_t* m, const T* row, int64_t l) const {
        while (m[l - 1] == VisitedMap::kOpen && test_(row + (l - 1) * C, row + l * C)) m[--l] = VisitedMap::kTaken;
        return l;
    }

    // The first column in x..end - 1 whose map byte is `state`, or end.
    // Columns -1 and w (the frame) may lie in the range.
    static int64_t nextByte(const uint8_t* m, int64_t x, int64_t end, uint8_t state) {
        const __m128i s = _mm_set1_epi8(char(state));
        for (; x + 16 <= end; x += 16)
            if (const uint32_t hit = maskOf16(_mm_cmpeq_epi8(load16(m + x), s))) return x + __builtin_ctz(hit);
        for (; x < end; ++x)
            if (m[x] == state) return x;
        return end;
    }

    // Row y from column a to b against segment s: every open pixel that
    // passes a step from the segment starts a run, which is pushed with s as
    // its parent and the direction.
    void scan(int64_t y, int64_t a, int64_t b, const FillSegment& s, int32_t direction) {
        if (y < 0 || y >= h_) return;  // the frame rows hold nothing to take
        map_.touch(y);
        uint8_t* m = map_.row(y);
        const T* row = rowAt(image_, y, step_);
        const T* seg = rowAt(image_, s.row, step_);
        for (int64_t x = a; x <= b;) {
            x = nextByte(m, x, b + 1, VisitedMap::kOpen);
            if (x > b) return;
            if (!fromSegment(row + x * C, seg, x, s.left, s.right)) {
                ++x;
                continue;
            }
            m[x] = VisitedMap::kTaken;
            const int64_t l = growLeft(m, row, x), r = growRight(m, row, x, seg, s.left, s.right);
            const FillSegment found{int32_t(y), int32_t(l), int32_t(r), s.left, s.right, direction};
            if (!stack_.push(found)) {
                std::memset(m + l, VisitedMap::kPending, std::size_t(r - l + 1));
                pending_ = true;
            }
            x = r + 2;  // column r + 1 is taken or failed this scan's test
        }
    }

    void drain() {
        FillSegment s;
        while (stack_.pop(s)) {
            const int64_t a = Eight ? s.left - 1 : s.left, b = Eight ? s.right + 1 : s.right;
            const int64_t back = int64_t(s.row) - s.direction;
            scan(int64_t(s.row) + s.direction, a, b, s, s.direction);
            scan(back, a, int64_t(s.parentLeft) - 1, s, -s.direction);
            scan(back, int64_t(s.parentRight) + 1, b, s, -s.direction);
            const int64_t n = int64_t(s.right) - s.left + 1;
            write_(rowAt(image_, s.row, step_) + int64_t(s.left) * C, n);
            area_ += n;
            box_.add(s.row, s.left, s.right);
        }
    }

    // Pending runs, row by row over the rows reached, pushed one at a time
    // onto the empty stack and filled on from. Runs that a later push leaves
    // pending above the pass are taken by the next pass.
    void pushPending() {
        for (int64_t y = map_.top(); y <= map_.bottom(); ++y) {
            uint8_t* m = map_.row(y);
            for (int64_t x = 0;;) {
                x = nextByte(m, x, w_, VisitedMap::kPending);
                if (x >= w_) break;
                int64_t r = x;
                while (m[r + 1] == VisitedMap::kPending) ++r;  // the frame ends it at column w
                std::memset(m + x, VisitedMap::kTaken, std::size_t(r - x + 1));
                stack_.push(freshSegment(y, x, r));
                drain();
                x = r + 1;
            }
        }
    }

    T* image_;
    int64_t step_, w_, h_;
    const StepTest<T, C>& test_;
    const RunWriter<T, C> write_;
    VisitedMap map_;
    SegmentStack& stack_;
    int64_t sx_, sy_;
    int64_t area_ = 0;
    Box box_;
    bool pending_ = false;
};

// A one-row ROI: the seed's run along the row is the region; the buffer is
// not needed.
template <class T, int C>
void oneRow(T* row, int64_t w, int64_t sx, const StepTest<T, C>& test, int64_t& l, int64_t& r) {
    r = sx;
    while (r + 1 < w && test(row + (r + 1) * C, row + r * C)) ++r;
    l = sx;
    while (l > 0 && test(row + (l - 1) * C, row + l * C)) --l;
}

}  // namespace

template <class T, int C, bool Eight>
StatusCode fillGradient(T* image, int imageStep, ImageSize roiSize, Point seed, const T* fillValue,
                        const T* lowerDelta, const T* upperDelta, FilledRegion* region, uint8_t* buffer,
                        int64_t stackLimit) {
    const bool values = fillValue != nullptr && lowerDelta != nullptr && upperDelta != nullptr;
    if (const StatusCode s = checkFill<T, C>(image, region, buffer, values, imageStep, roiSize, seed); s != StatusOk)
        return s;
    if constexpr (std::is_floating_point_v<T>)
        for (int c = 0; c < C; ++c)
            if (!(lowerDelta[c] >= 0) || !(upperDelta[c] >= 0)) return StatusOutOfRange;  // NaN too
    if (const StatusCode s = checkBufferReported<gradBufferBytes>(roiSize); s != StatusOk) return s;
    const StepTest<T, C> test(lowerDelta, upperDelta);
    const int64_t w = roiSize.width, h = roiSize.height;
    if (h == 1) {
        int64_t l, r;
        T* row = rowAt(image, seed.y, imageStep);
        oneRow<T, C>(row, w, seed.x, test, l, r);
        const RunWriter<T, C> write(fillValue);
        write(row + l * C, r - l + 1);
        Box box(l, seed.y);
        box.add(seed.y, l, r);
        writeRegion<T, C>(region, r - l + 1, fillValue, box);
        return StatusOk;
    }
    // The pending runs go back onto an empty stack, so it holds one entry
    // at least (the buffer's holds (16wh + 57) / 24).
    SegmentStack stack = stackIn(buffer, VisitedMap::bytes(w, h), gradBufferBytes(w, h),
                                 stackLimit >= 0 ? std::max<int64_t>(stackLimit, 1) : stackLimit);
    GradientFill<T, C, Eight> fill(image, imageStep, w, h, test, fillValue, buffer, stack, seed.x, seed.y);
    fill.run();
    writeRegion<T, C>(region, fill.area(), fillValue, fill.box());
    return StatusOk;
}

}  // namespace kbr::flood

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

KBR_FLOOD_DELTA_EXPORT(kbriFloodFill_Grad4Con_8u_C1IR, fillGradient, Fill8uC1, kCon4)
KBR_FLOOD_DELTA_EXPORT(kbriFloodFill_Grad4Con_8u_C3IR, fillGradient, Fill8uC3, kCon4)
KBR_FLOOD_DELTA_EXPORT(kbriFloodFill_Grad4Con_16u_C1IR, fillGradient, Fill16uC1, kCon4)
KBR_FLOOD_DELTA_EXPORT(kbriFloodFill_Grad4Con_16u_C3IR, fillGradient, Fill16uC3, kCon4)
KBR_FLOOD_DELTA_EXPORT(kbriFloodFill_Grad4Con_32f_C1IR, fillGradient, Fill32fC1, kCon4)
KBR_FLOOD_DELTA_EXPORT(kbriFloodFill_Grad4Con_32f_C3IR, fillGradient, Fill32fC3, kCon4)
KBR_FLOOD_DELTA_EXPORT(kbriFloodFill_Grad8Con_8u_C1IR, fillGradient, Fill8uC1, kCon8)
KBR_FLOOD_DELTA_EXPORT(kbriFloodFill_Grad8Con_8u_C3IR, fillGradient, Fill8uC3, kCon8)
KBR_FLOOD_DELTA_EXPORT(kbriFloodFill_Grad8Con_16u_C1IR, fillGradient, Fill16uC1, kCon8)
KBR_FLOOD_DELTA_EXPORT(kbriFloodFill_Grad8Con_16u_C3IR, fillGradient, Fill16uC3, kCon8)
KBR_FLOOD_DELTA_EXPORT(kbriFloodFill_Grad8Con_32f_C1IR, fillGradient, Fill32fC1, kCon8)
KBR_FLOOD_DELTA_EXPORT(kbriFloodFill_Grad8Con_32f_C3IR, fillGradient, Fill32fC3, kCon8)

