// Minimum and maximum search: one scanner over element type and channel
// count serves the value kernels, the row kernels and the position
// searches, each named member an instance of it.
//
// The scanner keeps vector accumulators of 16 bytes. One-channel rows run
// two of them, 32 bytes a step; three-channel rows run three over 48 bytes
// (16, 8 or 4 pixels), so that lane j of accumulator i always holds channel
// (i x lanes + j) mod 3. Elements after the last full step go to scalar
// running values. Folding the lanes gives each channel's extremes. 16u
// values are compared with the signed 16-bit instructions after flipping
// their top bit; floats with minps/maxps, the pixel as the first operand,
// so that a NaN pixel leaves the running value in place.
//
// A position search never tracks positions per pixel: it folds each row's
// extremes, records the first row that improves strictly, and searches that
// one row again for the column.
#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <initializer_list>
#include <type_traits>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/element.h"
#include "core/rows.h"
#include "statistics/max_with_index.h"
#include "statistics/minmax_lanes.h"
#include "statistics/minmax_search.h"

namespace kbr {
namespace {

using mmx::improves;
using mmx::Lanes;
using mmx::highest;
using mmx::lowest;

// The running extremes of C channels over any number of rows. DoMin and
// DoMax say which it keeps.
template <class T, int C, bool DoMin, bool DoMax>
struct Scanner {
    using L = Lanes<T>;
    using V = typename L::V;
    // Two accumulators for one channel, three otherwise. With three, one step covers 3·N elements,
    // a multiple of 3, so a lane maps to the same channel at every step: for 16u (N = 8), lane 5
    // of accumulator 1 holds channel (8 + 5) mod 3 = 1.
    static constexpr int kAcc = C == 1 ? 2 : 3;
    static constexpr int N = L::N;

    // Only the accumulators chosen by DoMin and DoMax are updated. The others keep the zeros from
    // the constructor, and only the three-channel fold still spills them.
    V lo[kAcc], hi[kAcc];
    // These are per-channel scalar running values for the elements after the last full vector
    // step. They are seeded from the same starts, so fold can use them as its base.
    T tailLo[C], tailHi[C];

    // Each channel's start is copied into every lane that maps to that channel. startLo or startHi
    // is read only when its flag is set. The constructor copies the starts, so those arrays may
    // later be the same memory fold writes to; rowMinMax relies on this.
    Scanner(const T* startLo, const T* startHi) {
        for (int i = 0; i < kAcc; ++i) {
            T a[N], b[N];
            for (int j = 0; j < N; ++j) {
                // For example, with floats (N = 4) and three channels, i = 1 and j = 2 read
                // startLo[(4 + 2) % 3], which is channel 0.
                a[j] = DoMin ? startLo[(i * N + j) % C] : T(0);
                b[j] = DoMax ? startHi[(i * N + j) % C] : T(0);
            }
            lo[i] = L::load(a);
            hi[i] = L::load(b);
        }
        for (int c = 0; c < C; ++c) {
            tailLo[c] = DoMin ? startLo[c] : T(0);
            tailHi[c] = DoMax ? startHi[c] : T(0);
        }
    }

    // This is a lane-wise min or max of one loaded vector into accumulator i. Lanes never mix, so
    // channels stay apart as long as i matches the vector's offset within the step.
    void add(V v, int i) {
        if constexpr (DoMin) lo[i] = L::less(v, lo[i]);
        if constexpr (DoMax) hi[i] = L::more(v, hi[i]);
    }

    // w counts pixels. Exactly w·C elements are read from r: full kAcc·N steps first, then (one
    // channel only) single vectors, then scalars.
    void row(const T* r, int64_t w) {
        const int64_t n = w * C;
        int64_t e = 0;
        // For example, 8u one-channel with w = 100: three 32-byte steps cover 96 elements, 96 + 16
        // > 100 leaves no single vector, and elements 96..99 go to the scalars. 8u three-channel
        // with w = 20: n = 60, one 48-byte step, then 12 scalars.
        for (; e + kAcc * N <= n; e += kAcc * N)
            for (int i = 0; i < kAcc; ++i) add(L::load(r + e + i * N), i);
        // Three-channel rows go straight from full steps to scalars, so up to 3·N − 1 elements (47
        // for 8u) take the scalar path.
        if constexpr (C == 1)
            for (; e + N <= n; e += N) add(L::load(r + e), 0);
        for (; e < n; ++e) {
            // e mod C is the element's channel, because the row starts at channel 0 and every full
            // step is a multiple of C long.
            const int c = int(e % C);
            const T v = loadElement(r + e);
            // improves makes the replacement decision here, the same test fold uses to merge the
            // lanes.
            if (DoMin && improves<true>(v, tailLo[c])) tailLo[c] = v;
            if (DoMax && improves<false>(v, tailHi[c])) tailHi[c] = v;
        }
    }

    // Each channel's extremes so far.
    void fold(T* outLo, T* outHi) const {
        // The scalar tails are the base. Vector lanes then replace them only where improves says
        // so, which merges the two paths. The outputs are written only after the constructor has
        // copied the starts, so they may be the start arrays.
        for (int c = 0; c < C; ++c) {
            if (DoMin) outLo[c] = tailLo[c];
            if (DoMax) outHi[c] = tailHi[c];
        }
        if constexpr (C == 1) {
            if constexpr (DoMin) {
                // The two accumulators are combined lane-wise first, so one horizontal fold over N
                // lanes suffices before the comparison with the scalar tail.
                const T v = L::template fold<true>(L::less(lo[0], lo[1]));
                if (improves<true>(v, outLo[0])) outLo[0] = v;
            }
            if constexpr (DoMax) {
                // Same as the minimum: combine lane-wise, fold once, then compare with the tail.
                const T v = L::template fold<false>(L::more(hi[0], hi[1]));
                if (improves<false>(v, outHi[0])) outHi[0] = v;
            }
        } else {
            // Each accumulator is spilled to memory and each of its N lanes is routed to its
            // channel, so all 3·N lane values are visited once.
            for (int i = 0; i < kAcc; ++i) {
                T a[N], b[N];
                L::spill(lo[i], a);
                L::spill(hi[i], b);
                for (int j = 0; j < N; ++j) {
                    // For example, 8u with i = 2 and j = 5: (32 + 5) % 3 = 1, so that lane belongs
                    // to channel 1.
                    const int c = (i * N + j) % C;
                    if (DoMin && improves<true>(a[j], outLo[c])) outLo[c] = a[j];
                    if (DoMax && improves<false>(b[j], outHi[c])) outHi[c] = b[j];
                }
            }
        }
    }
};

// The starts of the value searches: the bounds of the type (±inf for
// floats), the same for every channel.
template <class T, int C>
struct Starts {
    // A minimum starts at the type's highest value and a maximum at its lowest, so the first pixel
    // seen can replace either.
    T lo[C], hi[C];
    Starts() {
        for (int c = 0; c < C; ++c) lo[c] = highest<T>(), hi[c] = lowest<T>();
    }
};

// Whether every channel has reached the type's bound, after which no pixel
// can improve (integers only).
template <class T, int C, bool Min>
bool atBound(const T* v) {
    // Floats never report a bound, so float searches always read every row.
    if constexpr (std::is_same_v<T, float>) {
        return false;
    } else {
        for (int c = 0; c < C; ++c)
            if (v[c] != (Min ? T(0) : highest<T>())) return false;
        return true;
    }
}

// Value search over the whole image, the accumulators folded once at the
// end. One-channel integer searches fold a copy after each row and stop at
// the type's bound.
template <class T, int C, bool DoMin, bool DoMax>
void valueSearch(const T* src, int64_t step, int64_t w, int64_t h, T* pMin, T* pMax) {
    const Starts<T, C> s;
    Scanner<T, C, DoMin, DoMax> sc(s.lo, s.hi);
    // Only one-channel integer searches pay for a fold after every row. Three-channel and float
    // searches fold once, after the last row.
    constexpr bool stops = C == 1 && !std::is_same_v<T, float>;
    for (int64_t y = 0; y < h; ++y) {
        sc.row(rowAt(src, y, step), w);
        if constexpr (stops) {
            T lo[C], hi[C];
            // fold is const and writes to local copies, so the accumulators keep running if the
            // loop goes on.
            sc.fold(lo, hi);
            // When both extremes are kept, both must reach their bounds. An 8u image whose rows so
            // far hold 0 and 255 stops; one with minimum 0 but maximum 254 goes on.
            if ((!DoMin || atBound<T, C, true>(lo)) && (!DoMax || atBound<T, C, false>(hi))) break;
        }
    }
    T lo[C], hi[C];
    // With h of 0 this would return the starts themselves (the type's bounds). The drivers reject
    // that size before any kernel runs.
    sc.fold(lo, hi);
    for (int c = 0; c < C; ++c) {
        if (DoMin) pMin[c] = lo[c];
        if (DoMax) pMax[c] = hi[c];
    }
}

// The extreme of one row from the type's bound.
template <class T, int C, bool Min>
void rowExtreme(const T* row, int64_t w, T* out) {
    const Starts<T, C> s;
    // Only the asked-for extreme is kept: Min sets DoMin, and !Min sets DoMax.
    Scanner<T, C, Min, !Min> sc(s.lo, s.hi);
    sc.row(row, w);
    T lo[C], hi[C];
    sc.fold(lo, hi);
    // The other array's values are never set and are not read.
    for (int c = 0; c < C; ++c) out[c] = Min ? lo[c] : hi[c];
}

// The first pixel of a row (every C-th element from `first`) equal to v; 0
// where none is.
template <class T, int C>
int firstEqual(const T* first, int64_t w, T v) {
    // x counts pixels. The vector paths exist only for one channel, where a pixel is one element.
    int64_t x = 0;
    if constexpr (C == 1 && sizeof(T) == 1) {
        const __m128i want = _mm_set1_epi8(char(v));
        for (; x + 16 <= w; x += 16) {
            // movemask gives one bit per byte, so the lowest set bit is the first match. For
            // example, hit = 0x0008 returns x + 3.
            const int hit = _mm_movemask_epi8(_mm_cmpeq_epi8(Lanes<T>::load(first + x), want));
            if (hit) return int(x) + std::countr_zero(unsigned(hit));
        }
    } else if constexpr (C == 1 && sizeof(T) == 2) {
        const __m128i want = _mm_set1_epi16(int16_t(v));
        for (; x + 8 <= w; x += 8) {
            const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + x));
            const int hit = _mm_movemask_epi8(_mm_cmpeq_epi16(row, want));
            // A 16-bit match sets both bytes of its lane, giving two mask bits per element. For
            // example, hit = 0x00C0 gives 6 / 2 = 3, so x + 3.
            if (hit) return int(x) + std::countr_zero(unsigned(hit)) / 2;
        }
    } else if constexpr (C == 1) {
        const __m128 want = _mm_set1_ps(v);
        for (; x + 4 <= w; x += 4) {
            // cmpeq_ps is an ordered compare, with one mask bit per lane.
            const int hit = _mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(first + x), want));
            if (hit) return int(x) + std::countr_zero(unsigned(hit));
        }
    }
    // This loop handles the one-channel pixels past the last full vector, and every pixel for
    // three channels, stepping C elements per pixel.
    for (; x < w; ++x)
        if (loadElement(first + C * x) == v) return int(x);
    // Returning 0 for no match looks the same as a match at column 0.
    return 0;
}

// Position search by rows: the row kernel (or, with RowFromRunning, the
// scanner continued from the running value) gives each row's extreme; the
// first row that improves strictly is recorded, the finder gives its
// column. `start` holds each channel's running value to begin with.
// Integer searches stop once every channel has reached the type's bound.
template <class T, int C, bool Min>
void indexByRows(const T* src, int64_t step, int64_t w, int64_t h, const T* start, T* pValue, int* pX, int* pY) {
    T run[C];
    // A channel that no row improves reports row 0.
    int rowOf[C] = {};
    for (int c = 0; c < C; ++c) run[c] = start[c];
    for (int64_t y = 0; y < h; ++y) {
        T r[C];
        // Each row's extreme is taken from the type's bound, not from the running value. Only the
        // comparison below carries state from row to row.
        rowExtreme<T, C, Min>(rowAt(src, y, step), w, r);
        for (int c = 0; c < C; ++c)
            if (improves<Min>(r[c], run[c])) run[c] = r[c], rowOf[c] = int(y);
        // Once every channel sits at its bound, no later row can improve strictly, so the
        // remaining rows are skipped.
        if (atBound<T, C, Min>(run)) break;
    }
    for (int c = 0; c < C; ++c) {
        pValue[c] = run[c];
        pY[c] = rowOf[c];
        // Only one row per channel is searched a second time. The + c moves to channel c's first
        // element so the stride of C stays on that channel. For example, an 8u minimum search over
        // an image of all 255 never improves 255 strictly, so rowOf stays 0, and 255 is found at
        // column 0: the result is (0, 0).
        pX[c] = firstEqual<T, C>(rowAt(src, rowOf[c], step) + c, w, run[c]);
    }
}

// The first pixel of each channel.
template <class T, int C>
struct FirstPixel {
    T v[C];
    explicit FirstPixel(const T* src) {
        // These are the first C elements at the ROI origin, one per channel.
        for (int c = 0; c < C; ++c) v[c] = loadElement(src + c);
    }
};

// ---------------------------------------------------------------------------
// Drivers
// ---------------------------------------------------------------------------

inline StatusCode checkDriver(const void* src, ImageSize roi, std::initializer_list<const void*> results) {
    // Checks run in order: src, then each result pointer in the order given, then the size. A null
    // pointer is therefore reported before a bad size, and a width or height of zero or less gives
    // StatusBadSize.
    if (src == nullptr) return StatusNullPointer;
    for (const void* p : results)
        if (p == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    return StatusOk;
}

// Kernel is a non-type template parameter, so each instance calls its kernel directly. The kernel
// must accept (src, step, width, height, out).
template <auto Kernel, class T>
StatusCode valueDriver(const T* src, int step, ImageSize roi, T* out) {
    const StatusCode s = checkDriver(src, roi, {out});
    // The kernel runs only when the checks pass. The int step and the width and height are widened
    // to int64_t at the call.
    if (s == StatusOk) Kernel(src, step, roi.width, roi.height, out);
    return s;
}
template <auto Kernel, class T>
StatusCode pairDriver(const T* src, int step, ImageSize roi, T* pMin, T* pMax) {
    const StatusCode s = checkDriver(src, roi, {pMin, pMax});
    if (s == StatusOk) Kernel(src, step, roi.width, roi.height, pMin, pMax);
    return s;
}
// A fused kernel or a row loop from the type's bound (FromFirst: from the
// first pixel of each channel).
template <class T, int C, bool Min, bool FromFirst = false>
StatusCode indexDriver(const T* src, int step, ImageSize roi, T* pValue, int* pX, int* pY) {
    const StatusCode s = checkDriver(src, roi, {pValue, pX, pY});
    if (s != StatusOk) return s;
    const Starts<T, C> bounds;
    // The first pixel is read even when FromFirst is false. This happens after checkDriver, so src
    // is non-null and the ROI holds at least one pixel.
    const FirstPixel<T, C> first(src);
    // The start is the first pixel when FromFirst is set; otherwise it is the highest value for a
    // minimum and the lowest for a maximum.
    indexByRows<T, C, Min>(src, step, roi.width, roi.height, FromFirst ? first.v : Min ? bounds.lo : bounds.hi,
                           pValue, pX, pY);
    return StatusOk;
}
template <auto Kernel, class T>
StatusCode fusedDriver(const T* src, int step, ImageSize roi, T* pValue, int* pX, int* pY) {
    const StatusCode s = checkDriver(src, roi, {pValue, pX, pY});
    if (s == StatusOk) Kernel(src, step, roi.width, roi.height, pValue, pX, pY);
    return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// Kernels
// ---------------------------------------------------------------------------

void minKernel_8u_C1(const uint8_t* s, int64_t st, int64_t w, int64_t h, uint8_t* p) {
    // nullptr stands for the unused extreme. valueSearch writes pMax only under DoMax, which is
    // false here.
    valueSearch<uint8_t, 1, true, false>(s, st, w, h, p, nullptr);
}
void maxKernel_8u_C1(const uint8_t* s, int64_t st, int64_t w, int64_t h, uint8_t* p) {
    valueSearch<uint8_t, 1, false, true>(s, st, w, h, nullptr, p);
}
void minMaxKernel_8u_C1(const uint8_t* s, int64_t st, int64_t w, int64_t h, uint8_t* a, uint8_t* b) {
    valueSearch<uint8_t, 1, true, true>(s, st, w, h, a, b);
}
void minKernel_8u_C3(const uint8_t* s, int64_t st, int64_t w, int64_t h, uint8_t* p) {
    valueSearch<uint8_t, 3, true, false>(s, st, w, h, p, nullptr);
}
void maxKernel_8u_C3(const uint8_t* s, int64_t st, int64_t w, int64_t h, uint8_t* p) {
    valueSearch<uint8_t, 3, false, true>(s, st, w, h, nullptr, p);
}
void minMaxKernel_8u_C3(const uint8_t* s, int64_t st, int64_t w, int64_t h, uint8_t* a, uint8_t* b) {
    valueSearch<uint8_t, 3, true, true>(s, st, w, h, a, b);
}
void minKernel_16u_C1(const uint16_t* s, int64_t st, int64_t w, int64_t h, uint16_t* p) {
    valueSearch<uint16_t, 1, true, false>(s, st, w, h, p, nullptr);
}
void maxKernel_16u_C1(const uint16_t* s, int64_t st, int64_t w, int64_t h, uint16_t* p) {
    valueSearch<uint16_t, 1, false, true>(s, st, w, h, nullptr, p);
}
void minMaxKernel_16u_C1(const uint16_t* s, int64_t st, int64_t w, int64_t h, uint16_t* a, uint16_t* b) {
    valueSearch<uint16_t, 1, true, true>(s, st, w, h, a, b);
}
void minKernel_16u_C3(const uint16_t* s, int64_t st, int64_t w, int64_t h, uint16_t* p) {
    valueSearch<uint16_t, 3, true, false>(s, st, w, h, p, nullptr);
}
void maxKernel_16u_C3(const uint16_t* s, int64_t st, int64_t w, int64_t h, uint16_t* p) {
    valueSearch<uint16_t, 3, false, true>(s, st, w, h, nullptr, p);
}
void minMaxKernel_16u_C3(const uint16_t* s, int64_t st, int64_t w, int64_t h, uint16_t* a, uint16_t* b) {
    valueSearch<uint16_t, 3, true, true>(s, st, w, h, a, b);
}
void minKernel_32f_C1(const float* s, int64_t st, int64_t w, int64_t h, float* p) {
    valueSearch<float, 1, true, false>(s, st, w, h, p, nullptr);
}
void maxKernel_32f_C1(const float* s, int64_t st, int64_t w, int64_t h, float* p) {
    valueSearch<float, 1, false, true>(s, st, w, h, nullptr, p);
}
void minMaxKernel_32f_C1(const float* s, int64_t st, int64_t w, int64_t h, float* a, float* b) {
    valueSearch<float, 1, true, true>(s, st, w, h, a, b);
}
void minKernel_32f_C3(const float* s, int64_t st, int64_t w, int64_t h, float* p) {
    valueSearch<float, 3, true, false>(s, st, w, h, p, nullptr);
}
void maxKernel_32f_C3(const float* s, int64_t st, int64_t w, int64_t h, float* p) {
    valueSearch<float, 3, false, true>(s, st, w, h, nullptr, p);
}
void minMaxKernel_32f_C3(const float* s, int64_t st, int64_t w, int64_t h, float* a, float* b) {
    valueSearch<float, 3, true, true>(s, st, w, h, a, b);
}

// This is a row loop through indexByRows, started from the type's highest value so that any
// smaller pixel improves.
void minIndexKernel_8u_C1(const uint8_t* s, int64_t st, int64_t w, int64_t h, uint8_t* v, int* x, int* y) {
    const Starts<uint8_t, 1> b;
    indexByRows<uint8_t, 1, true>(s, st, w, h, b.lo, v, x, y);
}
void maxIndexKernel_8u_C1(const uint8_t* s, int64_t st, int64_t w, int64_t h, uint8_t* v, int* x, int* y) {
    // Started from the type's lowest value; a row is recorded only when it holds a strictly larger
    // pixel.
    const Starts<uint8_t, 1> b;
    indexByRows<uint8_t, 1, false>(s, st, w, h, b.hi, v, x, y);
}
void minIndexKernel_32f_C1(const float* s, int64_t st, int64_t w, int64_t h, float* v, int* x, int* y) {
    const Starts<float, 1> b;
    indexByRows<float, 1, true>(s, st, w, h, b.lo, v, x, y);
}

// Each row kernel starts from the type's bound, not from any caller value, so one row's result
// does not depend on earlier rows.
void rowMin_8u_C3(const uint8_t* r, int64_t w, uint8_t* p) { rowExtreme<uint8_t, 3, true>(r, w, p); }
void rowMax_8u_C3(const uint8_t* r, int64_t w, uint8_t* p) { rowExtreme<uint8_t, 3, false>(r, w, p); }
void rowMin_16u_C1(const uint16_t* r, int64_t w, uint16_t* p) { rowExtreme<uint16_t, 1, true>(r, w, p); }
void rowMax_16u_C1(const uint16_t* r, int64_t w, uint16_t* p) { rowExtreme<uint16_t, 1, false>(r, w, p); }
void rowMin_16u_C3(const uint16_t* r, int64_t w, uint16_t* p) { rowExtreme<uint16_t, 3, true>(r, w, p); }
void rowMax_16u_C3(const uint16_t* r, int64_t w, uint16_t* p) { rowExtreme<uint16_t, 3, false>(r, w, p); }
void rowMin_32f_C3(const float* r, int64_t w, float* p) { rowExtreme<float, 3, true>(r, w, p); }
void rowMax_32f_C3(const float* r, int64_t w, float* p) { rowExtreme<float, 3, false>(r, w, p); }

// pX is always written, with 0 for no match.
void findValueInRow_8u_C1(const uint8_t* f, int64_t w, uint8_t v, int* x) { *x = firstEqual<uint8_t, 1>(f, w, v); }
void findValueInRow_8u_C3(const uint8_t* f, int64_t w, uint8_t v, int* x) { *x = firstEqual<uint8_t, 3>(f, w, v); }
void findValueInRow_16u_C1(const uint16_t* f, int64_t w, uint16_t v, int* x) {
    *x = firstEqual<uint16_t, 1>(f, w, v);
}
void findValueInRow_16u_C3(const uint16_t* f, int64_t w, uint16_t v, int* x) {
    *x = firstEqual<uint16_t, 3>(f, w, v);
}
void findValueInRow_32f_C1(const float* f, int64_t w, float v, int* x) { *x = firstEqual<float, 1>(f, w, v); }
void findValueInRow_32f_C3(const float* f, int64_t w, float v, int* x) { *x = firstEqual<float, 3>(f, w, v); }

void rowMinMax_8u_C1(const uint8_t* r, int64_t w, uint8_t* pMin, uint8_t* pMax) {
    // pMin and pMax are both the start and the output. The constructor copies them before fold
    // overwrites them, so reusing the same pointers works.
    Scanner<uint8_t, 1, true, true> sc(pMin, pMax);
    sc.row(r, w);
    sc.fold(pMin, pMax);
}
void rowMinMax_16u_C1(const uint16_t* r, int64_t w, uint16_t* pMin, uint16_t* pMax) {
    Scanner<uint16_t, 1, true, true> sc(pMin, pMax);
    sc.row(r, w);
    sc.fold(pMin, pMax);
}
void rowMinMax_32f_C1(const float* r, int64_t w, float* pMin, float* pMax) {
    Scanner<float, 1, true, true> sc(pMin, pMax);
    sc.row(r, w);
    sc.fold(pMin, pMax);
}

// ---------------------------------------------------------------------------
// Drivers
// ---------------------------------------------------------------------------

namespace {

// Rows through maxWithIndex_32f, from the first pixel at (0, 0).
void maxIndexByRows_32f(const float* src, int64_t step, int w, int64_t h, float* pMax, int* pX, int* pY) {
    // The search starts from the pixel at (0, 0), so x and y stay 0 when no row beats it.
    float run = loadElement(src);
    int x = 0, y = 0;
    for (int64_t r = 0; r < h; ++r) {
        float m;
        int i;
        // maxWithIndex_32f gives both the row's maximum and its column, so this path needs no
        // second search of the row.
        maxWithIndex_32f(rowAt(src, r, step), w, &m, &i);
        // A strict > keeps the earlier row on ties. Any comparison with NaN is false, so a NaN m
        // never replaces run, and a NaN run is never replaced.
        if (m > run) run = m, x = i, y = int(r);
    }
    *pMax = run, *pX = x, *pY = y;
}

}  // namespace

StatusCode findMin_8u_C1R(const uint8_t* s, int st, ImageSize r, uint8_t* p) {
    return valueDriver<minKernel_8u_C1>(s, st, r, p);
}
StatusCode findMax_8u_C1R(const uint8_t* s, int st, ImageSize r, uint8_t* p) {
    return valueDriver<maxKernel_8u_C1>(s, st, r, p);
}
StatusCode findMinMax_8u_C1R(const uint8_t* s, int st, ImageSize r, uint8_t* a, uint8_t* b) {
    return pairDriver<minMaxKernel_8u_C1>(s, st, r, a, b);
}
StatusCode findMinIndex_8u_C1R(const uint8_t* s, int st, ImageSize r, uint8_t* v, int* x, int* y) {
    // The fused kernel computes the value and the position together, and runs only after
    // checkDriver passes.
    return fusedDriver<minIndexKernel_8u_C1>(s, st, r, v, x, y);
}
StatusCode findMaxIndex_8u_C1R(const uint8_t* s, int st, ImageSize r, uint8_t* v, int* x, int* y) {
    return fusedDriver<maxIndexKernel_8u_C1>(s, st, r, v, x, y);
}
StatusCode findMin_8u_C3R(const uint8_t* s, int st, ImageSize r, uint8_t* p) {
    return valueDriver<minKernel_8u_C3>(s, st, r, p);
}
StatusCode findMax_8u_C3R(const uint8_t* s, int st, ImageSize r, uint8_t* p) {
    return valueDriver<maxKernel_8u_C3>(s, st, r, p);
}
StatusCode findMinMax_8u_C3R(const uint8_t* s, int st, ImageSize r, uint8_t* a, uint8_t* b) {
    return pairDriver<minMaxKernel_8u_C3>(s, st, r, a, b);
}
StatusCode findMinIndex_8u_C3R(const uint8_t* s, int st, ImageSize r, uint8_t* v, int* x, int* y) {
    // FromFirst is set: each channel starts from the pixel at (0, 0), as for the float
    // three-channel searches.
    return indexDriver<uint8_t, 3, true, true>(s, st, r, v, x, y);
}
StatusCode findMaxIndex_8u_C3R(const uint8_t* s, int st, ImageSize r, uint8_t* v, int* x, int* y) {
    return indexDriver<uint8_t, 3, false, true>(s, st, r, v, x, y);
}

StatusCode findMin_16u_C1R(const uint16_t* s, int st, ImageSize r, uint16_t* p) {
    return valueDriver<minKernel_16u_C1>(s, st, r, p);
}
StatusCode findMax_16u_C1R(const uint16_t* s, int st, ImageSize r, uint16_t* p) {
    return valueDriver<maxKernel_16u_C1>(s, st, r, p);
}
StatusCode findMinMax_16u_C1R(const uint16_t* s, int st, ImageSize r, uint16_t* a, uint16_t* b) {
    return pairDriver<minMaxKernel_16u_C1>(s, st, r, a, b);
}
StatusCode findMinIndex_16u_C1R(const uint16_t* s, int st, ImageSize r, uint16_t* v, int* x, int* y) {
    // The 16u searches start from the type's bounds, because FromFirst is left false.
    return indexDriver<uint16_t, 1, true>(s, st, r, v, x, y);
}
StatusCode findMaxIndex_16u_C1R(const uint16_t* s, int st, ImageSize r, uint16_t* v, int* x, int* y) {
    return indexDriver<uint16_t, 1, false>(s, st, r, v, x, y);
}
StatusCode findMin_16u_C3R(const uint16_t* s, int st, ImageSize r, uint16_t* p) {
    return valueDriver<minKernel_16u_C3>(s, st, r, p);
}
StatusCode findMax_16u_C3R(const uint16_t* s, int st, ImageSize r, uint16_t* p) {
    return valueDriver<maxKernel_16u_C3>(s, st, r, p);
}
StatusCode findMinMax_16u_C3R(const uint16_t* s, int st, ImageSize r, uint16_t* a, uint16_t* b) {
    return pairDriver<minMaxKernel_16u_C3>(s, st, r, a, b);
}
StatusCode findMinIndex_16u_C3R(const uint16_t* s, int st, ImageSize r, uint16_t* v, int* x, int* y) {
    return indexDriver<uint16_t, 3, true>(s, st, r, v, x, y);
}
StatusCode findMaxIndex_16u_C3R(const uint16_t* s, int st, ImageSize r, uint16_t* v, int* x, int* y) {
    return indexDriver<uint16_t, 3, false>(s, st, r, v, x, y);
}

StatusCode findMin_32f_C1R(const float* s, int st, ImageSize r, float* p) {
    return valueDriver<minKernel_32f_C1>(s, st, r, p);
}
StatusCode findMax_32f_C1R(const float* s, int st, ImageSize r, float* p) {
    return valueDriver<maxKernel_32f_C1>(s, st, r, p);
}
StatusCode findMinMax_32f_C1R(const float* s, int st, ImageSize r, float* a, float* b) {
    return pairDriver<minMaxKernel_32f_C1>(s, st, r, a, b);
}
StatusCode findMinIndex_32f_C1R(const float* s, int st, ImageSize r, float* v, int* x, int* y) {
    return fusedDriver<minIndexKernel_32f_C1>(s, st, r, v, x, y);
}
StatusCode findMaxIndex_32f_C1R(const float* s, int st, ImageSize r, float* v, int* x, int* y) {
    // This uses the same checks as the other drivers, done inline. r.width passes as an int column
    // count to the row loop.
    const StatusCode status = checkDriver(s, r, {v, x, y});
    if (status == StatusOk) maxIndexByRows_32f(s, st, r.width, r.height, v, x, y);
    return status;
}
StatusCode findMin_32f_C3R(const float* s, int st, ImageSize r, float* p) {
    return valueDriver<minKernel_32f_C3>(s, st, r, p);
}
StatusCode findMax_32f_C3R(const float* s, int st, ImageSize r, float* p) {
    return valueDriver<maxKernel_32f_C3>(s, st, r, p);
}
StatusCode findMinMax_32f_C3R(const float* s, int st, ImageSize r, float* a, float* b) {
    return pairDriver<minMaxKernel_32f_C3>(s, st, r, a, b);
}
StatusCode findMinIndex_32f_C3R(const float* s, int st, ImageSize r, float* v, int* x, int* y) {
    // FromFirst is set, so a NaN in a channel's first pixel stays that channel's value, and
    // firstEqual then reports column 0.
    return indexDriver<float, 3, true, true>(s, st, r, v, x, y);
}
StatusCode findMaxIndex_32f_C3R(const float* s, int st, ImageSize r, float* v, int* x, int* y) {
    return indexDriver<float, 3, false, true>(s, st, r, v, x, y);
}

}  // namespace kbr
