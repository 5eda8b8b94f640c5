// The interpolating method's column pass: each destination row the
// weighted sum of the rows of R that reach it, several pixels at once with
// the row addresses and weights held in locals; rows the vector paths cannot
// take exactly through the scalar sums.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

#include "core/element.h"
#include "pyramid/layer_up_general.h"

namespace kbr::upgeneral {

namespace {

constexpr float kColumnRound8u = 2097152.0f;
constexpr int kColumnShift8u = 22;
constexpr float kColumnScale8u = 0x1p-22f;  // 2^-kColumnShift8u
// The smallest |t| whose scaled products stay normal (|acc| >= 1).
constexpr float kColumnScaleFloor8u = 0x1p-104f;

// Destination stores of the three types from float results (8u: the column
// sums already shifted to pixel steps, as int32).
// 16u results known to lie well inside the int32 range (columnWithin16u):
// the packing below saturates them to 0..65535 as a clamp would.
inline __m128i pixels16u(__m128 v) { return _mm_cvttps_epi32(v); }
// 16u: 0..65535 biased into the signed range, packed, and unbiased.
inline __m128i packPixels16u(__m128i lo, __m128i hi) {
    const __m128i bias = _mm_set1_epi32(32768);
    return _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(lo, bias), _mm_sub_epi32(hi, bias)),
                         _mm_set1_epi16(int16_t(0x8000)));
}
inline void storePixels(uint16_t* d, __m128 v) {
    const __m128i i = pixels16u(v);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), packPixels16u(i, i));
}
inline void storePixels(float* d, __m128 v) { _mm_storeu_ps(d, v); }
inline void storePixels(uint16_t* d, __m128 lo, __m128 hi) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), packPixels16u(pixels16u(lo), pixels16u(hi)));
}
inline void storePixels(float* d, __m128 lo, __m128 hi) {
    _mm_storeu_ps(d, lo);
    _mm_storeu_ps(d + 4, hi);
}

inline uint16_t pixelOf16u(float v) {
    return uint16_t(_mm_cvttss_si32(_mm_min_ss(_mm_max_ss(_mm_set_ss(v), _mm_setzero_ps()), _mm_set_ss(65535.0f))));
}
inline uint8_t pixelOf8u(int64_t acc, float t) {
    const int32_t v = clampTrunc(float(acc) * t + kColumnRound8u) >> kColumnShift8u;
    return uint8_t(std::min(std::max(v, 0), 255));
}

inline __m128i widen16(__m128i r, bool high) {
    const __m128i twice = high ? _mm_unpackhi_epi16(r, r) : _mm_unpacklo_epi16(r, r);
    return _mm_srai_epi32(twice, 16);
}

constexpr int kHeldPairs = 4, kHeldLerps = 4;

// The samples of one 8u destination row held in locals: pairs of samples on
// the grid (one multiply-add each; a lone one is paired with a zero tap) and
// interpolated samples.
struct Column8u {
    const int16_t* pairRows[kHeldPairs][2];
    __m128i pairTaps[kHeldPairs];
    const int16_t* lerpRows[kHeldLerps];
    __m128 lerpWeights[kHeldLerps];
    __m128 t;
};

// Blocks of 16, then 8 pixels of an 8u destination row over P pairs and L
// interpolated samples; returns where they stop. The caller has shown every
// acc * t + round below the top of the int32 range (columnWithinInt32).
//
// The shift is folded into the scale: k.t is t / 2^22 and the round 1/2, so
// every product and sum is the specified one scaled by 2^-22, exactly (no
// value comes near the subnormal range, see columnRow8u). Truncating that
// gives the shifted value wherever it is not negative; where it is, both
// give at most 0, which the packing turns into 0 alike.
template <int P, int L>
int64_t columnBlocks8u(const Column8u& held, uint8_t* d, int64_t n) {
    // A copy the byte stores cannot alias, so its fields stay in registers.
    const Column8u k = held;
    const __m128 round = _mm_set1_ps(kColumnRound8u * kColumnScale8u);
    auto sum = [&](int64_t at) {
        __m128i acc0 = _mm_setzero_si128(), acc1 = acc0;
        for (int j = 0; j < P; ++j) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k.pairRows[j][0] + at));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k.pairRows[j][1] + at));
            acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), k.pairTaps[j]));
            acc1 = _mm_add_epi32(acc1, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), k.pairTaps[j]));
        }
        for (int j = 0; j < L; ++j) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k.lerpRows[j] + at));
            const __m128 w = k.lerpWeights[j];
            acc0 = _mm_add_epi32(acc0, _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(widen16(a, false)), w)));
            acc1 = _mm_add_epi32(acc1, _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(widen16(a, true)), w)));
        }
        auto finish = [&](__m128i acc) {
            const __m128 v = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(acc), k.t), round);
            return _mm_cvttps_epi32(v);
        };
        return _mm_packs_epi32(finish(acc0), finish(acc1));
    };
    int64_t x = 0;
    for (; x + 16 <= n; x += 16) {
        const __m128i lo = sum(x), hi = sum(x + 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(lo, hi));
    }
    for (; x + 8 <= n; x += 8) {
        const __m128i words = sum(x);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(words, words));
    }
    return x;
}

template <int P, int... L>
int64_t columnBlocks8u(int lerps, const Column8u& k, uint8_t* d, int64_t n, std::integer_sequence<int, L...>) {
    int64_t x = 0;
    (void)((lerps == L ? (x = columnBlocks8u<P, L>(k, d, n), true) : false) || ...);
    return x;
}

template <int... P>
int64_t columnBlocks8u(int pairs, int lerps, const Column8u& k, uint8_t* d, int64_t n,
                       std::integer_sequence<int, P...>) {
    int64_t x = 0;
    (void)((pairs == P ? (x = columnBlocks8u<P>(lerps, k, d, n, std::make_integer_sequence<int, kHeldLerps + 1>{}),
                          true)
                       : false) ||
           ...);
    return x;
}

// Whether acc * t + round stays below the top of the int32 range for every
// acc of these samples (16-bit row values, |r| at most 32768), so that the
// vector blocks need no clamp. Kernels whose row values fit 16 bits always
// pass; the rest (and a NaN or infinite bound) take the scalar sums.
bool columnWithinInt32(const UpPlanEntry* entries, UpPlanHead head, float t) {
    double weights = 0.0;
    for (int32_t j = 0; j < head.count; ++j) weights += std::fabs(double(entries[j].weight));
    const double bound = (32768.0 * weights * kSlack * std::fabs(double(t)) + kColumnRound8u) * kSlack;
    return bound < double(kInt32High);
}

}  // namespace

// The last few pixels, rows with many samples and rows the bound refuses
// through the scalar sums.
void columnRow8u(const RowRing<int16_t>& rows, const UpPlanEntry* entries, UpPlanHead head, float t, uint8_t* d,
                 int64_t n) {
    int64_t x = 0;
    const int pairs = (head.exactCount + 1) / 2, lerps = head.count - head.exactCount;
    const bool scalable = t == 0.0f || std::fabs(t) >= kColumnScaleFloor8u;
    if (pairs <= kHeldPairs && lerps <= kHeldLerps && scalable && columnWithinInt32(entries, head, t)) {
        Column8u k;
        for (int j = 0; j < pairs; ++j) {
            const UpPlanEntry& a = entries[2 * j];
            const bool lone = 2 * j + 1 == head.exactCount;
            const UpPlanEntry& b = lone ? a : entries[2 * j + 1];
            k.pairRows[j][0] = rows.at(a.offset);
            k.pairRows[j][1] = rows.at(b.offset);
            const uint32_t hi = lone ? 0u : uint32_t(int32_t(b.weight)) << 16;
            k.pairTaps[j] = _mm_set1_epi32(int32_t((uint32_t(int32_t(a.weight)) & 0xFFFFu) | hi));
        }
        for (int j = 0; j < lerps; ++j) {
            k.lerpRows[j] = rows.at(entries[head.exactCount + j].offset);
            k.lerpWeights[j] = _mm_set1_ps(entries[head.exactCount + j].weight);
        }
        k.t = _mm_set1_ps(t * kColumnScale8u);
        x = columnBlocks8u(pairs, lerps, k, d, n, std::make_integer_sequence<int, kHeldPairs + 1>{});
    }
    for (; x < n; ++x) {
        int64_t acc = 0;
        for (int32_t j = 0; j < head.count; ++j) {
            const int16_t r = rows.at(entries[j].offset)[x];
            acc += j < head.exactCount ? int64_t(r) * int64_t(entries[j].weight)
                                       : int64_t(_mm_cvttss_si32(_mm_set_ss(float(r) * entries[j].weight)));
        }
        d[x] = pixelOf8u(acc, t);
    }
}

namespace {

// The samples of one destination row that its vector loop keeps in locals
// (row addresses and weights read once per row, not once per pixel block).
constexpr int32_t kHeld = 12;

// Blocks of 16, then 4 pixels of a float destination row over N samples held
// in locals; returns where they stop.
template <int N, class T>
int64_t columnBlocksFloat(const float* const* rows, const __m128* weights, __m128 tv, T* d, int64_t n) {
    // Copies the stores cannot alias (__m128 may alias anything), so they
    // stay in registers.
    const float* r[N > 0 ? N : 1];
    __m128 w[N > 0 ? N : 1];
    for (int j = 0; j < N; ++j) {
        r[j] = rows[j];
        w[j] = weights[j];
    }
    // A 16u pixel does not see the sign of a zero sum, the only thing the
    // leading 0 + changes: its sums start from their first product.
    constexpr bool fromFirst = std::is_same_v<T, uint16_t> && N > 0;
    auto sum = [&](int64_t at) {
        __m128 a = fromFirst ? _mm_mul_ps(_mm_loadu_ps(r[0] + at), w[0]) : _mm_setzero_ps();
        for (int j = fromFirst ? 1 : 0; j < N; ++j) a = _mm_add_ps(a, _mm_mul_ps(_mm_loadu_ps(r[j] + at), w[j]));
        return _mm_mul_ps(a, tv);
    };
    int64_t x = 0;
    for (; x + 16 <= n; x += 16) {
        const __m128 a0 = sum(x), a1 = sum(x + 4), a2 = sum(x + 8), a3 = sum(x + 12);
        storePixels(d + x, a0, a1);
        storePixels(d + x + 8, a2, a3);
    }
    for (; x + 4 <= n; x += 4) storePixels(d + x, sum(x));
    return x;
}

template <class T, int... N>
int64_t columnBlocksFloat(int count, const float* const* r, const __m128* w, __m128 tv, T* d, int64_t n,
                          std::integer_sequence<int, N...>) {
    int64_t x = 0;
    (void)((count == N ? (x = columnBlocksFloat<N>(r, w, tv, d, n), true) : false) || ...);
    return x;
}

// Whether every 16u result of these samples lies within +-2^30, given
// rowGain, the largest sum of |weight| * |T| of a row position: row values
// are then at most 65535 * rowGain in magnitude, and the packing's
// saturation gives the clamped pixel. A NaN or infinite bound refuses.
constexpr double kSumSlack = 1.0 + 0x1p-10;  // rounding of float sums of at most 2^13 terms
// Half of what the packing needs (|v| below 2^31 - 2^15): room for the
// roundings of the products and of the scale in any rounding mode.
constexpr double kWithin16u = 0x1p30;
bool columnWithin16u(const UpPlanEntry* entries, UpPlanHead head, float t, double rowGain) {
    if (head.count > 8192) return false;
    double weights = 0.0;
    for (int32_t j = 0; j < head.count; ++j) weights += std::fabs(double(entries[j].weight));
    const double bound = 65535.0 * rowGain * kSumSlack * weights * std::fabs(double(t)) * kSumSlack;
    return bound < kWithin16u;
}

}  // namespace

double passGain(const UpPass& pass, const float* table, int64_t count) {
    UpCursor cursor{pass.sampleLo};
    double gain = 0.0;
    for (int64_t pos = 0; pos < count; ++pos) {
        const int64_t last = upSamplesAt(pass, cursor, pos);
        if (last - cursor.s >= 8192) return HUGE_VAL;
        double sum = 0.0;
        for (int64_t s = cursor.s; s <= last; ++s) sum += std::fabs(double(upWeight(pass, upSample(pass, s), pos)));
        gain = std::max(gain, sum * std::fabs(double(table[pos])));
    }
    return gain;
}

// 16u rows the bound refuses through the scalar sums.
template <class T>
void columnRowFloat(const RowRing<float>& rows, const UpPlanEntry* entries, UpPlanHead head, float t, T* d,
                    int64_t n, double rowGain) {
    int64_t x = 0;
    bool vector = head.count <= kHeld;
    if constexpr (std::is_same_v<T, uint16_t>) vector = vector && columnWithin16u(entries, head, t, rowGain);
    if (vector) {
        const float* r[kHeld];
        __m128 w[kHeld];
        for (int32_t j = 0; j < head.count; ++j) {
            r[j] = rows.at(entries[j].offset);
            w[j] = _mm_set1_ps(entries[j].weight);
        }
        x = columnBlocksFloat(head.count, r, w, _mm_set1_ps(t), d, n, std::make_integer_sequence<int, kHeld + 1>{});
    }
    for (; x < n; ++x) {
        float a = 0.0f;
        for (int32_t j = 0; j < head.count; ++j) a = a + rows.at(entries[j].offset)[x] * entries[j].weight;
        if constexpr (std::is_same_v<T, float>) storeElement(d + x, a * t);
        else storeElement(d + x, pixelOf16u(a * t));
    }
}

template <class F, class R, class Samples>
void columnRowScalar(const RowRing<R>& rows, const Samples& samples, float t, typename F::Pixel* d, int64_t n) {
    for (int64_t x = 0; x < n; ++x) {
        if constexpr (F::integer) {
            int64_t acc = 0;
            samples.forEach([&](int64_t offset, float weight, bool exact) {
                const R r = rows.at(offset)[x];
                acc += exact ? int64_t(r) * int64_t(weight) : _mm_cvttss_si64(_mm_set_ss(float(r) * weight));
            });
            d[x] = pixelOf8u(acc, t);
        } else {
            float a = 0.0f;
            samples.forEach([&](int64_t offset, float weight, bool) { a = a + rows.at(offset)[x] * weight; });
            if constexpr (std::is_same_v<typename F::Pixel, float>) storeElement(d + x, a * t);
            else storeElement(d + x, pixelOf16u(a * t));
        }
    }
}

template void columnRowFloat<uint16_t>(const RowRing<float>&, const UpPlanEntry*, UpPlanHead, float, uint16_t*,
                                       int64_t, double);
template void columnRowFloat<float>(const RowRing<float>&, const UpPlanEntry*, UpPlanHead, float, float*, int64_t,
                                    double);

#define KBR_UP_COLUMN_SCALAR(F, R)                                                                          \
    template void columnRowScalar<F>(const RowRing<R>&, const PlannedSamples&, float, F::Pixel*, int64_t);  \
    template void columnRowScalar<F>(const RowRing<R>&, const ComputedSamples&, float, F::Pixel*, int64_t);
#define KBR_UP_COLUMNS(F) KBR_UP_COLUMN_SCALAR(F, RowValue<F>)
KBR_UP_GENERAL_FORMS(KBR_UP_COLUMNS)
// The 64-bit 8u path's row values.
KBR_UP_COLUMN_SCALAR(Form8uC1, int32_t)
KBR_UP_COLUMN_SCALAR(Form8uC3, int32_t)
#undef KBR_UP_COLUMNS
#undef KBR_UP_COLUMN_SCALAR

}  // namespace kbr::upgeneral
