// The engine of morphological reconstruction, written once for both
// directions: dilation carries the larger values and clips by a mask above,
// erosion is its exact dual, with the same operand order in every
// comparison (source before running value, mask before candidate). The
// per-type functions of reconstruct.h are one-line instances of these
// templates; the tests use the templates directly where they need a rule or
// a stub pass.
//
// Float comparisons are one ordered test with a fixed operand order:
// greater(a, b) is a when a > b, else b; less(a, b) is a when a < b, else b.
// So the second operand wins on equal values (zeros of either sign) and
// whenever either is NaN, and the order of the operands is part of each
// result.
#pragma once

#include <climits>
#include <cstdint>
#include <type_traits>

#include <emmintrin.h>

#include "core/align.h"
#include "core/element.h"
#include "core/platform.h"
#include "core/vector_select.h"

namespace kbr {

enum class ReconOrder { Dilate, Erode };

// ---------------------------------------------------------------------------
// Rules
// ---------------------------------------------------------------------------

// extend(source, running) moves toward the order's extreme (greater for
// dilation); bound(mask, candidate) clips by the mask (less for dilation).
template <ReconOrder O, class Greater, class Less>
struct ReconRule {
    static constexpr ReconOrder kOrder = O;
    using Extend = std::conditional_t<O == ReconOrder::Dilate, Greater, Less>;
    using Bound = std::conditional_t<O == ReconOrder::Dilate, Less, Greater>;
    template <class T>
    static T extend(T a, T b) {
        return Extend::one(a, b);
    }
    template <class T>
    static T bound(T a, T b) {
        return Bound::one(a, b);
    }
};

// Runs f with the rule of the order: for floats the packed instructions
// (maxss, minss) give exactly greater and less unless the caller reads
// denormals as zero, then the compare-and-blend forms keep the bits.
template <class T, ReconOrder O, class F>
decltype(auto) withReconRule(F&& f) {
    using Blend = ReconRule<O, simd::PickGreaterOp, simd::PickLessOp>;
    if constexpr (std::is_floating_point_v<T>) {
        if (!(getMxcsr() & kMxcsrDenormalsAreZero)) return f(ReconRule<O, simd::MaxInstr, simd::MinInstr>{});
    }
    return f(Blend{});
}

// A step changes an element when the new value is below or above the old one
// or exactly one of them is NaN: a zero that only changes its sign is written
// but not counted, and a NaN that stays NaN is no change, so a NaN marker
// cannot keep the passes running.
template <class T>
inline bool differs(T a, T b) {
    if constexpr (std::is_floating_point_v<T>) return (a < b) | (a > b) | ((a != a) != (b != b));
    else return a != b;
}

// ---------------------------------------------------------------------------
// Row sweeps
// ---------------------------------------------------------------------------

// A sweep step is r -> bound(m, extend(s, r)): for ordered values the clamp of
// r to [bound(s, m), m] in the order's sense. Clamps compose into clamps, so
// for the integer types (where the order of operands cannot change a result)
// the steps of a vector of elements are composed by a prefix scan, lane k
// holding the composition of the steps up to k, and the running value enters
// each vector once. The results are those of the element-by-element loop.
template <class T, ReconOrder O>
struct ClampScan {
    static constexpr bool kBytes = sizeof(T) == 1;
    static constexpr int kLanes = 16 / int(sizeof(T));
    // 16-bit lanes are compared as signed with the sign bit flipped.
    static __m128i bias() { return _mm_set1_epi16(kBytes ? 0 : int16_t(0x8000)); }
    static __m128i load(const T* p) {
        return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), bias());
    }
    static void store(T* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_xor_si128(v, bias())); }
    static __m128i max(__m128i a, __m128i b) { return kBytes ? _mm_max_epu8(a, b) : _mm_max_epi16(a, b); }
    static __m128i min(__m128i a, __m128i b) { return kBytes ? _mm_min_epu8(a, b) : _mm_min_epi16(a, b); }
    static __m128i extend(__m128i a, __m128i b) { return O == ReconOrder::Dilate ? max(a, b) : min(a, b); }
    static __m128i bound(__m128i a, __m128i b) { return O == ReconOrder::Dilate ? min(a, b) : max(a, b); }
    // The ends of the order: the clamp to [first, last] changes nothing.
    static __m128i first() { return _mm_xor_si128(_mm_set1_epi8(O == ReconOrder::Dilate ? 0 : -1), bias()); }
    static __m128i last() { return _mm_xor_si128(_mm_set1_epi8(O == ReconOrder::Dilate ? -1 : 0), bias()); }
    static __m128i broadcast(T v) {
        return _mm_xor_si128(kBytes ? _mm_set1_epi8(char(v)) : _mm_set1_epi16(int16_t(v)), bias());
    }
    // The lane a sweep in direction Dir ends on, as an element.
    template <int Dir>
    static T endLane(__m128i v) {
        const int word = _mm_extract_epi16(_mm_xor_si128(v, bias()), Dir > 0 ? 7 : 0);
        if constexpr (kBytes) return T(Dir > 0 ? word >> 8 : word & 0xFF);
        else return T(word);
    }
    // Lanes moved K elements along the sweep (towards higher addresses when
    // Dir > 0); the lanes left empty take fill.
    template <int Dir, int K>
    static __m128i along(__m128i v, __m128i fill) {
        constexpr int b = K * int(sizeof(T));
        const __m128i ones = _mm_set1_epi8(-1);
        if constexpr (Dir > 0)
            return _mm_or_si128(_mm_slli_si128(v, b), _mm_andnot_si128(_mm_slli_si128(ones, b), fill));
        else return _mm_or_si128(_mm_srli_si128(v, b), _mm_andnot_si128(_mm_srli_si128(ones, b), fill));
    }
    // Composes each lane's clamp [lo, hi] with the clamps K lanes before it
    // in the sweep: those apply first.
    template <int Dir, int K>
    static void compose(__m128i& lo, __m128i& hi) {
        const __m128i earlyLo = along<Dir, K>(lo, first()), earlyHi = along<Dir, K>(hi, last());
        const __m128i l = bound(extend(earlyLo, lo), hi);
        hi = bound(extend(earlyHi, lo), hi);
        lo = l;
    }
    // One vector of the sweep: the vector's elements start at p (for Dir < 0
    // the sweep meets them from the last lane down); r is the running value
    // before it and after it.
    template <int Dir, bool Count>
    static bool step(const T* mask, T* marker, const T* source, T& r) {
        const __m128i m = load(mask), s = load(source);
        __m128i lo = bound(s, m), hi = m;
        compose<Dir, 1>(lo, hi);
        compose<Dir, 2>(lo, hi);
        compose<Dir, 4>(lo, hi);
        if constexpr (kLanes == 16) compose<Dir, 8>(lo, hi);
        const __m128i v = bound(extend(broadcast(r), lo), hi);
        bool changed = false;
        if constexpr (Count) changed = _mm_movemask_epi8(_mm_cmpeq_epi8(v, load(marker))) != 0xFFFF;
        store(marker, v);
        r = endLane<Dir>(v);
        return changed;
    }
};

// True when a row either is the marker row itself or shares no byte with it:
// a vector of the sweep may then read it before the steps before it store.
template <class T>
inline bool separateOrSame(const T* row, const T* marker, int width) {
    return row == marker || !runsOverlap(row, marker, std::size_t(width) * sizeof(T));
}

// One sweep over a marker row in direction Dir (+1 left to right, -1 right to
// left): every element becomes bound(mask, extend(source, running)) and is
// the next step's running value; the running value starts as the source's
// element at the sweep's first column. The source is a work row or the marker
// row itself; each step reads its operands after the step before has stored,
// so rows that share memory give the result of this element order. Returns
// whether a step changed an element (Count) or false.
template <class R, int Dir, bool Count, class T>
bool sweepRow(const T* mask, T* marker, const T* source, int width) {
    int64_t x = Dir > 0 ? 0 : int64_t(width) - 1;
    const int64_t stop = Dir > 0 ? width : -1;
    T running = loadElement(source + x);
    bool changed = false;
    if constexpr (std::is_integral_v<T>) {
        using Scan = ClampScan<T, R::kOrder>;
        constexpr int L = Scan::kLanes;
        if (width >= L && separateOrSame(mask, marker, width) && separateOrSame(source, marker, width)) {
            if constexpr (Dir > 0) {
                for (; x + L <= width; x += L)
                    changed |= Scan::template step<Dir, Count>(mask + x, marker + x, source + x, running);
            } else {
                for (; x + 1 >= L; x -= L) {
                    const int64_t at = x + 1 - L;
                    changed |= Scan::template step<Dir, Count>(mask + at, marker + at, source + at, running);
                }
            }
        }
    }
    for (; x != stop; x += Dir) {
        const T v = R::bound(loadElement(mask + x), R::extend(loadElement(source + x), running));
        if constexpr (Count) changed |= differs(v, loadElement(marker + x));
        storeElement(marker + x, v);
        running = v;
    }
    return changed;
}

// ---------------------------------------------------------------------------
// Neighbour rows
// ---------------------------------------------------------------------------

// The per-type functions a pass calls on its neighbour row: the element-wise
// extreme (max for dilation, min for erosion) and the running extreme over
// three elements for the 8-connected passes (the wide kernel from width 4,
// the block kernel below).
template <class T>
struct NeighbourKernels {
    StatusCode (*elementwise)(const T*, const T*, T*, uint32_t);
    void (*runningWide)(const T*, T*, int, int, int);
    void (*runningShort)(const T*, T*, int, int, int);
};

// dst := the neighbour row combined into the current row, as the
// connectivity sees it (the 8-connected passes widen the neighbour first).
template <bool Eight, class T>
void combineNeighbour(const NeighbourKernels<T>& k, const T* neighbour, const T* current, T* dst, T* widened,
                      int width) {
    if constexpr (Eight) {
        (width >= 4 ? k.runningWide : k.runningShort)(neighbour, widened, width, 3, 1);
        k.elementwise(widened, current, dst, uint32_t(width));
    } else {
        k.elementwise(neighbour, current, dst, uint32_t(width));
    }
}

// ---------------------------------------------------------------------------
// Passes
// ---------------------------------------------------------------------------

// A full raster pass: every row from first towards end (exclusive) in
// direction Dir. The first row alone (firstRowFlag) takes only its two
// sweeps; every other row first takes its neighbour row (the row visited just
// before) in place, then sweeps left to right and right to left.
template <class R, bool Eight, int Dir, class T>
void rasterPass(const NeighbourKernels<T>& k, const T* mask, int maskStep, T* marker, int markerStep, int width,
                int first, int end, int firstRowFlag, T* work) {
    const int64_t mStep = int64_t(maskStep) * Dir, kStep = int64_t(markerStep) * Dir;
    if (firstRowFlag) {
        sweepRow<R, 1, false>(mask, marker, marker, width);
        sweepRow<R, -1, false>(mask, marker, marker, width);
        mask += mStep;
        marker += kStep;
        first += Dir;
    }
    for (; Dir > 0 ? first < end : first > end; first += Dir, mask += mStep, marker += kStep) {
        combineNeighbour<Eight>(k, marker - kStep, marker, marker, work, width);
        sweepRow<R, 1, false>(mask, marker, marker, width);
        sweepRow<R, -1, false>(mask, marker, marker, width);
    }
}

// A flag-driven propagation pass from first towards end (exclusive); returns
// the number of rows it changed. The first row is an edge row (no neighbour
// row), treated by the sign of the mode:
//   mode > 0: swept in the pass's direction only when its flag is set; its
//             flag becomes its change, the change is counted and makes the
//             next row be visited;
//   mode 0:   always swept; its flag is ORed with its change, which is not
//             counted and does not make the next row be visited;
//   mode < 0: not visited.
// The scheduler only hands even modes; all modes of -2 or less act alike.
// A later row is visited when the row before it changed in this pass or its
// own flag is set: it takes its neighbour row into the work row, then one
// sweep from the work row in the pass's direction (mode > 0), or a sweep from
// the work row left to right and one from the marker row right to left
// (mode <= 0, both passes). Its flag becomes its change, the neighbour row's
// flag is ORed with it.
template <class R, bool Eight, int Dir, class T>
int propagatePass(const NeighbourKernels<T>& k, const T* mask, int maskStep, T* marker, int markerStep, int width,
                  int first, int end, int mode, uint8_t* flags, T* work, T* widened) {
    const int64_t mStep = int64_t(maskStep) * Dir, kStep = int64_t(markerStep) * Dir;
    int count = 0;
    bool carry = false;
    int r = first;
    if (mode > 0) {
        if (flags[r]) {
            const bool c = sweepRow<R, Dir, true>(mask, marker, marker, width);
            flags[r] = uint8_t(c);
            count = int(c);
            carry = c;
        }
    } else if (mode == 0) {
        flags[r] = uint8_t(flags[r] | uint8_t(sweepRow<R, Dir, true>(mask, marker, marker, width)));
    }
    for (r += Dir, mask += mStep, marker += kStep; Dir > 0 ? r < end : r > end;
         r += Dir, mask += mStep, marker += kStep) {
        if (!carry && !flags[r]) continue;
        combineNeighbour<Eight>(k, marker - kStep, marker, work, widened, width);
        bool c;
        if (mode > 0) {
            c = sweepRow<R, Dir, true>(mask, marker, work, width);
        } else {
            c = sweepRow<R, 1, true>(mask, marker, work, width);
            c |= sweepRow<R, -1, true>(mask, marker, marker, width);
        }
        flags[r] = uint8_t(c);
        flags[r - Dir] = uint8_t(flags[r - Dir] | uint8_t(c));
        count += int(c);
        carry = c;
    }
    return count;
}

// The passes with the order's rule, chosen once per call.
template <ReconOrder O, bool Eight, int Dir, class T>
void reconRaster(const NeighbourKernels<T>& k, const T* mask, int maskStep, T* marker, int markerStep, int width,
                 int first, int end, int firstRowFlag, T* work) {
    withReconRule<T, O>([&](auto rule) {
        rasterPass<decltype(rule), Eight, Dir>(k, mask, maskStep, marker, markerStep, width, first, end, firstRowFlag,
                                               work);
    });
}

template <ReconOrder O, bool Eight, int Dir, class T>
int reconPropagate(const NeighbourKernels<T>& k, const T* mask, int maskStep, T* marker, int markerStep, int width,
                   int first, int end, int mode, uint8_t* flags, T* work, T* widened) {
    return withReconRule<T, O>([&](auto rule) {
        return propagatePass<decltype(rule), Eight, Dir>(k, mask, maskStep, marker, markerStep, width, first, end, mode,
                                                         flags, work, widened);
    });
}

// ---------------------------------------------------------------------------
// The scheduler
// ---------------------------------------------------------------------------

// Alternates forward(mode) and backward(mode), each returning the rows it
// changed, until one changes none. The mode starts at 2 and is lowered by 2
// after an iteration whose backward count exceeds 0.9 times its forward count
// (10 backward > 9 forward, exact in 64-bit integers); it stops falling before
// it could overflow, where every value already acts alike.
template <class Forward, class Backward>
void schedulePropagation(Forward&& forward, Backward&& backward) {
    int mode = 2;
    for (;;) {
        const int forwardCount = forward(mode);
        if (forwardCount == 0) return;
        const int backwardCount = backward(mode);
        if (10 * int64_t(backwardCount) > 9 * int64_t(forwardCount) && mode > INT_MIN + 1) mode -= 2;
        if (backwardCount == 0) return;
    }
}

// ---------------------------------------------------------------------------
// Running extremes of a row (window w, anchor a): dst[x] is the extreme of
// src over x - a .. x - a + w - 1, cut to the row.
// ---------------------------------------------------------------------------

// How a type joins two values of a scan: 32f (and the integer types, where
// the order cannot matter) put the earlier operand (the running value, the
// suffix value, the value being widened from) first; 64f puts it second.
template <class Op, class T>
struct RowJoin {
    static constexpr bool kEarlierFirst = !std::is_same_v<T, double>;
    static T join(T earlier, T later) { return kEarlierFirst ? Op::one(earlier, later) : Op::one(later, earlier); }
};

// The interior of the three-wide kernel: dst[f + j] is the extreme of
// src[j + 1 .. j + 3] for j in [0, count). Integer types take whole vectors
// (the order cannot change a result) and finish singly; float types form one
// shared middle value for each pair of outputs, join(src[j + 2], src[j + 3]),
// and take it with src[j + 1] (as the later operand) and src[j + 4] (as the
// first operand of the comparison).
template <class Op, class T, class Vec>
void runningInterior(const T* src, T* dst, int f, int count, Vec vec) {
    using J = RowJoin<Op, T>;
    int j = 0;
    if constexpr (std::is_integral_v<T>) {
        constexpr int L = 16 / int(sizeof(T));
        for (; j + L <= count; j += L) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + j + 1));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + j + 2));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + j + 3));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + f + j), vec(vec(a, b), c));
        }
        for (; j < count; ++j)
            storeElement(dst + f + j, Op::one(Op::one(loadElement(src + j + 1), loadElement(src + j + 2)),
                                              loadElement(src + j + 3)));
    } else {
        (void)vec;
        for (; j + 2 <= count; j += 2) {
            const T q = J::join(loadElement(src + j + 2), loadElement(src + j + 3));
            storeElement(dst + f + j, J::join(loadElement(src + j + 1), q));
            storeElement(dst + f + j + 1, Op::one(q, loadElement(src + j + 4)));
        }
    }
}

// The three-wide kernel (w = 3, anchor 0 to 2): a left-end scan and ramp, the
// interior (from n = 5: 2 x floor((n - 3) / 2) outputs, 8u n - 4), then a
// right-end scan and ramp over what is left.
template <class Op, class T, class Vec>
void rowRunningWide(const T* src, T* dst, int n, int /*window*/, int a, Vec vec) {
    using J = RowJoin<Op, T>;
    auto s = [src](int64_t i) { return loadElement(src + i); };
    const int k = (3 - a) < n ? 3 - a : n;
    T r = s(0);
    for (int i = 1; i < k; ++i) r = J::join(r, s(i));
    storeElement(dst, r);
    int f = 1;
    for (; f <= (n < 3 ? n : 3) - k; ++f) {
        r = J::join(r, s(2 - a + f));
        storeElement(dst + f, r);
    }
    int next = f;
    if (n >= 5) {
        const int count = std::is_same_v<T, uint8_t> ? n - 4 : 2 * ((n - 3) / 2);
        runningInterior<Op>(src, dst, f, count, vec);
        next = f + count;
    }
    if (next >= n) return;
    r = s(n - 1);
    for (int i = n - 2; i >= n - 1 - a; --i) r = J::join(r, s(i));
    storeElement(dst + n - 1, r);
    for (int x = n - 2; x >= next; --x) {
        r = J::join(r, s(x - a));
        storeElement(dst + x, r);
    }
}

// The block kernel for any window w >= 2 and anchor 0 <= a < w: blocks of the
// window's length with suffix and prefix extremes (van Herk, Gil-Werman).
// Windows above 63 are built from the 63-wide result by in-place widening.
template <class Op, class T>
void rowRunningBlocks(const T* src, T* dst, int n, int w, int a) {
    using J = RowJoin<Op, T>;
    auto s = [src](int64_t i) { return loadElement(src + i); };
    auto put = [dst](int64_t i, T v) { storeElement(dst + i, v); };
    auto get = [dst](int64_t i) { return loadElement(dst + i); };
    const int wb = w <= 63 ? w : 63;
    const int ab = w <= 63 ? a : (a <= 62 ? a : 62);
    T suffix[64];

    // First output, then the left ramp while windows reach past the left end.
    const int k = (wb - ab) < n ? wb - ab : n;
    T r = s(0);
    for (int i = 1; i < k; ++i) r = J::join(r, s(i));
    put(0, r);
    int c = 1;
    for (; c <= ab && c < n; ++c) {
        const int64_t i = int64_t(wb) - ab - 1 + c;
        if (i < n) r = J::join(r, s(i));
        put(c, r);
    }
    int64_t b = int64_t(c) - ab;

    auto suffixes = [&](int64_t at) {
        suffix[wb - 1] = s(at + wb - 1);
        for (int i = wb - 2; i >= 1; --i) suffix[i] = J::join(suffix[i + 1], s(at + i));
        return J::join(suffix[1], s(at));
    };
    // Whole blocks: this block and the next lie in the row; w + 1 outputs.
    while (b <= int64_t(n) - 2 * wb) {
        put(c, suffixes(b));
        T p = s(b + wb);
        put(c + 1, J::join(suffix[1], p));
        for (int i = 2; i <= wb - 1; ++i) {
            p = J::join(p, s(b + wb + i - 1));
            put(c + i, J::join(suffix[i], p));
        }
        p = J::join(p, s(b + 2 * wb - 1));
        put(c + wb, p);
        c += wb + 1;
        b += wb + 1;
    }
    // The last block, whose successor the row's end cuts.
    if (c < n && b <= int64_t(n) - wb) {
        put(c, suffixes(b));
        T p{};
        int i = 1;
        for (; i <= wb && c + i < n && b + wb + i - 1 < n; ++i) {
            p = i == 1 ? s(b + wb) : J::join(p, s(b + wb + i - 1));
            put(c + i, i < wb ? J::join(suffix[i], p) : p);
        }
        c += i;
    }
    // The right end: windows that reach past the row's last element.
    if (c < n) {
        r = s(n - 1);
        for (int64_t i = int64_t(n) - 2; i >= int64_t(n) - 1 - ab; --i) r = J::join(r, s(i));
        put(n - 1, r);
        for (int64_t x = int64_t(n) - 2; x >= c; --x) {
            r = J::join(r, s(x - ab));
            put(x, r);
        }
    }
    if (w <= 63) return;
    // Wide windows: widen left up to the anchor (walking down, so each right
    // side is read before this repetition widens it), then right up to w
    // (walking up).
    int64_t reach = 63;
    while (reach <= a) {
        const int64_t t = a - reach + 1 < reach ? a - reach + 1 : reach;
        for (int64_t l = int64_t(n) - 1; l >= t; --l) put(l, J::join(get(l - t), get(l)));
        for (int64_t l = (int64_t(n) - 1 < t - 1 ? int64_t(n) - 1 : t - 1); l >= 1; --l)
            put(l, J::join(get(0), get(l)));
        reach += t;
    }
    while (reach < w) {
        const int64_t t = w - reach < reach ? w - reach : reach;
        int64_t i = 0;
        for (; i <= int64_t(n) - t - 2; ++i) put(i, J::join(get(i + t), get(i)));
        for (i = (int64_t(n) - t - 1 > 0 ? int64_t(n) - t - 1 : 0); i <= int64_t(n) - 2; ++i)
            put(i, J::join(get(n - 1), get(i)));
        reach += t;
    }
}

}  // namespace kbr
