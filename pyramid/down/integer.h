// The integer pyramid-down kernels of 3 and 5 taps: one template over the
// sample type (16u, 8u), the channel count, the radius, the row shift and the
// buffer element (int32 for 16u, int16 for 8u). The pieces the any-size
// integer kernels share with them (the taps of the record, the row sums in
// vector blocks, the two rounding rules) stand apart.
//
// Arithmetic, fixed to the bit:
// - Row pass: f[e] = t0 * x[e] + sum over j of tj * (x[e - Cj] + x[e + Cj]),
//   neighbours mirrored per channel without repeating the edge pixel, exact
//   in 32 bits (modulo 2^32 beyond the tap bound, where results are open),
//   shifted right arithmetically by the row shift (16u 10, 8u 8).
// - Column pass: with Pj = R_{y-j} + R_{y+j} as int32, F = (f1 * P1 + ... +
//   fR * PR) + f0 * P0 in single precision, each product and sum rounded in
//   the caller's mode, no fused multiply-add.
// - Element e < 8 * floor(n / 8) of a row of n elements (the body): F *
//   2^-shift converted in the caller's MXCSR mode (never changed), limited to
//   the buffer's range. The last n mod 8 (the tail): floor((F + 2^(shift-1)) /
//   2^shift) on the exact F, limited likewise. The two differ where F lies
//   halfway: defined results that depend on the width.
// Vector blocks, scalar edges and tails give the same values, so a row may be
// split anywhere.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/element.h"
#include "core/saturate.h"
#include "pyramid/down/driver.h"
#include "pyramid/down/kernels.h"

namespace kbr {

// ---------------------------------------------------------------------------
// 16-bit samples in signed 16-bit lanes
// ---------------------------------------------------------------------------

// A 16-bit sample does not fit a signed lane: the lane holds x - 32768 (the
// sign bit flipped), and 32768 times the sum of the taps is added back to
// every row sum once. The sum is the same modulo 2^32, so exact.
struct Samples16u {
    static constexpr uint32_t kBias = 32768;
    static __m128i load8(const uint16_t* p) {
        return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi16(int16_t(0x8000)));
    }
};

// ---------------------------------------------------------------------------
// Taps of the record
// ---------------------------------------------------------------------------

// Tap j (0 the centre) as the int16 of tapVectors and the float of
// floatTapVectors.
inline int16_t integerTap(const PyramidDownKernelRecord& record, int j) {
    return loadElement(static_cast<const int16_t*>(record.tapVectors) + 8 * j);
}
inline float floatTap(const PyramidDownKernelRecord& record, int j) { return record.floatTapVectors[4 * j]; }

// Group j as a whole: the eight int16 copies, or the four float copies.
inline __m128i integerTapVector(const PyramidDownKernelRecord& record, int j) {
    return _mm_loadu_si128(static_cast<const __m128i*>(record.tapVectors) + j);
}
inline __m128 floatTapVector(const PyramidDownKernelRecord& record, int j) {
    return _mm_loadu_ps(record.floatTapVectors + 4 * j);
}

// ---------------------------------------------------------------------------
// The two rounding rules of the column pass
// ---------------------------------------------------------------------------

template <class Out>
struct BodyRule;

// int32 buffer: a scaled sum of 2^31 or more, which the conversion turns
// into INT_MIN, gives 2^31 - 1; below -2^31 the conversion's INT_MIN is the
// limit already.
template <>
struct BodyRule<int32_t> {
    static __m128i convert4(__m128 v) {
        const __m128 tooLarge = _mm_cmpge_ps(v, _mm_set1_ps(2147483648.0f));
        return _mm_xor_si128(_mm_cvtps_epi32(v), _mm_castps_si128(tooLarge));
    }
    static void store8(int32_t* p, __m128 lo, __m128 hi) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), convert4(lo));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4), convert4(hi));
    }
    static int32_t convert1(float v) { return _mm_cvtsi128_si32(convert4(_mm_set_ss(v))); }
};

// int16 buffer: the scaled sum limited to [-32768.0, 32767.0], then
// converted. The limits are integers, so converting first and saturating
// after gives the same: the lower limit is the pack's saturation (a sum
// below -2^31 converts to INT_MIN, which packs to -32768 as well), only the
// upper one needs the clamp (2^31 and above convert to INT_MIN).
template <>
struct BodyRule<int16_t> {
    static __m128i convert4(__m128 v) { return _mm_cvtps_epi32(_mm_min_ps(v, _mm_set1_ps(32767.0f))); }
    static void store8(int16_t* p, __m128 lo, __m128 hi) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packs_epi32(convert4(lo), convert4(hi)));
    }
    static int16_t convert1(float v) { return saturate<int16_t>(_mm_cvtsi128_si32(convert4(_mm_set_ss(v)))); }
};

// The tail rule on an exact sum: floor((v + 2^(shift-1)) / 2^shift), limited
// to the buffer's range.
template <class Out>
inline Out roundHalfUp(int64_t v, int shift) {
    return saturate<Out>((v + ((int64_t(1) << shift) >> 1)) >> shift);
}

// A whole float sum as its exact integer (the sums of the integer kernels
// are whole numbers far inside the int64 range).
inline int64_t wholeFloat(float f) { return _mm_cvttss_si64(_mm_set_ss(f)); }

// ---------------------------------------------------------------------------
// Ring values in the column pass
// ---------------------------------------------------------------------------

// Four ring values as floats, and four pair sums of two ring rows (int32,
// wrapping as the lanes do) as floats.
inline __m128 ringLoad4(const int32_t* p) { return _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }
inline __m128 ringPair4(const int32_t* a, const int32_t* b) {
    return _mm_cvtepi32_ps(_mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(b))));
}
// One pair sum, wrapping as the lanes do.
inline int32_t ringPair(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// ---------------------------------------------------------------------------
// Row sums in vector blocks
// ---------------------------------------------------------------------------

// The row sums of a block of consecutive elements whose samples up to r
// pixels away all lie in the same array, from the record's tap vectors (a
// group's eight copies are equal): exact modulo 2^32, shifted right
// arithmetically by RowShift. R > 0 fixes the radius at compile time, 0
// takes it at run time. block<W> makes W elements; kWidth is the block of
// long spans, kNarrowWidth that of spans shorter than kWidth.
template <class Sample, int C, int R, int RowShift>
class RowBlocks;

// 16-bit samples, eight elements a block, in the signed lanes of
// Samples16u (the bias added back once): the centre beside a zero
// against (t0, t0), the two samples of each distance side by side against
// (tj, tj).
template <int C, int R, int RowShift>
class RowBlocks<uint16_t, C, R, RowShift> {
public:
    static constexpr int kWidth = 8, kNarrowWidth = 8;

    RowBlocks(const PyramidDownKernelRecord& record, int radius) : record_(record), r_(R > 0 ? R : radius) {
        uint32_t tapSum = uint32_t(int32_t(integerTap(record, 0)));
        for (int j = 1; j <= r_; ++j) tapSum += 2u * uint32_t(int32_t(integerTap(record, j)));
        bias_ = _mm_set1_epi32(int32_t(Samples16u::kBias * tapSum));
    }

    template <int Width>
    void block(const uint16_t* c, int32_t* out) const {
        static_assert(Width == 8);
        const __m128i zero = _mm_setzero_si128(), centre = Samples16u::load8(c), t0 = integerTapVector(record_, 0);
        __m128i lo = _mm_add_epi32(bias_, _mm_madd_epi16(_mm_unpacklo_epi16(centre, zero), t0));
        __m128i hi = _mm_add_epi32(bias_, _mm_madd_epi16(_mm_unpackhi_epi16(centre, zero), t0));
        for (int j = 1; j <= radius(); ++j) {
            const __m128i a = Samples16u::load8(c - C * j), b = Samples16u::load8(c + C * j);
            const __m128i t = integerTapVector(record_, j);
            lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), t));
            hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), t));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_srai_epi32(lo, RowShift));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_srai_epi32(hi, RowShift));
    }

private:
    int radius() const { return R > 0 ? R : r_; }

    const PyramidDownKernelRecord& record_;
    int r_;
    __m128i bias_;
};

// 8-bit samples, sixteen elements a block (eight in short spans): the pair
// sum of a distance is at most 510 and fits a 16-bit lane, so the terms
// (centre, pair 1, pair 2, ...) go two to a 32-bit lane against (t0, t1),
// (t2, t3), ..., a missing last term as 0.
template <int C, int R, int RowShift>
class RowBlocks<uint8_t, C, R, RowShift> {
public:
    static constexpr int kWidth = 16, kNarrowWidth = 8;

    RowBlocks(const PyramidDownKernelRecord& record, int radius) : record_(record), r_(R > 0 ? R : radius) {}

    template <int Width>
    void block(const uint8_t* c, int32_t* out) const {
        static_assert(Width == 8 || Width == 16);
        const __m128i zero = _mm_setzero_si128();
        // Width samples from p in 16-bit lanes: the first eight in lo, the
        // next eight in hi.
        const auto load = [&](const uint8_t* p, __m128i& lo, __m128i& hi) {
            if constexpr (Width == 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                lo = _mm_unpacklo_epi8(v, zero);
                hi = _mm_unpackhi_epi8(v, zero);
            } else {
                lo = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
                hi = zero;
            }
        };
        // Term j: the centre (0), the pair sum of distance j, 0 beyond r.
        const auto term = [&](int j, __m128i& lo, __m128i& hi) {
            lo = hi = zero;
            if (j == 0) {
                load(c, lo, hi);
            } else if (j <= radius()) {
                __m128i aLo, aHi, bLo, bHi;
                load(c - C * j, aLo, aHi);
                load(c + C * j, bLo, bHi);
                lo = _mm_add_epi16(aLo, bLo);
                hi = _mm_add_epi16(aHi, bHi);
            }
        };
        __m128i acc[4] = {zero, zero, zero, zero};
        for (int j = 0; j <= radius(); j += 2) {
            __m128i aLo, aHi, bLo, bHi;
            term(j, aLo, aHi);
            term(j + 1, bLo, bHi);
            const __m128i t = _mm_unpacklo_epi16(integerTapVector(record_, j),
                                                 j + 1 <= radius() ? integerTapVector(record_, j + 1) : zero);
            acc[0] = _mm_add_epi32(acc[0], _mm_madd_epi16(_mm_unpacklo_epi16(aLo, bLo), t));
            acc[1] = _mm_add_epi32(acc[1], _mm_madd_epi16(_mm_unpackhi_epi16(aLo, bLo), t));
            if constexpr (Width == 16) {
                acc[2] = _mm_add_epi32(acc[2], _mm_madd_epi16(_mm_unpacklo_epi16(aHi, bHi), t));
                acc[3] = _mm_add_epi32(acc[3], _mm_madd_epi16(_mm_unpackhi_epi16(aHi, bHi), t));
            }
        }
        for (int i = 0; i < Width / 4; ++i)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), _mm_srai_epi32(acc[i], RowShift));
    }

private:
    int radius() const { return R > 0 ? R : r_; }

    const PyramidDownKernelRecord& record_;
    int r_;
};

// out[0 .. count - 1] from the elements at `centre`, whose samples all lie
// in the same array: blocks, the last one overlapping the block before (both
// store the same values), or scalar(i) one by one in spans shorter than a
// narrow block.
template <class Blocks, class Sample, class Scalar>
void rowSpan(const Blocks& blocks, const Sample* centre, int32_t* out, int64_t count, const Scalar& scalar) {
    const auto run = [&](auto width) {
        constexpr int W = decltype(width)::value;
        int64_t e = 0;
        for (; e + W <= count; e += W) blocks.template block<W>(centre + e, out + e);
        if (e < count) blocks.template block<W>(centre + count - W, out + count - W);
    };
    if (count >= Blocks::kWidth) run(std::integral_constant<int, Blocks::kWidth>());
    else if (count >= Blocks::kNarrowWidth) run(std::integral_constant<int, Blocks::kNarrowWidth>());
    else
        for (int64_t e = 0; e < count; ++e) out[e] = scalar(e);
}

// ---------------------------------------------------------------------------
// Row pass, 3 and 5 taps
// ---------------------------------------------------------------------------

template <class Sample, int C, int R, int RowShift>
class IntegerRowPass {
public:
    IntegerRowPass(const PyramidDownKernelRecord& record, int width)
        : blocks_(record, R), width_(width), n_(int64_t(C) * width) {
        for (int j = 0; j <= R; ++j) taps_[j] = integerTap(record, j);
    }

    void operator()(const Sample* x, int32_t* ring) const {
        // Elements [edge, middleEnd) have all their neighbours inside the row.
        const int64_t edge = int64_t(C) * R, middleEnd = n_ - edge;
        for (int64_t e = 0; e < edge; ++e) ring[e] = element(x, e);
        rowSpan(blocks_, x + edge, ring + edge, middleEnd - edge, [&](int64_t i) { return element(x, edge + i); });
        for (int64_t e = middleEnd; e < n_; ++e) ring[e] = element(x, e);
    }

    // One element, its neighbours mirrored. The sum wraps modulo 2^32 as
    // the vector lanes do.
    int32_t element(const Sample* x, int64_t e) const {
        const int64_t pixel = e / C, channel = e - pixel * C, last = width_ - 1;
        int64_t s = int64_t(taps_[0]) * loadElement(x + e);
        for (int j = 1; j <= R; ++j) {
            const int64_t left = pixel >= j ? pixel - j : j - pixel;
            const int64_t right = pixel + j <= last ? pixel + j : 2 * last - (pixel + j);
            s += int64_t(taps_[j]) * (int64_t(loadElement(x + left * C + channel)) + loadElement(x + right * C + channel));
        }
        return int32_t(uint32_t(uint64_t(s))) >> RowShift;
    }

private:
    RowBlocks<Sample, C, R, RowShift> blocks_;
    int64_t width_, n_;
    int16_t taps_[R + 1];
};

// The row pass of the halving kernels, 3 and 5 taps: only the kept pixels
// (0, 2, 4, ...), each at the row's front. The row sums are exact modulo
// 2^32, so summing them in another grouping than IntegerRowPass gives the
// same bits. Samples go into signed 16-bit lanes (16u biased as in
// RowBlocks); kept pixels whose window leaves the row, or whose block would
// read past it, take IntegerRowPass's scalar element.
template <class Sample, int C, int R, int RowShift>
class HalvingRowPass {
public:
    HalvingRowPass(const PyramidDownKernelRecord& record, int width)
        : whole_(record, width), record_(record), width_(width), kept_(keptPixels(width)) {
        uint32_t tapSum = uint32_t(int32_t(integerTap(record, 0)));
        for (int j = 1; j <= R; ++j) tapSum += 2u * uint32_t(int32_t(integerTap(record, j)));
        bias_ = _mm_set1_epi32(std::is_same_v<Sample, uint16_t> ? int32_t(Samples16u::kBias * tapSum) : 0);
    }

    void operator()(const Sample* x, int32_t* ring) const {
        // Kept pixels from `first` on have their whole window in the row.
        constexpr int64_t first = (R + 1) / 2;
        int64_t j = 0;
        for (; j < first && j < kept_; ++j) scalar(x, ring, j);
        if constexpr (C == 1) {
            // Four kept pixels a block: their samples are the even lanes.
            for (; 2 * j + R + 7 < width_; j += 4) {
                const Sample* c = x + 2 * j;
                const __m128i low = _mm_set1_epi32(0xFFFF);
                __m128i acc = _mm_add_epi32(bias_, _mm_madd_epi16(_mm_and_si128(lanes8(c), low), tap(0)));
                for (int d = 1; d <= R; ++d) {
                    const __m128i pair = _mm_or_si128(_mm_and_si128(lanes8(c - d), low), _mm_slli_epi32(lanes8(c + d), 16));
                    acc = _mm_add_epi32(acc, _mm_madd_epi16(pair, tap(d)));
                }
                _mm_storeu_si128(reinterpret_cast<__m128i*>(ring + j), _mm_srai_epi32(acc, RowShift));
            }
        } else {
            // Two kept pixels a block, each with the sample after it (a
            // lane whose result the next store overwrites).
            const __m128i zero = _mm_setzero_si128();
            for (; 2 * j + R + 3 < width_; j += 2) {
                const Sample* c = x + 2 * j * C;
                const __m128i centre = pixels2(c);
                __m128i lo = _mm_add_epi32(bias_, _mm_madd_epi16(_mm_unpacklo_epi16(centre, zero), tap(0)));
                __m128i hi = _mm_add_epi32(bias_, _mm_madd_epi16(_mm_unpackhi_epi16(centre, zero), tap(0)));
                for (int d = 1; d <= R; ++d) {
                    const __m128i a = pixels2(c - C * d), b = pixels2(c + C * d);
                    lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), tap(d)));
                    hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), tap(d)));
                }
                _mm_storeu_si128(reinterpret_cast<__m128i*>(ring + j * C), _mm_srai_epi32(lo, RowShift));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(ring + j * C + C), _mm_srai_epi32(hi, RowShift));
            }
        }
        for (; j < kept_; ++j) scalar(x, ring, j);
    }

private:
    void scalar(const Sample* x, int32_t* ring, int64_t j) const {
        for (int c = 0; c < C; ++c) ring[j * C + c] = whole_.element(x, 2 * j * C + c);
    }
    __m128i tap(int d) const { return integerTapVector(record_, d); }
    // Eight samples from p in signed 16-bit lanes.
    static __m128i lanes8(const Sample* p) {
        if constexpr (std::is_same_v<Sample, uint16_t>) {
            return Samples16u::load8(p);
        } else {
            return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
        }
    }
    // Four samples from p, then four from p + 2C, in signed 16-bit lanes.
    static __m128i pixels2(const Sample* p) {
        if constexpr (std::is_same_v<Sample, uint16_t>) {
            const __m128i v = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 2 * C)));
            return _mm_xor_si128(v, _mm_set1_epi16(int16_t(0x8000)));
        } else {
            int32_t a, b;
            std::memcpy(&a, p, sizeof a);
            std::memcpy(&b, p + 2 * C, sizeof b);
            return _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(a), _mm_cvtsi32_si128(b)), _mm_setzero_si128());
        }
    }

    IntegerRowPass<Sample, C, R, RowShift> whole_;
    const PyramidDownKernelRecord& record_;
    int64_t width_, kept_;
    __m128i bias_;
};

// ---------------------------------------------------------------------------
// Column pass, 3 and 5 taps: the pair products from the nearest outward,
// then the centre product
// ---------------------------------------------------------------------------

// The elements of a row of n that take the body rule: the first 8 *
// floor(n / 8) of the whole row; for a halving kernel, the kept ones among
// them.
template <int C>
int64_t bodyElements(int64_t width, bool halves) {
    const int64_t body = (int64_t(C) * width) & ~int64_t(7);
    return halves ? keptBelow<C>(width, body) : body;
}

// Makes n elements, the first `body` by the body rule (n & ~7 for a whole
// row; a halving kernel's kept elements end their body anywhere).
template <int R, class Out>
class PairsFirstColumns {
public:
    PairsFirstColumns(const PyramidDownKernelRecord& record, int64_t n, int64_t body, int shift)
        : n_(n), body_(body), shift_(shift), scale_(_mm_set1_ps(pow2Neg_32f(shift))), scale1_(pow2Neg_32f(shift)) {
        for (int j = 0; j <= R; ++j) {
            taps_[j] = floatTap(record, j);
            tapVectors_[j] = _mm_set1_ps(taps_[j]);
        }
    }

    void operator()(RingWindow<int32_t> window, Out* dst) const {
        const int32_t* rows[2 * R + 1];
        for (int i = 0; i <= 2 * R; ++i) rows[i] = window[i];
        int64_t e = 0;
        for (; e + 8 <= body_; e += 8)
            BodyRule<Out>::store8(dst + e, _mm_mul_ps(sum4(rows, e), scale_), _mm_mul_ps(sum4(rows, e + 4), scale_));
        for (; e < body_; ++e) storeElement(dst + e, BodyRule<Out>::convert1(sum1(rows, e) * scale1_));
        for (; e < n_; ++e) storeElement(dst + e, roundHalfUp<Out>(wholeFloat(sum1(rows, e)), shift_));
    }

private:
    __m128 sum4(const int32_t* const* rows, int64_t e) const {
        __m128 f = _mm_mul_ps(ringPair4(rows[R - 1] + e, rows[R + 1] + e), tapVectors_[1]);
        for (int j = 2; j <= R; ++j)
            f = _mm_add_ps(f, _mm_mul_ps(ringPair4(rows[R - j] + e, rows[R + j] + e), tapVectors_[j]));
        return _mm_add_ps(f, _mm_mul_ps(ringLoad4(rows[R] + e), tapVectors_[0]));
    }
    // The same sum for one element; the pair wraps as the vector lanes do.
    float sum1(const int32_t* const* rows, int64_t e) const {
        const auto pair = [&](int j) { return float(ringPair(rows[R - j][e], rows[R + j][e])); };
        float f = pair(1) * taps_[1];
        for (int j = 2; j <= R; ++j) f = f + pair(j) * taps_[j];
        return f + float(rows[R][e]) * taps_[0];
    }

    int64_t n_, body_;
    int shift_;
    __m128 scale_;
    float scale1_;
    float taps_[R + 1];
    __m128 tapVectors_[R + 1];
};

// ---------------------------------------------------------------------------
// The kernel: the row driver's pass over the two
// ---------------------------------------------------------------------------

// Halves: keep only the even rows and columns (see HalvingRows in driver.h).
template <class Sample, int C, int R, int RowShift, class OutElement, bool Halves = false>
class IntegerKernel {
public:
    using Src = Sample;
    using Out = OutElement;
    using Ring = int32_t;

    explicit IntegerKernel(const PyramidDownCall<Src, Out>& call)
        : call_(call),
          rows_(*call.record, call.roi.width),
          columns_(*call.record, HalvingRows<C, Halves>::elements(call.roi.width),
                   bodyElements<C>(call.roi.width, Halves), call.shift) {}

    // The halving row pass leaves the kept pixels at the row's front itself.
    void row(const Src* x, Ring* ring, int, RowPhase) const { rows_(x, ring); }
    void column(RingWindow<Ring> window, int y) const {
        if (HalvingRows<C, Halves>::skips(y)) return;
        columns_(window, call_.bufferRow(HalvingRows<C, Halves>::outputRow(y)));
    }

private:
    PyramidDownCall<Src, Out> call_;
    std::conditional_t<Halves, HalvingRowPass<Sample, C, R, RowShift>, IntegerRowPass<Sample, C, R, RowShift>> rows_;
    PairsFirstColumns<R, Out> columns_;
};

}  // namespace kbr
