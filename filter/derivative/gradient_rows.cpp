// Gradient row kernels: dx and dy of each row, then the magnitude and the
// angle through the vector primitives.
//
// The 8-bit 3x3 operators walk strips of columns down small groups of rows,
// horizontal combinations first (see gradientStrips8u). The others take
// each row in chunks: the column sums S(j) and differences D(j) of the
// chunk's columns (and r more on each side) go to two small arrays on the
// stack, so each column's vertical combination is formed once per row, then
// dx and dy combine them horizontally. One template serves the 8-bit 5x5
// kernel (16-bit wrap-around arithmetic, exact: every value fits in 16
// bits) and the float kernels (single precision, each operation rounded, in
// the order the formulas below write). The vector bodies and the scalar
// edges run the same formulas through lanes::Int8 / Int1 and Float4 /
// Float1, so they give the same bits.
#include <algorithm>
#include <cstdint>
#include <type_traits>

#include <emmintrin.h>

#include "core/element.h"
#include "core/rows.h"
#include "core/vector_math.h"
#include "filter/derivative/gradient_kernels.h"
#include "filter/derivative/lanes.h"

namespace kbr {
namespace {

template <class O>
using Vec = typename O::V;

// v[k] is the source pixel of row y - r + k in the column.

// The call's first column sums and differences are those of any column,
// unless an operator orders them apart (it then declares its own firstSum
// or firstDiff).
template <class Op>
struct SameFirstColumns {
    template <class O>
    static Vec<O> firstSum(const Vec<O>* v) {
        return Op::template sum<O>(v);
    }
    template <class O>
    static Vec<O> firstDiff(const Vec<O>* v) {
        return Op::template diff<O>(v);
    }
};

// Sobel 3x3. S = (c * 2 + u) + d, at the call's columns -1 and 0
// (c * 2 + d) + u; D = d - u; dx = S(x-1) - S(x+1) (left minus right);
// dy = (D(x) + (D(x-1) + D(x))) + D(x+1).
struct Sobel3 : SameFirstColumns<Sobel3> {
    static constexpr int R = 1;
    static constexpr int kFirstSums = 2, kFirstDiffs = 0;
    template <class O>
    static Vec<O> sum(const Vec<O>* v) {
        return O::add(O::add(O::mul(v[1], 2), v[0]), v[2]);
    }
    template <class O>
    static Vec<O> firstSum(const Vec<O>* v) {
        return O::add(O::add(O::mul(v[1], 2), v[2]), v[0]);
    }
    template <class O>
    static Vec<O> diff(const Vec<O>* v) {
        return O::sub(v[2], v[0]);
    }
    template <class O, class T>
    static Vec<O> dx(const T* s) {
        return O::sub(O::load(s - 1), O::load(s + 1));
    }
    template <class O, class T>
    static Vec<O> dy(const T* d) {
        const auto centre = O::load(d);
        return O::add(O::add(centre, O::add(O::load(d - 1), centre)), O::load(d + 1));
    }
};

// Sobel 5x5. S5 = ((r-2 + r+2) + (r-1 + r+1) * 4) + r0 * 6;
// D5 = ((r+1 - r-1) * 2 - r-2) + r+2, at the call's columns -2 and -1
// ((r+1 - r-1) * 2 + r+2) - r-2;
// dx = (S5(x-2) + (S5(x-1) - S5(x+1)) * 2) - S5(x+2);
// dy = ((D5(x-2) + D5(x) * 6) + (D5(x-1) + D5(x+1)) * 4) + D5(x+2).
struct Sobel5 : SameFirstColumns<Sobel5> {
    static constexpr int R = 2;
    static constexpr int kFirstSums = 0, kFirstDiffs = 2;
    template <class O>
    static Vec<O> sum(const Vec<O>* v) {
        const auto outer = O::add(v[0], v[4]);
        const auto inner = O::add(v[1], v[3]);
        return O::add(O::add(outer, O::mul(inner, 4)), O::mul(v[2], 6));
    }
    template <class O>
    static Vec<O> diff(const Vec<O>* v) {
        const auto near = O::mul(O::sub(v[3], v[1]), 2);
        return O::add(O::sub(near, v[0]), v[4]);
    }
    template <class O>
    static Vec<O> firstDiff(const Vec<O>* v) {
        const auto near = O::mul(O::sub(v[3], v[1]), 2);
        return O::sub(O::add(near, v[4]), v[0]);
    }
    template <class O, class T>
    static Vec<O> dx(const T* s) {
        return O::sub(O::add(O::load(s - 2), O::mul(O::sub(O::load(s - 1), O::load(s + 1)), 2)), O::load(s + 2));
    }
    template <class O, class T>
    static Vec<O> dy(const T* d) {
        const auto a = O::add(O::load(d - 2), O::mul(O::load(d), 6));
        return O::add(O::add(a, O::mul(O::add(O::load(d - 1), O::load(d + 1)), 4)), O::load(d + 2));
    }
};

// Scharr 3x3. S = (u + d) * 3 + c * 10; D = d - u; dx = S(x+1) - S(x-1)
// (right minus left); dy = D(x) * 10 + (D(x-1) + D(x+1)) * 3.
struct Scharr3 : SameFirstColumns<Scharr3> {
    static constexpr int R = 1;
    static constexpr int kFirstSums = 0, kFirstDiffs = 0;
    template <class O>
    static Vec<O> sum(const Vec<O>* v) {
        return O::add(O::mul(O::add(v[0], v[2]), 3), O::mul(v[1], 10));
    }
    template <class O>
    static Vec<O> diff(const Vec<O>* v) {
        return O::sub(v[2], v[0]);
    }
    template <class O, class T>
    static Vec<O> dx(const T* s) {
        return O::sub(O::load(s + 1), O::load(s - 1));
    }
    template <class O, class T>
    static Vec<O> dy(const T* d) {
        return O::add(O::mul(O::load(d), 10), O::mul(O::add(O::load(d - 1), O::load(d + 1)), 3));
    }
};

// The operation sets of a source type: vector and single element.
template <class S>
struct OpsOf {
    using Vector = lanes::Int8;
    using Single = lanes::Int1;
};
template <>
struct OpsOf<float> {
    using Vector = lanes::Float4;
    using Single = lanes::Float1;
};

// The source values of column c in Count consecutive rows, each loaded once
// for the sums and the differences of every output row that needs it.
template <class O, int Count>
struct Column {
    typename O::V v[Count];
    const typename O::V* data() const { return v; }
};

template <class O, int Count, class S>
inline Column<O, Count> column(const S* const* rows, int64_t c) {
    Column<O, Count> col;
    for (int k = 0; k < Count; ++k) col.v[k] = O::loadSrc(rows[k] + c);
    return col;
}

// Columns per chunk: both arrays of a chunk stay in the first-level cache.
constexpr int64_t kChunk = 1024;

// dx and dy of N consecutive output rows of n outputs, sharing their source
// loads; rows[k] is source row y - r + k, k < 2r + N. Null output rows are
// not computed (dx[i] and dy[i] are null for all i alike).
template <class Op, int N, class S, class D>
void gradientRowsOf(const S* const* rows, int64_t n, D* const* dxRow, D* const* dyRow) {
    using OV = typename OpsOf<S>::Vector;
    using O1 = typename OpsOf<S>::Single;
    constexpr int r = Op::R;
    const bool wantDx = dxRow[0] != nullptr, wantDy = dyRow[0] != nullptr;
    D sums[N][kChunk + 2 * r], diffs[N][kChunk + 2 * r];
    for (int64_t x0 = 0; x0 < n; x0 += kChunk) {
        const int64_t count = std::min(kChunk, n - x0);
        const int64_t m = count + 2 * r, c0 = x0 - r;
        // Vertical: columns c0 ... c0 + m - 1; no load reaches beyond them.
        auto vertical = [&](auto ops, int64_t j) {
            using O = decltype(ops);
            const auto v = column<O, 2 * r + N>(rows, c0 + j);
            for (int k = 0; k < N; ++k) {
                if (wantDx) O::store(sums[k] + j, Op::template sum<O>(v.data() + k));
                if (wantDy) O::store(diffs[k] + j, Op::template diff<O>(v.data() + k));
            }
        };
        int64_t j = 0;
        for (; j + OV::kLanes <= m; j += OV::kLanes) vertical(OV{}, j);
        for (; j < m; ++j) vertical(O1{}, j);
        if (x0 == 0) {
            // The first column sums (columns -1, 0) and differences (-2, -1)
            // of the call in their own order.
            for (int k = 0; k < N; ++k) {
                const S* const* own = rows + k;
                for (int i = 0; i < Op::kFirstSums && wantDx; ++i)
                    O1::store(sums[k] + (i - 1 - c0), Op::template firstSum<O1>(column<O1, 2 * r + 1>(own, i - 1).data()));
                for (int i = 0; i < Op::kFirstDiffs && wantDy; ++i)
                    O1::store(diffs[k] + (i - 2 - c0), Op::template firstDiff<O1>(column<O1, 2 * r + 1>(own, i - 2).data()));
            }
        }
        // Horizontal.
        auto horizontal = [&](auto ops, int64_t i) {
            using O = decltype(ops);
            for (int k = 0; k < N; ++k) {
                if (wantDx) O::store(dxRow[k] + x0 + i, Op::template dx<O>(sums[k] + r + i));
                if (wantDy) O::store(dyRow[k] + x0 + i, Op::template dy<O>(diffs[k] + r + i));
            }
        };
        int64_t i = 0;
        for (; i + OV::kLanes <= count; i += OV::kLanes) horizontal(OV{}, i);
        for (; i < count; ++i) horizontal(O1{}, i);
    }
}

// The 8-bit 3x3 operators run horizontal first. Both are separable: dx is
// the column-sum formula applied to the row differences A (the dx formula
// over one source row) of rows y-1, y and y+1, and dy is the
// column-difference formula applied to the row smoothings B (the dy formula
// over one source row). Every value is exact in 16 bits, so this gives the
// bits of the column-first order. Walking a strip of columns down a group
// of rows, each source row's A and B are formed once and the last two
// rows' are held in registers, with no intermediate array; the group's
// rows stay in the first-level cache until their strips have all passed.

// An operation set whose loads read vectors already held in registers, so
// an operator's formulas (written over arrays) run over three held values.
template <class O>
struct Held : O {
    static typename O::V load(const typename O::V* p) { return *p; }
};

// Sixteen 16-bit lanes in two registers: one 16-byte load per source row
// and column offset, widened in two halves.
struct Int16Lanes {
    struct V {
        __m128i lo, hi;
    };
    static constexpr int kLanes = 16;
    using Half = lanes::Int8;
    static V loadSrc(const uint8_t* p) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        return {_mm_unpacklo_epi8(b, _mm_setzero_si128()), _mm_unpackhi_epi8(b, _mm_setzero_si128())};
    }
    static void store(int16_t* p, V v) {
        Half::store(p, v.lo);
        Half::store(p + 8, v.hi);
    }
    static V add(V a, V b) { return {Half::add(a.lo, b.lo), Half::add(a.hi, b.hi)}; }
    static V sub(V a, V b) { return {Half::sub(a.lo, b.lo), Half::sub(a.hi, b.hi)}; }
    static V mul(V a, int c) { return {Half::mul(a.lo, c), Half::mul(a.hi, c)}; }
};

// A and B of one source row at the strip's columns (p: its first column).
template <class Op, class O>
struct RowTerms {
    typename O::V a, b;
    explicit RowTerms(const uint8_t* p) {
        const typename O::V v[3] = {O::loadSrc(p - 1), O::loadSrc(p), O::loadSrc(p + 1)};
        a = Op::template dx<Held<O>>(v + 1);
        b = Op::template dy<Held<O>>(v + 1);
    }
};

// One strip of O::kLanes columns over `rows` output rows; src points at the
// pixel of the first output. Null outputs are not stored.
template <class Op, class O>
void gradientStrip8u(const uint8_t* src, int64_t srcStep, int64_t rows, int16_t* dx, int64_t dxStep, int16_t* dy,
                     int64_t dyStep) {
    using H = Held<O>;
    using T = RowTerms<Op, O>;
    T above(src - srcStep), centre(src);
    for (int64_t y = 0; y < rows; ++y) {
        const T below(src + (y + 1) * srcStep);
        if (dx) {
            const typename O::V a[3] = {above.a, centre.a, below.a};
            O::store(dx + y * dxStep, Op::template sum<H>(a));
        }
        if (dy) {
            const typename O::V b[3] = {above.b, centre.b, below.b};
            O::store(dy + y * dyStep, Op::template diff<H>(b));
        }
        above = centre;
        centre = below;
    }
}

// dx and dy of `rows` rows of n outputs. The last strip of a row ends at
// its last output and may overlap the one before, writing the same values
// again; rows narrower than eight outputs go one column at a time.
template <class Op>
void gradientStrips8u(const uint8_t* src, int64_t srcStep, int64_t n, int64_t rows, int16_t* dx, int64_t dxStep,
                      int16_t* dy, int64_t dyStep) {
    static_assert(Op::R == 1);
    auto cover = [&](auto ops) {
        constexpr int64_t width = decltype(ops)::kLanes;
        for (int64_t at = 0; at < n; at += width) {
            const int64_t x = std::min(at, n - width);
            gradientStrip8u<Op, decltype(ops)>(src + x, srcStep, rows, dx ? dx + x : nullptr, dxStep,
                                               dy ? dy + x : nullptr, dyStep);
        }
    };
    if (n >= 16) cover(Int16Lanes{});
    else if (n >= 8) cover(lanes::Int8{});
    else cover(lanes::Int1{});
}

// Rows per group of the strip walk. A group keeps 3g + 2 rows (source, dx,
// dy) in flight at once; from about sixteen rows on, that defeats the
// hardware prefetch on images beyond the second-level cache, and fewer
// rows repeat more of the two source rows each strip starts with.
constexpr int64_t kGroupRows = 6;

template <class Op, class S>
constexpr bool kStripWalk = std::is_same_v<S, uint8_t> && Op::R == 1;

inline void magnitudeL2(const int16_t* dx, const int16_t* dy, int16_t* mag, int32_t n) {
    magnitude_16s_Sfs(dx, dy, mag, n, 0);
}
inline void magnitudeL2(const float* dx, const float* dy, float* mag, int32_t n) { magnitude_32f(dx, dy, mag, n); }
inline void magnitudeL1(const int16_t* dx, const int16_t* dy, int16_t* mag, int32_t n) {
    magnitudeL1_16s(dx, dy, mag, n);
}
inline void magnitudeL1(const float* dx, const float* dy, float* mag, int32_t n) { magnitudeL1_32f(dx, dy, mag, n); }
inline void angleRow(const int16_t* dy, const int16_t* dx, float* angle, int32_t n) {
    gradientAngle_16s32f(dy, dx, angle, n);
}
inline void angleRow(const float* dy, const float* dx, float* angle, int32_t n) { atan2_32f(dy, dx, angle, n); }

template <class Op, class S, class D>
void gradientRows(int32_t outputs, const S* src, int64_t srcStep, D* dx, int64_t dxStep, D* dy, int64_t dyStep,
                  D* mag, int64_t magStep, float* angle, int64_t angleStep, ImageSize size, int32_t norm,
                  uint8_t* buffer) {
    constexpr int r = Op::R;
    const int64_t n = size.width, h = size.height;
    if (n <= 0 || h <= 0) return;
    D* const dxScratch = reinterpret_cast<D*>(buffer);
    D* const dyScratch = dxScratch + n;
    const bool derived = outputs & (GradientOutputMagnitude | GradientOutputAngle);
    const bool needDx = derived || (outputs & GradientOutputDx), needDy = derived || (outputs & GradientOutputDy);
    auto magnitudeAndAngle = [&](int64_t y, const D* dxRow, const D* dyRow) {
        if (outputs & GradientOutputMagnitude) {
            if (norm == GradientNormL1) magnitudeL1(dxRow, dyRow, mag + y * magStep, int32_t(n));
            else magnitudeL2(dxRow, dyRow, mag + y * magStep, int32_t(n));
        }
        if (outputs & GradientOutputAngle) angleRow(dyRow, dxRow, angle + y * angleStep, int32_t(n));
    };
    // The strip walk writes groups of rows, so it needs the outputs it
    // computes as outputs: the scratch rows hold one row, and one row at a
    // time the chunked pass is the faster.
    const bool scratch = (needDx && !(outputs & GradientOutputDx)) || (needDy && !(outputs & GradientOutputDy));
    const bool walk = kStripWalk<Op, S> && !scratch;
    const int64_t group = walk ? kGroupRows : 1;
    for (int64_t y0 = 0; y0 < h; y0 += group) {
        const int64_t g = std::min(group, h - y0);
        D* const dxRows = !needDx ? nullptr : (outputs & GradientOutputDx) ? dx + y0 * dxStep : dxScratch;
        D* const dyRows = !needDy ? nullptr : (outputs & GradientOutputDy) ? dy + y0 * dyStep : dyScratch;
        if constexpr (kStripWalk<Op, S>)
            if (walk) gradientStrips8u<Op>(src + y0 * srcStep, srcStep, n, g, dxRows, dxStep, dyRows, dyStep);
        if (!walk) {
            const S* rows[2 * r + 1];
            for (int k = 0; k <= 2 * r; ++k) rows[k] = src + (y0 - r + k) * srcStep;
            gradientRowsOf<Op, 1>(rows, n, &dxRows, &dyRows);
        }
        for (int64_t y = y0; y < y0 + g && derived; ++y)
            magnitudeAndAngle(y, (outputs & GradientOutputDx) ? dx + y * dxStep : dxScratch,
                              (outputs & GradientOutputDy) ? dy + y * dyStep : dyScratch);
    }
}

// The Sobel operator: 3x3 for MaskCode3x3, 5x5 for any other code.
template <class S, class D>
void sobelRows(int32_t outputs, const S* src, int64_t srcStep, D* dx, int64_t dxStep, D* dy, int64_t dyStep, D* mag,
               int64_t magStep, float* angle, int64_t angleStep, ImageSize size, int32_t mask, int32_t norm,
               uint8_t* buffer) {
    if (mask == MaskCode3x3)
        gradientRows<Sobel3>(outputs, src, srcStep, dx, dxStep, dy, dyStep, mag, magStep, angle, angleStep, size,
                             norm, buffer);
    else
        gradientRows<Sobel5>(outputs, src, srcStep, dx, dxStep, dy, dyStep, mag, magStep, angle, angleStep, size,
                             norm, buffer);
}

}  // namespace

void gradientRowsSobel_8u16s_C1R(int32_t outputs, const uint8_t* src, int64_t srcStep, int16_t* dx, int64_t dxStep,
                                 int16_t* dy, int64_t dyStep, int16_t* mag, int64_t magStep, float* angle,
                                 int64_t angleStep, ImageSize size, int32_t mask, int32_t norm, uint8_t* buffer) {
    sobelRows(outputs, src, srcStep, dx, dxStep, dy, dyStep, mag, magStep, angle, angleStep, size, mask, norm, buffer);
}

void gradientRowsScharr_8u16s_C1R(int32_t outputs, const uint8_t* src, int64_t srcStep, int16_t* dx, int64_t dxStep,
                                  int16_t* dy, int64_t dyStep, int16_t* mag, int64_t magStep, float* angle,
                                  int64_t angleStep, ImageSize size, int32_t, int32_t norm, uint8_t* buffer) {
    gradientRows<Scharr3>(outputs, src, srcStep, dx, dxStep, dy, dyStep, mag, magStep, angle, angleStep, size, norm,
                          buffer);
}

void gradientRowsSobel_32f_C1R(int32_t outputs, const float* src, int64_t srcStep, float* dx, int64_t dxStep,
                               float* dy, int64_t dyStep, float* mag, int64_t magStep, float* angle,
                               int64_t angleStep, ImageSize size, int32_t mask, int32_t norm, uint8_t* buffer) {
    sobelRows(outputs, src, srcStep, dx, dxStep, dy, dyStep, mag, magStep, angle, angleStep, size, mask, norm, buffer);
}

void gradientRowsScharr_32f_C1R(int32_t outputs, const float* src, int64_t srcStep, float* dx, int64_t dxStep,
                                float* dy, int64_t dyStep, float* mag, int64_t magStep, float* angle,
                                int64_t angleStep, ImageSize size, int32_t, int32_t norm, uint8_t* buffer) {
    gradientRows<Scharr3>(outputs, src, srcStep, dx, dxStep, dy, dyStep, mag, magStep, angle, angleStep, size, norm,
                          buffer);
}

void magnitudeL1_16s(const int16_t* dx, const int16_t* dy, int16_t* magnitude, int32_t n) {
    auto abs16 = [](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); };
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dx + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dy + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(magnitude + i), _mm_add_epi16(abs16(a), abs16(b)));
    }
    for (; i < n; ++i) {
        const int32_t a = loadElement(dx + i), b = loadElement(dy + i);
        const uint32_t sum = uint32_t(a < 0 ? -a : a) + uint32_t(b < 0 ? -b : b);
        storeElement(magnitude + i, int16_t(uint16_t(sum)));
    }
}

void magnitudeL1_32f(const float* dx, const float* dy, float* magnitude, int32_t n) {
    const __m128 noSign = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    int32_t i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(magnitude + i, _mm_add_ps(_mm_and_ps(_mm_loadu_ps(dx + i), noSign),
                                                _mm_and_ps(_mm_loadu_ps(dy + i), noSign)));
    for (; i < n; ++i) {
        const __m128 a = _mm_and_ps(_mm_set_ss(loadElement(dx + i)), noSign);
        const __m128 b = _mm_and_ps(_mm_set_ss(loadElement(dy + i)), noSign);
        storeElement(magnitude + i, _mm_cvtss_f32(_mm_add_ss(a, b)));
    }
}

void gradientAngle_16s32f(const int16_t* dy, const int16_t* dx, float* angle, int32_t n) {
    constexpr int32_t kAngleChunk = 64;
    alignas(16) float fy[kAngleChunk], fx[kAngleChunk];
    for (int32_t at = 0; at < n; at += kAngleChunk) {
        const int32_t count = std::min(kAngleChunk, n - at);
        // The rows may start at any byte (the scratch rows do).
        for (int32_t i = 0; i < count; ++i) {
            fy[i] = float(loadElement(dy + at + i));
            fx[i] = float(loadElement(dx + at + i));
        }
        atan2_32f(fy, fx, angle + at, count);
    }
}

}  // namespace kbr
